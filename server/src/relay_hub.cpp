/*
 * Holds the live rooms in memory, each with its last state and its pages, and passes states,
 * commands and counts between those pages. The public calls change rooms under `mutex_`, queue
 * deliveries in the shards' mailboxes and note in a wake list which shards need a drain. That
 * drain is posted once the lock is released, runs on the shard's strand and hands the frames to
 * the pages. As mailboxes are filled under the same lock that guards the rooms, a shard sees
 * changes in the order they were made.
 */
#include "relay_hub.hpp"

#include <algorithm>

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include "command_effects.hpp"
#include "live_state.hpp"

namespace corvela {

namespace json = boost::json;
namespace net = boost::asio;

std::optional<page_role> role_from_text(std::string_view text) {
    if (text == "control") return page_role::control;
    if (text == "remote") return page_role::remote;
    if (text == "output") return page_role::output;
    return std::nullopt;
}

// Serialised before the move, which would empty the object. The result is shared as const, so
// callers may read it after releasing the lock.
std::shared_ptr<kept_state const> kept_state::make(json::object state) {
    auto kept = std::make_shared<kept_state>();
    kept->text = json::serialize(state);
    kept->state = std::move(state);
    return kept;
}

// A shard count of 0 becomes 1, since `next_shard` divides by it. The room with the empty id is
// created here.
relay_hub::relay_hub(std::int64_t started_at, net::io_context& io, std::size_t shard_count, relay_limits limits)
    : limits_(limits), started_at_(started_at), shards_(std::max<std::size_t>(shard_count, 1)) {
    for (shard& s : shards_) s.executor = net::make_strand(io);
    room_for({});
}

// With 3 shards the answers run 0, 1, 2, 0. Relaxed order is enough because only the spread
// matters, nothing else is published through the counter.
std::size_t relay_hub::next_shard() { return next_shard_.fetch_add(1, std::memory_order_relaxed) % shards_.size(); }

frame relay_hub::make_frame(json::object const& message, frame_kind kind) {
    return frame{std::make_shared<std::string const>(json::serialize(message)), kind};
}

frame relay_hub::state_frame(kept_state const& state) {
    // Spliced rather than built as an object, to avoid copying the state per publish.
    std::string text = R"({"type":"state","state":)";
    text += state.text;
    text += '}';
    return frame{std::make_shared<std::string const>(std::move(text)), frame_kind::state};
}

relay_hub::room* relay_hub::find_room(std::string_view id) {
    auto const found = rooms_.find(std::string(id));
    return found == rooms_.end() ? nullptr : &found->second;
}

relay_hub::room const* relay_hub::find_room(std::string_view id) const {
    auto const found = rooms_.find(std::string(id));
    return found == rooms_.end() ? nullptr : &found->second;
}

// `join` keeps the address of the room in `pages_`, so a room must stay in place while it has
// pages. A room dropped and opened again under the same id gets a new serial, so deliveries still
// queued for the old one cannot reach the new one's pages.
relay_hub::room& relay_hub::room_for(std::string_view id) {
    auto [entry, added] = rooms_.try_emplace(std::string(id));
    if (added) {
        entry->second.serial = next_room_serial_++;
        entry->second.state = kept_state::make(default_live_state(started_at_));
    }
    return entry->second;
}

void relay_hub::drop_if_idle(std::string const& id) {
    if (id.empty()) return;  // the local room keeps its state with no page
    auto const found = rooms_.find(id);
    if (found != rooms_.end() && found->second.pages.empty()) rooms_.erase(found);
}

// A room not in memory is answered with the default state and is not created by asking.
std::shared_ptr<kept_state const> relay_hub::current_state(std::string_view id) const {
    std::lock_guard lock(mutex_);
    if (auto const* r = find_room(id)) return r->state;
    return kept_state::make(default_live_state(started_at_));
}

// From here `enqueue_locked` queues nothing, and a drain already posted throws its batch away.
void relay_hub::stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
}

