/*
 * Builds the JSON answers, errors included, with the same server, cache and CORS headers on each.
 */
#include "http/json_response.hpp"

#include <boost/json.hpp>

namespace corvela {

namespace http = boost::beast::http;
namespace json = boost::json;

string_response json_response(http::status status, std::string body, unsigned version, bool keep_alive) {
    string_response response{status, version};
    response.set(http::field::server, "corvela-server");
    response.set(http::field::content_type, "application/json; charset=utf-8");
    response.set(http::field::cache_control, "no-store");
    add_cors_headers(response);
    response.keep_alive(keep_alive);
    response.body() = std::move(body);
    // Must follow the body assignment, since it derives Content-Length from the body.
    response.prepare_payload();
    return response;
}

string_response error_response(http::status status, std::string_view message, unsigned version, bool keep_alive) {
    // Serializing through a JSON object escapes quotes and control characters in the message.
    return json_response(status, json::serialize(json::object{{"error", message}}), version, keep_alive);
}

}  // namespace corvela
