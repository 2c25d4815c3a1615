/*
 * Turns the command line into server_options, or into a message about the first fault met. One
 * pass reads the arguments, and an option that takes a value moves the loop on by one more. What
 * is not given keeps its default, except the static and data folders, which must be given.
 */
#include "server_options.hpp"

#include <charconv>
#include <string_view>

#include <boost/asio/ip/address.hpp>

namespace corvela {

namespace {

// The whole text must be digits: "80x" stops short of the end, a sign is not accepted and an
// overflow sets ec. `out` may be written even on failure (70000 against a maximum of 65535), so it
// counts only when the result is true.
bool parse_unsigned(std::string_view text, std::uint64_t max, std::uint64_t& out) {
    if (text.empty()) return false;
    auto const* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc{} && ptr == end && out <= max;
}

}  // namespace

std::variant<server_options, command_line_error> parse_command_line(int argc, char const* const* argv) {
    server_options options;
    bool has_static = false;
    bool has_data = false;

    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // Takes the next argument as it stands and steps past it, so the loop does not read it as
        // an option.
        auto value = [&](std::string_view& out) -> bool {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string_view v;
        if (arg == "--exit-with-parent") {
            options.exit_with_parent = true;
        } else if (arg == "--port") {
            std::uint64_t port = 0;
            if (!value(v) || !parse_unsigned(v, 65535, port))
                return command_line_error{"--port attend un numéro de port entre 0 et 65535"};
            options.port = static_cast<std::uint16_t>(port);
        } else if (arg == "--static") {
            if (!value(v) || v.empty()) return command_line_error{"--static attend un dossier"};
            options.static_dir = std::filesystem::path(std::string(v));
            has_static = true;
        } else if (arg == "--data") {
            if (!value(v) || v.empty()) return command_line_error{"--data attend un dossier"};
            options.data_dir = std::filesystem::path(std::string(v));
            has_data = true;
        } else if (arg == "--bind") {
            if (!value(v)) return command_line_error{"--bind attend une adresse IP"};
            boost::system::error_code ec;
            // Called for its error code alone: the address is kept as text.
            boost::asio::ip::make_address(std::string(v), ec);
            if (ec) return command_line_error{"--bind attend une adresse IP, reçu « " + std::string(v) + " »"};
            options.bind_address = std::string(v);
        } else if (arg == "--threads") {
            std::uint64_t threads = 0;
            // Zero is a valid number for parse_unsigned, so it is excluded here.
            if (!value(v) || !parse_unsigned(v, 64, threads) || threads == 0)
                return command_line_error{"--threads attend un nombre entre 1 et 64"};
            options.threads = static_cast<unsigned>(threads);
        } else if (arg == "--media-limit-mb") {
            std::uint64_t mb = 0;
            // The maximum of 1048576 keeps the product below at 2^40 bytes or less, well within 64
            // bits.
            if (!value(v) || !parse_unsigned(v, 1024 * 1024, mb) || mb == 0)
                return command_line_error{"--media-limit-mb attend un nombre de Mo (au moins 1)"};
            options.media_limit_bytes = mb * 1024 * 1024;
        } else {
            return command_line_error{"argument inconnu « " + std::string(arg) +
                                      " » (usage : corvela-server --port N --static DOSSIER --data DOSSIER"
                                      " [--exit-with-parent] [--bind ADRESSE] [--media-limit-mb N] [--threads N])"};
        }
    }
    // Tested after the loop, so options may come in any order.
    if (!has_static) return command_line_error{"--static DOSSIER est obligatoire"};
    if (!has_data) return command_line_error{"--data DOSSIER est obligatoire"};
    return options;
}

}  // namespace corvela
