// Receiving a medium without a socket: the head and body are fed to the same parser the
// session uses, and the folder is checked for what stays behind.

#include <optional>
#include <sstream>
#include <vector>

#include <boost/asio/buffer.hpp>
#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "file_test_support.hpp"
#include "media/media_names.hpp"
#include "media/media_upload.hpp"

namespace {

namespace fs = std::filesystem;
namespace http = boost::beast::http;
namespace json = boost::json;
using corvela::media_upload;
using corvela::upload_refusal;
using namespace std::literals;

// The s suffix makes this a std::string literal, which keeps the embedded zero bytes; a plain
// literal would stop at the first one.
std::string const png = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0"s + std::string(64, '\x11');
// One mebibyte, 1048576 bytes. The "1 Mo" text and the oversized chunked body below both depend on
// this value.
std::uint64_t const limit = 1024 * 1024;

// The framing argument must bring its own line end, since only the blank line that closes the head
// is added after it. An empty content type leaves the header out altogether rather than sending it
// empty.
std::string head(std::string_view content_type, std::string_view framing, std::string_view version = "1.1") {
    std::string text = "POST /api/media HTTP/" + std::string(version) + "\r\nHost: x\r\n";
    if (!content_type.empty()) text += "Content-Type: " + std::string(content_type) + "\r\n";
    return text + std::string(framing) + "\r\n";
}

std::string length_of(std::string const& body) { return "Content-Length: " + std::to_string(body.size()) + "\r\n"; }

std::string const chunked = "Transfer-Encoding: chunked\r\n";

// Chunk sizes are written in hexadecimal: 10 bytes go out as "a", a line end, the bytes and
// another line end. Empty input would give "0" and a blank line, which ends the whole body.
std::string chunk(std::string const& bytes) {
    std::ostringstream size;
    size << std::hex << bytes.size();
    return size.str() + "\r\n" + bytes + "\r\n";
}

class MediaUpload : public ::testing::Test {
protected:
    // Parses a request head, as the session's header read does before any body.
    corvela::upload_parser& parse_head(std::string const& text) {
        // A Beast parser reads one message, so each request gets a new one, and the upload begun
        // from the previous parser should be finished with by then.
        parser_.emplace();
        // Without this, Beast's own default limit could reject a large Content-Length while the
        // head is parsed, before media_upload::begin gets to judge it. The body_limit error
        // expected in the chunked test thus comes from a limit set after this point.
        parser_->body_limit(boost::none);
        boost::system::error_code ec;
        auto const used = parser_->put(boost::asio::buffer(text), ec);
        EXPECT_FALSE(ec) << ec.message();
        EXPECT_EQ(used, text.size());
        EXPECT_TRUE(parser_->is_header_done());
        return *parser_;
    }

    std::variant<media_upload, upload_refusal> begin(std::string const& text, fs::path const& folder) {
        return media_upload::begin(parse_head(text), folder, limit);
    }
    std::variant<media_upload, upload_refusal> begin(std::string const& text) { return begin(text, folder_.path()); }

    // Feeds body bytes as they would come off the socket; the parser's error, if any.
    boost::system::error_code feed(std::string_view bytes) {
        boost::system::error_code ec;
        // One put may take only part of what it is offered, so the rest is offered again. Bytes
        // past the end of the message stay unfed, and an empty body returns at once without an
        // error.
        while (!bytes.empty() && !parser_->is_done()) {
            auto const used = parser_->put(boost::asio::buffer(bytes.data(), bytes.size()), ec);
            if (ec) return ec;
            bytes.remove_prefix(used);
        }
        return ec;
    }

    // Directory order is unspecified, so compare whole lists only when at most one file is
    // expected.
    std::vector<fs::path> files() const {
        std::vector<fs::path> found;
        for (auto const& entry : fs::directory_iterator(folder_.path())) found.push_back(entry.path());
        return found;
    }

