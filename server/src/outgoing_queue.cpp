/*
 * Lets one connection write a single frame at a time while the others wait. After push() asks for
 * a write, the caller calls advance() at each completion until it returns false. waiting_bytes_
 * leaves out the frame in flight and must change with each change to waiting_.
 */
#include "outgoing_queue.hpp"

#include <algorithm>

namespace corvela {

outgoing_queue::push_result outgoing_queue::push(frame next) {
    if (!in_flight_) {
        in_flight_ = std::move(next);
        return push_result::start_write;
    }
    if (next.kind != frame_kind::other) {
        auto const stale = std::find_if(waiting_.begin(), waiting_.end(),
                                        [&](frame const& waiting) { return waiting.kind == next.kind; });
        // The newer frame goes to the back, not into the old place: [state A, command] plus state
        // B becomes [command, state B].
        if (stale != waiting_.end()) {
            waiting_bytes_ -= stale->text->size();
            waiting_.erase(stale);
        }
    }
    waiting_bytes_ += next.text->size();
    waiting_.push_back(std::move(next));
    // Reaching the limit exactly is still accepted; on overflow the frame stays queued.
    return waiting_bytes_ > byte_limit_ ? push_result::overflow : push_result::queued;
}

bool outgoing_queue::advance() {
    in_flight_.reset();
    if (waiting_.empty()) return false;
    waiting_bytes_ -= waiting_.front().text->size();
    in_flight_ = std::move(waiting_.front());
    waiting_.pop_front();
    return true;
}

}  // namespace corvela
