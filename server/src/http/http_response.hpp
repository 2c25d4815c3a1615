#pragma once

#include <variant>

#include <boost/beast/http.hpp>

#include "http/file_range_body.hpp"

namespace corvela {

// Requests reach the routes with their (small) body read.
using string_request = boost::beast::http::request<boost::beast::http::string_body>;
using string_response = boost::beast::http::response<boost::beast::http::string_body>;
using header_response = boost::beast::http::response<boost::beast::http::empty_body>;
using file_response = boost::beast::http::response<file_range_body>;

// Every answer a route gives, for the session to write: a JSON or text body, headers
// alone (HEAD, OPTIONS), or a range of an open file streamed from disk.
using http_response = std::variant<string_response, header_response, file_response>;

}  // namespace corvela
