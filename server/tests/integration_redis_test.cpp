// Several hosted instances sharing one real redis-server: rooms, keys, the relay, the
// counts, server-side commands and the limits across instances, a killed instance and a
// Redis restarted under a running show.

#include <signal.h>

#include <atomic>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "hosted_test_support.hpp"
#include "live/live_state.hpp"

namespace {

using namespace corvela::testing;
namespace fs = std::filesystem;

// A Redis and `count` instances on it, with one data folder between them as in production.
struct cluster {
    explicit cluster(std::size_t count, std::vector<std::string> extra = {}) : data(make_temp_dir("shared")) {
        for (std::size_t i = 0; i < count; ++i) {
            std::vector<std::string> args{"--hosted", "--redis", redis.url(), "--data", data.string()};
            args.insert(args.end(), extra.begin(), extra.end());
            instances.push_back(std::make_unique<test_server>(args));
        }
    }
    ~cluster() {
        instances.clear();
        std::error_code ec;
        fs::remove_all(data, ec);
    }
    test_server& operator[](std::size_t i) { return *instances[i]; }

    redis_process redis;
    fs::path data;
    std::vector<std::unique_ptr<test_server>> instances;
};

#define SKIP_WITHOUT_REDIS()                                                                  \
    if (!redis_process::installed()) GTEST_SKIP() << "redis-server is not installed (scripts/setup installs it)"

std::string ws_target(room const& r) { return "/ws?room=" + r.id; }

std::unique_ptr<ws_client> join(test_server& server, room const& r, std::string const& role, std::string const& key,
                                json::object* welcome = nullptr) {
    auto page = std::make_unique<ws_client>(server.port(), ws_target(r));
    page->send_hello(role, key);
    auto const greeting = page->next_of("welcome", 5s);
    if (welcome) *welcome = greeting;
    return page;
}

std::string state_message(json::object const& state) {
    return json::serialize(json::object{{"type", "state"}, {"state", state}});
}

json::object numbered_state(std::int64_t stamp) {
    json::object state = corvela::default_live_state(stamp);
    state["stage"].as_object()["message"] = "état " + std::to_string(stamp);
    return state;
}

// Whether a message that `matches` arrives within the timeout; the others are skipped.
template <class Match>
bool receives(ws_client& page, Match matches, std::chrono::milliseconds timeout) {
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        auto message = page.next(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
        if (!message) return false;
        if (matches(*message)) return true;
    }
    return false;
}

// Whether `holds` becomes true within the timeout, asked again every 20 ms.
template <class Condition>
bool eventually(Condition holds, std::chrono::milliseconds timeout = 5s) {
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    while (!holds()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

bool receives_stamp(ws_client& page, std::int64_t stamp, std::chrono::milliseconds timeout = 5s) {
    return receives(page, [&](json::object const& m) {
        return m.at("type") == "state" && m.at("state").at("updatedAt") == stamp;
    }, timeout);
}

bool counts_become(ws_client& page, std::int64_t clients, bool control, std::chrono::milliseconds timeout = 5s) {
    return receives(page, [&](json::object const& m) {
        return m.at("type") == "presence" && m.at("clients") == clients && m.at("controlConnected") == control;
    }, timeout);
}

TEST(Redis, ARoomMadeOnOneInstanceRunsItsShowAcrossAll) {
    SKIP_WITHOUT_REDIS();
    cluster c(3);
    room const r = create_room(c[0], "Saint-Paul");
    auto const info = call(c[1], http::verb::get, "/api/r/" + r.id + "/info", r.control);
    ASSERT_EQ(info.result(), http::status::ok) << info.body();
    EXPECT_EQ(json::parse(info.body()).at("name"), "Saint-Paul");

    auto control = join(c[0], r, "control", r.control);
    // A writes its counts just after the welcome: B reads them from Redis.
    ASSERT_TRUE(eventually([&] { return c.redis.command({"HLEN", "corvela:presence:" + r.id}) == "1"; }));
    json::object welcome_b;
    auto output_b = join(c[1], r, "output", r.view, &welcome_b);
    // The control page on A counts on B from the first welcome.
    EXPECT_EQ(welcome_b.at("controlConnected"), true);
    auto output_c = join(c[2], r, "output", r.view);
    auto remote_c = join(c[2], r, "remote", r.remote);
    // Every page of every instance counts, control pages aside.
    EXPECT_TRUE(counts_become(*control, 3, true));

    json::object const state = numbered_state(1'700'000'000'001);
    control->send(state_message(state));
    EXPECT_TRUE(receives_stamp(*output_b, 1'700'000'000'001));
    EXPECT_TRUE(receives_stamp(*output_c, 1'700'000'000'001));
    EXPECT_TRUE(receives_stamp(*remote_c, 1'700'000'000'001));

    // A remote on C drives the control page on A, over the WebSocket and over HTTP.
    remote_c->send(R"({"type":"command","command":{"type":"next"}})");
    EXPECT_EQ(control->next_of("command", 5s).at("command").at("type"), "next");
    auto const prev = call(c[2], http::verb::post, "/api/r/" + r.id + "/slide/prev", r.remote);
    EXPECT_EQ(json::parse(prev.body()).at("handledBy"), "control");
    EXPECT_EQ(control->next_of("command", 5s).at("command").at("type"), "prev");
    // An instance without a page of the room passes the command on too.
    test_server& b = c[1];
    output_b.reset();
    EXPECT_TRUE(counts_become(*control, 2, true));
    auto const relayed = call(b, http::verb::post, "/api/r/" + r.id + "/blackout", r.remote, R"({"on":true})");
    EXPECT_EQ(json::parse(relayed.body()).at("handledBy"), "relay");
    auto const command = control->next_of("command", 5s).at("command");
    EXPECT_EQ(command, json::parse(R"({"type":"blackout","on":true})"));
    // And its polled record is the room's, from what the others keep.
    auto const polled = call(b, http::verb::get, "/api/r/" + r.id + "/live", r.view);
    ASSERT_EQ(polled.result(), http::status::ok) << polled.body();
    auto const record = json::parse(polled.body());
    EXPECT_EQ(record.at("message"), "état 1700000000001") << polled.body();
    EXPECT_EQ(record.at("controlConnected"), true) << polled.body();

    // A page that comes later, anywhere, is welcomed with the last state.
    json::object late;
    auto late_b = join(b, r, "output", r.view, &late);
    EXPECT_EQ(late.at("state"), json::value(state));
    EXPECT_EQ(late.at("clients"), 3);
}

TEST(Redis, ControlPagesOnEveryInstanceCountForEachOther) {
    SKIP_WITHOUT_REDIS();
    cluster c(2);
    room const r = create_room(c[0], "Saint-Paul");
    auto controls_become = [](ws_client& page, std::int64_t controls) {
        return receives(page, [&](json::object const& m) {
            return m.at("type") == "presence" && m.contains("controls") && m.at("controls") == controls;
        }, 5s);
    };
    json::object welcome_a;
    auto control_a = join(c[0], r, "control", r.control, &welcome_a);
    EXPECT_EQ(welcome_a.at("controls"), 1);
    auto control_b = join(c[1], r, "control", r.control);
    EXPECT_TRUE(controls_become(*control_a, 2));
    // Each instance describes only its own pages, and hosted without their address.
    auto const pages = json::array{json::object{{"id", welcome_a.at("self")}, {"shell", "browser"}}};
    auto const output = join(c[0], r, "output", r.view);
    auto const told = control_a->next_of("presence", 5s);
    EXPECT_EQ(told.at("controls"), 2);
    EXPECT_EQ(told.at("controlPages"), pages);

    control_b.reset();
    EXPECT_TRUE(controls_become(*control_a, 1));
}

TEST(Redis, AKeyChangeOnOneInstanceClosesOldKeysEverywhere) {
    SKIP_WITHOUT_REDIS();
    cluster c(3);
    room const r = create_room(c[0]);
    auto control_a = join(c[0], r, "control", r.control);
    auto output_a = join(c[0], r, "output", r.view);
    auto output_c = join(c[2], r, "output", r.view);
    auto remote_c = join(c[2], r, "remote", r.remote);

    auto const rotated = call(c[1], http::verb::post, "/api/r/" + r.id + "/rotate", r.control, "{}");
    ASSERT_EQ(rotated.result(), http::status::ok) << rotated.body();
    std::string const new_view(json::parse(rotated.body()).at("keys").at("view").as_string());
    EXPECT_EQ(output_a->wait_closed(5s), 4401);
    EXPECT_EQ(output_c->wait_closed(5s), 4401);
    EXPECT_EQ(remote_c->wait_closed(5s), 4401);

    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(greet(c[i], r.id, "output", r.view).close_code, 4401);
        EXPECT_EQ(call(c[i], http::verb::post, "/api/r/" + r.id + "/slide/next", r.remote).result(),
                  http::status::unauthorized);
        EXPECT_TRUE(greet(c[i], r.id, "output", new_view).welcomed);
        EXPECT_EQ(json::parse(call(c[i], http::verb::get, "/api/r/" + r.id + "/info", r.control).body()).at("gen"), 1);
    }
    // The control key stays: its page is still linked.
    control_a->send(state_message(numbered_state(5)));
    auto output_again = join(c[2], r, "output", new_view);
    control_a->send(state_message(numbered_state(6)));
    EXPECT_TRUE(receives_stamp(*output_again, 6));
}

TEST(Redis, AKeyChangeMissedDuringAnOutageStillClosesTheOldKeysOnReconnection) {
    SKIP_WITHOUT_REDIS();
    cluster c(2);
    test_server& a = c[0];
    test_server& b = c[1];
    room const r = create_room(a);
    auto control_a = join(a, r, "control", r.control);
    auto view_a = join(a, r, "output", r.view);
    auto remote_a = join(a, r, "remote", r.remote);

    // A is held still while its subscription is cut, so that it cannot take the channel
    // again before the key change is said on it: the message is lost to A for sure.
    ASSERT_EQ(::kill(a.pid(), SIGSTOP), 0);
    struct resume_on_exit {
        pid_t pid;
        ~resume_on_exit() { ::kill(pid, SIGCONT); }
    } resume{a.pid()};
    c.redis.command({"CLIENT", "KILL", "TYPE", "pubsub"});
    // B lost its subscription too and answers 503 until it has it back.
    string_response rotated;
    eventually([&] {
        rotated = call(b, http::verb::post, "/api/r/" + r.id + "/rotate", r.control, "{}");
        return rotated.result() != http::status::service_unavailable;
    });
    ASSERT_EQ(rotated.result(), http::status::ok) << rotated.body();
    std::string const new_view(json::parse(rotated.body()).at("keys").at("view").as_string());

    // Redis goes too before A wakes: A's next key checks come from memory, of generation 0.
    c.redis.shutdown_saving();
    ASSERT_EQ(::kill(a.pid(), SIGCONT), 0);
    // Until A has noticed, a check may still go to the dead connection and be put off (1013).
    std::unique_ptr<ws_client> from_memory;
    for (int attempt = 0; attempt < 50 && !from_memory; ++attempt) {
        auto page = std::make_unique<ws_client>(a.port(), ws_target(r));
        page->send_hello("output", r.view);
        if (auto const first = page->next(2s); first && first->at("type") == "welcome") from_memory = std::move(page);
        else std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(from_memory) << "the old view key was not let in from memory while Redis was away";

    c.redis.start();
    // Once A is back on Redis, every page on a withdrawn key is closed for good.
    EXPECT_EQ(view_a->wait_closed(10s), 4401);
    EXPECT_EQ(remote_a->wait_closed(5s), 4401);
    EXPECT_EQ(from_memory->wait_closed(5s), 4401);

    // The control page stays, and a page with the new key joins A and follows the show.
    auto fresh_view = join(a, r, "output", new_view);
    control_a->send(state_message(numbered_state(1'700'000'000'300)));
    EXPECT_TRUE(receives_stamp(*fresh_view, 1'700'000'000'300));
    control_a->send(state_message(numbered_state(1'700'000'000'301)));
    EXPECT_TRUE(receives_stamp(*fresh_view, 1'700'000'000'301));
}

TEST(Redis, AKilledInstanceLeavesTheLastStateAndTheShowToTheOthers) {
    SKIP_WITHOUT_REDIS();
    cluster c(3);
    room const r = create_room(c[0]);
    auto control = join(c[0], r, "control", r.control);
    auto output_b = join(c[1], r, "output", r.view);
    json::object const last = numbered_state(1'700'000'000'100);
    control->send(state_message(last));
    ASSERT_TRUE(receives_stamp(*output_b, 1'700'000'000'100));

    c[0].kill_hard();
    // B's page keeps its state and learns, once A stops beating, that no control is left.
    EXPECT_TRUE(counts_become(*output_b, 1, false, 10s));

    json::object welcome_b, welcome_c;
    auto late_b = join(c[1], r, "output", r.view, &welcome_b);
    EXPECT_EQ(welcome_b.at("state"), json::value(last));
    // C never held the room: its welcome comes from what Redis kept.
    auto late_c = join(c[2], r, "output", r.view, &welcome_c);
    EXPECT_EQ(welcome_c.at("state"), json::value(last));
    EXPECT_EQ(welcome_c.at("controlConnected"), false);

    // The control room reconnects to B and goes on.
    json::object control_welcome;
    auto control_b = join(c[1], r, "control", r.control, &control_welcome);
    EXPECT_EQ(control_welcome.at("state"), json::value(last));
    control_b->send(state_message(numbered_state(1'700'000'000'200)));
    EXPECT_TRUE(receives_stamp(*output_b, 1'700'000'000'200));
    EXPECT_TRUE(receives_stamp(*late_c, 1'700'000'000'200));
}

TEST(Redis, ServerSideCommandsAtOnceOnTwoInstancesEndInOneState) {
    SKIP_WITHOUT_REDIS();
    cluster c(3);
    room const r = create_room(c[0]);
    auto output_a = join(c[0], r, "output", r.view);
    auto output_b = join(c[1], r, "output", r.view);

    std::string const live = "corvela:live:" + r.id;
    auto stored_version = [&] { return c.redis.command({"HGET", live, "v"}); };
    auto stored_state = [&] { return json::parse(c.redis.command({"HGET", live, "state"})).as_object(); };
    // The command is applied after the answer: wait for Redis to have its version.
    auto toggled_to = [&](test_server& server, std::int64_t version) {
        auto const answer = call(server, http::verb::post, "/api/r/" + r.id + "/blackout", r.remote);
        return answer.result() == http::status::ok && json::parse(answer.body()).at("handledBy") == "server" &&
               eventually([&] { return stored_version() == std::to_string(version); });
    };
    // Both instances' pages got `state`, so both instances hold it.
    auto both_hold = [&](json::object const& state) {
        auto holds = [&](ws_client& page) {
            return receives(page, [&](json::object const& m) { return m.at("type") == "state" && m.at("state") == state; }, 5s);
        };
        return holds(*output_a) && holds(*output_b);
    };

    // In turn, each instance once the other's write has reached it: every toggle lands on
    // the state the other left.
    bool on = false;
    std::int64_t version = 0;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("in turn " + std::to_string(i));
        ASSERT_TRUE(toggled_to(c[i % 2], ++version));
        on = !on;
        json::object const state = stored_state();
        EXPECT_EQ(state.at("blackout"), on);
        ASSERT_TRUE(both_hold(state));
    }
    // A write neither instance has heard of yet (another instance's, whose word is late):
    // the command is applied again on that one, never on the state the instance holds.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE("behind " + std::to_string(i));
        json::object written = stored_state();
        written["blackout"] = !on;
        written["stage"].as_object()["message"] = "écrit ailleurs " + std::to_string(i);
        c.redis.command({"HSET", live, "v", std::to_string(++version), "state", json::serialize(written)});
        ASSERT_TRUE(toggled_to(c[i], ++version));
        json::object const state = stored_state();
        EXPECT_EQ(state.at("blackout"), on);
        EXPECT_EQ(state.at("stage").at("message"), written.at("stage").at("message"));
        ASSERT_TRUE(both_hold(state));
    }

    // At once, without a control page anywhere: each instance reads the state, flips the
    // flag and writes it back. Every toggle must land on the state the others left.
    int const per_instance = 25;
    auto toggles = [&](test_server& server) {
        int ok = 0;
        for (int i = 0; i < per_instance; ++i) {
            auto const answer = call(server, http::verb::post, "/api/r/" + r.id + "/blackout", r.remote);
            if (answer.result() == http::status::ok && json::parse(answer.body()).at("handledBy") == "server") ++ok;
        }
        return ok;
    };
    auto from_a = std::async(std::launch::async, toggles, std::ref(c[0]));
    auto from_b = std::async(std::launch::async, toggles, std::ref(c[1]));
    EXPECT_EQ(from_a.get(), per_instance);
    EXPECT_EQ(from_b.get(), per_instance);
    // One more makes the count odd: blackout ends on.
    EXPECT_EQ(call(c[1], http::verb::post, "/api/r/" + r.id + "/blackout", r.remote).result(), http::status::ok);

    // Each command made exactly one version of the state, one after another.
    std::string const versions = std::to_string(version + 2 * per_instance + 1);
    EXPECT_TRUE(eventually([&] { return stored_version() == versions; })) << stored_version();

    json::object welcome_c;
    auto output_c = join(c[2], r, "output", r.view, &welcome_c);
    EXPECT_EQ(welcome_c.at("state").at("blackout"), true);
    // Both instances' pages end on that same state: the last one they got, once nothing
    // more comes (a loaded machine may hold a relayed state back for a while).
    auto last_state = [&](ws_client& page) {
        json::value last;
        auto const deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            auto message = page.next(500ms);
            if (!message) {
                if (last == welcome_c.at("state")) break;
                continue;
            }
            if (message->at("type") == "state") last = message->at("state");
        }
        return last;
    };
    EXPECT_EQ(last_state(*output_a), welcome_c.at("state"));
    EXPECT_EQ(last_state(*output_b), welcome_c.at("state"));
}

