/*
 * Answers what concerns hosted rooms: their API calls, the admission of pages, uploads, media,
 * entry pages and the clearing of unused rooms. A room call goes through handle, which matches its
 * row and has the records check its key, then through answer_room, which settles the method, the
 * kind of key and the row's own work. Admission and uploads make the same key check on paths of
 * their own. Handlers given to the records may run after the call that passed them has returned,
 * so they own copies of what they need, and those that capture `this` need the object to outlive
 * them.
 */
#include "rooms/room_routes.hpp"

#include <charconv>
#include <fstream>
#include <iostream>
#include <sstream>

#include <boost/json.hpp>

#include "live/api_routes.hpp"
#include "live/live_feed.hpp"
#include "http/ascii_case.hpp"
#include "http/file_response.hpp"
#include "media/media_files.hpp"
#include "http/static_files.hpp"
#include "http/static_path.hpp"

namespace corvela {

namespace fs = std::filesystem;
namespace http = boost::beast::http;
namespace json = boost::json;

namespace {

// One text for a missing key, a wrong one, one of too low a kind and a room that has gone
// meanwhile, so that the answer does not tell which it was.
constexpr std::string_view refused_key = "Clé d'accès absente, invalide ou révoquée.";
constexpr std::string_view unavailable_text = "Service momentanément indisponible, réessayez dans un instant.";

// What a page may be with a given key. The remote case is written as an exclusion, so a role added
// to page_role is open to remote keys at once, while the view case names its roles and keeps a new
// one out.
bool grants(key_kind kind, page_role role) {
    switch (kind) {
        case key_kind::control: return true;
        case key_kind::remote: return role != page_role::control;
        // The view key reads the feed, as outputs read the state.
        case key_kind::view: return role == page_role::output || role == page_role::feed;
    }
    // Reached only by a value outside the cases above: it opens nothing.
    return false;
}

// The bearer token of an Authorization header, or empty.
std::string_view bearer_of(http::request_header<> const& head) {
    // The result is a view into the header's own storage: callers copy it into a string before
    // they start anything that may outlive the request.
    std::string_view value = head[http::field::authorization];
    std::string_view const scheme = "bearer ";
    // The length is tested before the prefix is cut off, and with <=, so a header that holds the
    // scheme alone gives an empty token. "Bearer abc" is 10 characters against the scheme's 7 and
    // leaves "abc".
    if (value.size() <= scheme.size() || !equals_ignoring_case(value.substr(0, scheme.size()), scheme)) return {};
    value.remove_prefix(scheme.size());
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
    return value;
}

// Whole units of 1024 * 1024 bytes, rounded down: 1572864 bytes, one and a half, gives "1".
std::string megabytes(std::uint64_t bytes) { return std::to_string(bytes / (1024 * 1024)); }

}  // namespace

// Control passes wherever remote does, and a view key passes only where the need is none. For a
// room's row even that means a valid key, since handle has checked it before answer_room asks
// this.
bool grants(key_kind kind, key_need need) {
    switch (need) {
        case key_need::none: return true;
        case key_need::remote: return kind == key_kind::control || kind == key_kind::remote;
        case key_need::control: return kind == key_kind::control;
    }
    return false;
}

// The first pair that starts with "room=" wins: "/x?a=1&room=p&room=q" gives "p". Nothing is
// percent-decoded, a missing room and an empty one both give an empty view, and the view points
// into `target`.
std::string_view room_from_target(std::string_view target) {
    auto const question = target.find('?');
    if (question == std::string_view::npos) return {};
    std::string_view query = target.substr(question + 1);
    while (!query.empty()) {
        auto const amp = query.find('&');
        // Without another '&', amp is npos and substr takes the whole remainder, which is how the
        // last pair is read.
        std::string_view const pair = query.substr(0, amp);
        if (pair.starts_with("room=")) return pair.substr(5);
        if (amp == std::string_view::npos) break;
        // amp is an index inside the query, so amp + 1 is at most its size: a trailing '&' leaves
        // the query empty and ends the loop.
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
            // The limit is tested where a character starts, not where one ends, so the
            // continuation bytes of the last one kept are still taken. "été" with a limit of 1
            // passes both bytes of "é", stops at "t" and gives 2 bytes, never half a character.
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
    // Only A to Z change, each byte for one byte ('H' is 72 and becomes 104), so a position found
    // in `lower` is the same position in `html`. A conversion that changed lengths would put the
    // marker in the wrong place.
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    auto head = lower.find("<head");
    if (head != std::string::npos) {
        // Searched from the tag's start, so that attributes are passed over: the marker goes after
        // the '>' that closes the tag.
        auto const end = lower.find('>', head);
        if (end != std::string::npos) return html.insert(end + 1, marker);
    }
    // Also the way out when the tag is found but no '>' follows it.
    return html.insert(0, marker);
}

namespace {

// The answers of one request, made from its version and keep-alive only, so that they can
// be made after the request is gone.
struct answers {
    unsigned version;
    bool keep_alive;

    // The headers that go with a status are set here once, so a 401 names its scheme and a 503 its
    // delay whichever caller asks for it.
    string_response fail(http::status status, std::string_view message) const {
        auto response = error_response(status, message, version, keep_alive);
        if (status == http::status::unauthorized) response.set(http::field::www_authenticate, "Bearer");
        // Redis is found again within seconds (server_options: redis_retry_delay_max).
        if (status == http::status::service_unavailable) response.set(http::field::retry_after, "2");
        return response;
    }
    string_response unavailable() const { return fail(http::status::service_unavailable, unavailable_text); }
    string_response refused() const { return fail(http::status::unauthorized, refused_key); }
    string_response method_refused(route const& row) const { return method_refusal(row, version, keep_alive); }
    string_response json(std::string body) const {
        return json_response(http::status::ok, std::move(body), version, keep_alive);
    }
    // The room's name from the body: a text, cut to its limit; absent counts as empty.
    std::variant<std::string, string_response> name_from(std::string const& body, bool required) const {
        // The result is either the name or a finished 400, so callers test for the response before
        // they take the string.
        auto parsed = body_object(body);
        if (auto* error = std::get_if<bad_request>(&parsed)) return fail(http::status::bad_request, error->message);
        json::value const* name = std::get<json::object>(parsed).if_contains("name");
        if (!name) {
            if (required) return fail(http::status::bad_request, "Champ « name » manquant.");
            return std::string();
        }
        // A JSON null is present but no string: it is refused even where the name may be left out.
        if (!name->is_string()) return fail(http::status::bad_request, "Le champ « name » doit être un texte.");
        // A longer name is shortened without an error: of 100 characters the first 80 are kept. An
        // empty text passes, even when the field is required.
        return cut_to_characters(name->get_string(), room_name_limit);
    }
};

// Null when the records could not be reached, otherwise a pointer into `answer`, valid as long as
// that is. With an optional or a bool inside there are two questions to ask in order: whether the
// records answered, then what they said.
template <class T>
T const* answered(records_answer<T> const& answer) {
    return std::get_if<T>(&answer);
}

}  // namespace

// The records are owned, while the hub and the options are held by reference and must outlive this
// object.
hosted_rooms::hosted_rooms(std::unique_ptr<room_records> records, relay_hub& hub, server_options const& options,
                           fs::path media_root, std::function<std::int64_t()> now)
    : records_(std::move(records)), hub_(hub), options_(options), media_root_(std::move(media_root)), now_(now) {}

void hosted_rooms::admit_page(std::string room, std::string key, page_role role,
                              std::function<void(page_admission)> done) {
    // A default page_admission is a refusal, so `done({})` refuses here and below. A malformed id
    // or an empty key never reaches the records.
    if (!is_room_id(room) || key.empty()) return done({});
    // Read once, before the check: it allows an answer from memory while the records are down, and
    // later decides whether a seed is fetched. The pages already here thus keep company with new
    // ones during an outage.
    bool const here = hub_.holds(room);
    records_->check_key(room, key, here, [this, room, role, here, done = std::move(done)](auto answer) {
        if (!answered(answer)) return done({page_admission::verdict::unavailable});
        auto const checked = *answered(answer);
        if (!checked) return done({});
        // Learnt before the role is judged: a valid key of the wrong kind still brings the room's
        // generation.
        hub_.learn_generation(room, checked->gen);
        if (!grants(checked->kind, role)) return done({});
        page_admission admitted{page_admission::verdict::admitted, checked->kind != key_kind::control, checked->gen};
        relay_bus* bus = hub_.bus();
        // No seed is needed when the room is already held here, and none can be had without a
        // working bus. The page is admitted all the same, with `seed` left empty.
        if (here || !bus || !bus->available()) return done(std::move(admitted));
        // The first page of the room here: its welcome carries what the others hold.
        bus->fetch_seed(room, [admitted, done](std::optional<room_seed> seed) mutable {
            // An empty seed does not turn the page away either.
            admitted.seed = std::move(seed);
            done(std::move(admitted));
        });
    });
}

void hosted_rooms::handle(string_request const& request, std::string_view path,
                          boost::asio::ip::address const& client, response_handler done) {
    answers const answer{request.version(), request.keep_alive()};
    auto const match = match_route(route_side::hosted, path, request.method());
    // The reference goes into the key handler below, which may run after this call has returned,
    // so the row must stay alive independently of `match`.
    route const& row = *match->row;

    if (row.handler == route_handler::not_found) return done(answer.fail(http::status::not_found, "Adresse inconnue."));
    if (row.handler == route_handler::room_create) {
        if (!takes_method(row, request.method())) return done(answer.method_refused(row));
        // Checked before the creation is counted, so a body that is refused uses up nothing of the
        // client's hourly limit.
        auto name = answer.name_from(request.body(), false);
        if (auto* refused = std::get_if<string_response>(&name)) return done(std::move(*refused));
        // The room is created only inside this handler, so no record exists before the limit has
        // been passed.
        records_->count_creation(client, [this, answer, name = std::get<std::string>(name),
                                          done = std::move(done)](records_answer<bool> allowed) mutable {
            if (!answered(allowed)) return done(answer.unavailable());
            if (!*answered(allowed))
                return done(answer.fail(http::status::too_many_requests,
                                        "Trop d'espaces créés depuis cette connexion : réessayez dans une heure."));
            records_->create(std::move(name), [answer, done](records_answer<created_room> made_answer) {
                auto const* made = answered(made_answer);
                if (!made) return done(answer.unavailable());
                // The control key is handed out here; neither room_info nor a rotation returns it.
                json::object keys{{"control", made->keys.control}, {"remote", made->keys.remote},
                                  {"view", made->keys.view}};
                auto response = json_response(http::status::created,
                                              json::serialize(json::object{{"id", made->room.id},
                                                                           {"name", made->room.name},
                                                                           {"gen", made->room.gen},
                                                                           {"keys", std::move(keys)}}),
                                              answer.version, answer.keep_alive);
                done(std::move(response));
            });
        });
        return;
    }

    // Every other row is a room's: its id, then one of its keys, then what the row asks.
    if (!is_room_id(match->room)) return done(answer.fail(http::status::not_found, "Espace introuvable."));
    // An own string, since bearer_of gives a view into the request and the check may outlast it.
    std::string key(bearer_of(request));
    if (key.empty()) return done(answer.refused());
    // What follows may run after the session moved on to other work: it keeps its own copy.
    auto kept = std::make_shared<string_request const>(request);
    // Copies for the handler, which may run when `path` and `match` are gone.
    std::string id(match->room), rest(match->rest);
    bool const here = hub_.holds(id);
    records_->check_key(id, std::move(key), here,
                        [this, kept, id, rest, &row, answer, done = std::move(done)](auto checked) mutable {
                            if (!answered(checked)) return done(answer.unavailable());
                            auto const valid = *answered(checked);
                            if (!valid) return done(answer.refused());
                            // Done for any valid key, before answer_room looks at the method or
                            // the kind.
                            hub_.learn_generation(id, valid->gen);
                            // The captures can be moved out because the records call a handler
                            // exactly once.
                            answer_room(std::move(kept), std::move(id), std::move(rest), row, valid->kind,
                                        std::move(done));
                        });
}

void hosted_rooms::answer_room(std::shared_ptr<string_request const> request, std::string id, std::string rest,
                               route const& row, key_kind kind, response_handler done) {
    answers const answer{request->version(), request->keep_alive()};
    // The method comes before the kind of key: a view key with a wrong method gets the method
    // refusal, not a 401.
    if (!takes_method(row, request->method())) return done(answer.method_refused(row));
    if (!grants(kind, row.key)) return done(answer.refused());

    switch (row.handler) {
        case route_handler::room_info:
            return records_->find(id, [this, answer, done](records_answer<std::optional<room_record>> found) {
                if (!answered(found)) return done(answer.unavailable());
                auto const& record = *answered(found);
                if (!record) return done(answer.refused());  // swept meanwhile
                hub_.learn_generation(record->id, record->gen);
                done(answer.json(
                    json::serialize(json::object{{"id", record->id}, {"name", record->name}, {"gen", record->gen}})));
            });
        case route_handler::room_rename: {
            auto name = answer.name_from(request->body(), true);
            if (auto* refused = std::get_if<string_response>(&name)) return done(std::move(*refused));
            // Kept for the answer, which gives back the name as it was cut, not as it was sent.
            std::string const new_name = std::get<std::string>(name);
            return records_->rename(id, new_name, [answer, new_name, done](records_answer<bool> renamed) {
                if (!answered(renamed)) return done(answer.unavailable());
                // False means that the room went after its key was checked: the same 401 as for a
                // wrong key.
                if (!*answered(renamed)) return done(answer.refused());
                done(answer.json(json::serialize(json::object{{"name", new_name}})));
            });
        }
        case route_handler::room_rotate: {
            // rotate compares the control key itself, so the key is read again from the kept
            // request; the kind found earlier is not enough for it.
            std::string const control_key(bearer_of(*request));
            return records_->rotate(id, control_key,
                                    [this, id, answer, done](records_answer<std::optional<rotated_keys>> rotated) {
                                        if (!answered(rotated)) return done(answer.unavailable());
                                        auto const& result = *answered(rotated);
                                        if (!result) return done(answer.refused());
                                        // The old derived keys stop here, on open sockets too, on every instance.
                                        hub_.revoke_keys(id);
                                        hub_.learn_generation(id, result->gen);
                                        done(answer.json(json::serialize(
                                            json::object{{"gen", result->gen},
                                                         {"keys", json::object{{"remote", result->keys.remote},
                                                                               {"view", result->keys.view}}}})));
                                    });
        }
        // Needs neither the records nor the bus: the answer is made inside this call, from the
        // hub.
        case route_handler::open_command: return done(handle_open_route(*request, rest, hub_, now_(), id));
        case route_handler::api_live: {
            relay_bus* bus = hub_.bus();
            // The hub's own record serves when the room is held here, and also when there is no
            // working bus to ask for another.
            if (hub_.holds(id) || !bus || !bus->available())
                return done(live_response(*request, row.pattern, hub_.live_record(id)));
            // No page of the room here: its show is what the other instances keep.
            return bus->fetch_seed(id, [this, request, &row, id, done = std::move(done)](std::optional<room_seed> seed) {
                // Without a seed, or with one that carries no state, the answer falls back to the
                // hub's record rather than to an error.
                if (!seed || !seed->state) return done(live_response(*request, row.pattern, hub_.live_record(id)));
                // The seed stands in for local pages: whether it names a control instance is
                // passed on to the feed record.
                bool const control = !newest_control_instance(seed->remote).empty();
                done(live_response(*request, row.pattern, feed_record(seed->state->state, {control}, now_())));
            });
        }
        default:
            // An upload's body is streamed (upload): a request that reaches here is read whole.
            return done(answer.method_refused(row));
    }
}

// Decides from the header alone, in this order: row and id, key, folder, then a reservation in the
// room's share. The reservation comes last so that no earlier refusal has anything to give back.
void hosted_rooms::upload(http::request_header<> const& head, std::function<void(upload_choice)> done) {
    unsigned const version = head.version();
    auto refuse = [version](http::status status, std::string_view message) -> upload_choice {
        // Keep-alive is false because the body has not been read: its bytes would otherwise be
        // taken for the next request on the connection.
        answers const answer{version, false};
        return upload_refusal{answer.fail(status, message), true};
    };
    std::string_view const target = head.target();
    auto const match = match_route(route_side::hosted, target.substr(0, target.find('?')), head.method());
    if (match->row->body != route_body::stream || !is_room_id(match->room))
        return done(refuse(http::status::not_found, "Adresse inconnue."));
    route const& row = *match->row;
    std::string key(bearer_of(head));
    if (key.empty()) return done(refuse(http::status::unauthorized, refused_key));
    // The file limit refuses a longer declared body itself; what fits it asks the room's share.
    std::optional<std::uint64_t> declared;
    if (auto const length = head[http::field::content_length]; !length.empty()) {
        std::uint64_t value = 0;
        auto const [end, ec] = std::from_chars(length.data(), length.data() + length.size(), value);
        // The number must fill the whole field: "12x" stops early and an overflow sets ec, and
        // both leave `declared` empty, as if no length had been given.
        if (ec == std::errc{} && end == length.data() + length.size()) declared = value;
    }
    std::string id(match->room);
    // Never answered from memory, unlike the other two checks: the reservation that follows needs
    // the records in any case.
    records_->check_key(id, std::move(key), false, [this, id, &row, declared, refuse, done = std::move(done)](auto checked) {
        if (!answered(checked)) return done(refuse(http::status::service_unavailable, unavailable_text));
        auto const valid = *answered(checked);
        if (!valid || !grants(valid->kind, row.key))
            return done(refuse(http::status::unauthorized, refused_key));
        fs::path const dir = media_root_ / id;
        std::error_code ec;
        // A folder that already exists is no error, so this runs for every upload and not just the
        // room's first.
        fs::create_directories(dir, ec);
        if (ec) return done(refuse(http::status::internal_server_error, "Écriture du média impossible."));
        std::uint64_t const file_limit = options_.media_limit_bytes;
        // Must match the form that serve_media takes apart, the id up to the first slash and then
        // the name.
        std::string const prefix = "/media/" + id + "/";
        // Nothing is reserved on this path, so the target carries no settlement.
        if (declared && *declared > file_limit) return done(upload_target{dir, file_limit, prefix});
        // With no declared length the whole file limit is asked for, as the size is known only
        // once the body has come.
        std::uint64_t const wanted = declared.value_or(file_limit);
        records_->reserve_media(id, wanted, options_.room_media_limit_bytes,
                                [this, id, dir, prefix, declared, wanted, file_limit, refuse,
                                 done](records_answer<std::uint64_t> reserved) {
                                    if (!answered(reserved))
                                        return done(refuse(http::status::service_unavailable, unavailable_text));
                                    std::uint64_t const granted = *answered(reserved);
                                    std::string const full = "Espace plein : " +
                                                             megabytes(options_.room_media_limit_bytes) +
                                                             " Mo de médias au plus par espace.";
                                    // A part of the share is enough only when the length is
                                    // unknown. With 30 MB left, a declared 50 MB is refused and
                                    // the 30 are given back, while an undeclared upload goes on
                                    // with 30 MB as its limit.
                                    if (granted == 0 || (declared && granted < wanted)) {
                                        records_->release_media(id, granted);
                                        return done(refuse(http::status::payload_too_large, full));
                                    }
                                    // A plain pointer, used when the upload ends: the records, and
                                    // so this object, must still exist then.
                                    room_records* records = records_.get();
                                    upload_settlement settle = [records, id, granted](std::uint64_t stored) {
                                        // Guards the unsigned subtraction: 30 granted and 12
                                        // stored gives back 18, and a stored size above the grant
                                        // gives back 0 instead of wrapping round to a huge number.
                                        records->release_media(id, granted > stored ? granted - stored : 0);
                                    };
                                    done(upload_target{dir, std::min(granted, file_limit), prefix, std::move(settle)});
                                });
    });
}

http_response hosted_rooms::serve_media(string_request const& request, std::string_view rest) const {
    auto const slash = rest.find('/');
    std::string_view const id = rest.substr(0, slash);
    // Without a slash there is no file name, so "ID" alone is a 404 like a malformed id.
    if (slash == std::string_view::npos || !is_room_id(id))
        return error_response(http::status::not_found, "Média introuvable.", request.version(), request.keep_alive());
    return serve_media_file(request, rest.substr(slash + 1), media_root_ / std::string(id));
}

http_response hosted_rooms::serve_page(string_request const& request, std::string_view path,
                                       fs::path const& static_root) const {
    // The entry page asked for by name skips the static branch, which would serve it without the
    // marker.
    if (!path.starts_with("/r/") && path != "/index.html") {
        auto const resolved = resolve_under_root(static_root, path);
        // Only a path with no file falls through to the entry page; any other verdict is left to
        // serve_static_file to answer.
        if (resolved.verdict != path_verdict::no_file) return serve_static_file(request, path, static_root);
    }
    auto const index = resolve_under_root(static_root, "/index.html");
    if (index.verdict != path_verdict::file)
        return error_response(http::status::not_found, "Pages introuvables : le dossier --static n'a pas d'index.html.",
                              request.version(), request.keep_alive());
    // Read whole into memory because the marker changes its content and length.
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
    // After the body is set, since the Content-Length is taken from it, marker included.
    response.prepare_payload();
    return response;
}

void hosted_rooms::sweep(std::function<void()> done) {
    // The records go first and name the rooms whose folders may be deleted. The handler copies the
    // root instead of capturing `this`.
    records_->sweep(options_.room_expiry, [root = media_root_, done](records_answer<std::vector<std::string>> swept) {
        if (auto const* removed = answered(swept)) {
            for (auto const& id : *removed) {
                std::error_code ec;
                // With an error code instead of an exception, a folder that cannot be removed does
                // not stop the others, and a room that never had media is no error.
                fs::remove_all(root / id, ec);
            }
            // Counts the rooms the records removed, not the folders deleted.
            if (!removed->empty())
                std::cerr << "corvela-server : " << removed->size() << " espace(s) inutilisé(s) supprimé(s)"
                          << std::endl;
        } else {
            std::cerr << "corvela-server : nettoyage des espaces reporté au prochain passage (enregistrements inaccessibles)" << std::endl;
        }
        // Runs after a failed pass too, so a caller waiting for the end is always told.
        if (done) done();
    });
}

}  // namespace corvela
