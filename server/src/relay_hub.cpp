#include "relay_hub.hpp"

#include <algorithm>

#include "command_effects.hpp"
#include "live_state.hpp"

namespace corvela {

namespace json = boost::json;

std::optional<page_role> role_from_text(std::string_view text) {
    if (text == "control") return page_role::control;
    if (text == "remote") return page_role::remote;
    if (text == "output") return page_role::output;
    return std::nullopt;
}

relay_hub::relay_hub(std::int64_t started_at)
    : last_state_(default_live_state(started_at)),
      post_([](std::size_t, std::function<void()> work) { work(); }),
      shard_members_(1) {}

void relay_hub::set_shards(std::size_t count, post_function post) {
    std::lock_guard lock(mutex_);
    shard_members_.assign(std::max<std::size_t>(count, 1), {});
    post_ = std::move(post);
}

frame relay_hub::make_frame(json::object const& message, frame_kind kind) {
    return frame{std::make_shared<std::string const>(json::serialize(message)), kind};
}

frame relay_hub::state_frame_locked() const {
    // Spliced rather than built as an object, to avoid copying the state per publish.
    std::string text = R"({"type":"state","state":)";
    text += json::serialize(last_state_);
    text += '}';
    return frame{std::make_shared<std::string const>(std::move(text)), frame_kind::state};
}

json::object relay_hub::last_state() const {
    std::lock_guard lock(mutex_);
    return last_state_;
}

void relay_hub::stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
}

bool relay_hub::control_connected() const {
    std::lock_guard lock(mutex_);
    return control_connected_locked();
}

std::size_t relay_hub::clients() const {
    std::lock_guard lock(mutex_);
    return clients_locked();
}

bool relay_hub::control_connected_locked() const {
    return std::any_of(joined_.begin(), joined_.end(), [](joined const& j) { return j.role == page_role::control; });
}

std::size_t relay_hub::clients_locked() const {
    return static_cast<std::size_t>(
        std::count_if(joined_.begin(), joined_.end(), [](joined const& j) { return j.role != page_role::control; }));
}

std::optional<relay_hub::joined> relay_hub::find(relay_page const& page) const {
    auto const entry = std::find_if(joined_.begin(), joined_.end(), [&](joined const& j) { return j.page == &page; });
    return entry == joined_.end() ? std::nullopt : std::optional<joined>(*entry);
}

void relay_hub::broadcast_locked(frame outgoing, std::uint64_t except_id) {
    if (stopped_) return;
    // One task per shard, not per page: a thousand pages cost a handful of posts.
    for (std::size_t shard = 0; shard < shard_members_.size(); ++shard) {
        post_(shard, [this, shard, outgoing, except_id] {
            for (member const& m : shard_members_[shard])
                if (m.id != except_id) m.page->deliver(outgoing);
        });
    }
}

void relay_hub::send_presence_locked(std::uint64_t except_id) {
    json::object message{{"type", "presence"},
                         {"controlConnected", control_connected_locked()},
                         {"clients", clients_locked()}};
    broadcast_locked(make_frame(message, frame_kind::presence), except_id);
}

void relay_hub::join(relay_page& page, page_role role) {
    std::lock_guard lock(mutex_);
    if (page.shard() >= shard_members_.size() || find(page)) return;
    std::uint64_t const id = next_id_++;
    std::size_t const shard = page.shard();
    joined_.push_back({&page, id, shard, role});
    if (stopped_) return;
    frame const welcome = make_frame(json::object{{"type", "welcome"},
                                                  {"state", last_state_},
                                                  {"controlConnected", control_connected_locked()},
                                                  {"clients", clients_locked()}},
                                     frame_kind::other);
    // The page starts receiving through the shard's queue, like every broadcast: what was
    // posted before this join reaches the shard first, while the page is not listed yet,
    // so no state or count older than its welcome arrives after it.
    post_(shard, [this, &page, id, shard, welcome] {
        std::lock_guard lock(mutex_);
        bool const still_there =
            std::any_of(joined_.begin(), joined_.end(), [&](joined const& j) { return j.id == id; });
        if (!still_there) return;  // it left before its turn came
        shard_members_[shard].push_back({&page, id});
        page.deliver(welcome);
    });
    send_presence_locked(id);
}

void relay_hub::leave(relay_page& page) {
    std::lock_guard lock(mutex_);
    auto const entry = find(page);
    if (!entry) return;
    auto& members = shard_members_[entry->shard];
    members.erase(std::remove_if(members.begin(), members.end(), [&](member const& m) { return m.id == entry->id; }),
                  members.end());
    joined_.erase(std::find_if(joined_.begin(), joined_.end(), [&](joined const& j) { return j.id == entry->id; }));
    send_presence_locked(0);
}

void relay_hub::publish_state(relay_page const& from, json::object state) {
    std::lock_guard lock(mutex_);
    auto const sender = find(from);
    last_state_ = std::move(state);
    broadcast_locked(state_frame_locked(), sender ? sender->id : 0);
}

command_outcome relay_hub::handle_command(json::object const& command, std::int64_t now) {
    std::lock_guard lock(mutex_);
    auto const newest_control = std::find_if(joined_.rbegin(), joined_.rend(),
                                             [](joined const& j) { return j.role == page_role::control; });
    if (newest_control != joined_.rend()) {
        if (!stopped_) {
            frame const outgoing = make_frame(json::object{{"type", "command"}, {"command", command}}, frame_kind::other);
            std::size_t const shard = newest_control->shard;
            std::uint64_t const id = newest_control->id;
            post_(shard, [this, shard, id, outgoing] {
                // It may have left since: then the command is lost, as it would be in flight.
                for (member const& m : shard_members_[shard])
                    if (m.id == id) m.page->deliver(outgoing);
            });
        }
        return command_outcome::sent_to_control;
    }

    auto next = apply_command(last_state_, command, now);
    if (!next) return command_outcome::ignored;
    last_state_ = std::move(*next);
    broadcast_locked(state_frame_locked(), 0);
    return command_outcome::applied;
}

}  // namespace corvela
