// The monitors on GTK and the output windows on them: each output opens where
// its kind's choice (screens.hpp) puts it, and moves when a monitor is
// unplugged or plugged back. The room hears of both through its bridge.
#pragma once

#include "bridge.hpp"
#include "screens.hpp"
#include "window.hpp"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvela::shell {

class output_screens {
public:
    // `room` is the label of the window that gets the events; `choices_file`
    // (none: not remembered) holds the operator's choices.
    output_screens(window_manager& windows, std::string room, std::optional<std::filesystem::path> choices_file);
    ~output_screens();
    output_screens(const output_screens&) = delete;
    output_screens& operator=(const output_screens&) = delete;

    std::vector<monitor> monitors() const;

    // Fills in where an output of `kind` opens; `opened` then follows the window.
    void place_new(const std::string& kind, window_options& options);
    void opened(const std::string& kind, window& output);

    // The operator's choice, saved and applied to the open window at once.
    result<void> choose(const std::string& kind, screen_choice choice);

    // A large number and the monitor's name on each monitor, for three seconds.
    void identify();

    // {monitors: [...], outputs: [...]} as the settings show them.
    std::string state_json() const;

    // Re-reads the monitors and moves what must move; called on GDK's monitor signals.
    void monitors_changed();

private:
    struct impl;  // the GDK display's signal handlers and the identifying windows (output_screens.cpp)

    struct open_output {
        std::string label;
        screen_choice choice;   // what it follows: remembered, or the default when it opened
        std::string on_screen;  // where it is now; "" for a window on the room's monitor
        bool fullscreen = false;
    };

    std::optional<size_t> room_monitor(const std::vector<monitor>& monitors) const;
    // False when the window's centre is on none of the monitors.
    bool visible(const std::string& label, const std::vector<monitor>& monitors) const;
    void apply(const std::string& kind, open_output& output, const std::vector<monitor>& monitors);
    void forget(const std::string& kind, const std::string& label);

    window_manager& windows_;
    std::string room_;
    std::optional<std::filesystem::path> choices_file_;
    screen_choices choices_;
    std::map<std::string, open_output> outputs_;
    std::unique_ptr<impl> impl_;
};

// screens.list -> state_json()
// screens.choose {kind, screen, fullscreen} -> null
// screens.identify -> null
// Events to the room: "screens.changed" {monitors, outputs, unplugged: [{kind, screen}], returned: [...]}
void add_screens_api(bridge& target, output_screens& screens);

}  // namespace corvela::shell
