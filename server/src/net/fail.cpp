#include "net/fail.hpp"

#include <iostream>

#include "net/net.hpp"

namespace corvela {

bool is_quiet_end(error_code ec) {
    // A TLS peer that closed without close_notify, or broke the protocol: nothing to tell it.
    bool const tls_end = ec == ssl::error::stream_truncated || ec.category() == net::error::get_ssl_category();
    return ec == http::error::end_of_stream || ec == beast::error::timeout || ec == net::error::eof ||
           ec == net::error::connection_reset || ec == net::error::operation_aborted ||
           ec == net::error::broken_pipe || tls_end;
}

void fail(error_code ec, char const* what) {
    if (is_quiet_end(ec) || ec == websocket::error::closed) return;
    std::cerr << "corvela-server : " << what << " : " << ec.message() << std::endl;
}

}  // namespace corvela
