/*
 * Builds each GTK window with its WebKit view, decides which addresses its page may open, and owns
 * it in a map keyed by label. create() checks the options, the attach hook fills the content
 * manager, build() wires the widgets and starts the load, and then the window enters the map.
 * Closing starts from GTK's destroy signal: on_destroy() runs the close callbacks and calls
 * forget(), which erases the entry and so deletes the window. Deleting a window can also destroy
 * its widget, so each path first clears the pointers or disconnects the signals that would lead
 * into the other.
 */
#include "window.hpp"

#include "page_watch.hpp"
#include "web_platform.hpp"

#include <algorithm>

namespace corvela::shell {

namespace {

// Gives the scheme in lower case, so "DATA:x" yields "data" and callers can compare plainly. The
// view is copied because GLib needs a terminated string. When GLib finds no scheme it returns
// null, which becomes an empty result, and g_free accepts that null.
std::string uri_scheme(std::string_view uri) {
    const std::string text(uri);
    char* scheme = g_uri_parse_scheme(text.c_str());
    std::string result = scheme ? scheme : "";
    g_free(scheme);
    for (auto& c : result) c = static_cast<char>(g_ascii_tolower(c));
    return result;
}

// Accepts 1 to 64 ASCII characters: 64 pass, 65 fail. The GLib test ignores the locale, so an
// accented letter is refused on every system.
bool valid_label(std::string_view label) {
    return !label.empty() && label.size() <= 64 &&
           std::all_of(label.begin(), label.end(), [](char c) { return g_ascii_isalnum(c) || c == '-' || c == '_'; });
}

// Pages open windows through the bridge only, and never hand an address to
// another program: navigations stay on the schemes a page may show.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer manager) {
    // A request for a new window is dropped whatever its address; TRUE tells WebKit that the
    // decision has been made here.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    // Response decisions are left to WebKit's default handling.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitURIRequest* request =
        webkit_navigation_action_get_request(webkit_navigation_policy_decision_get_navigation_action(navigation));
    std::string scheme = uri_scheme(webkit_uri_request_get_uri(request));
    // These three pass for navigation even when the manager's list lacks them. create() makes no
    // such exception, so a window can start on one only if it is listed.
    bool inline_content = scheme == "about" || scheme == "data" || scheme == "blob";
    if (!inline_content && !static_cast<window_manager*>(manager)->scheme_allowed(webkit_uri_request_get_uri(request)))
        webkit_policy_decision_ignore(decision);
    else
        webkit_policy_decision_use(decision);
    return TRUE;
}

// No camera, microphone, location, notifications or clipboard reading.
gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
    webkit_permission_request_deny(request);
    return TRUE;
}

// Colours two layers: the view behind its page, and the GTK window around the view. Setting only
// one could let the other's default colour show while the page loads.
void apply_background(GtkWidget* widget, WebKitWebView* view, const GdkRGBA& colour) {
    webkit_web_view_set_background_color(view, &colour);
    GtkCssProvider* provider = gtk_css_provider_new();
    char* css_colour = gdk_rgba_to_string(&colour);
    std::string css = std::string("window { background-color: ") + css_colour + "; }";
    g_free(css_colour);
    gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The style context took its own reference, so the provider lives on with the widget.
    g_object_unref(provider);
}

}  // namespace

// Keeps the GTK and WebKit members out of the public header. The static handlers receive the
// owning window as their user data, so they must be disconnected before that window is freed.
struct window::impl {
    // Null before build() and again after on_destroy(); the destructor reads it to learn whether a
    // GTK window still has to be destroyed.
    GtkWidget* widget = nullptr;
    web_view web;
    std::unique_ptr<page_watch> watch;
    // Copied from the latest window-state event, as state() has to answer without waiting for the
    // window manager.
    GdkWindowState last_state = GdkWindowState(0);
    bool framed = true;  // decorated when not full screen

    void build(window& self, const window_options& options, const web_context& context,
               WebKitUserContentManager* content);
    static void on_destroy(GtkWidget*, gpointer self);
    static gboolean on_state_event(GtkWidget*, GdkEventWindowState* event, gpointer self);
    static void on_close_request(WebKitWebView*, gpointer self);
};

