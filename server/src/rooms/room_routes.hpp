#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <boost/asio/ip/address.hpp>
#include <boost/beast/http.hpp>

#include "http/http_response.hpp"
#include "http/route_table.hpp"
#include "media/media_upload.hpp"
#include "live/relay_hub.hpp"
#include "rooms/room_records.hpp"
#include "config/server_options.hpp"

namespace corvela {

// What an upload brings: a medium, or the local control room's copy of its library.
enum class upload_kind { medium, backup };

// Where an upload goes and how large it may be.
struct upload_target {
    std::filesystem::path dir;
    std::uint64_t limit;
    std::string url_prefix;  // the stored file's address is this and its name
    upload_settlement settle{};  // told what the upload stored, for the room's share
    upload_kind kind = upload_kind::medium;
};
using upload_choice = std::variant<upload_target, upload_refusal>;

// Whether a WebSocket page may join a room, decided from the hello's key.
struct page_admission {
    enum class verdict { admitted, refused, unavailable } outcome = verdict::refused;
    bool revocable = false;          // its key is one a key change revokes (remote, view)
    std::int64_t gen = 0;            // the room's generation the key was checked against
    std::optional<room_seed> seed{};  // the room as the other instances hold it, when it is not here yet
};

// The hosted service: rooms with keyed links. Each room has its records in the room
// records (one instance's SQLite, or the Redis of several), its media in a folder of its
// own (media_root/ID, served at /media/ID/NAME) and its own relay in the hub. Every answer
// about a room needs one of its keys: an unknown room and a wrong key get the same 401, so
// ids cannot be probed; a malformed id is a 404. Records that cannot be reached give 503.
//
// The calls that need the records answer through a handler, exactly once: inside the call
// with SQLite, later and from another thread with Redis.
class hosted_rooms {
public:
    hosted_rooms(std::unique_ptr<room_records> records, relay_hub& hub, server_options const& options,
                 std::filesystem::path media_root, std::function<std::int64_t()> now);

    using response_handler = std::function<void(string_response)>;
    // Every hosted /api/ call but the media upload, by its row of route_table.hpp.
    void handle(string_request const& request, std::string_view path, boost::asio::ip::address const& client,
                response_handler done);

    // A WebSocket page's hello: whether `key` lets a page of `role` into `room`.
    void admit_page(std::string room, std::string key, page_role role, std::function<void(page_admission)> done);

    // POST /api/r/ID/media, before its body is read: the room's folder and the share set
    // aside for it, or the refusal.
    void upload(boost::beast::http::request_header<> const& head, std::function<void(upload_choice)> done);

    // GET /media/ID/NAME.
    http_response serve_media(string_request const& request, std::string_view rest) const;
    // A page: the static file, or the entry page with the cloud marker for every other
    // path and for everything under /r/ID/.
    http_response serve_page(string_request const& request, std::string_view path,
                             std::filesystem::path const& static_root) const;

    // Deletes the rooms unused for longer than the expiry, with their media, and says how
    // many went; `done` runs after.
    void sweep(std::function<void()> done = {});

private:
    // A room call whose key is one of the room's: the row's method and key checks, then its handler.
    void answer_room(std::shared_ptr<string_request const> request, std::string id, std::string rest,
                     route const& row, key_kind kind, response_handler done);

    std::unique_ptr<room_records> records_;
    relay_hub& hub_;
    server_options const& options_;
    std::filesystem::path media_root_;
    std::function<std::int64_t()> now_;
};

// Whether a room key of `kind` may make a call that needs `need` (route_table.hpp).
bool grants(key_kind kind, key_need need);

// The value of `room` in a request target's query, as given.
std::string_view room_from_target(std::string_view target);

// `text` cut to at most `limit` characters (code points of its UTF-8).
std::string cut_to_characters(std::string_view text, std::size_t limit);

// The entry page with the meta element that switches the pages to cloud mode, put just
// after <head> (or first when there is none).
std::string with_cloud_marker(std::string_view index_html);

inline constexpr std::size_t room_name_limit = 80;

}  // namespace corvela
