// The monitors as the host sees them and where each output window goes: the
// operator's remembered choice per output kind, or a default that needs no
// set-up. No GTK: screen_watch.cpp reads the monitors and moves the windows.
#pragma once

#include "result.hpp"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvela::shell {

struct area {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const area&) const = default;
};

struct monitor {
    std::string name;  // the connector on X11 ("HDMI-1"): what a choice remembers
    std::string model;
    area geometry;  // logical pixels, in the desktop's coordinates
    int scale = 1;
    bool primary = false;
};

// What the operator chose for one output kind. An empty screen is a normal window.
struct screen_choice {
    std::string screen;
    bool fullscreen = true;
    bool operator==(const screen_choice&) const = default;
};

struct placement {
    std::optional<size_t> monitor;  // where the window goes
    bool fullscreen = false;
    area window;  // the window's frame when not full screen
    // The chosen monitor is not there: the output waits in a window for it.
    std::string missing_screen;
};

// The size of an output window that is not full screen, as before there were choices.
inline constexpr int output_window_width = 1280;
inline constexpr int output_window_height = 720;

std::optional<size_t> find_monitor(const std::vector<monitor>& monitors, std::string_view name);

// With two monitors or more the projection goes full screen on the first one
// that is not the room's and the stage return on the next; everything else,
// and everything with one monitor, opens as a window.
screen_choice default_choice(std::string_view kind, const std::vector<monitor>& monitors, std::optional<size_t> room);

// Where an output of `kind` goes now. A window lands centred on the room's
// monitor (or on its chosen one), never larger than that monitor.
placement place_output(std::string_view kind, const std::vector<monitor>& monitors, std::optional<size_t> room,
                       const std::optional<screen_choice>& remembered);

// The remembered choices, one line per output kind: kind, screen, "fullscreen" or "window".
class screen_choices {
public:
    std::optional<screen_choice> find(std::string_view kind) const;
    void set(const std::string& kind, screen_choice choice) { choices_[kind] = std::move(choice); }
    const std::map<std::string, screen_choice, std::less<>>& all() const { return choices_; }

    // Lines that do not read are skipped: a damaged file costs the choices, not the start.
    static screen_choices parse(std::string_view text);
    std::string text() const;

private:
    std::map<std::string, screen_choice, std::less<>> choices_;
};

// Missing file: no choices.
screen_choices load_screen_choices(const std::filesystem::path& file);
// Written to a temporary file then renamed, so a crash never leaves half a file.
result<void> save_screen_choices(const std::filesystem::path& file, const screen_choices& choices);

}  // namespace corvela::shell
