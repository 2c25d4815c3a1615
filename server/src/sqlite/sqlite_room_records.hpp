#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "rooms/room_records.hpp"
#include "sqlite/room_store.hpp"

namespace corvela {

// The records of one instance: the SQLite store (with its creation log) and the media
// share read from the room's folder, plus the shares set aside for uploads under way.
// Every handler runs inside its call. A store that fails (locked by another process, disk
// full) answers records_unavailable, said once per kind of failure.
class sqlite_room_records final : public room_records {
public:
    sqlite_room_records(std::unique_ptr<room_store> store, std::filesystem::path media_root, std::size_t per_hour,
                        std::function<std::int64_t()> now);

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

    room_store& store() { return *store_; }

    // A kind of store failure is said again after this long, should it last or come back.
    static constexpr std::chrono::milliseconds failure_said_again = std::chrono::hours(1);

private:
    // Runs one store call and answers what it gave, or records_unavailable when it failed.
    template <class T, class Call>
    void answer(handler<T> const& done, Call call);
    void say(store_failure const& failure);

    std::unique_ptr<room_store> store_;
    std::filesystem::path media_root_;
    std::size_t per_hour_;
    std::function<std::int64_t()> now_;

    // A room with uploads under way: what it counts as used, the folder's files when its
    // first upload began and every share granted since, and how many shares are still out.
    // Once the last is given back the folder alone is the truth again.
    struct media_share {
        std::uint64_t used = 0;
        std::size_t outstanding = 0;
    };
    std::mutex media_mutex_;
    std::unordered_map<std::string, media_share> shares_;

    std::mutex said_mutex_;
    std::map<int, std::int64_t> said_;  // failure kind → when it was last said
};

}  // namespace corvela
