/*
 * Checks how command-line arguments become a set of options, a one-line error or a request for
 * help. Most tests go through parse, which stands in for main, and make sure of the kind of result
 * before they read it. Two smaller rules are checked directly: how long a request body may take to
 * arrive, and how a Redis address is split into host, port and database. The tests share no state,
 * so they can run in any order.
 */
#include <gtest/gtest.h>

#include "config/server_options.hpp"

namespace {

using corvela::command_line_error;
using corvela::server_options;

// The vector is taken by value so that the program name can go in front, where main would have it.
// There is no null pointer after the last argument as in main's argv, so the count alone marks the
// end.
auto parse(std::vector<char const*> args) {
    args.insert(args.begin(), "corvela-server");
    return corvela::parse_command_line(static_cast<int>(args.size()), args.data());
}

// Three options with a value and one flag without, which makes seven. The bind address is not
// given and shows its default.
TEST(CommandLine, TheHostsSevenArguments) {
    auto const parsed = parse({"--port", "8080", "--static", "/opt/corvela/web", "--data", "/home/a/.local/share/x",
                               "--exit-with-parent"});
    ASSERT_TRUE(std::holds_alternative<server_options>(parsed));
    auto const& options = std::get<server_options>(parsed);
    EXPECT_EQ(options.port, 8080);
    EXPECT_EQ(options.static_dir, "/opt/corvela/web");
    EXPECT_EQ(options.data_dir, "/home/a/.local/share/x");
    EXPECT_TRUE(options.exit_with_parent);
    EXPECT_EQ(options.bind_address, "0.0.0.0");
}

// Port 0 is accepted here, the lowest value allowed. The media limit is given in units of 1024 *
// 1024 bytes, so 5 becomes 5,242,880.
TEST(CommandLine, OptionalSettings) {
    auto const parsed = parse({"--static", "s", "--data", "d", "--bind", "127.0.0.1", "--media-limit-mb", "5",
                               "--port", "0", "--connections-per-address", "12"});
    ASSERT_TRUE(std::holds_alternative<server_options>(parsed));
    auto const& options = std::get<server_options>(parsed);
    EXPECT_EQ(options.bind_address, "127.0.0.1");
    EXPECT_EQ(options.media_limit_bytes, 5u * 1024 * 1024);
    EXPECT_EQ(options.port, 0);
    EXPECT_FALSE(options.exit_with_parent);
    EXPECT_EQ(options.connections_per_address, 12u);
    // The default, read from an object that no command line has touched.
    EXPECT_EQ(server_options{}.connections_per_address, 256u);
}

// TLS is off when neither option is given and on when both are, in either order. One without the
// other is an error, as the bad arguments below show.
TEST(CommandLine, TlsTakesACertificateAndItsKey) {
    auto const plain = parse({"--static", "s", "--data", "d"});
    ASSERT_TRUE(std::holds_alternative<server_options>(plain));
    EXPECT_FALSE(std::get<server_options>(plain).tls());
    auto const parsed = parse({"--static", "s", "--data", "d", "--tls-key", "/etc/x/privkey.pem", "--tls-cert",
                               "/etc/x/fullchain.pem"});
    ASSERT_TRUE(std::holds_alternative<server_options>(parsed));
    auto const& options = std::get<server_options>(parsed);
    EXPECT_TRUE(options.tls());
    EXPECT_EQ(options.tls_certificate, "/etc/x/fullchain.pem");
    EXPECT_EQ(options.tls_key, "/etc/x/privkey.pem");
}

// Each repeat adds to its list, in the order given, and the two lists do not mix even when their
// options alternate. An IPv6 host keeps its brackets.
TEST(CommandLine, AllowedOriginsAndHostsRepeat) {
    auto const parsed = parse({"--static", "s", "--data", "d", "--allow-origin", "http://localhost:5173",
                               "--allow-host", "regie.example", "--allow-origin", "https://regie.example",
                               "--allow-host", "[fe80::1]"});
    ASSERT_TRUE(std::holds_alternative<server_options>(parsed));
    auto const& options = std::get<server_options>(parsed);
    EXPECT_EQ(options.allowed_origins, (std::vector<std::string>{"http://localhost:5173", "https://regie.example"}));
    EXPECT_EQ(options.allowed_hosts, (std::vector<std::string>{"regie.example", "[fe80::1]"}));
}

TEST(CommandLine, BadArgumentsGiveOneLine) {
    // A number must be read to its end ("80a" fails) and lie in range. Both folders are required.
    // An origin needs its scheme and takes no closing slash, while a host takes no port. An option
    // that expects a value may not come last, and an empty host or certificate path counts as an
    // error.
    std::vector<std::vector<char const*>> const cases = {
        {"--port", "80a", "--static", "s", "--data", "d"},
        {"--port", "70000", "--static", "s", "--data", "d"},
        {"--port", "-1", "--static", "s", "--data", "d"},
        {"--port"},
        {"--static", "s"},
        {"--data", "d"},
        {"--static", "s", "--data", "d", "--bind", "le-salon"},
        {"--static", "s", "--data", "d", "--media-limit-mb", "0"},
        {"--static", "s", "--data", "d", "--verbose"},
        {"--static", "s", "--data", "d", "--connections-per-address", "0"},
        {"--static", "s", "--data", "d", "--allow-origin", "localhost:5173"},
        {"--static", "s", "--data", "d", "--allow-origin", "http://localhost:5173/"},
        {"--static", "s", "--data", "d", "--allow-origin"},
        {"--static", "s", "--data", "d", "--allow-host", "regie.local:8080"},
        {"--static", "s", "--data", "d", "--allow-host", ""},
        {"--static", "s", "--data", "d", "--tls-cert", "c.pem"},
        {"--static", "s", "--data", "d", "--tls-key", "k.pem"},
        {"--static", "s", "--data", "d", "--tls-key", "k.pem", "--tls-cert"},
        {"--static", "s", "--data", "d", "--tls-cert", "", "--tls-key", "k.pem"},
    };
    for (auto const& args : cases) {
        auto const parsed = parse(args);
        ASSERT_TRUE(std::holds_alternative<command_line_error>(parsed)) << args.front();
        auto const& message = std::get<command_line_error>(parsed).message;
        EXPECT_FALSE(message.empty());
        EXPECT_EQ(message.find('\n'), std::string::npos);
    }
}

// Help is answered although the two required folders are missing, also when another option comes
// before it.
TEST(CommandLine, HelpNeedsNoOtherArgumentAndNamesOnlyKnownOptions) {
    for (char const* flag : {"--help", "-h"}) {
        EXPECT_TRUE(std::holds_alternative<corvela::help_requested>(parse({flag}))) << flag;
        EXPECT_TRUE(std::holds_alternative<corvela::help_requested>(parse({"--port", "1", flag}))) << flag;
    }
    // Every option the usage names is one the parser takes.
    std::string const usage(corvela::usage_text());
    std::size_t options_named = 0;
    // Walks through each "--" in the text and takes the option up to a space, comma, bracket or
    // line end. At the very end of the text end is npos, and substr then stops at the last
    // character.
    for (auto at = usage.find("--"); at != std::string::npos; at = usage.find("--", at + 2)) {
        auto const end = usage.find_first_of(" ,]\n", at);
        std::string const option = usage.substr(at, end - at);
        // The option is passed without a value, so an error is fine for those that need one. What
        // may not come back is the message for an unknown option.
        auto const parsed = parse({"--static", "s", "--data", "d", option.c_str()});
        if (auto const* error = std::get_if<command_line_error>(&parsed))
            EXPECT_EQ(error->message.find("inconnu"), std::string::npos) << option << " : " << error->message;
        ++options_named;
    }
    // Guards against a search that finds nothing and so checks nothing. Repeated mentions in the
    // text count each time.
    EXPECT_GT(options_named, 17u);
}

// The time allowed is the grace plus the size divided by the minimum rate: 640,000 bytes at 64,000
// a second add 10 seconds to the 20. An empty body gets the grace alone.
TEST(BodyDeadline, AMinimumRateAfterTheGrace) {
    server_options options;
    options.body_grace = std::chrono::seconds(20);
    options.body_min_bytes_per_second = 64 * 1000;
    EXPECT_EQ(corvela::body_time_allowed(0, options), std::chrono::seconds(20));
    EXPECT_EQ(corvela::body_time_allowed(64 * 1000 * 10, options), std::chrono::seconds(30));
    // The default lets a 2 GiB video arrive over a slow Wi-Fi link.
    EXPECT_GT(corvela::body_time_allowed(2ull << 30, server_options{}), std::chrono::hours(8));
}

}  // namespace

