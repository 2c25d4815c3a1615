// The control room's output windows in the real host: the operator clicks the
// buttons (xdotool on a private Xvfb display, or on Xorg's dummy driver with two
// or three monitors and openbox) and the test looks at the windows that
// appear, from outside, as a window manager would.
#include "shell/process.hpp"
#include "support/test_support.hpp"
#include "support/x11_display.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <ostream>
#include <mutex>
#include <regex>
#include <thread>

namespace corvela::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path xdotool = "/usr/bin/xdotool";

// Where the buttons sit in the 1600 × 940 control room (measured in the page at
// that size): the top bar's " Projection" and the stage section's "Ouvrir".
struct page_point {
    int x, y;
};
constexpr page_point projection_button{1164, 32};
constexpr page_point stage_open_button{1553, 769};
constexpr page_point connect_button{1404, 32};
// The gear at the top bar's end, and in the settings dialog "Identifier les écrans".
constexpr page_point settings_button{1572, 31};
constexpr page_point identify_button{891, 312};
// "Copier" beside the remote's link in the connect dialog.
constexpr page_point connect_copy_button{1068, 569};
// Inside the white square of the connect dialog, where the QR code is drawn.
constexpr int code_left = 505, code_top = 377, code_right = 765, code_bottom = 637;
// The projection button's box, to tell the control room from the loading screen.
constexpr int projection_left = 1112, projection_top = 18, projection_right = 1216, projection_bottom = 46;

// The host running on the display, its console drained so it never blocks.
class running_host {
public:
    explicit running_host(const fs::path& program) {
        shell::process_facility facility(program.parent_path());
        auto started = facility.spawn(built("corvela-test-leash"), {program.string()});
        if (!started) throw std::runtime_error(started.error_text());
        process_.emplace(std::move(started.value()));
        drain_ = std::thread([this] {
            while (auto event = process_->events.next())
                if (auto* chunk = std::get_if<shell::stderr_bytes>(&*event)) {
                    std::lock_guard lock(mutex_);
                    err_ += chunk->bytes;
                } else if (auto* chunk = std::get_if<shell::stdout_bytes>(&*event)) {
                    std::lock_guard lock(mutex_);
                    out_ += chunk->bytes;
                }
        });
    }
    ~running_host() {
        (void)process_->process.kill();
        drain_.join();
    }
    std::string err() {
        std::lock_guard lock(mutex_);
        return err_;
    }
    std::string out() {
        std::lock_guard lock(mutex_);
        return out_;
    }
    // The host alone ends, as when the operator quits it.
    void stop() {
        ::kill(process_->process.pid(), SIGTERM);
        for (int attempt = 0; attempt < 200 && process_alive(process_->process.pid()); ++attempt)
            std::this_thread::sleep_for(50ms);
    }

private:
    std::optional<shell::spawned_process> process_;
    std::thread drain_;
    std::mutex mutex_;
    std::string err_, out_;
};

