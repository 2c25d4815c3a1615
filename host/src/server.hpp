// Supervision of the local server: started by the set-up hook beside the
// host, its output echoed by one task, asked to stop at the final exit event
// (and killed if it does not). Never restarted: after a failed start or a
// stop the pages work among the host's own windows.
#pragma once

#include "shell/process.hpp"
#include "shell/result.hpp"
#include "shell/task_runtime.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvela::host {

inline constexpr char server_program[] = "corvela-server";
// Fixed: the pages of the host's windows reach the server at 127.0.0.1:8080.
inline constexpr char server_port[] = "8080";

// The server's handle, held by run_host for the whole run. The lock is held
// only to swap the handle in or out, never while waiting on the process.
struct server {
    std::mutex mutex;
    std::optional<shell::child_process> process;
};

// Where echoed output and log lines go: the host's stdout and stderr, or a
// recorder in tests.
struct console {
    std::function<void(std::string_view)> out;
    std::function<void(std::string_view)> err;
};

console standard_console();

// What starting the server takes from the shell.
struct server_launch {
    std::function<shell::result<std::filesystem::path>()> resource_dir;
    std::function<shell::result<std::filesystem::path>()> data_dir;
    const shell::process_facility& processes;
    shell::task_runtime& runtime;
    console output;
};

// A path as text; bytes that are not UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path& path);

// The server's command line, in this order: --port 8080 --static <static>
// --data <data> --exit-with-parent.
std::vector<std::string> server_arguments(const std::filesystem::path& static_dir,
                                          const std::filesystem::path& data_dir);

// Starts the server and keeps its handle in `slot`. On failure writes the one
// "failed to start" line and returns the error; the caller carries on either way.
shell::result<void> start_server(server& slot, const server_launch& launch);

// Echoes the server's output and reports its end; returns when the stream ends.
void echo_server_events(shell::process_events events, const console& output);

// How long the server has to end after SIGTERM before it is killed: it closes
// its connections and leaves in a few milliseconds when it is well.
inline constexpr std::chrono::milliseconds server_stop_grace{2000};

// Takes the handle out, sends SIGTERM to the server's process group, waits up
// to `grace` for it to end, then SIGKILL. A process already gone is ignored.
void stop_server(server& slot, std::chrono::milliseconds grace = server_stop_grace);

}  // namespace corvela::host
