// The host as built, with probe pages embedded instead of the front end and
// three more bridge methods: probe.report prints "[probe] <json>" on stdout
// for the window tests to read, probe.scenario tells the page what to do
// (CORVELA_PROBE_SCENARIO, "checks" by default), and probe.endProcess ends
// the calling page's web process.
#include "host_app.hpp"
#include "shell/application.hpp"
#include "shell/json.hpp"

#include <unistd.h>

#include <cstdlib>

int main(int argc, char** argv) {
    using namespace corvela::shell;
    return corvela::host::run_host({argv + 1, argv + argc}, [](application& app) {
        app.page_bridge().add("probe.report", [](window&, const bridge_params& params) -> result<std::string> {
            std::string line = "[probe] " + params.json() + "\n";
            // One write: the line is not interleaved with echoed server output.
            (void)!::write(STDOUT_FILENO, line.data(), line.size());
            return std::string("null");
        });
        app.page_bridge().add("probe.scenario", [](window&, const bridge_params&) -> result<std::string> {
            const char* scenario = std::getenv("CORVELA_PROBE_SCENARIO");
            return json::quote(scenario ? scenario : "checks");
        });
        app.page_bridge().add("probe.endProcess", [](window& caller, const bridge_params&) -> result<std::string> {
            caller.end_page_process();
            return std::string("null");
        });
    });
}