TEST(Redis, AServerSideCommandCaughtByAStalledRedisIsAppliedOnceWhenItIsBack) {
    SKIP_WITHOUT_REDIS();
    cluster c(1);
    room const r = create_room(c[0]);
    auto output = join(c[0], r, "output", r.view);
    std::string const live = "corvela:live:" + r.id;
    auto const version_before = c.redis.command({"HGET", live, "v"});

    // Redis stops reading with the command's write in its socket: the instance gives the
    // connection up; the command waits for Redis to be back, and is taken once.
    auto remote = join(c[0], r, "remote", r.remote);
    ASSERT_EQ(::kill(c.redis.pid(), SIGSTOP), 0);
    struct resume_on_exit {
        pid_t pid;
        ~resume_on_exit() { ::kill(pid, SIGCONT); }
    } resume{c.redis.pid()};
    remote->send(R"({"type":"command","command":{"type":"blackout"}})");
    ASSERT_TRUE(eventually([&] { return c[0].standard_error().find("Redis injoignable") != std::string::npos; }, 10s));
    ASSERT_EQ(::kill(c.redis.pid(), SIGCONT), 0);

    // Taken exactly once: neither lost nor toggled back by a second try.
    auto const expected = std::to_string(std::atoll(version_before.c_str()) + 1);  // none yet: 0
    EXPECT_TRUE(eventually([&] { return c.redis.command({"HGET", live, "v"}) == expected; }, 10s))
        << c.redis.command({"HGET", live, "v"});
    EXPECT_TRUE(receives(*output, [](json::object const& m) {
        return m.at("type") == "state" && m.at("state").at("blackout") == true;
    }, 5s));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(c.redis.command({"HGET", live, "v"}), expected);
    EXPECT_EQ(json::parse(c.redis.command({"HGET", live, "state"})).at("blackout"), true);
}

