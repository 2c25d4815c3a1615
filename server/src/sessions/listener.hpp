#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "http/connection_limits.hpp"
#include "net/net.hpp"
#include "sessions/server_context.hpp"

namespace corvela {

// Accepts connections and starts an http_session for each, within the connection
// limits: one over them is closed as soon as it is accepted, so that it leaves the
// kernel's queue instead of waiting there for a descriptor.
class listener : public std::enable_shared_from_this<listener> {
public:
    listener(net::io_context& io, server_context& context);

    // Opens, binds and listens; the error text is one French line for stderr.
    bool open(tcp::endpoint endpoint, std::string& error);
    std::uint16_t port() const { return acceptor_.local_endpoint().port(); }
    void run() { do_accept(); }
    void stop();

private:
    void do_accept();
    void on_accept(error_code ec, tcp::socket socket);

    net::io_context& io_;
    server_context& context_;
    tcp::acceptor acceptor_;
    net::steady_timer retry_timer_;
    std::chrono::milliseconds retry_delay_;  // grows while accept keeps failing
    std::shared_ptr<connection_limits> limits_;
    std::size_t accepting_shard_ = 0;
};

}  // namespace corvela
