#include "host_app.hpp"

#include "app_config.hpp"
#include "server.hpp"

#include <exception>
#include <iostream>
#include <optional>

namespace corvela::host {

int run_host(const std::function<void(shell::application&)>& extend) {
    // Outlives the application: its final exit event takes the handle out.
    server local_server;
    std::optional<shell::application> app;
    try {
        app.emplace(app_configuration());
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
    if (extend) extend(*app);

    return app->run([&local_server](shell::application&, shell::run_event event) {
        if (event == shell::run_event::exit) stop_server(local_server);
    });
}

}  // namespace corvela::host
