#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <cstdint>
#include <unordered_map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/json.hpp>

#include "live/commands.hpp"
#include "live/outgoing_queue.hpp"
#include "live/relay_bus.hpp"
#include "config/server_options.hpp"

namespace corvela {

// A feed page (an integration) reads the flat record of live_feed.hpp and nothing else:
// it sends no command and is no screen.
enum class page_role { control, remote, output, feed };

std::optional<page_role> role_from_text(std::string_view text);

// What the hub needs of a connected page: a place to drop frames, and the shard it runs
// on. The page owns its queue and its socket; the hub only holds it between join and
// leave. `deliver` is always called on the page's own shard, never under the hub's lock.
class relay_page {
public:
    explicit relay_page(std::size_t shard = 0) : shard_(shard) {}
    virtual void deliver(frame const& outgoing) = 0;
    // The key the page joined with no longer holds (the room's keys were changed): the
    // page closes itself. On the page's shard, like deliver.
    virtual void key_revoked() {}
    std::size_t shard() const { return shard_; }

protected:
    ~relay_page() = default;

private:
    std::size_t shard_;
};

enum class command_outcome {
    sent_to_control,  // a control page will apply it
    relayed,          // the room is held by other instances only: they take it
    applied,          // no control page: the server changed the state and relayed it
    ignored,          // no control page and the command needs the library, or no page knows its type
    too_large,        // over the command limit: dropped
};

// The sizes of what the hub keeps and relays, as serialised (server_options gives the reasons).
struct relay_limits {
    std::size_t state;
    std::size_t command;
    static relay_limits from(server_options const& options) { return {options.state_limit, options.command_limit}; }
};

// A state as the hub keeps it: never changed once made, so that it is read, copied and
// serialised outside the lock. The text is made once per state and serves every
// welcome, every relayed state and /api/state.
struct kept_state {
    boost::json::object state;
    std::string text;  // `state` serialised
    static std::shared_ptr<kept_state const> make(boost::json::object state);
};

// A room's state with its version among the instances: every state kept in the shared
// store gets the next number, so that each instance keeps the newest whatever the order
// in which it hears of them.
struct versioned_state {
    std::shared_ptr<kept_state const> state;
    std::uint64_t version = 0;
    bool control_here = false;  // a control page of the room is on this instance
};

// What a page says of itself and where it connected from. The control pages are told it
// of each other, so that an operator can tell which other control room is connected, and
// a control page's own id tells it whether the state it is greeted with is its own.
struct page_identity {
    std::string id;         // the id in its hello, the same across its reconnections; may be empty
    bool desktop = false;   // a window of the desktop host (its Origin), else a browser
    bool loopback = false;  // connected from this computer
    std::string address;    // its IP; empty when not told (hosted: a proxy's, and nobody's business)
};

// Where a page joins: the room, whether its key is one that a key change revokes, and the
// room's key generation that key was checked against. The local mode is one implicit
// room, the empty id.
struct page_place {
    std::string_view room;
    bool revocable = false;
    std::int64_t gen = 0;
    page_identity identity{};
};

// The shared state of the live link: the pages that said hello, the last state, and the
// rules for who receives what, per room. Rooms never see each other's states, counts or
// commands. A hosted room lives in memory only while it has pages, so an idle room costs
// nothing and its state goes with its last page (the control room publishes it again
// when it comes back); the local room is always there.
//
// `clients` counts the outputs, the stage display and the remotes, since the control room
// shows it as its number of screens; feed pages are integrations, not screens. With several
// control pages, commands go to the newest one only, so that each is applied once; when
// it leaves, the one before takes over.
//
// Control pages are told more than the screens: `controls`, the control pages of the room
// on every instance, and `controlPages`, those on this one with what they said of
// themselves (page_identity). Their welcome also says, in `stateBy`, whether the state it
// carries is the page's own last one ("self") or was made by someone else since
// ("other": another control page, or the server applying a command), so that a page
// coming back never puts an older show over a newer one. The order is the server's: the
// order in which states arrived, not the pages' clocks.
//
// Pages are spread over shards, each a strand of the io_context, so that writing a state
// to a thousand pages is shared between threads; every connection runs on the shard it
// was given. A frame is serialised once, outside the lock, and under it put in each shard's mailbox;
// the shard empties its mailbox in order and delivers to its pages after the lock is
// released. So every shard sees states and counts in the same order, and no socket
// write starts while the lock is held. A shard's page list is touched only on that shard.
//
// Hosted instances sharing their rooms (relay_bus): a room's counts also take in the pages
// the other instances reported, its state carries a version among the instances, a
// command goes to a control page wherever one is, and a server-side command is applied to
// the shared state by the bus. Pages here are still served directly; the bus only carries
// what crosses instances. While the bus is away the hub is a single server again.
class relay_hub {
public:
    // `shard_count` strands of `io`, at least one. Commands keep the fields `commands` gives.
    relay_hub(std::int64_t started_at, boost::asio::io_context& io, std::size_t shard_count,
              relay_limits limits = relay_limits::from({}), command_table commands = corvela::commands);
    relay_hub(relay_hub const&) = delete;
    relay_hub& operator=(relay_hub const&) = delete;