TEST(Redis, CreationLimitAndMediaShareCountAcrossInstances) {
    SKIP_WITHOUT_REDIS();
    cluster c(3, {"--rooms-per-hour", "3", "--media-limit-mb", "1", "--room-media-limit-mb", "2"});
    create_room(c[0]);
    create_room(c[1]);
    room const r = create_room(c[2]);
    auto const fourth = http_request(c[0].port(), http::verb::post, "/api/rooms", R"({"name":"x"})",
                                     {{"Content-Type", "application/json"}});
    EXPECT_EQ(fourth.result(), http::status::too_many_requests) << fourth.body();

    std::size_t const mb = 1024 * 1024;
    auto const stored = upload(c[0], r.id, r.control, mb * 9 / 10);
    ASSERT_EQ(stored.result(), http::status::ok) << stored.body();
    EXPECT_EQ(upload(c[1], r.id, r.control, mb * 9 / 10).result(), http::status::ok);
    auto const full = upload(c[2], r.id, r.control, mb * 9 / 10);
    EXPECT_EQ(full.result(), http::status::payload_too_large) << full.body();
    // A refused or failed upload gives its share back: what is left still fits a small one.
    EXPECT_EQ(upload(c[2], r.id, r.control, mb / 10).result(), http::status::ok);

    // An upload under way holds only what it declared, not a whole file's share: with
    // 0.1 MB left, one on another instance at the same time still fits beside it.
    std::string const record = "corvela:room:" + r.id;
    std::string const before = c.redis.command({"HGET", record, "media"});
    std::size_t const small = 50'000;
    net::io_context io;
    tcp::socket held(io);
    held.connect({net::ip::make_address("127.0.0.1"), c[0].port()});
    std::string const held_body = png_of(small);
    net::write(held, net::buffer("POST /api/r/" + r.id + "/media HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                 "Authorization: Bearer " + r.control + "\r\nContent-Type: image/png\r\n"
                                 "Content-Length: " + std::to_string(small) + "\r\n\r\n" + held_body.substr(0, 100)));
    ASSERT_TRUE(eventually([&] { return c.redis.command({"HGET", record, "media"}) != before; }));
    auto const beside = upload(c[1], r.id, r.control, small);
    EXPECT_EQ(beside.result(), http::status::ok) << beside.body();
    net::write(held, net::buffer(held_body.substr(100)));
    http::response<http::string_body> held_answer;
    boost::beast::flat_buffer buffer;
    http::read(held, buffer, held_answer);
    EXPECT_EQ(held_answer.result(), http::status::ok) << held_answer.body();
    // The shared folder serves a medium from any instance.
    std::string const url(json::parse(stored.body()).at("url").as_string());
    EXPECT_EQ(http_request(c[2].port(), http::verb::get, url).body(), png_of(mb * 9 / 10));
}

