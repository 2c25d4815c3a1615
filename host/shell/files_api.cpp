/*
 * Serves the page's file methods and steers downloads the engine starts into the same folder. A
 * save goes through the name check, the base64 decoder and the folder's creation before
 * save_new_file writes it. For a download, on_download_started attaches a download_watch that the
 * later signal handlers share: the destination is decided, a failure may be noted, and the
 * finished handler tells the page. The first failure noted in the watch is the one the page hears.
 */
#include "files_api.hpp"

#include "files.hpp"
#include "json.hpp"
#include "web_platform.hpp"

#include <gtk/gtk.h>

#include <filesystem>
#include <optional>

namespace corvela::shell {

namespace fs = std::filesystem;

namespace {

constexpr char download_event[] = "corvela-host-download";

struct save_place {
    fs::path folder;
    fs::path home;
};

// Read at each save: the desktop's folders may change while the host runs.
save_place current_place() {
    fs::path home = g_get_home_dir();
    // Null when the desktop names no documents folder; saved_files_folder then falls back to the
    // one under home.
    const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
    return {saved_files_folder(documents ? std::optional<fs::path>(documents) : std::nullopt, home), home};
}

// On success the folder exists. Its error names the folder in the "~" form, unlike the one
// show_folder builds.
result<save_place> ready_place() {
    save_place place = current_place();
    auto made = make_folder(place.folder);
    if (!made)
        return error{"le dossier " + shown_path(place.folder, place.home) + " ne peut pas être créé (" +
                     made.error_text() + ")"};
    return place;
}

std::string saved_json(const fs::path& path, const fs::path& home) {
    return "{\"path\":" + json::quote(path.string()) + ",\"shown\":" + json::quote(shown_path(path, home)) + "}";
}

// Frees the error it is given, and accepts null. Only the local pointer is cleared, so the caller
// must not touch its own afterwards.
std::string take_error(GError* failure, const char* fallback) {
    std::string text = failure && failure->message ? failure->message : fallback;
    g_clear_error(&failure);
    return text;
}

// Name and data are both checked before ready_place(), so a bad request creates no folder on disk.
result<std::string> save(const bridge_params& params) {
    auto name = params.text("name");
    auto data = params.text("data");
    if (!name || !data) return error{"il manque le nom ou le contenu du fichier"};
    auto clean = clean_file_name(*name);
    if (!clean) return error{clean.error_text()};
    auto bytes = decode_base64(*data);
    if (!bytes) return error{bytes.error_text()};
    auto place = ready_place();
    if (!place) return error{place.error_text()};
    auto saved = save_new_file(place.value().folder, clean.value(), bytes.value());
    if (!saved) return error{saved.error_text()};
    return saved_json(saved.value(), place.value().home);
}

// Its errors are reasons alone: the page names the folder it could not open.
result<std::string> show_folder() {
    save_place place = current_place();
    if (auto made = make_folder(place.folder); !made)
        return error{"il ne peut pas être créé (" + made.error_text() + ")"};
    GError* failure = nullptr;
    char* uri = g_filename_to_uri(place.folder.c_str(), nullptr, &failure);
    if (!uri) return error{take_error(failure, "son adresse ne peut pas être formée")};
    // The display's launch context lets the file manager's window come to the front.
    GdkAppLaunchContext* launch = gdk_display_get_app_launch_context(gdk_display_get_default());
    gboolean opened = g_app_info_launch_default_for_uri(uri, G_APP_LAUNCH_CONTEXT(launch), &failure);
    // Released before the outcome is looked at, so every return below is free of both the context
    // and the address.
    g_object_unref(launch);
    g_free(uri);
    if (opened) return std::string("null");
    // These two codes are told apart because they mean no application handles folders, which the
    // operator can act on; other failures pass on GLib's own message.
    if (g_error_matches(failure, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED) ||
        g_error_matches(failure, G_IO_ERROR, G_IO_ERROR_NOT_FOUND)) {
        g_clear_error(&failure);
        return error{"aucune application n'est installée pour ouvrir les dossiers"};
    }
    return error{take_error(failure, "raison inconnue")};
}

// --- Downloads the engine starts ---------------------------------------------

// What one download needs from its start to its end; owned by the download.
struct download_watch {
    // Weak, so a running download does not keep a closed page alive.
    GWeakRef view;  // the page that started it; it may close first
    std::string name;
    fs::path path;
    fs::path home;
    std::string failure;

