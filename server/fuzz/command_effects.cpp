// Commands of any shape on the kept state, as a remote or the open API may send them:
// the result, when there is one, is an object that serialises and parses back, so no
// effect ever makes a number that JSON cannot write.

#include <cstdint>
#include <string_view>

#include <boost/json.hpp>

#include "live/command_effects.hpp"
#include "live/live_state.hpp"

namespace json = boost::json;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string_view const input(reinterpret_cast<char const*>(data), size);
    // "state\ncommand", or a command alone on the default state.
    auto const newline = input.find('\n');
    boost::system::error_code ec;
    json::value command = json::parse(newline == std::string_view::npos ? input : input.substr(newline + 1), ec);
    if (ec || !command.is_object()) return 0;
    json::object state = corvela::default_live_state(1000);
    if (newline != std::string_view::npos) {
        json::value given = json::parse(input.substr(0, newline), ec);
        // The hub refuses a state with a number JSON cannot write (1e400 reads as
        // infinity), so no such state reaches the effects.
        if (ec || !given.is_object() || !corvela::only_finite_numbers(given)) return 0;
        state = std::move(given.get_object());
    }

    (void)corvela::known_command(command.get_object());
    auto const next = corvela::apply_command(state, command.get_object(), 2000);
    if (next) {
        std::string const text = json::serialize(*next);
        json::value const back = json::parse(text, ec);
        if (ec || !back.is_object()) __builtin_trap();
    }
    return 0;
}
