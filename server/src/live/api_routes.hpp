#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <boost/beast/http.hpp>

#include "http/json_response.hpp"
#include "live/relay_hub.hpp"

namespace corvela {

// What the API answers from besides the hub.
struct api_context {
    relay_hub& hub;
    std::uint16_t port;                                  // the port actually bound
    std::function<std::vector<std::string>()> addresses;  // non-loopback IPv4 addresses
    std::function<std::int64_t()> now;
};

struct bad_request {
    std::string message;  // French, for the 400 answer
};

// A request body as a JSON object; an empty body counts as {} for routes that need no
// field. Finite numbers only: 1e400 parses as infinity, which no page could read back.
std::variant<boost::json::object, bad_request> body_object(std::string const& body);

// The answer of an api_live row: `record` (live_feed.hpp) as the row's pattern asks, a
// one-row JSON array for .json, an XML document for .xml, else the object itself.
string_response live_response(string_request const& request, std::string_view pattern,
                              boost::json::object const& record);

// Every /api/ route except the media upload: the open API, /api/state and /api/info.
// `path` is the target without its query.
string_response handle_api(string_request const& request, std::string_view path, api_context& context);

// The open API's command routes (open_routes.hpp) for `route_path`, the path under the
// API root ("/slide/next"), so that the same routes can be served under another prefix.
// An unknown path answers 404; `now` stamps a state the server makes. With a `room`, the
// command goes to that room and only the routes marked hosted are served.
string_response handle_open_route(string_request const& request, std::string_view route_path, relay_hub& hub,
                                  std::int64_t now, std::string_view room = {});

}  // namespace corvela
