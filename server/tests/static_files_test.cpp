// The built pages: files, the index.html fallback for page addresses, caching, and
// paths that try to leave the folder.

#include <gtest/gtest.h>

#include "file_test_support.hpp"
#include "http/static_files.hpp"

namespace {

namespace http = boost::beast::http;
using corvela::testing::body_of;
using corvela::testing::head_of;

// Each test gets its own folder tree with a served "site" beside an "outside" folder, so an escape
// would reach a file that really exists and the 404 proves a refusal.
class StaticFiles : public ::testing::Test {
protected:
    StaticFiles() {
        folder_.write("site/index.html", "<html>index</html>");
        folder_.write("site/assets/app-abc123.js", "console.log(1)");
        folder_.write("site/sw.js", "self.addEventListener");
        folder_.write("outside/secret.txt", "secret");
        // The link's own path lies inside the site and has no dots in it, so checking the text of
        // the address cannot catch it; the link must be resolved.
        std::filesystem::create_symlink(folder_.path() / "outside/secret.txt", folder_.path() / "site/leak.txt");
    }

    // The 11 is HTTP/1.1 in Beast's notation. The path goes in twice, as the request's target and
    // as the argument that names the file.
    corvela::http_response get(std::string_view path, http::verb method = http::verb::get) {
        corvela::string_request request{method, path, 11};
        return corvela::serve_static_file(request, path, root_);
    }

    corvela::testing::temp_folder folder_{"static-files"};
    // Members are initialised in declaration order, so root_ has to stay below folder_, whose path
    // it reads.
    std::filesystem::path root_ = folder_.path() / "site";
};

TEST_F(StaticFiles, FilesAndThePageFallback) {
    struct row {
        char const* path;
        char const* body;
        char const* cache;
        char const* content_type;
    };
    // Addresses that match no file get the index page with status 200. Only the asset with a hash
    // in its name may be cached for good; the fixed names must be revalidated, or a browser would
    // keep an old build.
    row const rows[] = {
        {"/index.html", "<html>index</html>", "no-cache", "text/html; charset=utf-8"},
        {"/", "<html>index</html>", "no-cache", "text/html; charset=utf-8"},
        {"/remote", "<html>index</html>", "no-cache", "text/html; charset=utf-8"},
        {"/output/main", "<html>index</html>", "no-cache", "text/html; charset=utf-8"},
        {"/assets", "<html>index</html>", "no-cache", "text/html; charset=utf-8"},  // a folder is a page address
        {"/assets/app-abc123.js", "console.log(1)", "public, max-age=31536000, immutable",
         "text/javascript; charset=utf-8"},
        {"/sw.js", "self.addEventListener", "no-cache", "text/javascript; charset=utf-8"},  // unhashed
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.path);
        auto got = get(r.path);
        EXPECT_EQ(head_of(got).result(), http::status::ok);
        EXPECT_EQ(head_of(got)[http::field::cache_control], r.cache);
        EXPECT_EQ(head_of(got)[http::field::content_type], r.content_type);
        EXPECT_EQ(head_of(got).count(http::field::access_control_allow_origin), 0u);
        EXPECT_EQ(body_of(got), r.body);
    }
    // HEAD takes the header-only alternative yet still announces the size of the file:
    // "console.log(1)" is 14 bytes.
    auto const head = get("/assets/app-abc123.js", http::verb::head);
    EXPECT_TRUE(std::holds_alternative<corvela::header_response>(head));
    EXPECT_EQ(head_of(head)[http::field::content_length], "14");
}

TEST_F(StaticFiles, EscapesAre404WithoutTheFallback) {
    // A refused path must not fall back to the index page as "/remote" does. "/%zz" is here
    // because its percent escape is not valid hex.
    for (auto const* path : {"/../outside/secret.txt", "/%2e%2e/outside/secret.txt", "/leak.txt", "/%zz"}) {
        SCOPED_TRACE(path);
        auto got = get(path);
        EXPECT_EQ(head_of(got).result(), http::status::not_found);
        EXPECT_EQ(body_of(got), R"({"error":"Introuvable."})");
    }
}

TEST_F(StaticFiles, AFolderWithoutIndexSaysSo) {
    // With the index gone the fallback has nothing to send, so a page address becomes a 404 whose
    // text names the absent file.
    std::filesystem::remove(root_ / "index.html");
    auto got = get("/remote");
    EXPECT_EQ(head_of(got).result(), http::status::not_found);
    EXPECT_NE(body_of(got).find("index.html"), std::string::npos);
    EXPECT_EQ(body_of(get("/sw.js")), "self.addEventListener");  // other files still come
}

}  // namespace
