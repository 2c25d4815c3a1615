// The relay rules, with pages that record what they are sent instead of sockets.

#include <algorithm>
#include <cstdio>
#include <future>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <gtest/gtest.h>

#include "live/live_state.hpp"
#include "live/open_routes.hpp"
#include "live/hub_instances.hpp"
#include "live/relay_hub.hpp"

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

// A hub on its own io_context that runs only in `settle`: what the hub posts to its
// shards waits until then, as it would behind busy strands.
struct test_hub {
    explicit test_hub(std::int64_t started_at = 0, std::size_t shards = 1) : hub(started_at, io, shards) {}
    void settle() {
        io.restart();
        io.poll();
    }
    boost::asio::io_context io;
    corvela::relay_hub hub;
};

json::object parse_object(char const* text) { return json::parse(text).as_object(); }

TEST(RelayHub, WelcomeCarriesDefaultStateAndCountsWithoutControl) {
    test_hub t(42);
    recording_page output, remote;
    t.hub.join(output, page_role::output);
    t.hub.join(remote, page_role::remote);
    t.settle();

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
    test_hub t;
    recording_page output, control;
    t.hub.join(output, page_role::output);
    t.hub.join(control, page_role::control);
    t.settle();
    EXPECT_EQ(output.last().at("type"), "presence");
    EXPECT_EQ(output.last().at("controlConnected"), true);
    EXPECT_EQ(output.last().at("clients"), 1);
    EXPECT_EQ(control.last().at("clients"), 1);

    t.hub.leave(control);
    t.settle();
    EXPECT_EQ(output.last().at("controlConnected"), false);
    EXPECT_EQ(output.last().at("clients"), 1);

    std::size_t const before = output.frames.size();
    recording_page stranger;
    t.hub.leave(stranger);  // never joined: nothing changes, nobody is told
    t.settle();
    EXPECT_EQ(output.frames.size(), before);
}

corvela::page_place as_page(std::string id, bool desktop = false, std::string address = "127.0.0.1") {
    bool const loopback = address == "127.0.0.1";
    return {{}, false, 0, {std::move(id), desktop, loopback, std::move(address)}};
}

TEST(RelayHub, ControlPagesAreToldOfEachOtherAndScreensAreNot) {
    test_hub t;
    recording_page output, here, other;
    t.hub.join(output, page_role::output);
    t.hub.join(here, page_role::control, as_page("a"));
    t.settle();
    auto const alone = here.last();
    EXPECT_EQ(alone.at("controls"), 1);
    ASSERT_EQ(alone.at("controlPages").as_array().size(), 1u);
    EXPECT_EQ(alone.at("self"), alone.at("controlPages").at(0).at("id"));

    t.hub.join(other, page_role::control, as_page("b", true, "192.168.1.20"));
    t.settle();
    auto const welcome = other.last();
    EXPECT_EQ(welcome.at("controls"), 2);
    EXPECT_EQ(welcome.at("clients"), 1);
    auto const told = here.last();
    EXPECT_EQ(told.at("type"), "presence");
    EXPECT_EQ(told.at("controls"), 2);
    EXPECT_EQ(told.at("controlPages"), welcome.at("controlPages"));
    auto const& pages = told.at("controlPages").as_array();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0], json::parse(R"({"id":)" + std::to_string(alone.at("self").as_int64()) +
                                    R"(,"shell":"browser","address":"127.0.0.1","local":true})"));
    EXPECT_EQ(pages[1], json::parse(R"({"id":)" + std::to_string(welcome.at("self").as_int64()) +
                                    R"(,"shell":"desktop","address":"192.168.1.20","local":false})"));
    // The screens get the counts they always had, and never the control pages' addresses.
    for (auto const& f : output.frames) {
        auto const message = json::parse(*f.text).as_object();
        EXPECT_FALSE(message.contains("controls")) << *f.text;
        EXPECT_FALSE(message.contains("controlPages")) << *f.text;
    }
    EXPECT_EQ(output.last(), parse_object(R"({"type":"presence","controlConnected":true,"clients":1})"));

    // One frame for every control page, made once.
    recording_page late;
    t.hub.join(late, page_role::remote);
    t.settle();
    EXPECT_EQ(here.frames.back().text, other.frames.back().text);
    EXPECT_NE(here.frames.back().text, output.frames.back().text);

    t.hub.leave(other);
    t.settle();
    EXPECT_EQ(here.last().at("controls"), 1);
    EXPECT_EQ(here.last().at("controlPages").as_array().size(), 1u);
    // The screens' counts did not change, yet they are told as before on every leave.
    EXPECT_EQ(output.last(), parse_object(R"({"type":"presence","controlConnected":true,"clients":2})"));
    for (auto* page : {&output, &here, &late}) t.hub.leave(*page);
}

