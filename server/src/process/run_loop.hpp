#pragma once

#include <iostream>

#include "net/asio.hpp"

namespace corvela {

// Runs `io` on this thread until it is stopped. A handler that throws loses only its own
// work (and the session it held): the exception is said on `log` and the loop goes on
// with the next handler, so one fault never takes a thread, or the process, down.
void run_until_stopped(net::io_context& io, std::ostream& log = std::cerr);

}  // namespace corvela
