#include "media/media_files.hpp"

#include <string>

#include "http/json_response.hpp"
#include "http/file_response.hpp"
#include "media/media_names.hpp"
#include "http/static_path.hpp"

namespace corvela {

namespace http = boost::beast::http;

http_response serve_media_file(string_request const& request, std::string_view name,
                               std::filesystem::path const& media_dir) {
    auto not_found = [&] {
        return error_response(http::status::not_found, "Média introuvable.", request.version(), request.keep_alive());
    };
    if (!is_media_name(name)) return not_found();
    auto const resolved = resolve_under_root(media_dir, "/" + std::string(name));
    if (resolved.verdict != path_verdict::file) return not_found();
    // Stored names are random and never reused, so a medium never changes under its address.
    return make_file_response(request, resolved.path, immutable_cache, true);
}

}  // namespace corvela