// Who made the kept state, as a control page's welcome says it: its own ("self"), someone
// else's since ("other"), or nothing at all yet.
TEST(RelayHub, AControlWelcomeSaysWhetherTheStateIsItsOwn) {
    test_hub t;
    auto by = [&](std::string const& id) -> std::string {
        recording_page page;
        t.hub.join(page, page_role::control, as_page(id));
        t.settle();
        auto const welcome = page.last();
        t.hub.leave(page);
        t.settle();
        return welcome.contains("stateBy") ? std::string(welcome.at("stateBy").as_string()) : "none";
    };
    auto publish_as = [&](std::string const& id, int stamp) {
        recording_page page;
        t.hub.join(page, page_role::control, as_page(id));
        t.hub.publish_state(page, parse_object(("{\"updatedAt\":" + std::to_string(stamp) + "}").c_str()));
        t.hub.leave(page);
        t.settle();
    };
    EXPECT_EQ(by("a"), "none");  // the start state is nobody's

    publish_as("a", 5);
    EXPECT_EQ(by("a"), "self");   // back after a drop: its own, whatever the stamps
    EXPECT_EQ(by("b"), "other");  // a reloaded page, another tab, another computer
    EXPECT_EQ(by(""), "other");   // a page that gives no id cannot be told apart

    publish_as("", 6);
    EXPECT_EQ(by(""), "other");

    // With no control page the server applies a command: newer than anyone's last state.
    publish_as("a", 7);
    EXPECT_EQ(t.hub.handle_command(parse_object(R"({"type":"blackout"})"), 8), command_outcome::applied);
    EXPECT_EQ(by("a"), "other");

    // Screens are told none of it.
    recording_page output;
    t.hub.join(output, page_role::output);
    t.settle();
    EXPECT_FALSE(output.last().contains("stateBy"));
    EXPECT_FALSE(output.last().contains("self"));
    t.hub.leave(output);
}

// A page can go before its shard got round to it: it must then be sent nothing, not even
// its welcome or a command meant for it, since it no longer exists.
TEST(RelayHub, APageThatLeavesBeforeItsTurnIsSentNothing) {
    test_hub t;
    recording_page output, control;
    t.hub.join(output, page_role::output);
    t.settle();
    t.hub.join(control, page_role::control);
    EXPECT_EQ(t.hub.handle_command(parse_object(R"({"type":"next"})"), 1), command_outcome::sent_to_control);
    t.hub.leave(control);
    t.settle();
    EXPECT_TRUE(control.frames.empty());
    // The others heard it come and go, in that order.
    EXPECT_EQ(output.types(), (std::vector<std::string>{"welcome", "presence", "presence"}));
    EXPECT_EQ(output.last().at("controlConnected"), false);
}

TEST(RelayHub, StatesGoToEveryOtherPageAndAreKept) {
    test_hub t;
    recording_page control, output, remote;
    t.hub.join(control, page_role::control);
    t.hub.join(output, page_role::output);
    t.hub.join(remote, page_role::remote);
    t.settle();
    std::size_t const control_frames = control.frames.size();

    t.hub.publish_state(control, parse_object(R"({"blackout":true,"updatedAt":7})"));
    t.settle();
    EXPECT_EQ(output.last(), parse_object(R"({"type":"state","state":{"blackout":true,"updatedAt":7}})"));
    EXPECT_EQ(remote.last(), output.last());
    EXPECT_EQ(output.frames.back().text, remote.frames.back().text);  // serialised once, shared
    EXPECT_EQ(output.frames.back().kind, corvela::frame_kind::state);
    EXPECT_EQ(control.frames.size(), control_frames);  // not echoed to its sender

    recording_page late;
    t.hub.join(late, page_role::output);
    t.settle();
    EXPECT_EQ(late.last().at("state"), json::parse(R"({"blackout":true,"updatedAt":7})"));
    EXPECT_EQ(json::value(t.hub.last_state()), json::parse(R"({"blackout":true,"updatedAt":7})"));
}

