// Hosted rooms without sockets: the key derivation the pages share, the store on a
// temporary SQLite file, and the small rules of the room routes.

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "rooms/room_keys.hpp"
#include "rooms/room_routes.hpp"
#include "sqlite/room_store.hpp"
#include "sqlite/sqlite_room_records.hpp"
#include "testdata.hpp"

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using corvela::key_kind;
using corvela::room_store;

// The label is compared as well as the keys, so a change of label on one side shows up as such and
// not just as a list of wrong keys.
TEST(RoomKeys, DerivedKeysMatchThePagesVectors) {
    auto const data = corvela::testing::read_testdata("derive-key.json").as_object();
    EXPECT_EQ(data.at("label").as_string(), corvela::room_key_label);
    auto const& vectors = data.at("vectors").as_array();
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(vectors.empty());
    for (auto const& entry : vectors) {
        auto const& v = entry.as_object();
        // Anything but "remote" is taken as view, so a vector for a third role would need a case
        // of its own here.
        key_kind const role = v.at("role") == "remote" ? key_kind::remote : key_kind::view;
        EXPECT_EQ(corvela::derive_key(std::string(v.at("controlKey").as_string()), role, v.at("gen").as_int64()),
                  v.at("key").as_string())
            << json::serialize(v);
    }
}

TEST(RoomKeys, ControlKeysAndIdsHaveTheirFormAndDiffer) {
    // The ranges are spelled out rather than left to isalnum, whose answer depends on the locale.
    auto const url_safe = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    };
    // Keys and ids share one set: insert gives false in second for a value already there, so 200
    // rounds must yield 400 different strings.
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        std::string const key = corvela::make_control_key();
        // 34 is the two characters of the prefix and 32 after it. It is an ASSERT because the
        // lines below index past the prefix.
        ASSERT_EQ(key.size(), 34u);
        EXPECT_EQ(key.substr(0, 2), "c_");
        EXPECT_TRUE(std::all_of(key.begin() + 2, key.end(), url_safe)) << key;
        std::string const id = corvela::make_room_id();
        EXPECT_TRUE(corvela::is_room_id(id)) << id;
        EXPECT_TRUE(seen.insert(key).second && seen.insert(id).second);
    }
    // One case for each way to be wrong: empty, 11 characters, 13 characters, then 12 characters
    // with capitals, a hyphen or a slash. The hyphen is allowed in a control key but not in an id.
    for (std::string_view bad : {"", "abcdefghijk", "abcdefghijklm", "ABCDEFGHIJKL", "abcdefghij-l", "abcdefghij/l"})
        EXPECT_FALSE(corvela::is_room_id(bad)) << bad;
}

// A store on a file of its own, with a clock the test moves.
struct store_fixture : ::testing::Test {
    fs::path dir;
    // Milliseconds. The store reads it through a lambda that captures the fixture, so moving it
    // takes effect at the store's next look at the clock, without a reopen.
    std::int64_t now = 1'700'000'000'000;
    std::unique_ptr<room_store> store;

    void SetUp() override {
        // mkdtemp writes the chosen name over the six X in place, so the pattern has to be a
        // writable string, and afterwards it holds the real path.
        std::string pattern = (fs::temp_directory_path() / "corvela-rooms-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        dir = pattern;
        reopen();
    }
    void TearDown() override {
        // The store is closed before its folder goes, so that no open database loses its file.
        store.reset();
        fs::remove_all(dir);
    }
    // Also serves as a restart in the tests: the old store is destroyed first, so the new one can
    // know only what the file kept. The value of now carries over.
    void reopen() {
        store.reset();
        std::string error;
        store = room_store::open(dir / "rooms.sqlite", [this] { return now; }, error);
        ASSERT_TRUE(store) << error;
    }
    // Joins the bytes of everything directly in the folder, not just rooms.sqlite, so that a key
    // left in a side file that SQLite keeps next to the database would be found too.
    std::string file_bytes() const {
        std::string all;
        for (auto const& entry : fs::directory_iterator(dir)) {
            std::ifstream file(entry.path(), std::ios::binary);
            std::stringstream text;
            text << file.rdbuf();
            all += text.str();
        }
        return all;
    }
};

// Hours convert to milliseconds without loss, so count() can be added to now: days(1).count() is
// 86,400,000.
constexpr std::chrono::milliseconds days(std::int64_t n) { return std::chrono::hours(24 * n); }

TEST_F(store_fixture, CreateFindRenameAndKeysOfEachKind) {
    auto const made = store->create("Mon église");
    EXPECT_TRUE(corvela::is_room_id(made.room.id));
    EXPECT_EQ(made.keys.remote, corvela::derive_key(made.keys.control, key_kind::remote, 0));
    EXPECT_EQ(made.keys.view, corvela::derive_key(made.keys.control, key_kind::view, 0));

    auto const found = store->find(made.room.id);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, "Mon église");
    EXPECT_EQ(found->gen, 0);
    EXPECT_EQ(store->check_key(made.room.id, made.keys.control), key_kind::control);
    EXPECT_EQ(store->check_key(made.room.id, made.keys.remote), key_kind::remote);
    EXPECT_EQ(store->check_key(made.room.id, made.keys.view), key_kind::view);

