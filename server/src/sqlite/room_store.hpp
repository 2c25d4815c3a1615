#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "rooms/room_keys.hpp"
#include "rooms/room_making.hpp"
#include "rooms/room_records.hpp"

struct sqlite3;

namespace corvela {

// A statement SQLite could not carry out: another process holds the file past the busy
// timeout, the disk is full, the file is damaged… `code` is SQLite's primary result code,
// the kind of failure, so that each kind is said once and not once per call.
class store_failure : public std::runtime_error {
public:
    store_failure(int code, std::string const& message) : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

// The hosted rooms' records in one SQLite file (WAL, so that readers never wait for the
// rare writer). A key is never stored: only the SHA-256 of the control key and of the
// current remote and view keys, and the generation; the next derived keys are made at
// rotation from the control key that the caller presents. One connection, used under a
// mutex: every statement is a single-row lookup or update. Every call but open() throws
// store_failure when SQLite fails.
class room_store : private room_key_store {
public:
    using clock = std::function<std::int64_t()>;  // ms since the epoch

    // Opens or creates `file`; null with the French reason in `error`.
    static std::unique_ptr<room_store> open(std::filesystem::path const& file, clock now, std::string& error);
    ~room_store();
    room_store(room_store const&) = delete;
    room_store& operator=(room_store const&) = delete;

    using created = created_room;
    // A fresh id and control key, generation 0; `name` is stored as given.
    created create(std::string_view name);
    std::optional<room_record> find(std::string_view id);

    // The kind of a valid key of the room, compared in constant time; none for a wrong
    // key or an unknown room (the caller cannot tell the two apart).
    std::optional<key_kind> check_key(std::string_view id, std::string_view key);
    // The same, with the generation read along with the hashes.
    std::optional<checked_key> check_key_at(std::string_view id, std::string_view key);

    bool rename(std::string_view id, std::string_view name);
    // Moves the generation on and answers the new remote and view keys, when `control_key`
    // is the room's; none otherwise. The old derived keys stop matching at once.
    std::optional<rotated_keys> rotate(std::string_view id, std::string_view control_key);
    // Marks the room used now. Written at most once per `touch_interval`: a busy room
    // does not write on every call.
    void touch(std::string_view id);
    // Counts one room creation from `address` when fewer than `per_hour` were counted for
    // it within the last hour, and says whether it did. The log is kept in the file, so a
    // restart does not hand out a fresh hour; entries older than an hour are dropped.
    bool count_creation(std::string_view address, std::size_t per_hour);
    // Removes the rooms unused for longer than `max_idle`; answers their ids.
    std::vector<std::string> sweep(std::chrono::milliseconds max_idle);
    // Moves the write-ahead log into the main file.
    void checkpoint();

    static constexpr std::chrono::milliseconds touch_interval = std::chrono::hours(1);

private:
    room_store(sqlite3* db, clock now) : db_(db), now_(std::move(now)) {}
    // Each under the lock, answered inside the call; a failure throws instead.
    void insert_room(new_room const& room, handler<bool> done) override;
    void load_control(std::string const& id, handler<std::optional<control_record>> done) override;
    void replace_derived(std::string const& id, std::int64_t seen_gen, key_hash const& remote, key_hash const& view,
                         handler<std::optional<bool>> done) override;
    struct stored;
    std::optional<stored> load_locked(std::string_view id);

    std::mutex mutex_;
    sqlite3* db_;
    clock now_;
};

}  // namespace corvela