TEST(RelayHub, CommandsGoToTheNewestControlPageOnly) {
    test_hub t;
    recording_page first, second, output;
    t.hub.join(first, page_role::control);
    t.hub.join(second, page_role::control);
    t.hub.join(output, page_role::output);
    t.settle();
    std::size_t const first_frames = first.frames.size();
    std::size_t const output_frames = output.frames.size();

    auto const command = parse_object(R"({"type":"next"})");
    EXPECT_EQ(t.hub.handle_command(command, 1), command_outcome::sent_to_control);
    t.settle();
    EXPECT_EQ(second.last(), parse_object(R"({"type":"command","command":{"type":"next"}})"));
    EXPECT_EQ(first.frames.size(), first_frames);
    EXPECT_EQ(output.frames.size(), output_frames);

    t.hub.leave(second);
    // Even commands the server could apply go to the control page while one is there.
    EXPECT_EQ(t.hub.handle_command(parse_object(R"({"type":"blackout"})"), 1), command_outcome::sent_to_control);
    t.settle();
    EXPECT_EQ(first.last(), parse_object(R"({"type":"command","command":{"type":"blackout"}})"));
    EXPECT_EQ(t.hub.last_state().at("blackout"), false);
}

TEST(RelayHub, WithoutControlTheServerAppliesAndRelaysToEveryone) {
    test_hub t;
    recording_page output, remote;
    t.hub.join(output, page_role::output);
    t.hub.join(remote, page_role::remote);

    EXPECT_EQ(t.hub.handle_command(parse_object(R"({"type":"stageMessage","message":"Fin du culte"})"), 555),
              command_outcome::applied);
    t.settle();
    for (auto* page : {&output, &remote}) {
        auto const message = page->last();
        EXPECT_EQ(message.at("type"), "state");
        EXPECT_EQ(message.at("state").at("stage").at("message"), "Fin du culte");
        EXPECT_EQ(message.at("state").at("updatedAt"), 555);
    }
    std::size_t const frames = output.frames.size();
    EXPECT_EQ(t.hub.handle_command(parse_object(R"({"type":"next"})"), 600), command_outcome::ignored);
    t.settle();
    EXPECT_EQ(output.frames.size(), frames);
    EXPECT_EQ(t.hub.last_state().at("updatedAt"), 555);
}

TEST(RelayHub, StoppedHubSendsNothing) {
    test_hub t;
    recording_page a, b;
    t.hub.join(a, page_role::output);
    t.hub.join(b, page_role::output);
    t.settle();
    std::size_t const frames = a.frames.size();
    t.hub.handle_command(parse_object(R"({"type":"logo"})"), 2);  // queued, not yet delivered
    t.hub.stop();
    t.hub.leave(b);
    t.hub.handle_command(parse_object(R"({"type":"clear"})"), 3);
    t.settle();
    EXPECT_EQ(a.frames.size(), frames);
}

// Pages on several shards: work posted to a shard runs later, in post order, as on a strand.
TEST(RelayHub, ShardsReceiveEveryFrameInOrder) {
    test_hub t(0, 3);
    recording_page control(0), output(1), remote(2);
    t.hub.join(control, page_role::control);
    t.hub.join(output, page_role::output);
    t.hub.join(remote, page_role::remote);
    t.settle();
    t.hub.publish_state(control, parse_object(R"({"updatedAt":1})"));
    t.hub.publish_state(control, parse_object(R"({"updatedAt":2})"));
    EXPECT_EQ(t.hub.handle_command(parse_object(R"({"type":"next"})"), 3), command_outcome::sent_to_control);
    t.settle();

    EXPECT_EQ(output.types(), (std::vector<std::string>{"welcome", "presence", "state", "state"}));
    EXPECT_EQ(remote.types(), (std::vector<std::string>{"welcome", "state", "state"}));
    EXPECT_EQ(remote.last().at("state").at("updatedAt"), 2);
    EXPECT_EQ(output.frames.back().text, remote.frames.back().text);  // one text for every shard
    EXPECT_EQ(control.types(), (std::vector<std::string>{"welcome", "presence", "presence", "command"}));
    EXPECT_EQ(json::parse(*control.frames[2].text).at("clients"), 2);
}

