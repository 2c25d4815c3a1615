// HTTP against the real binary: pages, caching, path safety, CORS, media and Range, and
// the abuse a LAN may bring: endless chunk lines, smuggled bodies, floods of connections
// and bodies that drip.

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "corvela_version.hpp"
#include "http/origin_policy.hpp"
#include "test_server.hpp"

namespace {

using namespace corvela::testing;
namespace fs = std::filesystem;
namespace json = boost::json;

// The explicit length 29 is needed because the literal holds NUL bytes; without it the string
// would end after the 8-byte signature. The 29 bytes are the signature (8), the IHDR length and
// name (8), width and height (8) and five more header bytes. With the 64 filler bytes the body is
// 93 bytes long, a number the range and limit tests build on. It is a header with filler, not a
// picture that decodes.
std::string const tiny_png = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0", 29) +
                             std::string(64, '\x11');

// Sends `head`, then `filler` again and again (up to `most` bytes) while reading what
// comes back, until the server closes or `timeout` passes. What was read, and how much
// of the filler went out.
struct flood_result {
    // Everything the server sent, status line first. It may hold a full answer even when the
    // sending side failed.
    std::string answer;
    // Counted when a filler is queued, not when the kernel takes it, so it can run ahead of what
    // really left. After a send error it is set to `most` just to stop the refill.
    std::size_t sent = 0;
    // True when recv reported an end of stream or an error before the deadline; false means that
    // the deadline passed first.
    bool closed = false;
};

// One thread does both directions with poll, so a server that answers and closes in the middle of
// the flood is still heard. Writing everything first and reading afterwards could block once the
// socket buffers are full. With an empty head and `most` 0 it sends nothing and just waits for the
// server to act.
flood_result flood(std::uint16_t port, std::string const& head, std::string const& filler, std::size_t most,
                   std::chrono::milliseconds timeout = 10s) {
    net::io_context io;
    tcp::socket socket(io);
    socket.connect({net::ip::make_address("127.0.0.1"), port});
    // send must return after taking what fits in the kernel's buffer. A blocking send of a 64 KiB
    // filler could stall while the answer waits to be read.
    socket.non_blocking(true);
    int const fd = socket.native_handle();
    flood_result result;
    std::string pending = head;
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        // A new filler is queued once the last one is fully gone, so `sent` grows in whole fillers
        // and at most one of them is held here.
        if (pending.empty() && result.sent < most) {
            pending = filler;
            result.sent += filler.size();
        }
        // POLLOUT is asked for just while something is pending: an idle socket is nearly always
        // writable, and poll would then return at once and the loop would spin.
        pollfd p{fd, static_cast<short>(POLLIN | (pending.empty() ? 0 : POLLOUT)), 0};
        // Waits in slices of 50 ms so that the deadline is checked even when the socket stays
        // silent.
        if (poll(&p, 1, 50) <= 0) continue;
        // Hang-up and error also lead to recv, which hands over bytes still queued before it
        // reports the end. An answer sent just before the close is therefore kept.
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
            char chunk[4096];
            ssize_t const n = recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) {
                result.closed = true;
                break;
            }
            result.answer.append(chunk, static_cast<std::size_t>(n));
        }
        if (!pending.empty() && (p.revents & POLLOUT)) {
            // MSG_NOSIGNAL turns a write to a closed peer into an error code; otherwise SIGPIPE
            // would end the whole test program.
            ssize_t const n = send(fd, pending.data(), pending.size(), MSG_NOSIGNAL);
            // A refused write does not end the loop, because the answer may still be on its way.
            // EAGAIN just means that the buffer is full again and the same bytes are tried later.
            if (n < 0 && errno != EAGAIN) {
                pending.clear();
                result.sent = most;  // the server stopped reading: nothing more goes out
            } else if (n > 0) {
                // send may take a part of the buffer, so just what it took is dropped and the rest
                // goes out on the next turn.
                pending.erase(0, static_cast<std::size_t>(n));
            }
        }
    }
    return result;
}

// Whether the server closes a connection opened now within `wait`, without a byte sent.
bool closed_at_once(std::uint16_t port, std::chrono::milliseconds wait = 1s) {
    // An empty head and a `most` of 0 make flood a pure wait. A server that answers before closing
    // gives false, as does one that keeps the connection open past `wait`.
    auto const result = flood(port, "", "", 0, wait);
    return result.closed && result.answer.empty();
}

// Lists whatever lies in the folder, temporary files of running uploads included, which is what
// lets the tests see an upload begin and end. The iterator throws if the media folder does not
// exist.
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
    // Paths without a file, such as /remote, get the index page with status 200, and so does
    // /assets, which is a folder. The query is no part of the lookup. Files under /assets/ may be
    // cached for a year (31536000 s is 365 days), while the rest must be asked for again, so that
    // a new index can point to new assets.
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
        // The second half matters for the real files: the fallback also answers 200, so the status
        // alone would not show that the file itself was sent.
        if (r.is_index) EXPECT_EQ(response.body(), index);
        else EXPECT_NE(response.body(), index);
    }
    // HEAD must state the length of the file while sending none of it.
    auto const head = http_request(server.port(), http::verb::head, "/assets/app-abc123.js");
    EXPECT_EQ(head[http::field::content_length], std::to_string(read_file(server.static_dir() / "assets/app-abc123.js").size()));
    EXPECT_TRUE(head.body().empty());
    EXPECT_EQ(http_request(server.port(), http::verb::post, "/index.html").result(), http::status::method_not_allowed);
    EXPECT_EQ(http_request(server.port(), http::verb::get, "/ws").result(), http::status::upgrade_required);
}

TEST(StaticFiles, KeepAliveAnswersPipelinedRequestsInOrder) {
    test_server server;
    // Both requests go out in one write, so the second is already waiting while the first is
    // handled. Its `Connection: close` lets the server end the exchange after the second answer.
    std::string const two = "GET /sw.js HTTP/1.1\r\nHost: x\r\n\r\nGET /api/info HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    std::string const answer = raw_exchange(server.port(), two);
    // The second search starts one character further on, so it cannot find the first answer again.
    // The order is then read from the bodies: the script's text must come before the port of
    // /api/info.
    auto const first = answer.find("HTTP/1.1 200");
    auto const second = answer.find("HTTP/1.1 200", first + 1);
    ASSERT_NE(second, std::string::npos) << answer;
    EXPECT_LT(answer.find("addEventListener"), answer.find("\"port\""));
}