    auto const other = store->create("Autre");
    // A key of another room, a key under the wrong prefix, a near miss: none is valid.
    std::string near = made.keys.remote;
    // The last character becomes A, or B where it was A already, so the result differs from the
    // real key whatever was drawn.
    near.back() = near.back() == 'A' ? 'B' : 'A';
    std::string relabelled = "v_" + made.keys.remote.substr(2);
    for (std::string const& wrong : {other.keys.control, other.keys.remote, near, relabelled, std::string("c_"),
                                     std::string()})
        EXPECT_FALSE(store->check_key(made.room.id, wrong)) << wrong;
    EXPECT_FALSE(store->check_key("zzzzzzzzzzzz", made.keys.control));
    EXPECT_FALSE(store->find("zzzzzzzzzzzz"));

    EXPECT_TRUE(store->rename(made.room.id, "Paroisse Saint-Jean"));
    EXPECT_EQ(store->find(made.room.id)->name, "Paroisse Saint-Jean");
    EXPECT_FALSE(store->rename("zzzzzzzzzzzz", "x"));
    // The rename of the first room, and the failed one, must not have reached its neighbour.
    EXPECT_EQ(store->find(other.room.id)->name, "Autre");
}

// Two rotations in a row with the same control key: generation 0 to 1 to 2. Each one makes the
// remote and view keys of the generation before it invalid, while the control key stays valid
// throughout.
TEST_F(store_fixture, RotateMovesTheGenerationAndRetiresOnlyTheDerivedKeys) {
    auto const made = store->create("");
    EXPECT_FALSE(store->rotate(made.room.id, made.keys.remote));  // only the control key may
    EXPECT_EQ(store->find(made.room.id)->gen, 0);

    auto const first = store->rotate(made.room.id, made.keys.control);
    ASSERT_TRUE(first);
    EXPECT_EQ(store->find(made.room.id)->gen, 1);
    EXPECT_EQ(first->keys.remote, corvela::derive_key(made.keys.control, key_kind::remote, 1));
    EXPECT_EQ(first->keys.view, corvela::derive_key(made.keys.control, key_kind::view, 1));
    EXPECT_FALSE(store->check_key(made.room.id, made.keys.remote));
    EXPECT_FALSE(store->check_key(made.room.id, made.keys.view));
    EXPECT_EQ(store->check_key(made.room.id, first->keys.remote), key_kind::remote);
    EXPECT_EQ(store->check_key(made.room.id, made.keys.control), key_kind::control);

    // The control key given at creation still works here because a rotation leaves it alone; it is
    // the keys of the first rotation that retire this time.
    auto const second = store->rotate(made.room.id, made.keys.control);
    ASSERT_TRUE(second);
    EXPECT_EQ(store->find(made.room.id)->gen, 2);
    EXPECT_FALSE(store->check_key(made.room.id, first->keys.view));
    EXPECT_EQ(store->check_key(made.room.id, second->keys.view), key_kind::view);
}

