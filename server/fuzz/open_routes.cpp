// Open-API requests of any path and body against a hub with no page: every answer is
// JSON the pages can read, the kept state stays an object, and the router's check for
// lone UTF-16 halves agrees with the parser.

#include <cstdint>
#include <string>
#include <string_view>

#include <boost/asio/io_context.hpp>
#include <boost/json.hpp>

#include "live/api_routes.hpp"
#include "live/open_routes.hpp"
#include "sessions/request_router.hpp"

namespace http = boost::beast::http;
namespace json = boost::json;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    static boost::asio::io_context io;
    static corvela::relay_hub hub(1000, io, 1);
    std::string_view const input(reinterpret_cast<char const*>(data), size);

    // "path\nbody", the path under /api.
    auto const newline = input.find('\n');
    std::string_view const path = input.substr(0, newline);
    std::string_view const body = newline == std::string_view::npos ? std::string_view{} : input.substr(newline + 1);
    (void)corvela::match_open_route(path);
    // The router refuses a lone UTF-16 half before the routes see the body; that must
    // never refuse a body the parser would have taken.
    boost::system::error_code parse_error;
    (void)json::parse(body, parse_error);
    if (corvela::has_lone_surrogate_escape(body) && !parse_error) __builtin_trap();

    corvela::string_request request{http::verb::post, "/api", 11};
    request.body() = std::string(body);
    auto const response = corvela::handle_open_route(request, path, hub, 2000);
    boost::system::error_code ec;
    (void)json::parse(response.body(), ec);
    if (ec) __builtin_trap();
    if (!hub.last_state().if_contains("updatedAt")) __builtin_trap();
    io.poll();  // the hub's deliveries to its (empty) shards
    io.restart();
    return 0;
}