namespace {

// A projector must not drop out of full screen on a stray key.
gboolean swallow_escape(GtkWidget*, GdkEventKey* event, gpointer) { return event->keyval == GDK_KEY_Escape; }

}  // namespace

// Creates no widgets. build() does that later, so the attach hook can be given a window whose view
// is still null.
window::window(window_manager& owner, std::string label)
    : owner_(owner), label_(std::move(label)), impl_(std::make_unique<impl>()) {}

// Both on_destroy() and the destructor call this. Moving the list out first makes each callback
// run once, and lets a callback register another without disturbing the loop; one added during
// on_destroy() runs when the destructor calls this again.
void window::run_closing() {
    auto callbacks = std::move(closing_);
    closing_.clear();
    for (auto& callback : callbacks) callback();
}

// Callbacks go first, while the view still exists. If on_destroy() came before, the widget is null
// and only the empty leftovers are handled. Otherwise the signals are cut before
// gtk_widget_destroy, or on_destroy() would run on a window that is already being deleted.
window::~window() {
    run_closing();
    impl_->watch.reset();
    if (impl_->widget) {
        g_signal_handlers_disconnect_by_data(impl_->web.view, this);
        g_signal_handlers_disconnect_by_data(impl_->widget, this);
        gtk_widget_destroy(impl_->widget);
    }
}

// Called once per window, by create_impl(). The order matters: settings and content manager go in
// as the view is constructed, handlers are connected next, and the load comes near the end.
void window::impl::build(window& self, const window_options& options, const web_context& context,
                         WebKitUserContentManager* content) {
    WebKitSettings* settings = webkit_settings_new();
    // The copy fallback of the pages uses the editing commands.
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    // Video backgrounds start without a click.
    webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
    webkit_settings_set_enable_fullscreen(settings, TRUE);
    if (!context.accelerated)
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // Under automation every window is one the WebDriver client can see and drive.
    WebKitWebView* view = WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", context.context, "user-content-manager", content, "settings", settings,
        "is-controlled-by-automation", context.automation ? TRUE : FALSE, nullptr));
    web.view = view;
    // The view holds its own reference to the settings.
    g_object_unref(settings);
    // The handler gets the manager rather than the window, because the list of allowed schemes
    // belongs to the manager.
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &self.owner_);
    g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
    // The WebDriver client closes windows through the view's close request. Without automation
    // nothing does: a page's window.close() must not end the room.
    if (context.automation) g_signal_connect(view, "close", G_CALLBACK(on_close_request), &self);
    watch = std::make_unique<page_watch>(web, [&self](const page_loss& loss) {
        if (self.owner_.page_lost_) self.owner_.page_lost_(self, loss);
    });

    widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(widget), options.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(widget), options.width, options.height);
    if (options.min_width > 0 || options.min_height > 0) {
        GdkGeometry geometry{};
        geometry.min_width = options.min_width;
        geometry.min_height = options.min_height;
        gtk_window_set_geometry_hints(GTK_WINDOW(widget), nullptr, &geometry, GDK_HINT_MIN_SIZE);
    }
    gtk_window_set_resizable(GTK_WINDOW(widget), options.resizable);
    // Remembers the wish, not the present look. With decorated and fullscreen both true the window
    // opens bare, yet place_window() can later give it its frame.
    framed = options.decorated;
    gtk_window_set_decorated(GTK_WINDOW(widget), options.decorated && !options.fullscreen);
    if (options.centered) gtk_window_set_position(GTK_WINDOW(widget), GTK_WIN_POS_CENTER);
    GdkRGBA colour;
    // The result needs no check: create() has already parsed this same string and refused a bad
    // one.
    gdk_rgba_parse(&colour, options.background.c_str());
    apply_background(widget, view, colour);
    // The new view's floating reference is taken over by the window, so destroying the window
    // destroys the view too.
    gtk_container_add(GTK_CONTAINER(widget), GTK_WIDGET(view));

    // These signals carry the window itself; its destructor disconnects them by that pointer.
    g_signal_connect(widget, "destroy", G_CALLBACK(on_destroy), &self);
    g_signal_connect(widget, "window-state-event", G_CALLBACK(on_state_event), &self);

    if (options.output) {
        g_signal_connect(widget, "key-press-event", G_CALLBACK(swallow_escape), nullptr);
    }
    // A position needs both coordinates; one given alone is ignored.
    if (options.x && options.y) gtk_window_move(GTK_WINDOW(widget), *options.x, *options.y);
    if (options.fullscreen) {
        if (options.fullscreen_monitor)
            gtk_window_fullscreen_on_monitor(GTK_WINDOW(widget), gtk_widget_get_screen(widget),
                                             *options.fullscreen_monitor);
        else
            gtk_window_fullscreen(GTK_WINDOW(widget));
    }
    // Without the focus on map, window managers leave the keyboard where it is.
    gtk_window_set_focus_on_map(GTK_WINDOW(widget), options.focused);
    // Loads only now, so that the first navigation already passes on_decide_policy() and the
    // hook's scripts are in place. A window created hidden loads its page as well and waits for
    // show().
    webkit_web_view_load_uri(view, options.url.c_str());
    if (options.visible) {
        gtk_widget_show_all(widget);
        if (options.focused) gtk_window_present(GTK_WINDOW(widget));
    }
}

