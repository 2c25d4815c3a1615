#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include <boost/asio/ip/address.hpp>

#include "live/api_routes.hpp"
#include "http/http_response.hpp"
#include "rooms/room_routes.hpp"

namespace corvela {

// What the routes answer from: the API's context and the folders they serve.
struct route_context {
    api_context& api;
    std::filesystem::path const& static_root;  // canonical when it exists
    std::filesystem::path const& media_dir;    // canonical
    hosted_rooms* hosted = nullptr;            // in hosted mode: the rooms, and the local show closed
    boost::asio::ip::address client{};         // who asks: room creation is counted per address
    // Hosted: where the answer of a room call goes, once the room records have answered.
    hosted_rooms::response_handler answer_later{};
    // Where the desktop program's package is offered from; none there, none offered.
    std::filesystem::path download_dir{};
    // The control room's daily copies of its library (local mode).
    std::filesystem::path backups_dir{};
};

// What a local upload may go to, and whether its sender may store a backup.
struct local_upload_places {
    std::filesystem::path const& media_dir;
    std::uint64_t media_limit;
    std::filesystem::path const& backups_dir;
    std::uint64_t backup_limit;
    // A copy of the library comes from the control room's own pages (an Origin the policy
    // let through) or from this machine; never from a script elsewhere on the network.
    bool trusted_sender;
};

// Answers a request whose body has been read: OPTIONS pre-flights, the API, stored media
// and the pages. The session handles the media upload (POST /api/media) and the WebSocket
// upgrade itself, before any body is read, so neither comes here. Nothing for a hosted room
// call: its answer goes to `answer_later`, inside this call or later.
std::optional<http_response> route_request(string_request const& request, route_context const& context);

// Where a local upload goes, decided before its body is read: POST /api/media to the media
// folder, POST /api/backups to the backups folder. Hosted rooms decide with
// hosted_rooms::upload, since they ask the room records.
upload_choice choose_upload_target(boost::beast::http::request_header<> const& head, local_upload_places const& places);

// The refusal of a request head that no body may follow, answered before any of it is
// read and with the connection closed after: a Transfer-Encoding other than exactly
// "chunked", or one beside a Content-Length (a proxy in front could frame the body
// otherwise and smuggle a second request inside it), and an HTTP/1.1 request without
// exactly one Host.
std::optional<string_response> refuse_head(boost::beast::http::request_header<> const& head);

// The answer to any request that reaches a server speaking TLS in plain HTTP: 307 to
// the same address in https:// (the Host was already checked to be one of ours), or 400
// when there is no Host to build it from. Temporary, so that a browser does not keep it
// once the port speaks plain HTTP again.
string_response https_redirect(boost::beast::http::request_header<> const& head);

// The answer to a HEAD: the headers the GET gets, its Content-Length included, and no body.
http_response without_body(http_response&& response);

// Whether a JSON text holds a \uD800-\uDFFF escape that is not half of a pair. Such a
// string has no UTF-8 form, so the parser refuses it; the API says why instead of
// "invalid JSON".
bool has_lone_surrogate_escape(std::string_view json);

}  // namespace corvela
