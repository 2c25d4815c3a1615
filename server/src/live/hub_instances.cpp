#include "live/hub_instances.hpp"

#include <algorithm>

namespace corvela {

void hub_instances::close_room(std::string_view id) {
    if (id.empty()) return;
    wake_list wake;
    {
        std::lock_guard lock(hub_.mutex_);
        room* r = hub_.find_room(id);
        if (!r) return;
        for (joined const& j : r->pages)
            hub_.enqueue_locked(j.shard, delivery{frame{}, r->serial, j.id, 0, nullptr, true}, wake);
    }
    hub_.wake_shards(wake);
}

void hub_instances::apply_remote_state(std::string_view id, std::uint64_t version,
                                       std::shared_ptr<kept_state const> state, bool reset) {
    if (!state || state->text.size() > hub_.limits_.state) return;
    wake_list wake;
    {
        std::lock_guard lock(hub_.mutex_);
        room* r = hub_.find_room(id);
        if (!r || (!reset && version <= r->version)) return;
        r->version = version;
        if (r->state->text == state->text) return;  // this one, heard again
        r->state = std::move(state);
        // From another instance: a control page there, or the server applying a command.
        r->made_by = state_maker::control;
        r->made_by_page.clear();
        hub_.broadcast_locked(*r, hub_.state_frame(*r->state), 0, wake);
        hub_.feed_locked(*r, wake);
    }
    hub_.wake_shards(wake);
}

void hub_instances::confirm_version(std::string_view id, std::uint64_t version) {
    std::lock_guard lock(hub_.mutex_);
    if (room* r = hub_.find_room(id)) r->version = std::max(r->version, version);
}

void hub_instances::change_remote(std::string_view id, std::function<void(remote_presences&)> const& change) {
    wake_list wake;
    {
        std::lock_guard lock(hub_.mutex_);
        room* r = hub_.find_room(id);
        if (!r) return;
        counts const was = hub_.counts_locked(*r);
        change(r->remote);
        hub_.presence_if_changed_locked(*r, was, wake);
    }
    hub_.wake_shards(wake);
}

void hub_instances::set_remote_presence(std::string_view id, std::string const& instance, remote_presence presence) {
    change_remote(id, [&](remote_presences& remote) {
        if (presence.controls == 0 && presence.others == 0) remote.erase(instance);
        else remote.insert_or_assign(instance, presence);
    });
}

void hub_instances::replace_remote_presence(std::string_view id, remote_presences presences) {
    change_remote(id, [&](remote_presences& remote) { remote = std::move(presences); });
}

void hub_instances::forget_instances(std::function<bool(std::string const&)> const& alive) {
    wake_list wake;
    {
        std::lock_guard lock(hub_.mutex_);
        for (auto& [id, r] : hub_.rooms_) {
            if (r.remote.empty()) continue;
            counts const was = hub_.counts_locked(r);
            std::erase_if(r.remote, [&](auto const& entry) { return !alive(entry.first); });
            hub_.presence_if_changed_locked(r, was, wake);
        }
    }
    hub_.wake_shards(wake);
}

bool hub_instances::deliver_remote_command(std::string_view id, frame const& command) {
    wake_list wake;
    {
        std::lock_guard lock(hub_.mutex_);
        room const* r = hub_.find_room(id);
        if (!r) return false;
        auto const newest = std::find_if(r->pages.rbegin(), r->pages.rend(),
                                         [](joined const& j) { return j.role == page_role::control; });
        if (newest == r->pages.rend()) return false;
        hub_.enqueue_locked(newest->shard, delivery{command, r->serial, newest->id, 0, nullptr, false}, wake);
    }
    hub_.wake_shards(wake);
    return true;
}

std::optional<local_presence> hub_instances::local_counts(std::string_view id) const {
    std::lock_guard lock(hub_.mutex_);
    room const* r = hub_.find_room(id);
    if (!r) return std::nullopt;
    return hub_.local_counts_locked(*r);
}

std::optional<versioned_state> hub_instances::versioned(std::string_view id) const {
    std::lock_guard lock(hub_.mutex_);
    room const* r = hub_.find_room(id);
    if (!r) return std::nullopt;
    return versioned_state{r->state, r->version, hub_.local_counts_locked(*r).controls > 0};
}

std::vector<std::string> hub_instances::hosted_room_ids() const {
    std::lock_guard lock(hub_.mutex_);
    std::vector<std::string> ids;
    ids.reserve(hub_.rooms_.size());
    for (auto const& [id, r] : hub_.rooms_)
        if (!id.empty()) ids.push_back(id);
    return ids;
}

}  // namespace corvela
