#pragma once

#include <chrono>

#include "net/asio.hpp"

namespace corvela {

// Gives the allocator's free pages back to the system now and then. Each thread that
// allocates gets its own malloc arena, and an arena keeps what it once held: over the
// first minutes of a show the resident size climbs to the sum of the arenas' peaks
// (connection churn lands on every thread) although nothing is in use. Capping the arenas
// instead would make the relay threads contend for one lock. A trim of a few megabytes
// takes well under a millisecond.
class memory_trim {
public:
    explicit memory_trim(net::io_context& io, std::chrono::seconds interval = std::chrono::seconds(60));
    void start();
    void stop();

    // Returns free memory of every arena to the system; false where the allocator has no such call.
    static bool trim_now();

private:
    void schedule();

    net::steady_timer timer_;
    std::chrono::seconds interval_;
};

}  // namespace corvela
