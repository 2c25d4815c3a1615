#include "process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

extern char** environ;

namespace corvela::shell {

namespace fs = std::filesystem;

namespace {

std::string errno_text(int code) { return std::system_category().message(code); }

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

process_exit exit_from_status(int status) {
    process_exit exit;
    if (WIFEXITED(status)) exit.code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) exit.signal = WTERMSIG(status);
    return exit;
}

}  // namespace

namespace detail {

// Shared by the handle (kill) and the stream (reading, reaping). Only `reaped`
// is touched from both sides, under the mutex: the pid stays reserved by the
// kernel until it is reaped, so a kill that sees `reaped == false` cannot hit
// a reused pid.
struct process_state {
    pid_t pid = -1;
    std::mutex mutex;
    bool reaped = false;

    // Reader side only.
    int out_fd = -1;
    int err_fd = -1;
    std::deque<process_event> pending;
    bool finished = false;

    ~process_state() {
        close_fd(out_fd);
        close_fd(err_fd);
    }

    // Reads one chunk from `fd`; closes it at end of file or on a hard error.
    void read_chunk(int& fd, bool is_stdout) {
        char buffer[65536];
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            std::string bytes(buffer, static_cast<size_t>(n));
            if (is_stdout)
                pending.emplace_back(stdout_bytes{std::move(bytes)});
            else
                pending.emplace_back(stderr_bytes{std::move(bytes)});
        } else if (n == 0) {
            close_fd(fd);
        } else if (errno != EAGAIN && errno != EINTR) {
            pending.emplace_back(process_error{"reading the program's output: " + errno_text(errno)});
            close_fd(fd);
        }
    }

    // Whatever is still buffered in a pipe; stops at end of file or when the
    // pipe is empty but held open by a process the program left behind.
    void drain(int& fd, bool is_stdout) {
        while (fd >= 0) {
            size_t before = pending.size();
            read_chunk(fd, is_stdout);
            if (fd >= 0 && pending.size() == before) break;
        }
    }

    bool has_exited() {
        siginfo_t info{};
        // WNOWAIT leaves the zombie in place: reaping happens under the mutex.
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
            return errno == ECHILD;
        return info.si_pid != 0;
    }

    void wait_for_exit() {
        siginfo_t info{};
        while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
        }
    }

    void reap() {
        int status = 0;
        pid_t got;
        {
            std::lock_guard lock(mutex);
            do {
                got = waitpid(pid, &status, 0);
            } while (got < 0 && errno == EINTR);
            reaped = true;
        }
        if (got == pid)
            pending.emplace_back(exit_from_status(status));
        else
            pending.emplace_back(process_exit{});  // reaped elsewhere: status unknown
        close_fd(out_fd);
        close_fd(err_fd);
        finished = true;
    }

    void step() {
        if (out_fd < 0 && err_fd < 0) {
            wait_for_exit();
            reap();
            return;
        }
        pollfd fds[2];
        int count = 0;
        if (out_fd >= 0) fds[count++] = {out_fd, POLLIN, 0};
        if (err_fd >= 0) fds[count++] = {err_fd, POLLIN, 0};
        // The timeout catches a program that ended while something it started
        // still holds the pipes open.
        int ready = ::poll(fds, static_cast<nfds_t>(count), 200);
        if (ready < 0 && errno != EINTR) {
            pending.emplace_back(process_error{"waiting for the program's output: " + errno_text(errno)});
            close_fd(out_fd);
            close_fd(err_fd);
            return;
        }
        for (int i = 0; i < count && ready > 0; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            if (fds[i].fd == out_fd)
                read_chunk(out_fd, true);
            else if (fds[i].fd == err_fd)
                read_chunk(err_fd, false);
        }
        if (has_exited()) {
            drain(out_fd, true);
            drain(err_fd, false);
            reap();
        }
    }
};

}  // namespace detail

child_process::child_process(std::shared_ptr<detail::process_state> state) : state_(std::move(state)) {}

pid_t child_process::pid() const { return state_->pid; }

result<void> child_process::signal_group(int sig) {
    std::lock_guard lock(state_->mutex);
    if (state_->reaped) return error{"the process has already ended"};
    if (::kill(-state_->pid, sig) != 0) return error{"cannot signal the process: " + errno_text(errno)};
    return {};
}

result<void> child_process::kill() { return signal_group(SIGKILL); }

result<void> child_process::terminate() { return signal_group(SIGTERM); }

bool child_process::wait_for_exit(std::chrono::milliseconds limit) const {
    // Polled rather than waited on: the reader thread reaps, and a zombie it
    // has not reaped yet has ended all the same.
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        {
            std::lock_guard lock(state_->mutex);
            if (state_->reaped || state_->has_exited()) return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

process_events::process_events(std::shared_ptr<detail::process_state> state) : state_(std::move(state)) {}

process_events::~process_events() {
    // Dropping the stream early closes the pipes; the program then sees EPIPE.
    if (state_ && !state_->finished) {
        close_fd(state_->out_fd);
        close_fd(state_->err_fd);
    }
}

std::optional<process_event> process_events::next() {
    auto& state = *state_;
    while (state.pending.empty()) {
        if (state.finished) return std::nullopt;
        state.step();
    }
    process_event event = std::move(state.pending.front());
    state.pending.pop_front();
    return event;
}

process_facility::process_facility(fs::path program_dir) : program_dir_(std::move(program_dir)) {}

result<fs::path> process_facility::sidecar(const std::string& name) const {
    fs::path program = program_dir_ / name;
    std::error_code ec;
    auto status = fs::status(program, ec);
    if (ec || !fs::exists(status)) return error{"program not found: " + program.string()};
    if (!fs::is_regular_file(status)) return error{"not a program file: " + program.string()};
    return program;
}

result<spawned_process> process_facility::spawn(const fs::path& program,
                                                const std::vector<std::string>& arguments) const {
    int out_pipe[2];
    int err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0) return error{"cannot create a pipe: " + errno_text(errno)};
    if (pipe2(err_pipe, O_CLOEXEC) != 0) {
        int code = errno;
        ::close(out_pipe[0]);
        ::close(out_pipe[1]);
        return error{"cannot create a pipe: " + errno_text(code)};
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Own process group, so that a kill also reaches anything it started.
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t no_signals;
    sigemptyset(&no_signals);
    posix_spawnattr_setsigmask(&attributes, &no_signals);
    // Signals the host ignores (SIGPIPE) must not stay ignored in the child.
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&defaults, sig);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::string program_text = program.string();
    std::vector<char*> argv;
    argv.push_back(program_text.data());
    std::vector<std::string> copies(arguments);
    for (auto& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    int code = posix_spawn(&pid, program_text.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    if (code != 0) {
        ::close(out_pipe[0]);
        ::close(err_pipe[0]);
        return error{"cannot start " + program_text + ": " + errno_text(code)};
    }

    auto state = std::make_shared<detail::process_state>();
    state->pid = pid;
    state->out_fd = out_pipe[0];
    state->err_fd = err_pipe[0];
    fcntl(state->out_fd, F_SETFL, O_NONBLOCK);
    fcntl(state->err_fd, F_SETFL, O_NONBLOCK);
    return spawned_process{process_events(state), child_process(state)};
}

}  // namespace corvela::shell
