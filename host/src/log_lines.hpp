// The host's own lines on its standard error, each ending with a line feed.
#pragma once

#include "shell/process.hpp"

#include <chrono>
#include <string>
#include <string_view>

namespace corvela::host {

inline constexpr std::string_view log_prefix = "[corvela] ";

// "[corvela] local server failed to start: <error>"
std::string failed_to_start_line(std::string_view error);

// "[corvela] server stopped: <status>", the status as written by exit_status_text.
std::string server_stopped_line(const shell::process_exit& exit);

// "[corvela] window <label>: page ended (<reason>), reloading at once" or
// "…, reloading in <N> s", N rounded up.
std::string page_lost_line(std::string_view label, std::string_view reason, std::chrono::milliseconds reload_in);

// "exit code 3", "signal 9 (SIGKILL)", both joined by ", " when both are
// known, or "unknown exit status" when neither is.
std::string exit_status_text(const shell::process_exit& exit);

}  // namespace corvela::host
