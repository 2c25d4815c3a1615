// The binary as a process: its command line, start-up failures, signals and its parent.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "test_server.hpp"

// Starts the server binary as a child and judges it from outside, by its exit code, its two output
// streams, its sockets and /proc. Runs that should end by themselves go through run_server_to_end
// and are checked on what they leave. The SIGTERM case keeps a page connected while a test_server
// stops. The last test spawns a shell by hand, because it needs a process between itself and the
// server that it can kill.
extern char** environ;

namespace {

using namespace corvela::testing;
namespace fs = std::filesystem;

// Counts newline characters, so an unterminated message gives 0: expecting 1 also requires the
// final '\n'.
std::size_t line_count(std::string const& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(Process, BadCommandLinesEndWithOneLineAndNonZero) {
    auto const dir = make_temp_dir("cli");
    std::string const d = dir.string();
    // Port 0 lets the system choose, so in the later cases the port cannot be what fails; 99999 is
    // above the 65535 limit.
    std::vector<std::vector<std::string>> const cases = {
        {"--port", "huit", "--static", d, "--data", d},
        {"--port", "99999", "--static", d, "--data", d},
        {"--static", d},
        {"--port", "0", "--static", d, "--data", d, "--bind", "salle"},
        {"--port", "0", "--static", d, "--data", d, "--inconnu"},
        {"--port", "0", "--bind", "127.0.0.1", "--static", d, "--data", "/proc/corvela/data"},
        {"--port", "0", "--bind", "192.0.2.123", "--static", d, "--data", d},  // not an address of ours
    };
    for (auto const& args : cases) {
        SCOPED_TRACE(args.back());
        auto const result = run_server_to_end(args);
        EXPECT_GT(result.exit_code, 0);
        EXPECT_EQ(line_count(result.standard_error), 1u) << result.standard_error;
        // rfind from position 0 can match only at the very start, which makes this a prefix check.
        EXPECT_EQ(result.standard_error.rfind("corvela-server : ", 0), 0u) << result.standard_error;
    }
    fs::remove_all(dir);
}

TEST(Process, HelpPrintsTheUsageAndEndsWithZero) {
    for (std::string const flag : {"--help", "-h"}) {
        SCOPED_TRACE(flag);
        auto const result = run_server_to_end({flag});
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(result.standard_output.rfind("usage : corvela-server --port N", 0), 0u) << result.standard_output;
        EXPECT_NE(result.standard_output.find("--room-media-limit-mb N"), std::string::npos);
        EXPECT_EQ(result.standard_error, "");
    }
}

TEST(Process, PortInUseEndsWithOneLine) {
    net::io_context io;
    // Stays listening on a system-chosen port until the test ends, so the server's own bind must
    // collide with it.
    tcp::acceptor taken(io, {net::ip::make_address("127.0.0.1"), 0});
    std::string const port = std::to_string(taken.local_endpoint().port());
    auto const dir = make_temp_dir("busy");
    auto const result =
        run_server_to_end({"--port", port, "--bind", "127.0.0.1", "--static", dir.string(), "--data", dir.string()});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(line_count(result.standard_error), 1u) << result.standard_error;
    EXPECT_NE(result.standard_error.find(port), std::string::npos) << result.standard_error;
    fs::remove_all(dir);
}

TEST(Process, SigtermStopsCleanlyWithPagesConnected) {
    test_server server;
    ws_client output(server.port());
    output.hello("output");
    EXPECT_EQ(server.stop(), 0);
    output.wait_closed();  // fails the test when the socket stays open; the code may be none
}

bool process_gone(pid_t pid) {
    // Signal 0 delivers nothing and only asks whether the pid can be signalled.
    if (kill(pid, 0) != 0) return true;
    // Re-parented to an init that does not reap: a zombie has ended too.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string content((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The process name stands in parentheses and may itself contain some, so the last one counts:
    // in "42 (a) b) Z 1" the state is two characters after it. An empty read means the process
    // went in between, and counts as gone.
    auto const close_paren = content.rfind(')');
    return close_paren == std::string::npos || content.substr(close_paren + 2, 1) == "Z";
}

TEST(Process, ExitWithParentEvenWhenTheParentIsKilled) {
    auto const dir = make_temp_dir("parent");
    net::io_context io;
    std::uint16_t port = 0;
    {
        // The port must be known before the script is written; the block's end releases it for the
        // server.
        tcp::acceptor probe(io, {net::ip::make_address("127.0.0.1"), 0});
        port = probe.local_endpoint().port();
    }
    // A shell stands in for the host: it starts the server, prints its pid and waits.
    std::string const script = std::string("\"") + CORVELA_SERVER_BINARY + "\" --port " + std::to_string(port) +
                               " --bind 127.0.0.1 --static \"" + dir.string() + "\" --data \"" + dir.string() +
                               "\" --exit-with-parent >/dev/null 2>&1 & echo $!; wait";
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char const* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
    pid_t shell = -1;
    ASSERT_EQ(posix_spawn(&shell, "/bin/sh", &actions, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // With this copy open, the read below would hang instead of seeing end of file if the shell
    // printed nothing.
    close(out[1]);
    char buffer[32] = {};
    // At most 31 bytes are read, so the zeroed buffer stays terminated; stoi stops at the newline
    // echo adds.
    ASSERT_GT(read(out[0], buffer, sizeof buffer - 1), 0);
    close(out[0]);
    pid_t const server = std::stoi(buffer);

    // Serving first, so that it is the running server that must notice.
    bool ready = false;
    // Up to 200 tries, 20 ms apart while the connection fails: about 4 s.
    for (int i = 0; i < 200 && !ready; ++i) {
        try {
            ready = http_request(port, http::verb::get, "/api/info").result() == http::status::ok;
        } catch (std::exception const&) {
            std::this_thread::sleep_for(20ms);
        }
    }
    ASSERT_TRUE(ready);
    ASSERT_FALSE(process_gone(server));

    // SIGKILL cannot be caught, so the shell has no chance to stop its child.
    kill(shell, SIGKILL);
    int status = 0;
    waitpid(shell, &status, 0);
    auto const deadline = std::chrono::steady_clock::now() + 3s;
    while (!process_gone(server) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(process_gone(server));
    // A server that failed the check must not outlive the test.
    if (!process_gone(server)) kill(server, SIGKILL);
    fs::remove_all(dir);
}

}  // namespace