// The hub's lock is a plain mutex: a page must never be handed a frame while it is held,
// or a page that asks the hub anything from `deliver` would deadlock its thread.
TEST(RelayHub, PagesAreDeliveredToOutsideTheLock) {
    struct curious_page : recording_page {
        corvela::relay_hub* hub = nullptr;
        std::vector<std::size_t> clients_seen;
        void deliver(corvela::frame const& outgoing) override {
            recording_page::deliver(outgoing);
            clients_seen.push_back(hub->clients());
        }
    };
    test_hub t;
    curious_page page;
    page.hub = &t.hub;
    recording_page other;
    t.hub.join(page, page_role::output);
    t.hub.join(other, page_role::remote);
    t.hub.handle_command(parse_object(R"({"type":"clear"})"), 1);

    std::promise<void> settled;
    auto done = settled.get_future();
    std::thread runner([&] {
        t.settle();
        settled.set_value();
    });
    if (done.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        std::fprintf(stderr, "deliver() was called under the hub's lock\n");
        std::abort();  // the runner is stuck for good: nothing else to do
    }
    runner.join();
    EXPECT_EQ(page.types(), (std::vector<std::string>{"welcome", "presence", "state"}));
    EXPECT_EQ(page.clients_seen, (std::vector<std::size_t>{2, 2, 2}));
}

// Commands applied from several threads at once, as remotes and the open API do: every
// shard must get the states in the order they were made, so all pages see one sequence
// and end on the state the hub kept, never on an older one that overtook it.
TEST(RelayHub, ConcurrentStatesEndTheSameOnEveryShard) {
    test_hub t(0, 4);
    std::vector<std::unique_ptr<recording_page>> pages;
    for (std::size_t i = 0; i < 8; ++i) {
        pages.push_back(std::make_unique<recording_page>(i % 4));
        t.hub.join(*pages.back(), page_role::output);
    }
    t.settle();

    t.io.restart();
    auto work = boost::asio::make_work_guard(t.io);
    std::vector<std::thread> runners;
    for (int i = 0; i < 2; ++i) runners.emplace_back([&] { t.io.run(); });
    std::vector<std::thread> senders;
    for (int sender = 0; sender < 2; ++sender) {
        senders.emplace_back([&, sender] {
            for (int i = 0; i < 2000; ++i) {
                std::string const message = std::to_string(sender) + "-" + std::to_string(i);
                t.hub.handle_command(json::object{{"type", "stageMessage"}, {"message", message}}, i);
            }
        });
    }
    for (auto& sender : senders) sender.join();
    work.reset();
    for (auto& runner : runners) runner.join();

    auto sequence = [](recording_page const& page) {
        std::vector<std::string const*> texts;
        for (auto const& f : page.frames)
            if (f.kind == corvela::frame_kind::state) texts.push_back(f.text.get());
        return texts;
    };
    ASSERT_EQ(sequence(*pages.front()).size(), 4000u);
    json::value const kept = t.hub.last_state();
    EXPECT_EQ(pages.front()->last().at("state"), kept);
    for (auto const& page : pages) EXPECT_TRUE(sequence(*page) == sequence(*pages.front()));
}

// Remotes' traffic reaches the control page as the commands the command table knows,
// and no bigger: padding, unknown types and oversized commands go no further.
TEST(RelayHub, CommandsCarryOnlyTheirKnownFieldsUpToTheLimit) {
    boost::asio::io_context io;
    corvela::relay_hub hub(0, io, 1, {.state = 1024, .command = 100});
    recording_page control;
    hub.join(control, page_role::control);
    struct row {
        char const* received;
        command_outcome outcome;
        char const* relayed;  // null: nothing
    };
    row const rows[] = {
        {R"({"type":"goto","index":2,"pad":"xxxxxxxx"})", command_outcome::sent_to_control, R"({"type":"goto","index":2})"},
        // The remote's first slide.
        {R"({"type":"goto","index":0})", command_outcome::sent_to_control, R"({"type":"goto","index":0})"},
        {R"({"type":"timer","action":"start","index":1})", command_outcome::sent_to_control,
         R"({"type":"timer","action":"start"})"},
        {R"({"type":"bible","reference":"Ps 23","version":"LSG","__proto__":{}})", command_outcome::sent_to_control,
         R"({"type":"bible","reference":"Ps 23","version":"LSG"})"},
        // The control room checks values itself: a wrong type is relayed as it came.
        {R"({"type":"blackout","on":"oui"})", command_outcome::sent_to_control, R"({"type":"blackout","on":"oui"})"},
        {R"({"type":"shutdown"})", command_outcome::ignored, nullptr},
        {R"({"type":"stageMessage","message":"0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789"})",
         command_outcome::too_large, nullptr},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.received);
        io.restart();
        io.poll();
        std::size_t const before = control.frames.size();
        EXPECT_EQ(hub.handle_command(parse_object(r.received), 1), r.outcome);
        io.restart();
        io.poll();
        if (!r.relayed) {
            EXPECT_EQ(control.frames.size(), before);
            continue;
        }
        ASSERT_EQ(control.frames.size(), before + 1);
        EXPECT_EQ(control.last().at("command"), json::parse(r.relayed));
        EXPECT_EQ(control.frames.back().kind, corvela::frame_kind::command);
    }
}

