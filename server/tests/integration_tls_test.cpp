// The server speaking HTTPS and WSS itself (--tls-cert, --tls-key), against the real
// binary: pages, the API and the live link over TLS with the same rules as over TCP,
// plain HTTP on its port, hosted rooms, and certificates it cannot use.

#include <openssl/pem.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <openssl/x509v3.h>

#include <gtest/gtest.h>

#include "test_server.hpp"

namespace {

using namespace corvela::testing;
namespace fs = std::filesystem;

struct key_pair {
    fs::path certificate;
    fs::path key;
};

using pkey_ptr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

pkey_ptr new_key() { return {EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), &EVP_PKEY_free}; }

void write_pem(fs::path const& path, auto write) {
    std::unique_ptr<BIO, decltype(&BIO_free)> file(BIO_new_file(path.c_str(), "w"), &BIO_free);
    ASSERT_TRUE(file && write(file.get()) == 1) << path;
}

// A self-signed certificate for 127.0.0.1 and localhost, valid for a day, and its key
// (protected by `passphrase` when one is given), as PEM files in `dir`.
key_pair make_certificate(fs::path const& dir, std::string const& name, char const* passphrase = nullptr) {
    auto const key = new_key();
    std::unique_ptr<X509, decltype(&X509_free)> certificate(X509_new(), &X509_free);
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -60);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 3600);
    X509_set_pubkey(certificate.get(), key.get());
    X509_NAME* subject = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<unsigned char const*>("localhost"), -1,
                               -1, 0);
    X509_set_issuer_name(certificate.get(), subject);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate.get(), certificate.get(), nullptr, nullptr, 0);
    X509_EXTENSION* names = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    X509_add_ext(certificate.get(), names, -1);
    X509_EXTENSION_free(names);
    X509_sign(certificate.get(), key.get(), EVP_sha256());

    key_pair files{dir / (name + "-cert.pem"), dir / (name + "-key.pem")};
    write_pem(files.certificate, [&](BIO* file) { return PEM_write_bio_X509(file, certificate.get()); });
    write_pem(files.key, [&](BIO* file) {
        if (!passphrase) return PEM_write_bio_PrivateKey(file, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
        return PEM_write_bio_PKCS8PrivateKey(file, key.get(), EVP_aes_256_cbc(), passphrase,
                                             static_cast<int>(std::strlen(passphrase)), nullptr, nullptr);
    });
    return files;
}

// A server speaking TLS with a fresh certificate, and a client that trusts only it.
struct tls_server {
    explicit tls_server(std::vector<std::string> extra = {})
        : dir(make_temp_dir("tls")), files(make_certificate(dir, "server")), client(tls_client_context(files.certificate)),
          server(with_tls(std::move(extra))) {}
    ~tls_server() { fs::remove_all(dir); }

    std::vector<std::string> with_tls(std::vector<std::string> extra) const {
        extra.insert(extra.end(), {"--tls-cert", files.certificate.string(), "--tls-key", files.key.string()});
        return extra;
    }
    string_response get(std::string const& target, std::vector<std::pair<std::string, std::string>> headers = {}) {
        return http_request(server.port(), http::verb::get, target, {}, std::move(headers), client.get());
    }

    fs::path dir;
    key_pair files;
    std::shared_ptr<ssl::context> client;
    test_server server;
};

std::string const http_ok = "HTTP/1.1 200";

