#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json.hpp>

#include "outgoing_queue.hpp"

namespace corvela {

enum class page_role { control, remote, output };

std::optional<page_role> role_from_text(std::string_view text);

// What the hub needs of a connected page: a place to drop frames, and the shard it runs
// on. The page owns its queue and its socket; the hub only holds it between join and
// leave. `deliver` is always called on the page's own shard.
class relay_page {
public:
    explicit relay_page(std::size_t shard = 0) : shard_(shard) {}
    virtual void deliver(frame const& outgoing) = 0;
    std::size_t shard() const { return shard_; }

protected:
    ~relay_page() = default;

private:
    std::size_t shard_;
};

enum class command_outcome {
    sent_to_control,  // a control page will apply it
    applied,          // no control page: the server changed the state and relayed it
    ignored,          // no control page and the command needs the library
};

// The shared state of the live link: the pages that said hello, the last state, and the
// rules for who receives what.
//
// `clients` counts the pages that are not control pages (outputs, the stage display and
// remotes), since the control room shows it as its number of screens. With several
// control pages, commands go to the newest one only, so that each is applied once; when
// it leaves, the one before takes over.
//
// Pages are spread over shards, each run by one strand of the io_context, so that writing
// a state to a thousand pages is shared between threads. A shard's page list is touched
// only on that shard; one lock guards the rest and is held while work is posted, so that
// every shard sees states and counts in the same order.
class relay_hub {
public:
    // Runs `work` on shard `shard`. Tests run it at once, on their only thread.
    using post_function = std::function<void(std::size_t shard, std::function<void()> work)>;

    explicit relay_hub(std::int64_t started_at);

    // Before any page joins: how many shards there are and how to reach them.
    void set_shards(std::size_t count, post_function post);

    // On the page's shard. Greets the page with "welcome" and tells the others the counts.
    void join(relay_page& page, page_role role);
    // On the page's shard. Forgets the page (if it joined) and tells the others.
    void leave(relay_page& page);
    // On the sender's shard. A state from a control page: kept and sent to every other page.
    void publish_state(relay_page const& from, boost::json::object state);

    // From any thread: a command from a remote or the open API; `now` stamps a state the
    // server makes.
    command_outcome handle_command(boost::json::object const& command, std::int64_t now);

    boost::json::object last_state() const;
    bool control_connected() const;
    std::size_t clients() const;

    // At shutdown: pages being torn down must not be sent anything.
    void stop();

private:
    struct member {
        relay_page* page;
        std::uint64_t id;
    };
    struct joined {
        relay_page const* page;
        std::uint64_t id;
        std::size_t shard;
        page_role role;
    };

    // These expect the lock held.
    std::optional<joined> find(relay_page const& page) const;
    bool control_connected_locked() const;
    std::size_t clients_locked() const;
    void broadcast_locked(frame outgoing, std::uint64_t except_id);
    void send_presence_locked(std::uint64_t except_id);
    frame state_frame_locked() const;

    static frame make_frame(boost::json::object const& message, frame_kind kind);

    // Recursive: in tests work runs inline, and the welcome task takes the lock again.
    mutable std::recursive_mutex mutex_;
    std::vector<joined> joined_;  // every shard's pages, in the order they said hello
    boost::json::object last_state_;
    std::uint64_t next_id_ = 1;
    bool stopped_ = false;
    post_function post_;
    std::vector<std::vector<member>> shard_members_;  // shard_members_[s] only on shard s
};

}  // namespace corvela
