#pragma once

// Helpers of the integration tests: the real corvela-server in a child process on a free
// loopback port, with temporary static and data folders, and small blocking clients.

#include <sys/types.h>

#include <chrono>
#include <concepts>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "net/net.hpp"

namespace corvela::testing {

using namespace std::chrono_literals;

std::filesystem::path make_temp_dir(std::string const& tag);
void write_file(std::filesystem::path const& path, std::string const& content);
std::string read_file(std::filesystem::path const& path);

struct process_result {
    int exit_code = -1;  // -1 when killed by a signal
    std::string standard_output;
    std::string standard_error;
};

// Runs the server binary with `args` and waits (at most `timeout`) for it to end.
process_result run_server_to_end(std::vector<std::string> const& args, std::chrono::milliseconds timeout = 10s);

class test_server {
public:
    // Starts on port 0 with a static folder holding index.html, an asset, sw.js and a
    // few more files; `extra_args` are appended.
    explicit test_server(std::vector<std::string> extra_args = {});
    ~test_server();
    test_server(test_server const&) = delete;
    test_server& operator=(test_server const&) = delete;

    std::uint16_t port() const { return port_; }
    pid_t pid() const { return pid_; }
    std::filesystem::path const& static_dir() const { return static_dir_; }
    std::filesystem::path const& data_dir() const { return data_dir_; }
    std::string standard_error() const;
    // What it printed once it listened: "corvela-server : à l'écoute sur http://…".
    std::string const& listening_line() const { return listening_line_; }
    // Resident memory from /proc, in KiB.
    long resident_kib() const;
    // SIGTERM, then the exit code (-1 when it had to be killed).
    int stop();
    // Stops and starts again with the same arguments and folders (on a new port).
    void restart();
    // Ends it at once, as a crash would.
    void kill_hard();

private:
    void start();

    std::vector<std::string> args_;
    std::filesystem::path root_;
    std::filesystem::path static_dir_;
    std::filesystem::path data_dir_;
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
    std::string listening_line_;
};

// A redis-server of its own for a test: a free loopback port, a temporary folder, no
// saving on its own; stopped by its destructor. Skips the test when redis-server is absent.
class redis_process {
public:
    redis_process();
    ~redis_process();
    redis_process(redis_process const&) = delete;
    redis_process& operator=(redis_process const&) = delete;

    static bool installed();
    std::uint16_t port() const { return port_; }
    pid_t pid() const { return pid_; }
    std::string url() const { return "redis://127.0.0.1:" + std::to_string(port_); }
    // One command and its reply as text (a number, a string, "nil", or the error).
    std::string command(std::vector<std::string> const& args) const;
    // Saves the data, as a Redis with persistence would, and stops.
    void shutdown_saving();
    // Starts again on the same port and folder, with what was saved.
    void start();

private:
    std::filesystem::path dir_;
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
};

using string_response = http::response<http::string_body>;
using tls_socket = ssl::stream<tcp::socket>;

// A client's TLS settings that trust `certificate` alone and check the server's name
// (127.0.0.1) against it, as a browser would.
std::shared_ptr<ssl::context> tls_client_context(std::filesystem::path const& certificate);

// One request on a fresh connection; with `tls`, over HTTPS.
string_response http_request(std::uint16_t port, http::verb method, std::string const& target,
                             std::string body = {}, std::vector<std::pair<std::string, std::string>> headers = {},
                             ssl::context* tls = nullptr);

// Sends raw bytes and reads until the server closes or `timeout` passes; with `tls`, inside TLS.
std::string raw_exchange(std::uint16_t port, std::string const& bytes, std::chrono::milliseconds timeout = 3s,
                         ssl::context* tls = nullptr);

// A WebSocket page that keeps reading in the background of its own io_context, over
// TCP (ws_client) or TLS (wss_client).
template <class NextLayer>
class basic_ws_client {
public:
    // With `origin`, the upgrade carries it as a browser's would.
    explicit basic_ws_client(std::uint16_t port, std::string const& target = "/ws", std::string const& origin = {})
        requires std::same_as<NextLayer, tcp::socket>;
    basic_ws_client(ssl::context& tls, std::uint16_t port, std::string const& target = "/ws")
        requires std::same_as<NextLayer, tls_socket>;
    void send(std::string const& text);
    // Says hello with `role` and returns the welcome.
    json::object hello(std::string const& role);
    // Says hello as a control page with its own id and returns the welcome.
    json::object hello_as_control(std::string const& page_id);
    // Says hello with `role` and a room key, without waiting for an answer.
    void send_hello(std::string const& role, std::string const& key);
    // The next message, if one arrives in time.
    std::optional<json::object> next(std::chrono::milliseconds timeout = 2s);
    // The next message of `type`, skipping others; fails the test when none arrives.
    json::object next_of(std::string const& type, std::chrono::milliseconds timeout = 2s);
    // True when no message at all arrives within `quiet`.
    bool silent_for(std::chrono::milliseconds quiet);
    // Waits for the server to close the socket; the close code, if it sent one.
    std::optional<std::uint16_t> wait_closed(std::chrono::milliseconds timeout = 3s);

private:
    void open(std::uint16_t port, std::string const& target);
    void start_read();

    net::io_context io_;
    websocket::stream<NextLayer> ws_;
    beast::flat_buffer buffer_;
    std::deque<std::string> inbox_;
    bool closed_ = false;
};

using ws_client = basic_ws_client<tcp::socket>;
using wss_client = basic_ws_client<tls_socket>;
extern template class basic_ws_client<tcp::socket>;
extern template class basic_ws_client<tls_socket>;

}  // namespace corvela::testing
