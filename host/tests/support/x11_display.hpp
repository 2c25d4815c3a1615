// A private X display for window tests (Xvfb with one screen, or Xorg's dummy
// driver with several monitors and a window manager), and what a test needs
// to look at the windows on it from outside the host: title, geometry,
// decorations, focus, a screenshot, and a close request as a window manager
// sends it.
#pragma once

#include "shell/process.hpp"


#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Xlib stays out of this header: its macros (None, Bool) break GoogleTest.
struct _XDisplay;

namespace corvela::testing {

using x_window = unsigned long;

struct rgb {
    unsigned char r, g, b;
};

struct screenshot {
    int width = 0, height = 0;
    std::vector<rgb> pixels;  // row by row
    const rgb& at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    void save_png(const std::filesystem::path& file) const;
};

struct window_facts {
    x_window id = 0;
    std::string title;
    int x = 0, y = 0, width = 0, height = 0;
    bool mapped = false;
    bool decorated = true;  // false when _MOTIF_WM_HINTS turns decorations off
    int min_width = 0, min_height = 0;
};

class x_display {
public:
    virtual ~x_display();
    x_display(const x_display&) = delete;
    x_display& operator=(const x_display&) = delete;

    const std::string& name() const { return name_; }  // ":N"

    std::vector<window_facts> windows();
    // The mapped top-level window with that title, waiting up to `limit`.
    std::optional<window_facts> wait_for_window(const std::string& title, std::chrono::milliseconds limit);
    // True when the input focus is on `id` or inside it.
    bool has_focus(x_window id);
    // True when `upper` is stacked above `lower`.
    bool above(x_window upper, x_window lower);
    // Takes the input focus away from every window, as a click elsewhere would.
    void focus_nothing();
    screenshot capture(const window_facts& window);
    // The whole desktop, every monitor.
    screenshot capture_all();
    void request_close(x_window id);

protected:
    // Starts `program` with `arguments` and "-displayfd 1" on a free display, and connects to it.
    x_display(const std::string& program, std::vector<std::string> arguments);
    // Ends the server; the ones with more processes end those first.
    void stop();

private:
    std::optional<window_facts> facts(x_window id);
    // The windows a window manager lists, or the root's children without one.
    std::vector<x_window> top_levels(const char* list = "_NET_CLIENT_LIST");

    std::string name_;
    std::optional<shell::spawned_process> server_;
    std::thread drain_;
    _XDisplay* display_ = nullptr;
};

class xvfb_display : public x_display {
public:
    // One 1920 × 1080 screen, no window manager.
    xvfb_display();
};

// GTK reads monitors from RandR, which Xvfb gives one of: Xorg's dummy driver
// has outputs DUMMY0, DUMMY1… that xrandr turns on and off like plugs. Needs root
// (as CI runs) and takes no input device: xdotool's events come through XTEST.
class xorg_display : public x_display {
public:
    static constexpr int monitor_width = 1920, monitor_height = 1080;

    // `monitors` outputs side by side from the left, DUMMY0 the primary, and openbox managing the windows.
    xorg_display(int monitors, const std::filesystem::path& folder);
    ~xorg_display() override;

    // True when Xorg, its dummy driver, xrandr and openbox are installed and this runs as root.
    static bool available();

    // The output off, as when its cable is pulled; on again at its place.
    bool unplug(int output);
    bool plug(int output);

private:
    bool xrandr(const std::string& arguments);

    std::optional<shell::spawned_process> manager_;
    std::thread manager_drain_;
};

}  // namespace corvela::testing
