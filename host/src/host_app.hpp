// Program entry of the host: reads the command line, builds the application,
// starts the local server in the set-up hook, stops it at the final exit event.
#pragma once

#include "shell/application.hpp"

#include <functional>
#include <string>
#include <vector>

namespace corvela::host {

// `arguments` are the command line's, the program's name left out; `extend`
// may add to the application before it runs (the test probe does).
int run_host(const std::vector<std::string>& arguments,
             const std::function<void(shell::application&)>& extend = {});

}  // namespace corvela::host
