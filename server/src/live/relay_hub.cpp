/*
 * Keeps each live room's pages, state and key generation in memory and carries frames between the
 * pages. A join, a leave, a published state or a command changes the room under `mutex_` and puts
 * deliveries into the mailboxes of the shards concerned. The shards to wake are gathered in a
 * `wake_list` and posted to once the lock is released; each shard's strand then drains its mailbox
 * to the pages it lists. Bus calls are also made outside the lock, and only for rooms with a
 * non-empty id. Functions ending in `_locked` rely on the caller holding the mutex.
 */
#include "live/relay_hub.hpp"

#include <algorithm>
#include <limits>

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include "live/command_effects.hpp"
#include "live/live_feed.hpp"
#include "live/live_state.hpp"

namespace corvela {

namespace json = boost::json;
namespace net = boost::asio;

// The match is exact: "Control" or an empty text gives no role, and the caller decides what that
// means.
std::optional<page_role> role_from_text(std::string_view text) {
    if (text == "control") return page_role::control;
    if (text == "remote") return page_role::remote;
    if (text == "output") return page_role::output;
    if (text == "feed") return page_role::feed;
    return std::nullopt;
}

std::shared_ptr<kept_state const> kept_state::make(json::object state) {
    auto kept = std::make_shared<kept_state>();
    // Serialised before the object is moved away. Text and object are then shared as const, so the
    // two cannot drift apart.
    kept->text = json::serialize(state);
    kept->state = std::move(state);
    return kept;
}

// A shard count of 0 is raised to 1, since `next_shard` divides by the number of shards.
relay_hub::relay_hub(std::int64_t started_at, net::io_context& io, std::size_t shard_count, relay_limits limits,
                     command_table commands)
    : limits_(limits), commands_(commands), started_at_(started_at), shards_(std::max<std::size_t>(shard_count, 1)) {
    // A strand runs one handler at a time, so a shard's drains never overlap and can walk
    // `members` and `draining` without the mutex.
    for (shard& s : shards_) s.executor = net::make_strand(io);
    // The local room, with the empty id, exists from the start, so a command or a state finds it
    // before any page has joined.
    room_for({});
}

// Round robin: with 3 shards, counter values 3, 4, 5 give shards 0, 1, 2. Relaxed order is enough
// because no other data is published through the counter.
std::size_t relay_hub::next_shard() { return next_shard_.fetch_add(1, std::memory_order_relaxed) % shards_.size(); }

frame relay_hub::make_frame(json::object const& message, frame_kind kind) {
    return frame{std::make_shared<std::string const>(json::serialize(message)), kind};
}

// A kept text of {"a":1} becomes {"type":"state","state":{"a":1}}; the kept text must therefore be
// complete JSON.
frame relay_hub::state_frame(kept_state const& state) {
    // Spliced rather than built as an object, to avoid copying the state per publish.
    std::string text = R"({"type":"state","state":)";
    text += state.text;
    text += '}';
    return frame{std::make_shared<std::string const>(std::move(text)), frame_kind::state};
}

frame relay_hub::for_shard(frame const& outgoing) const {
    if (shards_.size() == 1 || !outgoing.text) return outgoing;
    // Every page takes and gives back a count on its frame's text while it is queued and
    // written. One count per shard, on a holder of its own, keeps those counts on the
    // shard's thread instead of one counter bounced between all the threads.
    auto holder = std::make_shared<std::shared_ptr<std::string const>>(outgoing.text);
    // Read before `holder` is moved from below. The pointer returned aims at the string but owns
    // the holder, whose inner pointer keeps the shared text alive.
    std::string const* text = holder->get();
    return frame{std::shared_ptr<std::string const>(std::move(holder), text), outgoing.kind};
}

// Null when the room is not in memory. The pointer is good only while the mutex is held, as a
// leaving page can erase the room.
relay_hub::room* relay_hub::find_room(std::string_view id) {
    auto const found = rooms_.find(std::string(id));
    return found == rooms_.end() ? nullptr : &found->second;
}

relay_hub::room const* relay_hub::find_room(std::string_view id) const {
    auto const found = rooms_.find(std::string(id));
    return found == rooms_.end() ? nullptr : &found->second;
}

// Finds the room or makes it with the default state. `pages_` keeps pointers to the rooms returned
// here, so a room's address must stay the same while others come and go.
relay_hub::room& relay_hub::room_for(std::string_view id) {
    auto [entry, added] = rooms_.try_emplace(std::string(id));
    if (added) {
        // Deliveries and member lists go by this serial, not by the id. If a room with serial 5 is
        // dropped and its id returns as serial 6, what was still queued for 5 cannot reach the new
        // pages.
        entry->second.serial = next_room_serial_++;
        entry->second.state = kept_state::make(default_live_state(started_at_));
    }
    return entry->second;
}

// References to the room are dead after this call when its last page has gone, so it must be the
// caller's last use of them.
void relay_hub::drop_if_idle(std::string const& id) {
    if (id.empty()) return;  // the local room keeps its state with no page
    auto const found = rooms_.find(id);
    if (found != rooms_.end() && found->second.pages.empty()) rooms_.erase(found);
}

// The caller gets a shared pointer to a state that is replaced, never edited, so it can read on
// without the lock. Asking for an unknown room gives the default state and does not create the
// room.
std::shared_ptr<kept_state const> relay_hub::current_state(std::string_view id) const {
    std::lock_guard lock(mutex_);
    if (auto const* r = find_room(id)) return r->state;
    return kept_state::make(default_live_state(started_at_));
}

// From here on `enqueue_locked` accepts nothing, and a drain already posted throws its mailbox
// away instead of delivering it.
void relay_hub::stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
}

