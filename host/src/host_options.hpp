// The host's command line. A person starts `corvela` without arguments;
// `--automation` lets a WebDriver client (WebKitWebDriver) drive the windows,
// for the tests that do.
#pragma once

#include "shell/result.hpp"

#include <string>
#include <vector>

namespace corvela::host {

struct host_options {
    bool automation = false;
};

// Fails with "unknown argument: <it>" on anything else.
shell::result<host_options> parse_host_arguments(const std::vector<std::string>& arguments);

}  // namespace corvela::host
