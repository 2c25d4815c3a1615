/*
 * Fills in the fixed product settings and the one main window that the shell opens at start.
 */
#include "app_config.hpp"

#include "corvela_version.hpp"

namespace corvela::host {

shell::app_config app_configuration() {
    shell::app_config config;
    config.product_name = "Corvela";
    config.version = CORVELA_VERSION;
    // run_host() finds the data folder for its single-instance check from this same constant.
    config.identifier = identifier;
    config.scheme = "corvela";
    config.resource_root = web_resource_root;
    config.icon_resources = {"/com/moltrey/corvela/icons/32x32.png", "/com/moltrey/corvela/icons/128x128.png",
                             "/com/moltrey/corvela/icons/128x128@2x.png"};
    config.prefer_dark_theme = true;

    shell::window_options main;
    main.label = "main";
    // Uses the scheme set above; change the two together.
    main.url = "corvela://localhost/index.html";
    main.title = "Corvela";
    main.width = 1600;
    main.height = 940;
    main.min_width = 1180;
    main.min_height = 720;
    main.resizable = true;
    main.decorated = true;
    main.centered = true;
    main.visible = true;
    main.focused = true;
    main.fullscreen = false;
    main.background = "#0B0D12";  // the pages' own background: no white flash while loading
    // Must stay first: a second start brings forward the window at the front of this list.
    config.windows.push_back(main);
    return config;
}

}  // namespace corvela::host
