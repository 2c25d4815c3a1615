/*
 * Answers the HTTP requests about hosted rooms, and decides which pages and uploads a key opens. A
 * room request goes from path to id, then from bearer token to key kind, and reaches the store,
 * the hub or the media folder only once that kind is enough for the route. Key checks also touch
 * the room in the store, which counts as use when sweep looks for expired rooms. Uploads are
 * judged on their header alone, before any body is read. The ids, rests and tokens passed around
 * are views into the request, so they must not outlive it.
 */
#include "room_routes.hpp"

#include <fstream>
#include <sstream>

#include <boost/json.hpp>

#include "api_routes.hpp"
#include "ascii_case.hpp"
#include "file_response.hpp"
#include "media_files.hpp"
#include "static_files.hpp"
#include "static_path.hpp"

namespace corvela {

namespace fs = std::filesystem;
namespace http = boost::beast::http;
namespace json = boost::json;

namespace {

// One text for a missing, wrong, outdated or too weak key, so the answer does not tell which it
// was.
constexpr std::string_view refused_key = "Clé d'accès absente, invalide ou révoquée.";
// The clock given to the constructor must count in milliseconds for this window to be an hour.
constexpr std::int64_t hour_ms = 60 * 60 * 1000;

// What each key kind may do on HTTP.
enum class need { control, remote };

// A control key meets both needs and a remote key only need::remote. A view key meets neither: it
// is good for output pages alone, through the overload below.
bool grants(key_kind kind, need what) {
    return kind == key_kind::control || (what == need::remote && kind == key_kind::remote);
}

// For pages the kinds are nested: control opens every role, remote all but the control page, view
// the output page only.
bool grants(key_kind kind, page_role role) {
    switch (kind) {
        case key_kind::control: return true;
        case key_kind::remote: return role != page_role::control;
        case key_kind::view: return role == page_role::output;
    }
    // Reached only by a value outside the enum, which is refused.
    return false;
}

// The bearer token of an Authorization header, or empty.
std::string_view bearer_of(http::request_header<> const& head) {
    // Beast gives an empty value for an absent field, so a missing header ends at the size test
    // below.
    std::string_view value = head[http::field::authorization];
    std::string_view const scheme = "bearer ";
    // The value must be longer than the scheme and its space, so "Bearer " alone gives no token.
    // The scheme's case does not matter: "BEARER  abc " gives "abc" once the spaces are trimmed.
    if (value.size() <= scheme.size() || !equals_ignoring_case(value.substr(0, scheme.size()), scheme)) return {};
    value.remove_prefix(scheme.size());
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
    return value;
}

// Adds up the files lying directly in the folder, without going into subfolders. A folder that
// cannot be opened, for instance because it does not exist, counts as 0.
std::uint64_t folder_size(fs::path const& dir) {
    std::uint64_t total = 0;
    std::error_code ec;
    for (auto const& entry : fs::directory_iterator(dir, ec)) {
        std::error_code size_error;
        if (entry.is_regular_file(size_error)) {
            auto const size = entry.file_size(size_error);
            // A file that vanishes between the listing and this question is left out of the sum
            // instead of failing it.
            if (!size_error) total += size;
        }
    }
    return total;
}

// Rounded down to whole units: 1,572,864 bytes give "1".
std::string megabytes(std::uint64_t bytes) { return std::to_string(bytes / (1024 * 1024)); }

}  // namespace

// A sliding window for each address: its deque holds the times of accepted creations, oldest
// first. With a limit of 3 and creations at minutes 0, 10 and 20, a fourth at minute 30 is refused
// and one at minute 60 passes, because the first has just left the window.
bool creation_limiter::allow(boost::asio::ip::address const& client) {
    std::int64_t const now = now_();
    std::lock_guard lock(mutex_);
    // Addresses that created nothing for an hour are forgotten, so the map stays small.
    if (created_.size() > 4096)
        std::erase_if(created_, [&](auto const& entry) { return entry.second.back() <= now - hour_ms; });
    // Taken after the cleanup above, which may have erased this very client's entry; a reference
    // taken earlier would then dangle.
    auto& times = created_[client];
    while (!times.empty() && times.front() <= now - hour_ms) times.pop_front();
    // A refused attempt is not recorded, so trying again does not lengthen the wait.
    if (times.size() >= per_hour_) return false;
    times.push_back(now);
    return true;
}

// "/api/r/abcdefghijkl/info" gives the id "abcdefghijkl" and the rest "/info". Without a slash
// after the id the rest is empty. Both are views into `path`.
std::optional<room_path> parse_room_path(std::string_view path) {
    std::string_view const prefix = "/api/r/";
    if (!path.starts_with(prefix)) return std::nullopt;
    std::string_view rest = path.substr(prefix.size());
    auto const slash = rest.find('/');
    std::string_view const id = rest.substr(0, slash);
    if (!is_room_id(id)) return std::nullopt;
    return room_path{id, slash == std::string_view::npos ? std::string_view{} : rest.substr(slash)};
}

// The rest must match exactly: "/media/" or "/media/x" is not an upload. The method is left for
// the caller to check.
bool is_room_media_upload(std::string_view path) {
    auto const parsed = parse_room_path(path);
    return parsed && parsed->rest == "/media";
}

// For "/ws?x=1&room=abc" the answer is "abc". The first "room=" wins, percent escapes stay
// undecoded, and the id's form is not checked here.
std::string_view room_from_target(std::string_view target) {
    auto const question = target.find('?');
    if (question == std::string_view::npos) return {};
    std::string_view query = target.substr(question + 1);
    while (!query.empty()) {
        auto const amp = query.find('&');
        std::string_view const pair = query.substr(0, amp);
        if (pair.starts_with("room=")) return pair.substr(5);
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return {};
}

std::string cut_to_characters(std::string_view text, std::size_t limit) {
    std::size_t characters = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        // A character starts at every byte that is not a UTF-8 continuation byte.
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) {
            // The limit is tested only where a character starts, so the continuation bytes of the
            // last one kept still go in. With limit 1, "éa" passes both bytes of "é" and stops at
            // "a", never in the middle of a sequence.
            if (characters == limit) break;
            ++characters;
        }
        ++at;
    }
    return std::string(text.substr(0, at));
}

