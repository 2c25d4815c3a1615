#pragma once

// Asio without TLS, for what only waits and times: it links no OpenSSL.
#include <boost/asio.hpp>

namespace net = boost::asio;
using error_code = boost::system::error_code;