    std::size_t shard_count() const { return shards_.size(); }
    // For a new connection: the shards are dealt out in turn.
    std::size_t next_shard();
    // The strand that runs every handler of the connections on `shard`.
    boost::asio::any_io_executor const& executor(std::size_t shard) const { return shards_[shard].executor; }

    // With several instances: where the rooms are shared. Set before any page joins. What
    // the other instances tell the hub comes in through hub_instances.
    void attach(relay_bus* bus) { bus_ = bus; }
    relay_bus* bus() const { return bus_; }

    // On the page's shard. Greets the page with "welcome" and tells the others of its
    // room the counts. A room that comes into memory starts from the seed, when one is
    // given (a newer seed also replaces the state of a room held already).
    void join(relay_page& page, page_role role, page_place place = {}, room_seed const* seed = nullptr);
    // On the page's shard. Forgets the page (if it joined) and tells the others.
    void leave(relay_page& page);
    // On the sender's shard. A state from a control page: kept and sent to every other
    // page. False, and nothing kept, for a state over the limit; `refused_size` then
    // gets its serialised size.
    bool publish_state(relay_page const& from, boost::json::object state, std::size_t* refused_size = nullptr);

    // From any thread: a command from a remote or the open API, of which only the fields
    // its type has are relayed; `now` stamps a state the server makes. The server applies
    // a command outside the lock and keeps the result only if the state did not change
    // meanwhile, else it tries again on the newer one.
    // A command for a room without pages is ignored: no state is kept there.
    command_outcome handle_command(boost::json::object const& command, std::int64_t now,
                                   std::string_view room = {});

    // From any thread: every page of `room` that joined with a revocable key is told
    // key_revoked. A page that joins later was checked against the new keys. The other
    // instances are told too.
    void revoke_keys(std::string_view room);
    // From any thread: the room's keys are at generation `gen`, as the records said. The
    // pages of `room` that joined with a revocable key of an older generation are told
    // key_revoked, and so is any such page that joins later; pages of `gen` or newer stay.
    // This is the catch-up for a key change whose word never arrived (the other instances
    // were unreachable then). A room not held is left alone.
    void learn_generation(std::string_view room, std::int64_t gen);

    bool holds(std::string_view room) const;
    std::shared_ptr<kept_state const> current_state(std::string_view room = {}) const;
    boost::json::object last_state(std::string_view room = {}) const { return current_state(room)->state; }
    std::size_t clients(std::string_view room = {}) const;
    // The room's flat record (live_feed.hpp) as of now.
    boost::json::object live_record(std::string_view room = {}) const;
    // Rooms held in memory, the local one included.
    std::size_t rooms_in_memory() const;

    // From any thread: a page was closed because it stopped reading its messages.
    void count_dropped_page() { pages_dropped_.fetch_add(1, std::memory_order_relaxed); }
    std::uint64_t pages_dropped() const { return pages_dropped_.load(std::memory_order_relaxed); }

    // At shutdown: pages being torn down must not be sent anything.
    void stop();
    // Once no thread runs the io_context any more and before it is destroyed, since the
    // strands' state belongs to it. Stops the hub; pages may still leave afterwards.
    void release_executors();

private:
    friend class hub_instances;
    // Every page of the room on a revocable key is told key_revoked.
    void revoke_all(std::string_view room);