// Stopping first keeps later enqueues from asking for a wake. `wake_shards` reads the executors
// without the lock, so no call that gathered a wake list earlier may still be running.
void relay_hub::release_executors() {
    stop();
    for (shard& s : shards_) s.executor = {};
}

std::size_t relay_hub::clients(std::string_view id) const {
    std::lock_guard lock(mutex_);
    auto const* r = find_room(id);
    return r ? clients_locked(*r) : 0;
}

// Only the pointer and the flag are taken under the lock; the record is built after it. An unknown
// room reads as the default state with no control page.
json::object relay_hub::live_record(std::string_view id) const {
    std::shared_ptr<kept_state const> state;
    bool control = false;
    {
        std::lock_guard lock(mutex_);
        if (auto const* r = find_room(id)) {
            state = r->state;
            control = control_connected_locked(*r);
        }
    }
    if (!state) state = kept_state::make(default_live_state(started_at_));
    return feed_record(state->state, {control}, now_ms());
}

// `everyone` leaves the feeds out on purpose: a state or a command is not for them, they get the
// records made by `feed_locked`.
bool relay_hub::reaches(audience only, page_role role) {
    switch (only) {
        case audience::everyone: return role != page_role::feed;
        case audience::controls: return role == page_role::control;
        case audience::screens: return role == page_role::remote || role == page_role::output;
        case audience::feeds: return role == page_role::feed;
    }
    return false;
}

// Counts the local room too, so the result is 1 when no hosted room is open.
std::size_t relay_hub::rooms_in_memory() const {
    std::lock_guard lock(mutex_);
    return rooms_.size();
}

bool relay_hub::control_connected_locked(room const& r) {
    return std::any_of(r.pages.begin(), r.pages.end(), [](joined const& j) { return j.role == page_role::control; }) ||
           std::any_of(r.remote.begin(), r.remote.end(), [](auto const& entry) { return entry.second.controls > 0; });
}

// Remotes and outputs, here and on the other instances. One control, one feed, two remotes and one
// output here, with `others` 3 elsewhere, give 6.
std::size_t relay_hub::clients_locked(room const& r) {
    auto here = static_cast<std::size_t>(
        std::count_if(r.pages.begin(), r.pages.end(), [](joined const& j) { return reaches(audience::screens, j.role); }));
    for (auto const& [instance, presence] : r.remote) here += presence.others;
    return here;
}

std::size_t relay_hub::controls_locked(room const& r) {
    auto here = static_cast<std::size_t>(
        std::count_if(r.pages.begin(), r.pages.end(), [](joined const& j) { return j.role == page_role::control; }));
    for (auto const& [instance, presence] : r.remote) here += presence.controls;
    return here;
}

