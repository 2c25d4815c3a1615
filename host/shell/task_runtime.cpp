#include "task_runtime.hpp"

#include <thread>

namespace corvela::shell {

task_runtime::task_runtime() : shared_(std::make_shared<shared>()) {}

task_runtime::~task_runtime() { wait_idle(std::chrono::seconds(2)); }

void task_runtime::spawn(std::function<void()> task) {
    {
        std::lock_guard lock(shared_->mutex);
        ++shared_->running;
    }
    // The worker holds the shared counter, not the runtime: a task still
    // running when the runtime is gone must not touch freed memory.
    std::thread([state = shared_, task = std::move(task)] {
        task();
        std::lock_guard lock(state->mutex);
        if (--state->running == 0) state->idle.notify_all();
    }).detach();
}

bool task_runtime::wait_idle(std::chrono::milliseconds limit) {
    std::unique_lock lock(shared_->mutex);
    return shared_->idle.wait_for(lock, limit, [&] { return shared_->running == 0; });
}

}  // namespace corvela::shell
