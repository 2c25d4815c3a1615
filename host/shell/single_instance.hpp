// One running host per data folder: the first start holds a lock there and
// listens on a socket beside it; a later start asks it to bring its window
// to the front and ends, instead of starting a second server on the same port.
#pragma once

#include "result.hpp"

#include <filesystem>
#include <functional>
#include <memory>

namespace corvela::shell {

class single_instance {
public:
    ~single_instance();
    single_instance(const single_instance&) = delete;
    single_instance& operator=(const single_instance&) = delete;

    // `wake` runs on the main loop each time a later start asks for the window.
    void on_wake(std::function<void()> wake);

private:
    friend result<std::unique_ptr<single_instance>> claim_single_instance(const std::filesystem::path& folder);
    single_instance(int lock_fd, int listen_fd, std::filesystem::path socket_path);
    void take_request();

    int lock_fd_;
    int listen_fd_;
    std::filesystem::path socket_path_;
    unsigned watch_ = 0;
    std::function<void()> wake_;
};

// The claim when this process is the first for `folder` (created when
// missing); none once the running one has been asked to come forward; an
// error when neither could be done.
result<std::unique_ptr<single_instance>> claim_single_instance(const std::filesystem::path& folder);

}  // namespace corvela::shell
