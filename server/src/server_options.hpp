#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <variant>

namespace corvela {

// Every tunable of the server in one place; the command line fills the first block.
struct server_options {
    // The host always passes 8080: pages in its windows reach http://127.0.0.1:8080.
    std::uint16_t port = 8080;
    // All interfaces, so that phones and other computers on the LAN can connect.
    std::string bind_address = "0.0.0.0";
    std::filesystem::path static_dir;
    std::filesystem::path data_dir;
    // Set by the host so that a crashed host never leaves an orphan server on its port.
    bool exit_with_parent = false;
    // Writing one state to a thousand pages is mostly kernel time; a few threads share it.
    unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 6u);
    // Local videos can be long loops; the hosted service uses 95 MB per file.
    std::uint64_t media_limit_bytes = 2048ull * 1024 * 1024;

    // A live state is a few KB; 1 MiB leaves room for huge items and stops abuse.
    std::size_t websocket_message_limit = 1024 * 1024;
    // Only the newest state is queued, so this is reached only by a flood of commands.
    std::size_t websocket_queue_limit = 4 * 1024 * 1024;
    // A socket that never says hello holds a descriptor for nothing.
    std::chrono::seconds hello_timeout{10};
    // Pings keep NAT and Wi-Fi links alive and find dead phones.
    std::chrono::seconds websocket_idle_timeout{60};
    // The upgrade is one small exchange; a slow phone gets its time, a silent socket does not.
    std::chrono::seconds websocket_handshake_timeout{30};
    // JSON API bodies are tiny; uploads have their own limit above.
    std::size_t api_body_limit = 64 * 1024;
    // Per read or write step, not per request, so long uploads and videos still work.
    std::chrono::seconds http_step_timeout{30};
    // Request heads are a few hundred bytes; 16 KiB fits long cookies and stops endless ones.
    std::size_t http_header_limit = 16 * 1024;
    // Reading a refused body away for a moment lets the client see our answer, not a reset.
    std::chrono::seconds linger_timeout{2};
    // Out of descriptors, most likely: accepting again at once would only spin.
    std::chrono::milliseconds accept_retry_delay{100};
};

struct command_line_error {
    std::string message;
};

// Parses argv into options; the error text is one French line for stderr.
std::variant<server_options, command_line_error> parse_command_line(int argc, char const* const* argv);

}  // namespace corvela