// Stopping comes first: calls that take the lock afterwards get an empty wake list, so they post
// to none of the emptied executors.
void relay_hub::release_executors() {
    stop();
    for (shard& s : shards_) s.executor = {};
}

bool relay_hub::control_connected(std::string_view id) const {
    std::lock_guard lock(mutex_);
    auto const* r = find_room(id);
    return r && control_connected_locked(*r);
}

std::size_t relay_hub::clients(std::string_view id) const {
    std::lock_guard lock(mutex_);
    auto const* r = find_room(id);
    return r ? clients_locked(*r) : 0;
}

std::size_t relay_hub::rooms_in_memory() const {
    std::lock_guard lock(mutex_);
    return rooms_.size();
}

bool relay_hub::control_connected_locked(room const& r) {
    return std::any_of(r.pages.begin(), r.pages.end(), [](joined const& j) { return j.role == page_role::control; });
}

std::size_t relay_hub::clients_locked(room const& r) {
    return static_cast<std::size_t>(
        std::count_if(r.pages.begin(), r.pages.end(), [](joined const& j) { return j.role != page_role::control; }));
}

// The caller must pass `wake` to `wake_shards` after unlocking. If it were lost, `drain_posted`
// would stay true with no drain coming, and the shard would never be woken again.
void relay_hub::enqueue_locked(std::size_t index, delivery outgoing, wake_list& wake) {
    if (stopped_) return;
    shard& s = shards_[index];
    s.mailbox.push_back(std::move(outgoing));
    // One post per shard until it has emptied its mailbox, not one per frame or per page.
    if (!s.drain_posted) {
        s.drain_posted = true;
        wake.push_back(index);
    }
}

// Queues one delivery per shard, which `drain` fans out: pages on shards 0, 0 and 2 make two
// deliveries. Page ids start at 1, so 0 in `except_id` leaves nobody out.
void relay_hub::broadcast_locked(room const& r, frame const& outgoing, std::uint64_t except_id, wake_list& wake) {
    // Only the shards that hold pages of this room: a state of one room costs the others nothing.
    std::vector<bool> reached(shards_.size(), false);
    for (joined const& j : r.pages) {
        // A shard whose only page of this room is the excepted one gets no delivery.
        if (reached[j.shard] || j.id == except_id) continue;
        reached[j.shard] = true;
        enqueue_locked(j.shard, delivery{outgoing, r.serial, 0, except_id, nullptr, false}, wake);
    }
}

// Counts the pages as they stand, so it is called after the page list has changed.
void relay_hub::send_presence_locked(room const& r, std::uint64_t except_id, wake_list& wake) {
    json::object message{{"type", "presence"},
                         {"controlConnected", control_connected_locked(r)},
                         {"clients", clients_locked(r)}};
    broadcast_locked(r, make_frame(message, frame_kind::presence), except_id, wake);
}

void relay_hub::wake_shards(wake_list const& wake) {
    for (std::size_t index : wake) net::post(shards_[index].executor, [this, index] { drain(index); });
}

// The strand runs one drain of a shard at a time, so `draining` and `members` are used below
// without the lock.
void relay_hub::drain(std::size_t index) {
    shard& s = shards_[index];
    {
        std::lock_guard lock(mutex_);
        s.draining.swap(s.mailbox);
        // Cleared under the same lock as the swap: a delivery queued after this posts a new drain
        // instead of waiting in a mailbox nobody will empty.
        s.drain_posted = false;
        if (stopped_) {
            s.draining.clear();
            return;
        }
    }
    for (delivery const& d : s.draining) {
        // Listed before the filter below, so the welcome, addressed to this page's own id, is the
        // first frame it gets.
        if (d.joining) s.members[d.room].push_back({d.joining, d.to});
        auto const found = s.members.find(d.room);
        if (found == s.members.end()) continue;
        for (member const& m : found->second) {
            // With `to` 7 only page 7 passes; with `to` 0 and `except` 7 everyone in the room but
            // page 7 does.
            if ((d.to != 0 && m.id != d.to) || m.id == d.except) continue;
            if (d.revoke) m.page->key_revoked();
            else m.page->deliver(d.outgoing);
        }
    }
    s.draining.clear();
}

