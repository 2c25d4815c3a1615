// The window calls that pages may make through the bridge: create, find,
// focus, show, full screen, and read-only state. Nothing here starts a
// process or hands an address to another program.
#pragma once

#include "bridge.hpp"
#include "output_screens.hpp"
#include "window.hpp"

#include <string>

namespace corvela::shell {

// window.create {label, url, title?, width?, height?, decorations?, background?, fullscreen?, output?}
//   -> {created, label}; an open window with that label is focused instead (created: false).
//   With output (an output kind), `screens` places the window and an open one is raised
//   without taking the keyboard from the room.
// window.exists {label} -> boolean
// window.state {label?} -> state object, or null when there is no such window
//   (without a label: the calling window)
// window.focus {label}, window.raise {label}, window.show {label},
// window.setFullscreen {label, fullscreen} -> null
void add_window_api(bridge& target, window_manager& windows, output_screens& screens);

std::string state_json(const window_state& state);

}  // namespace corvela::shell
