#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>

#include "net/asio.hpp"

namespace corvela {

// Calls `on_gone` once when the process `parent` has ended, whatever killed it.
//
// A pidfd becomes readable when the whole parent process is gone. The usual
// PR_SET_PDEATHSIG fires when the *thread* that forked us ends, which would stop the
// server early under a host that starts it from a worker thread. Where pidfd is not
// offered the parent id is polled instead.
class parent_watch {
public:
    parent_watch(net::io_context& io, pid_t parent, std::function<void()> on_gone);
    ~parent_watch();

    // False (with a reason) when the parent has already gone.
    bool start(std::string& error);
    void stop();

private:
    void poll();

    net::io_context& io_;
    pid_t parent_;
    std::function<void()> on_gone_;
    std::unique_ptr<net::posix::stream_descriptor> descriptor_;
    net::steady_timer poll_timer_;
};

}  // namespace corvela
