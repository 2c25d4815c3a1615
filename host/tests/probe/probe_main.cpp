// The host as built, with probe pages embedded instead of the front end and
// one more bridge method, probe.report, that prints "[probe] <json>" on
// stdout for the window tests to read.
#include "host_app.hpp"
#include "shell/application.hpp"

#include <unistd.h>

int main() {
    return corvela::host::run_host([](corvela::shell::application& app) {
        app.page_bridge().add("probe.report",
                              [](corvela::shell::window&, const corvela::shell::bridge_params& params)
                                  -> corvela::shell::result<std::string> {
                                  std::string line = "[probe] " + params.json() + "\n";
                                  // One write: the line is not interleaved with echoed server output.
                                  (void)!::write(STDOUT_FILENO, line.data(), line.size());
                                  return std::string("null");
                              });
    });
}
