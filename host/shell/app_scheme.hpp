// The application's own URI scheme: <scheme>://localhost/<path> serves the
// front end embedded in the executable as a GResource.
#pragma once

#include <string>
#include <string_view>

namespace corvela::shell {

struct web_context;

// Registers the scheme on `context` as secure (a secure context: crypto,
// clipboard) and CORS-enabled (fetch and WebSocket to the local server).
void register_app_scheme(const web_context& context, const std::string& scheme, const std::string& resource_root);

// The resource under `resource_root` that answers `path`: "/" and folders
// give their index.html; a path of a page route (no file extension) that has
// no resource gives the entry page; "" when nothing answers.
std::string resolve_resource(std::string_view resource_root, std::string_view path);

}  // namespace corvela::shell
