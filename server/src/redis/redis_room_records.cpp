/*
 * Stores each room's record as a Redis hash, with a sorted set ordering the rooms by last use, and
 * makes its changes through Lua scripts, so that testing a record and changing it are one step for
 * every instance. A call hops to the link's strand, sends a command or script, and turns the reply
 * into the handler's answer; a failed reply becomes records_unavailable, kept apart from "no such
 * room". Two maps live on that strand: seen_, the records last loaded, which can answer key checks
 * while Redis is away, and unreleased_, media bytes still to give back. load, insert_room,
 * load_control, replace_derived and sweep_batch do not post themselves, so they must be entered on
 * the strand.
 */
#include "redis/redis_room_records.hpp"

#include <charconv>
#include <utility>

#include "http/client_key.hpp"
#include "redis/redis_keys.hpp"

namespace corvela {

namespace {

// KEYS: room, rooms by use. ARGV: id, name, control, remote, view hashes, now.
redis_script const create_script(R"lua(
if redis.call('EXISTS', KEYS[1]) == 1 then return 0 end
redis.call('HSET', KEYS[1], 'name', ARGV[2], 'gen', 0, 'control', ARGV[3], 'remote', ARGV[4],
           'view', ARGV[5], 'created', ARGV[6], 'used', ARGV[6], 'media', 0)
redis.call('ZADD', KEYS[2], ARGV[6], ARGV[1])
return 1
)lua");

// KEYS: room, rooms by use. ARGV: id, now. Never brings back a room that was swept.
redis_script const touch_script(R"lua(
if redis.call('EXISTS', KEYS[1]) == 0 then return 0 end
redis.call('HSET', KEYS[1], 'used', ARGV[2])
redis.call('ZADD', KEYS[2], ARGV[2], ARGV[1])
return 1
)lua");

// KEYS: room. ARGV: name.
redis_script const rename_script(R"lua(
if redis.call('EXISTS', KEYS[1]) == 0 then return 0 end
redis.call('HSET', KEYS[1], 'name', ARGV[1])
return 1
)lua");

// KEYS: room. ARGV: the generation the caller read, the new remote and view hashes.
// -1: no such room; 0: another rotation came first; else the new generation.
redis_script const rotate_script(R"lua(
local gen = redis.call('HGET', KEYS[1], 'gen')
if not gen then return -1 end
if gen ~= ARGV[1] then return 0 end
local next = tonumber(gen) + 1
redis.call('HSET', KEYS[1], 'gen', next, 'remote', ARGV[2], 'view', ARGV[3])
return next
)lua");

// KEYS: the address's counter. ARGV: its window in ms. The window starts at the first
// creation of the hour, in every instance alike.
redis_script const count_script(R"lua(
local n = redis.call('INCR', KEYS[1])
if n == 1 then redis.call('PEXPIRE', KEYS[1], ARGV[1]) end
return n
)lua");

// KEYS: room. ARGV: bytes wanted, the room's limit. -1: no such room; else the bytes granted.
redis_script const reserve_script(R"lua(
local used = redis.call('HGET', KEYS[1], 'media')
if not used then return -1 end
local left = tonumber(ARGV[2]) - tonumber(used)
if left <= 0 then return 0 end
local grant = math.min(left, tonumber(ARGV[1]))
redis.call('HINCRBY', KEYS[1], 'media', grant)
return grant
)lua");

// KEYS: room. ARGV: bytes given back.
redis_script const release_script(R"lua(
local used = redis.call('HGET', KEYS[1], 'media')
if not used then return 0 end
redis.call('HSET', KEYS[1], 'media', math.max(0, tonumber(used) - tonumber(ARGV[1])))
return 1
)lua");

// KEYS: rooms by use. ARGV: cutoff, batch size, then the prefixes of the room, live state
// and presence keys. A room goes with everything kept of it; each id is answered to one
// instance only. In batches, so that Redis is never held long by one script.
redis_script const sweep_script(R"lua(
local ids = redis.call('ZRANGEBYSCORE', KEYS[1], '-inf', '(' .. ARGV[1], 'LIMIT', 0, tonumber(ARGV[2]))
for _, id in ipairs(ids) do
  redis.call('DEL', ARGV[3] .. id, ARGV[4] .. id, ARGV[5] .. id)
  redis.call('ZREM', KEYS[1], id)
end
return ids
)lua");

// A view of the hash's raw bytes, not hexadecimal text and not a copy: the hash must outlive it.
// Redis values may hold any byte, zero included.
std::string_view hash_text(key_hash const& hash) {
    return {reinterpret_cast<char const*>(hash.data()), hash.size()};
}

// The reverse of hash_text. A text of another length is not copied at all, so a hash is never
// partly filled.
key_hash hash_from(std::string_view text) {
    key_hash out{};
    if (text.size() == out.size()) std::copy(text.begin(), text.end(), out.begin());
    return out;
}

// Gives 0 for text that is empty, not a number or out of range, since from_chars then leaves the
// value alone. Characters after the digits are ignored: "12x" gives 12.
std::int64_t integer_from(std::string_view text) {
    std::int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Used twice: as the window of the creation counter, and as the age a room's last use must pass
// before check_key writes it again.
constexpr std::int64_t hour_ms = 60 * 60 * 1000;

}  // namespace

// The callbacks here hold a plain this, where the relay bus shares ownership of itself: this
// object must outlive all that it hands to the link.
redis_room_records::redis_room_records(std::shared_ptr<redis_link> link, std::size_t per_hour,
                                       std::function<std::int64_t()> now)
    : link_(std::move(link)), per_hour_(per_hour), now_(std::move(now)) {
    link_->on_available([this] { give_back(); });
}

// Every read of a record passes here, which is what keeps seen_ filled. HMGET answers one entry
// per field, nil for an absent one, so a missing room comes back as six nils and not as an error.
void redis_room_records::load(std::string const& id, stored_handler done) {
    std::string const key = redis_keys::room(id);
    link_->command({"HMGET", key, "name", "gen", "used", "control", "remote", "view"},
                   [this, id, done = std::move(done)](redis_reply reply) {
                       if (reply.failed() || reply.size() != 6) return done(records_unavailable{});
                       // The name stands for the whole record, since the create script always
                       // writes it. The memory is dropped too, or a check made while Redis is away
                       // would still accept keys of a room that is gone; the link is told for the
                       // handler set with on_room_missing.
                       if (reply.at(0).is_nil()) {
                           seen_.erase(id);
                           link_->room_missing(id);
                           return done(std::optional<stored>());
                       }
                       // The indexes follow the field order of the HMGET above: a field added or
                       // moved there must move here too.
                       stored found{{id, std::string(reply.at(0).text()), integer_from(reply.at(1).text()),
                                     integer_from(reply.at(2).text())},
                                    hash_from(reply.at(3).text()),
                                    hash_from(reply.at(4).text()),
                                    hash_from(reply.at(5).text())};
                       // Bounds the memory by forgetting everything at once. That costs only the
                       // checks made while Redis is away, until each room is loaded again.
                       if (seen_.size() >= 50'000) seen_.clear();
                       // Copies the record, so it has to come before the move into the answer.
                       seen_.insert_or_assign(id, found);
                       done(std::optional<stored>(std::move(found)));
                   });
}

void redis_room_records::create(std::string name, handler<created_room> done) {
    net::post(link_->strand(), [this, name = std::move(name), done = std::move(done)]() mutable {
        create_room(*this, std::move(name), now_, std::move(done));
    });
}

// Answers false when the id is already taken, and the record under it stays as it was. The one
// time in used_at becomes the creation time, the last use and the score in the sorted set.
void redis_room_records::insert_room(new_room const& room, handler<bool> done) {
    std::string const key = redis_keys::room(room.room.id);
    std::string const now = std::to_string(room.room.used_at);
    std::string_view const keys[] = {key, redis_keys::rooms_by_use};
    std::string_view const args[] = {room.room.id, room.room.name, hash_text(room.control), hash_text(room.remote),
                                     hash_text(room.view), now};
    link_->eval(create_script, keys, args, [done = std::move(done)](redis_reply reply) {
        if (reply.failed()) return done(records_unavailable{});
        done(reply.integer() == 1);
    });
}

// Looking a room up does not count as use: nothing is written, so this alone does not keep it from
// the sweep.
void redis_room_records::find(std::string id, handler<std::optional<room_record>> done) {
    net::post(link_->strand(), [this, id = std::move(id), done = std::move(done)] {
        load(id, [done](records_answer<std::optional<stored>> answer) {
            auto* found = std::get_if<std::optional<stored>>(&answer);
            if (!found) return done(records_unavailable{});
            done(*found ? std::optional<room_record>((*found)->record) : std::nullopt);
        });
    });
}

// Tells which kind of key was given and the generation it holds for. An unknown room and a key
// that fits none of its hashes get the same empty answer.
void redis_room_records::check_key(std::string id, std::string key, bool from_memory,
                                   handler<std::optional<checked_key>> done) {
    net::post(link_->strand(), [this, id = std::move(id), key = std::move(key), from_memory,
                                done = std::move(done)]() mutable {
        // Shared by both paths below, so that a remembered record and a fresh one are judged
        // alike.
        auto verdict = [key = std::move(key)](stored const& room) -> std::optional<checked_key> {
            auto const kind = matching_kind(key, room.control, room.remote, room.view);
            if (!kind) return std::nullopt;
            return checked_key{*kind, room.record.gen};
        };
        // The remembered record is as old as its last load here, so the caller has to accept that
        // through from_memory. A room not remembered is answered as unavailable, not as a wrong
        // key, because nothing here can tell.
        if (!link_->available()) {
            auto const seen = seen_.find(id);
            if (from_memory && seen != seen_.end()) return done(verdict(seen->second));
            return done(records_unavailable{});
        }
        load(id, [this, id, verdict, done = std::move(done)](records_answer<std::optional<stored>> answer) {
            auto* found = std::get_if<std::optional<stored>>(&answer);
            if (!found) return done(records_unavailable{});
            if (!*found) return done(std::optional<checked_key>());
            auto const result = verdict(**found);
            // Written at most once per interval: a busy room does not write on every call.
            std::int64_t const now = now_();
            // Only a key that fits counts as use. A last use 59 minutes old is left alone, one 61
            // minutes old is written anew.
            if (result && (*found)->record.used_at < now - hour_ms) {
                std::string const key = redis_keys::room(id), at = std::to_string(now);
                std::string_view const keys[] = {key, redis_keys::rooms_by_use};
                std::string_view const args[] = {id, at};
                // Nobody waits for this write. If it fails, Redis keeps the older time and the
                // next good check tries again.
                link_->eval(touch_script, keys, args);
            }
            done(result);
        });
    });
}

// Answers false when the room does not exist. seen_ keeps the old name until the next load, which
// does no harm: check_key, its only reader, uses the hashes and the generation.
void redis_room_records::rename(std::string id, std::string name, handler<bool> done) {
    net::post(link_->strand(), [this, id = std::move(id), name = std::move(name), done = std::move(done)] {
        std::string const key = redis_keys::room(id);
        std::string_view const keys[] = {key};
        std::string_view const args[] = {name};
        link_->eval(rename_script, keys, args, [done](redis_reply reply) {
            if (reply.failed()) return done(records_unavailable{});
            done(reply.integer() == 1);
        });
    });
}

void redis_room_records::rotate(std::string id, std::string control_key, handler<std::optional<rotated_keys>> done) {
    net::post(link_->strand(), [this, id = std::move(id), control_key = std::move(control_key),
                                done = std::move(done)]() mutable {
        rotate_room_keys(*this, std::move(id), std::move(control_key), std::move(done));
    });
}

// The generation is handed over with the control hash because replace_derived needs it, to notice
// a rotation that came in between.
void redis_room_records::load_control(std::string const& id, handler<std::optional<control_record>> done) {
    load(id, [done = std::move(done)](records_answer<std::optional<stored>> answer) {
        auto* found = std::get_if<std::optional<stored>>(&answer);
        if (!found) return done(records_unavailable{});
        if (!*found) return done(std::optional<control_record>());
        done(std::optional(control_record{(*found)->record.gen, (*found)->control}));
    });
}

// Replaces the remote and view hashes only if the generation is still the one read; the control
// hash stays. Two callers that both read 3: the first makes it 4 and gets true, the second finds 4
// and gets false. An empty answer means there is no such room.
void redis_room_records::replace_derived(std::string const& id, std::int64_t seen_gen, key_hash const& remote,
                                         key_hash const& view, handler<std::optional<bool>> done) {
    std::string const key = redis_keys::room(id), seen = std::to_string(seen_gen);
    std::string_view const keys[] = {key};
    std::string_view const args[] = {seen, hash_text(remote), hash_text(view)};
    link_->eval(rotate_script, keys, args, [this, id, done = std::move(done)](redis_reply reply) {
        if (reply.failed()) return done(records_unavailable{});
        if (reply.integer() < 0) return done(std::optional<bool>());
        // The remembered record still holds the replaced hashes, and check_key would go on
        // accepting them while Redis is away.
        if (reply.integer() > 0) seen_.erase(id);
        done(std::optional(reply.integer() > 0));
    });
}

// Counts first and compares after, so refused attempts count too, but they do not prolong the
// window. With per_hour_ at 10, the tenth creation is allowed and the eleventh refused until the
// counter expires.
void redis_room_records::count_creation(boost::asio::ip::address client, handler<bool> done) {
    net::post(link_->strand(), [this, client, done = std::move(done)] {
        std::string const key = redis_keys::of(redis_keys::created_prefix, client_key(client)),
                          window = std::to_string(hour_ms);
        std::string_view const keys[] = {key};
        std::string_view const args[] = {window};
        link_->eval(count_script, keys, args, [this, done](redis_reply reply) {
            if (reply.failed()) return done(records_unavailable{});
            done(reply.integer() <= static_cast<long long>(per_hour_));
        });
    });
}

// May grant less than was asked: with a limit of 100, 70 used and 50 wanted, the answer is 30, and
// the next call gets 0. The grant is counted at once, so concurrent uploads cannot share the same
// room left.
void redis_room_records::reserve_media(std::string id, std::uint64_t wanted, std::uint64_t limit,
                                       handler<std::uint64_t> done) {
    net::post(link_->strand(), [this, id = std::move(id), wanted, limit, done = std::move(done)] {
        std::string const key = redis_keys::room(id), want = std::to_string(wanted), most = std::to_string(limit);
        std::string_view const keys[] = {key};
        std::string_view const args[] = {want, most};
        link_->eval(reserve_script, keys, args, [done](redis_reply reply) {
            if (reply.failed()) return done(records_unavailable{});
            // A missing room answers -1, which would turn into a huge grant once unsigned; it
            // becomes 0 instead.
            done(static_cast<std::uint64_t>(std::max<long long>(reply.integer(), 0)));
        });
    });
}

void redis_room_records::release_media(std::string id, std::uint64_t bytes) {
    if (bytes == 0) return;
    net::post(link_->strand(), [this, id = std::move(id), bytes] {
        // Amounts for one room add up while Redis is away: 10 then 20 go out as a single release
        // of 30.
        unreleased_[id] += bytes;
        give_back();
    });
}

void redis_room_records::give_back() {
    // Kept while Redis is away: an upload that ends meanwhile would otherwise leave its
    // room counted fuller than it is, for good. Lost only if this server stops first.
    if (!link_->available()) return;
    // The map is emptied before anything is sent, so a second call cannot send the same bytes
    // again, and a failed share goes back into the new map, not the one being walked.
    for (auto const& share : std::exchange(unreleased_, {})) {
        std::string const key = redis_keys::room(share.first), given = std::to_string(share.second);
        std::string_view const keys[] = {key};
        std::string_view const args[] = {given};
        // A room that no longer exists is not a failure: the script answers 0 and its bytes are
        // dropped.
        link_->eval(release_script, keys, args, [this, id = share.first, bytes = share.second](redis_reply reply) {
            if (reply.failed()) unreleased_[id] += bytes;  // sent again once Redis is back
        });
    }
}

// The last use in Redis can lag an hour behind, as check_key writes it no more often, so max_idle
// must be well above an hour or rooms in use would be removed.
void redis_room_records::sweep(std::chrono::milliseconds max_idle, handler<std::vector<std::string>> done) {
    net::post(link_->strand(), [this, max_idle, done = std::move(done)]() mutable {
        // The cutoff is fixed once for all batches. At 10,000,000 with 4,000,000 idle it is
        // 6,000,000, and a room last used exactly then stays, since the script's bound is
        // exclusive.
        sweep_batch(now_() - max_idle.count(), std::make_shared<std::vector<std::string>>(), std::move(done));
    });
}

// Each batch starts again at the oldest room without an offset, because the script takes the ids
// it returns out of the set; this also makes the chain end. The list is shared by the batches and
// handed over by the last one.
void redis_room_records::sweep_batch(std::int64_t cutoff, std::shared_ptr<std::vector<std::string>> removed,
                                     handler<std::vector<std::string>> done) {
    std::string const before = std::to_string(cutoff);
    std::string const batch = std::to_string(sweep_batch_size);
    std::string_view const keys[] = {redis_keys::rooms_by_use};
    std::string_view const args[] = {before, batch, redis_keys::room_prefix, redis_keys::live_prefix,
                                     redis_keys::presence_prefix};
    link_->eval(sweep_script, keys, args, [this, cutoff, removed, done = std::move(done)](redis_reply reply) mutable {
        if (reply.failed()) return done(records_unavailable{});
        for (std::size_t i = 0; i < reply.size(); ++i) {
            removed->emplace_back(reply.at(i).text());
            // Otherwise a check from memory could still accept a key of the removed room while
            // Redis is away.
            seen_.erase(removed->back());
        }
        // A full batch may have left more behind it.
        if (reply.size() == sweep_batch_size) return sweep_batch(cutoff, removed, std::move(done));
        // Reached when a batch comes back short, or empty if the number of rooms was an exact
        // multiple of the batch size.
        done(std::move(*removed));
    });
}

}  // namespace corvela