void relay_hub::join(relay_page& page, page_role role, page_place place) {
    wake_list wake;
    {
        std::lock_guard lock(mutex_);
        // A second join of the same page, or a shard number out of range, changes nothing.
        if (page.shard() >= shards_.size() || pages_.contains(&page)) return;
        room& r = room_for(place.room);
        std::uint64_t const id = next_id_++;
        // Added before the welcome is written, so the page counts itself: the first remote in an
        // empty room reads `clients` 1.
        r.pages.push_back({&page, id, page.shard(), role, place.revocable});
        pages_.emplace(&page, page_entry{&r, std::string(place.room)});
        // The kept text is copied, not the state re-serialised: a state is at most a
        // few hundred KiB, and the welcome must hold the state of this moment.
        std::string text = R"({"type":"welcome","state":)";
        text += r.state->text;
        text += R"(,"controlConnected":)";
        text += control_connected_locked(r) ? "true" : "false";
        text += R"(,"clients":)";
        text += std::to_string(clients_locked(r));
        text += '}';
        frame welcome{std::make_shared<std::string const>(std::move(text)), frame_kind::other};
        // The page is listed on its shard by the same mailbox as every broadcast: what was
        // queued before this join is delivered first, while the page is not listed yet, so
        // no state or count older than its welcome reaches it after the welcome.
        enqueue_locked(page.shard(), delivery{std::move(welcome), r.serial, id, 0, &page, false}, wake);
        // The newcomer is left out because its welcome already carries these counts.
        send_presence_locked(r, id, wake);
    }
    wake_shards(wake);
}

// Must run on the page's own shard, since it edits `members`, which `drain` reads without the
// lock. Afterwards the hub holds no pointer to the page, so its owner may destroy it.
void relay_hub::leave(relay_page& page) {
    wake_list wake;
    {
        std::lock_guard lock(mutex_);
        auto const entry = pages_.find(&page);
        if (entry == pages_.end()) return;
        room& r = *entry->second.in;
        // Taken out before the erase destroys the entry; `drop_if_idle` needs it at the end.
        std::string const room_id = std::move(entry->second.room_id);
        pages_.erase(entry);
        // Always found, because a page enters and leaves `pages_` and its room's list under the
        // same lock.
        auto const at = std::find_if(r.pages.begin(), r.pages.end(), [&](joined const& j) { return j.page == &page; });
        std::uint64_t const id = at->id;
        shard& s = shards_[at->shard];
        r.pages.erase(at);
        // A welcome or a command still waiting for it goes with it, as if lost in flight.
        std::erase_if(s.mailbox, [&](delivery const& d) { return d.to == id; });
        if (auto const members = s.members.find(r.serial); members != s.members.end()) {
            std::erase_if(members->second, [&](member const& m) { return m.id == id; });
            if (members->second.empty()) s.members.erase(members);
        }
        send_presence_locked(r, 0, wake);
        // Last, because it may destroy the room that `r` refers to.
        drop_if_idle(room_id);
    }
    wake_shards(wake);
}