TEST(Tls, PagesApiAndTheLiveLinkOverTls) {
    tls_server tls;
    std::uint16_t const port = tls.server.port();
    EXPECT_NE(tls.server.listening_line().find("sur https://127.0.0.1:"), std::string::npos) << tls.server.listening_line();

    auto const page = tls.get("/remote");
    EXPECT_EQ(page.result(), http::status::ok);
    EXPECT_EQ(page.body(), read_file(tls.server.static_dir() / "index.html"));
    auto const info = tls.get("/api/info");
    ASSERT_EQ(info.result(), http::status::ok);
    EXPECT_EQ(json::parse(info.body()).at("port"), port);

    // Our own pages are https:// now; the same address in http:// is no page of ours.
    std::string const own = "https://127.0.0.1:" + std::to_string(port);
    EXPECT_EQ(tls.get("/api/info", {{"Origin", own}})[http::field::access_control_allow_origin], own);
    EXPECT_EQ(tls.get("/api/info", {{"Origin", "http://127.0.0.1:" + std::to_string(port)}}).result(),
              http::status::forbidden);

    wss_client control(*tls.client, port);
    EXPECT_EQ(control.hello("control").at("type"), "welcome");
    wss_client output(*tls.client, port);
    output.hello("output");
    control.send(R"({"type":"state","state":{"updatedAt":5,"blackout":true}})");
    auto const relayed = output.next_of("state");
    EXPECT_EQ(relayed.at("state").at("updatedAt"), 5);

    // Over TLS the same rules: a HEAD is headers only, also when a GET follows on the
    // same connection, and a head too long is cut with 431.
    auto const head_then_get = raw_exchange(
        port,
        "HEAD /api/info HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\nGET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n",
        3s, tls.client.get());
    auto const end_of_head = head_then_get.find("\r\n\r\n");
    ASSERT_NE(end_of_head, std::string::npos) << head_then_get;
    EXPECT_EQ(head_then_get.substr(0, 12), http_ok);
    EXPECT_EQ(head_then_get.substr(end_of_head + 4, 12), http_ok) << head_then_get;
    auto const long_head = raw_exchange(
        port, "GET /api/info HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Long: " + std::string(20 * 1024, 'a') + "\r\n\r\n", 3s,
        tls.client.get());
    EXPECT_EQ(long_head.substr(0, 12), "HTTP/1.1 431") << long_head.substr(0, 200);

    // An upload read through TLS is stored whole, and served back in ranges.
    std::string const png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(3 * 1024 * 1024, '\x11');
    auto const upload = http_request(port, http::verb::post, "/api/media", png, {{"Content-Type", "image/png"}},
                                     tls.client.get());
    ASSERT_EQ(upload.result(), http::status::ok) << upload.body();
    std::string const url(json::parse(upload.body()).at("url").as_string());
    EXPECT_EQ(tls.get(url).body(), png);
    auto const part = tls.get(url, {{"Range", "bytes=8-11"}});
    EXPECT_EQ(part.result(), http::status::partial_content);
    EXPECT_EQ(part.body(), "\x11\x11\x11\x11");

    // Clients that leave without a word (no close_notify) are no news for the log.
    EXPECT_EQ(tls.server.stop(), 0);
    EXPECT_EQ(tls.server.standard_error(), "");
}

TEST(Tls, PlainHttpOnTheTlsPortIsSentToHttps) {
    tls_server tls;
    std::uint16_t const port = tls.server.port();
    std::string const host = "127.0.0.1:" + std::to_string(port);
    struct row {
        std::string request;
        char const* status;
        std::string location;  // empty: none
    };
    row const rows[] = {
        {"GET /remote?x=1 HTTP/1.1\r\nHost: " + host + "\r\n\r\n", "307", "https://" + host + "/remote?x=1"},
        {"POST /api/clear HTTP/1.1\r\nHost: " + host + "\r\nContent-Length: 2\r\n\r\n{}", "307",
         "https://" + host + "/api/clear"},
        {"GET /ws HTTP/1.1\r\nHost: " + host +
             "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
             "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n",
         "307", "https://" + host + "/ws"},
        // Only the Host names where to go, never an absolute target.
        {"GET http://evil.example/ HTTP/1.1\r\nHost: " + host + "\r\n\r\n", "307", "https://" + host + "/"},
        {"GET / HTTP/1.1\r\nHost: evil.example\r\n\r\n", "421", ""},
        {"GET / HTTP/1.0\r\n\r\n", "400", ""},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.request);
        auto const answer = raw_exchange(port, r.request);
        ASSERT_GE(answer.size(), 12u) << answer;
        EXPECT_EQ(answer.substr(9, 3), r.status) << answer;
        if (!r.location.empty()) EXPECT_NE(answer.find("\r\nLocation: " + r.location + "\r\n"), std::string::npos) << answer;
        if (r.request.find("HTTP/1.1") != std::string::npos)
            EXPECT_NE(answer.find("Connection: close"), std::string::npos) << answer;
    }
    // A HEAD gets the redirect's headers and no body.
    auto const head = raw_exchange(port, "HEAD / HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
    EXPECT_EQ(head.substr(0, 12), "HTTP/1.1 307");
    EXPECT_EQ(head.substr(head.find("\r\n\r\n") + 4), "");

    // A broken handshake gets at most a TLS alert, and no line in the log.
    // (A ClientHello by its first bytes, its session id longer than any.)
    std::string const broken_hello =
        std::string("\x16\x03\x01\x00\x28\x01\x00\x00\x24\x03\x03", 11) + std::string(32, '\0') + "\xff\xff";
    EXPECT_EQ(raw_exchange(port, broken_hello).find("HTTP/"), std::string::npos);
    EXPECT_EQ(tls.get("/api/info").result(), http::status::ok);
    EXPECT_EQ(tls.server.stop(), 0);
    EXPECT_EQ(tls.server.standard_error(), "");
}

