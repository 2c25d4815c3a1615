// Who may talk to the server: this machine's names in Host, our own pages, the desktop
// host's windows and the listed origins in Origin; CORS names the one that asked.

#include <gtest/gtest.h>

#include "http/origin_policy.hpp"

namespace {

namespace http = boost::beast::http;

corvela::origin_rules const rules{
    {"localhost", "127.0.0.1", "[::1]", "regie", "regie.local", "192.168.1.20", "eglise.example"},
    8080,
    {std::string(corvela::host_page_origin), "http://localhost:5173"},
};

TEST(OriginPolicy, DecidesByHostOriginAndPath) {
    struct row {
        char const* target;
        char const* host;
        char const* origin;  // null: no Origin header
        http::status refused;  // ok when allowed
        char const* cors;
    };
    auto const ok = http::status::ok;
    auto const forbidden = http::status::forbidden;
    auto const misdirected = http::status::misdirected_request;
    row const rows[] = {
        // Without Origin (control surfaces, curl): open, as the open API promises.
        {"/api/blackout", "127.0.0.1:8080", nullptr, ok, ""},
        {"/ws", "192.168.1.20:8080", nullptr, ok, ""},
        {"/api/info", "", nullptr, ok, ""},  // HTTP/1.0 without Host
        // Our own pages, under any name of this machine, and the host's windows.
        {"/ws", "127.0.0.1:8080", "http://127.0.0.1:8080", ok, "http://127.0.0.1:8080"},
        {"/api/state", "localhost:8080", "http://LOCALHOST:8080", ok, "http://LOCALHOST:8080"},
        {"/ws", "192.168.1.20:8080", "http://192.168.1.20:8080", ok, "http://192.168.1.20:8080"},
        {"/ws", "[::1]:8080", "http://[::1]:8080", ok, "http://[::1]:8080"},
        {"/media/a.png", "regie.local:8080", "http://regie.local:8080", ok, "http://regie.local:8080"},
        {"/api/clear", "127.0.0.1:8080", "corvela://localhost", ok, "corvela://localhost"},
        {"/api/clear", "127.0.0.1:8080", "http://localhost:5173", ok, "http://localhost:5173"},
        {"/api/clear", "eglise.example", "http://eglise.example:8080", ok, "http://eglise.example:8080"},
        // Foreign pages may not act or read the live link.
        {"/api/blackout", "127.0.0.1:8080", "https://evil.example", forbidden, ""},
        {"/ws", "127.0.0.1:8080", "null", forbidden, ""},
        {"/ws?x=1", "127.0.0.1:8080", "http://127.0.0.1:9999", forbidden, ""},  // another server of ours
        {"/ws", "127.0.0.1:8080", "https://127.0.0.1:8080", forbidden, ""},
        {"/api/info", "127.0.0.1:8080", "http://127.0.0.1.evil.example:8080", forbidden, ""},
        {"/api", "127.0.0.1:8080", "corvela://other", forbidden, ""},
        {"/media/a.png", "127.0.0.1:8080", "http://localhost:5174", forbidden, ""},
        // The pages themselves may be loaded from anywhere that reaches this machine.
        {"/", "127.0.0.1:8080", "https://evil.example", ok, ""},
        {"/wsx", "127.0.0.1:8080", "https://evil.example", ok, ""},
        // A Host that is not this machine is DNS rebinding or a mistake: refused everywhere.
        {"/", "evil.example", nullptr, misdirected, ""},
        {"/api/info", "evil.example:8080", "http://evil.example:8080", misdirected, ""},
        {"/ws", "localhost.evil.example", nullptr, misdirected, ""},
        {"/", "127.0.0.1:99999", nullptr, misdirected, ""},
        {"/", "[::1", nullptr, misdirected, ""},
        {"/", "user@127.0.0.1", nullptr, misdirected, ""},
        {"/", "localhost.:8080", nullptr, ok, ""},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(std::string(r.target) + " Host " + r.host + " Origin " + (r.origin ? r.origin : "-"));
        std::optional<std::string_view> origin;
        if (r.origin) origin = r.origin;
        auto const decision = corvela::check_origin({r.target, r.host, origin}, rules);
        EXPECT_EQ(decision.allowed, r.refused == ok);
        if (!decision.allowed) {
            EXPECT_EQ(decision.status, r.refused);
            EXPECT_FALSE(decision.message.empty());
        }
        EXPECT_EQ(decision.cors_origin, r.cors);
    }
}

TEST(OriginPolicy, OwnPagesAreHttpsWhenTheServerSpeaksTls) {
    auto const on_port = [](std::uint16_t port) {
        corvela::origin_rules tls_rules = rules;
        tls_rules.port = port;
        tls_rules.tls = true;
        return tls_rules;
    };
    struct row {
        std::uint16_t port;
        char const* origin;
        bool allowed;
    };
    row const rows[] = {
        {8443, "https://127.0.0.1:8443", true},
        {8443, "https://regie.local:8443", true},
        {8443, "http://127.0.0.1:8443", false},  // the port answers http:// with a redirect only
        {8443, "https://127.0.0.1", false},
        {443, "https://eglise.example", true},
        {443, "https://eglise.example:443", true},
        {443, "http://eglise.example:443", false},
        {8443, "corvela://localhost", true},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.origin);
        auto const decision = corvela::check_origin({"/ws", "127.0.0.1", r.origin}, on_port(r.port));
        EXPECT_EQ(decision.allowed, r.allowed);
        EXPECT_EQ(decision.cors_origin, r.allowed ? r.origin : "");
    }
}

TEST(OriginPolicy, AnswersOnTheLiveLinkVaryByOrigin) {
    for (char const* target : {"/api/info", "/ws", "/media/x.mp4"})
        EXPECT_TRUE(corvela::check_origin({target, "127.0.0.1:8080", std::nullopt}, rules).vary_origin) << target;
    EXPECT_FALSE(corvela::check_origin({"/index.html", "127.0.0.1:8080", std::nullopt}, rules).vary_origin);
}

TEST(OriginPolicy, ProcessRulesNameThisMachineAndTheOptions) {
    corvela::server_options options;
    options.allowed_hosts = {"Regie.Example"};
    options.allowed_origins = {"http://localhost:5173"};
    corvela::origin_rules_source source;
    auto const made = source.rules(options, 8080);
    for (char const* name : {"localhost", "127.0.0.1", "[::1]", "regie.example"})
        EXPECT_NE(std::find(made->host_names.begin(), made->host_names.end(), name), made->host_names.end()) << name;
    EXPECT_EQ(made->origins, (std::vector<std::string>{"http://localhost:5173", "corvela://localhost"}));
    EXPECT_EQ(made->port, 8080);
    EXPECT_FALSE(made->tls);
    EXPECT_EQ(source.rules(options, 8080), made);  // shared until the next lookup

    options.tls_certificate = "cert.pem";
    options.tls_key = "key.pem";
    EXPECT_TRUE(corvela::origin_rules_source{}.rules(options, 8443)->tls);
}

}  // namespace
