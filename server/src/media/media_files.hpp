#pragma once

#include <filesystem>
#include <string_view>

#include "http/http_response.hpp"

namespace corvela {

// GET or HEAD for one stored medium `name` (the path after /media/) in `media_dir`
// (canonical), with Range support for video. Only names the server makes are looked up;
// any other name answers 404. Pages of other origins may read media (CORS).
http_response serve_media_file(string_request const& request, std::string_view name,
                               std::filesystem::path const& media_dir);

}  // namespace corvela