// Lists the pages of this instance only, while `controls_locked` also counts those elsewhere: with
// one control page here and one there, `controls` is 2 and this list has one entry.
json::array relay_hub::control_pages_locked(room const& r) {
    json::array pages;
    for (joined const& j : r.pages) {
        if (j.role != page_role::control) continue;
        json::object page{{"id", j.id}, {"shell", j.identity.desktop ? "desktop" : "browser"}};
        if (!j.identity.address.empty()) {
            page["address"] = j.identity.address;
            page["local"] = j.identity.loopback;
        }
        pages.push_back(std::move(page));
    }
    return pages;
}

// Empty means that the welcome leaves "stateBy" out, as nobody has made the state yet. With
// `made_by_page` "p1", a joining "p1" gets "self" and "p2" gets "other".
std::string_view relay_hub::state_by_locked(room const& r, page_identity const& joining) {
    switch (r.made_by) {
        case state_maker::start: return {};
        case state_maker::server: return "other";
        case state_maker::control: break;
    }
    // A page that gave no id cannot be told from another one: its state counts as another's.
    return !joining.id.empty() && joining.id == r.made_by_page ? "self" : "other";
}

// A snapshot to take before a change and hand to `presence_if_changed_locked` after it.
relay_hub::counts relay_hub::counts_locked(room const& r) {
    return {control_connected_locked(r), clients_locked(r), controls_locked(r)};
}

// Leaves `r.remote` out: each instance adds the others' counts to its own, so passing theirs on
// would count pages twice. `newest_control` is the latest join: 100 and 250 give 250, no control
// page gives 0.
local_presence relay_hub::local_counts_locked(room const& r) {
    local_presence counts;
    for (joined const& j : r.pages) {
        if (j.role == page_role::feed) continue;  // no screen, here or elsewhere
        if (j.role != page_role::control) {
            ++counts.others;
            continue;
        }
        ++counts.controls;
        counts.newest_control = std::max(counts.newest_control, j.joined_at);
    }
    return counts;
}

std::string newest_control_instance(remote_presences const& presences) {
    std::string best;
    std::int64_t best_at = 0;
    for (auto const& [instance, presence] : presences) {
        // An instance whose control pages have all gone is no target, however recent its
        // `newest_control`.
        if (presence.controls == 0) continue;
        // Ties go to the smaller id, so that every instance picks the same one.
        if (best.empty() || presence.newest_control > best_at ||
            (presence.newest_control == best_at && instance < best)) {
            best = instance;
            best_at = presence.newest_control;
        }
    }
    return best;
}

// Sends no more than the change calls for. When a second control page appears elsewhere,
// `controls` goes from 1 to 2 but the other two values stay, so only control pages hear of it.
void relay_hub::presence_if_changed_locked(room const& r, counts const& was, wake_list& wake) {
    counts const now = counts_locked(r);
    if (now.control_connected != was.control_connected) feed_locked(r, wake);
    if (now.control_connected != was.control_connected || now.clients != was.clients)
        send_presence_locked(r, 0, wake);
    else if (now.controls != was.controls)
        send_presence_locked(r, 0, wake, audience::controls);  // the screens' counts are the same
}

// The caller must pass `wake` to `wake_shards` after unlocking. `drain_posted` is already set by
// then, so a forgotten list would leave the shard without a drain and its mailbox growing.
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

// Queues one delivery per shard, and `drain` fans it out: 40 pages on 2 shards cost 2 deliveries.
// In `to` and `except`, 0 stands for no particular page.
void relay_hub::broadcast_locked(room const& r, frame const& outgoing, std::uint64_t except_id, wake_list& wake,
                                 audience only) {
    // Only the shards that hold pages of this room (of the audience): a state of one room
    // costs the others nothing.
    std::vector<bool> reached(shards_.size(), false);
    for (joined const& j : r.pages) {
        if (!reaches(only, j.role)) continue;
        // The excepted page does not mark its shard as reached: a shard where it is the only match
        // gets no delivery. If another page there matches, the delivery carries `except_id` and
        // `drain` skips the one page.
        if (reached[j.shard] || j.id == except_id) continue;
        reached[j.shard] = true;
        delivery outgoing_delivery{for_shard(outgoing), r.serial, 0, except_id, nullptr, false};
        outgoing_delivery.only = only;
        enqueue_locked(j.shard, std::move(outgoing_delivery), wake);
    }
}