// The fields kept are the command's, not those the open-API routes happen to name: a
// remote-only field reaches the control page.
TEST(RelayHub, ACommandFieldNoRouteNamesReachesTheControlPage) {
    static constexpr corvela::command_field fields[] = {{"index", corvela::field_type::slide_index},
                                                        {"from", corvela::field_type::text, true}};
    static constexpr corvela::command_kind table[] = {{"goto", fields, corvela::server_effect::none}};
    for (corvela::open_route const& route : corvela::open_routes)
        ASSERT_EQ(std::ranges::count(route.body, std::string_view("from")), 0);
    boost::asio::io_context io;
    corvela::relay_hub hub(0, io, 1, corvela::relay_limits::from({}), table);
    recording_page control;
    hub.join(control, page_role::control);
    EXPECT_EQ(hub.handle_command(parse_object(R"({"type":"goto","index":0,"from":"remote","pad":1})"), 1),
              command_outcome::sent_to_control);
    EXPECT_EQ(hub.handle_command(parse_object(R"({"type":"next"})"), 1), command_outcome::ignored);
    io.poll();
    ASSERT_EQ(control.types().back(), "command");
    EXPECT_EQ(control.last().at("command"), json::parse(R"({"type":"goto","index":0,"from":"remote"})"));
}

TEST(RelayHub, AStateOverTheLimitIsNeitherKeptNorRelayed) {
    boost::asio::io_context io;
    corvela::relay_hub hub(0, io, 1, {.state = 64, .command = 64});
    recording_page control, output;
    hub.join(control, page_role::control);
    hub.join(output, page_role::output);
    io.poll();
    std::size_t const before = output.frames.size();
    EXPECT_FALSE(hub.publish_state(control, json::object{{"updatedAt", 1}, {"pad", std::string(64, 'x')}}));
    io.restart();
    io.poll();
    EXPECT_EQ(output.frames.size(), before);
    EXPECT_EQ(hub.last_state().at("updatedAt"), 0);
    EXPECT_TRUE(hub.publish_state(control, parse_object(R"({"updatedAt":2})")));
    io.restart();
    io.poll();
    EXPECT_EQ(output.last(), parse_object(R"({"type":"state","state":{"updatedAt":2}})"));
    EXPECT_EQ(hub.current_state()->text, R"({"updatedAt":2})");
}

// Commands are applied outside the lock; one that raced another must be applied again to
// the newer state, never overwrite it. An odd number of flips ends on.
TEST(RelayHub, CommandsAppliedAtOnceAreNeverLost) {
    test_hub t;
    std::vector<std::thread> senders;
    for (int sender = 0; sender < 3; ++sender)
        senders.emplace_back([&] {
            for (int i = 0; i < 1001; ++i) t.hub.handle_command(parse_object(R"({"type":"blackout"})"), i);
        });
    for (auto& sender : senders) sender.join();
    EXPECT_EQ(t.hub.last_state().at("blackout"), true);
    recording_page late;
    t.hub.join(late, page_role::output);
    t.settle();
    EXPECT_EQ(late.last().at("state").at("blackout"), true);
}

}  // namespace