TEST(StaticFiles, NoRequestLeavesTheFolders) {
    test_server server;
    fs::path const secret = server.static_dir().parent_path() / "secret.txt";
    // Checks that the bait is really there; without the file, every 404 below would prove nothing.
    ASSERT_EQ(read_file(secret), "secret");
    // The same climb in many spellings: %2e is a dot, %2f a slash, %5c a backslash, %00 a NUL, and
    // %zz is no valid escape. Each must get 404 and not the index page that an unknown path like
    // /remote gets.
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
        // The word is both the file's content and part of most targets, so an error page that
        // repeats the requested path would fail here too.
        EXPECT_EQ(response.body().find("secret"), std::string::npos);
    }
    // Still serving after all of them.
    EXPECT_EQ(http_request(server.port(), http::verb::get, "/").result(), http::status::ok);
}

TEST(Http, MalformedRequestsGet400) {
    test_server server;
    // In turn: no request line at all, a version that does not exist, a header without a colon,
    // and a NUL inside the target. The last needs its length of 19 spelled out, or the string
    // would stop at the NUL.
    for (std::string const garbage : {std::string("BONJOUR\r\n\r\n"), std::string("GET / HTTP/9.9\r\n\r\n"),
                                      std::string("GET / HTTP/1.1\r\nHost x\r\n\r\n"),
                                      std::string("GET /\0 HTTP/1.1\r\n\r\n", 19)}) {
        auto const answer = raw_exchange(server.port(), garbage);
        EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 400") << answer;
    }
    EXPECT_EQ(http_request(server.port(), http::verb::get, "/api/info").result(), http::status::ok);
    // The JSON is well formed, so size is the one reason to refuse it.
    auto const huge = http_request(server.port(), http::verb::post, "/api/stage/message",
                                   R"({"message":")" + std::string(200 * 1024, 'x') + R"("})");
    EXPECT_EQ(huge.result(), http::status::payload_too_large);
}

TEST(Http, CorsNamesTheAllowedOriginOnApiAndMedia) {
    // Three kinds of origin are accepted below: the server's own address, the fixed origin of the
    // host page, and the one given here on the command line.
    test_server server({"--allow-origin", "http://localhost:5173"});
    std::string const own = "http://127.0.0.1:" + std::to_string(server.port());
    auto const preflight = http_request(server.port(), http::verb::options, "/api/blackout", {},
                                        {{"Origin", own},
                                         {"Access-Control-Request-Method", "POST"},
                                         {"Access-Control-Request-Headers", "content-type"}});
    EXPECT_EQ(preflight.result(), http::status::no_content);
    // The answer repeats the asking origin itself, not a wildcard, which is why Vary must name
    // Origin: a cache may not give one origin's answer to another.
    EXPECT_EQ(preflight[http::field::access_control_allow_origin], own);
    EXPECT_EQ(preflight[http::field::vary], "Origin");
    EXPECT_NE(preflight[http::field::access_control_allow_methods].find("POST"), std::string::npos);
    EXPECT_EQ(preflight[http::field::access_control_allow_headers], "content-type");

    for (std::string origin : {std::string(corvela::host_page_origin), std::string("http://localhost:5173")}) {
        auto const info = http_request(server.port(), http::verb::get, "/api/info", {}, {{"Origin", origin}});
        EXPECT_EQ(info[http::field::access_control_allow_origin], origin);
    }
    // Without Origin nothing is named: no browser asked.
    auto const info = http_request(server.port(), http::verb::get, "/api/info");
    EXPECT_EQ(info.count(http::field::access_control_allow_origin), 0u);
    // Vary is due even when no origin was sent. Otherwise a cache could store this answer, which
    // names no origin, and hand it to a page that needs the header.
    EXPECT_EQ(info[http::field::vary], "Origin");
    auto const body = json::parse(info.body());
    EXPECT_EQ(body.at("port"), server.port());
    // rfind with position 0 is a prefix test: it gives 0 when the address starts with "127." and
    // npos otherwise. Loopback addresses are of no use to another device and must not be listed.
    for (auto const& address : body.at("addresses").as_array())
        EXPECT_NE(std::string(address.as_string()).rfind("127.", 0), 0u);

    // No file was uploaded in this test, so the pre-flight has to be answered from the path's
    // prefix and not from what the folder holds.
    auto const media_preflight = http_request(server.port(), http::verb::options, "/media/x.png", {}, {{"Origin", own}});
    EXPECT_EQ(media_preflight[http::field::access_control_allow_origin], own);
    auto const api_error = http_request(server.port(), http::verb::post, "/api/nope");
    EXPECT_EQ(api_error.result(), http::status::not_found);
    EXPECT_EQ(json::parse(api_error.body()), json::parse(R"({"error":"Adresse inconnue."})"));
    // Errors must name the origin as well, or the browser would hide the message from the page
    // that caused it.
    auto const bad_json = http_request(server.port(), http::verb::post, "/api/logo", "{", {{"Origin", own}});
    EXPECT_EQ(bad_json.result(), http::status::bad_request);
    EXPECT_EQ(bad_json[http::field::access_control_allow_origin], own);
}

