// Looks after one window's page. When its web process goes away (a crash,
// the memory limit, the engine's API) the page is reloaded after the wait
// reload_backoff gives; a page that leaves a ping unanswered for 10 s has its
// process ended and comes back the same way. The reloaded page learns once
// why (take_recovery), so the control room can tell the operator.
#pragma once

#include "page_health.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace corvela::shell {

struct web_view;

// What the watch did about a page that went.
struct page_loss {
    page_end end;
    std::chrono::milliseconds reload_in;
};

class page_watch {
public:
    // Watches `view` from now on; `on_loss` hears of every page that went.
    page_watch(web_view& view, std::function<void(const page_loss&)> on_loss);
    ~page_watch();
    page_watch(const page_watch&) = delete;
    page_watch& operator=(const page_watch&) = delete;

    // Why the page before this one went, once per reload the watch made;
    // nothing otherwise.
    std::optional<page_end> take_recovery();
    // Ends the page's web process; it is then reloaded as after a crash.
    void end_process();

    static constexpr std::chrono::milliseconds ping_interval{2000};
    static constexpr std::chrono::milliseconds hang_timeout{10000};

private:
    struct impl;
    std::unique_ptr<impl> impl_;
};

}  // namespace corvela::shell
