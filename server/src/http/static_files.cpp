#include "http/static_files.hpp"

#include "http/json_response.hpp"
#include "http/file_response.hpp"
#include "http/static_path.hpp"

namespace corvela {

namespace http = boost::beast::http;

http_response serve_static_file(string_request const& request, std::string_view path,
                                std::filesystem::path const& static_root) {
    auto not_found = [&](std::string_view message) {
        return error_response(http::status::not_found, message, request.version(), request.keep_alive());
    };
    auto const resolved = resolve_under_root(static_root, path);
    if (resolved.verdict == path_verdict::forbidden) return not_found("Introuvable.");
    if (resolved.verdict == path_verdict::file) {
        // Vite names everything under /assets/ after its content, so it never changes.
        bool const hashed = path.starts_with("/assets/");
        return make_file_response(request, resolved.path, hashed ? immutable_cache : revalidate_cache, false);
    }
    // A page address (/remote, /output/main…): the entry page decides what to show.
    auto const index = resolve_under_root(static_root, "/index.html");
    if (index.verdict != path_verdict::file)
        return not_found("Pages introuvables : le dossier --static n'a pas d'index.html.");
    return make_file_response(request, index.path, revalidate_cache, false);
}

}  // namespace corvela