TEST(Http, ForeignPagesAndForeignHostNamesDriveNothing) {
    test_server server;
    std::string const port = std::to_string(server.port());
    // Asks the server anew on each call, so a comparison sees what the requests before it really
    // changed.
    auto state = [&] { return json::parse(http_request(server.port(), http::verb::get, "/api/state").body()); };
    struct row {
        std::string request;
        char const* status;
    };
    // text/plain is a type that a browser sends across origins without a pre-flight, though the
    // body is JSON. The length 11 is that of {"on":true}.
    std::string const text_body = "Content-Type: text/plain\r\nContent-Length: 11\r\n\r\n{\"on\":true}";
    // The status tells which check refused: 421 for a foreign Host, 403 for a good Host with a
    // foreign Origin. In the rebinding row Origin and Host agree with each other, so comparing the
    // two would let it through; the host name itself has to be judged.
    row const rows[] = {
        // A simple request needs no pre-flight: it must be refused, not only unreadable.
        {"POST /api/blackout HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\nOrigin: https://evil.example\r\n" + text_body,
         "403"},
        {"OPTIONS /api/blackout HTTP/1.1\r\nHost: 127.0.0.1:" + port +
             "\r\nOrigin: https://evil.example\r\nAccess-Control-Request-Method: POST\r\n\r\n",
         "403"},
        {"GET /ws HTTP/1.1\r\nHost: 127.0.0.1:" + port +
             "\r\nOrigin: https://evil.example\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
             "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n",
         "403"},
        // DNS rebinding: a foreign name that resolves here, with its own page's origin.
        {"POST /api/blackout HTTP/1.1\r\nHost: evil.example:" + port + "\r\nOrigin: http://evil.example:" + port +
             "\r\n" + text_body,
         "421"},
        {"GET /api/state HTTP/1.1\r\nHost: evil.example\r\n\r\n", "421"},
        {"GET / HTTP/1.1\r\nHost: evil.example\r\n\r\n", "421"},
        {"GET /ws HTTP/1.1\r\nHost: evil.example\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n",
         "421"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.request);
        auto const answer = raw_exchange(server.port(), r.request);
        EXPECT_EQ(answer.substr(0, 12), std::string("HTTP/1.1 ") + r.status) << answer;
        // A refusal names no origin, so the foreign page cannot read even the error text.
        EXPECT_EQ(answer.find("Access-Control-Allow-Origin"), std::string::npos) << answer;
        EXPECT_NE(answer.find(R"({"error":")"), std::string::npos) << answer;
    }
    // Some of the rows asked for a blackout; the state must show that none was applied before its
    // refusal went out.
    EXPECT_EQ(state().at("blackout"), false);

    // The same from our own page, and from a control surface without Origin, is applied.
    auto const own = raw_exchange(server.port(), "POST /api/blackout HTTP/1.1\r\nHost: localhost:" + port +
                                                     "\r\nOrigin: http://localhost:" + port + "\r\n" + text_body);
    EXPECT_EQ(own.substr(0, 12), "HTTP/1.1 200") << own;
    EXPECT_NE(own.find("Access-Control-Allow-Origin: http://localhost:" + port), std::string::npos) << own;
    EXPECT_EQ(state().at("blackout"), true);
    // Neither Origin nor Content-Type is sent here, and the request still counts. The length 12 is
    // that of {"on":false}.
    auto const surface = raw_exchange(server.port(), "POST /api/blackout HTTP/1.1\r\nHost: 127.0.0.1:" + port +
                                                         "\r\nContent-Length: 12\r\n\r\n{\"on\":false}");
    EXPECT_EQ(surface.substr(0, 12), "HTTP/1.1 200") << surface;
    EXPECT_EQ(state().at("blackout"), false);
}

TEST(Media, UploadThenServeWithRanges) {
    test_server server;
    auto const upload = http_request(server.port(), http::verb::post, "/api/media", tiny_png,
                                     {{"Content-Type", "image/png"}, {"Origin", "corvela://localhost"}});
    ASSERT_EQ(upload.result(), http::status::ok) << upload.body();
    EXPECT_EQ(upload[http::field::access_control_allow_origin], "corvela://localhost");
    std::string const url(json::parse(upload.body()).at("url").as_string());
    // The name is the server's choice; its ending comes from the image type, so it can later be
    // served with the right Content-Type.
    EXPECT_EQ(url.substr(0, 7), "/media/");
    EXPECT_EQ(url.substr(url.size() - 4), ".png");
    // Exactly one entry also shows that no temporary file stayed next to the finished one.
    ASSERT_EQ(media_files(server.data_dir()).size(), 1u);
    EXPECT_EQ(read_file(media_files(server.data_dir()).front()), tiny_png);

    auto const whole = http_request(server.port(), http::verb::get, url);
    EXPECT_EQ(whole.result(), http::status::ok);
    EXPECT_EQ(whole.body(), tiny_png);
    EXPECT_EQ(whole[http::field::content_type], "image/png");
    EXPECT_EQ(whole[http::field::accept_ranges], "bytes");
    EXPECT_EQ(whole.count(http::field::access_control_allow_origin), 0u);  // no Origin: no browser asked
    EXPECT_EQ(whole[http::field::vary], "Origin");

    // Both ends of a range are included: 2-5 is the four bytes 2, 3, 4 and 5, hence substr(2, 4).
    // Content-Range then reads "bytes 2-5/93".
    auto const part = http_request(server.port(), http::verb::get, url, {}, {{"Range", "bytes=2-5"}});
    EXPECT_EQ(part.result(), http::status::partial_content);
    EXPECT_EQ(part.body(), tiny_png.substr(2, 4));
    EXPECT_EQ(part[http::field::content_range], "bytes 2-5/" + std::to_string(tiny_png.size()));

    // A range without a start counts from the end: -3 on 93 bytes is bytes 90 to 92.
    auto const tail = http_request(server.port(), http::verb::get, url, {}, {{"Range", "bytes=-3"}});
    EXPECT_EQ(tail.body(), tiny_png.substr(tiny_png.size() - 3));
    // A range without an end runs to the last byte, so the length is 93 - 10 = 83. HEAD honours
    // Range just as GET does.
    auto const head = http_request(server.port(), http::verb::head, url, {}, {{"Range", "bytes=10-"}});
    EXPECT_EQ(head.result(), http::status::partial_content);
    EXPECT_EQ(head[http::field::content_length], std::to_string(tiny_png.size() - 10));
    auto const beyond = http_request(server.port(), http::verb::get, url, {}, {{"Range", "bytes=9999-"}});
    EXPECT_EQ(beyond.result(), http::status::range_not_satisfiable);
    EXPECT_EQ(beyond[http::field::content_range], "bytes */" + std::to_string(tiny_png.size()));

    // A well-formed name without a file and a name of another shape both give 404. Under /media/
    // there is no fallback to the index page.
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
    // The declared type must be an accepted one and the first bytes must agree with it, so a JPEG
    // or an HTML page under another label is refused, and so is an empty body. The last row has a
    // good start and fails by size: 93 bytes more than 1 MiB.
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
        // An empty type in the table means that the header is left out altogether, which is a case
        // of its own.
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

// With chunks the total is not in the head, so the server must count as it stores and give up
// part-way, then remove what it has written.
TEST(Media, ChunkedUploadOverTheLimitIsRefused) {
    test_server server({"--media-limit-mb", "1"});
    std::string request = "POST /api/media HTTP/1.1\r\nHost: x\r\nContent-Type: image/png\r\nTransfer-Encoding: chunked\r\n\r\n";
    std::string const chunk(64 * 1024, '\x11');
    // Chunk sizes are hexadecimal: 1d is 29, the length of the PNG header, which makes the upload
    // start out as acceptable.
    request += "1d\r\n" + tiny_png.substr(0, 29) + "\r\n";
    // 10000 in hexadecimal is 65536, the 64 KiB of `chunk`. Twenty of them make 1.25 MiB; the 1
    // MiB limit is crossed in the sixteenth, at 29 + 16 × 65536 = 1048605 bytes.
    for (int i = 0; i < 20; ++i) request += "10000\r\n" + chunk + "\r\n";
    request += "0\r\n\r\n";
    auto const answer = raw_exchange(server.port(), request);
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 413") << answer.substr(0, 200);
    EXPECT_TRUE(media_files(server.data_dir()).empty());
}

TEST(Media, InterruptedUploadLeavesNoFile) {
    test_server server;
    {
        // The inner block owns the socket: leaving it closes the connection, which is the
        // interruption under test.
        net::io_context io;
        tcp::socket socket(io);
        socket.connect({net::ip::make_address("127.0.0.1"), server.port()});
        std::string const head =
            "POST /api/media HTTP/1.1\r\nHost: x\r\nContent-Type: image/png\r\nContent-Length: 500000\r\n\r\n";
        // 100093 of the 500000 promised bytes are sent, enough to start the file but not to finish
        // it.
        net::write(socket, net::buffer(head + tiny_png + std::string(100'000, '\x22')));
        // Wait until the server has started writing the file, then vanish.
        auto const deadline = std::chrono::steady_clock::now() + 3s;
        while (media_files(server.data_dir()).empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        EXPECT_EQ(media_files(server.data_dir()).size(), 1u);  // the temporary file
    }
    // The server learns of the close in its own time, so the folder is polled. If the file stays,
    // the check after the loop fails instead of the test hanging.
    auto const deadline = std::chrono::steady_clock::now() + 3s;
    while (!media_files(server.data_dir()).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(media_files(server.data_dir()).empty());
    EXPECT_EQ(http_request(server.port(), http::verb::get, "/api/info").result(), http::status::ok);
}

}  // namespace

namespace {

// Twelve characters, the same length as the substr(0, 12) used to cut out version and status.
std::string const http_ok = "HTTP/1.1 200";

// Reads from a connected socket until `end` has arrived, the peer closes or `timeout` passes.
std::string read_until(tcp::socket& socket, std::string_view end, std::chrono::milliseconds timeout = 3s) {
    std::string received;
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    // The whole text is searched each time, since the mark may be split between two reads. The
    // result may hold more than `end`, and after a timeout or close it holds whatever came, so
    // callers must check it.
    while (received.find(end) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{socket.native_handle(), POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        char chunk[4096];
        ssize_t const n = recv(socket.native_handle(), chunk, sizeof chunk, 0);
        if (n <= 0) break;
        received.append(chunk, static_cast<std::size_t>(n));
    }
    return received;
}

TEST(Abuse, EndlessChunkLinesAndTrailersAreCutAndHoldNoMemory) {
    test_server server;
    // Taken before the floods, so that the check at the end measures growth and not the size of
    // the server itself.
    long const before = server.resident_kib();
    std::string const chunked = "Transfer-Encoding: chunked\r\n\r\n";
    std::string const filler(64 * 1024, 'a');
    std::size_t const sent = 32 * 1024 * 1024;
    // The endless line is placed in a chunk extension (after the semicolon) and in a trailer
    // (after the last chunk), once each for the JSON route and for the upload. None of these lines
    // ever ends, so the server must stop by itself.
    for (std::string const head : {
             "POST /api/clear HTTP/1.1\r\nHost: 127.0.0.1\r\n" + chunked + "2;",
             "POST /api/clear HTTP/1.1\r\nHost: 127.0.0.1\r\n" + chunked + "0\r\nX-Long: ",
             "POST /api/media HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: image/png\r\n" + chunked + "1d;",
             "POST /api/media HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: image/png\r\n" + chunked + "1d\r\n" +
                 tiny_png.substr(0, 29) + "\r\n0\r\nX-Long: ",
         }) {
        SCOPED_TRACE(head);
        auto const result = flood(server.port(), head, filler, sent);
        // flood ends after ten seconds in any case; `closed` shows that it was the server that
        // ended it.
        EXPECT_TRUE(result.closed);
        EXPECT_EQ(result.answer.substr(0, 12), "HTTP/1.1 431") << result.answer.substr(0, 200);
    }
    // A short extension is fine; a long one that still fits the buffer is refused.
    EXPECT_EQ(raw_exchange(server.port(), "POST /api/clear HTTP/1.1\r\nHost: 127.0.0.1\r\n" + chunked + "0;a=b\r\n\r\n").substr(0, 12),
              http_ok);
    // This line does end, so it is refused as a bad request (400) and not as one that is too long
    // to hold (431).
    EXPECT_EQ(raw_exchange(server.port(),
                           "POST /api/clear HTTP/1.1\r\nHost: 127.0.0.1\r\n" + chunked + "0;" + std::string(4000, 'a') + "\r\n\r\n")
                  .substr(0, 12),
              "HTTP/1.1 400");
    // The fault held every byte sent (4 × 32 MB); a bounded buffer leaves a few MB of
    // allocator and, under AddressSanitizer, shadow memory.
#if defined(__SANITIZE_ADDRESS__)
    long const allowed_kib = 24 * 1024;
#else
    // The four floods offer up to 128 MiB together, so growth under 8 MiB cannot come from a
    // server that keeps what it reads.
    long const allowed_kib = 8 * 1024;
#endif
    EXPECT_LT(server.resident_kib() - before, allowed_kib) << "KiB before: " << before;
    EXPECT_TRUE(media_files(server.data_dir()).empty());
    EXPECT_EQ(http_request(server.port(), http::verb::get, "/api/info").result(), http::status::ok);
}

TEST(Abuse, OnlyPlainChunkedFramesABody) {
    test_server server;
    // It carries no `Connection: close`, so the connection must end because the server refused the
    // first request and not because the client asked for it.
    std::string const next = "GET /api/info HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    // The body "0\r\n\r\n" is both an empty chunked body and exactly five bytes long. Whether a
    // reader went by the chunks or by `Content-Length: 5`, it would find `next` as a whole request
    // behind it, and two readers that disagree elsewhere would disagree on where it starts.
    for (std::string const framing : {
             "Transfer-Encoding: xchunked\r\n",
             "Transfer-Encoding: gzip\r\n",
             "Transfer-Encoding: chunked, gzip\r\n",
             "Transfer-Encoding: gzip, chunked\r\n",
             "Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n",
             "Content-Length: 5\r\nTransfer-Encoding: gzip\r\n",
             "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n",
         }) {
        SCOPED_TRACE(framing);
        // Whatever follows the head must never be answered as a request of its own.
        auto const answer =
            raw_exchange(server.port(), "POST /api/clear HTTP/1.1\r\nHost: 127.0.0.1\r\n" + framing + "\r\n0\r\n\r\n" + next);
        EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 400") << answer;
        // The search starts at 1 to pass over the first status line; any other one would be an
        // answer to `next`.
        EXPECT_EQ(answer.find("HTTP/1.1", 1), std::string::npos) << answer;
        EXPECT_NE(answer.find("Connection: close"), std::string::npos);
    }
    // The coding's name is compared without regard to case, and after a properly framed body the
    // connection goes on to the second request.
    auto const plain =
        raw_exchange(server.port(), "POST /api/clear HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: Chunked\r\n\r\n0\r\n\r\n" +
                                        std::string("GET /api/info HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
    EXPECT_EQ(plain.substr(0, 12), http_ok);
    EXPECT_NE(plain.find(http_ok, 1), std::string::npos) << plain;
}

TEST(Http, HeadAnswersCarryHeadersOnly) {
    test_server server;
    auto const upload = http_request(server.port(), http::verb::post, "/api/media", tiny_png, {{"Content-Type", "image/png"}});
    std::string const url(json::parse(upload.body()).at("url").as_string());
    struct row {
        std::string target;
        std::string extra;  // more header lines
        char const* status;
    };
    // HEAD is judged like GET, so routes that take just POST give 405 and /ws gives 426. The rows
    // cover errors, JSON, a static file and ranges, since each may build its answer differently.
    row const rows[] = {
        {"/media/0123456789abcdef0123456789abcdef.png", "", "404"},
        {"/api/nope", "", "404"},
        {"/api/slide/next", "", "405"},
        {"/api/media", "", "405"},
        {"/api/info", "", "200"},
        {"/ws", "", "426"},
        {url, "Range: bytes=9999-\r\n", "416"},
        {url, "Range: bytes=1-2\r\n", "206"},
        {"/sw.js", "", "200"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.target + " " + r.extra);
        // A GET behind the HEAD on the same connection: its answer must follow the HEAD's
        // headers at once, with no body between.
        std::string const head = "HEAD " + r.target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + r.extra + "\r\n";
        auto const answer = raw_exchange(server.port(), head + "GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        // "HTTP/1.1 " is nine characters, so the three after it are the status.
        EXPECT_EQ(answer.substr(9, 3), r.status) << answer;
        auto const end_of_head = answer.find("\r\n\r\n");
        ASSERT_NE(end_of_head, std::string::npos);
        // The second status line must start right behind the blank line. Even one byte of body
        // would shift it, and a client that keeps the connection would take that byte for the next
        // answer.
        EXPECT_EQ(answer.substr(end_of_head + 4, 12), http_ok) << answer;

        // The length the GET would have.
        auto const get = raw_exchange(server.port(), "GET " + r.target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + r.extra +
                                                          "Connection: close\r\n\r\n");
        auto const get_body = get.substr(get.find("\r\n\r\n") + 4);
        EXPECT_NE(answer.find("Content-Length: " + std::to_string(get_body.size()) + "\r\n"), std::string::npos)
                << answer;
    }
}

TEST(Http, HostIsRequiredAndExpectContinueIsAnswered) {
    test_server server;
    EXPECT_EQ(raw_exchange(server.port(), "GET /api/info HTTP/1.1\r\n\r\n").substr(0, 12), "HTTP/1.1 400");
    // Two Host lines are refused even when they are equal; a request must have exactly one.
    EXPECT_EQ(raw_exchange(server.port(), "GET /api/info HTTP/1.1\r\nHost: 127.0.0.1\r\nHost: 127.0.0.1\r\n\r\n").substr(0, 12),
              "HTTP/1.1 400");
    // HTTP/1.0 does not require Host, and the answer keeps to the client's version.
    EXPECT_EQ(raw_exchange(server.port(), "GET /api/info HTTP/1.0\r\n\r\n").substr(0, 12), "HTTP/1.0 200");

    // A client that waits for the 100 before its body, as curl does.
    std::string const body = R"({"on":true})";
    net::io_context io;
    tcp::socket socket(io);
    socket.connect({net::ip::make_address("127.0.0.1"), server.port()});
    // The body's length is announced but the body is held back, so the server has to speak first.
    net::write(socket, net::buffer("POST /api/logo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(body.size()) +
                                   "\r\nExpect: 100-continue\r\n\r\n"));
    // Compared in full: nothing but the interim answer may come before the body has been sent.
    EXPECT_EQ(read_until(socket, "\r\n\r\n"), "HTTP/1.1 100 Continue\r\n\r\n");
    net::write(socket, net::buffer(body));
    EXPECT_EQ(read_until(socket, "}").substr(0, 12), http_ok);
}

TEST(Abuse, ConnectionsPerAddressAreCapped) {
    test_server server({"--connections-per-address", "3"});
    net::io_context io;
    std::vector<tcp::socket> held;
    // Connecting is enough to take a place; nothing is sent on these sockets.
    for (int i = 0; i < 3; ++i) {
        held.emplace_back(io);
        held.back().connect({net::ip::make_address("127.0.0.1"), server.port()});
    }
    EXPECT_TRUE(closed_at_once(server.port()));
    // Destroying the socket closes it, which should free one of the three places.
    held.pop_back();
    // The server sees the close and gives the place back.
    bool served = false;
    // The server notices the close a little later, so this tries again for about a second or more.
    // Each try needs a place itself and succeeds once one is free.
    for (int i = 0; i < 50 && !served; ++i) {
        std::this_thread::sleep_for(20ms);
        served = raw_exchange(server.port(), "GET /api/info HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", 1s)
                     .starts_with(http_ok);
    }
    EXPECT_TRUE(served);
}

// A page from `source` (any 127.0.0.x) on `io`, upgraded with raw bytes, that says hello
// as `role`; an empty optional when the upgrade is refused.
std::optional<tcp::socket> raw_page(net::io_context& io, std::uint16_t port, std::string const& source,
                                    std::string const& role) {
    tcp::socket socket(io);
    socket.open(tcp::v4());
    socket.bind({net::ip::make_address(source), 0});
    socket.connect({net::ip::make_address("127.0.0.1"), port});
    net::write(socket, net::buffer("GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                                   "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                   "Sec-WebSocket-Version: 13\r\n\r\n"));
    if (!read_until(socket, "\r\n\r\n").starts_with("HTTP/1.1 101")) return std::nullopt;
    std::string const hello = R"({"type":"hello","role":")" + role + R"("})";
    // A frame written by hand: 0x81 is a final text frame, then the mask bit with the length, then
    // the four mask bytes. For "output" the JSON is 32 bytes, so the second byte is 0xA0. Clients
    // must mask, and a mask of zeros leaves the text as it is. The one-byte length holds up to 125
    // bytes, so a longer hello would need another header.
    std::string frame = {'\x81', static_cast<char>(0x80 | hello.size()), 0, 0, 0, 0};  // masked with zeros
    net::write(socket, net::buffer(frame + hello));
    return socket;
}

TEST(Abuse, AControlPageJoinsDuringAFloodOfPagesFromItsOwnComputer) {
    // As short of descriptors as under `prlimit --nofile=256`.
    test_server server({"--descriptor-budget", "256"});
    net::io_context io;
    std::vector<tcp::socket> flood;
    for (int i = 0; i < 300; ++i)
        if (auto page = raw_page(io, server.port(), "127.0.0." + std::to_string(2 + i % 200), "output"))
            flood.push_back(std::move(*page));
    // Makes sure that the flood was real. It counts upgrades that were answered; some of those
    // pages may have lost their place since.
    EXPECT_GE(flood.size(), 150u);
    // Two control rooms in turn, the second with the first still there: each takes the
    // place of an output, never of the other.
    ws_client first(server.port());
    EXPECT_EQ(first.hello("control").at("type"), "welcome");
    ws_client second(server.port());
    EXPECT_EQ(second.hello("control").at("type"), "welcome");
    // Sent after the second has joined: if the first had been put out to make room, this state
    // would never reach the second.
    first.send(R"({"type":"state","state":{"blackout":true}})");
    EXPECT_EQ(second.next_of("state").at("state").at("blackout"), true);
    EXPECT_TRUE(raw_exchange(server.port(), "GET /api/info HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
                    .starts_with(http_ok));
}

// `count` connections from 127.0.0.x that send nothing.
std::vector<tcp::socket> silent_sockets(net::io_context& io, std::uint16_t port, int count) {
    std::vector<tcp::socket> sockets;
    for (int i = 0; i < count; ++i) {
        sockets.emplace_back(io);
        sockets.back().open(tcp::v4());
        // As in raw_page, the source addresses differ, so that the cap per address does not turn
        // these sockets away first.
        sockets.back().bind({net::ip::make_address("127.0.0." + std::to_string(2 + i % 200)), 0});
        sockets.back().connect({net::ip::make_address("127.0.0.1"), port});
    }
    return sockets;
}

TEST(Abuse, SilentSocketsNeitherLockOutRequestsNorTheControlPage) {
    // About a hundred connections' worth of descriptors, and twice as many sockets.
    test_server server({"--descriptor-budget", "256"});
    net::io_context io;
    // The vector must live to the end of the test; its destruction would close the sockets and
    // free the descriptors they hold.
    auto const silent = silent_sockets(io, server.port(), 200);
    std::this_thread::sleep_for(200ms);  // all accepted by now
    // One clock covers both the plain request and the control page's welcome, which together must
    // take less than two seconds.
    auto const asked = std::chrono::steady_clock::now();
    EXPECT_TRUE(raw_exchange(server.port(), "GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
                    .starts_with(http_ok));
    ws_client control(server.port());
    EXPECT_EQ(control.hello("control").at("type"), "welcome");
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s);

    // A socket that says nothing at all is closed within seconds, not the step timeout.
    auto const opened = std::chrono::steady_clock::now();
    // flood would wait 15 s, well past the upper bound, so a close within the bounds is the
    // server's doing. The lower bound of 3 s keeps room for a client that is slow to send its
    // first bytes.
    auto const quiet = flood(server.port(), "", "", 0, 15s);
    auto const lasted = std::chrono::steady_clock::now() - opened;
    EXPECT_TRUE(quiet.closed);
    EXPECT_GT(lasted, 3s);
    EXPECT_LT(lasted, 9s);
}

TEST(Abuse, ADrippingUploadEndsAtItsDeadline) {
    // With a single place for this address, the upload holds it, and a later request from here is
    // served just when the upload has really let go.
    test_server server({"--connections-per-address", "1"});
    net::io_context io;
    tcp::socket socket(io);
    socket.connect({net::ip::make_address("127.0.0.1"), server.port()});
    net::write(socket, net::buffer("POST /api/media HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: image/png\r\n"
                                   "Content-Length: 100000\r\n\r\n" + tiny_png.substr(0, 8)));
    // One byte every two seconds: each read comes well within the step timeout, the body
    // never near the minimum rate.
    auto const started = std::chrono::steady_clock::now();
    bool closed = false;
    // The 40 s are a stop for the test itself: at this pace some twenty bytes of the 100000 would
    // have arrived by then.
    while (!closed && std::chrono::steady_clock::now() - started < 40s) {
        error_code ec;
        // With an error code the failed write counts as the close that the test waits for, instead
        // of throwing.
        net::write(socket, net::buffer("x", 1), ec);
        pollfd p{socket.native_handle(), POLLIN, 0};
        char byte;
        // The poll is both the pause between two bytes and the watch for the close. A byte that
        // can be read is part of an answer, so the loop goes on until recv reports the end.
        closed = ec || (poll(&p, 1, 2000) > 0 && recv(socket.native_handle(), &byte, 1, 0) <= 0);
    }
    auto const lasted = std::chrono::steady_clock::now() - started;
    EXPECT_TRUE(closed);
    EXPECT_LT(lasted, 28s);  // the 30 s step timeout alone would never end it
    EXPECT_GT(lasted, 15s);
    // The session ends just after the socket: its file and its place (the only one of this
    // address) are given back a moment later.
    bool cleaned = false;
    for (int i = 0; i < 100 && !cleaned; ++i) {
        std::this_thread::sleep_for(10ms);
        // The folder is looked at first, and the request is tried once the file is gone; both must
        // hold in the same round.
        cleaned = media_files(server.data_dir()).empty() &&
                  raw_exchange(server.port(), "GET /api/info HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", 1s)
                      .starts_with(http_ok);
    }
    EXPECT_TRUE(cleaned);
}

// The first box of an MP4, which is all the server looks at.
std::string const mp4_head = std::string("\0\0\0\x18" "ftypisom", 12) + std::string(12, '\0');

// How a page's upload ends when the page is gone: its socket reset (a crashed renderer,
// SO_LINGER 0), closed half way, or reset while the server says 100 Continue.
enum class vanish { reset, close, reset_before_body };

void start_upload_and_vanish(std::uint16_t port, std::size_t megabytes, vanish how) {
    net::io_context io;
    tcp::socket socket(io);
    error_code ec;
    socket.connect({net::ip::make_address("127.0.0.1"), port}, ec);
    // A connection that could not be made ends this round quietly; the check on the places comes
    // at the end of the test.
    if (ec) return;
    // 209715200 bytes is 200 MiB. The callers send 12 MiB at most, so no upload can ever be
    // complete.
    std::string head =
        "POST /api/media HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: video/mp4\r\nContent-Length: 209715200\r\n";
    if (how == vanish::reset_before_body) head += "Expect: 100-continue\r\n";
    net::write(socket, net::buffer(head + "\r\n"), ec);
    if (how != vanish::reset_before_body) {
        std::string const filler(1024 * 1024, '\x11');
        // mp4_head is 24 bytes, which is the 0x18 that its own box size states, so the server
        // accepts the type and starts storing.
        net::write(socket, net::buffer(mp4_head), ec);
        for (std::size_t i = 0; i < megabytes && !ec; ++i) net::write(socket, net::buffer(filler), ec);
    }
    // With lingering on and a time of 0, close drops unsent data and resets the connection instead
    // of ending it in order. It has to be set before the close.
    if (how != vanish::close) socket.set_option(net::socket_base::linger(true, 0), ec);
    socket.close(ec);
}

TEST(Abuse, UploadsCutShortGiveTheirPlacesBack) {
    test_server server({"--connections-per-address", "4"});
    // Many more rounds than the four places, so losing a place even now and then would leave too
    // few for the check below.
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE(round);
        // The sizes go through 0, 3, 6, 9 and 12 MiB and the endings through three kinds. As 5 and
        // 3 share no factor, the first 15 rounds meet every pair. For reset_before_body the size
        // has no effect.
        start_upload_and_vanish(server.port(), static_cast<std::size_t>(round % 5) * 3, static_cast<vanish>(round % 3));
        // Mostly one at a time; the server may not even have read the head yet.
        auto const deadline = std::chrono::steady_clock::now() + 3s;
        while (!media_files(server.data_dir()).empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
    }
    // Every place of this address is free again: four connections at once are all served,
    // one of them as a control page.
    std::size_t served = 0;
    // Places may come back with a delay, so the whole group is tried again. `io` and `held` belong
    // to one attempt and close at its end, before the next pause.
    for (int attempt = 0; attempt < 50 && served < 3; ++attempt) {
        std::this_thread::sleep_for(20ms);
        net::io_context io;
        std::vector<tcp::socket> held;
        for (int i = 0; i < 3; ++i) {
            held.emplace_back(io);
            held.back().connect({net::ip::make_address("127.0.0.1"), server.port()});
        }
        // Counted anew for each attempt: three must be served at the same time, not three over
        // several attempts.
        served = 0;
        for (auto& socket : held) {
            error_code ec;
            // Without `Connection: close` these three stay open, so the control page below really
            // is the fourth connection at once.
            net::write(socket, net::buffer(std::string("GET /api/info HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")), ec);
            if (!ec && read_until(socket, "}", 1s).starts_with(http_ok)) ++served;
        }
        if (served < 3) continue;
        ws_client control(server.port());
        EXPECT_EQ(control.hello("control").at("type"), "welcome");
    }
    EXPECT_EQ(served, 3u);
    EXPECT_TRUE(media_files(server.data_dir()).empty());
}

// The server's CPU time so far (user and system), from /proc.
double cpu_seconds(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string const text{std::istreambuf_iterator<char>(file), {}};
    // The second field is the program's name in brackets and may hold spaces or brackets of its
    // own, so counting starts after the last ')'. Adding 2 skips it and the space.
    std::istringstream fields(text.substr(text.rfind(')') + 2));  // from the third field on
    std::string field;
    long ticks = 0;
    // Fields 14 and 15 are the user and system time in clock ticks. With 100 ticks a second, 250
    // ticks come out as 2.5.
    for (int at = 3; at <= 15 && fields >> field; ++at)
        if (at == 14 || at == 15) ticks += std::stol(field);
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

TEST(Media, LargeUploadsAreStoredWholeAndCheaply) {
    test_server server;
    // Bytes that differ from one place to the next, so that a piece lost, doubled or moved shows.
    std::string body = mp4_head;
    body.resize(64 * 1024 * 1024);
    // i * 7 alone repeats every 256 bytes; i / 4093 shifts the pattern by one every 4093 bytes, so
    // neighbouring blocks differ too.
    for (std::size_t i = mp4_head.size(); i < body.size(); ++i) body[i] = static_cast<char>((i * 7 + i / 4093) & 0xff);

    // As sent with a length, then in chunks of assorted sizes; each followed by a pipelined request.
    std::string chunked;
    // From a single byte to more than 3 MiB, some of them odd, so that chunk borders fall at all
    // sorts of places in the server's read buffer.
    std::size_t const sizes[] = {1, 700, 64 * 1024 + 3, 3 * 1024 * 1024 + 17, 1024 * 1024};
    for (std::size_t at = 0, n = 0; at < body.size(); ++n) {
        // The last chunk is cut to what is left, so the chunks add up to the body exactly.
        std::size_t const size = std::min(sizes[n % std::size(sizes)], body.size() - at);
        char line[32];
        // The size line is hexadecimal: 700 is written as 2bc.
        std::snprintf(line, sizeof line, "%zx\r\n", size);
        chunked += line + body.substr(at, size) + "\r\n";
        at += size;
    }
    chunked += "0\r\n\r\n";
    std::string const head = "POST /api/media HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: video/mp4\r\n";
    std::string const then = "GET /api/info HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    for (std::string const& request : {head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body,
                                       head + "Transfer-Encoding: chunked\r\n\r\n" + chunked}) {
        // Twenty characters behind the common head are enough to tell the two framings apart, and
        // keep the 64 MiB out of the trace.
        SCOPED_TRACE(request.substr(head.size(), 20));
        // CPU time of the server's process, not time on the clock, so a slow disk or a busy
        // machine weighs less on the limit.
        double const cpu_before = cpu_seconds(server.pid());
        auto const answer = raw_exchange(server.port(), request + then, 20s);
        // In steps of a few KiB this took about 6 s of the server's CPU (21 s for 200 MB).
        EXPECT_LT(cpu_seconds(server.pid()) - cpu_before, 1.0);
        ASSERT_TRUE(answer.starts_with(http_ok)) << answer.substr(0, 300);
        auto const url_at = answer.find("/media/");
        ASSERT_NE(url_at, std::string::npos);
        // The name starts after the seven characters of "/media/" and runs to the closing quote of
        // the JSON string.
        std::string const name = answer.substr(url_at + 7, answer.find('"', url_at) - url_at - 7);
        EXPECT_TRUE(read_file(server.data_dir() / "media" / name) == body);  // not printed: 64 MiB
        // The search begins behind the upload's URL, so it finds the body of the second answer.
        // That answer shows that the upload stopped reading exactly at its end.
        EXPECT_NE(answer.find("\r\n\r\n{\"port\"", url_at), std::string::npos) << "the pipelined request";
    }
}

}  // namespace

namespace {

// The desktop program is offered from the data folder's download/, local and hosted alike.
TEST(Download, ThePackageOfTheServersVersionIsOfferedWhenPresentAndNothingElse) {
    for (bool hosted : {false, true}) {
        SCOPED_TRACE(hosted ? "hosted" : "local");
        test_server server(hosted ? std::vector<std::string>{"--hosted"} : std::vector<std::string>{});
        // CORVELA_VERSION has to be a string literal, as it is joined with its neighbours at
        // compile time.
        std::string const name = "corvela_" CORVELA_VERSION "_amd64.deb";

        // Asked before the folder has been made: the page must say in words that there is no
        // package, with a 404 and not the index page.
        auto absent = http_request(server.port(), http::verb::get, "/download");
        EXPECT_EQ(absent.result(), http::status::not_found);
        EXPECT_NE(absent.body().find("Le programme de bureau Corvela n'est pas proposé sur ce serveur."), std::string::npos);
        EXPECT_EQ(http_request(server.port(), http::verb::get, "/download/" + name).result(), http::status::not_found);

        std::string package(200000, '\0');
        // The pattern repeats every 251 bytes, so a piece that is shifted or taken from the wrong
        // offset does not match.
        for (std::size_t i = 0; i < package.size(); ++i) package[i] = static_cast<char>((i * 31 + 7) % 251);
        std::filesystem::create_directories(server.data_dir() / "download");
        write_file(server.data_dir() / "download" / name, package);
        // An older package beside the right one, which must not be offered. The test relies on the
        // current version not being 0.0.1, or this would overwrite the package.
        write_file(server.data_dir() / "download" / "corvela_0.0.1_amd64.deb", "old");

        // The server has been running since before the files were written, so it has to look at
        // the folder again rather than rely on what it found at its start.
        auto page = http_request(server.port(), http::verb::get, "/download");
        EXPECT_EQ(page.result(), http::status::ok);
        EXPECT_EQ(page[http::field::content_type], "text/html; charset=utf-8");
        EXPECT_NE(page.body().find("href=\"/download/" + name + "\""), std::string::npos);
        EXPECT_NE(page.body().find("sudo apt install ./" + name), std::string::npos);

        auto file = http_request(server.port(), http::verb::get, "/download/" + name);
        EXPECT_EQ(file.result(), http::status::ok);
        EXPECT_EQ(file[http::field::content_type], "application/vnd.debian.binary-package");
        // "attachment" makes the browser save the file under its own name, the one that the
        // install command on the page uses.
        EXPECT_EQ(file[http::field::content_disposition], "attachment; filename=\"" + name + "\"");
        EXPECT_EQ(file.body(), package);
        // 100-199 includes both ends, so it is 100 bytes.
        auto part = http_request(server.port(), http::verb::get, "/download/" + name, {}, {{"Range", "bytes=100-199"}});
        EXPECT_EQ(part.result(), http::status::partial_content);
        EXPECT_EQ(part.body(), package.substr(100, 100));

        // Only the package of this version: not another file of the folder, nor a way out of it.
        for (std::string const target : {"/download/corvela_0.0.1_amd64.deb", "/download/../rooms.sqlite",
                                         "/download/%2e%2e/rooms.sqlite", "/download/"})
            EXPECT_EQ(http_request(server.port(), http::verb::get, target).result(), http::status::not_found) << target;
        EXPECT_EQ(http_request(server.port(), http::verb::post, "/download").result(), http::status::method_not_allowed);
    }
}

}  // namespace