TEST(Redis, TheSweepRemovesAnUnusedRoomWithWhatRedisKeptOfIt) {
    SKIP_WITHOUT_REDIS();
    cluster c(2);
    room const old_room = create_room(c[0], "ancien");
    room const kept = create_room(c[0], "actif");
    auto const stored = upload(c[0], old_room.id, old_room.control, 100);
    ASSERT_EQ(stored.result(), http::status::ok);
    {
        auto control = join(c[1], old_room, "control", old_room.control);
        control->send(state_message(numbered_state(3)));
        auto output = join(c[0], old_room, "output", old_room.view);
    }
    // 181 days unused, as the records say.
    std::string const old = std::to_string(corvela::now_ms() - 181LL * 24 * 3600 * 1000);
    // Both update what is there: nothing new is added.
    ASSERT_EQ(c.redis.command({"ZADD", "corvela:rooms-used", old, old_room.id}), "0");
    ASSERT_EQ(c.redis.command({"HSET", "corvela:room:" + old_room.id, "used", old}), "0");
    // The pages' leaving reaches Redis after they closed and marks the room used: written
    // again until the old mark holds.
    ASSERT_TRUE(eventually([&] {
        std::this_thread::sleep_for(300ms);
        if (c.redis.command({"HGET", "corvela:room:" + old_room.id, "used"}) == old) return true;
        c.redis.command({"ZADD", "corvela:rooms-used", old, old_room.id});
        c.redis.command({"HSET", "corvela:room:" + old_room.id, "used", old});
        return false;
    }));

    c[1].restart();  // the sweep runs at start
    SCOPED_TRACE(c[1].standard_error());
    EXPECT_EQ(call(c[0], http::verb::get, "/api/r/" + old_room.id + "/info", old_room.control).result(),
              http::status::unauthorized);
    EXPECT_EQ(c.redis.command({"EXISTS", "corvela:room:" + old_room.id, "corvela:live:" + old_room.id}), "0");
    EXPECT_FALSE(fs::exists(c.data / "media" / old_room.id));
    EXPECT_EQ(call(c[0], http::verb::get, "/api/r/" + kept.id + "/info", kept.control).result(), http::status::ok);
}