// Works in two ways: with `to` set it sends the record to that page alone, listing it on its shard
// when `joining` is given; otherwise it goes to every feed of the room.
void relay_hub::feed_locked(room const& r, wake_list& wake, std::uint64_t to, relay_page* joining) {
    if (!joining && std::none_of(r.pages.begin(), r.pages.end(),
                                 [](joined const& j) { return j.role == page_role::feed; }))
        return;
    // A few hundred bytes, made under the lock so that it matches the counts of this moment.
    std::string text = R"({"type":"live","live":)";
    text += json::serialize(feed_record(r.state->state, {control_connected_locked(r)}, now_ms()));
    text += '}';
    // Like a state, only the newest waiting record matters.
    frame const outgoing{std::make_shared<std::string const>(std::move(text)), frame_kind::state};
    if (to != 0) {
        for (joined const& j : r.pages)
            if (j.id == to) {
                delivery one{outgoing, r.serial, to, 0, joining, false};
                one.joining_role = page_role::feed;
                enqueue_locked(j.shard, std::move(one), wake);
            }
        return;
    }
    broadcast_locked(r, outgoing, 0, wake, audience::feeds);
}

// Screens and control pages get different frames made from one message, so the screens' frame is
// serialised before the control-only fields are added.
void relay_hub::send_presence_locked(room const& r, std::uint64_t except_id, wake_list& wake, audience only) {
    json::object message{{"type", "presence"},
                         {"controlConnected", control_connected_locked(r)},
                         {"clients", clients_locked(r)}};
    if (only != audience::controls)
        broadcast_locked(r, make_frame(message, frame_kind::presence), except_id, wake, audience::screens);
    // The control pages' addresses stay among them: outputs and remotes never get them.
    if (only == audience::screens || local_counts_locked(r).controls == 0) return;
    message["controls"] = controls_locked(r);
    message["controlPages"] = control_pages_locked(r);
    broadcast_locked(r, make_frame(message, frame_kind::presence), except_id, wake, audience::controls);
}

// Call this without the mutex, which `drain` takes for itself. The handlers hold a plain `this`,
// so the hub must outlive whatever is still posted.
void relay_hub::wake_shards(wake_list const& wake) {
    for (std::size_t index : wake) net::post(shards_[index].executor, [this, index] { drain(index); });
}

void relay_hub::drain(std::size_t index) {
    shard& s = shards_[index];
    {
        std::lock_guard lock(mutex_);
        // The lock covers only this swap, so pages are called without it. `draining` was left
        // empty by the last run and becomes the new mailbox.
        s.draining.swap(s.mailbox);
        // Cleared under the same lock as the swap: a delivery queued from now on sees false and
        // asks for a new post, so none is left behind.
        s.drain_posted = false;
        if (stopped_) {
            s.draining.clear();
            return;
        }
    }
    for (delivery const& d : s.draining) {
        // Listed before the member loop, so that the greeting reaches the page it brings in.
        // Deliveries further on in the mailbox find it too.
        if (d.joining) s.members[d.room].push_back({d.joining, d.to, d.joining_role});
        // No member list means that the room's pages on this shard left after the delivery was
        // queued.
        auto const found = s.members.find(d.room);
        if (found == s.members.end()) continue;
        for (member const& m : found->second) {
            // A delivery addressed to one page is matched by id alone; the audience counts only
            // for broadcasts.
            if ((d.to != 0 && m.id != d.to) || m.id == d.except) continue;
            if (d.to == 0 && !reaches(d.only, m.role)) continue;
            if (d.revoke) m.page->key_revoked();
            else m.page->deliver(d.outgoing);
        }
    }
    s.draining.clear();
}

