#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvela {

enum class media_format { png, jpeg, webp, gif, mp4, webm, quicktime };

// The format a Content-Type header announces (parameters and case ignored), if accepted.
std::optional<media_format> format_from_content_type(std::string_view content_type);

// Whether the first bytes of a file are those of `format`. MP4 and QuickTime share one
// container, so either accepts both kinds of file; what phones report varies.
bool bytes_match(media_format format, std::string_view head);

// How many leading bytes `bytes_match` needs at most.
inline constexpr std::size_t sniff_length = 64;

// The extension of stored files, without the dot.
std::string_view extension_of(media_format format);

}  // namespace corvela
