#pragma once

#include <memory>
#include <vector>
#include <string>
#include <unordered_set>

#include "redis/redis_link.hpp"
#include "live/relay_bus.hpp"
#include "live/hub_instances.hpp"
#include "live/relay_hub.hpp"
#include "config/server_options.hpp"

namespace corvela {

// The relay across instances, on Redis. Each room has a channel, subscribed only by the
// instances that hold pages of it, and a hash with its last state and that state's
// version; a state published here is kept and sent on the channel by one script, so that
// the version order is the order in which Redis took them. Local pages get every state
// directly from the hub; the channel only carries it to the other instances, each
// message marked with the sender's instance id so that the sender skips its own.
//
// Messages on a room's channel, one line of words, then the frame text for S and C:
//   S <instance> <version>\n<state>     a new state of the room
//   P <instance> <controls> <others> <newest control's join time>   that instance's pages
//   C <instance> <target>\n<frame>      a command for the control page on <target>
//   K <instance>                        the keys changed: close the pages on old keys
//
// Presence: each instance writes its counts in the room's presence hash and says them on
// the channel; it also beats in a sorted set every second, and an instance that has not
// beaten for a while is dead: its pages stop counting everywhere (a killed instance
// cannot say goodbye). A server-side command with no control page anywhere is a
// compare-and-set on the room's state version, tried again on the newer state when
// another instance came first.
//
// Everything of the bus runs on the link's strand; the hub's calls post there.
class redis_relay_bus final : public relay_bus, public std::enable_shared_from_this<redis_relay_bus> {
public:
    redis_relay_bus(std::shared_ptr<redis_link> link, relay_hub& hub, server_options const& options);
    // Before the link starts.
    void start();
    void stop();

    bool available() const override { return link_->available(); }
    void room_opened(std::string const& room) override;
    void room_closed(std::string const& room) override;
    void presence_changed(std::string const& room) override;
    void state_published(std::string const& room, std::shared_ptr<kept_state const> state) override;
    void command_to(std::string const& room, std::string const& to, frame const& command) override;
    void apply_command(std::string const& room, boost::json::object command, std::int64_t now) override;
    void command_elsewhere(std::string const& room, boost::json::object command, std::int64_t now) override;
    void keys_revoked(std::string const& room) override;
    void fetch_seed(std::string const& room, std::function<void(std::optional<room_seed>)> done) override;

private:
    void on_message(std::string_view channel, std::string_view payload);
    void on_available();
    void heartbeat();
    void schedule_heartbeat();
    void flush_presence();
    // Reads the room's state, the others' pages and its key generation again, after a gap
    // in what the channel told: a new subscription, or a reconnection (`reset`: Redis's version holds even
    // when it is lower, since Redis may have started again from nothing).
    void resync(std::string const& room, bool reset);
    void seed_of(std::string const& room, std::function<void(std::optional<room_seed>)> done);
    // On the strand: Redis has no record of a room held here.
    void room_gone(std::string const& room);
    // A command the server applies, with the key that marks it taken once Redis takes it.
    struct server_command {
        boost::json::object command;
        std::int64_t now;
        std::string mark;
    };
    void apply_marked(std::string const& room, server_command command);
    void try_command(std::string room, server_command command, std::shared_ptr<kept_state const> state,
                     std::uint64_t version);
    void command_failed(std::string room, server_command command);
    std::string next_mark();
    void publish(std::string const& room, std::string const& payload);

    std::shared_ptr<redis_link> link_;
    hub_instances hub_;
    server_options const& options_;
    net::steady_timer heartbeat_timer_;
    std::unordered_set<std::string> alive_;          // instances heard of lately, this one aside
    std::unordered_set<std::string> dirty_presence_;  // rooms whose counts the others must learn
    bool flush_posted_ = false;
    bool stopped_ = false;
    // Server-side commands that met a lost Redis, tried again once it is back.
    static constexpr std::size_t waiting_limit = 1024;
    std::vector<std::pair<std::string, server_command>> waiting_;
    std::uint64_t marks_ = 0;
};

}  // namespace corvela