std::string with_cloud_marker(std::string_view index_html) {
    constexpr std::string_view marker = R"(<meta name="corvela-mode" content="cloud">)";
    std::string html(index_html);
    std::string lower = html;
    // Only ASCII letters change, byte for byte, so a position found in `lower` is the same
    // position in `html`. The copy serves the search alone; the page keeps its own case.
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    auto head = lower.find("<head");
    if (head != std::string::npos) {
        // Looking for the closing bracket separately lets the tag carry attributes.
        auto const end = lower.find('>', head);
        if (end != std::string::npos) return html.insert(end + 1, marker);
    }
    return html.insert(0, marker);
}

// The hub and the options are kept by reference and must outlive this object. The hourly room
// limit is read once, here, while the media limits and the expiry are read at each use. `now` is
// copied, not moved, because the limiter needs it too.
hosted_rooms::hosted_rooms(std::unique_ptr<room_store> store, relay_hub& hub, server_options const& options,
                           fs::path media_root, std::function<std::int64_t()> now)
    : store_(std::move(store)),
      hub_(hub),
      options_(options),
      media_root_(std::move(media_root)),
      now_(now),
      limiter_(options.rooms_per_hour, now) {}

// The room is touched for any valid key, before the caller has decided whether its kind is enough
// for the route.
std::optional<key_kind> hosted_rooms::valid_key(std::string_view id, http::request_header<> const& head) {
    std::string_view const key = bearer_of(head);
    if (key.empty()) return std::nullopt;
    auto const kind = store_->check_key(id, key);
    if (kind) store_->touch(id);
    return kind;
}

// The result has three cases: none refuses the page, true admits it with a revocable key, false
// admits it with the control key. A caller must therefore test for presence, not for truth. Unlike
// valid_key, this touches the room only once the role is granted.
std::optional<bool> hosted_rooms::page_access(std::string_view room, std::string_view key, page_role role) {
    if (!is_room_id(room) || key.empty()) return std::nullopt;
    auto const kind = store_->check_key(room, key);
    if (!kind || !grants(*kind, role)) return std::nullopt;
    store_->touch(room);
    return *kind != key_kind::control;
}

