// The control room's output windows in the real host: the operator clicks the
// buttons (xdotool on a private Xvfb display) and the test looks at the windows
// that appear, from outside, as a window manager would.
#include "shell/process.hpp"
#include "support/test_support.hpp"
#include "support/x11_display.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <stdlib.h>

#include <chrono>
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

private:
    std::optional<shell::spawned_process> process_;
    std::thread drain_;
    std::mutex mutex_;
    std::string err_;
};

class OutputWindows : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(CORVELA_SERVER_BINARY)) GTEST_SKIP() << "not built: " << CORVELA_SERVER_BINARY;
        if (!fs::exists(xdotool)) GTEST_SKIP() << "xdotool is not installed";
        setenv("DISPLAY", display_.name().c_str(), 1);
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
            shot = display_.capture(window);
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
        for (auto& w : display_.windows())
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
            if (display_.has_focus(id)) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    xvfb_display display_;
    scratch_dir scratch_;
    fs::path app_;
};

TEST_F(OutputWindows, ProjectionTwiceIsOneFramelessWindowAndTheStageReturnHasAFrame) {
    running_host host(app_ / "corvela");
    auto main = display_.wait_for_window("Corvela", 15s);
    ASSERT_TRUE(main) << host.err();
    ASSERT_TRUE(wait_for_control_room(*main)) << "no control room in the main window (see control-room.png)";

    const std::string projection_title = "Corvela — Projection plein écran";
    click(*main, projection_button);
    auto projection = display_.wait_for_window(projection_title, 15s);
    ASSERT_TRUE(projection) << host.err();
    EXPECT_FALSE(projection->decorated);
    EXPECT_EQ(projection->width, 1280);
    EXPECT_EQ(projection->height, 720);

    // The keyboard stays in the room; the same button again brings the open window to the front.
    EXPECT_TRUE(wait_for_focus(main->id)) << "the projection took the keyboard from the room";
    ASSERT_EQ(std::system((xdotool.string() + " windowraise " + std::to_string(main->id)).c_str()), 0);
    ASSERT_TRUE(display_.above(main->id, projection->id));
    click(*main, projection_button);
    bool raised = false;
    for (int attempt = 0; attempt < 100 && !raised; ++attempt, std::this_thread::sleep_for(20ms))
        raised = display_.above(projection->id, main->id);
    EXPECT_TRUE(raised) << "the projection window did not come back to the front";
    EXPECT_TRUE(display_.has_focus(main->id)) << "bringing the projection forward took the keyboard from the room";
    std::this_thread::sleep_for(1s);  // a second window would have appeared by now
    auto projections = titled(projection_title);
    ASSERT_EQ(projections.size(), 1u);
    EXPECT_EQ(projections[0].id, projection->id);

    click(*main, stage_open_button);
    auto stage = display_.wait_for_window("Corvela — Retour scène", 15s);
    ASSERT_TRUE(stage) << host.err();
    EXPECT_TRUE(stage->decorated);
    EXPECT_EQ(stage->width, 1280);
    EXPECT_EQ(stage->height, 720);
    EXPECT_EQ(titled(projection_title).size(), 1u);
}

// The picture and the copy button as WebKit (not Chromium) does them: the code drawn, the link on the desktop's clipboard.
TEST_F(OutputWindows, TheConnectDialogDrawsItsQrCodeAndItsCopyButtonFillsTheClipboard) {
    running_host host(app_ / "corvela");
    auto main = display_.wait_for_window("Corvela", 15s);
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
        dialog = display_.capture(*main);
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

}  // namespace
}  // namespace corvela::testing
