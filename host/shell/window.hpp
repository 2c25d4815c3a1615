// Top-level windows that each show one web view, found by their label.
#pragma once

#include "page_health.hpp"
#include "result.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvela::shell {

struct window_options {
    std::string label;
    std::string url;
    std::string title;
    int width = 800;  // inner size, logical pixels
    int height = 600;
    int min_width = 0;  // 0: no minimum
    int min_height = 0;
    bool resizable = true;
    bool decorated = true;
    bool centered = false;
    bool visible = true;
    bool focused = true;
    bool fullscreen = false;
    // Where the frame goes (desktop coordinates); unset: where GTK puts it.
    std::optional<int> x, y;
    // With `fullscreen`: the monitor it covers, in GDK's order.
    std::optional<int> fullscreen_monitor;
    // An output: Escape never reaches its page, so a stray key cannot take
    // it out of full screen.
    bool output = false;
    std::string background = "#ffffff";  // any CSS colour GDK parses
};

struct window_state {
    std::string label;
    std::string title;
    std::string url;
    bool visible = false;
    bool focused = false;
    bool fullscreen = false;
    bool maximized = false;
    bool decorated = false;
    int x = 0, y = 0, width = 0, height = 0;
};

class window_manager;
class page_watch;
struct page_content;
struct page_loss;
struct web_context;
struct web_view;

class window {
public:
    window(const window&) = delete;
    window& operator=(const window&) = delete;
    ~window();

    const std::string& label() const { return label_; }
    // The address of the page shown now; "" before the first load.
    std::string url() const;

    // Runs once when the window goes away, before its web view is gone.
    void on_close(std::function<void()> callback) { closing_.push_back(std::move(callback)); }

    void show();
    void focus();
    // To the front of the other windows, leaving the keyboard focus where it is.
    void raise();
    void set_fullscreen(bool fullscreen);
    // Full screen on the monitor (GDK's index), or a window with this frame;
    // decorations only as a window, and only if it was opened with them.
    void place_fullscreen(int monitor, int x, int y);
    void place_window(int x, int y, int width, int height);
    window_state state() const;

    // Why the page before this one went, once after each reload the host
    // made of a page that died or hung; nothing otherwise.
    std::optional<page_end> take_page_recovery();
    // Ends the page's web process as a crash would; the page is then reloaded.
    void end_page_process();

    // The shell's own files reach the WebKit view through this (see web_platform.hpp).
    web_view& view();

private:
    friend class window_manager;
    struct impl;  // the GTK window and its web view (window.cpp)

    window(window_manager& owner, std::string label);
    void run_closing();

    window_manager& owner_;
    std::string label_;
    std::unique_ptr<impl> impl_;
    std::vector<std::function<void()>> closing_;
};

class window_manager {
public:
    // Called with each new window's page content, before its page loads:
    // the bridge attaches there.
    using content_hook = std::function<void(window&, page_content&)>;

    // `context` is shared by every window and outlives the manager.
    window_manager(const web_context& context, std::vector<std::string> allowed_schemes, content_hook attach);
    window_manager(const window_manager&) = delete;
    window_manager& operator=(const window_manager&) = delete;
    ~window_manager();

    // Checks the options (label of letters, digits, '-' and '_' not in use,
    // address of an allowed scheme, sizes from 1 to 16384, a parsable colour)
    // and opens the window.
    result<window*> create(const window_options& options);
    window* find(std::string_view label) const;
    size_t count() const { return windows_.size(); }
    // Destroys every window; the last-closed callback then runs once.
    void close_all();
    // Called when the last window is gone.
    void on_last_closed(std::function<void()> callback) { last_closed_ = std::move(callback); }
    // Called when a window's page died or hung, with when it will be reloaded.
    void on_page_lost(std::function<void(window&, const page_loss&)> callback) { page_lost_ = std::move(callback); }
    bool scheme_allowed(std::string_view uri) const;

private:
    friend class window;
    result<window*> create_impl(const window_options& options);
    void forget(const std::string& label);

    const web_context& context_;
    std::vector<std::string> allowed_schemes_;
    content_hook attach_;
    std::map<std::string, std::unique_ptr<window>, std::less<>> windows_;
    std::function<void()> last_closed_;
    std::function<void(window&, const page_loss&)> page_lost_;
};

}  // namespace corvela::shell
