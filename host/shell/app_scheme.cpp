/*
 * Answers requests for the application's own URI scheme from resources in the process.
 * register_app_scheme gives WebKit a handler together with the resource root; for each request the
 * handler checks the host, unescapes the path, lets resolve_resource choose a resource and sends
 * its bytes with a matching MIME type. Whatever cannot be resolved gets a 404, so each request is
 * finished one way or the other. resolve_resource needs no web context, so it can also be called
 * alone to test whether a front end is present.
 */
#include "app_scheme.hpp"

#include "web_platform.hpp"

#include <gio/gio.h>

#include "mime_types.hpp"

#include <memory>
#include <vector>

namespace corvela::shell {

namespace {

bool resource_exists(const std::string& path) {
    return g_resources_get_info(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr, nullptr, nullptr);
}

// Segments of a request path; false for a path that climbs out of the root.
bool split_path(std::string_view path, std::vector<std::string_view>& segments) {
    // Empty and "." segments are dropped, so "/output//./main" gives output and main. Any ".." is
    // refused, even in "a/../b", which would stay inside the root. The segments are views into the
    // caller's text and must not outlive it.
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view segment = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        if (segment.empty() || segment == ".") continue;
        if (segment == "..") return false;
        segments.push_back(segment);
    }
    return true;
}

// Allocated in register_app_scheme and freed by the destroy callback passed along with it.
struct scheme_data {
    std::string resource_root;
};

void finish_with_status(WebKitURISchemeRequest* request, int status, const char* reason) {
    GInputStream* empty = g_memory_input_stream_new();
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(empty, 0);
    webkit_uri_scheme_response_set_status(response, status, reason);
    webkit_uri_scheme_response_set_content_type(response, "text/plain");
    webkit_uri_scheme_request_finish_with_response(request, response);
    // These drop only this function's references; WebKit takes its own for as long as it needs the
    // response.
    g_object_unref(response);
    g_object_unref(empty);
}

void handle_request(WebKitURISchemeRequest* request, gpointer user_data) {
    auto* data = static_cast<scheme_data*>(user_data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    // Gives null for a malformed URI, which then counts as not local. The path is copied into a
    // string because g_uri_unref frees the original.
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
    // Only the one host: other authorities under the scheme answer nothing.
    bool local = parsed && g_strcmp0(g_uri_get_host(parsed), "localhost") == 0;
    std::string path = parsed ? g_uri_get_path(parsed) : "";
    if (parsed) g_uri_unref(parsed);
    if (!local) {
        finish_with_status(request, 404, "Not Found");
        return;
    }
    std::unique_ptr<char, decltype(&g_free)> decoded(g_uri_unescape_string(path.c_str(), nullptr), g_free);
    // Resolving comes after unescaping, so an escaped ".." is refused like a plain one. An invalid
    // escape gives null and ends in the 404 below.
    std::string resource = decoded ? resolve_resource(data->resource_root, decoded.get()) : "";
    GBytes* bytes = resource.empty()
                        ? nullptr
                        : g_resources_lookup_data(resource.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (!bytes) {
        finish_with_status(request, 404, "Not Found");
        return;
    }
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    // The type follows the resource found, not the path asked for: /output/main answered by
    // index.html must be sent as HTML.
    webkit_uri_scheme_response_set_content_type(response, std::string(corvela::mime_type_for(resource)).c_str());
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

}  // namespace

// Tries the exact resource, then index.html beneath the path, then the entry page.
// "/assets/app.js" is found directly; "/output/main" without a resource falls through to the
// root's index.html; a missing "/assets/old.js" gives "" because of its extension, so a script
// request is not answered with HTML.
std::string resolve_resource(std::string_view resource_root, std::string_view path) {
    std::vector<std::string_view> segments;
    if (!split_path(path, segments)) return "";
    std::string joined(resource_root);
    for (auto segment : segments) (joined += '/') += segment;
    // path.back() is only reached when there are segments, so the path cannot be empty there.
    bool folder_request = segments.empty() || path.back() == '/';
    if (!folder_request && resource_exists(joined)) return joined;
    if (std::string index = joined + "/index.html"; resource_exists(index)) return index;
    // A page route such as /output/main: the entry page picks the page itself.
    bool page_route = segments.empty() || segments.back().find('.') == std::string_view::npos;
    if (std::string entry = std::string(resource_root) + "/index.html"; page_route && resource_exists(entry))
        return entry;
    return "";
}

void register_app_scheme(const web_context& context, const std::string& scheme, const std::string& resource_root) {
    // WebKit owns this from here on and deletes it through the callback below.
    auto* data = new scheme_data{resource_root};
    webkit_web_context_register_uri_scheme(context.context, scheme.c_str(), handle_request, data,
                                           [](gpointer p) { delete static_cast<scheme_data*>(p); });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context.context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace corvela::shell
