/*
 * Builds the 405 answer for a route called with a method it does not take, its wording chosen from
 * the route's row.
 */
#include "http/route_table.hpp"

#include "http/json_response.hpp"

namespace corvela {

namespace http = boost::beast::http;

string_response method_refusal(route const& row, unsigned version, bool keep_alive) {
    // Outside /api the message names no method to use.
    if (!row.pattern.starts_with("/api")) return error_response(http::status::method_not_allowed, "Méthode non autorisée.", version, keep_alive);
    bool const get = row.methods == route_methods::get;
    auto response = error_response(http::status::method_not_allowed,
                                   get ? "Méthode non autorisée : utilisez GET." : "Méthode non autorisée : utilisez POST.",
                                   version, keep_alive);
    // HEAD is listed only beside GET, OPTIONS in both cases.
    if (row.side == route_side::hosted) response.set(http::field::allow, get ? "GET, HEAD, OPTIONS" : "POST, OPTIONS");
    return response;
}

}  // namespace corvela
