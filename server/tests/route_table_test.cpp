// The one route table without sockets: which row a request reaches, and the rule of what
// each key kind may call in a hosted room, answered by the hosted rooms themselves over
// SQLite records in a temporary folder.

#include <gtest/gtest.h>

#include "file_test_support.hpp"
#include "http/route_table.hpp"
#include "rooms/room_routes.hpp"
#include "sqlite/room_store.hpp"
#include "sqlite/sqlite_room_records.hpp"

namespace {

namespace http = boost::beast::http;
using corvela::route_body;
using corvela::route_handler;
using corvela::route_side;

TEST(RouteTable, EachRequestReachesItsRow) {
    struct row {
        route_side side;
        http::verb method;
        char const* path;
        // Whether the request asks to become a WebSocket; the same GET /ws reaches a different row
        // with and without it.
        bool upgrade;
        route_handler handler;
        route_body body;
    };
    using enum route_side;
    using enum route_handler;
    using enum route_body;
    // The method can change the row or just the body: POST /api/media streams, GET on the same
    // path is read whole. Prefixes end at a slash, so /api is a command but /apifoo a page, and
    // /downloads is not /download. On the hosted side the local state and backup paths reach a
    // not_found row, which is a match and not an empty result.
    row const rows[] = {
        {local, http::verb::get, "/ws", true, websocket, upgrade},
        {local, http::verb::get, "/ws", false, websocket_only, whole},
        {local, http::verb::get, "/ws/x", false, websocket_only, whole},
        {local, http::verb::post, "/api/media", false, media_upload, stream},
        {local, http::verb::get, "/api/media", false, media_upload, whole},
        {local, http::verb::post, "/api/r/abcdefghij12/media", false, media_upload, stream},
        {local, http::verb::get, "/api/r/abcdefghij12/media", false, open_command, whole},
        {local, http::verb::post, "/api/backups", false, backup_store, stream},
        {local, http::verb::get, "/api/backups", false, backup_list, whole},
        {local, http::verb::get, "/api/backups/corvela-2027-01-05.zip", false, backup_file, whole},
        {local, http::verb::head, "/api/info", false, api_info, whole},
        {local, http::verb::get, "/api/state", false, api_state, whole},
        {local, http::verb::post, "/api/slide/goto/1", false, open_command, whole},
        {local, http::verb::post, "/api", false, open_command, whole},
        {local, http::verb::get, "/apifoo", false, page, whole},
        {local, http::verb::get, "/media/a.png", false, media_file, whole},
        {local, http::verb::get, "/", false, page, whole},
        {local, http::verb::get, "/download", false, download_page, whole},
        {local, http::verb::get, "/download/corvela_1_amd64.deb", false, download_file, whole},
        {local, http::verb::get, "/downloads", false, page, whole},
        {hosted, http::verb::get, "/ws", true, websocket, upgrade},
        {hosted, http::verb::post, "/api/media", false, media_upload, stream},
        {hosted, http::verb::get, "/api/media", false, not_found, whole},
        {hosted, http::verb::post, "/api/rooms", false, room_create, whole},
        {hosted, http::verb::get, "/api/r/abcdefghij12/info", false, room_info, whole},
        {hosted, http::verb::get, "/api/r/abcdefghij12/info/x", false, open_command, whole},
        {hosted, http::verb::post, "/api/r/abcdefghij12/rotate", false, room_rotate, whole},
        {hosted, http::verb::post, "/api/r/abcdefghij12/media", false, media_upload, stream},
        {hosted, http::verb::get, "/api/state", false, not_found, whole},
        {hosted, http::verb::post, "/api/backups", false, not_found, whole},
        {hosted, http::verb::get, "/api/backups/corvela-2027-01-05.zip", false, not_found, whole},
        {hosted, http::verb::get, "/media/abcdefghij12/a.png", false, room_media_file, whole},
        {hosted, http::verb::get, "/r/abcdefghij12", false, room_page, whole},
        {hosted, http::verb::get, "/download", false, download_page, whole},
        {hosted, http::verb::head, "/download/corvela_1_amd64.deb", false, download_file, whole},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(std::string(r.side == local ? "local " : "hosted ") + r.path);
        auto const found = corvela::match_route(r.side, r.path, r.method, r.upgrade);
        // An ASSERT, since the next lines go through found and would read an empty optional.
        ASSERT_TRUE(found);
        EXPECT_EQ(found->row->handler, r.handler);
        EXPECT_EQ(found->row->body, r.body);
    }
    // An upgrade elsewhere than /ws matches nothing.
    EXPECT_FALSE(corvela::match_route(local, "/api/state", http::verb::get, true));
}

// Puts hosted_rooms over SQLite records and sends it requests directly, with no socket. The
// members are destroyed in reverse order, so rooms_ goes first, with the records and the database
// it owns, and the temporary folder goes last. Keep folder_ above the rest and io_ above hub_,
// which is built from it.
class HostedKeys : public ::testing::Test {
protected:
    HostedKeys() {
        std::string error;
        auto store = corvela::room_store::open(folder_.path() / "rooms.db", now_, error);
        auto records = std::make_unique<corvela::sqlite_room_records>(std::move(store), folder_.path(), 100, now_);
        // The plain pointer is taken before the next line moves the records into rooms_, which
        // owns them from then on.
        records_ = records.get();
        rooms_.emplace(std::move(records), hub_, options_, folder_.path(), now_);
    }

