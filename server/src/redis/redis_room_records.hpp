#pragma once

#include <memory>
#include <unordered_map>

#include "redis/redis_link.hpp"
#include "rooms/room_making.hpp"
#include "rooms/room_records.hpp"

namespace corvela {

// The records in the Redis that several instances share, so that a room created on one
// opens on any other and a key change holds for all. A room is a hash of its name, its
// generation, the SHA-256 of its control key and of its current derived keys, its
// creation and last use, and the media bytes it holds; a sorted set orders the rooms by
// last use for the sweep. Every change that reads before it writes is one Lua script, so
// that two instances never both act on what they read.
//
// Handlers run on the link's strand. Redis down, or answering with an error: the answer is
// records_unavailable, except for key checks of rooms seen lately when the caller allows
// an answer from memory.
class redis_room_records final : public room_records, private room_key_store {
public:
    redis_room_records(std::shared_ptr<redis_link> link, std::size_t per_hour, std::function<std::int64_t()> now);
    template <class T>
    using handler = room_records::handler<T>;

    void create(std::string name, handler<created_room> done) override;
    void find(std::string id, handler<std::optional<room_record>> done) override;
    void check_key(std::string id, std::string key, bool from_memory,
                   handler<std::optional<checked_key>> done) override;
    void rename(std::string id, std::string name, handler<bool> done) override;
    void rotate(std::string id, std::string control_key, handler<std::optional<rotated_keys>> done) override;
    void count_creation(boost::asio::ip::address client, handler<bool> done) override;
    void reserve_media(std::string id, std::uint64_t wanted, std::uint64_t limit, handler<std::uint64_t> done) override;
    void release_media(std::string id, std::uint64_t bytes) override;
    void sweep(std::chrono::milliseconds max_idle, handler<std::vector<std::string>> done) override;

private:
    struct stored {
        room_record record;
        key_hash control{};
        key_hash remote{};
        key_hash view{};
    };
    using stored_handler = std::function<void(records_answer<std::optional<stored>>)>;
    // On the strand: the room's hash, read whole.
    void load(std::string const& id, stored_handler done);
    // On the strand, for create_room and rotate_room_keys.
    void insert_room(new_room const& room, handler<bool> done) override;
    void load_control(std::string const& id, handler<std::optional<control_record>> done) override;
    void replace_derived(std::string const& id, std::int64_t seen_gen, key_hash const& remote, key_hash const& view,
                         handler<std::optional<bool>> done) override;
    void sweep_batch(std::int64_t cutoff, std::shared_ptr<std::vector<std::string>> removed,
                     handler<std::vector<std::string>> done);
    static constexpr std::size_t sweep_batch_size = 500;
    // On the strand: sends the media shares given back that Redis has not had yet.
    void give_back();

    std::shared_ptr<redis_link> link_;
    std::size_t per_hour_;
    std::function<std::int64_t()> now_;
    // The rooms whose keys were last read, for the key checks answered from memory. On the
    // strand; bounded by starting afresh when full.
    std::unordered_map<std::string, stored> seen_;
    // Media bytes given back while Redis could not take them, by room. On the strand.
    std::unordered_map<std::string, std::uint64_t> unreleased_;
};

}  // namespace corvela