string_response hosted_rooms::handle(string_request const& request, std::string_view path,
                                     boost::asio::ip::address const& client) {
    unsigned const version = request.version();
    bool const keep_alive = request.keep_alive();
    auto fail = [&](http::status status, std::string_view message) {
        auto response = error_response(status, message, version, keep_alive);
        // HTTP asks every 401 to name the scheme to use, so it is added here for all the refusals
        // below.
        if (status == http::status::unauthorized) response.set(http::field::www_authenticate, "Bearer");
        return response;
    };
    auto method_not_allowed = [&](http::verb allowed) {
        auto response = fail(http::status::method_not_allowed, allowed == http::verb::get
                                                                   ? "Méthode non autorisée : utilisez GET."
                                                                   : "Méthode non autorisée : utilisez POST.");
        response.set(http::field::allow, allowed == http::verb::get ? "GET, HEAD, OPTIONS" : "POST, OPTIONS");
        return response;
    };
    // The room's name from the body: a text, cut to its limit; absent counts as empty.
    auto name_from = [&](bool required) -> std::variant<std::string, string_response> {
        auto parsed = body_object(request.body());
        if (auto* error = std::get_if<bad_request>(&parsed)) return fail(http::status::bad_request, error->message);
        json::value const* name = std::get<json::object>(parsed).if_contains("name");
        if (!name) {
            if (required) return fail(http::status::bad_request, "Champ « name » manquant.");
            return std::string();
        }
        if (!name->is_string()) return fail(http::status::bad_request, "Le champ « name » doit être un texte.");
        // A long name is shortened without an error: 100 characters become 80, and the answer to
        // the client shows the name as kept.
        return cut_to_characters(name->get_string(), room_name_limit);
    };

    if (path == "/api/rooms") {
        if (request.method() != http::verb::post) return method_not_allowed(http::verb::post);
        auto name = name_from(false);
        if (auto* refused = std::get_if<string_response>(&name)) return std::move(*refused);
        // Asked after the body has been read, so a malformed request does not use up one of the
        // client's creations.
        if (!limiter_.allow(client))
            return fail(http::status::too_many_requests,
                        "Trop d'espaces créés depuis cette connexion : réessayez dans une heure.");
        auto const made = store_->create(std::get<std::string>(name));
        // All three keys are given in clear here. A rotation answers with the remote and view keys
        // only, since its caller already holds the control key.
        json::object keys{{"control", made.keys.control}, {"remote", made.keys.remote}, {"view", made.keys.view}};
        return json_response(http::status::created,
                             json::serialize(json::object{{"id", made.room.id},
                                                          {"name", made.room.name},
                                                          {"gen", made.room.gen},
                                                          {"keys", std::move(keys)}}),
                             version, keep_alive);
    }

    auto const room = parse_room_path(path);
    if (!room) return fail(http::status::not_found, "Espace introuvable.");
    // The key is checked before the rest of the path is looked at, so a request without a valid
    // one gets the same 401 for any sub-path.
    auto const kind = valid_key(room->id, request);
    if (!kind) return fail(http::status::unauthorized, refused_key);
    auto require = [&](need what) { return grants(*kind, what); };

    if (room->rest == "/info") {
        if (request.method() != http::verb::get && request.method() != http::verb::head)
            return method_not_allowed(http::verb::get);
        // A valid remote or view key is told the same as a wrong one.
        if (!require(need::control)) return fail(http::status::unauthorized, refused_key);
        auto const record = store_->find(room->id);
        if (!record) return fail(http::status::unauthorized, refused_key);  // swept meanwhile
        auto response = json_response(
            http::status::ok,
            json::serialize(json::object{{"id", record->id}, {"name", record->name}, {"gen", record->gen}}), version,
            keep_alive);
        return response;
    }
    if (room->rest == "/rename") {
        if (request.method() != http::verb::post) return method_not_allowed(http::verb::post);
        if (!require(need::control)) return fail(http::status::unauthorized, refused_key);
        auto name = name_from(true);
        if (auto* refused = std::get_if<string_response>(&name)) return std::move(*refused);
        if (!store_->rename(room->id, std::get<std::string>(name))) return fail(http::status::unauthorized, refused_key);
        return json_response(http::status::ok, json::serialize(json::object{{"name", std::get<std::string>(name)}}),
                             version, keep_alive);
    }
    if (room->rest == "/rotate") {
        if (request.method() != http::verb::post) return method_not_allowed(http::verb::post);
        if (!require(need::control)) return fail(http::status::unauthorized, refused_key);
        // The store needs the control key itself, not just its kind, because the next remote and
        // view keys are derived from it.
        auto const keys = store_->rotate(room->id, bearer_of(request));
        if (!keys) return fail(http::status::unauthorized, refused_key);
        // The old derived keys stop here, on open sockets too.
        hub_.revoke_keys(room->id);
        auto const record = store_->find(room->id);
        return json_response(http::status::ok,
                             json::serialize(json::object{{"gen", record ? record->gen : 0},
                                                          {"keys", json::object{{"remote", keys->remote},
                                                                                {"view", keys->view}}}}),
                             version, keep_alive);
    }
    if (room->rest == "/media") return method_not_allowed(http::verb::post);  // a POST never reaches here
    // Every other sub-path is a remote action, so view keys stop here. The route below gets the
    // path without its room prefix, such as "/slide/next", and the id beside it.
    if (!require(need::remote)) return fail(http::status::unauthorized, refused_key);
    return handle_open_route(request, room->rest, hub_, now_(), room->id);
}

