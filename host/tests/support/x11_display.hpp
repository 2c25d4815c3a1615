// A private Xvfb display for window tests, and what a test needs to look at
// the windows on it from outside the host: title, geometry, decorations,
// focus, a screenshot, and a close request as a window manager sends it.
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

class xvfb_display {
public:
    // Starts Xvfb on a free display with one 1920 × 1080 screen.
    xvfb_display();
    ~xvfb_display();
    xvfb_display(const xvfb_display&) = delete;
    xvfb_display& operator=(const xvfb_display&) = delete;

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
    void request_close(x_window id);

private:
    std::optional<window_facts> facts(x_window id);

    std::string name_;
    std::optional<shell::spawned_process> server_;
    std::thread drain_;
    _XDisplay* display_ = nullptr;
};

}  // namespace corvela::testing
