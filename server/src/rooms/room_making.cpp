/*
 * Creates rooms and rotates their keys as chains of store calls, each step started from the
 * handler of the one before, because an answer may come after the call has returned. The handlers
 * own what they need, except the store, which is held by reference and must outlive pending calls.
 * `done` moves along the chain to its end; a clash starts the chain again.
 */
#include "rooms/room_making.hpp"

#include <memory>
#include <utility>

namespace corvela {

namespace {

// A rotation that keeps losing to others' is given up: the caller answers "unavailable".
constexpr unsigned rotation_retries = 8;

// Each attempt redraws the id, time and keys in the shared `made`; the name, set once in
// create_room, survives the retries.
void create_attempt(room_key_store& store, std::shared_ptr<created_room> made,
                    std::function<std::int64_t()> const& now, room_records::handler<created_room> done) {
    made->room.id = make_room_id();
    made->room.used_at = now();
    made->keys.control = make_control_key();
    made->keys.remote = derive_key(made->keys.control, key_kind::remote, 0);
    made->keys.view = derive_key(made->keys.control, key_kind::view, 0);
    // This refers to made->room, which the handler keeps alive, but is itself a local: a backend
    // that answers later must copy what it needs before insert_room returns.
    room_key_store::new_room const stored{made->room, hash_key(made->keys.control), hash_key(made->keys.remote),
                                          hash_key(made->keys.view)};
    store.insert_room(stored, [&store, made, now, done = std::move(done)](records_answer<bool> inserted) mutable {
        bool const* ok = std::get_if<bool>(&inserted);
        if (!ok) return done(records_unavailable{});
        // 36^12 ids: a clash is all but impossible, but costs only another draw.
        if (!*ok) return create_attempt(store, made, now, std::move(done));
        done(*made);
    });
}

void rotate_attempt(room_key_store& store, std::string id, std::string control_key, unsigned tries,
                    room_records::handler<std::optional<rotated_keys>> done) {
    using control_record = room_key_store::control_record;
    store.load_control(id, [&store, id, control_key, tries,
                            done = std::move(done)](records_answer<std::optional<control_record>> answer) mutable {
        auto const* found = std::get_if<std::optional<control_record>>(&answer);
        if (!found) return done(records_unavailable{});
        // An unknown room and a wrong control key give the same empty answer.
        if (!*found || !same_hash(hash_key(control_key), (*found)->control))
            return done(std::optional<rotated_keys>());
        // With generation 4 stored, the keys are derived for 5 and the store is told it must still
        // be at 4. If another rotation has made it 5, the next attempt reads 5 and derives for 6.
        std::int64_t const gen = (*found)->gen + 1;
        auto result = std::make_shared<rotated_keys const>(rotated_keys{
            {{}, derive_key(control_key, key_kind::remote, gen), derive_key(control_key, key_kind::view, gen)}, gen});
        store.replace_derived(
            id, gen - 1, hash_key(result->keys.remote), hash_key(result->keys.view),
            [&store, id, control_key, tries, result,
             done = std::move(done)](records_answer<std::optional<bool>> replaced) mutable {
                auto const* outcome = std::get_if<std::optional<bool>>(&replaced);
                if (!outcome) return done(records_unavailable{});
                if (!*outcome) return done(std::optional<rotated_keys>());  // swept meanwhile
                if (!**outcome) {
                    // Another rotation came first: the keys of the generation after its one
                    // are the answer.
                    if (tries >= rotation_retries) return done(records_unavailable{});
                    // `tries` starts at 0, so with 8 retries the ninth lost attempt gives up.
                    // Starting over from the load also checks the control key again.
                    return rotate_attempt(store, std::move(id), std::move(control_key), tries + 1, std::move(done));
                }
                done(std::optional<rotated_keys>(*result));
            });
    });
}

}  // namespace

void create_room(room_key_store& store, std::string name, std::function<std::int64_t()> const& now,
                 room_records::handler<created_room> done) {
    auto made = std::make_shared<created_room>();
    made->room.name = std::move(name);
    create_attempt(store, std::move(made), now, std::move(done));
}

void rotate_room_keys(room_key_store& store, std::string id, std::string control_key,
                      room_records::handler<std::optional<rotated_keys>> done) {
    rotate_attempt(store, std::move(id), std::move(control_key), 0, std::move(done));
}

}  // namespace corvela
