// Corvela's fixed configuration: product, folders and the main window.
#pragma once

#include "shell/application.hpp"

namespace corvela::host {

inline constexpr char identifier[] = "com.moltrey.corvela";
// GResource path under which the build embeds the front end (see CMakeLists.txt).
inline constexpr char web_resource_root[] = "/com/moltrey/corvela/web";

shell::app_config app_configuration();

}  // namespace corvela::host