// Puts the page into its room, greets it and tells the others. `seed` is null when nothing was
// fetched from the other instances.
void relay_hub::join(relay_page& page, page_role role, page_place place, room_seed const* seed) {
    wake_list wake;
    bool opened = false;
    {
        std::lock_guard lock(mutex_);
        // A second join of the same page, or a shard index out of range, changes nothing and sends
        // no welcome.
        if (page.shard() >= shards_.size() || pages_.contains(&page)) return;
        opened = find_room(place.room) == nullptr;
        room& r = room_for(place.room);
        // A room just opened takes the seed whatever its version. One already held takes only a
        // newer seed: at version 4, a seed of 5 replaces the state and one of 4 is passed over.
        if (seed && (opened || seed->version > r.version)) {
            if (seed->state) {
                r.state = seed->state;
                if (!opened) {
                    // Newer than what was held: made elsewhere meanwhile.
                    r.made_by = state_maker::control;
                    r.made_by_page.clear();
                    // The joining page is not in `r.pages` yet, so this goes to the earlier pages;
                    // the new one finds the same state in its welcome.
                    broadcast_locked(r, state_frame(*r.state), 0, wake);
                    feed_locked(r, wake);
                }
            }
            r.version = seed->version;
            // A room already held keeps the counts of the other instances that it has.
            if (opened) r.remote = seed->remote;
        }
        // Admitted at a newer generation: whatever joined on older keys goes.
        learn_generation_locked(r, std::max(place.gen, seed && seed->gen ? *seed->gen : 0), wake);
        std::uint64_t const id = next_id_++;
        bool const control = role == page_role::control;
        // Taken before the page is added, to tell below whether this join is what made a control
        // page present.
        bool const was_connected = control_connected_locked(r);
        r.pages.push_back(
            {&page, id, page.shard(), role, place.revocable, place.gen, now_ms(), std::move(place.identity)});
        pages_.emplace(&page, page_entry{&r, std::string(place.room)});
        if (role == page_role::feed) {
            // Greeted with the record alone: it never reads the slide model or the counts.
            feed_locked(r, wake, id, &page);
        } else {
            // The kept text is copied, not the state re-serialised: a state is at most a
            // few hundred KiB, and the welcome must hold the state of this moment.
            std::string text = R"({"type":"welcome","state":)";
            text += r.state->text;
            text += R"(,"controlConnected":)";
            text += control_connected_locked(r) ? "true" : "false";
            text += R"(,"clients":)";
            text += std::to_string(clients_locked(r));
            if (control) {
                text += R"(,"controls":)";
                text += std::to_string(controls_locked(r));
                text += R"(,"controlPages":)";
                text += json::serialize(control_pages_locked(r));
                text += R"(,"self":)";
                text += std::to_string(id);
                // `back()` is the page just added. The value goes in unescaped, which works
                // because it is only ever "self" or "other".
                if (auto const by = state_by_locked(r, r.pages.back().identity); !by.empty()) {
                    text += R"(,"stateBy":")";
                    text += by;
                    text += '"';
                }
            }
            text += '}';
            frame welcome{std::make_shared<std::string const>(std::move(text)), frame_kind::other};
            // The page is listed on its shard by the same mailbox as every broadcast: what was
            // queued before this join is delivered first, while the page is not listed yet, so
            // no state or count older than its welcome reaches it after the welcome.
            delivery greeting{std::move(welcome), r.serial, id, 0, &page, false};
            greeting.joining_role = role;
            enqueue_locked(page.shard(), std::move(greeting), wake);
            // Leaves out the new page, whose welcome already holds these counts.
            send_presence_locked(r, id, wake);
            if (control_connected_locked(r) != was_connected) feed_locked(r, wake);
        }
        // Checked from memory against keys this instance knows to be withdrawn.
        if (place.revocable && place.gen < r.gen)
            enqueue_locked(page.shard(), delivery{frame{}, r.serial, id, 0, nullptr, true}, wake);
    }
    wake_shards(wake);
    if (bus_ && !place.room.empty()) {
        std::string const room_id(place.room);
        if (opened) bus_->room_opened(room_id);
        bus_->presence_changed(room_id);
    }
}

