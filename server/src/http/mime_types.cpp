/*
 * Finds a Content-Type by looking up the lower-cased last extension in a fixed table, with
 * application/octet-stream for whatever is not listed. The returned views point to static text, so
 * callers may keep them.
 */
#include "http/mime_types.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

namespace corvela {

std::string_view mime_type_for(std::string_view file_name) {
    // The count must match the rows: a spare slot would hold an empty extension, which a name
    // ending in a dot would match, giving an empty type.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 27> types{{
        {"html", "text/html; charset=utf-8"},
        {"htm", "text/html; charset=utf-8"},
        {"js", "text/javascript; charset=utf-8"},
        {"mjs", "text/javascript; charset=utf-8"},
        {"css", "text/css; charset=utf-8"},
        {"json", "application/json; charset=utf-8"},
        {"map", "application/json; charset=utf-8"},
        {"webmanifest", "application/manifest+json; charset=utf-8"},
        {"txt", "text/plain; charset=utf-8"},
        {"xml", "application/xml; charset=utf-8"},
        {"svg", "image/svg+xml"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"ico", "image/x-icon"},
        {"avif", "image/avif"},
        {"woff", "font/woff"},
        {"woff2", "font/woff2"},
        {"ttf", "font/ttf"},
        {"otf", "font/otf"},
        {"wasm", "application/wasm"},
        {"mp4", "video/mp4"},
        {"webm", "video/webm"},
        {"mov", "video/quicktime"},
        {"pdf", "application/pdf"},
    }};
    auto const dot = file_name.rfind('.');
    auto const slash = file_name.rfind('/');
    // A dot before the last slash belongs to a folder: "v1.2/readme" has no extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return "application/octet-stream";
    // Only the last extension counts: "clip.final.MP4" gives "mp4", hence video/mp4.
    std::string extension(file_name.substr(dot + 1));
    // Taking unsigned char matters, because tolower is undefined for negative values, which
    // non-ASCII bytes can be.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (auto const& [ext, type] : types)
        if (ext == extension) return type;
    return "application/octet-stream";
}

}  // namespace corvela
