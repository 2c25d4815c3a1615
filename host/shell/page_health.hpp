// The rules by which the host looks after each window's page, without GTK:
// how long to wait before reloading a page that died (reload_backoff), and
// when a page that stopped answering counts as hung (page_pulse). The
// window's watch (page_watch.cpp) feeds them the time and what it sees.
#pragma once

#include <chrono>
#include <deque>
#include <string_view>

namespace corvela::shell {

using watch_clock = std::chrono::steady_clock;

// Why a page's web process went away.
enum class page_end {
    crashed,       // a signal or a fault in the web process
    memory_limit,  // the engine ended it for using too much memory
    terminated,    // ended through the engine's API
    hung,          // ended by the host after it stopped answering
};

// The reason as pages read it: "crashed", "memory", "terminated", "hung".
std::string_view page_end_name(page_end end);

// The wait before reloading, from the deaths within the last minute, this one
// included: at once for the first, 3 s for the next three, then 30 s for as
// long as the page keeps dying. It never gives up: a room left alone during a
// service must come back whenever it can.
std::chrono::milliseconds reload_delay(int deaths_within_a_minute);

// Remembers one page's recent deaths.
class reload_backoff {
public:
    // Records a death at `now`; returns the wait before reloading.
    std::chrono::milliseconds on_death(watch_clock::time_point now);

private:
    std::deque<watch_clock::time_point> deaths_;
};

// One ping at a time: a new one `interval` after the last answer, and a ping
// left unanswered for `timeout` of counted time means the page is hung. Time
// when the page cannot be expected to answer (its window hidden, its document
// not there yet, a dialog waiting for the operator) restarts the count, so a
// page is never judged on it.
class page_pulse {
public:
    enum class step { wait, ping, hung };

    page_pulse(std::chrono::milliseconds interval, std::chrono::milliseconds timeout);

    // Called on every tick. After `ping`, send one and report its answer
    // with ping_id(); after `hung`, nothing more until restart().
    step tick(watch_clock::time_point now, bool counted);
    unsigned ping_id() const { return ping_id_; }
    // An answer to an older ping (from before a restart) is ignored.
    void answered(unsigned id, watch_clock::time_point now);
    // A fresh page: nothing outstanding, the next ping one interval away.
    void restart(watch_clock::time_point now);

private:
    std::chrono::milliseconds interval_, timeout_;
    watch_clock::time_point last_answer_{}, counting_since_{};
    unsigned ping_id_ = 0;
    bool outstanding_ = false;
    bool stopped_ = false;
};

}  // namespace corvela::shell
