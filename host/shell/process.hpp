// Child processes for programs installed beside the executable: started with
// arguments and no terminal input, read as one ordered stream of events
// (output, errors, termination), and killed through a handle.
#pragma once

#include "result.hpp"

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace corvela::shell {

struct stdout_bytes {
    std::string bytes;
};
struct stderr_bytes {
    std::string bytes;
};
// A failure of the facility itself while reading (not of the program).
struct process_error {
    std::string message;
};
// How the program ended; on POSIX exactly one of the two is set.
struct process_exit {
    std::optional<int> code;
    std::optional<int> signal;
};

using process_event = std::variant<stdout_bytes, stderr_bytes, process_error, process_exit>;

namespace detail {
struct process_state;
}

// The one handle that can kill the program. Move-only.
class child_process {
public:
    explicit child_process(std::shared_ptr<detail::process_state> state);
    child_process(child_process&&) noexcept = default;
    child_process& operator=(child_process&&) noexcept = default;
    child_process(const child_process&) = delete;
    child_process& operator=(const child_process&) = delete;

    // Kills the program and its process group with SIGKILL. Fails when the
    // program has already ended (and been reaped): its pid may belong to
    // another process by then, so it is never signalled.
    result<void> kill();
    // Asks the program and its process group to end with SIGTERM; fails as kill() does.
    result<void> terminate();
    // Waits up to `limit` for the program to end; true once it has, reaped or not.
    bool wait_for_exit(std::chrono::milliseconds limit) const;
    pid_t pid() const;

private:
    result<void> signal_group(int sig);

    std::shared_ptr<detail::process_state> state_;
};

// The program's events in the order they happened. Reading blocks; the
// stream ends after the exit event. Read it from one thread only.
class process_events {
public:
    explicit process_events(std::shared_ptr<detail::process_state> state);
    process_events(process_events&&) noexcept = default;
    process_events& operator=(process_events&&) noexcept = default;
    process_events(const process_events&) = delete;
    process_events& operator=(const process_events&) = delete;
    ~process_events();

    // The next event, or nothing once the stream has ended.
    std::optional<process_event> next();

private:
    std::shared_ptr<detail::process_state> state_;
};

struct spawned_process {
    process_events events;
    child_process process;
};

class process_facility {
public:
    // Programs are looked up in `program_dir` (the executable's folder).
    explicit process_facility(std::filesystem::path program_dir);

    // The full path of an installed program, if it is there as a file.
    result<std::filesystem::path> sidecar(const std::string& name) const;

    // Starts `program` with `arguments` in a process group of its own, stdin
    // from /dev/null, stdout and stderr piped to the returned stream.
    result<spawned_process> spawn(const std::filesystem::path& program,
                                  const std::vector<std::string>& arguments) const;

private:
    std::filesystem::path program_dir_;
};

}  // namespace corvela::shell
