// HTTP against the real binary: pages, caching, path safety, CORS, media and Range.

#include <thread>

#include <gtest/gtest.h>

#include "test_server.hpp"

namespace {

using namespace corvela::testing;
namespace fs = std::filesystem;
namespace json = boost::json;

std::string const tiny_png = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0", 29) +
                             std::string(64, '\x11');

std::vector<fs::path> media_files(fs::path const& data_dir) {
    std::vector<fs::path> files;
    for (auto const& entry : fs::directory_iterator(data_dir / "media")) files.push_back(entry.path());
    return files;
}

TEST(StaticFiles, FilesFallbackAndCaching) {
    test_server server;
    struct row {
        char const* target;
        char const* content_type;
        char const* cache;
        bool is_index;
    };
    row const rows[] = {
        {"/", "text/html; charset=utf-8", "no-cache", true},
        {"/index.html", "text/html; charset=utf-8", "no-cache", true},
        {"/remote", "text/html; charset=utf-8", "no-cache", true},
        {"/output/lower-third?x=1", "text/html; charset=utf-8", "no-cache", true},
        {"/assets", "text/html; charset=utf-8", "no-cache", true},
        {"/assets/app-abc123.js", "text/javascript; charset=utf-8", "public, max-age=31536000, immutable", false},
        {"/assets/app-abc123.css", "text/css; charset=utf-8", "public, max-age=31536000, immutable", false},
        {"/sw.js", "text/javascript; charset=utf-8", "no-cache", false},
        {"/registerSW.js", "text/javascript; charset=utf-8", "no-cache", false},
        {"/manifest.webmanifest", "application/manifest+json; charset=utf-8", "no-cache", false},
        {"/icon.svg", "image/svg+xml", "no-cache", false},
    };
    auto const index = read_file(server.static_dir() / "index.html");
    for (auto const& r : rows) {
        SCOPED_TRACE(r.target);
        auto const response = http_request(server.port(), http::verb::get, r.target);
        EXPECT_EQ(response.result(), http::status::ok);
        EXPECT_EQ(response[http::field::content_type], r.content_type);
        EXPECT_EQ(response[http::field::cache_control], r.cache);
        if (r.is_index) EXPECT_EQ(response.body(), index);
        else EXPECT_NE(response.body(), index);
    }
    auto const head = http_request(server.port(), http::verb::head, "/assets/app-abc123.js");
    EXPECT_EQ(head[http::field::content_length], std::to_string(read_file(server.static_dir() / "assets/app-abc123.js").size()));
    EXPECT_TRUE(head.body().empty());
    EXPECT_EQ(http_request(server.port(), http::verb::post, "/index.html").result(), http::status::method_not_allowed);
    EXPECT_EQ(http_request(server.port(), http::verb::get, "/ws").result(), http::status::upgrade_required);
}

TEST(StaticFiles, KeepAliveAnswersPipelinedRequestsInOrder) {
    test_server server;
    std::string const two = "GET /sw.js HTTP/1.1\r\nHost: x\r\n\r\nGET /api/info HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    std::string const answer = raw_exchange(server.port(), two);
    auto const first = answer.find("HTTP/1.1 200");
    auto const second = answer.find("HTTP/1.1 200", first + 1);
    ASSERT_NE(second, std::string::npos) << answer;
    EXPECT_LT(answer.find("addEventListener"), answer.find("\"port\""));
}

TEST(StaticFiles, NoRequestLeavesTheFolders) {
    test_server server;
    fs::path const secret = server.static_dir().parent_path() / "secret.txt";
    ASSERT_EQ(read_file(secret), "secret");
    for (auto const* target : {
             "/../secret.txt",
             "/assets/../../secret.txt",
             "/%2e%2e/secret.txt",
             "/%2E%2E%2Fsecret.txt",
             "/.%2e/secret.txt",
             "/..%5csecret.txt",
             "/%5c..%5csecret.txt",
             "/..\\secret.txt",
             "/index.html%00.js",
             "/%00",
             "/leak.txt",
             "/media/../secret.txt",
             "/media/%2e%2e/secret.txt",
             "/media/..%2f..%2fsecret.txt",
             "/%zz",
         }) {
        SCOPED_TRACE(target);
        auto const response = http_request(server.port(), http::verb::get, target);
        EXPECT_EQ(response.result(), http::status::not_found);
        EXPECT_EQ(response.body().find("secret"), std::string::npos);
    }
    // Still serving after all of them.
    EXPECT_EQ(http_request(server.port(), http::verb::get, "/").result(), http::status::ok);
}

TEST(Http, MalformedRequestsGet400) {
    test_server server;
    for (std::string const garbage : {std::string("BONJOUR\r\n\r\n"), std::string("GET / HTTP/9.9\r\n\r\n"),
                                      std::string("GET / HTTP/1.1\r\nHost x\r\n\r\n"),
                                      std::string("GET /\0 HTTP/1.1\r\n\r\n", 19)}) {
        auto const answer = raw_exchange(server.port(), garbage);
        EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 400") << answer;
    }
    EXPECT_EQ(http_request(server.port(), http::verb::get, "/api/info").result(), http::status::ok);
    auto const huge = http_request(server.port(), http::verb::post, "/api/stage/message",
                                   R"({"message":")" + std::string(200 * 1024, 'x') + R"("})");
    EXPECT_EQ(huge.result(), http::status::payload_too_large);
}

TEST(Http, CorsOnApiAndMedia) {
    test_server server;
    auto const preflight = http_request(server.port(), http::verb::options, "/api/blackout", {},
                                        {{"Origin", "http://hote.local"},
                                         {"Access-Control-Request-Method", "POST"},
                                         {"Access-Control-Request-Headers", "content-type"}});
    EXPECT_EQ(preflight.result(), http::status::no_content);
    EXPECT_EQ(preflight[http::field::access_control_allow_origin], "*");
    EXPECT_NE(preflight[http::field::access_control_allow_methods].find("POST"), std::string::npos);
    EXPECT_EQ(preflight[http::field::access_control_allow_headers], "content-type");

    auto const info = http_request(server.port(), http::verb::get, "/api/info", {}, {{"Origin", "http://x"}});
    EXPECT_EQ(info[http::field::access_control_allow_origin], "*");
    auto const body = json::parse(info.body());
    EXPECT_EQ(body.at("port"), server.port());
    for (auto const& address : body.at("addresses").as_array())
        EXPECT_NE(std::string(address.as_string()).rfind("127.", 0), 0u);

    auto const media_preflight = http_request(server.port(), http::verb::options, "/media/x.png");
    EXPECT_EQ(media_preflight[http::field::access_control_allow_origin], "*");
    auto const api_error = http_request(server.port(), http::verb::post, "/api/nope");
    EXPECT_EQ(api_error.result(), http::status::not_found);
    EXPECT_EQ(json::parse(api_error.body()), json::parse(R"({"error":"Adresse inconnue."})"));
    auto const bad_json = http_request(server.port(), http::verb::post, "/api/logo", "{");
    EXPECT_EQ(bad_json.result(), http::status::bad_request);
    EXPECT_EQ(bad_json[http::field::access_control_allow_origin], "*");
}

TEST(Media, UploadThenServeWithRanges) {
    test_server server;
    auto const upload = http_request(server.port(), http::verb::post, "/api/media", tiny_png,
                                     {{"Content-Type", "image/png"}, {"Origin", "http://x"}});
    ASSERT_EQ(upload.result(), http::status::ok) << upload.body();
    EXPECT_EQ(upload[http::field::access_control_allow_origin], "*");
    std::string const url(json::parse(upload.body()).at("url").as_string());
    EXPECT_EQ(url.substr(0, 7), "/media/");
    EXPECT_EQ(url.substr(url.size() - 4), ".png");
    ASSERT_EQ(media_files(server.data_dir()).size(), 1u);
    EXPECT_EQ(read_file(media_files(server.data_dir()).front()), tiny_png);

    auto const whole = http_request(server.port(), http::verb::get, url);
    EXPECT_EQ(whole.result(), http::status::ok);
    EXPECT_EQ(whole.body(), tiny_png);
    EXPECT_EQ(whole[http::field::content_type], "image/png");
    EXPECT_EQ(whole[http::field::accept_ranges], "bytes");
    EXPECT_EQ(whole[http::field::access_control_allow_origin], "*");

    auto const part = http_request(server.port(), http::verb::get, url, {}, {{"Range", "bytes=2-5"}});
    EXPECT_EQ(part.result(), http::status::partial_content);
    EXPECT_EQ(part.body(), tiny_png.substr(2, 4));
    EXPECT_EQ(part[http::field::content_range], "bytes 2-5/" + std::to_string(tiny_png.size()));

    auto const tail = http_request(server.port(), http::verb::get, url, {}, {{"Range", "bytes=-3"}});
    EXPECT_EQ(tail.body(), tiny_png.substr(tiny_png.size() - 3));
    auto const head = http_request(server.port(), http::verb::head, url, {}, {{"Range", "bytes=10-"}});
    EXPECT_EQ(head.result(), http::status::partial_content);
    EXPECT_EQ(head[http::field::content_length], std::to_string(tiny_png.size() - 10));
    auto const beyond = http_request(server.port(), http::verb::get, url, {}, {{"Range", "bytes=9999-"}});
    EXPECT_EQ(beyond.result(), http::status::range_not_satisfiable);
    EXPECT_EQ(beyond[http::field::content_range], "bytes */" + std::to_string(tiny_png.size()));

    EXPECT_EQ(http_request(server.port(), http::verb::get, "/media/0123456789abcdef0123456789abcdef.png").result(),
              http::status::not_found);
    EXPECT_EQ(http_request(server.port(), http::verb::get, "/media/notes.txt").result(), http::status::not_found);
}

TEST(Media, RefusedUploadsLeaveNothing) {
    test_server server({"--media-limit-mb", "1"});
    struct row {
        char const* content_type;
        std::string body;
        http::status status;
    };
    std::string const jpeg = std::string("\xff\xd8\xff\xe0") + std::string(100, '\0');
    row const rows[] = {
        {"text/plain", "bonjour", http::status::unsupported_media_type},
        {"", tiny_png, http::status::unsupported_media_type},
        {"image/svg+xml", "<svg/>", http::status::unsupported_media_type},
        {"image/png", jpeg, http::status::unsupported_media_type},  // the bytes say otherwise
        {"video/mp4", "<!doctype html>", http::status::unsupported_media_type},
        {"image/png", "", http::status::unsupported_media_type},
        {"image/png", tiny_png + std::string(1024 * 1024, '\0'), http::status::payload_too_large},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(std::string(r.content_type) + " " + std::to_string(r.body.size()));
        std::vector<std::pair<std::string, std::string>> headers;
        if (*r.content_type) headers.emplace_back("Content-Type", r.content_type);
        auto const response = http_request(server.port(), http::verb::post, "/api/media", r.body, headers);
        EXPECT_EQ(response.result(), r.status);
        EXPECT_TRUE(media_files(server.data_dir()).empty());
    }
    // Just under the limit is fine.
    auto const fits = http_request(server.port(), http::verb::post, "/api/media",
                                   tiny_png + std::string(1024 * 1024 - tiny_png.size(), '\0'),
                                   {{"Content-Type", "image/png"}});
    EXPECT_EQ(fits.result(), http::status::ok);
}

TEST(Media, ChunkedUploadOverTheLimitIsRefused) {
    test_server server({"--media-limit-mb", "1"});
    std::string request = "POST /api/media HTTP/1.1\r\nHost: x\r\nContent-Type: image/png\r\nTransfer-Encoding: chunked\r\n\r\n";
    std::string const chunk(64 * 1024, '\x11');
    request += "1d\r\n" + tiny_png.substr(0, 29) + "\r\n";
    for (int i = 0; i < 20; ++i) request += "10000\r\n" + chunk + "\r\n";
    request += "0\r\n\r\n";
    auto const answer = raw_exchange(server.port(), request);
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 413") << answer.substr(0, 200);
    EXPECT_TRUE(media_files(server.data_dir()).empty());
}

TEST(Media, InterruptedUploadLeavesNoFile) {
    test_server server;
    {
        net::io_context io;
        tcp::socket socket(io);
        socket.connect({net::ip::make_address("127.0.0.1"), server.port()});
        std::string const head =
            "POST /api/media HTTP/1.1\r\nHost: x\r\nContent-Type: image/png\r\nContent-Length: 500000\r\n\r\n";
        net::write(socket, net::buffer(head + tiny_png + std::string(100'000, '\x22')));
        // Wait until the server has started writing the file, then vanish.
        auto const deadline = std::chrono::steady_clock::now() + 3s;
        while (media_files(server.data_dir()).empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        EXPECT_EQ(media_files(server.data_dir()).size(), 1u);  // the temporary file
    }
    auto const deadline = std::chrono::steady_clock::now() + 3s;
    while (!media_files(server.data_dir()).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(media_files(server.data_dir()).empty());
    EXPECT_EQ(http_request(server.port(), http::verb::get, "/api/info").result(), http::status::ok);
}

}  // namespace
