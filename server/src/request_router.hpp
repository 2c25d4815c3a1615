#pragma once

#include <filesystem>

#include "api_routes.hpp"
#include "http_response.hpp"

namespace corvela {

// What the routes answer from: the API's context and the folders they serve.
struct route_context {
    api_context& api;
    std::filesystem::path const& static_root;  // canonical when it exists
    std::filesystem::path const& media_dir;    // canonical
};

// Answers a request whose body has been read: OPTIONS pre-flights, the API, stored media
// and the pages. The session handles the media upload (POST /api/media) and the WebSocket
// upgrade itself, before any body is read, so neither comes here.
http_response route_request(string_request const& request, route_context const& context);

}  // namespace corvela
