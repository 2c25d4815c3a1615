#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <boost/asio/ip/address.hpp>

#include "rooms/room_keys.hpp"

namespace corvela {

// The three keys as they are given out: at creation all three, at rotation the two new
// derived ones (control stays empty then).
struct room_keys {
    std::string control;
    std::string remote;
    std::string view;
};

struct room_record {
    std::string id;
    std::string name;
    std::int64_t gen = 0;
    std::int64_t used_at = 0;  // ms since the epoch: the last call or connection with a valid key
};

struct created_room {
    room_record room;
    room_keys keys;
};

struct rotated_keys {
    room_keys keys;  // the new remote and view keys
    std::int64_t gen = 0;
};

// The records cannot be reached now (Redis is down): not the same as "no such room".
struct records_unavailable {};

template <class T>
using records_answer = std::variant<T, records_unavailable>;

// The hosted rooms' records, their creation limit and their media share behind one
// interface: one instance's SQLite file (sqlite_room_records), or the Redis that several
// instances share (redis_room_records). Every call answers through its handler, exactly
// once: the SQLite records inside the call, Redis later and on its own strand, so whoever
// continues a session from a handler posts to the session's strand.
class room_records {
public:
    template <class T>
    using handler = std::function<void(records_answer<T>)>;

    virtual ~room_records() = default;

    // A fresh id and control key, generation 0; `name` is stored as given.
    virtual void create(std::string name, handler<created_room> done) = 0;
    virtual void find(std::string id, handler<std::optional<room_record>> done) = 0;
    // The kind of a valid key of the room, compared in constant time, with the generation
    // it was checked against, and the room marked used; none for a wrong key or an unknown
    // room (the caller cannot tell the two apart). With `from_memory`, a room checked
    // recently may be answered from memory while the records cannot be reached: the
    // generation is then the one remembered, which may be behind (its pages are closed once
    // the newer one is learnt).
    virtual void check_key(std::string id, std::string key, bool from_memory,
                           handler<std::optional<checked_key>> done) = 0;
    virtual void rename(std::string id, std::string name, handler<bool> done) = 0;
    // Moves the generation on when `control_key` is the room's: the old derived keys stop
    // matching at once, for every instance.
    virtual void rotate(std::string id, std::string control_key, handler<std::optional<rotated_keys>> done) = 0;
    // Counts one room creation from `client`: whether it stays within the hourly limit.
    virtual void count_creation(boost::asio::ip::address client, handler<bool> done) = 0;
    // Sets aside up to `wanted` bytes of the room's media share of `limit` bytes for one
    // upload: the bytes granted (0 when the share is used up).
    virtual void reserve_media(std::string id, std::uint64_t wanted, std::uint64_t limit,
                               handler<std::uint64_t> done) = 0;
    // Gives back what an upload was granted and did not store.
    virtual void release_media(std::string id, std::uint64_t bytes) = 0;
    // Removes the rooms unused for longer than `max_idle`: their ids, for their media to go.
    virtual void sweep(std::chrono::milliseconds max_idle, handler<std::vector<std::string>> done) = 0;
};

}  // namespace corvela