std::variant<upload_target, upload_refusal> hosted_rooms::upload(http::request_header<> const& head,
                                                                 std::string_view path) {
    auto refuse = [&](http::status status, std::string_view message) {
        // Keep-alive is off because the body is still unread: on a kept connection its bytes would
        // be taken for the next request.
        auto response = error_response(status, message, head.version(), false);
        if (status == http::status::unauthorized) response.set(http::field::www_authenticate, "Bearer");
        return upload_refusal{std::move(response), true};
    };
    auto const room = parse_room_path(path);
    if (!room || room->rest != "/media") return refuse(http::status::not_found, "Adresse inconnue.");
    auto const kind = valid_key(room->id, head);
    if (!kind || !grants(*kind, need::control)) return refuse(http::status::unauthorized, refused_key);

    // The id has passed is_room_id, so it holds only lowercase letters and digits and names one
    // folder directly under the root. The folder is made after the key check, so refused requests
    // leave none behind.
    fs::path const dir = media_root_ / std::string(room->id);
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return refuse(http::status::internal_server_error, "Écriture du média impossible.");
    std::uint64_t const used = folder_size(dir);
    // The comparison comes first because the values are unsigned: with a limit of 100 and 120
    // used, the subtraction would wrap to a huge share.
    std::uint64_t const left = used >= options_.room_media_limit_bytes ? 0 : options_.room_media_limit_bytes - used;
    std::string const full = "Espace plein : " + megabytes(options_.room_media_limit_bytes) +
                             " Mo de médias au plus par espace.";
    if (left == 0) return refuse(http::status::payload_too_large, full);
    // A declared length that fits the file limit but not the room's share is the room's
    // refusal; the file limit says its own.
    auto const length = head[http::field::content_length];
    // Without a declared length nothing is refused here, and the limit returned below is what
    // holds the upload to its share.
    if (!length.empty()) {
        std::uint64_t declared = 0;
        try {
            declared = std::stoull(std::string(length));
        } catch (...) {
            // A length that is no number, or too large for the type, skips the test below in the
            // same way.
            declared = 0;
        }
        // With 30 MB left and a file limit of 50 MB, a declared 40 MB is refused here, while 60 MB
        // goes on to meet the file limit.
        if (declared > left && declared <= options_.media_limit_bytes)
            return refuse(http::status::payload_too_large, full);
    }
    return upload_target{dir, std::min(left, options_.media_limit_bytes), "/media/" + std::string(room->id) + "/"};
}

http_response hosted_rooms::serve_media(string_request const& request, std::string_view rest) const {
    auto const slash = rest.find('/');
    std::string_view const id = rest.substr(0, slash);
    // `rest` is "ID/NAME"; a missing slash or a malformed id is answered as an unknown file,
    // before any path is built.
    if (slash == std::string_view::npos || !is_room_id(id))
        return error_response(http::status::not_found, "Média introuvable.", request.version(), request.keep_alive());
    return serve_media_file(request, rest.substr(slash + 1), media_root_ / std::string(id));
}

http_response hosted_rooms::serve_page(string_request const& request, std::string_view path,
                                       fs::path const& static_root) const {
    // Room addresses name no file, and /index.html must get the marker, so both skip the static
    // lookup. Elsewhere only no_file falls through to the entry page; any other verdict is left
    // for serve_static_file to answer.
    if (!path.starts_with("/r/") && path != "/index.html") {
        auto const resolved = resolve_under_root(static_root, path);
        if (resolved.verdict != path_verdict::no_file) return serve_static_file(request, path, static_root);
    }
    auto const index = resolve_under_root(static_root, "/index.html");
    if (index.verdict != path_verdict::file)
        return error_response(http::status::not_found, "Pages introuvables : le dossier --static n'a pas d'index.html.",
                              request.version(), request.keep_alive());
    // Read again for each request, so a replaced entry page shows without a restart.
    std::ifstream file(index.path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    string_response response{http::status::ok, request.version()};
    response.set(http::field::server, "corvela-server");
    response.set(http::field::content_type, "text/html; charset=utf-8");
    // As the file itself is served: asked again every time, so a new version is seen at once.
    response.set(http::field::cache_control, revalidate_cache);
    response.keep_alive(request.keep_alive());
    response.body() = with_cloud_marker(text.str());
    // Comes after the body is set, because it works out the Content-Length from it.
    response.prepare_payload();
    return response;
}

std::size_t hosted_rooms::sweep() {
    // The store forgets the rooms first, so their keys have stopped opening them by the time the
    // folders go.
    auto const removed = store_->sweep(options_.room_expiry);
    for (auto const& id : removed) {
        std::error_code ec;
        // A room without media is no error, and a folder that cannot be removed does not hold up
        // the others. The count returned is of rooms, not folders.
        fs::remove_all(media_root_ / id, ec);
    }
    return removed.size();
}

}  // namespace corvela
