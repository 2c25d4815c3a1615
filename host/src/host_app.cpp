/*
 * Starts the host in a fixed order: arguments, single-instance check, application, hooks, then the
 * main loop. The local server is started from the setup hook and stopped on the exit event, so its
 * life lies within the application's run.
 */
#include "host_app.hpp"

#include "app_config.hpp"
#include "host_options.hpp"
#include "log_lines.hpp"
#include "server.hpp"
#include "shell/page_watch.hpp"
#include "shell/single_instance.hpp"

#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>

namespace corvela::host {

// Returns 2 for bad arguments, 0 when another instance is already running, 1 when the application
// cannot be built, and otherwise what the application's run returns.
int run_host(const std::vector<std::string>& arguments, const std::function<void(shell::application&)>& extend) {
    auto options = parse_host_arguments(arguments);
    if (!options) {
        std::cerr << log_prefix << options.error_text() << "\nusage: corvela [--automation]" << std::endl;
        return 2;
    }
    // Before anything starts: a second start only brings the first one's window forward.
    std::unique_ptr<shell::single_instance> instance;
    // Three outcomes: an error means running without the check, an empty value means another
    // instance holds the claim, and a handle is kept until this function returns. With no data
    // folder the check is skipped.
    if (auto data = shell::paths(identifier, [](const char* name) { return std::getenv(name); }).app_data_dir()) {
        auto claimed = shell::claim_single_instance(data.value());
        if (!claimed) {
            std::cerr << log_prefix << "running without the single-instance check: " << claimed.error_text() << std::endl;
        } else if (!claimed.value()) {
            std::cerr << log_prefix << "already running: its window comes to the front" << std::endl;
            return 0;
        } else {
            instance = std::move(claimed.value());
        }
    }
    // Outlives the application: its final exit event takes the handle out.
    server local_server;
    // Optional so that construction can fail inside the try block while the object lives on after
    // it.
    std::optional<shell::application> app;
    try {
        shell::app_config config = app_configuration();
        config.automation = options.value().automation;
        app.emplace(std::move(config));
    } catch (const std::exception& failure) {
        std::cerr << "error while building Corvela: " << failure.what() << std::endl;
        return 1;
    }

    if (!app->accelerated())
        std::cerr << log_prefix << "no GPU found: the pages are painted on the CPU (CORVELA_GPU=1 forces the GPU)"
                  << std::endl;
    // The folders are passed as functions, so they are looked up when called and not while the
    // launch data is put together.
    app->on_setup([&local_server](shell::application& self) {
        // Reports its own failure; the window opens whatever happens here.
        (void)start_server(local_server,
                           server_launch{[&self] { return self.folders().resource_dir(); },
                                         [&self] { return self.folders().app_data_dir(); }, self.processes(),
                                         self.runtime(), standard_console()});
    });
    app->windows().on_page_lost([console = standard_console()](shell::window& lost, const shell::page_loss& loss) {
        console.err(page_lost_line(lost.label(), shell::page_end_name(loss.end), loss.reload_in));
    });
    // Null when the check could not be made, and then no wake requests can arrive.
    if (instance)
        instance->on_wake([&app] {
            // The main window may already be closed, so it is looked up at each wake. It is shown
            // before it is focused, in case it was hidden.
            if (shell::window* main = app->windows().find(app->config().windows.front().label)) {
                main->show();
                main->focus();
            }
        });
    // Runs after the host's own hooks are set and before the main loop starts; an empty function
    // is skipped.
    if (extend) extend(*app);

    return app->run([&local_server](shell::application&, shell::run_event event) {
        if (event == shell::run_event::exit) stop_server(local_server);
    });
}

}  // namespace corvela::host