    // The answer's status; SQLite answers inside the call.
    http::status call(http::verb method, std::string const& path, std::string const& key, std::string body = "") {
        // 11 is Beast's way to write HTTP/1.1.
        corvela::string_request request{method, path, 11};
        // An empty key sends no Authorization header at all, which is how the cases without a key
        // are made.
        if (!key.empty()) request.set(http::field::authorization, "Bearer " + key);
        request.body() = std::move(body);
        // Sets the length header from the body, so it has to come after the body is in place.
        request.prepare_payload();
        std::optional<http::status> status;
        rooms_->handle(request, path, boost::asio::ip::make_address("192.0.2.1"),
                       [&](corvela::string_response response) { status = response.result(); });
        // If no answer came inside the call, status is still empty; unknown then fails the
        // comparison in the test instead of reading an empty optional.
        return status.value_or(http::status::unknown);
    }
    // Goes to the records and not through POST /api/rooms, because the tests need the keys
    // themselves and call gives back just a status.
    corvela::created_room fresh_room() {
        std::optional<corvela::created_room> made;
        records_->create("Salle", [&](auto answer) { made = std::get<corvela::created_room>(answer); });
        return *made;
    }

    corvela::testing::temp_folder folder_{"route-table"};
    // A clock that stands still: nothing in these tests depends on time passing.
    std::function<std::int64_t()> now_ = [] { return std::int64_t{1'700'000'000'000}; };
    boost::asio::io_context io_;
    corvela::relay_hub hub_{1000, io_, 1};
    corvela::server_options options_;
    // Not owned; good for as long as rooms_ holds the records.
    corvela::sqlite_room_records* records_ = nullptr;
    // Optional because it can be built only in the constructor's body, once the store and the
    // records exist.
    std::optional<corvela::hosted_rooms> rooms_;
};

// Route × key kind → the status: 200 where the row's key need is met, else the one 401.
// The method is checked before the key need, the open API's own checks after it.
TEST_F(HostedKeys, EachKeyKindReachesWhatItsRowAllows) {
    constexpr auto ok = http::status::ok;
    constexpr auto refused = http::status::unauthorized;
    constexpr auto wrong_method = http::status::method_not_allowed;
    struct row {
        http::verb method;
        char const* rest;
        char const* body;
        // The status expected with each kind of key, one column per kind; key_case picks the
        // column.
        http::status control, remote, view, none;
    };
    // The order of the checks shows in the wrong methods. POST /info with a view key gives 405
    // although that key may not read the info, since the method comes first. GET /blackout with a
    // view key gives 401, since there the method is checked by the open API, after the key.
    // Without a key each row gives 401.
    row const rows[] = {
        {http::verb::get, "/info", "", ok, refused, refused, refused},
        {http::verb::post, "/info", "", wrong_method, wrong_method, wrong_method, refused},
        {http::verb::post, "/rename", R"({"name":"Paroisse"})", ok, refused, refused, refused},
        {http::verb::post, "/rotate", "", ok, refused, refused, refused},
        {http::verb::get, "/media", "", wrong_method, wrong_method, wrong_method, refused},
        {http::verb::post, "/slide/next", "", ok, ok, refused, refused},
        {http::verb::post, "/blackout", R"({"on":true})", ok, ok, refused, refused},
        {http::verb::get, "/blackout", "", wrong_method, wrong_method, refused, refused},
        // Not a hosted command route: unknown to a room, once the key may send commands.
        {http::verb::post, "/slide/goto/1", "", http::status::not_found, http::status::not_found, refused, refused},
        {http::verb::post, "/nope", "", http::status::not_found, http::status::not_found, refused, refused},
    };
    struct key_case {
        char const* name;
        // Points at a member of room_keys, so that one loop can take the control, remote or view
        // key out of whichever room was just made.
        std::string corvela::room_keys::*key;  // null: no key
        http::status row::*expected;
    };
    key_case const keys[] = {{"control", &corvela::room_keys::control, &row::control},
                             {"remote", &corvela::room_keys::remote, &row::remote},
                             {"view", &corvela::room_keys::view, &row::view},
                             {"none", nullptr, &row::none}};
    // Each of the 10 rows runs with each of the 4 kinds of key, 40 requests in all.
    for (auto const& r : rows) {
        for (auto const& k : keys) {
            SCOPED_TRACE(std::string(r.rest) + " " + k.name);
            auto const made = fresh_room();  // a rotation retires the other keys
            // The null pointer of the last case must not be followed; it becomes the empty key.
            std::string const key = k.key ? made.keys.*k.key : "";
            EXPECT_EQ(call(r.method, "/api/r/" + made.room.id + r.rest, key, r.body), r.*k.expected);
        }
    }
}

// Creating a room needs no key. A path that exists only on the local side and an id of the wrong
// form both give 404, even with a real control key. A real room with the control key of another
// one gives 401.
TEST_F(HostedKeys, RoomsAndAddressesOutsideARoom) {
    auto const made = fresh_room();
    EXPECT_EQ(call(http::verb::post, "/api/rooms", ""), http::status::created);
    EXPECT_EQ(call(http::verb::get, "/api/rooms", ""), http::status::method_not_allowed);
    EXPECT_EQ(call(http::verb::get, "/api/state", made.keys.control), http::status::not_found);
    EXPECT_EQ(call(http::verb::get, "/api/r/NOTANID/info", made.keys.control), http::status::not_found);
    EXPECT_EQ(call(http::verb::get, "/api/r/" + made.room.id + "/info", fresh_room().keys.control),
              http::status::unauthorized);
}

}  // namespace
