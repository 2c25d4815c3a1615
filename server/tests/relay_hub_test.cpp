// The relay rules, with pages that record what they are sent instead of sockets.

#include <gtest/gtest.h>

#include "live_state.hpp"
#include "relay_hub.hpp"

namespace {

namespace json = boost::json;
using corvela::command_outcome;
using corvela::page_role;

struct recording_page : corvela::relay_page {
    explicit recording_page(std::size_t shard = 0) : relay_page(shard) {}
    std::vector<corvela::frame> frames;
    void deliver(corvela::frame const& outgoing) override { frames.push_back(outgoing); }
    json::object last() const { return json::parse(*frames.back().text).as_object(); }
    std::vector<std::string> types() const {
        std::vector<std::string> result;
        for (auto const& f : frames) result.emplace_back(json::parse(*f.text).at("type").as_string());
        return result;
    }
};

json::object parse_object(char const* text) { return json::parse(text).as_object(); }

TEST(RelayHub, WelcomeCarriesDefaultStateAndCountsWithoutControl) {
    corvela::relay_hub hub(42);
    recording_page output, remote;
    hub.join(output, page_role::output);
    hub.join(remote, page_role::remote);

    auto const welcome = remote.last();
    EXPECT_EQ(welcome.at("type"), "welcome");
    EXPECT_EQ(welcome.at("state"), json::value(corvela::default_live_state(42)));
    EXPECT_EQ(welcome.at("controlConnected"), false);
    EXPECT_EQ(welcome.at("clients"), 2);
    // The first page hears about the second through presence.
    EXPECT_EQ(output.types(), (std::vector<std::string>{"welcome", "presence"}));
    EXPECT_EQ(output.last().at("clients"), 2);
}

TEST(RelayHub, PresenceOnJoinAndLeaveNeverCountsControlPages) {
    corvela::relay_hub hub(0);
    recording_page output, control;
    hub.join(output, page_role::output);
    hub.join(control, page_role::control);
    EXPECT_EQ(output.last().at("type"), "presence");
    EXPECT_EQ(output.last().at("controlConnected"), true);
    EXPECT_EQ(output.last().at("clients"), 1);
    EXPECT_EQ(control.last().at("clients"), 1);

    hub.leave(control);
    EXPECT_EQ(output.last().at("controlConnected"), false);
    EXPECT_EQ(output.last().at("clients"), 1);

    std::size_t const before = output.frames.size();
    recording_page stranger;
    hub.leave(stranger);  // never joined: nothing changes, nobody is told
    EXPECT_EQ(output.frames.size(), before);
}

TEST(RelayHub, StatesGoToEveryOtherPageAndAreKept) {
    corvela::relay_hub hub(0);
    recording_page control, output, remote;
    hub.join(control, page_role::control);
    hub.join(output, page_role::output);
    hub.join(remote, page_role::remote);
    std::size_t const control_frames = control.frames.size();

    hub.publish_state(control, parse_object(R"({"blackout":true,"updatedAt":7})"));
    EXPECT_EQ(output.last(), parse_object(R"({"type":"state","state":{"blackout":true,"updatedAt":7}})"));
    EXPECT_EQ(remote.last(), output.last());
    EXPECT_EQ(output.frames.back().text, remote.frames.back().text);  // serialised once, shared
    EXPECT_EQ(output.frames.back().kind, corvela::frame_kind::state);
    EXPECT_EQ(control.frames.size(), control_frames);  // not echoed to its sender

    recording_page late;
    hub.join(late, page_role::output);
    EXPECT_EQ(late.last().at("state"), json::parse(R"({"blackout":true,"updatedAt":7})"));
    EXPECT_EQ(json::value(hub.last_state()), json::parse(R"({"blackout":true,"updatedAt":7})"));
}

TEST(RelayHub, CommandsGoToTheNewestControlPageOnly) {
    corvela::relay_hub hub(0);
    recording_page first, second, output;
    hub.join(first, page_role::control);
    hub.join(second, page_role::control);
    hub.join(output, page_role::output);
    std::size_t const first_frames = first.frames.size();
    std::size_t const output_frames = output.frames.size();

    auto const command = parse_object(R"({"type":"next"})");
    EXPECT_EQ(hub.handle_command(command, 1), command_outcome::sent_to_control);
    EXPECT_EQ(second.last(), parse_object(R"({"type":"command","command":{"type":"next"}})"));
    EXPECT_EQ(first.frames.size(), first_frames);
    EXPECT_EQ(output.frames.size(), output_frames);

    hub.leave(second);
    // Even commands the server could apply go to the control page while one is there.
    EXPECT_EQ(hub.handle_command(parse_object(R"({"type":"blackout"})"), 1), command_outcome::sent_to_control);
    EXPECT_EQ(first.last(), parse_object(R"({"type":"command","command":{"type":"blackout"}})"));
    EXPECT_EQ(hub.last_state().at("blackout"), false);
}

TEST(RelayHub, WithoutControlTheServerAppliesAndRelaysToEveryone) {
    corvela::relay_hub hub(0);
    recording_page output, remote;
    hub.join(output, page_role::output);
    hub.join(remote, page_role::remote);

    EXPECT_EQ(hub.handle_command(parse_object(R"({"type":"stageMessage","message":"Fin du culte"})"), 555),
              command_outcome::applied);
    for (auto* page : {&output, &remote}) {
        auto const message = page->last();
        EXPECT_EQ(message.at("type"), "state");
        EXPECT_EQ(message.at("state").at("stage").at("message"), "Fin du culte");
        EXPECT_EQ(message.at("state").at("updatedAt"), 555);
    }
    std::size_t const frames = output.frames.size();
    EXPECT_EQ(hub.handle_command(parse_object(R"({"type":"next"})"), 600), command_outcome::ignored);
    EXPECT_EQ(output.frames.size(), frames);
    EXPECT_EQ(hub.last_state().at("updatedAt"), 555);
}

TEST(RelayHub, StoppedHubSendsNothing) {
    corvela::relay_hub hub(0);
    recording_page a, b;
    hub.join(a, page_role::output);
    hub.join(b, page_role::output);
    std::size_t const frames = a.frames.size();
    hub.stop();
    hub.leave(b);
    hub.handle_command(parse_object(R"({"type":"clear"})"), 3);
    EXPECT_EQ(a.frames.size(), frames);
}

// Pages on several shards: work posted to a shard runs later, in post order, as on a strand.
TEST(RelayHub, ShardsReceiveEveryFrameInOrder) {
    corvela::relay_hub hub(0);
    std::vector<std::pair<std::size_t, std::function<void()>>> posted;
    hub.set_shards(3, [&](std::size_t shard, std::function<void()> work) { posted.emplace_back(shard, std::move(work)); });
    auto run_posted = [&] {
        while (!posted.empty()) {
            auto work = std::move(posted.front().second);
            posted.erase(posted.begin());
            work();
        }
    };
    recording_page control(0), output(1), remote(2);
    hub.join(control, page_role::control);
    hub.join(output, page_role::output);
    hub.join(remote, page_role::remote);
    run_posted();
    hub.publish_state(control, parse_object(R"({"updatedAt":1})"));
    hub.publish_state(control, parse_object(R"({"updatedAt":2})"));
    EXPECT_EQ(hub.handle_command(parse_object(R"({"type":"next"})"), 3), command_outcome::sent_to_control);
    run_posted();

    EXPECT_EQ(output.types(), (std::vector<std::string>{"welcome", "presence", "state", "state"}));
    EXPECT_EQ(remote.types(), (std::vector<std::string>{"welcome", "state", "state"}));
    EXPECT_EQ(remote.last().at("state").at("updatedAt"), 2);
    EXPECT_EQ(control.types(), (std::vector<std::string>{"welcome", "presence", "presence", "command"}));
    EXPECT_EQ(json::parse(*control.frames[2].text).at("clients"), 2);
}

corvela::frame text_frame(std::string text, corvela::frame_kind kind) {
    return {std::make_shared<std::string const>(std::move(text)), kind};
}

TEST(OutgoingQueue, NewestStateAndPresenceReplaceWaitingOnes) {
    using corvela::frame_kind;
    using push_result = corvela::outgoing_queue::push_result;
    corvela::outgoing_queue queue(1 << 20);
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
    using corvela::frame_kind;
    using push_result = corvela::outgoing_queue::push_result;
    corvela::outgoing_queue queue(100);
    queue.push(text_frame("in flight", frame_kind::other));
    push_result result = push_result::queued;
    int pushed = 0;
    while (result == push_result::queued && pushed < 1000) {
        result = queue.push(text_frame(std::string(30, 'c'), frame_kind::other));
        ++pushed;
    }
    EXPECT_EQ(result, push_result::overflow);
    EXPECT_EQ(pushed, 4);
}

}  // namespace