// Runs while the view still exists, so close callbacks can use it. The view's handlers are
// disconnected before the pointers are cleared, because they carry the window that forget() is
// about to delete.
void window::impl::on_destroy(GtkWidget*, gpointer self) {
    auto* closing = static_cast<window*>(self);
    closing->run_closing();
    closing->impl_->watch.reset();
    g_signal_handlers_disconnect_by_data(closing->impl_->web.view, closing);
    closing->impl_->widget = nullptr;  // already on its way out: nothing left to destroy
    closing->impl_->web.view = nullptr;
    // A copy, since forget() takes a reference and label_ dies with the window during the erase.
    std::string label = closing->label_;
    closing->owner_.forget(label);  // deletes `closing`
}

gboolean window::impl::on_state_event(GtkWidget*, GdkEventWindowState* event, gpointer self) {
    // Only records the state; FALSE lets GTK's other handlers see the event.
    static_cast<window*>(self)->impl_->last_state = event->new_window_state;
    return FALSE;
}

void window::impl::on_close_request(WebKitWebView*, gpointer self) {
    // Destroyed from the main loop, not inside the view's own signal; by label, since
    // the window may be gone by then.
    auto* closing = static_cast<window*>(self);
    struct request {
        window_manager* owner;
        std::string label;
    };
    // GLib calls the last function when the source is removed, which frees the request whether or
    // not the window was still found.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* asked = static_cast<request*>(data);
            if (window* found = asked->owner->find(asked->label)) gtk_widget_destroy(found->impl_->widget);
            return G_SOURCE_REMOVE;
        },
        new request{&closing->owner_, closing->label_}, [](gpointer data) { delete static_cast<request*>(data); });
}

// WebKit gives null before a first load, and a std::string cannot be built from null.
std::string window::url() const {
    const char* uri = webkit_web_view_get_uri(impl_->web.view);
    return uri ? uri : "";
}

std::optional<page_end> window::take_page_recovery() { return impl_->watch->take_recovery(); }

void window::end_page_process() { impl_->watch->end_process(); }

web_view& window::view() { return impl_->web; }

void window::show() {
    gtk_widget_show_all(impl_->widget);
}

void window::focus() {
    gtk_window_present(GTK_WINDOW(impl_->widget));
}

void window::raise() {
    // Before the widget is realized there is no GdkWindow, and the call does nothing.
    if (GdkWindow* frame = gtk_widget_get_window(impl_->widget)) gdk_window_raise(frame);
}

void window::place_fullscreen(int monitor, int x, int y) {
    GtkWindow* widget = GTK_WINDOW(impl_->widget);
    gtk_window_set_decorated(widget, FALSE);
    // Moved first: a window manager without the monitors hint fills the monitor the window is on.
    gtk_window_move(widget, x, y);
    gtk_window_fullscreen_on_monitor(widget, gtk_widget_get_screen(impl_->widget), monitor);
}

// Leaves full screen before moving and resizing, so that the new frame is asked for a normal
// window. Decorations return only if the window was opened with them.
void window::place_window(int x, int y, int width, int height) {
    GtkWindow* widget = GTK_WINDOW(impl_->widget);
    gtk_window_unfullscreen(widget);
    gtk_window_set_decorated(widget, impl_->framed);
    gtk_window_move(widget, x, y);
    gtk_window_resize(widget, width, height);
}

