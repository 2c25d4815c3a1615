#include "single_instance.hpp"

#include <fcntl.h>
#include <gdk/gdk.h>
#include <glib-unix.h>
#include <glib.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

namespace corvela::shell {

namespace fs = std::filesystem;

namespace {

std::string errno_text() { return std::strerror(errno); }

result<sockaddr_un> socket_address(const fs::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.native().size() >= sizeof(address.sun_path))
        return error{"the data folder's path is too long for its socket: " + path.string()};
    std::memcpy(address.sun_path, path.c_str(), path.native().size());
    return address;
}

// Asks the running one to come forward, handing over the launcher's startup
// id so that its busy cursor ends; it answers once it has been told.
result<void> wake_running(const sockaddr_un& address) {
    const char* startup = std::getenv("DESKTOP_STARTUP_ID");
    const std::string message = std::string(startup ? startup : "") + "\n";
    // The first start binds its socket just after taking the lock: a start
    // in between finds no one listening yet, and tries again for a moment.
    std::string last = "no answer";
    for (int attempt = 0; attempt < 50; ++attempt) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return error{"cannot make a socket: " + errno_text()};
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
            (void)!::send(fd, message.data(), message.size(), MSG_NOSIGNAL);
            timeval limit{5, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
            char reply = 0;
            ssize_t got = ::read(fd, &reply, 1);
            ::close(fd);
            if (got == 1) return {};
            return error{"the running Corvela did not answer"};
        }
        last = errno_text();
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return error{"the running Corvela cannot be reached: " + last};
}

}  // namespace

single_instance::single_instance(int lock_fd, int listen_fd, fs::path socket_path)
    : lock_fd_(lock_fd), listen_fd_(listen_fd), socket_path_(std::move(socket_path)) {}

single_instance::~single_instance() {
    if (watch_) g_source_remove(watch_);
    // Removed while the lock is still held, so it never takes a newer one's socket.
    ::unlink(socket_path_.c_str());
    ::close(listen_fd_);
    ::close(lock_fd_);
}

void single_instance::take_request() {
    int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    // The line comes with the connection; a start that sends nothing holds the loop a moment only.
    timeval limit{0, 200000};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    std::string line;
    char chunk[256];
    while (line.find('\n') == std::string::npos && line.size() < 1024) {
        ssize_t got = ::read(client, chunk, sizeof(chunk));
        if (got <= 0) break;
        line.append(chunk, static_cast<size_t>(got));
    }
    line = line.substr(0, line.find('\n'));
    (void)!::send(client, "1", 1, MSG_NOSIGNAL);
    ::close(client);
    if (!line.empty()) gdk_notify_startup_complete_with_id(line.c_str());
    if (wake_) wake_();
}

void single_instance::on_wake(std::function<void()> wake) {
    wake_ = std::move(wake);
    if (watch_) return;
    watch_ = g_unix_fd_add(
        listen_fd_, G_IO_IN,
        [](gint, GIOCondition, gpointer self) -> gboolean {
            static_cast<single_instance*>(self)->take_request();
            return G_SOURCE_CONTINUE;
        },
        this);
}

result<std::unique_ptr<single_instance>> claim_single_instance(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return error{"cannot create the data folder " + folder.string() + ": " + ec.message()};
    const fs::path socket_path = folder / "instance.socket";
    auto address = socket_address(socket_path);
    if (!address) return error{address.error_text()};

    // Close-on-exec: the server and the web processes must not keep the lock after the host.
    int lock_fd = ::open((folder / "instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_fd < 0) return error{"cannot open the instance lock: " + errno_text()};
    if (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
        int taken = errno;
        ::close(lock_fd);
        if (taken != EWOULDBLOCK) return error{"cannot take the instance lock: " + std::string(std::strerror(taken))};
        auto woken = wake_running(address.value());
        if (!woken) return error{woken.error_text()};
        return std::unique_ptr<single_instance>();
    }

    // A host that died left its socket: the lock says it is no one's now.
    ::unlink(socket_path.c_str());
    int listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listen_fd < 0 || ::bind(listen_fd, reinterpret_cast<const sockaddr*>(&address.value()), sizeof(sockaddr_un)) != 0 ||
        ::listen(listen_fd, 8) != 0) {
        std::string why = errno_text();
        if (listen_fd >= 0) ::close(listen_fd);
        ::close(lock_fd);
        return error{"cannot listen on " + socket_path.string() + ": " + why};
    }
    return std::unique_ptr<single_instance>(new single_instance(lock_fd, listen_fd, socket_path));
}

}  // namespace corvela::shell
