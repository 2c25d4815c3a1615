/*
 * Builds the host's log lines as strings and writes nothing itself; the caller chooses the stream.
 */
#include "log_lines.hpp"

#include <string.h>

namespace corvela::host {

namespace {

std::string signal_text(int signal) {
    std::string text = "signal " + std::to_string(signal);
    // sigabbrev_np gives null for a number that names no signal, and the text then keeps the bare
    // number.
    if (const char* name = sigabbrev_np(signal)) text += std::string(" (SIG") + name + ")";
    return text;
}

}  // namespace

std::string failed_to_start_line(std::string_view error) {
    return std::string(log_prefix) + "local server failed to start: " + std::string(error) + "\n";
}

std::string page_lost_line(std::string_view label, std::string_view reason, std::chrono::milliseconds reload_in) {
    std::string when = "at once";
    // Adding 999 before the integer division rounds up: 2500 ms gives 3499 / 1000 = 3, and 1 ms
    // shows as 1 s, not 0.
    if (reload_in.count() > 0) when = "in " + std::to_string((reload_in.count() + 999) / 1000) + " s";
    return std::string(log_prefix) + "window " + std::string(label) + ": page ended (" + std::string(reason) +
           "), reloading " + when + "\n";
}

std::string exit_status_text(const shell::process_exit& exit) {
    std::string text;
    if (exit.code) text = "exit code " + std::to_string(*exit.code);
    // The comma is added when an exit code was written first, so a signal alone starts the text.
    if (exit.signal) text += (text.empty() ? "" : ", ") + signal_text(*exit.signal);
    return text.empty() ? "unknown exit status" : text;
}

std::string server_stopped_line(const shell::process_exit& exit) {
    return std::string(log_prefix) + "server stopped: " + exit_status_text(exit) + "\n";
}

}  // namespace corvela::host