// Run this on the strand of the page's shard: it edits `members`, which `drain` walks without the
// mutex. A page that never joined, or has already left, is ignored.
void relay_hub::leave(relay_page& page) {
    wake_list wake;
    std::string left_room;  // hosted: the room the page left
    {
        std::lock_guard lock(mutex_);
        auto const entry = pages_.find(&page);
        if (entry == pages_.end()) return;
        room& r = *entry->second.in;
        // Moved out before the entry is erased; the id is needed for dropping the room and for the
        // bus.
        std::string const room_id = std::move(entry->second.room_id);
        pages_.erase(entry);
        auto const at = std::find_if(r.pages.begin(), r.pages.end(), [&](joined const& j) { return j.page == &page; });
        std::uint64_t const id = at->id;
        shard& s = shards_[at->shard];
        bool const was_connected = control_connected_locked(r);
        r.pages.erase(at);
        // A welcome or a command still waiting for it goes with it, as if lost in flight.
        std::erase_if(s.mailbox, [&](delivery const& d) { return d.to == id; });
        // There may be no list: a page that leaves before its greeting was drained was never a
        // member.
        if (auto const members = s.members.find(r.serial); members != s.members.end()) {
            std::erase_if(members->second, [&](member const& m) { return m.id == id; });
            if (members->second.empty()) s.members.erase(members);
        }
        send_presence_locked(r, 0, wake);
        if (control_connected_locked(r) != was_connected) feed_locked(r, wake);
        // Must come after the last use of `r`, which this may erase.
        drop_if_idle(room_id);
        left_room = room_id;
    }
    wake_shards(wake);
    if (bus_ && !left_room.empty()) {
        bus_->presence_changed(left_room);
        // Asked again under a new lock, since another page may have joined meanwhile and kept or
        // reopened the room.
        if (!holds(left_room)) bus_->room_closed(left_room);
    }
}

// Replaces the room's state and sends it to every page but the sender and the feeds, which get a
// fresh record instead. A refused state changes nothing and reaches nobody.
bool relay_hub::publish_state(relay_page const& from, json::object state, std::size_t* refused_size) {
    auto kept = kept_state::make(std::move(state));
    // The limit is on the state's own text, without the frame around it; a state of exactly the
    // limit passes.
    if (kept->text.size() > limits_.state) {
        if (refused_size) *refused_size = kept->text.size();
        return false;
    }
    frame outgoing = state_frame(*kept);
    wake_list wake;
    std::string shared_room;
    // A second pointer for the bus, because `kept` is moved into the room under the lock.
    std::shared_ptr<kept_state const> published = kept;
    {
        std::lock_guard lock(mutex_);
        auto const sender = pages_.find(&from);
        if (sender != pages_.end()) shared_room = sender->second.room_id;
        // A page that never joined has no room; in the local mode that is the local room.
        room& r = sender == pages_.end() ? room_for({}) : *sender->second.in;
        std::uint64_t except = 0;
        r.made_by = state_maker::control;
        r.made_by_page.clear();
        if (sender != pages_.end())
            for (joined const& j : r.pages)
                if (j.page == &from) {
                    except = j.id;
                    // Remembered by the page's own id, not the hub's number, so that the same page
                    // is recognised when it joins again under a new number.
                    r.made_by_page = j.identity.id;
                }
        r.state = std::move(kept);
        broadcast_locked(r, outgoing, except, wake);
        feed_locked(r, wake);
    }
    wake_shards(wake);
    // Delivered here first, directly; the other instances get it through the bus.
    if (bus_ && !shared_room.empty()) bus_->state_published(shared_room, std::move(published));
    return true;
}

// For a change made on this instance. `revoke_all` closes the pages here without telling the bus.
void relay_hub::revoke_keys(std::string_view id) {
    revoke_all(id);
    if (bus_ && !id.empty()) bus_->keys_revoked(std::string(id));
}

void relay_hub::revoke_all(std::string_view id) {
    wake_list wake;
    {
        std::lock_guard lock(mutex_);
        room* r = find_room(id);
        if (!r) return;
        // The new generation is not known here: every revocable page goes.
        revoke_locked(*r, std::numeric_limits<std::int64_t>::max(), wake);
    }
    wake_shards(wake);
}

void relay_hub::learn_generation(std::string_view id, std::int64_t gen) {
    if (id.empty()) return;
    wake_list wake;
    {
        std::lock_guard lock(mutex_);
        room* r = find_room(id);
        if (!r) return;
        learn_generation_locked(*r, gen, wake);
    }
    wake_shards(wake);
}

// The generation only rises, so repeated or late news does nothing. With the room at 4, learning 6
// tells the revocable pages of 4 and 5 to go, and learning 3 changes nothing.
void relay_hub::learn_generation_locked(room& r, std::int64_t gen, wake_list& wake) {
    if (gen <= r.gen) return;
    r.gen = gen;
    revoke_locked(r, gen, wake);
}

// The pages stay in the room, and in its counts, until they leave. The frame is empty because
// `drain` calls `key_revoked` for such a delivery and does not read it.
void relay_hub::revoke_locked(room const& r, std::int64_t below, wake_list& wake) {
    for (joined const& j : r.pages)
        if (j.revocable && j.gen < below)
            enqueue_locked(j.shard, delivery{frame{}, r.serial, j.id, 0, nullptr, true}, wake);
}