class OutputWindows : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(CORVELA_SERVER_BINARY)) GTEST_SKIP() << "not built: " << CORVELA_SERVER_BINARY;
        if (!fs::exists(xdotool)) GTEST_SKIP() << "xdotool is not installed";
        if (auto display = first_display()) use_display(std::move(display));
        setenv("GDK_BACKEND", "x11", 1);
        setenv("GDK_SCALE", "1", 1);
        setenv("NO_AT_BRIDGE", "1", 1);
        setenv("HOME", (scratch_ / "home").c_str(), 1);
        setenv("XDG_DATA_HOME", (scratch_ / "share").c_str(), 1);
        setenv("XDG_CACHE_HOME", (scratch_ / "cache").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (scratch_ / "config").c_str(), 1);
        app_ = scratch_ / "app";
        install_program(CORVELA_HOST_BINARY, app_ / "corvela");
        install_program(CORVELA_SERVER_BINARY, app_ / "corvela-server");
        fs::copy(CORVELA_WEB_DIST, app_ / "web", fs::copy_options::recursive);
    }

    virtual std::unique_ptr<x_display> first_display() { return std::make_unique<xvfb_display>(); }

    void use_display(std::unique_ptr<x_display> display) {
        display_ = std::move(display);
        setenv("DISPLAY", display_->name().c_str(), 1);
    }

    void click(const window_facts& window, page_point at) {
        std::string command = xdotool.string() + " mousemove " + std::to_string(window.x + at.x) + " " +
                              std::to_string(window.y + at.y) + " click 1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    // The control room has replaced the loading screen once the projection button's text shows.
    bool wait_for_control_room(const window_facts& window) {
        auto deadline = std::chrono::steady_clock::now() + 30s;
        screenshot shot;
        bool ready = false;
        do {
            shot = display_->capture(window);
            size_t light = 0;
            for (int y = projection_top; y < projection_bottom; ++y)
                for (int x = projection_left; x < projection_right; ++x)
                    if (const rgb& p = shot.at(x, y); p.r > 120 && p.g > 120 && p.b > 120) ++light;
            ready = light >= 40;
            if (!ready) std::this_thread::sleep_for(250ms);
        } while (!ready && std::chrono::steady_clock::now() < deadline);
        shot.save_png(fs::path(CORVELA_SCREENSHOT_DIR) / "control-room.png");
        return ready;
    }

    std::vector<window_facts> titled(const std::string& title) {
        std::vector<window_facts> found;
        for (auto& w : display_->windows())
            if (w.title == title) found.push_back(w);
        return found;
    }

    // What a program pasting on this display would get, asked through GTK as an editor would.
    std::string clipboard_text() {
        gdk_set_allowed_backends("x11");
        if (!gtk_init_check(nullptr, nullptr)) return "(no GTK display)";
        GdkDisplay* display = gdk_display_get_default();
        char* text = gtk_clipboard_wait_for_text(gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD));
        std::string found = text ? text : "";
        g_free(text);
        // Closed before the test's Xvfb goes away, which GDK would otherwise take as a fatal error.
        gdk_display_close(display);
        return found;
    }

    bool wait_for_focus(x_window id) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (display_->has_focus(id)) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    std::unique_ptr<x_display> display_;
    scratch_dir scratch_;
    fs::path app_;
};

TEST_F(OutputWindows, ProjectionTwiceIsOneFramelessWindowAndTheStageReturnHasAFrame) {
    running_host host(app_ / "corvela");
    auto main = display_->wait_for_window("Corvela", 15s);
    ASSERT_TRUE(main) << host.err();
    ASSERT_TRUE(wait_for_control_room(*main)) << "no control room in the main window (see control-room.png)";

    const std::string projection_title = "Corvela — Projection plein écran";
    click(*main, projection_button);
    auto projection = display_->wait_for_window(projection_title, 15s);
    ASSERT_TRUE(projection) << host.err();
    EXPECT_FALSE(projection->decorated);
    EXPECT_EQ(projection->width, 1280);
    EXPECT_EQ(projection->height, 720);

    // The keyboard stays in the room; the same button again brings the open window to the front.
    EXPECT_TRUE(wait_for_focus(main->id)) << "the projection took the keyboard from the room";
    ASSERT_EQ(std::system((xdotool.string() + " windowraise " + std::to_string(main->id)).c_str()), 0);
    ASSERT_TRUE(display_->above(main->id, projection->id));
    click(*main, projection_button);
    bool raised = false;
    for (int attempt = 0; attempt < 100 && !raised; ++attempt, std::this_thread::sleep_for(20ms))
        raised = display_->above(projection->id, main->id);
    EXPECT_TRUE(raised) << "the projection window did not come back to the front";
    EXPECT_TRUE(display_->has_focus(main->id)) << "bringing the projection forward took the keyboard from the room";
    std::this_thread::sleep_for(1s);  // a second window would have appeared by now
    auto projections = titled(projection_title);
    ASSERT_EQ(projections.size(), 1u);
    EXPECT_EQ(projections[0].id, projection->id);

    click(*main, stage_open_button);
    auto stage = display_->wait_for_window("Corvela — Retour scène", 15s);
    ASSERT_TRUE(stage) << host.err();
    EXPECT_TRUE(stage->decorated);
    EXPECT_EQ(stage->width, 1280);
    EXPECT_EQ(stage->height, 720);
    EXPECT_EQ(titled(projection_title).size(), 1u);
}

