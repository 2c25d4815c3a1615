/*
 * Runs the local server as a child process and copies its output to a console. start_server finds
 * the folders and the program, spawns it, puts the handle in the slot and gives the event stream
 * to a task that runs echo_server_events. stop_server later takes the handle out of the same slot.
 * The task depends on the stream and not on the slot, so it can still report the exit after the
 * slot has been emptied.
 */
#include "server.hpp"

#include "log_lines.hpp"
#include "utf8_repair.hpp"

#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace corvela::host {

namespace fs = std::filesystem;

namespace {

void write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        // One call may take part of the text; the loop drops what was written and offers the rest
        // again.
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return;  // a closed console is not the server's problem
        }
        text.remove_prefix(static_cast<size_t>(n));
    }
}

// Joins several lambdas into one visitor, so std::visit picks the handler by the event's type.
template <class... Handlers>
struct overloaded : Handlers... {
    using Handlers::operator()...;
};

}  // namespace

console standard_console() {
    return {[](std::string_view text) { write_all(STDOUT_FILENO, text); },
            [](std::string_view text) { write_all(STDERR_FILENO, text); }};
}

std::string path_text(const fs::path& path) { return repair_utf8(path.native()); }

std::vector<std::string> server_arguments(const fs::path& static_dir, const fs::path& data_dir) {
    return {"--port", server_port, "--static", path_text(static_dir), "--data", path_text(data_dir),
            "--exit-with-parent"};
}

shell::result<void> start_server(server& slot, const server_launch& launch) {
    auto fail = [&](std::string message) -> shell::result<void> {
        // The failure returns below all go through here, which keeps it to one log line per failed
        // start.
        launch.output.err(failed_to_start_line(message));
        return shell::error{std::move(message)};
    };

    auto resources = launch.resource_dir();
    if (!resources) return fail(resources.error_text());
    // Nothing checks that it exists: the server reports a missing folder itself.
    fs::path static_dir = resources.value() / "web";

    auto data = launch.data_dir();
    if (!data) return fail(data.error_text());
    std::error_code ec;
    fs::create_directories(data.value(), ec);
    // With an error code the call does not throw for a file system error, and a folder that
    // already exists is no error.
    if (ec) return fail("cannot create the data folder " + path_text(data.value()) + ": " + ec.message());

    std::vector<std::string> arguments = server_arguments(static_dir, data.value());

    auto program = launch.processes.sidecar(server_program);
    if (!program) return fail(program.error_text());

    auto started = launch.processes.spawn(program.value(), arguments);
    if (!started) return fail(started.error_text());

    {
        std::lock_guard lock(slot.mutex);
        slot.process.emplace(std::move(started.value().process));
    }

    // The task can run after this function has returned, so it owns the events and a copy of the
    // console instead of referring to `launch`.
    launch.runtime.spawn([events = std::make_shared<shell::process_events>(std::move(started.value().events)),
                          output = launch.output] { echo_server_events(std::move(*events), output); });
    return {};
}

void echo_server_events(shell::process_events events, const console& output) {
    // Each stream has its own repair state: a character cut short on stdout must not be completed
    // with bytes from stderr.
    utf8_repair out_text;
    utf8_repair err_text;
    auto flush = [&] {
        if (auto tail = out_text.finish(); !tail.empty()) output.out(tail);
        if (auto tail = err_text.finish(); !tail.empty()) output.err(tail);
    };
    while (auto event = events.next()) {
        std::visit(overloaded{
                       [&](const shell::stdout_bytes& chunk) {
                           if (auto text = out_text.feed(chunk.bytes); !text.empty()) output.out(text);
                       },
                       [&](const shell::stderr_bytes& chunk) {
                           if (auto text = err_text.feed(chunk.bytes); !text.empty()) output.err(text);
                       },
                       [](const shell::process_error&) {},
                       [&](const shell::process_exit& exit) {
                           // Held-back bytes go out before the exit line. finish() empties them,
                           // so the flush after the loop adds nothing here and serves a stream
                           // that ends without an exit event.
                           flush();
                           output.err(server_stopped_line(exit));
                       },
                   },
                   *event);
    }
    flush();
}

void stop_server(server& slot, std::chrono::milliseconds grace) {
    std::optional<shell::child_process> process;
    {
        std::lock_guard lock(slot.mutex);
        // The swap empties the slot, so a second stop finds no process, and the wait below runs
        // without the lock.
        process.swap(slot.process);
    }
    if (!process || !process->terminate()) return;  // none, or already ended: nothing to do
    // A server that finishes its own stop keeps its last words and an exit code 0.
    if (!process->wait_for_exit(grace)) (void)process->kill();
}

}  // namespace corvela::host
