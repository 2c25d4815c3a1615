#include <gtest/gtest.h>

#include "server_options.hpp"

namespace {

using corvela::command_line_error;
using corvela::server_options;

std::variant<server_options, command_line_error> parse(std::vector<char const*> args) {
    args.insert(args.begin(), "corvela-server");
    return corvela::parse_command_line(static_cast<int>(args.size()), args.data());
}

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

TEST(CommandLine, OptionalSettings) {
    auto const parsed = parse({"--static", "s", "--data", "d", "--bind", "127.0.0.1", "--media-limit-mb", "5",
                               "--port", "0"});
    ASSERT_TRUE(std::holds_alternative<server_options>(parsed));
    auto const& options = std::get<server_options>(parsed);
    EXPECT_EQ(options.bind_address, "127.0.0.1");
    EXPECT_EQ(options.media_limit_bytes, 5u * 1024 * 1024);
    EXPECT_EQ(options.port, 0);
    EXPECT_FALSE(options.exit_with_parent);
}

TEST(CommandLine, BadArgumentsGiveOneLine) {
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
    };
    for (auto const& args : cases) {
        auto const parsed = parse(args);
        ASSERT_TRUE(std::holds_alternative<command_line_error>(parsed)) << args.front();
        auto const& message = std::get<command_line_error>(parsed).message;
        EXPECT_FALSE(message.empty());
        EXPECT_EQ(message.find('\n'), std::string::npos);
    }
}

}  // namespace