// The picture and the copy button as WebKit (not Chromium) does them: the code drawn, the link on the desktop's clipboard.
TEST_F(OutputWindows, TheConnectDialogDrawsItsQrCodeAndItsCopyButtonFillsTheClipboard) {
    running_host host(app_ / "corvela");
    auto main = display_->wait_for_window("Corvela", 15s);
    ASSERT_TRUE(main) << host.err();
    ASSERT_TRUE(wait_for_control_room(*main)) << "no control room in the main window (see control-room.png)";
    click(*main, connect_button);
    // The addresses come from the local server, then the code is drawn; software rendering takes its time.
    // A QR code is about half dark modules; an empty white square has none, the page behind the dialog nearly all.
    screenshot dialog;
    size_t dark_percent = 0;
    auto deadline = std::chrono::steady_clock::now() + 20s;
    do {
        std::this_thread::sleep_for(250ms);
        dialog = display_->capture(*main);
        size_t dark = 0, all = 0;
        for (int y = code_top; y < code_bottom; ++y)
            for (int x = code_left; x < code_right; ++x, ++all)
                if (const rgb& p = dialog.at(x, y); p.r < 60 && p.g < 60 && p.b < 60) ++dark;
        dark_percent = dark * 100 / all;
    } while ((dark_percent <= 30 || dark_percent >= 70) && std::chrono::steady_clock::now() < deadline);
    dialog.save_png(fs::path(CORVELA_SCREENSHOT_DIR) / "connect-dialog.png");
    EXPECT_GT(dark_percent, 30u) << "no QR code drawn in the square (see connect-dialog.png)";
    EXPECT_LT(dark_percent, 70u) << "the square is not a QR code (see connect-dialog.png)";
    click(*main, connect_copy_button);
    std::this_thread::sleep_for(500ms);
    std::string copied = clipboard_text();
    EXPECT_TRUE(std::regex_match(copied, std::regex(R"(http://[0-9.]+:8080/remote)")))
        << "clipboard: \"" << copied << "\" (see connect-dialog.png)";
}


// --- Several monitors: Xorg's dummy driver, openbox managing the windows ---

struct frame {
    int x, y, width, height;
};

std::ostream& operator<<(std::ostream& out, const frame& f) {
    return out << f.width << "x" << f.height << "+" << f.x << "+" << f.y;
}

bool same_frame(const window_facts& window, const frame& f) {
    return window.x == f.x && window.y == f.y && window.width == f.width && window.height == f.height;
}

bool inside(const window_facts& window, const frame& f) {
    return window.x >= f.x && window.y >= f.y && window.x + window.width <= f.x + f.width &&
           window.y + window.height <= f.y + f.height;
}

frame monitor_frame(int output) {
    return {output * xorg_display::monitor_width, 0, xorg_display::monitor_width, xorg_display::monitor_height};
}

class OutputScreens : public OutputWindows {
protected:
    void SetUp() override {
        if (!xorg_display::available())
            GTEST_SKIP() << "needs root, Xorg with its dummy driver, xrandr and openbox (scripts/setup)";
        OutputWindows::SetUp();
    }

    std::unique_ptr<x_display> first_display() override { return nullptr; }

    xorg_display& monitors(int count) {
        auto display = std::make_unique<xorg_display>(count, scratch_ / ("xorg-" + std::to_string(count)));
        xorg_display& made = *display;
        use_display(std::move(display));
        // GTK centres the room on the monitor under the pointer: the first one, as on a laptop.
        EXPECT_EQ(std::system((xdotool.string() + " mousemove 400 300").c_str()), 0);
        return made;
    }

    // The room, ready for clicks.
    std::optional<window_facts> room(running_host& host) {
        auto main = display_->wait_for_window("Corvela", 15s);
        EXPECT_TRUE(main) << host.err();
        if (!main) return std::nullopt;
        EXPECT_TRUE(wait_for_control_room(*main)) << "no control room in the main window (see control-room.png)";
        return main;
    }

    // The window with that title once it matches `wanted` (the last one seen otherwise).
    std::optional<window_facts> wait_for_frame(const std::string& title, const std::function<bool(const window_facts&)>& wanted,
                                               std::chrono::milliseconds limit = 15s) {
        std::optional<window_facts> seen;
        auto deadline = std::chrono::steady_clock::now() + limit;
        do {
            for (auto& w : display_->windows())
                if (w.title == title) seen = w;
            if (seen && wanted(*seen)) return seen;
            std::this_thread::sleep_for(50ms);
        } while (std::chrono::steady_clock::now() < deadline);
        return seen;
    }

    const std::string projection_title = "Corvela — Projection plein écran";
    const std::string stage_title = "Corvela — Retour scène";
};

