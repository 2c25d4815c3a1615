#pragma once

#include <memory>
#include <string>

#include "net.hpp"
#include "server_context.hpp"

namespace corvela {

// Accepts connections and starts an http_session for each.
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
    std::size_t accepting_shard_ = 0;
};

}  // namespace corvela
