#include "host_app.hpp"

#include "app_config.hpp"
#include "host_options.hpp"
#include "log_lines.hpp"
#include "server.hpp"
#include "shell/page_watch.hpp"

#include <exception>
#include <iostream>
#include <optional>

namespace corvela::host {

int run_host(const std::vector<std::string>& arguments, const std::function<void(shell::application&)>& extend) {
    auto options = parse_host_arguments(arguments);
    if (!options) {
        std::cerr << log_prefix << options.error_text() << "\nusage: corvela [--automation]" << std::endl;
        return 2;
    }
    // Outlives the application: its final exit event takes the handle out.
    server local_server;
    std::optional<shell::application> app;
    try {
        shell::app_config config = app_configuration();
        config.automation = options.value().automation;
        app.emplace(std::move(config));
    } catch (const std::exception& failure) {
        std::cerr << "error while building Corvela: " << failure.what() << std::endl;
        return 1;
    }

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
    if (extend) extend(*app);

    return app->run([&local_server](shell::application&, shell::run_event event) {
        if (event == shell::run_event::exit) stop_server(local_server);
    });
}

}  // namespace corvela::host
