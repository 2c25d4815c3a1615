// Command lines of any words: an answer or a French error, never a crash, and the
// options given keep within their bounds.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "config/server_options.hpp"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    // Arguments are separated by NUL bytes, as in argv.
    std::vector<std::string> words{"corvela-server"};
    std::string current;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            words.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    words.push_back(std::move(current));
    std::vector<char const*> argv;
    for (auto const& word : words) argv.push_back(word.c_str());

    auto const parsed = corvela::parse_command_line(static_cast<int>(argv.size()), argv.data());
    if (auto const* options = std::get_if<corvela::server_options>(&parsed)) {
        if (options->threads < 1 || options->threads > 64) __builtin_trap();
        if (options->media_limit_bytes == 0) __builtin_trap();
        if (options->connections_per_address == 0) __builtin_trap();
        if (options->static_dir.empty() || options->data_dir.empty()) __builtin_trap();
    } else if (auto const* error = std::get_if<corvela::command_line_error>(&parsed); error && error->message.empty()) {
        __builtin_trap();
    }
    return 0;
}
