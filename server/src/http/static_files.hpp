#pragma once

#include <filesystem>
#include <string_view>

#include "http/http_response.hpp"

namespace corvela {

// GET or HEAD for the built pages under `static_root` (canonical when it exists). `path` is
// the request target without its query. A path that names no file answers index.html, so
// that page addresses (/remote, /output/main…) open the pages; a path that tries to leave
// the folder answers 404. Files under /assets/ are cached for good, all others revalidated.
http_response serve_static_file(string_request const& request, std::string_view path,
                                std::filesystem::path const& static_root);

}  // namespace corvela
