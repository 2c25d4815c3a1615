#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "net/net.hpp"
#include "redis/redis_connection.hpp"
#include "config/server_options.hpp"

namespace corvela {

// A Lua script run by its SHA-1, so that its text crosses the network once per Redis start.
struct redis_script {
    explicit redis_script(std::string_view source);
    std::string text;
    std::string sha1;  // hex, as EVALSHA takes it
};

// What one server holds of Redis: a connection for commands and one for subscriptions,
// both on one strand, where every method but start, stop, available and instance expects
// to be called, and where every handler and listener runs.
//
// The link is available while both connections are up. It says once on stderr that Redis
// was lost, however long the retries last, and once that it is back; the listeners of
// `on_available` then learn it too, since messages may have been missed meanwhile.
class redis_link : public std::enable_shared_from_this<redis_link> {
public:
    redis_link(net::io_context& io, redis_endpoint endpoint, redis_timing timing);
    redis_link(redis_link const&) = delete;
    redis_link& operator=(redis_link const&) = delete;

    void start();
    void stop();
    // Once no thread runs the io_context any more and before it is destroyed: the link
    // lets go of its connections and strand, which belong to the io_context.
    void release();
    // From any thread: false while either connection is down, which callers take as
    // "Redis unreachable" without waiting for a command to fail.
    bool available() const { return available_.load(std::memory_order_acquire); }
    // This server among the instances: random, new at every start.
    std::string const& instance() const { return instance_; }
    net::any_io_executor const& strand() const { return strand_; }
    std::string where() const;

    void command(std::span<std::string_view const> args, redis_handler done = {});
    void command(std::initializer_list<std::string_view> args, redis_handler done = {}) {
        command(std::span<std::string_view const>(args.begin(), args.size()), std::move(done));
    }
    void eval(redis_script const& script, std::span<std::string_view const> keys,
              std::span<std::string_view const> args, redis_handler done = {});

    // Channels stay wanted until unsubscribed, and are taken again after every reconnection.
    // `confirmed` runs once Redis has taken the channel (not again after a reconnection).
    void subscribe(std::string const& channel, redis_handler confirmed = {});
    void unsubscribe(std::string const& channel);
    bool subscribed(std::string const& channel) const { return channels_.contains(channel); }

    // Messages of every subscribed channel.
    void on_message(std::function<void(std::string_view channel, std::string_view payload)> listener) {
        message_ = std::move(listener);
    }
    // Each time the link becomes available, the first time included.
    void on_available(std::function<void()> listener) { available_listeners_.push_back(std::move(listener)); }
    // A room's record was read and is not there (Redis forgot it, or the sweep took it):
    // whoever holds pages of it here lets them go.
    void on_room_missing(std::function<void(std::string const& room)> listener) { room_missing_ = std::move(listener); }
    void room_missing(std::string const& room) const {
        if (room_missing_) room_missing_(room);
    }

private:
    void on_ready(bool subscriber);
    void on_down(std::string const& reason);

    net::any_io_executor strand_;
    redis_endpoint endpoint_;
    std::string instance_;
    std::shared_ptr<redis_connection> commands_;
    std::shared_ptr<redis_connection> subscriber_;
    std::atomic<bool> available_{false};
    bool said_lost_ = false;
    std::unordered_set<std::string> channels_;
    std::function<void(std::string_view, std::string_view)> message_;
    std::vector<std::function<void()>> available_listeners_;
    std::function<void(std::string const&)> room_missing_;
};

}  // namespace corvela
