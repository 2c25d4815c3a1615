/*
 * Turns a file on disk into an HTTP answer: open it, settle the byte range, then build either bare
 * headers for HEAD or a body that streams the open file. Failures leave early as JSON errors, and
 * both success paths share one set of headers.
 */
#include "http/file_response.hpp"

#include <string>

#include "http/json_response.hpp"
#include "http/byte_range.hpp"
#include "http/mime_types.hpp"

namespace corvela {

namespace http = boost::beast::http;

http_response make_file_response(string_request const& request, std::filesystem::path const& file,
                                 std::string_view cache_control, bool cors) {
    file_range_body::value_type body;
    boost::system::error_code ec;
    body.file.open(file.c_str(), boost::beast::file_mode::scan, ec);
    // The size is asked only after a successful open, so the one test below covers a failure of
    // either call.
    std::uint64_t const size = ec ? 0 : body.file.size(ec);
    if (ec) return error_response(http::status::not_found, "Introuvable.", request.version(), request.keep_alive());

    byte_range range;
    // If-Range asks for the range only while the file still matches a validator. No answer
    // gives one (no ETag, no Last-Modified), so none can match: the whole file it is.
    if (auto const header = request[http::field::range]; !header.empty() && request.count(http::field::if_range) == 0)
        range = parse_byte_range(header, size);

    if (range.type == byte_range::kind::unsatisfiable) {
        auto response = error_response(http::status::range_not_satisfiable, "Plage demandée hors du fichier.",
                                       request.version(), request.keep_alive());
        response.set(http::field::content_range, "bytes */" + std::to_string(size));
        return response;
    }
    http::status status = http::status::ok;
    body.offset = 0;
    body.length = size;
    std::string content_range;
    if (range.type == byte_range::kind::partial) {
        status = http::status::partial_content;
        body.offset = range.first;
        // Both ends of a range are inclusive: 0 to 499 is 500 bytes, announced as "bytes
        // 0-499/1200".
        body.length = range.last - range.first + 1;
        content_range = "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) + "/" +
                        std::to_string(size);
    }

    auto decorate = [&](auto& response) {
        response.set(http::field::server, "corvela-server");
        response.set(http::field::content_type, mime_type_for(file.filename().string()));
        response.set(http::field::cache_control, cache_control);
        response.set(http::field::accept_ranges, "bytes");
        if (cors) add_cors_headers(response);
        response.keep_alive(request.keep_alive());
        if (!content_range.empty()) response.set(http::field::content_range, content_range);
    };

    if (request.method() == http::verb::head) {
        header_response response{status, request.version()};
        decorate(response);
        // Set by hand because the empty body would otherwise count as zero bytes; HEAD must
        // announce the length GET would send.
        response.content_length(body.length);
        return response;
    }
    // The first tuple builds the body, the second the header. The open file moves into the
    // response, which keeps it open until it is written.
    file_response response{std::piecewise_construct, std::make_tuple(std::move(body)),
                           std::make_tuple(status, request.version())};
    decorate(response);
    response.prepare_payload();
    return response;
}

}  // namespace corvela
