// Hosted room calls of any method, path, key and body against one room held in memory:
// each call answers exactly once, with JSON the pages can read (XML for the live feed's
// XML form; a HEAD's body is dropped by the session), the same 401 for every
// refusal, and never the room's control key (unless the caller put it in a name).

#include <cstdint>
#include <string>
#include <string_view>

#include <boost/asio/io_context.hpp>
#include <boost/json.hpp>

#include "rooms/room_keys.hpp"
#include "rooms/room_records.hpp"
#include "rooms/room_routes.hpp"

namespace http = boost::beast::http;
namespace json = boost::json;

namespace {

// The records of one room whose control key is known; no storage, every answer inline.
class one_room_records final : public corvela::room_records {
public:
    one_room_records() {
        room_.id = "abcdefghijkl";
        room_.name = "Salle";
        control_ = corvela::make_control_key();
    }
    std::string const& id() const { return room_.id; }
    std::string const& control() const { return control_; }
    std::string const& name() const { return room_.name; }
    std::string key(corvela::key_kind kind) const {
        return kind == corvela::key_kind::control ? control_ : corvela::derive_key(control_, kind, room_.gen);
    }

    void create(std::string name, handler<corvela::created_room> done) override {
        corvela::created_room made;
        made.room = {"mnopqrstuvwx", std::move(name), 0, 0};
        made.keys.control = corvela::make_control_key();
        made.keys.remote = corvela::derive_key(made.keys.control, corvela::key_kind::remote, 0);
        made.keys.view = corvela::derive_key(made.keys.control, corvela::key_kind::view, 0);
        done(made);
    }
    void find(std::string id, handler<std::optional<corvela::room_record>> done) override {
        done(id == room_.id ? std::optional(room_) : std::nullopt);
    }
    void check_key(std::string id, std::string key, bool, handler<std::optional<corvela::checked_key>> done) override {
        if (id != room_.id) return done(std::optional<corvela::checked_key>());
        auto const kind = corvela::matching_kind(key, corvela::hash_key(control_),
                                                 corvela::hash_key(this->key(corvela::key_kind::remote)),
                                                 corvela::hash_key(this->key(corvela::key_kind::view)));
        done(kind ? std::optional(corvela::checked_key{*kind, room_.gen}) : std::nullopt);
    }
    void rename(std::string id, std::string name, handler<bool> done) override {
        if (id == room_.id) room_.name = std::move(name);
        done(id == room_.id);
    }
    void rotate(std::string id, std::string control_key, handler<std::optional<corvela::rotated_keys>> done) override {
        if (id != room_.id || control_key != control_) return done(std::optional<corvela::rotated_keys>());
        ++room_.gen;
        done(std::optional(corvela::rotated_keys{
            {{}, key(corvela::key_kind::remote), key(corvela::key_kind::view)}, room_.gen}));
    }
    void count_creation(boost::asio::ip::address, handler<bool> done) override { done(true); }
    void reserve_media(std::string, std::uint64_t wanted, std::uint64_t, handler<std::uint64_t> done) override {
        done(wanted);
    }
    void release_media(std::string, std::uint64_t) override {}
    void sweep(std::chrono::milliseconds, handler<std::vector<std::string>> done) override { done({}); }

private:
    corvela::room_record room_;
    std::string control_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    static boost::asio::io_context io;
    static corvela::relay_hub hub(1000, io, 1);
    static corvela::server_options const options = [] {
        corvela::server_options o;
        o.hosted = true;
        return o;
    }();
    static auto* records = new one_room_records;  // owned by the rooms below
    static corvela::hosted_rooms rooms(std::unique_ptr<corvela::room_records>(records), hub, options,
                                       "/nonexistent/corvela-fuzz-media", [] { return std::int64_t{1}; });
    if (size < 1) return 0;
    // First byte: the method (low bits) and the key (high bits); then "path\nbody", the
    // path under /api/ with '@' standing for the room's id.
    http::verb const methods[] = {http::verb::get, http::verb::post, http::verb::head, http::verb::put,
                                  http::verb::delete_, http::verb::options};
    http::verb const method = methods[(data[0] & 7) % std::size(methods)];
    std::string_view const input(reinterpret_cast<char const*>(data + 1), size - 1);
    auto const newline = input.find('\n');
    std::string path = "/api/" + std::string(input.substr(0, newline));
    std::string_view const body = newline == std::string_view::npos ? std::string_view{} : input.substr(newline + 1);
    for (auto at = path.find('@'); at != std::string::npos; at = path.find('@', at + records->id().size()))
        path.replace(at, 1, records->id());

    corvela::string_request request{method, path, 11};
    switch (data[0] >> 5) {
        case 0: break;
        case 1: request.set(http::field::authorization, "Bearer " + records->key(corvela::key_kind::control)); break;
        case 2: request.set(http::field::authorization, "Bearer " + records->key(corvela::key_kind::remote)); break;
        case 3: request.set(http::field::authorization, "Bearer " + records->key(corvela::key_kind::view)); break;
        case 4: request.set(http::field::authorization, "Bearer c_" + std::string(32, 'A')); break;
        default: request.set(http::field::authorization, std::string(body.substr(0, 64))); break;
    }
    request.body() = std::string(body);
    request.prepare_payload();

    int answers = 0;
    rooms.handle(request, path, boost::asio::ip::make_address("2001:db8::1"), [&](corvela::string_response response) {
        ++answers;
        // The session drops a HEAD answer's body, which some routes leave empty themselves;
        // the live feed's XML form is the one answer not in JSON.
        bool const bodiless = method == http::verb::head && response.result() == http::status::ok;
        if (!bodiless && response[http::field::content_type].starts_with("application/xml")) {
            if (!response.body().starts_with("<?xml")) __builtin_trap();
        } else if (!bodiless) {
            boost::system::error_code ec;
            (void)json::parse(response.body(), ec);
            if (ec) __builtin_trap();
        }
        if (response.result() == http::status::unauthorized) {
            static std::string const refusal = response.body();
            if (response[http::field::www_authenticate] != "Bearer" || response.body() != refusal) __builtin_trap();
        }
        // A name is answered as given, so only a key no name or body holds is a leak.
        auto const holds_key = [&](std::string_view text) { return text.find(records->control()) != text.npos; };
        if (holds_key(response.body()) && !holds_key(body) && !holds_key(records->name())) __builtin_trap();
    });
    if (answers != 1) __builtin_trap();
    io.poll();  // the hub's deliveries to its (empty) shards
    io.restart();
    return 0;
}