namespace {

TEST(CommandLine, RedisAddresses) {
    struct address_case {
        char const* text;
        bool valid;
        char const* host;
        std::uint16_t port;
        unsigned db;
    };
    // Without a port it is 6379, without a database 0, and the brackets of an IPv6 host are taken
    // off. A colon or slash that is there must be followed by a number, and port 0 is refused,
    // unlike the server's own --port. A user and password or the rediss scheme are refused too.
    address_case const cases[] = {
        {"redis://127.0.0.1:6380", true, "127.0.0.1", 6380, 0},
        {"redis://cache.interne:6379/3", true, "cache.interne", 6379, 3},
        {"redis://cache", true, "cache", 6379, 0},
        {"redis://[::1]:7000/1", true, "::1", 7000, 1},
        {"redis://[::1]", true, "::1", 6379, 0},
        {"redis://::1:7000", false, "", 0, 0},  // IPv6 needs its brackets
        {"redis://h:", false, "", 0, 0},
        {"redis://h:0", false, "", 0, 0},
        {"redis://h:65536", false, "", 0, 0},
        {"redis://h:1/", false, "", 0, 0},
        {"redis://h:1/db", false, "", 0, 0},
        {"redis://user:pass@h:1", false, "", 0, 0},
        {"redis://", false, "", 0, 0},
        {"rediss://h:1", false, "", 0, 0},
        {"h:6379", false, "", 0, 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        auto const parsed = corvela::parse_redis_url(c.text);
        ASSERT_EQ(parsed.has_value(), c.valid);
        // A refused address has nothing to compare; the host, port and db of its row are mere
        // fillers.
        if (!parsed) continue;
        EXPECT_EQ(parsed->host, c.host);
        EXPECT_EQ(parsed->port, c.port);
        EXPECT_EQ(parsed->db, c.db);
    }
    // Only for a hosted service; without it nothing of Redis is used.
    auto const hosted = parse({"--static", "s", "--data", "d", "--hosted", "--redis", "redis://r:6379"});
    ASSERT_TRUE(std::holds_alternative<server_options>(hosted));
    EXPECT_EQ(std::get<server_options>(hosted).redis->host, "r");
    EXPECT_FALSE(std::get<server_options>(parse({"--static", "s", "--data", "d", "--hosted"})).redis);
    // The same kind of address without --hosted is an error, not an option that is quietly
    // ignored.
    EXPECT_TRUE(std::holds_alternative<command_line_error>(parse({"--static", "s", "--data", "d", "--redis", "redis://r"})));
}

}  // namespace
