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
    other,     // welcome and commands: every one is delivered, in order
};

// One serialised message; the same text is shared by every receiver.
struct frame {
    std::shared_ptr<std::string const> text;
    frame_kind kind = frame_kind::other;
};

// The frames waiting for one connection. At most one is being written; of the waiting
// ones at most one state and one presence exist, so a page that stops reading holds a
// bounded amount of memory. Only a flood of commands can reach the byte limit.
class outgoing_queue {
public:
    explicit outgoing_queue(std::size_t byte_limit) : byte_limit_(byte_limit) {}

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

private:
    std::size_t byte_limit_;
    std::optional<frame> in_flight_;
    std::deque<frame> waiting_;
    std::size_t waiting_bytes_ = 0;
};

}  // namespace corvela