void window::set_fullscreen(bool fullscreen) {
    if (fullscreen)
        gtk_window_fullscreen(GTK_WINDOW(impl_->widget));
    else
        gtk_window_unfullscreen(GTK_WINDOW(impl_->widget));
}

// Mixes two sources: the full screen and maximized flags come from the last state event, the rest
// is asked of GTK and WebKit now. Right after set_fullscreen() the flag can therefore still show
// the old value until the window manager answers.
window_state window::state() const {
    GtkWindow* widget = GTK_WINDOW(impl_->widget);
    window_state state;
    state.label = label_;
    state.title = gtk_window_get_title(widget) ? gtk_window_get_title(widget) : "";
    state.url = url();
    state.visible = gtk_widget_get_visible(impl_->widget);
    state.focused = gtk_window_is_active(widget);
    state.fullscreen = impl_->last_state & GDK_WINDOW_STATE_FULLSCREEN;
    state.maximized = impl_->last_state & GDK_WINDOW_STATE_MAXIMIZED;
    state.decorated = gtk_window_get_decorated(widget);
    gtk_window_get_position(widget, &state.x, &state.y);
    gtk_window_get_size(widget, &state.width, &state.height);
    return state;
}

window_manager::window_manager(const web_context& context, std::vector<std::string> allowed_schemes,
                               content_hook attach)
    : context_(context), allowed_schemes_(std::move(allowed_schemes)), attach_(std::move(attach)) {}

window_manager::~window_manager() {
    // Cleared first, so tearing down the manager does not report a last closed window.
    last_closed_ = nullptr;
    close_all();
}

// Compares whole schemes against the list. The parsed scheme is in lower case, so the list entries
// must be too.
bool window_manager::scheme_allowed(std::string_view uri) const {
    std::string scheme = uri_scheme(uri);
    return std::find(allowed_schemes_.begin(), allowed_schemes_.end(), scheme) != allowed_schemes_.end();
}

// Every check comes before any widget is made, so a refusal leaves nothing to undo. Sizes include
// both ends: 1 and 16384 pass, 0 and 16385 fail. A label in use is an error here, not a request to
// show that window.
result<window*> window_manager::create(const window_options& options) {
    if (!valid_label(options.label)) return error{"invalid window label"};
    if (find(options.label)) return error{"a window labelled " + options.label + " exists"};
    if (!scheme_allowed(options.url)) return error{"address not allowed: " + options.url};
    auto size_ok = [](int value) { return value >= 1 && value <= 16384; };
    if (!size_ok(options.width) || !size_ok(options.height)) return error{"invalid window size"};
    if (options.min_width < 0 || options.min_height < 0) return error{"invalid minimum size"};
    GdkRGBA colour;
    if (!gdk_rgba_parse(&colour, options.background.c_str())) return error{"invalid colour: " + options.background};
    return create_impl(options);
}

// Assumes options that create() has checked. The window enters the map last, so find() does not
// return it while the attach hook runs. The raw pointer stays good after the move, since only
// ownership changes hands.
result<window*> window_manager::create_impl(const window_options& options) {
    auto created = std::unique_ptr<window>(new window(*this, options.label));
    window* raw = created.get();
    page_content content{webkit_user_content_manager_new()};
    if (attach_) attach_(*raw, content);
    raw->impl_->build(*raw, options, context_, content.manager);
    g_object_unref(content.manager);  // the web view holds it
    windows_.emplace(options.label, std::move(created));
    return raw;
}

// The returned pointer is borrowed and ends with the window; look it up again by label rather than
// keep it across main loop turns.
window* window_manager::find(std::string_view label) const {
    auto found = windows_.find(label);
    return found == windows_.end() ? nullptr : found->second.get();
}

// The callback comes after the erase, so it sees a count of 0. Erasing runs the window's
// destructor.
void window_manager::forget(const std::string& label) {
    windows_.erase(label);
    if (windows_.empty() && last_closed_) last_closed_();
}

// Reads the first entry afresh on each turn because the destroy signal erases it before
// gtk_widget_destroy returns. The loop ends only because of that erase.
void window_manager::close_all() {
    // Each destroy removes its window through forget().
    while (!windows_.empty()) gtk_widget_destroy(windows_.begin()->second->impl_->widget);
}

}  // namespace corvela::shell
