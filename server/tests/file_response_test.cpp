// One file as an answer: whole, one byte range, past its end, and HEAD, read back as the
// session would send it.

#include <gtest/gtest.h>

#include "http/file_response.hpp"
#include "file_test_support.hpp"

namespace {

namespace http = boost::beast::http;
using corvela::http_response;
using corvela::testing::body_of;
using corvela::testing::head_of;
using corvela::testing::keeps_alive;

// Larger than the body's 64 KiB read step, so that ranges cross steps.
std::string const content = [] {
    // The 204800 bytes are three full steps and 8192 bytes more. 251 does not divide 65536, so the
    // same place in the next step holds another value: offset 0 holds 0, offset 65536 holds 25. A
    // body resumed at the wrong step therefore differs from the expected one.
    std::string bytes(200 * 1024, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);
    return bytes;
}();

class FileResponse : public ::testing::Test {
protected:
    // An empty `range` sends no Range header at all, which is a different request from a header
    // with an empty value.
    http_response answer(http::verb method, std::string_view range, bool cors = false, bool keep_alive = true) {
        corvela::string_request request{method, "/clip.mp4", 11};
        if (!range.empty()) request.set(http::field::range, range);
        request.keep_alive(keep_alive);
        return corvela::make_file_response(request, file_, corvela::immutable_cache, cors);
    }

    // Declared before `file_`, whose initializer writes into this folder: members are built in the
    // order of declaration. Each test gets its own fixture, so one may delete the file without
    // touching the others.
    corvela::testing::temp_folder folder_{"file-response"};
    std::filesystem::path file_ = folder_.write("clip.mp4", content);
};

TEST_F(FileResponse, WholeFileRangesAndHead) {
    std::string const size = std::to_string(content.size());
    struct row {
        char const* range;
        http::status status;
        std::size_t first, length;  // of the expected body
        std::string content_range;
    };
    // Both ends of a range count: 2-5 is four bytes, 1000-150000 is 149001. The suffix form -3
    // means the last three bytes, 204797 to 204799, and 204790- runs to the end, ten bytes.
    row const rows[] = {
        {"", http::status::ok, 0, content.size(), ""},
        {"bytes=2-5", http::status::partial_content, 2, 4, "bytes 2-5/" + size},
        {"bytes=1000-150000", http::status::partial_content, 1000, 149001, "bytes 1000-150000/" + size},
        {"bytes=-3", http::status::partial_content, content.size() - 3, 3,
         "bytes " + std::to_string(content.size() - 3) + "-" + std::to_string(content.size() - 1) + "/" + size},
        {"bytes=204790-", http::status::partial_content, 204790, content.size() - 204790,
         "bytes 204790-" + std::to_string(content.size() - 1) + "/" + size},
        {"bytes=0-1,5-6", http::status::ok, 0, content.size(), ""},  // several ranges: the whole file
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.range);
        // Not const, because `body_of` takes a changeable answer: it reads the file through the
        // answer's own body.
        auto got = answer(http::verb::get, r.range);
        ASSERT_TRUE(std::holds_alternative<corvela::file_response>(got));
        auto const& head = head_of(got);
        EXPECT_EQ(head.result(), r.status);
        // A missing field reads as an empty string, so the rows with an empty `content_range`
        // check that a whole file carries no Content-Range.
        EXPECT_EQ(head[http::field::content_range], r.content_range);
        EXPECT_EQ(head[http::field::content_length], std::to_string(r.length));
        EXPECT_EQ(head[http::field::content_type], "video/mp4");
        EXPECT_EQ(head[http::field::accept_ranges], "bytes");
        EXPECT_EQ(head[http::field::cache_control], corvela::immutable_cache);
        EXPECT_TRUE(body_of(got) == content.substr(r.first, r.length));

        // HEAD: the same status and headers, and no body.
        auto const head_only = answer(http::verb::head, r.range);
        ASSERT_TRUE(std::holds_alternative<corvela::header_response>(head_only));
        EXPECT_EQ(head_of(head_only).result(), r.status);
        EXPECT_EQ(head_of(head_only)[http::field::content_range], r.content_range);
        // The length is the one GET would announce, although no byte follows it.
        EXPECT_EQ(head_of(head_only)[http::field::content_length], std::to_string(r.length));
        EXPECT_EQ(head_of(head_only)[http::field::accept_ranges], "bytes");
    }
}

TEST_F(FileResponse, IfRangeGetsTheWholeFile) {
    // No answer gives a validator, so none that a client sends can match.
    for (auto const* validator : {"\"abc\"", "Wed, 21 Oct 2015 07:28:00 GMT"}) {
        // Built by hand, since `answer` has no way to set If-Range.
        corvela::string_request request{http::verb::get, "/clip.mp4", 11};
        request.set(http::field::range, "bytes=2-5");
        request.set(http::field::if_range, validator);
        auto got = corvela::make_file_response(request, file_, corvela::immutable_cache, false);
        EXPECT_EQ(head_of(got).result(), http::status::ok);
        EXPECT_EQ(head_of(got).count(http::field::content_range), 0u);
        EXPECT_TRUE(body_of(got) == content);
    }
}

TEST_F(FileResponse, RangePastTheEndIs416WithTheSize) {
    for (auto method : {http::verb::get, http::verb::head}) {
        auto const got = answer(method, "bytes=999999-");
        EXPECT_EQ(head_of(got).result(), http::status::range_not_satisfiable);
        EXPECT_EQ(head_of(got)[http::field::content_range], "bytes */" + std::to_string(content.size()));
    }
}

TEST_F(FileResponse, CorsKeepAliveAndMissingFile) {
    EXPECT_EQ(head_of(answer(http::verb::get, "", true))[http::field::access_control_allow_origin], "*");
    EXPECT_EQ(head_of(answer(http::verb::get, "", false)).count(http::field::access_control_allow_origin), 0u);
    EXPECT_TRUE(keeps_alive(answer(http::verb::get, "")));
    EXPECT_FALSE(keeps_alive(answer(http::verb::get, "", false, false)));
    EXPECT_FALSE(keeps_alive(answer(http::verb::head, "bytes=0-1", false, false)));

    // The fixture wrote the file, so it has to go before the last request. The answer then changes
    // kind: a text body instead of a file range.
    std::filesystem::remove(file_);
    auto missing = answer(http::verb::get, "");
    EXPECT_EQ(head_of(missing).result(), http::status::not_found);
    EXPECT_EQ(body_of(missing), R"({"error":"Introuvable."})");
}

}  // namespace
