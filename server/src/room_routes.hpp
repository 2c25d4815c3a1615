#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include <boost/asio/ip/address.hpp>
#include <boost/beast/http.hpp>

#include "http_response.hpp"
#include "media_upload.hpp"
#include "relay_hub.hpp"
#include "room_store.hpp"
#include "server_options.hpp"

namespace corvela {

// How many rooms each client address created within the last hour.
class creation_limiter {
public:
    creation_limiter(std::size_t per_hour, std::function<std::int64_t()> now)
        : per_hour_(per_hour), now_(std::move(now)) {}
    // Counts one creation and says whether it is allowed.
    bool allow(boost::asio::ip::address const& client);

private:
    std::size_t per_hour_;
    std::function<std::int64_t()> now_;
    std::mutex mutex_;
    std::unordered_map<boost::asio::ip::address, std::deque<std::int64_t>> created_;
};

// Where an upload goes and how large it may be.
struct upload_target {
    std::filesystem::path dir;
    std::uint64_t limit;
    std::string url_prefix;  // the stored file's address is this and its name
};

// The hosted service: rooms with keyed links. Each room has its records in the store,
// its media in a folder of its own (media_root/ID, served at /media/ID/NAME) and its own
// relay in the hub. Every answer about a room needs one of its keys: an unknown room and
// a wrong key get the same 401, so ids cannot be probed; a malformed id is a 404.
class hosted_rooms {
public:
    hosted_rooms(std::unique_ptr<room_store> store, relay_hub& hub, server_options const& options,
                 std::filesystem::path media_root, std::function<std::int64_t()> now);

    // POST /api/rooms and everything under /api/r/ (the media upload aside).
    string_response handle(string_request const& request, std::string_view path,
                           boost::asio::ip::address const& client);

    // A WebSocket page's hello: whether `key` lets a page of `role` into `room`, and then
    // whether its key is one a key change revokes (remote, view).
    std::optional<bool> page_access(std::string_view room, std::string_view key, page_role role);

    // POST /api/r/ID/media, before its body is read: the room's folder and what is left of
    // its share, or the refusal.
    std::variant<upload_target, upload_refusal> upload(boost::beast::http::request_header<> const& head,
                                                       std::string_view path);

    // GET /media/ID/NAME.
    http_response serve_media(string_request const& request, std::string_view rest) const;
    // A page: the static file, or the entry page with the cloud marker for every other
    // path and for everything under /r/ID/.
    http_response serve_page(string_request const& request, std::string_view path,
                             std::filesystem::path const& static_root) const;

    // Deletes the rooms unused for longer than the expiry, with their media; answers
    // how many went.
    std::size_t sweep();

    room_store& store() { return *store_; }

private:
    std::optional<key_kind> valid_key(std::string_view id, boost::beast::http::request_header<> const& head);

    std::unique_ptr<room_store> store_;
    relay_hub& hub_;
    server_options const& options_;
    std::filesystem::path media_root_;
    std::function<std::int64_t()> now_;
    creation_limiter limiter_;
};

// The room id of /api/r/ID/…, and the rest of the path after it; none when the path
// is not under /api/r/ or the id is malformed.
struct room_path {
    std::string_view id;
    std::string_view rest;  // "/info", "/slide/next"…
};
std::optional<room_path> parse_room_path(std::string_view path);
bool is_room_media_upload(std::string_view path);

// The value of `room` in a request target's query, as given.
std::string_view room_from_target(std::string_view target);

// `text` cut to at most `limit` characters (code points of its UTF-8).
std::string cut_to_characters(std::string_view text, std::size_t limit);

// The entry page with the meta element that switches the pages to cloud mode, put just
// after <head> (or first when there is none).
std::string with_cloud_marker(std::string_view index_html);

inline constexpr std::size_t room_name_limit = 80;

}  // namespace corvela
