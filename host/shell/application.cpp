/*
 * Builds the desktop host around one GTK main loop and one WebKit context, and runs it until it is
 * asked to stop. The constructor prepares the environment, GTK, the web context with its scheme,
 * the window manager and the functions pages can call over the bridge; it opens no window. run
 * then performs the setup, opens the configured windows, emits ready and enters the loop. Closing
 * the last window, a signal or a call to exit all lead to request_exit, which ends the loop, after
 * which run emits exit.
 */
#include "application.hpp"

#include "app_scheme.hpp"
#include "files_api.hpp"
#include "json.hpp"
#include "web_platform.hpp"
#include "window_api.hpp"

#include <glib-unix.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>

namespace corvela::shell {

namespace fs = std::filesystem;

namespace {

// The caller owns the returned manager and must unref it. If either folder is missing, both data
// and cache stay in memory.
WebKitWebsiteDataManager* make_data_manager(const paths& folders) {
    auto data = folders.app_data_dir();
    auto cache = folders.app_cache_dir();
    if (!data || !cache) {
        // Pages still run; their storage only lasts as long as the process.
        g_warning("no per-user folders (%s): web storage will not persist",
                  (!data ? data.error_text() : cache.error_text()).c_str());
        return webkit_website_data_manager_new_ephemeral();
    }
    // The temporary paths live until the call returns, and the final nullptr ends the property
    // list.
    return webkit_website_data_manager_new("base-data-directory", (data.value() / "webview").c_str(),
                                           "base-cache-directory", (cache.value() / "webview").c_str(), nullptr);
}

// A GPU render node means real GL drivers; without one Mesa falls back to its
// software rasteriser. CORVELA_GPU=0 or 1 overrides the guess.
bool gpu_available() {
    // An empty CORVELA_GPU counts as unset; any value other than "0" means yes.
    if (const char* forced = std::getenv("CORVELA_GPU"); forced && *forced) return std::string_view(forced) != "0";
    if (const char* software = std::getenv("LIBGL_ALWAYS_SOFTWARE"); software && std::string_view(software) == "1")
        return false;
    // With an error_code, a missing /dev/dri yields an empty range instead of an exception, so the
    // answer is false.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/dev/dri", error))
        if (entry.path().filename().string().starts_with("renderD")) return true;
    return false;
}

// An icon that cannot be loaded is skipped. GTK takes its own references, so the list is freed
// together with ours.
void set_window_icons(const std::vector<std::string>& resources) {
    GList* icons = nullptr;
    for (const auto& resource : resources)
        if (GdkPixbuf* icon = gdk_pixbuf_new_from_resource(resource.c_str(), nullptr))
            icons = g_list_append(icons, icon);
    if (!icons) return;
    gtk_window_set_default_icon_list(icons);
    g_list_free_full(icons, g_object_unref);
}

}  // namespace

struct application::impl {
    web_context context;
    GMainLoop* loop = nullptr;
    // Kept so that the destructor can remove the handlers, which carry a pointer to the
    // application.
    std::vector<guint> signal_sources;
};

// Throws if the display cannot be opened or the program's folder cannot be found. GTK must be
// initialised before the settings, icons and web context are touched.
application::application(app_config config)
    : config_(std::move(config)),
      paths_(config_.identifier, [](const char* name) { return std::getenv(name); }),
      impl_(std::make_unique<impl>()) {
    // A closed console must not kill the host through a write.
    signal(SIGPIPE, SIG_IGN);
    g_set_prgname(config_.identifier.c_str());
    g_set_application_name(config_.product_name.c_str());
    // Decided before GTK and the web context start, because the variable set below must be in the
    // environment that WebKit's processes inherit. The final 0 in setenv keeps a value the user
    // has already set.
    impl_->context.accelerated = gpu_available();
    // Without a GPU the engine's compositor would only be drawn by Mesa's software rasteriser:
    // without it, the pages are painted straight into the window, and the host and its page
    // processes skip setting that rasteriser up at start.
    if (!impl_->context.accelerated) setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
    if (!gtk_init_check(nullptr, nullptr)) throw std::runtime_error("cannot open the display");

    auto program_dir = executable_dir();
    if (!program_dir) throw std::runtime_error(program_dir.error_text());
    processes_ = std::make_unique<process_facility>(program_dir.value());

    if (config_.prefer_dark_theme)
        g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
    set_window_icons(config_.icon_resources);

    WebKitWebsiteDataManager* data = make_data_manager(paths_);
    impl_->context.context = webkit_web_context_new_with_website_data_manager(data);
    // The context holds its own reference to the manager.
    g_object_unref(data);
    if (config_.automation) allow_automation();
    register_app_scheme(impl_->context, config_.scheme, config_.resource_root);
    // "/" resolves to the root's index.html, so an empty answer means there is no entry page. This
    // only warns.
    if (resolve_resource(config_.resource_root, "/").empty())
        g_warning("no front end embedded under %s: the windows will stay empty", config_.resource_root.c_str());

    windows_ = std::make_unique<window_manager>(
        impl_->context, std::vector<std::string>{config_.scheme, "http", "https"},
        [this](window& target, page_content& content) { bridge_.attach(target, content); });
    windows_->on_last_closed([this] { request_exit(); });
    std::optional<fs::path> choices_file;
    // Without a data folder choices_file stays empty, and output_screens is built without a file.
    if (auto data = paths_.app_data_dir()) choices_file = data.value() / "screens.tsv";
    screens_ = std::make_unique<output_screens>(
        *windows_, config_.windows.empty() ? std::string() : config_.windows.front().label, choices_file);
    // The functions are registered here, before run creates the first window, so a page finds them
    // from its first call.
    add_window_api(bridge_, *windows_, *screens_);
    add_screens_api(bridge_, *screens_);
    add_file_api(bridge_, impl_->context);
    // The JSON is assembled by hand: the three strings go through json::quote, while gpu is a bare
    // true or false.
    bridge_.add("app.info", [this](window&, const bridge_params&) -> result<std::string> {
        return "{\"name\":" + json::quote(config_.product_name) + ",\"version\":" + json::quote(config_.version) +
               ",\"identifier\":" + json::quote(config_.identifier) +
               // The pages pick their moving backgrounds' rate by it.
               ",\"gpu\":" + (impl_->context.accelerated ? "true" : "false") + "}";
    });
    impl_->loop = g_main_loop_new(nullptr, FALSE);
}

application::~application() {
    // The signal handlers hold this, so they go first. The windows are destroyed before the web
    // context they were created with is released.
    for (guint source : impl_->signal_sources) g_source_remove(source);
    windows_.reset();
    screens_.reset();
    if (impl_->context.context) g_object_unref(impl_->context.context);
    if (impl_->loop) g_main_loop_unref(impl_->loop);
}

bool application::accelerated() const { return impl_->context.accelerated; }

void application::allow_automation() {
    impl_->context.automation = true;
    webkit_web_context_set_automation_allowed(impl_->context.context, TRUE);
    // The unary plus turns the lambda into a plain function pointer, which G_CALLBACK needs. Such
    // a lambda cannot capture, so the application arrives through the data argument.
    auto on_started = +[](WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
        auto* self = static_cast<application*>(data);
        // The driver checks the browser's name and version against what it was asked for.
        unsigned major = 0, minor = 0, micro = 0;
        // Parts that are absent keep their 0: "1.4" gives 1, 4, 0.
        std::sscanf(self->config_.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
        WebKitApplicationInfo* info = webkit_application_info_new();
        webkit_application_info_set_name(info, self->config_.product_name.c_str());
        webkit_application_info_set_version(info, major, minor, micro);
        webkit_automation_session_set_application_info(session, info);
        webkit_application_info_unref(info);
        // The session drives the window that is already open rather than one of its own.
        auto on_create = +[](WebKitAutomationSession*, gpointer data) -> WebKitWebView* {
            auto* self = static_cast<application*>(data);
            // Looked up at the time of the request, so the result is null if no window is
            // configured or the first one is not found.
            window* first = self->config_.windows.empty() ? nullptr : self->windows_->find(self->config_.windows[0].label);
            return first ? first->view().view : nullptr;
        };
        g_signal_connect(session, "create-web-view", G_CALLBACK(on_create), self);
    };
    g_signal_connect(impl_->context.context, "automation-started", G_CALLBACK(on_started), this);
}

void application::emit(run_event event) {
    // on_event_ is empty until run stores it, and may be empty afterwards too.
    if (on_event_) on_event_(*this, event);
}

int application::run(std::function<void(application&, run_event)> on_event) {
    on_event_ = std::move(on_event);
    if (setup_) setup_(*this);
    for (const auto& options : config_.windows) {
        // A window that cannot be opened is reported, and the others are still tried.
        auto created = windows_->create(options);
        if (!created) g_printerr("cannot open the window %s: %s\n", options.label.c_str(), created.error_text().c_str());
    }
    // GLib runs these callbacks from the main loop, not inside the signal handler, so exit may
    // close windows and emit events.
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        impl_->signal_sources.push_back(g_unix_signal_add(
            sig, [](gpointer self) -> gboolean {
                static_cast<application*>(self)->exit();
                // Keeps the source installed, so its id is still valid when the destructor removes
                // it.
                return G_SOURCE_CONTINUE;
            },
            this));
    emit(run_event::ready);
    // The setup or the ready handler may already have asked to exit. Quitting a loop that is not
    // running has no lasting effect, so without this test the loop would start and miss that
    // request; with no window open, nothing would close to end it.
    if (!exiting_ && windows_->count() > 0) g_main_loop_run(impl_->loop);
    emit(run_event::exit);
    return 0;
}

void application::request_exit() {
    if (!exiting_) {
        // Set before the event goes out, so a handler that calls request_exit or exit again does
        // not cause a second exit_requested.
        exiting_ = true;
        emit(run_event::exit_requested);
    }
    g_main_loop_quit(impl_->loop);
}

void application::exit() {
    // Comes before close_all: closing the last window calls request_exit again, which then finds
    // exiting_ set and emits nothing more.
    request_exit();
    windows_->close_all();
}

}  // namespace corvela::shell
