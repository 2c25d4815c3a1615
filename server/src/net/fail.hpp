#pragma once

#include <boost/system/error_code.hpp>

namespace corvela {

// An ordinary end of connection: the peer left, a step timed out, or we
// cancelled. These happen all day long and are not worth a log line.
bool is_quiet_end(boost::system::error_code ec);

// Logs an asynchronous failure on stderr unless it is a quiet end or a
// WebSocket that closed normally.
void fail(boost::system::error_code ec, char const* what);

}  // namespace corvela
