/*
 * Trims the heap on a timer that rearms itself after each run, the first time one full interval
 * after start().
 */
#include "process/memory_trim.hpp"

#include <cstdlib>  // defines __GLIBC__ where it applies

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace corvela {

memory_trim::memory_trim(net::io_context& io, std::chrono::seconds interval) : timer_(io), interval_(interval) {}

void memory_trim::start() { schedule(); }

void memory_trim::stop() { timer_.cancel(); }

bool memory_trim::trim_now() {
#if defined(__GLIBC__)
    malloc_trim(0);
    return true;
#else
    return false;
#endif
}

void memory_trim::schedule() {
    timer_.expires_after(interval_);
    timer_.async_wait([this](error_code ec) {
        // Cancelling in stop() arrives here as an error, which ends the chain. The handler holds a
        // bare `this`, so the object must outlive the pending wait.
        if (ec) return;
        trim_now();
        schedule();
    });
}

}  // namespace corvela