TEST_F(OutputScreens, TwoMonitorsTheProjectionFillsTheSecondAndTheStageReturnOpensAsAWindow) {
    monitors(2);
    running_host host(app_ / "corvela");
    auto main = room(host);
    ASSERT_TRUE(main);
    ASSERT_TRUE(inside(*main, monitor_frame(0))) << "the room is not on the first monitor";

    click(*main, projection_button);
    auto projection = wait_for_frame(projection_title, [](auto& w) { return same_frame(w, monitor_frame(1)); });
    ASSERT_TRUE(projection) << host.err();
    EXPECT_TRUE(same_frame(*projection, monitor_frame(1)))
        << "projection at " << frame{projection->x, projection->y, projection->width, projection->height} << "\n"
        << host.err();
    EXPECT_FALSE(projection->decorated);
    EXPECT_TRUE(wait_for_focus(main->id)) << "the projection took the keyboard from the room";

    click(*main, stage_open_button);
    auto stage = wait_for_frame(stage_title, [](auto& w) { return w.width == 1280 && w.height == 720; });
    ASSERT_TRUE(stage) << host.err();
    EXPECT_EQ(stage->width, 1280);
    EXPECT_EQ(stage->height, 720);
    EXPECT_TRUE(inside(*stage, monitor_frame(0))) << "the stage return is not a window on the room's monitor";
    EXPECT_TRUE(stage->decorated);
    EXPECT_TRUE(wait_for_focus(main->id)) << "the stage return took the keyboard from the room";
}

TEST_F(OutputScreens, ThreeMonitorsTheProjectionAndTheStageReturnFillOneEach) {
    monitors(3);
    running_host host(app_ / "corvela");
    auto main = room(host);
    ASSERT_TRUE(main);
    click(*main, projection_button);
    auto projection = wait_for_frame(projection_title, [](auto& w) { return same_frame(w, monitor_frame(1)); });
    click(*main, stage_open_button);
    auto stage = wait_for_frame(stage_title, [](auto& w) { return same_frame(w, monitor_frame(2)); });
    ASSERT_TRUE(projection && stage) << host.err();
    EXPECT_TRUE(same_frame(*projection, monitor_frame(1)))
        << "projection at " << frame{projection->x, projection->y, projection->width, projection->height};
    EXPECT_TRUE(same_frame(*stage, monitor_frame(2)))
        << "stage return at " << frame{stage->x, stage->y, stage->width, stage->height};
    EXPECT_FALSE(projection->decorated);
    EXPECT_FALSE(stage->decorated) << "a full-screen stage return shows its title bar";
    EXPECT_TRUE(wait_for_focus(main->id));

    // A stray double-click (the page's own full-screen toggle) and Escape in a full-screen output change nothing.
    std::string id = std::to_string(stage->id);
    for (const std::string& keys : {"mousemove 4800 540 click --repeat 2 --delay 80 1", "key Escape",
                                    "click --repeat 2 --delay 80 1", "key Escape"}) {
        ASSERT_EQ(std::system((xdotool.string() + " windowfocus --sync " + id + " " + keys).c_str()), 0);
        std::this_thread::sleep_for(700ms);
        auto after = wait_for_frame(stage_title, [](auto& w) { return same_frame(w, monitor_frame(2)); }, 1s);
        ASSERT_TRUE(after);
        EXPECT_TRUE(same_frame(*after, monitor_frame(2)))
            << keys << " took the stage return out of full screen: " << frame{after->x, after->y, after->width, after->height};
    }
}

TEST_F(OutputScreens, AnUnpluggedMonitorSendsItsOutputToAWindowAndItGoesBackWhenPluggedIn) {
    xorg_display& display = monitors(3);
    running_host host(app_ / "corvela");
    auto main = room(host);
    ASSERT_TRUE(main);
    click(*main, projection_button);
    ASSERT_TRUE(wait_for_frame(projection_title, [](auto& w) { return same_frame(w, monitor_frame(1)); }));
    click(*main, stage_open_button);
    ASSERT_TRUE(wait_for_frame(stage_title, [](auto& w) { return same_frame(w, monitor_frame(2)); }));

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(display.unplug(1));
        auto windowed = wait_for_frame(projection_title, [](auto& w) {
            return w.width == 1280 && w.height == 720 && inside(w, monitor_frame(0));
        });
        ASSERT_TRUE(windowed) << host.err();
        EXPECT_TRUE(inside(*windowed, monitor_frame(0)))
            << "projection at " << frame{windowed->x, windowed->y, windowed->width, windowed->height};
        // The other output stays where it was.
        auto stage = wait_for_frame(stage_title, [](auto& w) { return same_frame(w, monitor_frame(2)); }, 2s);
        ASSERT_TRUE(stage);
        EXPECT_TRUE(same_frame(*stage, monitor_frame(2)));
        std::this_thread::sleep_for(500ms);
        display_->capture(*main).save_png(fs::path(CORVELA_SCREENSHOT_DIR) / "room-monitor-unplugged.png");

        ASSERT_TRUE(display.plug(1));
        auto back = wait_for_frame(projection_title, [](auto& w) { return same_frame(w, monitor_frame(1)); });
        ASSERT_TRUE(back) << host.err();
        EXPECT_TRUE(same_frame(*back, monitor_frame(1)))
            << "projection at " << frame{back->x, back->y, back->width, back->height};
        EXPECT_FALSE(back->decorated);
    }

    // The stage return's monitor too, while the room keeps the keyboard.
    ASSERT_TRUE(display.unplug(2));
    auto stage = wait_for_frame(stage_title, [](auto& w) { return w.width == 1280 && inside(w, monitor_frame(0)); });
    ASSERT_TRUE(stage);
    EXPECT_TRUE(inside(*stage, monitor_frame(0)));
    EXPECT_TRUE(stage->decorated) << "the stage return as a window keeps its title bar";
}

