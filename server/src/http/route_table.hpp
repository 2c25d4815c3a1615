#pragma once

#include <optional>
#include <string_view>

#include <boost/beast/http/verb.hpp>

#include "http/http_response.hpp"

namespace corvela {

// Every address the server answers, the local show's and the hosted rooms', in one table:
// the path, the methods it takes, the key a hosted room call needs, how the body is read
// and which handler answers. The session reads how the body comes before reading it; the
// router and the hosted rooms answer by the handler, after the method and key checks the
// row gives. The command routes under the API root have their own table (open_routes.hpp).

enum class route_side { local, hosted };

// Which methods a route takes; HEAD goes with GET. `any`: the handler checks (the open
// API's command routes, and the answers that refuse every method alike).
enum class route_methods { get, post, any };

// The key a hosted room call needs, checked once the key is known to be one of the room's:
// a control key may do everything, a remote key send the show's commands.
enum class key_need { none, remote, control };

enum class route_body {
    whole,    // read whole, as it is small, before the handler runs
    stream,   // written to disk as it comes: a media upload
    upgrade,  // a WebSocket: only an upgrade request matches it, and only it
};

enum class route_handler {
    websocket,
    websocket_only,  // 426: the address takes WebSocket connections only
    api_info,
    api_state,
    api_live,        // the flat record for integrations: .json for vMix, .xml for XPath, else an object
    open_command,    // the open API's command routes, under /api or a room's /api/r/{room}
    media_upload,
    media_file,
    backup_store,    // the control room's daily copy of its library
    backup_list,
    backup_file,
    page,
    download_page,   // the desktop program's package, when this server offers it
    download_file,
    not_found,       // 404 "Adresse inconnue."
    room_create,
    room_info,
    room_rename,
    room_rotate,
    room_media_file,
    room_page,
};

struct route {
    // A path; "{room}" stands for a room id (checked by the hosted rooms), a final "*" for
    // any rest, none included.
    std::string_view pattern;
    route_side side;
    route_methods methods;
    key_need key;
    route_body body;
    route_handler handler;
};

namespace route_rows {
using enum route_side;
using enum route_methods;
using enum key_need;
using enum route_body;
using enum route_handler;

// In order: the first row that matches answers.
inline constexpr route all[] = {
    {"/ws", local, any, none, upgrade, websocket},
    {"/ws", hosted, any, none, upgrade, websocket},
    {"/ws", local, any, none, whole, websocket_only},
    {"/ws/*", local, any, none, whole, websocket_only},
    {"/ws", hosted, any, none, whole, websocket_only},
    {"/ws/*", hosted, any, none, whole, websocket_only},

    {"/api/media", local, post, none, stream, media_upload},
    // The other mode's upload address, refused before its body is read.
    {"/api/r/{room}/media", local, post, none, stream, media_upload},
    {"/api/media", local, post, none, whole, media_upload},
    {"/api/backups", local, post, none, stream, backup_store},
    {"/api/backups", local, get, none, whole, backup_list},
    {"/api/backups/*", local, get, none, whole, backup_file},
    {"/api/info", local, get, none, whole, api_info},
    {"/api/state", local, get, none, whole, api_state},
    {"/api/live", local, get, none, whole, api_live},
    {"/api/live.json", local, get, none, whole, api_live},
    {"/api/live.xml", local, get, none, whole, api_live},
    {"/api", local, any, none, whole, open_command},
    {"/api/*", local, any, none, whole, open_command},
    {"/media/*", local, get, none, whole, media_file},
    {"/download", local, get, none, whole, download_page},
    {"/download/*", local, get, none, whole, download_file},
    {"*", local, get, none, whole, page},

    {"/api/r/{room}/media", hosted, post, control, stream, media_upload},
    {"/api/media", hosted, post, none, stream, media_upload},
    {"/api/rooms", hosted, post, none, whole, room_create},
    {"/api/r/{room}/info", hosted, get, control, whole, room_info},
    {"/api/r/{room}/rename", hosted, post, control, whole, room_rename},
    {"/api/r/{room}/rotate", hosted, post, control, whole, room_rotate},
    {"/api/r/{room}/media", hosted, post, control, whole, media_upload},
    // Any of the room's keys, the view key too: titles read what the screens show.
    {"/api/r/{room}/live", hosted, get, none, whole, api_live},
    {"/api/r/{room}/live.json", hosted, get, none, whole, api_live},
    {"/api/r/{room}/live.xml", hosted, get, none, whole, api_live},
    {"/api/r/{room}*", hosted, any, remote, whole, open_command},
    {"/api", hosted, any, none, whole, not_found},
    {"/api/*", hosted, any, none, whole, not_found},
    {"/media/*", hosted, get, none, whole, room_media_file},
    {"/download", hosted, get, none, whole, download_page},
    {"/download/*", hosted, get, none, whole, download_file},
    {"*", hosted, get, none, whole, room_page},
};
}  // namespace route_rows

inline constexpr std::string_view room_slot = "{room}";

struct route_match {
    route const* row;
    std::string_view room;  // what stands for "{room}", not checked yet
    std::string_view rest;  // what stands for the final "*"
};

// The part of `path` that `pattern` (without a final "*") takes, or none.
constexpr std::optional<route_match> match_pattern(std::string_view pattern, std::string_view path) {
    route_match found{nullptr, {}, {}};
    bool const open_end = pattern.ends_with('*');
    if (open_end) pattern.remove_suffix(1);
    if (auto const slot = pattern.find(room_slot); slot != std::string_view::npos) {
        if (!path.starts_with(pattern.substr(0, slot))) return std::nullopt;
        path.remove_prefix(slot);
        found.room = path.substr(0, path.find('/'));
        path.remove_prefix(found.room.size());
        pattern.remove_prefix(slot + room_slot.size());
    }
    if (!path.starts_with(pattern) || (!open_end && path.size() != pattern.size())) return std::nullopt;
    found.rest = path.substr(pattern.size());
    return found;
}

// The row that answers a request for `path` (without its query); an upgrade request
// matches the WebSocket rows only, a streamed body needs its row's method. Every other
// request matches a row: the last of each side takes any path.
constexpr std::optional<route_match> match_route(route_side side, std::string_view path, boost::beast::http::verb method,
                                                 bool upgrade = false) {
    for (route const& row : route_rows::all) {
        if (row.side != side || (row.body == route_body::upgrade) != upgrade) continue;
        if (row.body == route_body::stream && method != boost::beast::http::verb::post) continue;
        if (auto found = match_pattern(row.pattern, path)) {
            found->row = &row;
            return found;
        }
    }
    return std::nullopt;
}

constexpr bool takes_method(route const& row, boost::beast::http::verb method) {
    using boost::beast::http::verb;
    switch (row.methods) {
        case route_methods::get: return method == verb::get || method == verb::head;
        case route_methods::post: return method == verb::post;
        case route_methods::any: return true;
    }
    return false;
}

// The 405 of a row, for a method it does not take. The hosted API names the methods it
// takes; the local API says which in the message only, the pages say nothing more.
string_response method_refusal(route const& row, unsigned version, bool keep_alive);

}  // namespace corvela
