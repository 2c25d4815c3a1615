#pragma once

#include <string>
#include <string_view>

#include <boost/beast/http.hpp>

#include "http/http_response.hpp"

namespace corvela {

// A JSON answer with the CORS headers that pages of other origins (the host's windows) need.
string_response json_response(boost::beast::http::status status, std::string body, unsigned version,
                              bool keep_alive);

// {"error": message} with a short French message.
string_response error_response(boost::beast::http::status status, std::string_view message,
                               unsigned version, bool keep_alive);

// Adds the CORS headers; also used by the media routes. The "*" only marks the answer as
// open to other origins: the session names the origin that asked instead, or removes it
// when none did, after origin_policy.hpp decided who may ask.
template <class Fields>
void add_cors_headers(Fields& fields) {
    fields.set("Access-Control-Allow-Origin", "*");
    fields.set("Access-Control-Expose-Headers", "Content-Length, Content-Range, Accept-Ranges");
}

}  // namespace corvela
