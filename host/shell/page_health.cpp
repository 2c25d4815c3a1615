#include "page_health.hpp"

namespace corvela::shell {

using namespace std::chrono_literals;

std::string_view page_end_name(page_end end) {
    switch (end) {
        case page_end::crashed:
            return "crashed";
        case page_end::memory_limit:
            return "memory";
        case page_end::terminated:
            return "terminated";
        case page_end::hung:
            return "hung";
    }
    return "crashed";
}

std::chrono::milliseconds reload_delay(int deaths_within_a_minute) {
    if (deaths_within_a_minute <= 1) return 0ms;
    if (deaths_within_a_minute < 5) return 3s;
    return 30s;
}

std::chrono::milliseconds reload_backoff::on_death(watch_clock::time_point now) {
    while (!deaths_.empty() && now - deaths_.front() >= 1min) deaths_.pop_front();
    deaths_.push_back(now);
    return reload_delay(static_cast<int>(deaths_.size()));
}

page_pulse::page_pulse(std::chrono::milliseconds interval, std::chrono::milliseconds timeout)
    : interval_(interval), timeout_(timeout) {}

page_pulse::step page_pulse::tick(watch_clock::time_point now, bool counted) {
    if (stopped_) return step::wait;
    if (outstanding_) {
        if (!counted) {
            counting_since_ = now;
            return step::wait;
        }
        if (now - counting_since_ < timeout_) return step::wait;
        outstanding_ = false;
        stopped_ = true;
        return step::hung;
    }
    if (now - last_answer_ < interval_) return step::wait;
    outstanding_ = true;
    ++ping_id_;
    // Counted from the sending: a page busy for a while just after an answer still has the whole timeout.
    counting_since_ = now;
    return step::ping;
}

void page_pulse::answered(unsigned id, watch_clock::time_point now) {
    if (!outstanding_ || id != ping_id_) return;
    outstanding_ = false;
    last_answer_ = now;
}

void page_pulse::restart(watch_clock::time_point now) {
    outstanding_ = false;
    stopped_ = false;
    ++ping_id_;  // whatever is still on its way belongs to the page that went
    last_answer_ = now;
}

}  // namespace corvela::shell