TEST(Tls, SilentSocketsNeitherLockOutRequestsNorTheControlPage) {
    tls_server tls({"--descriptor-budget", "256"});
    net::io_context io;
    std::vector<tcp::socket> silent;
    for (int i = 0; i < 200; ++i) {
        silent.emplace_back(io);
        silent.back().connect({net::ip::make_address("127.0.0.1"), tls.server.port()});
    }
    std::this_thread::sleep_for(200ms);  // all accepted by now
    auto const asked = std::chrono::steady_clock::now();
    EXPECT_EQ(tls.get("/api/state").result(), http::status::ok);
    wss_client control(*tls.client, tls.server.port());
    EXPECT_EQ(control.hello("control").at("type"), "welcome");
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s);

    // No hello at all: closed within seconds, not the handshake timeout.
    auto const opened = std::chrono::steady_clock::now();
    EXPECT_EQ(raw_exchange(tls.server.port(), "", 15s), "");
    auto const lasted = std::chrono::steady_clock::now() - opened;
    EXPECT_GT(lasted, 3s);
    EXPECT_LT(lasted, 9s);
}

TEST(Tls, HostedRoomsOverTls) {
    tls_server tls({"--hosted"});
    std::uint16_t const port = tls.server.port();
    auto const page = tls.get("/r/abcdefghijkl/");
    EXPECT_NE(page.body().find(R"(<meta name="corvela-mode" content="cloud">)"), std::string::npos) << page.body();

    // The service's own pages are the https:// ones of its Host.
    std::string const origin = "https://127.0.0.1:" + std::to_string(port);
    auto const created = http_request(port, http::verb::post, "/api/rooms", R"({"name":"Église"})",
                                      {{"Content-Type", "application/json"}, {"Origin", origin}}, tls.client.get());
    ASSERT_EQ(created.result(), http::status::created) << created.body();
    EXPECT_EQ(created[http::field::access_control_allow_origin], origin);
    auto const room = json::parse(created.body()).as_object();
    std::string const id(room.at("id").as_string());
    std::string const control_key(room.at("keys").at("control").as_string());
    std::string const view_key(room.at("keys").at("view").as_string());

    wss_client control(*tls.client, port, "/ws?room=" + id);
    control.send_hello("control", control_key);
    control.next_of("welcome");
    wss_client output(*tls.client, port, "/ws?room=" + id);
    output.send_hello("output", view_key);
    output.next_of("welcome");
    // A key change closes the old view link with 4401, through the TLS close as well.
    auto const rotated = http_request(port, http::verb::post, "/api/r/" + id + "/rotate", "{}",
                                      {{"Authorization", "Bearer " + control_key}}, tls.client.get());
    ASSERT_EQ(rotated.result(), http::status::ok) << rotated.body();
    EXPECT_EQ(output.wait_closed(), 4401);
}

TEST(Tls, CertificatesItCannotUseEndWithOneLine) {
    auto const dir = make_temp_dir("tls-bad");
    auto const good = make_certificate(dir, "good");
    auto const other = make_certificate(dir, "other");
    auto const locked = make_certificate(dir, "locked", "mot de passe");
    write_file(dir / "garbage.pem", "ceci n'est pas un certificat\n");
    // A line of the key's own text, which no message may show.
    std::string const key_text = read_file(good.key);
    std::string const key_line = key_text.substr(key_text.find('\n') + 1, 40);
    struct row {
        char const* what;
        fs::path certificate;
        fs::path key;
    };
    row const rows[] = {
        {"missing certificate", dir / "absent.pem", good.key},
        {"missing key", good.certificate, dir / "absent.pem"},
        {"a folder", dir, good.key},
        {"not a certificate", dir / "garbage.pem", good.key},
        {"a key given as certificate", good.key, good.key},
        {"a certificate given as key", good.certificate, good.certificate},
        {"another certificate's key", good.certificate, other.key},
        {"a key behind a passphrase", locked.certificate, locked.key},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.what);
        auto const result = run_server_to_end({"--port", "0", "--bind", "127.0.0.1", "--static", dir.string(), "--data",
                                               (dir / "data").string(), "--tls-cert", r.certificate.string(),
                                               "--tls-key", r.key.string()});
        EXPECT_EQ(result.exit_code, 1) << result.standard_error;
        EXPECT_EQ(std::count(result.standard_error.begin(), result.standard_error.end(), '\n'), 1)
                << result.standard_error;
        EXPECT_EQ(result.standard_error.rfind("corvela-server : ", 0), 0u) << result.standard_error;
        EXPECT_EQ(result.standard_error.find("-----"), std::string::npos) << result.standard_error;
        EXPECT_EQ(result.standard_error.find(key_line), std::string::npos) << result.standard_error;
    }
    fs::remove_all(dir);
}

}  // namespace
