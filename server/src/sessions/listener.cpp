#include "sessions/listener.hpp"

#include <sys/resource.h>

#include <algorithm>

#include "net/fail.hpp"
#include "sessions/http_session.hpp"

namespace corvela {

namespace {

// The soft limit on descriptors, which main has raised as far as it goes, or the budget
// the options set below it.
std::size_t descriptor_limit(std::size_t budget) {
    rlimit limit{};
    std::size_t soft = 1024 * 1024;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        soft = static_cast<std::size_t>(limit.rlim_cur);
    return budget > 0 ? std::min(budget, soft) : soft;
}

}  // namespace

listener::listener(net::io_context& io, server_context& context)
    : io_(io),
      context_(context),
      acceptor_(net::make_strand(io)),
      retry_timer_(acceptor_.get_executor()),
      retry_delay_(context.options.accept_retry_delay),
      limits_(std::make_shared<connection_limits>(connection_limits::settings{
          descriptor_limit(context.options.descriptor_budget), context.options.own_descriptors,
          context.options.request_descriptors, context.options.connections_per_address,
          context.options.page_probation})) {}

bool listener::open(tcp::endpoint endpoint, std::string& error) {
    error_code ec;
    auto const where = endpoint.address().to_string() + ":" + std::to_string(endpoint.port());
    acceptor_.open(endpoint.protocol(), ec);
    if (!ec) acceptor_.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) acceptor_.bind(endpoint, ec);
    if (ec == net::error::address_in_use) {
        error = "le port " + std::to_string(endpoint.port()) + " est déjà utilisé (" + where + ")";
        return false;
    }
    if (ec == boost::system::errc::address_not_available) {
        error = "l'adresse " + endpoint.address().to_string() + " n'appartient pas à cet ordinateur";
        return false;
    }
    if (ec == net::error::access_denied) {
        error = "accès refusé au port " + std::to_string(endpoint.port()) + " (" + where + ")";
        return false;
    }
    if (!ec) acceptor_.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        error = "écoute impossible sur " + where + " : " + ec.message();
        return false;
    }
    return true;
}

void listener::stop() {
    net::post(acceptor_.get_executor(), [self = shared_from_this()] {
        error_code ec;
        self->acceptor_.close(ec);
        self->retry_timer_.cancel();
    });
}

void listener::do_accept() {
    // Connections are dealt out to the hub's shards in turn.
    accepting_shard_ = context_.hub.next_shard();
    acceptor_.async_accept(context_.hub.executor(accepting_shard_),
                           beast::bind_front_handler(&listener::on_accept, shared_from_this()));
}

void listener::on_accept(error_code ec, tcp::socket socket) {
    if (ec == net::error::operation_aborted || !acceptor_.is_open()) return;
    if (ec) {
        // Said once per run of failures, not ten times a second.
        if (retry_delay_ == context_.options.accept_retry_delay) fail(ec, "accept");
        retry_timer_.expires_after(retry_delay_);
        retry_delay_ = std::min(retry_delay_ * 2, context_.options.accept_retry_delay_max);
        retry_timer_.async_wait([self = shared_from_this()](error_code wait_error) {
            if (!wait_error) self->do_accept();
        });
        return;
    }
    retry_delay_ = context_.options.accept_retry_delay;
    error_code option_error;
    auto const peer = socket.remote_endpoint(option_error);
    auto slot = option_error ? nullptr : limits_->admit(peer.address());
    if (!slot) {
        socket.close(option_error);  // over a limit, or already gone
        return do_accept();
    }
    // States are small and must go out at once, not wait for Nagle's timer.
    socket.set_option(tcp::no_delay(true), option_error);
    // Plain at first, also when the server speaks TLS: the session looks at the first bytes.
    std::make_shared<http_session<plain_stream>>(plain_stream(std::move(socket)), accepting_shard_, context_,
                                                 std::move(slot))
        ->run();
    do_accept();
}

}  // namespace corvela