TEST(Redis, ARedisRestartMidShowIsSurvivedAndTheRelayResumes) {
    SKIP_WITHOUT_REDIS();
    cluster c(2);
    room const r = create_room(c[0]);
    room const idle = create_room(c[0], "sans page");
    auto control = join(c[0], r, "control", r.control);
    auto output_a = join(c[0], r, "output", r.view);
    auto output_b = join(c[1], r, "output", r.view);

    c.redis.shutdown_saving();
    // Each instance goes on with the pages it holds.
    control->send(state_message(numbered_state(11)));
    EXPECT_TRUE(receives_stamp(*output_a, 11));
    EXPECT_TRUE(output_b->silent_for(500ms));
    // A room with pages here still lets a known key in; one that is not here cannot be
    // checked, and the page is told to come back (not refused for good).
    EXPECT_TRUE(greet(c[1], r.id, "output", r.view).welcomed);
    EXPECT_EQ(greet(c[1], idle.id, "output", idle.view).close_code, 1013);
    auto const info = call(c[1], http::verb::get, "/api/r/" + r.id + "/info", r.control);
    EXPECT_EQ(info.result(), http::status::service_unavailable);
    EXPECT_NE(info.body().find("momentanément indisponible"), std::string::npos) << info.body();

    c.redis.start();
    // Back within the retry wait; the control page's newest state is the room's again.
    bool resumed = false;
    for (std::int64_t stamp = 100; stamp < 130 && !resumed; ++stamp) {
        control->send(state_message(numbered_state(stamp)));
        resumed = receives_stamp(*output_b, stamp, 500ms);
    }
    EXPECT_TRUE(resumed);
    EXPECT_EQ(call(c[1], http::verb::get, "/api/r/" + idle.id + "/info", idle.control).result(), http::status::ok);
    for (std::size_t i = 0; i < 2; ++i) {
        std::string const log = c[i].standard_error();
        SCOPED_TRACE(log);
        auto const lost = log.find("Redis injoignable");
        ASSERT_NE(lost, std::string::npos);
        EXPECT_EQ(log.find("Redis injoignable", lost + 1), std::string::npos);  // said once
        EXPECT_NE(log.find("Redis de nouveau joignable"), std::string::npos);
    }
}

