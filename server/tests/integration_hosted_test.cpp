// The hosted service against the real binary: rooms, keys, their limits and expiry.

#include <poll.h>
#include <sqlite3.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "hosted_test_support.hpp"
#include "live/live_state.hpp"

namespace {

using namespace corvela::testing;
namespace fs = std::filesystem;

// `--hosted` goes in front and a test's own options follow. The server is built directly in the
// caller's variable, so no copy or move of the running process takes place.
test_server hosted_server(std::vector<std::string> extra = {}) {
    extra.insert(extra.begin(), "--hosted");
    return test_server(extra);
}

// Crosses every key kind with every endpoint, then does the same for media and for the roles of
// the WebSocket. The first refusal's body is kept and later ones are compared with it, so that a
// refusal does not tell a wrong key from a missing one, or an unknown room from an existing one.
TEST(Hosted, AccessTableOfKeysRolesAndEndpoints) {
    auto server = hosted_server();
    room const a = create_room(server);
    room const b = create_room(server, "Autre");
    std::string wrong = a.remote;
    // Changes the last character only: an A becomes B, anything else becomes A. The result has the
    // right length and always differs from the real key.
    wrong.back() = wrong.back() == 'A' ? 'B' : 'A';

    struct key_case {
        char const* name;
        std::string key;
    };
    std::vector<key_case> const keys{{"control", a.control}, {"remote", a.remote}, {"view", a.view},
                                     {"none", ""},           {"wrong", wrong},     {"other room", b.control}};
    struct endpoint {
        http::verb method;
        std::string path;
        std::string body;
        char const* grants;  // the key kinds allowed, the others get 401
    };
    // Adding an endpoint takes one row; the loops below then try all six keys on it, those of
    // `grants` for a 200 and the others for a 401.
    std::vector<endpoint> const endpoints{
        {http::verb::get, "/info", "", "control"},
        {http::verb::post, "/rename", R"({"name":"Paroisse"})", "control"},
        {http::verb::post, "/slide/next", "", "control remote"},
        {http::verb::post, "/slide/prev", "", "control remote"},
        {http::verb::post, "/blackout", R"({"on":true})", "control remote"},
        {http::verb::post, "/logo", "", "control remote"},
        {http::verb::post, "/clear", "", "control remote"},
        {http::verb::post, "/bible/show", R"({"reference":"Jean 3:16"})", "control remote"},
        {http::verb::get, "/live", "", "control remote view"},
        {http::verb::get, "/live.json", "", "control remote view"},
        {http::verb::get, "/live.xml", "", "control remote view"},
    };
    std::string refusal_body;
    for (auto const& e : endpoints) {
        for (auto const& k : keys) {
            auto const answer = call(server, e.method, "/api/r/" + a.id + e.path, k.key, e.body);
            // A substring search, which works because no key name lies within another. "wrong" and
            // "other room" appear in no `grants`, so they are always expected to be refused.
            bool const allowed = std::string(e.grants).find(k.name) != std::string::npos &&
                                 std::string_view(k.name) != "none";
            SCOPED_TRACE(std::string(k.name) + " " + e.path);
            if (allowed) {
                EXPECT_EQ(answer.result(), http::status::ok) << answer.body();
            } else {
                EXPECT_EQ(answer.result(), http::status::unauthorized) << answer.body();
                EXPECT_EQ(answer[http::field::www_authenticate], "Bearer");
                // Filled by the first refusal met, then the yardstick for the rest of the test,
                // the unknown room included.
                if (refusal_body.empty()) refusal_body = answer.body();
                EXPECT_EQ(answer.body(), refusal_body);  // one answer for every refusal
            }
            // Holds for granted answers too: even the control page does not get its key repeated
            // back.
            EXPECT_EQ(answer.body().find(a.control), std::string::npos);
        }
    }
    // Media: the control key only.
    for (auto const& k : keys) {
        SCOPED_TRACE(std::string("media ") + k.name);
        EXPECT_EQ(upload(server, a.id, k.key, 100).result(),
                  std::string_view(k.name) == "control" ? http::status::ok : http::status::unauthorized);
    }

    // An unknown room answers like a wrong key; a malformed id is not a room at all.
    auto const unknown = call(server, http::verb::get, "/api/r/zzzzzzzzzzzz/info", a.control);
    EXPECT_EQ(unknown.result(), http::status::unauthorized);
    EXPECT_EQ(unknown.body(), refusal_body);
    for (std::string const id : {"ZZZZZZZZZZZZ", "zzzz", "zzzzzzzzzzzzz"})
        EXPECT_EQ(call(server, http::verb::get, "/api/r/" + id + "/info", a.control).result(),
                  http::status::not_found)
            << id;
    // Routes the hosted open API does not serve, even with the control key.
    for (std::string const path : {"/slide/goto/2", "/timer/start", "/stage/message", "/nothing"})
        EXPECT_EQ(call(server, http::verb::post, "/api/r/" + a.id + path, a.control, "{}").result(),
                  http::status::not_found)
            << path;

    // The WebSocket: the key kind decides the roles a page may take.
    struct page_case {
        char const* key;
        std::string role;
        bool welcomed;
    };
    // Each kind may take its own role and the weaker ones: control takes all four, remote all but
    // control, view only output and feed.
    std::vector<page_case> const pages{
        {"control", "control", true}, {"control", "remote", true},  {"control", "output", true},
        {"remote", "control", false}, {"remote", "remote", true},   {"remote", "output", true},
        {"view", "control", false},   {"view", "remote", false},    {"view", "output", true},
        {"none", "output", false},    {"wrong", "remote", false},   {"other room", "output", false},
        {"control", "feed", true},    {"remote", "feed", true},     {"view", "feed", true},
        {"none", "feed", false},      {"other room", "feed", false},
    };
    for (auto const& p : pages) {
        std::string key;
        // The table names key kinds, since the keys exist only once the rooms are made; the name
        // is turned into the real key here.
        for (auto const& k : keys)
            if (std::string_view(k.name) == p.key) key = k.key;
        SCOPED_TRACE(std::string("ws ") + p.key + " as " + p.role);
        auto const g = greet(server, a.id, p.role, key);
        EXPECT_EQ(g.welcomed, p.welcomed);
        // A welcomed page has no close code to compare: `greet` returns before waiting for one.
        if (!p.welcomed) EXPECT_EQ(g.close_code, 4401);
    }
    // No room, an unknown room, a malformed one: refused alike.
    for (std::string const id : {"", "zzzzzzzzzzzz", "ZZZ"}) {
        // The view key is a good one for room a, so the refusal comes from the room asked for. The
        // empty id connects to /ws without naming a room.
        auto const g = greet(server, id, "output", a.view);
        EXPECT_FALSE(g.welcomed) << id;
        EXPECT_EQ(g.close_code, 4401) << id;
    }
}

// No room is created here: the pages are served for any room address, and whether the room exists
// is settled later by the keys.
TEST(Hosted, TheLocalShowIsClosedAndPagesAreInCloudMode) {
    auto server = hosted_server();
    for (auto const& [method, path] : std::vector<std::pair<http::verb, std::string>>{
             {http::verb::get, "/api/state"},
             {http::verb::get, "/api/info"},
             {http::verb::post, "/api/slide/next"},
             {http::verb::post, "/api/blackout"}})
        EXPECT_EQ(call(server, method, path, "").result(), http::status::not_found) << path;
    auto headers = std::vector<std::pair<std::string, std::string>>{{"Content-Type", "image/png"}};
    EXPECT_EQ(http_request(server.port(), http::verb::post, "/api/media", png_of(100), headers).result(),
              http::status::not_found);

    std::string const marker = R"(<meta name="corvela-mode" content="cloud">)";
    // Paths under /r/ get the same HTML page whatever follows, even one that ends in .svg, which
    // is why its type is text/html as well.
    for (std::string const path : {"/", "/index.html", "/remote", "/r/abcdefghijkl/", "/r/abcdefghijkl/output/main",
                                   "/r/abcdefghijkl/icon.svg"}) {
        auto const page = http_request(server.port(), http::verb::get, path);
        EXPECT_EQ(page.result(), http::status::ok) << path;
        // Every page carries the marker and must be asked for again each time (no-cache), unlike
        // the script below, which may be kept for good.
        EXPECT_NE(page.body().find(marker), std::string::npos) << path;
        EXPECT_EQ(page[http::field::cache_control], "no-cache") << path;
        EXPECT_EQ(page[http::field::content_type], "text/html; charset=utf-8") << path;
    }
    auto const asset = http_request(server.port(), http::verb::get, "/assets/app-abc123.js");
    EXPECT_EQ(asset.body(), "console.log('corvela');");
    EXPECT_NE(asset[http::field::cache_control].find("immutable"), std::string_view::npos);
    auto const head = http_request(server.port(), http::verb::head, "/");
    EXPECT_EQ(head.result(), http::status::ok);
    // HEAD has to announce the length of the page as sent, with the marker in it, so it is
    // compared with the body of a real GET.
    EXPECT_EQ(head[http::field::content_length],
              std::to_string(http_request(server.port(), http::verb::get, "/").body().size()));

    // The local mode has no such marker.
    test_server local;
    EXPECT_EQ(http_request(local.port(), http::verb::get, "/").body().find(marker), std::string::npos);
}

// Four pages are linked with the first keys before the rotation: one that holds the control key,
// and three whose keys are replaced. Each greeting is awaited before going on, so all four are in
// the room when the keys change.
TEST(Hosted, RotateClosesOldSocketsWith4401AndRefusesTheOldKeys) {
    auto server = hosted_server();
    room const a = create_room(server);
    std::string const target = "/ws?room=" + a.id;
    ws_client control(server.port(), target);
    control.send_hello("control", a.control);
    control.next_of("welcome");
    ws_client remote(server.port(), target);
    remote.send_hello("remote", a.remote);
    remote.next_of("welcome");
    ws_client output(server.port(), target);
    output.send_hello("output", a.view);
    output.next_of("welcome");
    ws_client feed(server.port(), target);
    feed.send_hello("feed", a.view);
    // A feed is greeted with the live record, not with a welcome.
    feed.next_of("live");

    auto const rotated = call(server, http::verb::post, "/api/r/" + a.id + "/rotate", a.control, "{}");
    ASSERT_EQ(rotated.result(), http::status::ok) << rotated.body();
    auto const answer = json::parse(rotated.body()).as_object();
    auto const& keys = answer.at("keys").as_object();
    // The answer holds only the keys that changed; the control key was not replaced and is not
    // repeated.
    EXPECT_FALSE(keys.contains("control"));
    std::string const new_remote(keys.at("remote").as_string());
    std::string const new_view(keys.at("view").as_string());
    EXPECT_NE(new_remote, a.remote);
    // One rotation brings the generation to 1; the info call further down has to report the same
    // number.
    EXPECT_EQ(answer.at("gen"), 1);

    // The open links are closed by the server, not merely refused at their next hello.
    EXPECT_EQ(remote.wait_closed(), 4401);
    EXPECT_EQ(output.wait_closed(), 4401);
    EXPECT_EQ(feed.wait_closed(), 4401);
    // The old view key fails over HTTP as well, and the new one opens a feed at once: there is no
    // time in which both work or neither does.
    EXPECT_EQ(call(server, http::verb::get, "/api/r/" + a.id + "/live", a.view).result(), http::status::unauthorized);
    EXPECT_EQ(greet(server, a.id, "feed", new_view).welcomed, true);
    // The control key stays: its page is still linked and hears the others leave.
    EXPECT_EQ(control.next_of("presence").at("type"), "presence");

    EXPECT_EQ(call(server, http::verb::post, "/api/r/" + a.id + "/slide/next", a.remote).result(),
              http::status::unauthorized);
    EXPECT_EQ(greet(server, a.id, "output", a.view).close_code, 4401);
    EXPECT_EQ(call(server, http::verb::post, "/api/r/" + a.id + "/slide/next", new_remote).result(),
              http::status::ok);
    EXPECT_TRUE(greet(server, a.id, "output", new_view).welcomed);
    auto const info = call(server, http::verb::get, "/api/r/" + a.id + "/info", a.control);
    EXPECT_EQ(json::parse(info.body()).at("gen"), 1);
    // Rotation is for the control key alone. The fresh remote key worked for /slide/next just
    // above, so this 401 comes from its kind and not from its age.
    EXPECT_EQ(call(server, http::verb::post, "/api/r/" + a.id + "/rotate", new_remote, "{}").result(),
              http::status::unauthorized);
}

TEST(Hosted, TwoRoomsNeverSeeEachOthersStatesOrCommands) {
    auto server = hosted_server();
    room const a = create_room(server, "A");
    room const b = create_room(server, "B");
    ws_client control_a(server.port(), "/ws?room=" + a.id);
    control_a.send_hello("control", a.control);
    control_a.next_of("welcome");
    ws_client output_a(server.port(), "/ws?room=" + a.id);
    output_a.send_hello("output", a.view);
    output_a.next_of("welcome");
    ws_client control_b(server.port(), "/ws?room=" + b.id);
    control_b.send_hello("control", b.control);
    // Room A already has two pages by now, yet the first page of room B hears 0: the count belongs
    // to the room, not to the server. It becomes 1 once B's output joins.
    EXPECT_EQ(control_b.next_of("welcome").at("clients"), 0);
    ws_client output_b(server.port(), "/ws?room=" + b.id);
    output_b.send_hello("output", b.view);
    auto const welcome_b = output_b.next_of("welcome");
    EXPECT_EQ(welcome_b.at("clients"), 1);
    // Each control page was told that an output joined. Those messages are read here, otherwise
    // `silent_for` on room A's control page would meet an old one and fail for the wrong reason.
    control_a.next_of("presence");
    control_b.next_of("presence");

    json::object state = corvela::default_live_state(1'700'000'000'000);
    state["blackout"] = true;
    control_a.send(json::serialize(json::object{{"type", "state"}, {"state", state}}));
    // Waiting for A's own output first makes the silence mean something: the state has already
    // been passed on when B is watched for 300 ms.
    EXPECT_EQ(output_a.next_of("state").at("state").at("blackout"), true);
    EXPECT_TRUE(output_b.silent_for(300ms));

    // The other direction: an HTTP call with B's remote key reaches B's control page as a command.
    // The order of the checks is the same, first the arrival in B, then the silence in A.
    EXPECT_EQ(call(server, http::verb::post, "/api/r/" + b.id + "/slide/next", b.remote).result(), http::status::ok);
    EXPECT_EQ(control_b.next_of("command").at("command").at("type"), "next");
    EXPECT_TRUE(control_a.silent_for(300ms));

    // A key of room a does not open room b.
    EXPECT_EQ(greet(server, b.id, "output", a.view).close_code, 4401);
}

// A page whose state is refused gets the last accepted one back. Two rooms are on the air with
// different states, so an answer taken from the wrong room would be noticed.
TEST(Hosted, ARefusedStateIsAnsweredWithItsOwnRoomsState) {
    auto server = hosted_server();
    room const a = create_room(server, "A");
    room const b = create_room(server, "B");
    // Joins a page and waits for its welcome, so that a state published afterwards cannot overtake
    // the hello.
    auto join = [&](room const& r, std::string const& role, std::string const& key) {
        auto page = std::make_unique<ws_client>(server.port(), "/ws?room=" + r.id);
        page->send_hello(role, key);
        page->next_of("welcome");
        return page;
    };
    auto control_a = join(a, "control", a.control);
    auto output_a = join(a, "output", a.view);
    auto control_b = join(b, "control", b.control);
    auto publish = [](ws_client& control, json::object const& state) {
        control.send(json::serialize(json::object{{"type", "state"}, {"state", state}}));
    };
    // A shows a blackout and B the logo, and their time values differ too, so the two states
    // cannot be equal by chance.
    json::object shown_a = corvela::default_live_state(1'700'000'000'000);
    shown_a["blackout"] = true;
    publish(*control_a, shown_a);
    // Seen by the output, so the state is known to be accepted before the oversized ones are sent.
    EXPECT_EQ(output_a->next_of("state").at("state"), json::value(shown_a));
    json::object shown_b = corvela::default_live_state(1'700'000'000'001);
    shown_b["logo"] = true;
    publish(*control_b, shown_b);

    // Parsed and refused by size, or thrown away unread: either way room a's own state comes back.
    for (std::size_t const size : {std::size_t{300'000}, std::size_t{2 * 1024 * 1024}}) {
        SCOPED_TRACE(size);
        json::object huge = corvela::default_live_state(1'700'000'000'002);
        // The state stays well formed and only grows: 300,000 bytes in the first round, 2,097,152
        // in the second. Size is thus the one reason to refuse it.
        huge["pad"] = std::string(size, 'z');
        publish(*control_a, huge);
        auto const refused = control_a->next_of("refused", 5s);
        EXPECT_EQ(refused.at("state"), json::value(shown_a));
        // The refusal goes to the page that sent the state; the output keeps what it shows and is
        // sent nothing.
        EXPECT_TRUE(output_a->silent_for(200ms));
    }
    EXPECT_TRUE(control_b->silent_for(50ms));
    // After two refusals the same link still works: a state of normal size is accepted and reaches
    // the output.
    shown_a["blackout"] = false;
    publish(*control_a, shown_a);
    EXPECT_EQ(output_a->next_of("state").at("state"), json::value(shown_a));
}

// The keys are rotated before the restart, so the test covers more than the room's first record:
// the new generation and the new view key have to be read back from disk as well.
TEST(Hosted, ARestartKeepsRoomsNamesAndKeys) {
    auto server = hosted_server();
    room const a = create_room(server, "Saint-Jean");
    auto const rotated = call(server, http::verb::post, "/api/r/" + a.id + "/rotate", a.control, "{}");
    std::string const view(json::parse(rotated.body()).at("keys").at("view").as_string());
    server.restart();
    auto const info = call(server, http::verb::get, "/api/r/" + a.id + "/info", a.control);
    ASSERT_EQ(info.result(), http::status::ok);
    // Compared as parsed JSON, so the order of the fields does not matter, but an extra field
    // would fail.
    EXPECT_EQ(json::parse(info.body()), json::parse(R"({"id":")" + a.id + R"(","name":"Saint-Jean","gen":1})"));
    EXPECT_TRUE(greet(server, a.id, "output", view).welcomed);
    // The view key from before the rotation stays refused: a restart does not bring old keys back.
    EXPECT_EQ(greet(server, a.id, "output", a.view).close_code, 4401);
}

TEST(Hosted, NamesAreCutAndCreationIsLimitedPerAddress) {
    auto server = hosted_server();
    std::string long_name;
    // Two bytes each in UTF-8, so the name is 200 bytes long. A cut made by bytes at 80 would
    // leave 40 characters and give 80 here instead of 160.
    for (int i = 0; i < 100; ++i) long_name += "é";
    room const first = create_room(server, long_name);
    auto const info = call(server, http::verb::get, "/api/r/" + first.id + "/info", first.control);
    EXPECT_EQ(json::parse(info.body()).at("name").as_string().size(), 160u);  // 80 characters of two bytes
    // A name that is not a string is refused with 400, not turned into text.
    EXPECT_EQ(call(server, http::verb::post, "/api/r/" + first.id + "/rename", first.control, R"({"name":7})").result(),
              http::status::bad_request);

    // The room with the long name was the first, so these nine bring the address to ten creations,
    // each still answered 201. The next one is over the hourly limit.
    for (int i = 2; i <= 10; ++i) create_room(server);
    auto const eleventh = http_request(server.port(), http::verb::post, "/api/rooms", R"({"name":"x"})",
                                       {{"Content-Type", "application/json"}});
    EXPECT_EQ(eleventh.result(), http::status::too_many_requests);
    EXPECT_NE(eleventh.body().find("réessayez dans une heure"), std::string::npos);
}

// Both limits answer 413, so the size named in the message is what tells them apart: 1 Mo for the
// file, 2 Mo for the room.
TEST(Hosted, MediaLimitsPerFileAndPerRoom) {
    auto server = hosted_server({"--media-limit-mb", "1", "--room-media-limit-mb", "2"});
    room const a = create_room(server);
    std::size_t const mb = 1024 * 1024;
    // 1,572,864 bytes: over the limit for a file but within that of the empty room. It must not be
    // charged to the room either, or the next two uploads would not fit.
    auto const too_big = upload(server, a.id, a.control, mb + mb / 2);
    EXPECT_EQ(too_big.result(), http::status::payload_too_large);
    EXPECT_NE(too_big.body().find("1 Mo"), std::string::npos) << too_big.body();

    // 943,718 bytes each. Two make 1,887,436 and fit in the room's share; a third would make
    // 2,831,154 and is refused, although the file alone is small enough.
    auto const stored = upload(server, a.id, a.control, mb * 9 / 10);
    ASSERT_EQ(stored.result(), http::status::ok) << stored.body();
    std::string const url(json::parse(stored.body()).at("url").as_string());
    EXPECT_TRUE(url.starts_with("/media/" + a.id + "/")) << url;
    // Read back without a key: the address is enough to show the picture.
    EXPECT_EQ(http_request(server.port(), http::verb::get, url).body(), png_of(mb * 9 / 10));
    EXPECT_EQ(upload(server, a.id, a.control, mb * 9 / 10).result(), http::status::ok);

    auto const full = upload(server, a.id, a.control, mb * 9 / 10);
    EXPECT_EQ(full.result(), http::status::payload_too_large);
    EXPECT_NE(full.body().find("2 Mo"), std::string::npos) << full.body();
    // Another room has its own share.
    room const b = create_room(server);
    EXPECT_EQ(upload(server, b.id, b.control, mb * 9 / 10).result(), http::status::ok);
}

// One room is aged and one is not, so a sweep that removed everything would fail at the last
// check.
TEST(Hosted, TheSweepRemovesARoomUnusedForLongAndItsMedia) {
    auto server = hosted_server();
    room const old_room = create_room(server, "ancien");
    room const kept = create_room(server, "actif");
    auto const stored = upload(server, old_room.id, old_room.control, 100);
    ASSERT_EQ(stored.result(), http::status::ok);
    std::string const url(json::parse(stored.body()).at("url").as_string());
    // Makes sure the folder was there to begin with; without this its absence after the sweep
    // would prove nothing.
    ASSERT_TRUE(fs::exists(server.data_dir() / "media" / old_room.id));
    // The server has to be down while the record is changed from outside, so that it neither holds
    // the database nor writes a newer time of use over the edit.
    server.stop();

    // 181 days unused, as the record says.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((server.data_dir() / "rooms.sqlite").c_str(), &db), SQLITE_OK);
    // 181 days are 15,638,400,000 ms, more than 32 bits hold, hence the LL on the first factor.
    // Only the old room's row is moved back.
    std::string const sql = "UPDATE rooms SET used_at = used_at - " + std::to_string(181LL * 24 * 3600 * 1000) +
                            " WHERE id = '" + old_room.id + "'";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    // The sweep is expected to be done by the time the restarted server answers: the checks follow
    // at once, without waiting.
    server.restart();
    // A removed room answers like one that never existed, with 401. Its record, its folder and the
    // address of its picture all have to be gone.
    EXPECT_EQ(call(server, http::verb::get, "/api/r/" + old_room.id + "/info", old_room.control).result(),
              http::status::unauthorized);
    EXPECT_FALSE(fs::exists(server.data_dir() / "media" / old_room.id));
    EXPECT_EQ(http_request(server.port(), http::verb::get, url).result(), http::status::not_found);
    EXPECT_EQ(call(server, http::verb::get, "/api/r/" + kept.id + "/info", kept.control).result(), http::status::ok);
}

// Addresses of two /64s on lo for the IPv6 test: added (as root) when missing, removed after.
class ipv6_sources {
public:
    ipv6_sources() {
        for (char const* address : all) {
            // An address already there is left alone and not noted in `added_`, so the destructor
            // does not take away what the machine had before.
            if (bindable(address)) continue;
            // Without root, or when the command fails, the address is just passed over; the second
            // loop then finds it missing and `ready_` turns false. `nodad` skips the check for
            // duplicates, so the address can be bound at once.
            if (geteuid() != 0 ||
                std::system(("ip -6 addr add " + std::string(address) + "/64 dev lo nodad 2>/dev/null").c_str()) != 0)
                continue;
            added_.push_back(address);
        }
        // Asks again for all four instead of trusting the command's result: one that cannot be
        // bound is enough to skip the test.
        for (char const* address : all) ready_ = ready_ && bindable(address);
    }
    ~ipv6_sources() {
        for (auto const& address : added_) std::system(("ip -6 addr del " + address + "/64 dev lo").c_str());
    }
    bool ready() const { return ready_; }
    // The first three lie in fd00:c0::/64 and the last in fd00:c1::/64: three addresses to share
    // one count, and one to have its own.
    static constexpr char const* all[] = {"fd00:c0::a", "fd00:c0::b", "fd00:c0::c", "fd00:c1::a"};

    // A connection from `source` to the server on ::1.
    static tcp::socket connect(net::io_context& io, std::string const& source, std::uint16_t port) {
        tcp::socket socket(io);
        socket.open(tcp::v6());
        // Binding before connecting fixes the address the server sees; port 0 lets the system
        // choose a free port.
        socket.bind({net::ip::make_address(source), 0});
        socket.connect({net::ip::make_address("::1"), port});
        return socket;
    }

private:
    // Errors end up in `ec` instead of being thrown. Where IPv6 is not available the socket does
    // not open, the bind then fails as well, and the answer is false.
    static bool bindable(char const* address) {
        net::io_context io;
        tcp::socket socket(io);
        error_code ec;
        socket.open(tcp::v6(), ec);
        socket.bind({net::ip::make_address(address), 0}, ec);
        return !ec;
    }
    std::vector<std::string> added_;
    bool ready_ = true;
};

// The status of POST /api/rooms sent from `source`.
int create_from(std::uint16_t port, std::string const& source) {
    net::io_context io;
    auto socket = ipv6_sources::connect(io, source, port);
    std::string const body = R"({"name":"x"})";
    net::write(socket, net::buffer("POST /api/rooms HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\n"
                                   "Connection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body));
    std::string answer;
    error_code ec;
    // Reads until the server closes, which "Connection: close" asks it to do; without that header
    // the read could wait for a link kept open. The end of the stream arrives as an error in `ec`,
    // so it is not checked.
    net::read(socket, net::dynamic_buffer(answer), ec);
    // "HTTP/1.1 " is nine characters, so the three after it are the status: "HTTP/1.1 201 Created"
    // gives 201. No answer at all gives 0, which matches no expected status.
    return answer.starts_with("HTTP/1.1 ") ? std::stoi(answer.substr(9, 3)) : 0;
}

// Whether the server closes `socket` within `wait` without a word.
bool closed_within(tcp::socket& socket, std::chrono::milliseconds wait) {
    pollfd p{socket.native_handle(), POLLIN, 0};
    char byte;
    // A closed link also becomes readable, and `recv` then returns 0, or -1 after a reset. Nothing
    // within `wait`, or a byte of data, counts as not closed.
    return poll(&p, 1, static_cast<int>(wait.count())) > 0 && recv(socket.native_handle(), &byte, 1, 0) <= 0;
}

// The same limits are checked with the counts kept in SQLite and in Redis, so both have to group
// addresses in the same way. Without the addresses the whole test is skipped; without Redis only
// its round is.
TEST(Hosted, AnIPv6HostIsCountedByItsSlash64) {
    ipv6_sources const sources;
    if (!sources.ready())
        GTEST_SKIP() << "no IPv6 test addresses on lo; as root: ip -6 addr add fd00:c0::a/64 dev lo nodad "
                        "(and fd00:c0::b, fd00:c0::c, fd00:c1::a)";
    // Declared outside the loop so that Redis outlives the server that uses it.
    std::optional<redis_process> redis;
    if (redis_process::installed()) redis.emplace();
    for (bool const on_redis : {false, true}) {
        if (on_redis && !redis) continue;
        SCOPED_TRACE(on_redis ? "Redis" : "SQLite");
        // Listens on every address, since the clients connect to ::1, and sets both limits to 2 so
        // that the third address of the /64 is the first one refused.
        std::vector<std::string> args{"--bind", "::", "--rooms-per-hour", "2", "--connections-per-address", "2"};
        if (on_redis) args.insert(args.end(), {"--redis", redis->url()});
        auto server = hosted_server(args);

        // Three addresses of one /64 share its two creations; the next /64 has its own.
        EXPECT_EQ(create_from(server.port(), "fd00:c0::a"), 201);
        EXPECT_EQ(create_from(server.port(), "fd00:c0::b"), 201);
        EXPECT_EQ(create_from(server.port(), "fd00:c0::c"), 429);
        EXPECT_EQ(create_from(server.port(), "fd00:c1::a"), 201);

        // And its two connections.
        net::io_context io;
        auto first = ipv6_sources::connect(io, "fd00:c0::a", server.port());
        auto second = ipv6_sources::connect(io, "fd00:c0::b", server.port());
        // Connecting succeeds even for the one over the limit, as the system completes the
        // handshake before the server decides. The refusal shows only as a close afterwards.
        auto third = ipv6_sources::connect(io, "fd00:c0::c", server.port());
        auto elsewhere = ipv6_sources::connect(io, "fd00:c1::a", server.port());
        EXPECT_TRUE(closed_within(third, 1s));
        EXPECT_FALSE(closed_within(elsewhere, 500ms));
        // A short look is enough: the third was already seen closing, so the server had made its
        // choice, and the second was not given up for it.
        EXPECT_FALSE(closed_within(second, 10ms));
    }
}

}  // namespace
