#include "sqlite/sqlite_room_records.hpp"

#include "http/client_key.hpp"

#include <iostream>

namespace corvela {

namespace fs = std::filesystem;

namespace {

// The stored media of a room. Uploads under way are left out: their temporary files grow
// into the shares set aside for them, which are counted instead.
std::uint64_t folder_size(fs::path const& dir) {
    std::uint64_t total = 0;
    std::error_code ec;
    for (auto const& entry : fs::directory_iterator(dir, ec)) {
        if (entry.path().filename().string().starts_with(".upload-")) continue;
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
    : store_(std::move(store)), media_root_(std::move(media_root)), per_hour_(per_hour), now_(std::move(now)) {}

template <class T, class Call>
void sqlite_room_records::answer(handler<T> const& done, Call call) {
    std::optional<records_answer<T>> result;
    try {
        result.emplace(call());
    } catch (store_failure const& failure) {
        say(failure);
        result.emplace(records_unavailable{});
    }
    // Outside the try: what the handler throws is not the store's failure.
    done(std::move(*result));
}

void sqlite_room_records::say(store_failure const& failure) {
    std::int64_t const now = now_();
    {
        std::lock_guard lock(said_mutex_);
        auto [said, first] = said_.try_emplace(failure.code(), now);
        if (!first && now - said->second < failure_said_again.count()) return;
        said->second = now;
    }
    std::cerr << "corvela-server : enregistrements des espaces inaccessibles (" << failure.what()
              << ") : les appels des espaces répondent 503 tant que cela dure" << std::endl;
}

void sqlite_room_records::create(std::string name, handler<created_room> done) {
    answer(done, [&] { return store_->create(name); });
}

void sqlite_room_records::find(std::string id, handler<std::optional<room_record>> done) {
    answer(done, [&] { return store_->find(id); });
}

void sqlite_room_records::check_key(std::string id, std::string key, bool,
                                    handler<std::optional<checked_key>> done) {
    answer(done, [&] {
        auto const checked = store_->check_key_at(id, key);
        if (checked) store_->touch(id);
        return checked;
    });
}

void sqlite_room_records::rename(std::string id, std::string name, handler<bool> done) {
    answer(done, [&] { return store_->rename(id, name); });
}

void sqlite_room_records::rotate(std::string id, std::string control_key, handler<std::optional<rotated_keys>> done) {
    answer(done, [&] { return store_->rotate(id, control_key); });
}

void sqlite_room_records::count_creation(boost::asio::ip::address client, handler<bool> done) {
    answer(done, [&] { return store_->count_creation(client_key(client), per_hour_); });
}

void sqlite_room_records::reserve_media(std::string id, std::uint64_t wanted, std::uint64_t limit,
                                        handler<std::uint64_t> done) {
    std::uint64_t granted = 0;
    {
        // One lock over the reading and the setting aside: two uploads that start together
        // cannot both be granted the same free bytes.
        std::lock_guard lock(media_mutex_);
        auto [share, first] = shares_.try_emplace(id);
        if (first) share->second.used = folder_size(media_root_ / id);
        std::uint64_t const used = share->second.used;
        granted = std::min(used >= limit ? 0 : limit - used, wanted);
        share->second.used += granted;
        ++share->second.outstanding;
    }
    done(granted);
}

void sqlite_room_records::release_media(std::string id, std::uint64_t bytes) {
    std::lock_guard lock(media_mutex_);
    auto const share = shares_.find(id);
    if (share == shares_.end()) return;  // swept meanwhile
    share->second.used -= std::min(bytes, share->second.used);
    // The stored files are in the folder by now: it is read again at the next upload.
    if (--share->second.outstanding == 0) shares_.erase(share);
}

void sqlite_room_records::sweep(std::chrono::milliseconds max_idle, handler<std::vector<std::string>> done) {
    answer(done, [&] {
        auto removed = store_->sweep(max_idle);
        std::lock_guard lock(media_mutex_);
        for (auto const& id : removed) shares_.erase(id);
        return removed;
    });
}

}  // namespace corvela
