// The per-connection queue: which frames wait, which replace each other, when it gives up.

#include <gtest/gtest.h>

#include "live/outgoing_queue.hpp"

namespace {

using corvela::frame_kind;
using push_result = corvela::outgoing_queue::push_result;

corvela::frame text_frame(std::string text, frame_kind kind) {
    return {std::make_shared<std::string const>(std::move(text)), kind};
}

TEST(OutgoingQueue, NewestStateAndPresenceReplaceWaitingOnes) {
    corvela::outgoing_queue queue(1 << 20, 64);
    EXPECT_EQ(queue.push(text_frame("welcome", frame_kind::other)), push_result::start_write);
    EXPECT_EQ(queue.push(text_frame("state1", frame_kind::state)), push_result::queued);
    EXPECT_EQ(queue.push(text_frame("presence1", frame_kind::presence)), push_result::queued);
    EXPECT_EQ(queue.push(text_frame("command1", frame_kind::other)), push_result::queued);
    for (int i = 2; i <= 1000; ++i) {
        queue.push(text_frame("state" + std::to_string(i), frame_kind::state));
        queue.push(text_frame("presence" + std::to_string(i), frame_kind::presence));
    }
    queue.push(text_frame("command2", frame_kind::other));
    EXPECT_EQ(queue.waiting_frames(), 4u);

    std::vector<std::string> written{*queue.in_flight().text};
    while (queue.advance()) written.push_back(*queue.in_flight().text);
    EXPECT_EQ(written, (std::vector<std::string>{"welcome", "command1", "state1000", "presence1000", "command2"}));
    EXPECT_EQ(queue.waiting_bytes(), 0u);
    EXPECT_EQ(queue.push(text_frame("again", frame_kind::state)), push_result::start_write);
}

TEST(OutgoingQueue, CommandFloodPastTheLimitOverflows) {
    struct row {
        std::size_t limit;
        int pushes_to_overflow;
    };
    // 30-byte commands behind one in flight: the waiting bytes go 30, 60, 90, 120.
    row const rows[] = {
        {100, 4},
        {90, 4},  // exactly at the limit still queues: only over it is refused
        {89, 3},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE("limit " + std::to_string(r.limit));
        corvela::outgoing_queue queue(r.limit, 64);
        queue.push(text_frame("in flight", frame_kind::other));
        push_result result = push_result::queued;
        int pushed = 0;
        while (result == push_result::queued && pushed < 1000) {
            result = queue.push(text_frame(std::string(30, 'c'), frame_kind::other));
            ++pushed;
            if (result == push_result::queued) EXPECT_LE(queue.waiting_bytes(), r.limit);
        }
        EXPECT_EQ(result, push_result::overflow);
        EXPECT_EQ(pushed, r.pushes_to_overflow);
    }
}

TEST(OutgoingQueue, CommandsPastTheBacklogDropTheOldestNotThePage) {
    // A remote floods a control page that reads slowly: it keeps its connection and the
    // newest commands, in order, with states and the welcome untouched.
    corvela::outgoing_queue queue(1 << 20, 3);
    queue.push(text_frame("welcome", frame_kind::other));
    queue.push(text_frame("state1", frame_kind::state));
    for (int i = 1; i <= 1000; ++i)
        EXPECT_EQ(queue.push(text_frame("command" + std::to_string(i), frame_kind::command)), push_result::queued);
    queue.push(text_frame("state2", frame_kind::state));
    EXPECT_EQ(queue.commands_dropped(), 997u);

    std::vector<std::string> written{*queue.in_flight().text};
    while (queue.advance()) written.push_back(*queue.in_flight().text);
    EXPECT_EQ(written, (std::vector<std::string>{"welcome", "command998", "command999", "command1000", "state2"}));
    EXPECT_EQ(queue.waiting_bytes(), 0u);

    // Written ones no longer count against the backlog.
    for (int i = 0; i < 4; ++i) queue.push(text_frame("again", frame_kind::command));
    EXPECT_EQ(queue.waiting_frames(), 3u);
    EXPECT_EQ(queue.commands_dropped(), 997u);
}

}  // namespace