    // Members are destroyed in reverse order, so parser_ goes before folder_.
    corvela::testing::temp_folder folder_{"media-upload"};
    std::optional<corvela::upload_parser> parser_;
};

TEST_F(MediaUpload, AMatchingFileIsStoredUnderAFreshName) {
    for (auto const& framing : {length_of(png), chunked}) {
        SCOPED_TRACE(framing);
        auto begun = begin(head("image/png", framing));
        ASSERT_TRUE(std::holds_alternative<media_upload>(begun));
        auto& upload = std::get<media_upload>(begun);
        ASSERT_EQ(files().size(), 1u);  // the temporary file, not yet a medium
        EXPECT_FALSE(corvela::is_media_name(files().front().filename().string()));

        // The chunked pass splits the image after 10 bytes, so the content arrives in two pieces
        // yet must be stored as one unbroken file.
        EXPECT_FALSE(feed(framing == chunked ? chunk(png.substr(0, 10)) + chunk(png.substr(10)) + "0\r\n\r\n" : png));
        ASSERT_TRUE(parser_->is_done());
        auto const answer = upload.finish(*parser_);
        EXPECT_EQ(answer.result(), http::status::ok);
        EXPECT_EQ(answer[http::field::access_control_allow_origin], "*");
        std::string const url(json::parse(answer.body()).at("url").as_string());
        ASSERT_EQ(url.substr(0, 7), "/media/");
        std::string const name = url.substr(7);
        EXPECT_TRUE(corvela::is_media_name(name)) << name;
        EXPECT_EQ(name.substr(name.size() - 4), ".png");
        // Comparing the whole listing also proves that the temporary name is gone, not just that
        // the final one exists.
        ASSERT_EQ(files(), std::vector<fs::path>{folder_.path() / name});
        EXPECT_TRUE(corvela::testing::read_file(folder_.path() / name) == png);
        // The second framing expects exactly one file once its upload has begun, so the first
        // result must go.
        fs::remove(folder_.path() / name);
    }
}

TEST_F(MediaUpload, TheHeadIsCheckedBeforeAnyBody) {
    struct row {
        std::string head;
        http::status status;
        bool body_unread;
    };
    // Both the type and the declared size are refused from the head alone. With a length of 0
    // there is nothing left to read, so that refusal keeps the connection open.
    row const rows[] = {
        {head("text/plain", "Content-Length: 7\r\n"), http::status::unsupported_media_type, true},
        {head("image/svg+xml", chunked), http::status::unsupported_media_type, true},
        {head("", length_of(png)), http::status::unsupported_media_type, true},
        {head("text/plain", "Content-Length: 0\r\n"), http::status::unsupported_media_type, false},
        {head("image/png", "Content-Length: " + std::to_string(limit + 1) + "\r\n"), http::status::payload_too_large,
         true},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.head);
        auto const begun = begin(r.head);
        ASSERT_TRUE(std::holds_alternative<upload_refusal>(begun));
        auto const& refusal = std::get<upload_refusal>(begun);
        EXPECT_EQ(refusal.response.result(), r.status);
        EXPECT_EQ(refusal.body_unread, r.body_unread);
        EXPECT_EQ(refusal.response.keep_alive(), !r.body_unread);  // an unread body ends the connection
        EXPECT_TRUE(files().empty());
    }
    auto const too_large = begin(head("video/mp4", "Content-Length: " + std::to_string(limit + 1) + "\r\n"));
    EXPECT_EQ(json::parse(std::get<upload_refusal>(too_large).response.body()),
              json::parse(R"({"error":"Fichier trop lourd : 1 Mo au plus."})"));
    // Exactly the limit is fine.
    EXPECT_TRUE(std::holds_alternative<media_upload>(
        begin(head("image/png", "Content-Length: " + std::to_string(limit) + "\r\n"))));
}