TEST_F(store_fixture, TheFileHoldsNoneOfTheIssuedKeysAndKeepsThemAcrossAReopen) {
    // Collects the plain text of every key handed out: three for each of the three rooms and two
    // more from the rotation, 11 in all.
    std::vector<std::string> issued;
    std::vector<room_store::created> rooms;
    for (int i = 0; i < 3; ++i) {
        rooms.push_back(store->create("Espace " + std::to_string(i)));
        issued.insert(issued.end(), {rooms.back().keys.control, rooms.back().keys.remote, rooms.back().keys.view});
    }
    auto const rotated = store->rotate(rooms[0].room.id, rooms[0].keys.control);
    ASSERT_TRUE(rotated);
    issued.insert(issued.end(), {rotated->keys.remote, rotated->keys.view});

    // Comes before the read, so that the search below runs over files that hold the records. The
    // room id looked up next proves it: without that, the absence of the keys would prove nothing.
    store->checkpoint();
    std::string const bytes = file_bytes();
    ASSERT_NE(bytes.find(rooms[1].room.id), std::string::npos);  // the search does see the records
    for (auto const& key : issued) {
        EXPECT_EQ(bytes.find(key), std::string::npos) << key;
        EXPECT_EQ(bytes.find(key.substr(2)), std::string::npos) << key;  // nor its random part
    }

    // From here the keys are checked against what was read back from the file, the rotated
    // generation included.
    reopen();
    EXPECT_EQ(store->check_key(rooms[0].room.id, rotated->keys.remote), key_kind::remote);
    EXPECT_EQ(store->check_key(rooms[2].room.id, rooms[2].keys.view), key_kind::view);
    EXPECT_EQ(store->find(rooms[0].room.id)->gen, 1);
}

TEST_F(store_fixture, SweepRemovesOnlyRoomsUnusedForLongerThanTheExpiry) {
    auto const old_room = store->create("ancien");
    auto const used_room = store->create("actif");
    now += days(100).count();
    // Moves the last use of this room to day 100; the other keeps its day of creation, which is
    // what sets them apart at day 181.
    store->touch(used_room.room.id);
    now += days(81).count();  // old: 181 days unused; used: 81
    // sweep gives back the ids it removed. The second sweep, at the same moment, finds nothing:
    // the room left has 81 of its 180 days behind it.
    EXPECT_EQ(store->sweep(days(180)), (std::vector<std::string>{old_room.room.id}));
    EXPECT_FALSE(store->find(old_room.room.id));
    EXPECT_FALSE(store->check_key(old_room.room.id, old_room.keys.control));
    EXPECT_TRUE(store->find(used_room.room.id));
    EXPECT_TRUE(store->sweep(days(180)).empty());
}

// The first touch comes half an interval after creation and changes nothing. The second comes at
// one and a half intervals, counted from the stored time because the first left it alone, and
// writes the current time.
TEST_F(store_fixture, TouchWritesAtMostOncePerInterval) {
    auto const made = store->create("");
    std::int64_t const created = store->find(made.room.id)->used_at;
    now += (room_store::touch_interval / 2).count();
    store->touch(made.room.id);
    EXPECT_EQ(store->find(made.room.id)->used_at, created);
    now += room_store::touch_interval.count();
    store->touch(made.room.id);
    EXPECT_EQ(store->find(made.room.id)->used_at, now);
}

// The limit is passed with each call, 3 here. Three creations at minute 0 fill it, so the fourth
// at minute 10 is refused, while a second address has a count of its own.
TEST_F(store_fixture, TheCreationLogCountsPerAddressWithinAnHourAcrossAReopen) {
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(store->count_creation("192.0.2.1", 3));
    now += 10 * 60 * 1000;
    reopen();  // as after a restart
    EXPECT_FALSE(store->count_creation("192.0.2.1", 3));
    EXPECT_TRUE(store->count_creation("192.0.2.2", 3));
    now += 50 * 60 * 1000;  // the first three are an hour old, the refusal was not counted
    // Minute 60. Three must pass again: had the refusal of minute 10 been counted, it would be 50
    // minutes old and leave room for only two.
    EXPECT_TRUE(store->count_creation("192.0.2.1", 3));
    EXPECT_TRUE(store->count_creation("192.0.2.1", 3));
    EXPECT_TRUE(store->count_creation("192.0.2.1", 3));
    EXPECT_FALSE(store->count_creation("192.0.2.1", 3));
}