// Tries, in order, the newest control page here, the instance with the newest one elsewhere, and
// then applying the command to the state: through the bus when shared, else in this process.
command_outcome relay_hub::handle_command(json::object const& received, std::int64_t now, std::string_view id) {
    auto const command = known_command(received, commands_);
    if (!command) return command_outcome::ignored;
    std::string const command_text = json::serialize(*command);
    // Measured on the command as `known_command` returned it, not on the text received.
    if (command_text.size() > limits_.command) return command_outcome::too_large;
    frame const outgoing{std::make_shared<std::string const>(R"({"type":"command","command":)" + command_text + "}"),
                         frame_kind::command};

    // Shared with other instances: the room's state lives in the shared store, and a
    // command goes to a control page wherever it is.
    bool const shared = bus_ && !id.empty() && bus_->available();

    // Tried again only when another command or a state came in between.
    for (;;) {
        wake_list wake;
        std::shared_ptr<kept_state const> seen;
        auto send_to_newest_control = [&](room const& r) {
            // `join` appends, so the first control page found from the back is the one that joined
            // last.
            auto const newest = std::find_if(r.pages.rbegin(), r.pages.rend(),
                                             [](joined const& j) { return j.role == page_role::control; });
            if (newest == r.pages.rend()) return false;
            enqueue_locked(newest->shard, delivery{outgoing, r.serial, newest->id, 0, nullptr, false}, wake);
            return true;
        };
        bool sent = false;
        bool held = true;
        std::string remote_control;
        {
            std::lock_guard lock(mutex_);
            room const* r = find_room(id);
            held = r != nullptr;
            if (held) {
                sent = send_to_newest_control(*r);
                if (!sent && shared) remote_control = newest_control_instance(r->remote);
                // Kept both as the input for applying the command and as the mark by which a
                // change in between is noticed.
                if (!sent) seen = r->state;
            }
        }
        if (!held) {
            if (!shared) return command_outcome::ignored;
            bus_->command_elsewhere(std::string(id), *command, now);
            return command_outcome::relayed;
        }
        if (sent) {
            wake_shards(wake);
            return command_outcome::sent_to_control;
        }
        if (!remote_control.empty()) {
            bus_->command_to(std::string(id), remote_control, outgoing);
            return command_outcome::sent_to_control;
        }
        if (shared) {
            // Applied against the shared state, where another instance may be applying one too.
            if (!apply_command(seen->state, *command, now, commands_)) return command_outcome::ignored;
            bus_->apply_command(std::string(id), *command, now);
            return command_outcome::applied;
        }
        // Runs without the lock, so the room is looked at again before the result is stored.
        auto next = apply_command(seen->state, *command, now, commands_);
        if (!next) return command_outcome::ignored;
        auto kept = kept_state::make(std::move(*next));
        frame state_outgoing = state_frame(*kept);
        command_outcome outcome = command_outcome::applied;
        {
            std::lock_guard lock(mutex_);
            // The room may have been dropped, or a control page may have joined, since the first
            // look. A control page then gets the command and the state computed here is discarded.
            room* r = find_room(id);
            if (!r) return command_outcome::ignored;
            if (send_to_newest_control(*r)) {
                outcome = command_outcome::sent_to_control;
            } else if (r->state == seen) {
                // Reached only if the room still holds the very object in `seen`. Each change
                // installs a new object, and `seen` keeps the old one alive, so an equal pointer
                // means no change. Two commands each adding one to a 3 would otherwise both store
                // 4; the second starts over and stores 5.
                r->state = std::move(kept);
                r->made_by = state_maker::server;
                broadcast_locked(*r, state_outgoing, 0, wake);
                feed_locked(*r, wake);
            } else {
                // Nothing was queued in this try, so its empty `wake` can be let go.
                continue;
            }
        }
        wake_shards(wake);
        return outcome;
    }
}

}  // namespace corvela

namespace corvela {

// True only for the moment of the call. It takes the mutex, so it must not be called with the lock
// held.
bool relay_hub::holds(std::string_view id) const {
    std::lock_guard lock(mutex_);
    return find_room(id) != nullptr;
}

}  // namespace corvela
