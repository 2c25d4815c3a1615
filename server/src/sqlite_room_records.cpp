/*
 * Answers the calls about rooms from three sources: the SQLite store for records and keys, an
 * in-memory limiter for creations, and the room's media folder for the space left. Each handler
 * runs before its method returns, on the caller's thread.
 */
#include "sqlite_room_records.hpp"

namespace corvela {

namespace fs = std::filesystem;

namespace {

std::uint64_t folder_size(fs::path const& dir) {
    std::uint64_t total = 0;
    std::error_code ec;
    // A folder that does not exist yet sets the error code and gives an empty loop, hence 0.
    // Subfolders are not entered, and a file whose size cannot be read is left out.
    for (auto const& entry : fs::directory_iterator(dir, ec)) {
        std::error_code size_error;
        if (entry.is_regular_file(size_error)) {
            auto const size = entry.file_size(size_error);
            if (!size_error) total += size;
        }
    }
    return total;
}

}  // namespace

sqlite_room_records::sqlite_room_records(std::unique_ptr<room_store> store, fs::path media_root,
                                         std::size_t per_hour, std::function<std::int64_t()> now)
    : store_(std::move(store)), media_root_(std::move(media_root)), limiter_(per_hour, std::move(now)) {}

void sqlite_room_records::create(std::string name, handler<created_room> done) { done(store_->create(name)); }

void sqlite_room_records::find(std::string id, handler<std::optional<room_record>> done) { done(store_->find(id)); }

void sqlite_room_records::check_key(std::string id, std::string key, bool,
                                    handler<std::optional<checked_key>> done) {
    auto const checked = store_->check_key_at(id, key);
    // Only a valid key marks the room as used, so wrong guesses do not keep an idle room from
    // being swept.
    if (checked) store_->touch(id);
    done(checked);
}

void sqlite_room_records::rename(std::string id, std::string name, handler<bool> done) {
    done(store_->rename(id, name));
}

void sqlite_room_records::rotate(std::string id, std::string control_key, handler<std::optional<rotated_keys>> done) {
    auto keys = store_->rotate(id, control_key);
    if (!keys) return done(std::optional<rotated_keys>());
    auto const record = store_->find(id);
    // The generation comes from a second read; a room removed between the two calls gives 0.
    done(std::optional<rotated_keys>(rotated_keys{std::move(*keys), record ? record->gen : 0}));
}

void sqlite_room_records::count_creation(boost::asio::ip::address client, handler<bool> done) {
    done(limiter_.allow(client));
}

void sqlite_room_records::reserve_media(std::string id, std::uint64_t wanted, std::uint64_t limit,
                                        handler<std::uint64_t> done) {
    // One instance: what the folder holds is what the room used.
    std::uint64_t const used = folder_size(media_root_ / id);
    // Tested before subtracting, as unsigned values would wrap. With a limit of 100 and 70 used, a
    // request for 50 gets 30; with 120 used it gets 0.
    std::uint64_t const left = used >= limit ? 0 : limit - used;
    done(std::min(left, wanted));
}

void sqlite_room_records::sweep(std::chrono::milliseconds max_idle, handler<std::vector<std::string>> done) {
    // Removes records only: the folders of the rooms answered are not touched here.
    done(store_->sweep(max_idle));
}

}  // namespace corvela