TEST(Redis, AnUploadEndedWhileRedisIsAwayGivesItsUnusedShareBackOnceItReturns) {
    SKIP_WITHOUT_REDIS();
    cluster c(1);
    room const r = create_room(c[0]);
    std::string const record = "corvela:room:" + r.id;
    // Without a length the upload holds a whole file's share until it ends.
    net::io_context io;
    tcp::socket socket(io);
    socket.connect({net::ip::make_address("127.0.0.1"), c[0].port()});
    std::string const png = png_of(1000);
    net::write(socket, net::buffer("POST /api/r/" + r.id + "/media HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                   "Authorization: Bearer " + r.control + "\r\nContent-Type: image/png\r\n"
                                   "Transfer-Encoding: chunked\r\n\r\n3e8\r\n" + png + "\r\n"));
    ASSERT_TRUE(eventually([&] { return c.redis.command({"HGET", record, "media"}) != "0"; }));

    c.redis.shutdown_saving();
    net::write(socket, net::buffer(std::string("0\r\n\r\n")));
    http::response<http::string_body> answer;
    boost::beast::flat_buffer buffer;
    http::read(socket, buffer, answer);
    ASSERT_EQ(answer.result(), http::status::ok) << answer.body();

    c.redis.start();
    EXPECT_TRUE(eventually([&] { return c.redis.command({"HGET", record, "media"}) == "1000"; }, 10s))
        << c.redis.command({"HGET", record, "media"});
}

