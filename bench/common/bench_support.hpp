#pragma once

// What the C++ benches share: a corvela-server of their own on loopback and other child
// processes, figures read from /proc, the command line, latency quantiles, and the client
// side of a page (blocking, or asynchronous on a few client threads).

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <boost/json.hpp>

namespace corvela::bench {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace json = boost::json;
namespace fs = std::filesystem;
using tcp = net::ip::tcp;
using error_code = boost::system::error_code;
using clock_type = std::chrono::steady_clock;

// ---------------------------------------------------------------- processes

// A fresh folder under the system's temporary one, named after `tag`.
fs::path make_temp_dir(std::string const& tag);

// Starts args[0] with `args`; its standard output and error go to the given descriptors
// (-1: the bench's own).
pid_t spawn_process(std::vector<std::string> args, int stdout_fd = -1, int stderr_fd = -1);

// SIGTERM and the wait for its end; the exit code, -1 when a signal ended it. Sets pid to -1.
int stop_process(pid_t& pid);

// Figures of a running process, from /proc.
double cpu_seconds(pid_t pid);  // user and system time so far
long resident_kib(pid_t pid);   // VmRSS, -1 once it is gone
long open_descriptors(pid_t pid);

// A corvela-server of the bench's own: port 0 on 127.0.0.1, a temporary static folder (a
// bare index.html) and data folder, its standard error kept in a file. Stopped, and its
// folder removed, by stop() or at the latest by the destructor.
class server_process {
public:
    server_process() = default;
    ~server_process();
    server_process(server_process const&) = delete;
    server_process& operator=(server_process const&) = delete;

    // `tag` names the temporary folder; `extra_args` follow the common ones.
    void start(std::string const& binary, std::string const& tag, std::vector<std::string> const& extra_args = {});
    // The server's exit code (-1 when a signal ended it or it was not running).
    int stop();
    bool alive() const;

    pid_t pid() const { return pid_; }
    std::uint16_t port() const { return port_; }
    tcp::endpoint endpoint() const;
    long rss_kib() const { return resident_kib(pid_); }
    double cpu_seconds() const { return bench::cpu_seconds(pid_); }
    long descriptors() const { return open_descriptors(pid_); }
    std::string standard_error() const;

private:
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
    fs::path root_;
};

// For runs of thousands of sockets: the descriptor limit raised to its hard maximum (each
// page is a descriptor here and one in the server), and a write to a socket the server
// has closed is an error where it happens rather than a SIGPIPE that ends the bench.
void prepare_for_many_sockets();

// Runs a bench's main body: an exception is printed as "program: what" and gives failure_code.
int run_main(char const* program, int failure_code, std::function<int()> const& body);

// ---------------------------------------------------------------- the command line

// `--name value` options and bare `--name` flags, each bound to where its value goes.
// Anything else is refused with the usage line; an option without its value says so.
class option_list {
public:
    explicit option_list(std::string usage) : usage_(std::move(usage)) {}

    option_list& add(std::string name, int& target);
    option_list& add(std::string name, double& target);
    option_list& add(std::string name, std::string& target);
    option_list& add(std::string name, std::vector<int>& target);  // a comma-separated list
    option_list& add(std::string name, std::function<void(std::string const&)> set);
    option_list& flag(std::string name, bool& target);

    void parse(int argc, char** argv) const;

private:
    struct option {
        std::string name;
        bool takes_value;
        std::function<void(std::string const&)> set;
    };
    std::string usage_;
    std::vector<option> options_;
};

// ---------------------------------------------------------------- figures

// The sample at q × (n − 1) of latencies sorted in microseconds, in milliseconds; 0 when none.
double quantile_ms(std::vector<std::uint32_t> const& sorted_us, double q);
double max_ms(std::vector<std::uint32_t> const& sorted_us);

// Polls `done` every `step` until it holds or `timeout` has passed; whether it held.
bool wait_until(std::function<bool()> const& done, clock_type::duration timeout, clock_type::duration step);

// ---------------------------------------------------------------- states

// A song slide as the live state carries it on air or next.
json::object song_slide(int index, bool chorus);

// A live state as a control page publishes it, on the song item "song-42" whose summary
// has `slides` slides (0: no summary), verses and a chorus in turn.
struct live_state {
    json::value program = nullptr;
    json::value next = nullptr;
    std::optional<std::int64_t> program_at = std::nullopt;  // left out when empty
    int slides = 0;
    std::int64_t index = 0;
    std::string brand = "Église de la Source";
    std::int64_t updated_at = 0;
};
// Its state message, updatedAt last.
std::string state_message(live_state const& state);

// The updatedAt of a relayed state, read from the text without parsing it all (the
// benches put it last); nothing for any other message.
std::optional<std::int64_t> state_stamp(std::string_view text);
// The last "updatedAt" of any message, whatever its type.
std::optional<std::int64_t> last_stamp(std::string_view text);

// ---------------------------------------------------------------- pages

// A page with blocking calls, for a thread of its own: connected to /ws on loopback and
// its hello said with `role`.
websocket::stream<tcp::socket> blocking_page(net::io_context& io, std::uint16_t port, std::string const& role);

// A page on a client thread: connects, opens the WebSocket at `target`, says `hello`, then
// reads until the socket ends and hands each message to on_message. Every handler holds
// the page, so it lives while one of its operations is pending.
class async_page : public std::enable_shared_from_this<async_page> {
public:
    virtual ~async_page() = default;
    // On the page's client thread.
    void join(tcp::endpoint endpoint, std::string const& target, std::string hello);
    virtual void close();

protected:
    explicit async_page(net::io_context& io) : ws_(io) {}

    virtual void on_joined() {}
    virtual void on_message(std::string_view) {}
    // The connect, handshake or hello that went wrong; printed unless overridden.
    virtual void on_failed(char const* step, error_code ec);
    // The read that ended the page.
    virtual void on_ended(error_code) {}

    websocket::stream<beast::tcp_stream> ws_;

private:
    void do_read();

    beast::flat_buffer buffer_;
    std::string hello_;
};

// io_contexts of one thread each, the benches' client side. stop() lets them end once the
// work left on them (pages to close) is done; halt() ends them where they are, as the
// destructor does for a bench that failed before that. A bench whose handlers point into
// objects that die before the contexts halts them first.
class client_threads {
public:
    explicit client_threads(int count);
    ~client_threads();
    client_threads(client_threads const&) = delete;
    client_threads& operator=(client_threads const&) = delete;

    std::size_t size() const { return contexts_.size(); }
    net::io_context& operator[](std::size_t index) { return *contexts_[index]; }
    void stop();
    void halt();

private:
    std::vector<std::unique_ptr<net::io_context>> contexts_;
    std::vector<net::executor_work_guard<net::io_context::executor_type>> guards_;
    std::vector<std::thread> threads_;
};

}  // namespace corvela::bench
