#include "process/parent_watch.hpp"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace corvela {

parent_watch::parent_watch(net::io_context& io, pid_t parent, std::function<void()> on_gone)
    : io_(io), parent_(parent), on_gone_(std::move(on_gone)), poll_timer_(io) {}

parent_watch::~parent_watch() = default;

bool parent_watch::start(std::string& error) {
    // Orphans are re-parented (to init or a subreaper), so a changed parent id means the
    // parent died before we could watch it.
    if (parent_ <= 1 || getppid() != parent_) {
        error = "le processus parent est déjà terminé";
        return false;
    }
#ifdef SYS_pidfd_open
    int const fd = static_cast<int>(syscall(SYS_pidfd_open, parent_, 0));
    if (fd >= 0) {
        // Checked after opening: the id could have been reused by another process.
        if (getppid() != parent_) {
            close(fd);
            error = "le processus parent est déjà terminé";
            return false;
        }
        descriptor_ = std::make_unique<net::posix::stream_descriptor>(io_, fd);
        descriptor_->async_wait(net::posix::stream_descriptor::wait_read, [this](error_code ec) {
            if (!ec) on_gone_();
        });
        return true;
    }
#endif
    poll();
    return true;
}

void parent_watch::poll() {
    if (getppid() != parent_) return on_gone_();
    poll_timer_.expires_after(std::chrono::milliseconds(250));
    poll_timer_.async_wait([this](error_code ec) {
        if (!ec) poll();
    });
}

void parent_watch::stop() {
    poll_timer_.cancel();
    if (descriptor_) {
        error_code ec;
        descriptor_->cancel(ec);
    }
}

}  // namespace corvela