TEST_F(store_fixture, UploadsStartedTogetherShareTheRoomsMediaLimit) {
    auto const made = store->create("");
    fs::path const media = dir / "media";
    // The room's folder has to exist before the file is written further down, as an ofstream
    // creates no folders.
    fs::create_directories(media / made.room.id);
    // Takes the store over, so the fixture's pointer is null from here on and the reset in
    // TearDown does nothing. The records are local to the test and close the database before the
    // folder is removed.
    corvela::sqlite_room_records records(std::move(store), media, 10, [this] { return now; });
    // Asks for a share under a limit of 100 bytes and gives what was granted, which may be less
    // than wanted. The answer has to arrive inside the call, or the result would stay 0.
    auto reserve = [&](std::uint64_t wanted) {
        std::uint64_t granted = 0;
        records.reserve_media(made.room.id, wanted, 100, [&](auto answer) { granted = std::get<std::uint64_t>(answer); });
        return granted;
    };
    // Grants count as used before a byte is on disk: 60 of 100, then the 40 that are left, then
    // nothing.
    EXPECT_EQ(reserve(60), 60u);
    EXPECT_EQ(reserve(60), 40u);  // the first upload has written nothing yet
    EXPECT_EQ(reserve(60), 0u);
    // The number given back is the part of the grant that was not stored: 0 of 0 here, 40 of 40
    // next, and 10 of 60 for the upload that writes 50 bytes.
    records.release_media(made.room.id, 0);  // the refused one
    records.release_media(made.room.id, 40);  // stored nothing
    EXPECT_EQ(reserve(60), 40u);
    records.release_media(made.room.id, 40);
    // The first stores 50 of its 60; the folder is the truth once every share is back.
    std::ofstream(media / made.room.id / "a.png", std::ios::binary) << std::string(50, 'x');
    records.release_media(made.room.id, 10);
    // No share is open any more and the folder holds 50 bytes, so 100 - 50 = 50 can be granted.
    EXPECT_EQ(reserve(60), 50u);
    records.release_media(made.room.id, 50);
}

// The é takes two bytes in UTF-8, so "ég" is two characters in three bytes, and 80 of the 90
// accents make 160 bytes. A cut by bytes could split a character in half.
TEST(RoomRoutes, NamesAreCutByCharactersNotBytes) {
    EXPECT_EQ(corvela::cut_to_characters("abc", 80), "abc");
    EXPECT_EQ(corvela::cut_to_characters("église", 2), "ég");
    std::string const long_name(100, 'e');
    EXPECT_EQ(corvela::cut_to_characters(long_name, 80).size(), 80u);
    std::string accents;
    for (int i = 0; i < 90; ++i) accents += "é";
    EXPECT_EQ(corvela::cut_to_characters(accents, 80).size(), 160u);
}

// The marker comes right after the opening head tag, which is found in capitals and with
// attributes too. A page without one gets the marker in front of everything.
TEST(RoomRoutes, CloudMarkerGoesIntoTheHead) {
    EXPECT_EQ(corvela::with_cloud_marker("<!doctype html><html><HEAD lang=x><title>C</title></head></html>"),
              R"(<!doctype html><html><HEAD lang=x><meta name="corvela-mode" content="cloud"><title>C</title></head></html>)");
    EXPECT_EQ(corvela::with_cloud_marker("<div id=root></div>"),
              R"(<meta name="corvela-mode" content="cloud"><div id=root></div>)");
}

TEST(RoomRoutes, RoomPathsAndTheRoomOfAWebSocketTarget) {
    using corvela::route_handler;
    using corvela::route_side;
    using verb = boost::beast::http::verb;
    // The path is split into the room and the rest, which keeps its leading slash and is what the
    // command is read from.
    auto const parsed = corvela::match_route(route_side::hosted, "/api/r/abcdefghij12/slide/next", verb::post);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->row->handler, route_handler::open_command);
    EXPECT_EQ(parsed->room, "abcdefghij12");
    EXPECT_EQ(parsed->rest, "/slide/next");
    // These paths still match a row, which is why the result is used without a check; what sets
    // them apart is a room part that is_room_id refuses.
    for (std::string_view bad : {"/api/r/ABCDEFGHIJ12/info", "/api/r/abcdefghij1/info", "/api/r/"})
        EXPECT_FALSE(corvela::is_room_id(corvela::match_route(route_side::hosted, bad, verb::get)->room)) << bad;
    EXPECT_EQ(corvela::match_route(route_side::hosted, "/api/rooms", verb::post)->row->handler, route_handler::room_create);
    EXPECT_EQ(corvela::match_route(route_side::hosted, "/api/r/abcdefghij12/media", verb::post)->row->body,
              corvela::route_body::stream);
    EXPECT_EQ(corvela::match_route(route_side::hosted, "/api/r/abcdefghij12/media", verb::get)->row->body,
              corvela::route_body::whole);
    // The parameter must be named exactly room, may stand anywhere in the query and ends at the
    // next &. Nothing checks the form of the id here: "abc" comes back as it is, and a missing
    // parameter gives an empty string.
    EXPECT_EQ(corvela::room_from_target("/ws?room=abcdefghij12"), "abcdefghij12");
    EXPECT_EQ(corvela::room_from_target("/ws?x=1&room=abc&y"), "abc");
    EXPECT_EQ(corvela::room_from_target("/ws?rooms=abc"), "");
    EXPECT_EQ(corvela::room_from_target("/ws"), "");
}

}  // namespace
