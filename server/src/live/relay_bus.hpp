#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include <boost/json.hpp>

#include "live/outgoing_queue.hpp"

namespace corvela {

struct kept_state;

// What another instance has of a room: its pages, as it last said.
struct remote_presence {
    std::size_t controls = 0;
    std::size_t others = 0;
    // When its newest control page joined (ms, that instance's clock): a command for a
    // room with control pages elsewhere only goes to the instance of the newest one.
    std::int64_t newest_control = 0;
};
using remote_presences = std::unordered_map<std::string, remote_presence>;  // by instance

// What the first page of a room here brings from the other instances: the room's last
// state (none when no state was ever kept), its version, the others' pages, and the
// generation of its keys.
struct room_seed {
    std::shared_ptr<kept_state const> state;
    std::uint64_t version = 0;
    remote_presences remote;
    std::optional<std::int64_t> gen;  // the room's key generation, when its record was there
};

// The instance with the newest control page among `presences`, or empty when none has one.
std::string newest_control_instance(remote_presences const& presences);

// A room's pages here, as the other instances are told of them.
using local_presence = remote_presence;

// What the hub tells the other instances of a hosted service about its rooms
// (redis_relay_bus). The hub calls it outside its lock, from any thread, for hosted rooms
// only; without a bus, or while it is not available, a hub relays within its process.
class relay_bus {
public:
    virtual ~relay_bus() = default;
    // False while the other instances cannot be reached: each instance then keeps its
    // rooms going by itself.
    virtual bool available() const = 0;
    // A room came into memory here, or left it with its last page.
    virtual void room_opened(std::string const& room) = 0;
    virtual void room_closed(std::string const& room) = 0;
    // The room's pages here changed: the others must learn the new counts.
    virtual void presence_changed(std::string const& room) = 0;
    // A control page here published `state`: kept for every instance and sent to them.
    virtual void state_published(std::string const& room, std::shared_ptr<kept_state const> state) = 0;
    // No control page here: `to` holds one, and gets the command.
    virtual void command_to(std::string const& room, std::string const& to, frame const& command) = 0;
    // No control page anywhere: the server applies the command to the room's shared state.
    virtual void apply_command(std::string const& room, boost::json::object command, std::int64_t now) = 0;
    // The room is not in memory here: whoever holds it takes the command.
    virtual void command_elsewhere(std::string const& room, boost::json::object command, std::int64_t now) = 0;
    // The room's keys changed here: pages elsewhere holding old ones must close.
    virtual void keys_revoked(std::string const& room) = 0;
    // For the first page of a room here: what the other instances hold of it, or none
    // when they cannot be reached. `done` runs on the bus's strand.
    virtual void fetch_seed(std::string const& room, std::function<void(std::optional<room_seed>)> done) = 0;
};

}  // namespace corvela