// A window the operator dragged onto the projector comes back when that monitor goes.
TEST_F(OutputScreens, AWindowDraggedOntoAnUnpluggedMonitorComesBackToTheRoomsMonitor) {
    xorg_display& display = monitors(2);
    running_host host(app_ / "corvela");
    auto main = room(host);
    ASSERT_TRUE(main);
    click(*main, stage_open_button);
    auto stage = wait_for_frame(stage_title, [](auto& w) { return w.width == 1280 && inside(w, monitor_frame(0)); });
    ASSERT_TRUE(stage) << host.err();
    ASSERT_EQ(std::system((xdotool.string() + " windowmove " + std::to_string(stage->id) + " 2300 200").c_str()), 0);
    ASSERT_TRUE(wait_for_frame(stage_title, [](auto& w) { return inside(w, monitor_frame(1)); }));
    ASSERT_TRUE(display.unplug(1));
    auto back = wait_for_frame(stage_title, [](auto& w) { return inside(w, monitor_frame(0)); });
    ASSERT_TRUE(back);
    EXPECT_TRUE(inside(*back, monitor_frame(0))) << "stage return at " << frame{back->x, back->y, back->width, back->height};
}

// The choice made through the bridge is kept in the data folder and followed after a restart.
TEST_F(OutputScreens, TheChosenMonitorIsRememberedAcrossARestart) {
    monitors(3);
    fs::path probe_app = scratch_ / "probe";
    install_program(built("corvela-probe"), probe_app / "corvela");
    fs::path saved = scratch_ / "share" / "com.moltrey.corvela" / "screens.tsv";
    for (const char* scenario : {"screens-choose", "screens-open"}) {
        SCOPED_TRACE(scenario);
        setenv("CORVELA_PROBE_SCENARIO", scenario, 1);
        running_host host(probe_app / "corvela");
        auto output = wait_for_frame("peer", [](auto& w) { return same_frame(w, monitor_frame(2)); });
        ASSERT_TRUE(output) << host.err();
        EXPECT_TRUE(same_frame(*output, monitor_frame(2)))
            << "output at " << frame{output->x, output->y, output->width, output->height};
        EXPECT_EQ(read_file(saved), "main\tDUMMY2\tfullscreen\n");
        std::string out = host.out();
        // The monitors as GDK reports them to the pages (number, name, frame, scale, primary, room),
        // and the projection's choice: the default on the first run, the remembered one after.
        for (const char* line : {"1 DUMMY0 0 0 1920 1080 1 true true", "2 DUMMY1 1920 0 1920 1080 1 false false",
                                 "3 DUMMY2 3840 0 1920 1080 1 false false"})
            EXPECT_NE(out.find(line), std::string::npos) << line << " not in:\n" << out;
        std::string projection = std::string(scenario) == "screens-choose" ? "main DUMMY1 true false" : "main DUMMY2 true true";
        EXPECT_NE(out.find(projection), std::string::npos) << projection << " not in:\n" << out;
        host.stop();
    }
    unsetenv("CORVELA_PROBE_SCENARIO");
}


