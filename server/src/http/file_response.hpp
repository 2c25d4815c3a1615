#pragma once

#include <filesystem>
#include <string_view>

#include "http/http_response.hpp"

namespace corvela {

// For files whose address changes whenever their content does.
inline constexpr std::string_view immutable_cache = "public, max-age=31536000, immutable";
// index.html, the service worker and every unhashed file: always ask again.
inline constexpr std::string_view revalidate_cache = "no-cache";

// The answer for one file, read from disk as it is written: the whole file (200), the
// one byte range a Range header asks for (206; the whole file when it comes with an
// If-Range, since no answer gives a validator to match), 416 for a range past its end, and the
// same headers without a body for HEAD. Every answer says it accepts ranges. `cors` adds
// the headers that pages of other origins need. A file that cannot be opened is a 404.
http_response make_file_response(string_request const& request,
                                 std::filesystem::path const& file, std::string_view cache_control, bool cors);

}  // namespace corvela
