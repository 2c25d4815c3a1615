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

std::shared_ptr<kept_state const> kept_state::make(json::object state) {
    auto kept = std::make_shared<kept_state>();
    kept->text = json::serialize(state);
    kept->state = std::move(state);
    return kept;
}

relay_hub::relay_hub(std::int64_t started_at, net::io_context& io, std::size_t shard_count, relay_limits limits)
    : limits_(limits),
      state_(kept_state::make(default_live_state(started_at))),
      shards_(std::max<std::size_t>(shard_count, 1)) {
    for (shard& s : shards_) s.executor = net::make_strand(io);
}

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

std::shared_ptr<kept_state const> relay_hub::current_state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

void relay_hub::stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
}

void relay_hub::release_executors() {
    stop();
    for (shard& s : shards_) s.executor = {};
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

void relay_hub::broadcast_locked(frame const& outgoing, std::uint64_t except_id, wake_list& wake) {
    for (std::size_t index = 0; index < shards_.size(); ++index)
        enqueue_locked(index, delivery{outgoing, 0, except_id, nullptr}, wake);
}

void relay_hub::send_presence_locked(std::uint64_t except_id, wake_list& wake) {
    json::object message{{"type", "presence"},
                         {"controlConnected", control_connected_locked()},
                         {"clients", clients_locked()}};
    broadcast_locked(make_frame(message, frame_kind::presence), except_id, wake);
}

void relay_hub::wake_shards(wake_list const& wake) {
    for (std::size_t index : wake) net::post(shards_[index].executor, [this, index] { drain(index); });
}

void relay_hub::drain(std::size_t index) {
    shard& s = shards_[index];
    {
        std::lock_guard lock(mutex_);
        s.draining.swap(s.mailbox);
        s.drain_posted = false;
        if (stopped_) {
            s.draining.clear();
            return;
        }
    }
    for (delivery const& d : s.draining) {
        if (d.joining) s.members.push_back({d.joining, d.to});
        for (member const& m : s.members)
            if ((d.to == 0 || m.id == d.to) && m.id != d.except) m.page->deliver(d.outgoing);
    }
    s.draining.clear();
}

void relay_hub::join(relay_page& page, page_role role) {
    wake_list wake;
    {
        std::lock_guard lock(mutex_);
        if (page.shard() >= shards_.size() || find(page)) return;
        std::uint64_t const id = next_id_++;
        joined_.push_back({&page, id, page.shard(), role});
        // The kept text is copied, not the state re-serialised: a state is at most a
        // few hundred KiB, and the welcome must hold the state of this moment.
        std::string text = R"({"type":"welcome","state":)";
        text += state_->text;
        text += R"(,"controlConnected":)";
        text += control_connected_locked() ? "true" : "false";
        text += R"(,"clients":)";
        text += std::to_string(clients_locked());
        text += '}';
        frame welcome{std::make_shared<std::string const>(std::move(text)), frame_kind::other};
        // The page is listed on its shard by the same mailbox as every broadcast: what was
        // queued before this join is delivered first, while the page is not listed yet, so
        // no state or count older than its welcome reaches it after the welcome.
        enqueue_locked(page.shard(), delivery{std::move(welcome), id, 0, &page}, wake);
        send_presence_locked(id, wake);
    }
    wake_shards(wake);
}

void relay_hub::leave(relay_page& page) {
    wake_list wake;
    {
        std::lock_guard lock(mutex_);
        auto const entry = find(page);
        if (!entry) return;
        shard& s = shards_[entry->shard];
        // A welcome or a command still waiting for it goes with it, as if lost in flight.
        std::erase_if(s.mailbox, [&](delivery const& d) { return d.to == entry->id; });
        std::erase_if(s.members, [&](member const& m) { return m.id == entry->id; });
        joined_.erase(std::find_if(joined_.begin(), joined_.end(), [&](joined const& j) { return j.id == entry->id; }));
        send_presence_locked(0, wake);
    }
    wake_shards(wake);
}

bool relay_hub::publish_state(relay_page const& from, json::object state) {
    auto kept = kept_state::make(std::move(state));
    if (kept->text.size() > limits_.state) return false;
    frame outgoing = state_frame(*kept);
    wake_list wake;
    {
        std::lock_guard lock(mutex_);
        auto const sender = find(from);
        state_ = std::move(kept);
        broadcast_locked(outgoing, sender ? sender->id : 0, wake);
    }
    wake_shards(wake);
    return true;
}

command_outcome relay_hub::handle_command(json::object const& received, std::int64_t now) {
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
        auto send_to_newest_control = [&] {
            auto const newest = std::find_if(joined_.rbegin(), joined_.rend(),
                                             [](joined const& j) { return j.role == page_role::control; });
            if (newest == joined_.rend()) return false;
            enqueue_locked(newest->shard, delivery{outgoing, newest->id, 0, nullptr}, wake);
            return true;
        };
        bool sent = false;
        {
            std::lock_guard lock(mutex_);
            sent = send_to_newest_control();
            if (!sent) seen = state_;
        }
        if (sent) {
            wake_shards(wake);
            return command_outcome::sent_to_control;
        }
        auto next = apply_command(seen->state, *command, now);
        if (!next) return command_outcome::ignored;
        auto kept = kept_state::make(std::move(*next));
        frame state_outgoing = state_frame(*kept);
        command_outcome outcome = command_outcome::applied;
        {
            std::lock_guard lock(mutex_);
            if (send_to_newest_control()) {
                outcome = command_outcome::sent_to_control;
            } else if (state_ == seen) {
                state_ = std::move(kept);
                broadcast_locked(state_outgoing, 0, wake);
            } else {
                continue;
            }
        }
        wake_shards(wake);
        return outcome;
    }
}

}  // namespace corvela