namespace rooms {

struct revocable_page : recording_page {
    using recording_page::recording_page;
    int revoked = 0;
    void key_revoked() override { ++revoked; }
};

TEST(RelayHubRooms, RoomsNeverSeeEachOthersStatesCountsOrCommands) {
    test_hub t(0, 2);
    revocable_page control_a(0), output_a(1), control_b(1), output_b(0), local(0);
    t.hub.join(control_a, page_role::control, {"aaaaaaaaaaaa"});
    t.hub.join(output_a, page_role::output, {"aaaaaaaaaaaa", true});
    t.hub.join(control_b, page_role::control, {"bbbbbbbbbbbb"});
    t.hub.join(output_b, page_role::output, {"bbbbbbbbbbbb", true});
    t.hub.join(local, page_role::output);
    t.settle();
    EXPECT_EQ(output_b.last().at("clients"), 1);  // its own room only
    auto const heard_by_b = output_b.frames.size();
    EXPECT_EQ(local.types(), (std::vector<std::string>{"welcome"}));
    EXPECT_EQ(local.last().at("controlConnected"), false);

    t.hub.publish_state(control_a, parse_object(R"({"blackout":true,"updatedAt":9})"));
    EXPECT_EQ(t.hub.handle_command(parse_object(R"({"type":"next"})"), 1, "bbbbbbbbbbbb"),
              command_outcome::sent_to_control);
    t.settle();
    EXPECT_EQ(output_a.last().at("type"), "state");
    EXPECT_EQ(output_b.frames.size(), heard_by_b);  // nothing of room a
    EXPECT_EQ(control_b.last().at("type"), "command");
    EXPECT_NE(control_a.last().at("type"), "command");
    EXPECT_EQ(local.types(), (std::vector<std::string>{"welcome"}));
    EXPECT_EQ(t.hub.last_state("bbbbbbbbbbbb").at("blackout"), false);
    EXPECT_EQ(t.hub.last_state().at("blackout"), false);
    EXPECT_EQ(t.hub.last_state("aaaaaaaaaaaa").at("blackout"), true);

    // A key change reaches the pages of that room that joined with a derived key, only.
    t.hub.revoke_keys("aaaaaaaaaaaa");
    t.settle();
    EXPECT_EQ(output_a.revoked, 1);
    EXPECT_EQ(control_a.revoked + control_b.revoked + output_b.revoked + local.revoked, 0);

    for (auto* page : {&control_a, &output_a, &control_b, &output_b, &local}) t.hub.leave(*page);
}

TEST(RelayHubRooms, ANewerGenerationClosesOnlyThePagesOnOlderKeys) {
    test_hub t(0, 2);
    std::string const room_id = "gggggggggggg";
    revocable_page control(0), view_0(1), remote_0(0), view_1(1), other_room(0);
    t.hub.join(control, page_role::control, {room_id, false, 0});
    t.hub.join(view_0, page_role::output, {room_id, true, 0});
    t.hub.join(remote_0, page_role::remote, {room_id, true, 0});
    t.hub.join(other_room, page_role::output, {"hhhhhhhhhhhh", true, 0});
    // Learning what is already known changes nothing.
    t.hub.learn_generation(room_id, 0);
    t.settle();
    EXPECT_EQ(view_0.revoked + remote_0.revoked, 0);

    // A page admitted at generation 1 tells the room its old keys are gone.
    t.hub.join(view_1, page_role::output, {room_id, true, 1});
    t.settle();
    EXPECT_EQ(view_0.revoked, 1);
    EXPECT_EQ(remote_0.revoked, 1);
    EXPECT_EQ(view_1.revoked + control.revoked + other_room.revoked, 0);
    EXPECT_EQ(view_1.types().front(), "welcome");

    // The records say 1 again, then 2: only pages below the generation said go.
    t.hub.learn_generation(room_id, 1);
    t.settle();
    EXPECT_EQ(view_1.revoked, 0);
    t.hub.learn_generation(room_id, 2);
    t.settle();
    EXPECT_EQ(view_1.revoked, 1);
    EXPECT_EQ(control.revoked + other_room.revoked, 0);
    // A room not held is left alone: nothing comes into memory for it.
    auto const held = t.hub.rooms_in_memory();
    t.hub.learn_generation("iiiiiiiiiiii", 5);
    EXPECT_EQ(t.hub.rooms_in_memory(), held);

    // A page let in from a generation the room has moved past is welcomed, then closed;
    // a control page of any generation stays.
    revocable_page late_view(1), late_control(0);
    t.hub.join(late_view, page_role::output, {room_id, true, 1});
    t.hub.join(late_control, page_role::control, {room_id, false, 0});
    t.settle();
    EXPECT_EQ(late_view.types().front(), "welcome");
    EXPECT_EQ(late_view.revoked, 1);
    EXPECT_EQ(late_control.revoked, 0);

    for (auto* page : {&control, &view_0, &remote_0, &view_1, &other_room, &late_view, &late_control})
        t.hub.leave(*page);
    // Forgotten with its last page: a room back in memory starts from what its pages say.
    revocable_page again(0);
    t.hub.join(again, page_role::output, {room_id, true, 0});
    t.settle();
    EXPECT_EQ(again.revoked, 0);
    t.hub.leave(again);
}

TEST(RelayHubRooms, AnIdleRoomIsForgottenAndCommandsToItAreIgnored) {
    test_hub t;
    recording_page control, output;
    t.hub.join(control, page_role::control, {"cccccccccccc"});
    t.hub.join(output, page_role::output, {"cccccccccccc"});
    t.hub.publish_state(control, parse_object(R"({"logo":true,"updatedAt":5})"));
    t.settle();
    EXPECT_EQ(t.hub.rooms_in_memory(), 2u);
    t.hub.leave(control);
    // Without a control page the server applies what it can, in that room.
    EXPECT_EQ(t.hub.handle_command(parse_object(R"({"type":"blackout"})"), 6, "cccccccccccc"),
              command_outcome::applied);
    t.settle();
    EXPECT_EQ(output.last().at("state").at("blackout"), true);
    EXPECT_EQ(t.hub.last_state().at("blackout"), false);
    t.hub.leave(output);
    EXPECT_EQ(t.hub.rooms_in_memory(), 1u);  // the local room stays
    EXPECT_EQ(t.hub.handle_command(parse_object(R"({"type":"blackout"})"), 7, "cccccccccccc"),
              command_outcome::ignored);
    EXPECT_EQ(t.hub.rooms_in_memory(), 1u);
}

}  // namespace rooms