TEST_F(MediaUpload, BytesThatBelieTheTypeLeaveNothing) {
    struct row {
        char const* content_type;
        std::string body;
    };
    // Each declared type is acceptable, so begin lets all four through and only finish can find
    // the mismatch. The empty row is complete as soon as its head is parsed.
    row const rows[] = {
        {"image/png", "\xff\xd8\xff\xe0"s + std::string(100, '\0')},  // a JPEG
        {"video/mp4", "<!doctype html><html>"},
        {"image/png", png.substr(0, 4)},  // cut short
        {"image/png", ""},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.content_type + " "s + std::to_string(r.body.size()));
        auto begun = begin(head(r.content_type, length_of(r.body)));
        ASSERT_TRUE(std::holds_alternative<media_upload>(begun));
        EXPECT_FALSE(feed(r.body));
        ASSERT_TRUE(parser_->is_done());
        auto const answer = std::get<media_upload>(begun).finish(*parser_);
        EXPECT_EQ(answer.result(), http::status::unsupported_media_type);
        EXPECT_NE(answer.body().find("ne correspond pas"), std::string::npos);
        EXPECT_TRUE(answer.keep_alive());  // the body was read: the connection can go on
        EXPECT_TRUE(files().empty());
    }
}

TEST_F(MediaUpload, AChunkedBodyOverTheLimitIsCaughtAsItComes) {
    // The optional lets the test destroy the upload at a chosen moment and look at the folder
    // afterwards.
    std::optional<std::variant<media_upload, upload_refusal>> begun = begin(head("image/png", chunked));
    ASSERT_TRUE(std::holds_alternative<media_upload>(*begun));
    std::string body = chunk(png);
    // Twenty chunks of 65536 bytes add up to 1310720. The limit is crossed at the sixteenth, since
    // 15 of them plus the image still fit.
    for (int i = 0; i < 20; ++i) body += chunk(std::string(64 * 1024, '\x11'));
    EXPECT_EQ(feed(body), http::error::body_limit);
    auto const answer = std::get<media_upload>(*begun).too_large();
    EXPECT_EQ(answer.result(), http::status::payload_too_large);
    EXPECT_FALSE(answer.keep_alive());
    // Building the refusal does not remove the temporary file; it is gone once the parser and the
    // upload are released.
    EXPECT_EQ(files().size(), 1u);
    parser_.reset();
    begun.reset();
    EXPECT_TRUE(files().empty());
}

TEST_F(MediaUpload, AnUploadCutShortLeavesNothing) {
    std::optional<std::variant<media_upload, upload_refusal>> begun =
        begin(head("image/png", "Content-Length: 500000\r\n"));
    // Only a fifth or so of the announced 500000 bytes arrive, so the parser still waits for more
    // without reporting an error.
    EXPECT_FALSE(feed(png + std::string(100'000, '\x22')));
    EXPECT_FALSE(parser_->is_done());
    EXPECT_EQ(files().size(), 1u);
    // The client vanished: the session lets go of the parser, then of the upload.
    parser_.reset();
    begun.reset();
    EXPECT_TRUE(files().empty());
}

TEST_F(MediaUpload, AnswersInTheRequestsVersionAndKeepAlive) {
    auto begun = begin(head("image/png", length_of(png), "1.0"));
    ASSERT_TRUE(std::holds_alternative<media_upload>(begun));
    EXPECT_FALSE(feed(png));
    auto const answer = std::get<media_upload>(begun).finish(*parser_);
    EXPECT_EQ(answer.result(), http::status::ok);
    // Beast writes the version as major times ten plus minor, so 10 is HTTP/1.0, where a
    // connection closes unless the request asks to keep it.
    EXPECT_EQ(answer.version(), 10u);
    EXPECT_FALSE(answer.keep_alive());
}

TEST_F(MediaUpload, AFolderThatCannotBeWrittenIs500) {
    // The type and size are fine and the subfolder was not created, so the failure comes from
    // storage. No body byte has been fed yet, hence body_unread.
    auto const begun = begin(head("image/png", length_of(png)), folder_.path() / "missing");
    ASSERT_TRUE(std::holds_alternative<upload_refusal>(begun));
    EXPECT_EQ(std::get<upload_refusal>(begun).response.result(), http::status::internal_server_error);
    EXPECT_TRUE(std::get<upload_refusal>(begun).body_unread);
}

}  // namespace