    // GLib tracks a weak reference by its address, so the watch must stay where it was built: it
    // is allocated once and handled by pointer.
    download_watch() { g_weak_ref_init(&view, nullptr); }
    ~download_watch() { g_weak_ref_clear(&view); }
};

constexpr char watch_key[] = "corvela-download-watch";

// Valid in the signal handlers because on_download_started sets the data before it connects them.
download_watch* watch_of(WebKitDownload* download) {
    return static_cast<download_watch*>(g_object_get_data(G_OBJECT(download), watch_key));
}

// Tells the page how its download ended, as a DOM event on its window.
void tell_page(download_watch& watch) {
    // Yields a strong reference, or null once the view is gone. It holds the view through the
    // script call and is dropped at the end.
    auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(&watch.view));
    if (!view) return;
    // The name is still empty if the download failed before a destination was asked for.
    std::string name = watch.name.empty() ? "le fichier" : watch.name;
    // `name` is the suggested name and `path` the real one, so they can differ: "verse.png" may
    // have gone to "verse (2).png".
    std::string detail =
        watch.failure.empty()
            ? "{\"ok\":true,\"name\":" + json::quote(name) + ",\"path\":" + json::quote(watch.path.string()) +
                  ",\"shown\":" + json::quote(shown_path(watch.path, watch.home)) + "}"
            : "{\"ok\":false,\"name\":" + json::quote(name) + ",\"error\":" + json::quote(watch.failure) + "}";
    std::string script = std::string("window.dispatchEvent(new CustomEvent(\"") + download_event +
                         "\", { detail: " + detail + " }));";
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    g_object_unref(view);
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
    download_watch& watch = *watch_of(download);
    // Kept as suggested, before cleaning, so that a refusal can still tell the page which file it
    // concerns.
    watch.name = suggested ? suggested : "";
    auto name = clean_file_name(watch.name);
    auto place = ready_place();
    if (!name)
        watch.failure = name.error_text();
    else if (!place)
        watch.failure = place.error_text();
    else if (auto candidate = first_free_path(place.value().folder, name.value()); !candidate)
        watch.failure = candidate.error_text();
    else {
        watch.path = candidate.value();
        watch.home = place.value().home;
    }
    // Cancelling makes the engine emit "failed" and then "finished", so the page is told from
    // there and not here. TRUE says the destination question has been dealt with.
    if (!watch.failure.empty()) {
        webkit_download_cancel(download);
        return TRUE;
    }
    char* uri = g_filename_to_uri(watch.path.c_str(), nullptr, nullptr);
    // No overwrite (the default): a file that appears there meanwhile fails the download.
    webkit_download_set_allow_overwrite(download, FALSE);
    webkit_download_set_destination(download, uri);
    g_free(uri);
    return TRUE;
}

void on_failed(WebKitDownload* download, GError* failure, gpointer) {
    download_watch& watch = *watch_of(download);
    // A reason noted earlier stays: after a cancel in on_decide_destination, the engine's message
    // would only say that the download was cancelled.
    if (watch.failure.empty()) watch.failure = failure && failure->message ? failure->message : "échec du téléchargement";
}

// Comes after "failed" too.
void on_finished(WebKitDownload* download, gpointer) { tell_page(*watch_of(download)); }

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
    auto* watch = new download_watch;
    // A download that no view started leaves the reference null, and tell_page then does nothing.
    g_weak_ref_set(&watch->view, webkit_download_get_web_view(download));
    // The download owns the watch from here and deletes it when it is itself destroyed, however it
    // ended.
    g_object_set_data_full(G_OBJECT(download), watch_key, watch,
                           [](gpointer data) { delete static_cast<download_watch*>(data); });
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
}

}  // namespace

// Meant to be called once per context: adding the methods again merely replaces them, but a second
// signal connection would run the download handlers twice for each download.
void add_file_api(bridge& target, const web_context& context) {
    target.add("file.save", [](window&, const bridge_params& params) { return save(params); });
    target.add("file.showFolder", [](window&, const bridge_params&) { return show_folder(); });
    g_signal_connect(context.context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace corvela::shell
