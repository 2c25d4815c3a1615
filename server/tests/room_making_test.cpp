// Room creation and key rotation over a backend held in memory that clashes or loses to
// another rotation on demand: the paths that SQLite and Redis reach only by chance.

#include <gtest/gtest.h>

#include <map>

#include "rooms/room_making.hpp"

namespace {

using corvela::key_kind;
using corvela::records_answer;
using corvela::rotated_keys;

// Every method calls its handler before it returns, so a test can read the answer on the line
// after the call. The two counters are spent one per call, after which the store behaves normally
// again. Only insert_room looks at down.
class memory_keys final : public corvela::room_key_store {
public:
    struct row {
        std::int64_t gen;
        corvela::key_hash control, remote, view;
    };
    std::map<std::string, row> rooms;
    int clashes = 0;    // inserts still to refuse as a taken id
    int conflicts = 0;  // replacements still to lose to "another rotation", which moves gen on
    bool down = false;

    void insert_room(new_room const& room, handler<bool> done) override {
        if (down) return done(corvela::records_unavailable{});
        // A clash is answered with false, not with unavailable, and stores nothing: with clashes
        // at 2, the first two inserts are refused and the third is kept.
        if (clashes > 0) return --clashes, done(false);
        rooms[room.room.id] = {0, room.control, room.remote, room.view};
        done(true);
    }
    void load_control(std::string const& id, handler<std::optional<control_record>> done) override {
        auto const found = rooms.find(id);
        if (found == rooms.end()) return done(std::optional<control_record>());
        done(std::optional(control_record{found->second.gen, found->second.control}));
    }
    // Compare and replace: the new hashes go in only while the row is still at seen_gen. Empty
    // means no such room, false that another rotation came first, true that the hashes were
    // replaced.
    void replace_derived(std::string const& id, std::int64_t seen_gen, corvela::key_hash const& remote,
                         corvela::key_hash const& view, handler<std::optional<bool>> done) override {
        auto const found = rooms.find(id);
        if (found == rooms.end()) return done(std::optional<bool>());
        // Only gen moves here, as if another rotation had won since load_control. The caller's
        // seen_gen is then out of date, so it has to load the row again before its next try.
        if (conflicts > 0) {
            --conflicts;
            ++found->second.gen;
            return done(std::optional(false));
        }
        if (found->second.gen != seen_gen) return done(std::optional(false));
        // The control hash is carried over, so the same control key can rotate again.
        found->second = {seen_gen + 1, found->second.control, remote, view};
        done(std::optional(true));
    }
};

// The optional is read straight after the call, which works because memory_keys answers inside it.
corvela::created_room created(memory_keys& store, int clashes = 0) {
    store.clashes = clashes;
    std::optional<records_answer<corvela::created_room>> answer;
    corvela::create_room(store, "Salle", [] { return std::int64_t{42}; }, [&](auto a) { answer = std::move(a); });
    return std::get<corvela::created_room>(*answer);
}

// Sets conflicts afresh on each call, so losses left over from one case do not reach the next. The
// whole answer is returned because unavailable is one of the expected outcomes.
records_answer<std::optional<rotated_keys>> rotated(memory_keys& store, std::string const& id, std::string const& key,
                                                    int conflicts = 0) {
    store.conflicts = conflicts;
    std::optional<records_answer<std::optional<rotated_keys>>> answer;
    corvela::rotate_room_keys(store, id, key, [&](auto a) { answer = std::move(a); });
    return *answer;
}

TEST(RoomMaking, ATakenIdIsDrawnAgainAndTheStoredHashesAreTheGivenKeys) {
    memory_keys store;
    auto const made = created(store, 2);
    // The two refused ids must leave no row behind.
    ASSERT_EQ(store.rooms.size(), 1u);
    auto const& row = store.rooms.at(made.room.id);
    EXPECT_EQ(made.room.name, "Salle");
    EXPECT_EQ(made.room.used_at, 42);
    EXPECT_TRUE(corvela::same_hash(row.control, corvela::hash_key(made.keys.control)));
    EXPECT_EQ(made.keys.remote, corvela::derive_key(made.keys.control, key_kind::remote, 0));
    EXPECT_TRUE(corvela::same_hash(row.view, corvela::hash_key(made.keys.view)));

    store.down = true;
    std::optional<records_answer<corvela::created_room>> answer;
    corvela::create_room(store, "", [] { return std::int64_t{1}; }, [&](auto a) { answer = std::move(a); });
    EXPECT_TRUE(std::holds_alternative<corvela::records_unavailable>(*answer));
}

TEST(RoomMaking, ARotationThatLosesToAnotherGivesTheKeysOfTheGenerationAfterIt) {
    memory_keys store;
    auto const made = created(store);
    struct row {
        char const* name;
        std::string key;
        int conflicts;
        std::optional<std::int64_t> gen;  // none: no keys; -1: unavailable
    };
    // The rows share one room, so their order counts and gen runs on: 0 after the refused key, 1
    // after the plain rotation, 1 + 2 lost + 1 = 4, then 4 + 8 lost + 1 = 13. Eight losses leave a
    // ninth try that succeeds; a ninth loss ends in unavailable.
    row const rows[] = {
        {"a derived key may not rotate", made.keys.remote, 0, std::nullopt},
        {"the control key rotates", made.keys.control, 0, 1},
        {"after two lost races", made.keys.control, 2, 4},
        {"after eight lost races", made.keys.control, 8, 13},
        {"nine lost races give up", made.keys.control, 9, -1},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.name);
        auto const answer = rotated(store, made.room.id, r.key, r.conflicts);
        // An empty optional does not equal -1, so the row without keys goes on to the check below.
        if (r.gen == -1) {
            EXPECT_TRUE(std::holds_alternative<corvela::records_unavailable>(answer));
            continue;
        }
        auto const& keys = std::get<std::optional<rotated_keys>>(answer);
        if (!r.gen) {
            EXPECT_FALSE(keys);
            continue;
        }
        ASSERT_TRUE(keys);
        EXPECT_EQ(keys->gen, *r.gen);
        EXPECT_EQ(store.rooms.at(made.room.id).gen, *r.gen);
        EXPECT_EQ(keys->keys.view, corvela::derive_key(made.keys.control, key_kind::view, *r.gen));
        EXPECT_TRUE(corvela::same_hash(store.rooms.at(made.room.id).remote, corvela::hash_key(keys->keys.remote)));
    }
    EXPECT_FALSE(std::get<std::optional<rotated_keys>>(rotated(store, "zzzzzzzzzzzz", made.keys.control)));
}

}  // namespace
