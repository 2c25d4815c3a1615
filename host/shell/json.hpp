// Just enough JSON writing for bridge replies.
#pragma once

#include <string>
#include <string_view>

namespace corvela::shell::json {

// `text` as a quoted JSON string. Expects valid UTF-8.
std::string quote(std::string_view text);

inline std::string boolean(bool value) { return value ? "true" : "false"; }

}  // namespace corvela::shell::json