TEST(Redis, ABadAddressIsRefusedAtStartAndAnUnreachableOneIsWaitedFor) {
    for (std::string const bad : {"localhost:6379", "redis://", "redis://h:0", "redis://h:70000", "redis://h:1/x",
                                  "redis://u@h:1"}) {
        auto const result = run_server_to_end({"--static", "/tmp", "--data", "/tmp", "--hosted", "--redis", bad}, 5s);
        EXPECT_EQ(result.exit_code, 2) << bad;
        EXPECT_NE(result.standard_error.find("--redis"), std::string::npos) << result.standard_error;
    }
    auto const local = run_server_to_end({"--static", "/tmp", "--data", "/tmp", "--redis", "redis://127.0.0.1:1"}, 5s);
    EXPECT_EQ(local.exit_code, 2);
    EXPECT_NE(local.standard_error.find("--hosted"), std::string::npos);

    // Nobody listens there: the server starts anyway, answers 503 and says so once.
    auto const port = [] {
        net::io_context io;
        tcp::acceptor acceptor(io, {net::ip::make_address("127.0.0.1"), 0});
        return acceptor.local_endpoint().port();
    }();
    test_server server({"--hosted", "--redis", "redis://127.0.0.1:" + std::to_string(port)});
    auto const answer = http_request(server.port(), http::verb::post, "/api/rooms", R"({"name":"x"})",
                                     {{"Content-Type", "application/json"}});
    EXPECT_EQ(answer.result(), http::status::service_unavailable);
    std::this_thread::sleep_for(2500ms);
    std::string const log = server.standard_error();
    auto const lost = log.find("Redis injoignable");
    EXPECT_NE(lost, std::string::npos) << log;
    EXPECT_EQ(log.find("Redis injoignable", lost + 1), std::string::npos) << log;
}

