#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>

namespace corvela {

enum class frame_kind {
    state,     // only the newest matters: a waiting one is replaced
    presence,  // likewise: the newest counts replace waiting ones
    command,   // delivered in order; past the backlog the oldest waiting one is dropped
    other,     // the welcome: always delivered, in order
};

// One serialised message; the same text is shared by every receiver.
struct frame {
    std::shared_ptr<std::string const> text;
    frame_kind kind = frame_kind::other;
};

// The frames waiting for one connection. At most one is being written; of the waiting
// ones at most one state and one presence exist, and at most `command_backlog` commands:
// a control page that reads slowly loses the oldest commands, never its connection, to
// a flood from remotes. So a page that stops reading holds a bounded amount of memory,
// and the byte limit is the last guard.
class outgoing_queue {
public:
    outgoing_queue(std::size_t byte_limit, std::size_t command_backlog)
        : byte_limit_(byte_limit), command_backlog_(command_backlog) {}

    enum class push_result {
        start_write,  // nothing was being written: write `in_flight()` now
        queued,       // a write is running; this frame follows
        overflow,     // the byte limit is passed: the connection must be dropped
    };
    push_result push(frame next);

    // The frame being written; valid after `start_write` or a true `advance()`.
    frame const& in_flight() const { return *in_flight_; }

    // Called when a write finished: true when another frame must be written now.
    bool advance();

    std::size_t waiting_frames() const { return waiting_.size(); }
    std::size_t waiting_bytes() const { return waiting_bytes_; }
    // Commands dropped so far for the backlog.
    std::size_t commands_dropped() const { return commands_dropped_; }

private:
    frame take(std::deque<frame>::iterator waiting);  // out of the queue, its counts with it

    std::size_t byte_limit_;
    std::size_t command_backlog_;
    std::size_t waiting_commands_ = 0;
    std::size_t commands_dropped_ = 0;
    std::optional<frame> in_flight_;
    std::deque<frame> waiting_;
    std::size_t waiting_bytes_ = 0;
};

}  // namespace corvela