// What the operator sees on three monitors: the settings' screens, then every monitor numbered.
TEST_F(OutputScreens, TheSettingsListTheMonitorsAndIdentifyNumbersEachOne) {
    monitors(3);
    running_host host(app_ / "corvela");
    auto main = room(host);
    ASSERT_TRUE(main);
    click(*main, settings_button);
    std::this_thread::sleep_for(1500ms);
    const fs::path shots = CORVELA_SCREENS_SHOTS_DIR;
    display_->capture(*main).save_png(shots / "settings-screens.png");

    // The identifying panels are drawn in one blue: count it around each monitor's centre.
    auto numbered = [](const screenshot& desktop, int output) {
        size_t blue = 0;
        frame on = monitor_frame(output);
        for (int y = on.y + on.height / 2 - 150; y < on.y + on.height / 2 + 150; ++y)
            for (int x = on.x + on.width / 2 - 300; x < on.x + on.width / 2 + 300; ++x)
                if (const rgb& p = desktop.at(x, y); p.r == 0x1F && p.g == 0x6F && p.b == 0xEB) ++blue;
        return blue;
    };
    click(*main, identify_button);
    screenshot desktop;
    auto deadline = std::chrono::steady_clock::now() + 2s;
    bool all = false;
    while (!all && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(100ms);
        desktop = display_->capture_all();
        all = numbered(desktop, 0) > 10000 && numbered(desktop, 1) > 10000 && numbered(desktop, 2) > 10000;
    }
    desktop.save_png(shots / "identify-screens.png");
    for (int output = 0; output < 3; ++output)
        EXPECT_GT(numbered(desktop, output), 10000u) << "no number on monitor " << output + 1 << " (see identify-screens.png)";
    // Three seconds, then gone.
    std::this_thread::sleep_for(3500ms);
    desktop = display_->capture_all();
    for (int output = 0; output < 3; ++output) EXPECT_EQ(numbered(desktop, output), 0u) << "monitor " << output + 1;
}


// Button pressed → the projection full screen on the second monitor with the live screen drawn.
// Timing, not a check: runs when CORVELA_MEASURE_RUNS gives the number of runs.
TEST_F(OutputScreens, MeasureTheProjectionOpeningFullScreen) {
    const char* asked = std::getenv("CORVELA_MEASURE_RUNS");
    if (!asked || std::atoi(asked) < 1) GTEST_SKIP() << "a measure: CORVELA_MEASURE_RUNS=<runs> to run it";
    int runs = std::atoi(asked);
    monitors(2);
    running_host host(app_ / "corvela");
    auto main = room(host);
    ASSERT_TRUE(main);
    // The logo screen live: the church's name in light letters on the dark background.
    ASSERT_EQ(std::system((xdotool.string() + " key l").c_str()), 0);
    const frame second = monitor_frame(1);
    window_facts middle;
    middle.x = second.x + second.width / 4;
    middle.y = second.y + second.height / 4;
    middle.width = second.width / 2;
    middle.height = second.height / 2;
    auto drawn = [&] {
        screenshot shot = display_->capture(middle);
        size_t light = 0;
        for (const rgb& p : shot.pixels)
            if (p.r > 200 && p.g > 200 && p.b > 200) ++light;
        return light >= 500;
    };
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        auto start = std::chrono::steady_clock::now();
        click(*main, projection_button);
        std::optional<window_facts> projection;
        bool done = false;
        while (!done && std::chrono::steady_clock::now() - start < 20s) {
            for (auto& w : display_->windows())
                if (w.title == projection_title) projection = w;
            done = projection && same_frame(*projection, second) && drawn();
            if (!done) std::this_thread::sleep_for(5ms);
        }
        ASSERT_TRUE(done) << "run " << run << ": no projection drawn full screen\n" << host.err();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (run == 0) display_->capture_all().save_png(fs::path(CORVELA_SCREENS_SHOTS_DIR) / "projection-opened.png");
        display_->request_close(projection->id);
        auto gone = std::chrono::steady_clock::now() + 10s;
        while (!titled(projection_title).empty() && std::chrono::steady_clock::now() < gone)
            std::this_thread::sleep_for(20ms);
        ASSERT_TRUE(titled(projection_title).empty()) << "the projection did not close";
        std::this_thread::sleep_for(300ms);
    }
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    auto at = [&](double share) { return sorted[std::min(sorted.size() - 1, static_cast<size_t>(share * sorted.size()))]; };
    std::string all;
    for (double t : times) all += std::to_string(static_cast<int>(t)) + " ";
    std::printf("[measure] projection opened full screen and drawn, %d runs: p50 %.0f ms, p99 %.0f ms, min %.0f, max %.0f\n"
                "[measure] each run (ms): %s\n",
                runs, at(0.5), at(0.99), sorted.front(), sorted.back(), all.c_str());
}

}  // namespace
}  // namespace corvela::testing