namespace shared {

// A bus that records what the hub tells the other instances.
struct recording_bus : corvela::relay_bus {
    bool up = true;
    std::vector<std::string> opened, closed, presence;
    std::vector<std::pair<std::string, std::string>> commands_to;  // room, target
    std::vector<std::string> applied, elsewhere, published, revoked;
    bool available() const override { return up; }
    void room_opened(std::string const& room) override { opened.push_back(room); }
    void room_closed(std::string const& room) override { closed.push_back(room); }
    void presence_changed(std::string const& room) override { presence.push_back(room); }
    void state_published(std::string const& room, std::shared_ptr<corvela::kept_state const>) override {
        published.push_back(room);
    }
    void command_to(std::string const& room, std::string const& to, corvela::frame const&) override {
        commands_to.emplace_back(room, to);
    }
    void apply_command(std::string const& room, json::object, std::int64_t) override { applied.push_back(room); }
    void command_elsewhere(std::string const& room, json::object, std::int64_t) override { elsewhere.push_back(room); }
    void keys_revoked(std::string const& room) override { revoked.push_back(room); }
    void fetch_seed(std::string const&, std::function<void(std::optional<corvela::room_seed>)> done) override {
        done(std::nullopt);
    }
};

constexpr std::string_view room_id = "rrrrrrrrrrrr";

TEST(RelayHubShared, CountsAndCommandsSpanTheOtherInstances) {
    test_hub t;
    recording_bus bus;
    t.hub.attach(&bus);
    corvela::hub_instances instances(t.hub);
    corvela::room_seed seed;
    seed.remote["b"] = {0, 2, 0};
    seed.remote["c"] = {1, 1, 500};
    recording_page output;
    t.hub.join(output, page_role::output, {room_id, true}, &seed);
    t.settle();
    EXPECT_EQ(output.last().at("controlConnected"), true);  // the control page is on c
    EXPECT_EQ(output.last().at("clients"), 4);
    EXPECT_EQ(bus.opened, (std::vector<std::string>{std::string(room_id)}));
    EXPECT_EQ(bus.presence.size(), 1u);

    // A control page elsewhere takes commands: the newest one, on d now.
    instances.set_remote_presence(room_id, "d", {1, 0, 900});
    EXPECT_EQ(t.hub.handle_command(parse_object(R"({"type":"next"})"), 1, room_id), command_outcome::sent_to_control);
    ASSERT_EQ(bus.commands_to.size(), 1u);
    EXPECT_EQ(bus.commands_to[0].second, "d");

    // The instances that stopped beating stop counting: no control page is left anywhere.
    instances.forget_instances([](std::string const& instance) { return instance == "b"; });
    t.settle();
    EXPECT_EQ(output.last().at("type"), "presence");
    EXPECT_EQ(output.last().at("controlConnected"), false);
    EXPECT_EQ(output.last().at("clients"), 3);
    // Then the shared state takes server-side commands; the others have no effect.
    EXPECT_EQ(t.hub.handle_command(parse_object(R"({"type":"blackout"})"), 2, room_id), command_outcome::applied);
    EXPECT_EQ(t.hub.handle_command(parse_object(R"({"type":"next"})"), 3, room_id), command_outcome::ignored);
    EXPECT_EQ(bus.applied.size(), 1u);
    // A room not held here is someone else's to handle.
    EXPECT_EQ(t.hub.handle_command(parse_object(R"({"type":"blackout"})"), 4, "ssssssssssss"),
              command_outcome::relayed);
    EXPECT_EQ(bus.elsewhere, (std::vector<std::string>{"ssssssssssss"}));

    // Bus away: the instance is on its own, as a single server.
    bus.up = false;
    EXPECT_EQ(t.hub.handle_command(parse_object(R"({"type":"blackout"})"), 5, room_id), command_outcome::applied);
    t.settle();
    EXPECT_EQ(output.last().at("state").at("blackout"), true);
    EXPECT_EQ(bus.applied.size(), 1u);

    t.hub.leave(output);
    EXPECT_EQ(bus.closed, (std::vector<std::string>{std::string(room_id)}));
    t.hub.attach(nullptr);
}

// Control pages on other instances count in `controls`, and a change there alone is told,
// though the screens' counts stay the same.
TEST(RelayHubShared, ControlPagesElsewhereCountAndTheirComingAndGoingIsTold) {
    test_hub t;
    recording_bus bus;
    t.hub.attach(&bus);
    corvela::hub_instances instances(t.hub);
    recording_page control, output;
    t.hub.join(control, page_role::control, {room_id, false, 0, {"a", false, false, ""}});
    t.hub.join(output, page_role::output, {room_id, true});
    t.settle();
    std::size_t const output_frames = output.frames.size();

    instances.set_remote_presence(room_id, "b", {1, 0, 900});
    t.settle();
    EXPECT_EQ(control.last().at("type"), "presence");
    EXPECT_EQ(control.last().at("controls"), 2);
    // Only this instance's pages are described, and hosted without their address.
    auto const self = json::parse(*control.frames.front().text).at("self");
    EXPECT_EQ(control.last().at("controlPages"), (json::array{json::object{{"id", self}, {"shell", "browser"}}}));
    EXPECT_EQ(output.frames.size(), output_frames);  // nothing changed for the screens

    instances.set_remote_presence(room_id, "b", {0, 0, 0});
    t.settle();
    EXPECT_EQ(control.last().at("controls"), 1);

    // A state from another instance is someone else's for a page coming back.
    t.hub.publish_state(control, parse_object(R"({"updatedAt":10})"));
    instances.apply_remote_state(room_id, 9, corvela::kept_state::make(parse_object(R"({"updatedAt":11})")));
    recording_page back;
    t.hub.join(back, page_role::control, {room_id, false, 0, {"a", false, false, ""}});
    t.settle();
    EXPECT_EQ(back.last().at("stateBy"), "other");
    for (auto* page : {&control, &output, &back}) t.hub.leave(*page);
    t.hub.attach(nullptr);
}

TEST(RelayHubShared, RemoteStatesAreKeptByVersionAndPublishedOnesGoOut) {
    test_hub t;
    recording_bus bus;
    t.hub.attach(&bus);
    corvela::hub_instances instances(t.hub);
    recording_page control, output;
    t.hub.join(control, page_role::control, {room_id});
    t.hub.join(output, page_role::output, {room_id, true});
    t.settle();
    auto state = [](int stamp) {
        return corvela::kept_state::make(parse_object(("{\"updatedAt\":" + std::to_string(stamp) + "}").c_str()));
    };
    instances.apply_remote_state(room_id, 5, state(50));
    instances.apply_remote_state(room_id, 4, state(40));  // older: heard late, dropped
    t.settle();
    EXPECT_EQ(output.last().at("state").at("updatedAt"), 50);
    EXPECT_EQ(control.last().at("state").at("updatedAt"), 50);
    EXPECT_EQ(instances.versioned(room_id)->version, 5u);
    // After a Redis that lost everything, its lower numbers hold again.
    instances.apply_remote_state(room_id, 1, state(60), true);
    instances.apply_remote_state(room_id, 2, state(70));
    t.settle();
    EXPECT_EQ(output.last().at("state").at("updatedAt"), 70);

    t.hub.publish_state(control, parse_object(R"({"updatedAt":80})"));
    instances.confirm_version(room_id, 3);
    t.settle();
    EXPECT_EQ(bus.published, (std::vector<std::string>{std::string(room_id)}));
    EXPECT_EQ(output.last().at("state").at("updatedAt"), 80);  // delivered here directly
    EXPECT_EQ(instances.versioned(room_id)->version, 3u);

    // A key change here is told to the others; one told by them stays here.
    t.hub.revoke_keys(room_id);
    instances.revoke_local(room_id);
    EXPECT_EQ(bus.revoked.size(), 1u);
    for (auto* page : {&control, &output}) t.hub.leave(*page);
    t.hub.attach(nullptr);
}

}  // namespace shared