    // Which pages of a room a broadcast is for.
    // `everyone` is every page that reads states: feed pages read the flat record only.
    enum class audience { everyone, controls, screens, feeds };
    static bool reaches(audience only, page_role role);
    struct member {
        relay_page* page;
        std::uint64_t id;
        page_role role;
    };
    struct joined {
        relay_page const* page;
        std::uint64_t id;
        std::size_t shard;
        page_role role;
        bool revocable;
        std::int64_t gen;        // of the key it joined with
        std::int64_t joined_at;  // ms since the epoch
        page_identity identity;
    };
    // Who made the kept state, for the welcome of a control page.
    enum class state_maker { start, control, server };
    struct room {
        std::uint64_t serial;         // never reused, so that no delivery outlives its room
        std::vector<joined> pages;    // in the order they said hello
        std::shared_ptr<kept_state const> state;
        std::uint64_t version = 0;    // of `state` among the instances
        remote_presences remote;      // the pages of the other instances
        std::int64_t gen = 0;         // the newest key generation learnt while in memory
        state_maker made_by = state_maker::start;  // the default or the shared store's seed: nobody's yet
        std::string made_by_page;     // with `control`: the id its page gave, empty for none or elsewhere
    };
    struct delivery {
        frame outgoing;
        std::uint64_t room = 0;         // the room's serial
        std::uint64_t to = 0;           // only this page, or 0 for every page of the room on the shard
        std::uint64_t except = 0;       // not this page (the sender of a state)
        relay_page* joining = nullptr;  // listed on the shard just before its welcome
        bool revoke = false;            // tell `to` that its key no longer holds
        audience only = audience::everyone;  // a delivery `to` one page reaches it whatever its role
        page_role joining_role = page_role::output;  // with `joining`
    };
    struct shard {
        boost::asio::any_io_executor executor;
        std::vector<delivery> mailbox;  // under the lock
        bool drain_posted = false;      // under the lock
        std::vector<delivery> draining;  // only on the shard
        // By room serial; touched on the shard, or under the lock by leave on the shard.
        std::unordered_map<std::uint64_t, std::vector<member>> members;
    };
    struct page_entry {
        room* in;
        std::string room_id;
    };
    // Shards whose mailbox got a first delivery: their drain is posted once the lock is released.
    using wake_list = std::vector<std::size_t>;

    // These expect the lock held.
    room* find_room(std::string_view id);
    room const* find_room(std::string_view id) const;
    room& room_for(std::string_view id);
    void drop_if_idle(std::string const& id);
    static bool control_connected_locked(room const& r);
    static std::size_t clients_locked(room const& r);
    // The room's control pages on every instance.
    static std::size_t controls_locked(room const& r);
    // The room's control pages here, as other control pages are told of them.
    static boost::json::array control_pages_locked(room const& r);
    // How a control page's welcome names the maker of the state it carries; empty at the start.
    static std::string_view state_by_locked(room const& r, page_identity const& joining);
    static local_presence local_counts_locked(room const& r);
    // Tells key_revoked to the pages on revocable keys of a generation before `below`.
    void revoke_locked(room const& r, std::int64_t below, wake_list& wake);
    // Raises the room's generation to `gen`, revoking the pages of older keys.
    void learn_generation_locked(room& r, std::int64_t gen, wake_list& wake);
    // Presence to the room's pages, when the counts they were last told changed.
    struct counts {
        bool control_connected;
        std::size_t clients;
        std::size_t controls;
        bool operator==(counts const&) const = default;
    };
    static counts counts_locked(room const& r);
    void presence_if_changed_locked(room const& r, counts const& was, wake_list& wake);
    // The flat record to the room's feed pages (or only to `to`), made once for all of
    // them; nothing when the room has none. Called on every new state and whenever a
    // control room comes or goes.
    void feed_locked(room const& r, wake_list& wake, std::uint64_t to = 0, relay_page* joining = nullptr);
    void enqueue_locked(std::size_t shard, delivery outgoing, wake_list& wake);
    void broadcast_locked(room const& r, frame const& outgoing, std::uint64_t except_id, wake_list& wake,
                          audience only = audience::everyone);
    // One frame for the screens and one for the control pages, each made once; `only`
    // leaves the other one out.
    void send_presence_locked(room const& r, std::uint64_t except_id, wake_list& wake,
                              audience only = audience::everyone);

    // Without the lock.
    void wake_shards(wake_list const& wake);
    // On the shard: delivers what its mailbox holds.
    void drain(std::size_t shard);

    static frame make_frame(boost::json::object const& message, frame_kind kind);
    // The same text, counted on its own for the shard it is given to.
    frame for_shard(frame const& outgoing) const;
    static frame state_frame(kept_state const& state);

    relay_limits const limits_;
    command_table const commands_;
    relay_bus* bus_ = nullptr;
    std::int64_t const started_at_;
    mutable std::mutex mutex_;
    // The local room under "", always there; node-based, so a room's address is stable.
    std::unordered_map<std::string, room> rooms_;
    std::unordered_map<relay_page const*, page_entry> pages_;
    std::uint64_t next_id_ = 1;
    std::uint64_t next_room_serial_ = 1;
    bool stopped_ = false;
    std::vector<shard> shards_;  // as many from construction on
    std::atomic<std::size_t> next_shard_{0};
    std::atomic<std::uint64_t> pages_dropped_{0};
};

}  // namespace corvela
