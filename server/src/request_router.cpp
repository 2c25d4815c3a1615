/*
 * Picks the handler for a request from its path, without the query, and its method. The order of
 * the tests matters: OPTIONS is answered for every path, and the API comes before the GET and HEAD
 * check so that it can take other methods.
 */
#include "request_router.hpp"

#include "media_files.hpp"
#include "static_files.hpp"

namespace corvela {

namespace http = boost::beast::http;

namespace {

template <class Fields>
void add_preflight_headers(Fields& fields, std::string_view requested_headers) {
    add_cors_headers(fields);
    fields.set(http::field::access_control_allow_methods, "GET, HEAD, POST, OPTIONS");
    // Echoes the headers the browser asked for, with a fixed list when it named none.
    fields.set(http::field::access_control_allow_headers,
               requested_headers.empty() ? std::string_view("content-type, range, authorization") : requested_headers);
    fields.set(http::field::access_control_max_age, "600");
}

}  // namespace

http_response route_request(string_request const& request, route_context const& context) {
    std::string_view const target = request.target();
    // Without a '?' `find` gives npos, and `substr` then keeps the whole target.
    std::string_view const path = target.substr(0, target.find('?'));
    http::verb const method = request.method();
    // The slash keeps a path such as "/apiary" out of the API; it is served as a static file.
    bool const is_api = path == "/api" || path.starts_with("/api/");
    std::string_view const media_prefix = "/media/";
    bool const is_media = path.starts_with(media_prefix);
    auto error = [&](http::status status, std::string_view message) {
        return error_response(status, message, request.version(), request.keep_alive());
    };

    if (method == http::verb::options) {
        header_response response{http::status::no_content, request.version()};
        response.set(http::field::server, "corvela-server");
        if (is_api || is_media) add_preflight_headers(response, request[http::field::access_control_request_headers]);
        response.set(http::field::allow, is_api ? "GET, HEAD, POST, OPTIONS" : "GET, HEAD, OPTIONS");
        response.keep_alive(request.keep_alive());
        return response;
    }
    if (is_api) {
        // Only this exact path is refused; "/api/media/x" goes on to `handle_api`.
        if (path == "/api/media")
            return error(http::status::method_not_allowed, "Méthode non autorisée : utilisez POST.");
        return handle_api(request, path, context.api);
    }
    if (path == "/ws" || path.starts_with("/ws/"))
        return error(http::status::upgrade_required, "Cette adresse attend une connexion WebSocket.");
    if (method != http::verb::get && method != http::verb::head)
        return error(http::status::method_not_allowed, "Méthode non autorisée.");
    // "/media/a.png" is passed on as "a.png", while "/media" without the slash falls through to
    // the static files.
    if (is_media) return serve_media_file(request, path.substr(media_prefix.size()), context.media_dir);
    return serve_static_file(request, path, context.static_root);
}

}  // namespace corvela
