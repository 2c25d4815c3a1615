/*
 * Turns bridge calls from pages into calls on the window manager and answers with JSON text. Each
 * handler reads its parameters, finds the target window by label or takes the calling one, acts on
 * it, and returns either a reply or an error. Creating a window also involves the output screens,
 * which get the options before the window opens and the window itself afterwards.
 */
#include "window_api.hpp"

#include "json.hpp"

#include <glib.h>

#include <cmath>

namespace corvela::shell {

namespace {

// Separates a missing number from a bad one: missing gives the fallback, bad gives nullopt. So 800
// passes, while 800.5, infinity and 1000001 are refused. The limit of one million also keeps the
// cast within int.
std::optional<int> whole_number(const bridge_params& params, const char* name, int fallback) {
    auto value = params.number(name);
    if (!value) return fallback;
    if (!std::isfinite(*value) || *value != std::floor(*value) || std::fabs(*value) > 1e6) return std::nullopt;
    return static_cast<int>(*value);
}

// Relative addresses are taken from the calling page's address.
result<std::string> absolute_url(window& caller, const std::string& url) {
    const std::string base = caller.url();
    GError* failure = nullptr;
    char* resolved =
        g_uri_resolve_relative(base.empty() ? nullptr : base.c_str(), url.c_str(), G_URI_FLAGS_NONE, &failure);
    if (!resolved) {
        // The message is copied before g_clear_error frees it.
        std::string text = failure ? failure->message : "invalid address";
        g_clear_error(&failure);
        return error{text};
    }
    std::string out = resolved;
    g_free(resolved);
    return out;
}

// Shared by the calls that need an existing window, so a missing label and an unknown one give the
// same two errors in each. The pointer is borrowed for the current call.
result<window*> labelled(window_manager& windows, const bridge_params& params) {
    auto label = params.text("label");
    if (!label) return error{"label is required"};
    window* found = windows.find(*label);
    if (!found) return error{"no window labelled " + *label};
    return found;
}

}  // namespace

// Strings go through json::quote; numbers and booleans are written bare. Pages read these key
// names, so renaming one changes what they receive.
std::string state_json(const window_state& state) {
    return "{\"label\":" + json::quote(state.label) + ",\"title\":" + json::quote(state.title) +
           ",\"url\":" + json::quote(state.url) + ",\"visible\":" + json::boolean(state.visible) +
           ",\"focused\":" + json::boolean(state.focused) + ",\"fullscreen\":" + json::boolean(state.fullscreen) +
           ",\"maximized\":" + json::boolean(state.maximized) + ",\"decorated\":" + json::boolean(state.decorated) +
           ",\"x\":" + std::to_string(state.x) + ",\"y\":" + std::to_string(state.y) +
           ",\"width\":" + std::to_string(state.width) + ",\"height\":" + std::to_string(state.height) + "}";
}

// The handlers keep references to `windows` and `screens`, so both must outlive the handlers
// registered on `target`.
void add_window_api(bridge& target, window_manager& windows, output_screens& screens) {
    target.add("window.create", [&windows, &screens](window& caller, const bridge_params& params) -> result<std::string> {
        window_options options;
        auto label = params.text("label");
        auto url = params.text("url");
        if (!label || !url) return error{"label and url are required"};
        options.label = *label;
        // Read before the lookup, because it decides how a window that is already open comes
        // forward.
        auto output = params.text("output");
        // Opening the same output twice shows the one already open.
        if (window* existing = windows.find(options.label)) {
            if (output)
                existing->raise();
            else
                existing->focus();
            // The other parameters are ignored for an open window: neither its address nor its
            // size changes.
            return "{\"created\":false,\"label\":" + json::quote(options.label) + "}";
        }
        auto address = absolute_url(caller, *url);
        if (!address) return error{address.error_text()};
        options.url = address.value();
        options.title = params.text("title").value_or("");
        // Only wholeness and magnitude are checked here. A width of 0 or -5 gets through and is
        // refused by create() as an invalid window size.
        auto width = whole_number(params, "width", 800);
        auto height = whole_number(params, "height", 600);
        if (!width || !height) return error{"width and height must be whole numbers"};
        options.width = *width;
        options.height = *height;
        options.decorated = params.flag("decorations").value_or(true);
        options.background = params.text("background").value_or("#ffffff");
        options.fullscreen = params.flag("fullscreen").value_or(false);
        // Comes after the page's own values are filled in and before create() reads them, so the
        // screens work on the complete options.
        if (output) screens.place_new(*output, options);
        auto created = windows.create(options);
        if (!created) return error{created.error_text()};
        // Reported only once the window exists; a refused creation returns above and is never
        // announced to the screens.
        if (output) screens.opened(*output, *created.value());
        return "{\"created\":true,\"label\":" + json::quote(options.label) + "}";
    });
    target.add("window.exists", [&windows](window&, const bridge_params& params) -> result<std::string> {
        // A missing label is an error, not false, so a caller's mistake does not look like a
        // closed window.
        auto label = params.text("label");
        if (!label) return error{"label is required"};
        return json::boolean(windows.find(*label) != nullptr);
    });
    target.add("window.state", [&windows](window& caller, const bridge_params& params) -> result<std::string> {
        // An unknown label answers null instead of failing, unlike focus, raise and show.
        auto label = params.text("label");
        window* found = label ? windows.find(*label) : &caller;
        return found ? state_json(found->state()) : "null";
    });
    target.add("window.focus", [&windows](window&, const bridge_params& params) -> result<std::string> {
        // The lookup error is passed on unchanged; on success there is nothing to tell, so the
        // reply is JSON null.
        auto found = labelled(windows, params);
        if (!found) return error{found.error_text()};
        found.value()->focus();
        return std::string("null");
    });
    target.add("window.raise", [&windows](window&, const bridge_params& params) -> result<std::string> {
        auto found = labelled(windows, params);
        if (!found) return error{found.error_text()};
        found.value()->raise();
        return std::string("null");
    });
    target.add("window.show", [&windows](window&, const bridge_params& params) -> result<std::string> {
        auto found = labelled(windows, params);
        if (!found) return error{found.error_text()};
        found.value()->show();
        return std::string("null");
    });
    // Asked by a page at start: was it reloaded because the one before died or hung?
    target.add("page.recovery", [](window& caller, const bridge_params&) -> result<std::string> {
        // Takes no label: a page can ask only about its own window.
        auto end = caller.take_page_recovery();
        if (!end) return std::string("{\"restarted\":false,\"reason\":null}");
        return "{\"restarted\":true,\"reason\":" + json::quote(std::string(page_end_name(*end))) + "}";
    });
    target.add("window.setFullscreen", [&windows](window&, const bridge_params& params) -> result<std::string> {
        auto found = labelled(windows, params);
        if (!found) return error{found.error_text()};
        // Required here, whereas window.create treats a missing flag as false.
        auto fullscreen = params.flag("fullscreen");
        if (!fullscreen) return error{"fullscreen must be true or false"};
        found.value()->set_fullscreen(*fullscreen);
        return std::string("null");
    });
}

}  // namespace corvela::shell
