#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "http/http_response.hpp"

namespace corvela {

// The desktop program offered by this server: the Debian package of the server's own
// version, when the data folder's download/ holds it. Nothing else there is served.
std::string offered_package_name();

// GET /download: a French page that links the package, or says it is not offered (404).
http_response serve_download_page(string_request const& request, std::filesystem::path const& download_dir);

// GET /download/{name}: the package itself, with byte ranges; any other name answers 404.
http_response serve_download_file(string_request const& request, std::string_view name,
                                  std::filesystem::path const& download_dir);

}  // namespace corvela