TEST(Redis, ARoomRedisForgotClosesItsPagesAndLeavesNoKeysBehind) {
    SKIP_WITHOUT_REDIS();
    cluster c(2);
    auto keys_of = [&](room const& r) {
        return c.redis.command({"EXISTS", "corvela:live:" + r.id}) + c.redis.command({"EXISTS", "corvela:presence:" + r.id});
    };

    // Flushed under a running show: the next write for the room finds no record.
    room const flushed = create_room(c[0]);
    auto control = join(c[0], flushed, "control", flushed.control);
    auto output = join(c[1], flushed, "output", flushed.view);
    auto remote = join(c[0], flushed, "remote", flushed.remote);
    control->send(state_message(numbered_state(1)));
    ASSERT_TRUE(receives_stamp(*output, 1));
    c.redis.command({"FLUSHALL"});
    control->send(state_message(numbered_state(2)));
    EXPECT_EQ(control->wait_closed(5s), 4401);
    EXPECT_EQ(remote->wait_closed(5s), 4401);
    // The other instance learns it when a call reads the record.
    EXPECT_EQ(call(c[1], http::verb::post, "/api/r/" + flushed.id + "/slide/next", flushed.remote).result(),
              http::status::unauthorized);
    EXPECT_EQ(output->wait_closed(5s), 4401);
    std::this_thread::sleep_for(300ms);  // the leaves' presence writes, had there been any
    EXPECT_EQ(keys_of(flushed), "00");

    // Restarted empty: the instances find out when they are back on it.
    room const forgotten = create_room(c[0]);
    auto control_b = join(c[1], forgotten, "control", forgotten.control);
    auto output_a = join(c[0], forgotten, "output", forgotten.view);
    control_b->send(state_message(numbered_state(3)));
    ASSERT_TRUE(receives_stamp(*output_a, 3));
    c.redis.command({"SHUTDOWN", "NOSAVE"});
    c.redis.start();
    EXPECT_EQ(control_b->wait_closed(10s), 4401);
    EXPECT_EQ(output_a->wait_closed(5s), 4401);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(keys_of(forgotten), "00");
    EXPECT_EQ(greet(c[0], forgotten.id, "output", forgotten.view).close_code, 4401);
}

TEST(Redis, ARedisThatStopsReadingMakesCallsFailFastWithinBoundedMemory) {
    SKIP_WITHOUT_REDIS();
    cluster c(1);
    room const r = create_room(c[0]);
    auto control = join(c[0], r, "control", r.control);
    auto const info = [&] { return call(c[0], http::verb::get, "/api/r/" + r.id + "/info", r.control); };
    ASSERT_EQ(info().result(), http::status::ok);
    long const resident_before = c[0].resident_kib();

    ASSERT_EQ(::kill(c.redis.pid(), SIGSTOP), 0);
    struct resume_on_exit {
        pid_t pid;
        ~resume_on_exit() { ::kill(pid, SIGCONT); }
    } resume{c.redis.pid()};
    // 120 MB of states as fast as the control page can send them, each one more for Redis.
    std::atomic<bool> flooding = true;
    std::atomic<std::int64_t> last_stamp = 0;
    std::thread flood([&] {
        json::object state = numbered_state(0);
        state["padding"] = std::string(200 * 1024, 'x');
        for (std::int64_t stamp = 1; flooding && stamp <= 600; ++stamp) {
            state["updatedAt"] = stamp;
            control->send(state_message(state));
            last_stamp = stamp;
        }
    });
    // The bound is reached long before the reply timeout would say Redis is lost.
    long resident_most = 0;
    EXPECT_TRUE(eventually([&] {
        resident_most = std::max(resident_most, c[0].resident_kib());
        return c[0].standard_error().find("en attente d'écriture") != std::string::npos;
    }, 2500ms)) << c[0].standard_error();
    // From then on no call waits for Redis.
    for (int i = 0; i < 5; ++i) {
        auto const asked = std::chrono::steady_clock::now();
        EXPECT_EQ(info().result(), http::status::service_unavailable);
        EXPECT_LT(std::chrono::steady_clock::now() - asked, 300ms);
        resident_most = std::max(resident_most, c[0].resident_kib());
    }
    flooding = false;
    flood.join();
    EXPECT_LT(resident_most - resident_before, 64 * 1024) << "KiB";

    ASSERT_EQ(::kill(c.redis.pid(), SIGCONT), 0);
    EXPECT_TRUE(eventually([&] { return info().result() == http::status::ok; }, 10s));
    // What the bound turned away is caught up with: Redis has the newest state again.
    EXPECT_TRUE(eventually([&] {
        auto const kept = c.redis.command({"HGET", "corvela:live:" + r.id, "state"});
        return kept.find("\"updatedAt\":" + std::to_string(last_stamp.load()) + ",") != std::string::npos ||
               kept.find("\"updatedAt\":" + std::to_string(last_stamp.load()) + "}") != std::string::npos;
    }, 10s));
}

}  // namespace
