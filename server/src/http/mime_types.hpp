#pragma once

#include <string_view>

namespace corvela {

// The Content-Type for a file name, by its extension (case-insensitive).
std::string_view mime_type_for(std::string_view file_name);

}  // namespace corvela
