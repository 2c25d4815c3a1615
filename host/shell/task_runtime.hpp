// Runs detached tasks on worker threads of their own. At shutdown it waits a
// bounded time for them, so that a task reporting a process's end can finish
// its line without an exiting application hanging on a stuck one.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace corvela::shell {

class task_runtime {
public:
    task_runtime();
    ~task_runtime();
    task_runtime(const task_runtime&) = delete;
    task_runtime& operator=(const task_runtime&) = delete;

    // Starts `task` and returns at once.
    void spawn(std::function<void()> task);

    // Waits until every task has returned or `limit` has passed; true when
    // none is left running.
    bool wait_idle(std::chrono::milliseconds limit);

private:
    struct shared {
        std::mutex mutex;
        std::condition_variable idle;
        int running = 0;
    };
    std::shared_ptr<shared> shared_;
};

}  // namespace corvela::shell
