// Files the pages hand to the operator (exports, verse cards): the folder they
// go to, the names a page may give them, and a write that never leaves half a
// file behind nor replaces one already there. No GTK: the caller looks up the
// desktop's folders. Error texts are French: the control room shows them.
#pragma once

#include "result.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvela::shell {

// <documents>/Corvela, where `documents` is the folder the desktop names for
// documents, else ~/Documents.
std::filesystem::path saved_files_folder(const std::optional<std::filesystem::path>& documents,
                                         const std::filesystem::path& home);

// `path` as the operator reads it: the home folder written "~".
std::string shown_path(const std::filesystem::path& path, const std::filesystem::path& home);

// The longest name kept, in bytes: room is left for " (n)" and the
// temporary name within the 255 bytes a file name may have.
inline constexpr size_t longest_file_name = 200;

// A page's file name made safe to create in the folder: surrounding spaces
// and leading dots go (no hidden files), a name too long is shortened keeping
// its extension. A name with a slash or a control character, or nothing left,
// is refused.
result<std::string> clean_file_name(std::string_view name);

// The n-th candidate for `name`: the name itself for 1, then
// "stem (2).ext", "stem (3).ext"…
std::string numbered_file_name(const std::string& name, int n);

// The first candidate for `name` that no file in `folder` has yet.
result<std::filesystem::path> first_free_path(const std::filesystem::path& folder, const std::string& name);

// Creates `folder` with its parents when missing.
result<void> make_folder(const std::filesystem::path& folder);

// Writes `bytes` to a temporary file in `folder`, then moves it to the first
// free candidate for `name` (a clean name) without replacing any file; returns
// where it went. An interrupted write leaves nothing under the final name.
result<std::filesystem::path> save_new_file(const std::filesystem::path& folder, const std::string& name,
                                            std::string_view bytes);

// Standard base64 (padding required); anything else is refused.
result<std::string> decode_base64(std::string_view text);

}  // namespace corvela::shell