// Serialising and measuring happen before the lock, so a large state does not hold up other rooms.
// A text of exactly `limits_.state` bytes is accepted; a longer one returns false and leaves the
// room unchanged.
bool relay_hub::publish_state(relay_page const& from, json::object state) {
    auto kept = kept_state::make(std::move(state));
    if (kept->text.size() > limits_.state) return false;
    frame outgoing = state_frame(*kept);
    wake_list wake;
    {
        std::lock_guard lock(mutex_);
        auto const sender = pages_.find(&from);
        // A page that never joined has no room; in the local mode that is the local room.
        room& r = sender == pages_.end() ? room_for({}) : *sender->second.in;
        std::uint64_t except = 0;
        if (sender != pages_.end())
            for (joined const& j : r.pages)
                if (j.page == &from) except = j.id;
        // Kept and broadcast under one lock, so a page joining meanwhile gets this state either in
        // its welcome or as a frame after it, never neither.
        r.state = std::move(kept);
        broadcast_locked(r, outgoing, except, wake);
    }
    wake_shards(wake);
    return true;
}

// Each revocable page gets its own delivery by id, with an empty frame that is not sent. The pages
// stay in the room until they leave.
void relay_hub::revoke_keys(std::string_view id) {
    wake_list wake;
    {
        std::lock_guard lock(mutex_);
        room* r = find_room(id);
        if (!r) return;
        for (joined const& j : r->pages)
            if (j.revocable) enqueue_locked(j.shard, delivery{frame{}, r->serial, j.id, 0, nullptr, true}, wake);
    }
    wake_shards(wake);
}

// What is measured and relayed is the command returned by `known_command`, not the object
// received.
command_outcome relay_hub::handle_command(json::object const& received, std::int64_t now, std::string_view id) {
    auto const command = known_command(received);
    if (!command) return command_outcome::ignored;
    std::string const command_text = json::serialize(*command);
    if (command_text.size() > limits_.command) return command_outcome::too_large;
    frame const outgoing{std::make_shared<std::string const>(R"({"type":"command","command":)" + command_text + "}"),
                         frame_kind::command};

    // Tried again only when another command or a state came in between.
    for (;;) {
        wake_list wake;
        std::shared_ptr<kept_state const> seen;
        // Pages are kept in join order, so the search runs backwards: with control pages 3 and 8,
        // page 8 gets the command, and page 3 does once 8 has left.
        auto send_to_newest_control = [&](room const& r) {
            auto const newest = std::find_if(r.pages.rbegin(), r.pages.rend(),
                                             [](joined const& j) { return j.role == page_role::control; });
            if (newest == r.pages.rend()) return false;
            enqueue_locked(newest->shard, delivery{outgoing, r.serial, newest->id, 0, nullptr, false}, wake);
            return true;
        };
        bool sent = false;
        {
            std::lock_guard lock(mutex_);
            room const* r = find_room(id);
            if (!r) return command_outcome::ignored;
            sent = send_to_newest_control(*r);
            if (!sent) seen = r->state;
        }
        if (sent) {
            wake_shards(wake);
            return command_outcome::sent_to_control;
        }
        // Computed without the lock: `seen` is const and shared, so a state published meanwhile
        // replaces the room's pointer and leaves this object intact.
        auto next = apply_command(seen->state, *command, now);
        if (!next) return command_outcome::ignored;
        auto kept = kept_state::make(std::move(*next));
        frame state_outgoing = state_frame(*kept);
        command_outcome outcome = command_outcome::applied;
        {
            std::lock_guard lock(mutex_);
            room* r = find_room(id);
            if (!r) return command_outcome::ignored;
            // A control page may have joined during the computation; it then gets the command and
            // the computed state is dropped, so the command is not applied twice.
            if (send_to_newest_control(*r)) {
                outcome = command_outcome::sent_to_control;
            } else if (r->state == seen) {
                // Comparing pointers is enough to prove that nothing changed: a change installs a
                // new object, and `seen` keeps the old one alive, so its address cannot be reused.
                r->state = std::move(kept);
                broadcast_locked(*r, state_outgoing, 0, wake);
            } else {
                // Nothing has been queued in this try, so its wake list is empty and can be
                // dropped.
                continue;
            }
        }
        wake_shards(wake);
        return outcome;
    }
}

}  // namespace corvela
