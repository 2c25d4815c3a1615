#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "net/net.hpp"
#include "config/server_options.hpp"

struct redisReader;
struct redisReply;

namespace corvela {

// A reply as hiredis's reader parsed it; valid only while the handler it is given to runs.
// A missing reply means that the connection is down or went down before the answer came.
class redis_reply {
public:
    explicit redis_reply(redisReply const* reply = nullptr) : reply_(reply) {}
    bool missing() const { return reply_ == nullptr; }
    bool is_error() const;
    bool is_nil() const;
    bool is_integer() const;
    bool is_text() const;  // a bulk string or a status
    long long integer() const;
    std::string_view text() const;  // of a bulk string, a status or an error; empty otherwise
    std::size_t size() const;       // elements of an array; 0 otherwise
    redis_reply at(std::size_t index) const;
    // An error reply, or none at all: the call did not happen as asked.
    bool failed() const { return missing() || is_error(); }

private:
    redisReply const* reply_;
};

using redis_handler = std::function<void(redis_reply)>;

// How a connection retries and watches itself (server_options gives the reasons).
struct redis_timing {
    std::chrono::milliseconds retry_delay;
    std::chrono::milliseconds retry_delay_max;
    std::chrono::milliseconds connect_timeout;
    std::chrono::milliseconds ping_interval;
    std::chrono::milliseconds reply_timeout;
    std::size_t queue_limit;  // bytes of commands not yet written through
    static redis_timing from(server_options const& options) {
        return {options.redis_retry_delay, options.redis_retry_delay_max, options.redis_connect_timeout,
                options.redis_ping_interval, options.redis_reply_timeout, options.redis_queue_limit};
    }
};

// One connection to Redis on an Asio socket, with hiredis's reader parsing what comes
// back: commands are written in the protocol's array form, pipelined (every command
// queued while a write is out goes in the next one), and their replies are handed to
// their handlers in order. Nothing blocks: the name is resolved, the socket connected,
// written and read asynchronously, all on one strand, which every method but start and
// stop expects to run on.
//
// In subscriber mode the connection only subscribes: messages go to `message`, and the
// confirmations of SUBSCRIBE and UNSUBSCRIBE, one per channel, to the handlers given
// with them.
//
// When the connection fails, every waiting handler gets a missing reply, and it connects
// again by itself, after a wait that doubles with every failure in a row. A connection
// that has read nothing for the reply timeout, pings included, is taken for lost.
//
// Commands that Redis has not taken yet are bounded by the queue limit: past it the
// connection is congested (a Redis that stopped reading, or far behind), every command
// fails at once as when Redis is unreachable, and it is ready again once what was queued
// has gone out down to half the limit.
class redis_connection : public std::enable_shared_from_this<redis_connection> {
public:
    enum class mode { commands, subscriber };
    struct hooks {
        std::function<void()> ready;                                 // connected, and the database chosen
        std::function<void(std::string const& reason)> lost;         // was ready, is not any more
        std::function<void(std::string const& reason)> failed;       // an attempt to connect failed
        std::function<void(std::string const& reason)> congested;    // was ready, queued too much
        std::function<void()> relieved;                              // congested, ready again
        std::function<void(std::string_view channel, std::string_view payload)> message;
    };

    redis_connection(net::any_io_executor strand, redis_endpoint endpoint, mode kind, redis_timing timing,
                     hooks events);
    ~redis_connection();
    redis_connection(redis_connection const&) = delete;
    redis_connection& operator=(redis_connection const&) = delete;

    // From any thread.
    void start();
    void stop();

    // On the strand.
    bool ready() const { return state_ == state::ready && !congested_; }
    // Queues one command. `done` may be empty; it is always called later, never inside this call.
    void command(std::span<std::string_view const> args, redis_handler done = {});
    void command(std::initializer_list<std::string_view> args, redis_handler done = {}) {
        command(std::span<std::string_view const>(args.begin(), args.size()), std::move(done));
    }
    // Subscriber mode: `confirmed` is called once per channel, when Redis has taken it.
    void subscribe(std::span<std::string const> channels, redis_handler confirmed = {});
    void unsubscribe(std::span<std::string const> channels);

private:
    enum class state { idle, resolving, connecting, ready, waiting, stopped };

    void do_resolve();
    void on_resolve(error_code ec, tcp::resolver::results_type results);
    void on_connect(error_code ec);
    void do_read();
    void on_read(error_code ec, std::size_t bytes);
    void dispatch(redisReply* reply);
    void do_write();
    void on_write(error_code ec, std::size_t bytes);
    void do_ping();
    void on_ping_timer(error_code ec);
    void append(std::span<std::string_view const> args);
    void append_pubsub(std::string_view verb, std::span<std::string const> channels, redis_handler const& done);
    // Closes, fails every waiting handler and waits before the next attempt.
    void on_failure(std::string const& reason);
    void fail_waiting();

    net::any_io_executor strand_;
    redis_endpoint endpoint_;
    mode mode_;
    redis_timing timing_;
    hooks hooks_;
    tcp::resolver resolver_;
    tcp::socket socket_;
    net::steady_timer timer_;       // the connect deadline, then the pings, then the retry wait
    state state_ = state::idle;
    std::uint64_t epoch_ = 0;  // one per connection attempt: handlers of an older one do nothing
    bool timed_out_ = false;   // the connect deadline passed
    bool selecting_ = false;   // the next reply answers SELECT
    std::chrono::milliseconds retry_delay_;
    std::chrono::steady_clock::time_point last_read_;
    redisReader* reader_ = nullptr;
    std::array<char, 16 * 1024> read_buffer_;
    std::string pending_;    // commands not yet written
    std::size_t writing_bytes_ = 0;  // the write under way
    bool writing_ = false;
    bool congested_ = false;
    // Commands mode: the handlers of the commands sent, in order. Subscriber mode: one
    // per channel of each SUBSCRIBE and UNSUBSCRIBE sent.
    std::deque<redis_handler> waiting_;
};

}  // namespace corvela
