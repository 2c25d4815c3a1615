#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvela {

// Decodes %XX escapes of a request path; nothing when an escape is malformed.
std::optional<std::string> percent_decode(std::string_view text);

enum class path_verdict {
    file,       // `path` names a regular file inside the root
    no_file,    // a clean path that names nothing (or a folder): the caller may fall back
    forbidden,  // an escape attempt or an unusable path: always 404, never a fallback
};

struct resolved_path {
    path_verdict verdict;
    std::filesystem::path path;  // canonical, set for `file`
};

// Maps the path part of a request target (no query) onto a file under `root`, which must
// be canonical. Refuses "." and ".." segments (also encoded), backslashes, NUL and any
// file whose real location, symbolic links followed, is outside `root`.
resolved_path resolve_under_root(std::filesystem::path const& root, std::string_view target_path);

// True when `candidate` (canonical) is `root` or lies below it.
bool is_within(std::filesystem::path const& root, std::filesystem::path const& candidate);

}  // namespace corvela
