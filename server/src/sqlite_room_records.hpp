#pragma once

#include <filesystem>
#include <memory>

#include "creation_limiter.hpp"
#include "room_records.hpp"
#include "room_store.hpp"

namespace corvela {

// The records of one instance: the SQLite store, the creation limit in memory and the
// media share read from the room's folder. Every handler runs inside its call.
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
    void release_media(std::string, std::uint64_t) override {}
    void sweep(std::chrono::milliseconds max_idle, handler<std::vector<std::string>> done) override;

    room_store& store() { return *store_; }

private:
    std::unique_ptr<room_store> store_;
    std::filesystem::path media_root_;
    creation_limiter limiter_;
};

}  // namespace corvela
