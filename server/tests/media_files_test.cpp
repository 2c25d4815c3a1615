// Stored media: only names the server makes, from the folder it is given, cached for
// good and readable from other origins.

#include <gtest/gtest.h>

#include "file_test_support.hpp"
#include "media/media_files.hpp"

namespace {

namespace http = boost::beast::http;
using corvela::testing::body_of;
using corvela::testing::head_of;

std::string const stored = "0123456789abcdef0123456789abcdef.png";

class MediaFiles : public ::testing::Test {
protected:
    corvela::http_response get(std::string_view name, std::string_view range = "") {
        corvela::string_request request{http::verb::get, "/media/" + std::string(name), 11};
        if (!range.empty()) request.set(http::field::range, range);
        return corvela::serve_media_file(request, name, folder_.path());
    }

    corvela::testing::temp_folder folder_{"media-files"};
};

TEST_F(MediaFiles, AStoredMedium) {
    folder_.write(stored, "\x89PNG-bytes");
    auto got = get(stored);
    EXPECT_EQ(head_of(got).result(), http::status::ok);
    EXPECT_EQ(body_of(got), "\x89PNG-bytes");
    EXPECT_EQ(head_of(got)[http::field::content_type], "image/png");
    EXPECT_EQ(head_of(got)[http::field::cache_control], "public, max-age=31536000, immutable");
    EXPECT_EQ(head_of(got)[http::field::access_control_allow_origin], "*");

    auto part = get(stored, "bytes=1-3");
    EXPECT_EQ(head_of(part).result(), http::status::partial_content);
    EXPECT_EQ(body_of(part), "PNG");
}

TEST_F(MediaFiles, OnlyStoredNamesAreLookedUp) {
    // Each of these exists in the folder, yet none has a name the server could have made.
    char const* const refused[] = {
        "0123456789abcdef0123456789abcdeg.png",  // a letter past f
        "0123456789ABCDEF0123456789abcdef.png",
        "notes.txt",
        ".upload-0123456789abcdef0123456789abcdef.png.part",
    };
    for (auto const* name : refused) {
        SCOPED_TRACE(name);
        folder_.write(name, "bytes");
        auto got = get(name);
        EXPECT_EQ(head_of(got).result(), http::status::not_found);
        EXPECT_EQ(body_of(got), R"({"error":"Média introuvable."})");
    }
    EXPECT_EQ(head_of(get(stored)).result(), http::status::not_found);  // a valid name, but never stored
}

TEST_F(MediaFiles, ALinkOutOfTheFolderIsRefused) {
    corvela::testing::temp_folder elsewhere{"media-elsewhere"};
    auto const secret = elsewhere.write("secret.png", "secret");
    std::filesystem::create_symlink(secret, folder_.path() / stored);
    EXPECT_EQ(head_of(get(stored)).result(), http::status::not_found);
}

}  // namespace
