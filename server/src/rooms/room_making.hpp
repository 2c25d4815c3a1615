#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "rooms/room_keys.hpp"
#include "rooms/room_records.hpp"

namespace corvela {

// What a records backend stores for room creation and key rotation. The steps around it
// (drawing ids and keys, checking the control key, deriving the next keys, drawing or
// reading again after a clash) are written once, in create_room and rotate_room_keys, for
// SQLite and Redis alike. Answers come through the handler, inside the call or later.
class room_key_store {
public:
    template <class T>
    using handler = room_records::handler<T>;

    // A room as it is created: its record and the hashes of its three keys.
    struct new_room {
        room_record const& room;
        key_hash control;
        key_hash remote;
        key_hash view;
    };
    // Stores the room at generation 0 unless its id is taken: false then.
    virtual void insert_room(new_room const& room, handler<bool> done) = 0;

    struct control_record {
        std::int64_t gen;
        key_hash control;
    };
    // The room's generation and control key hash; none for no such room.
    virtual void load_control(std::string const& id, handler<std::optional<control_record>> done) = 0;

    // Moves the generation from `seen_gen` to the next with the new derived keys: none for no
    // such room, false when the generation is not `seen_gen` any more (another rotation
    // came between the read and the write).
    virtual void replace_derived(std::string const& id, std::int64_t seen_gen, key_hash const& remote,
                                 key_hash const& view, handler<std::optional<bool>> done) = 0;

protected:
    ~room_key_store() = default;
};

// A fresh id and control key, generation 0, used `now()`; `name` is stored as given.
void create_room(room_key_store& store, std::string name, std::function<std::int64_t()> const& now,
                 room_records::handler<created_room> done);

// The next generation's remote and view keys when `control_key` is the room's; none
// otherwise. The old derived keys stop matching at once.
void rotate_room_keys(room_key_store& store, std::string id, std::string control_key,
                      room_records::handler<std::optional<rotated_keys>> done);

}  // namespace corvela
