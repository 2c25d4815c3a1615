#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "live/relay_bus.hpp"
#include "live/relay_hub.hpp"

namespace corvela {

// The hub as the relay bus sees it: what the other instances tell it of the rooms held
// here, and what the bus reads of them. The sessions use relay_hub itself; this side
// exists only with several instances (relay_bus.hpp). A handle: it holds the hub, not its
// rooms, and may be made as often as wanted.
class hub_instances {
public:
    explicit hub_instances(relay_hub& hub) : hub_(hub) {}

    bool holds(std::string_view room) const { return hub_.holds(room); }
    void learn_generation(std::string_view room, std::int64_t gen) { hub_.learn_generation(room, gen); }
    // Another instance changed the room's keys: every page here on a revocable key goes.
    void revoke_local(std::string_view room) { hub_.revoke_all(room); }
    // From any thread: the room's record is gone (the shared store forgot it, or the sweep
    // took it): every page of it is told key_revoked, control pages too. A room not held
    // is left alone.
    void close_room(std::string_view room);

    // From the other instances, all from any thread, for rooms held here; rooms not held
    // are left alone. A state newer than the one held (by version) replaces it and goes
    // to every page; with `reset` it replaces it whatever its version (the shared store
    // started again from nothing).
    void apply_remote_state(std::string_view room, std::uint64_t version, std::shared_ptr<kept_state const> state,
                            bool reset = false);
    // The version the shared store gave to a state a control page here published.
    void confirm_version(std::string_view room, std::uint64_t version);
    // An instance's pages in the room changed; all zero removes it.
    void set_remote_presence(std::string_view room, std::string const& instance, remote_presence presence);
    void replace_remote_presence(std::string_view room, remote_presences presences);
    // The pages of instances that are not alive any more stop counting, in every room.
    void forget_instances(std::function<bool(std::string const&)> const& alive);
    // A command sent here by another instance: to the newest control page here, if any.
    bool deliver_remote_command(std::string_view room, frame const& command);

    std::optional<local_presence> local_counts(std::string_view room) const;
    std::optional<versioned_state> versioned(std::string_view room) const;
    // The hosted rooms in memory.
    std::vector<std::string> hosted_room_ids() const;

private:
    using room = relay_hub::room;
    using joined = relay_hub::joined;
    using delivery = relay_hub::delivery;
    using counts = relay_hub::counts;
    using wake_list = relay_hub::wake_list;
    using state_maker = relay_hub::state_maker;

    // Without the lock: changes the other instances' pages of a room held here, and tells
    // its pages when the counts changed.
    void change_remote(std::string_view room, std::function<void(remote_presences&)> const& change);

    relay_hub& hub_;
};

}  // namespace corvela
