#include "live/outgoing_queue.hpp"

#include <algorithm>

namespace corvela {

outgoing_queue::push_result outgoing_queue::push(frame next) {
    if (!in_flight_) {
        in_flight_ = std::move(next);
        return push_result::start_write;
    }
    bool const replaces = next.kind == frame_kind::state || next.kind == frame_kind::presence;
    bool const over_backlog = next.kind == frame_kind::command && waiting_commands_ >= command_backlog_;
    if (replaces || over_backlog) {
        // The waiting one of the same kind: the only one for a state or presence, the
        // oldest for a command.
        auto const stale = std::find_if(waiting_.begin(), waiting_.end(),
                                        [&](frame const& waiting) { return waiting.kind == next.kind; });
        if (stale != waiting_.end()) {
            if (over_backlog) ++commands_dropped_;
            take(stale);
        } else if (over_backlog) {
            ++commands_dropped_;  // a backlog of none: the command has nowhere to wait
            return push_result::queued;
        }
    }
    if (next.kind == frame_kind::command) ++waiting_commands_;
    waiting_bytes_ += next.text->size();
    waiting_.push_back(std::move(next));
    return waiting_bytes_ > byte_limit_ ? push_result::overflow : push_result::queued;
}

frame outgoing_queue::take(std::deque<frame>::iterator waiting) {
    waiting_bytes_ -= waiting->text->size();
    if (waiting->kind == frame_kind::command) --waiting_commands_;
    frame taken = std::move(*waiting);  // moved, not copied: no count taken and given back per page
    waiting_.erase(waiting);
    return taken;
}

bool outgoing_queue::advance() {
    in_flight_.reset();
    if (waiting_.empty()) return false;
    in_flight_ = take(waiting_.begin());
    return true;
}

}  // namespace corvela
