// Program entry of the host: builds the application, starts the local server
// in the set-up hook, kills it at the final exit event.
#pragma once

#include "shell/application.hpp"

#include <functional>

namespace corvela::host {

// `extend` may add to the application before it runs (the test probe does).
int run_host(const std::function<void(shell::application&)>& extend = {});

}  // namespace corvela::host
