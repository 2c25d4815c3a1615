// The live link against the real binary: greeting, presence, relay, commands, limits.

#include <thread>

#include <gtest/gtest.h>

#include "live/live_state.hpp"
#include "config/server_options.hpp"
#include "test_server.hpp"

namespace {

using namespace corvela::testing;
namespace json = boost::json;

std::string state_message(json::object state) {
    return json::serialize(json::object{{"type", "state"}, {"state", std::move(state)}});
}

// The count of pages closed for not reading, from /api/info.
std::int64_t pages_dropped(test_server const& server) {
    auto const info = http_request(server.port(), http::verb::get, "/api/info");
    return json::parse(info.body()).at("pagesDropped").to_number<std::int64_t>();
}

// The live state as the open API gives it.
json::value api_state(test_server const& server) {
    return json::parse(http_request(server.port(), http::verb::get, "/api/state").body());
}

json::object sample_state(std::int64_t stamp, std::string const& title = "Grâce infinie") {
    json::object state = corvela::default_live_state(stamp);
    state["item"] = json::object{{"id", "song-1"}, {"title", title}, {"slides", json::array{}}};
    state["index"] = 0;
    return state;
}

// A page that has said hello as `role`, its welcome set aside.
struct joined_page : ws_client {
    joined_page(test_server const& server, std::string const& role) : ws_client(server.port()) { hello(role); }
};

// The pair most relay tests start from: a control page, then an output it has been told of.
struct control_and_output {
    test_server server;
    joined_page control{server, "control"};
    joined_page output{server, "output"};
    control_and_output() { control.next_of("presence"); }
};

TEST(LiveLink, WelcomeBeforeAnyControlPageHasTheDefaultState) {
    test_server server;
    ws_client output(server.port());
    auto const before = corvela::now_ms();
    auto welcome = output.hello("output");
    EXPECT_EQ(welcome.at("controlConnected"), false);
    EXPECT_EQ(welcome.at("clients"), 1);
    json::object state = welcome.at("state").as_object();
    std::int64_t const stamp = state.at("updatedAt").to_number<std::int64_t>();
    EXPECT_LE(stamp, before);  // made when the server started
    state["updatedAt"] = 0;
    EXPECT_EQ(json::value(state), json::value(corvela::default_live_state(0)));
}

TEST(LiveLink, PresenceFollowsConnectsAndDisconnects) {
    test_server server;
    ws_client output(server.port());
    output.hello("output");
    ws_client remote(server.port());
    EXPECT_EQ(remote.hello("remote").at("clients"), 2);
    EXPECT_EQ(output.next_of("presence").at("clients"), 2);

    {
        ws_client control(server.port());
        auto const welcome = control.hello("control");
        EXPECT_EQ(welcome.at("controlConnected"), true);
        EXPECT_EQ(welcome.at("clients"), 2);  // control pages are not counted as screens
        auto const presence = output.next_of("presence");
        EXPECT_EQ(presence.at("controlConnected"), true);
        EXPECT_EQ(presence.at("clients"), 2);
    }
    remote.next_of("presence");  // the control page came
    auto const after = remote.next_of("presence");
    EXPECT_EQ(after.at("controlConnected"), false);
    EXPECT_EQ(after.at("clients"), 2);
}

TEST(LiveLink, ControlPagesAreToldHowManyControlPagesAreConnectedAndWhichOnes) {
    test_server server;
    joined_page output(server, "output");
    ws_client browser(server.port());
    auto const alone = browser.hello_as_control("onglet");
    EXPECT_EQ(alone.at("controls"), 1);
    EXPECT_FALSE(alone.contains("stateBy"));  // the start state: nobody's
    output.next_of("presence");

    {
        ws_client desktop(server.port(), "/ws", "corvela://localhost");
        auto const welcome = desktop.hello_as_control("fenêtre");
        EXPECT_EQ(welcome.at("controls"), 2);
        EXPECT_EQ(welcome.at("clients"), 1);
        auto const presence = browser.next_of("presence");
        EXPECT_EQ(presence.at("controls"), 2);
        json::array const expected{
            json::object{{"id", alone.at("self")}, {"shell", "browser"}, {"address", "127.0.0.1"}, {"local", true}},
            json::object{{"id", welcome.at("self")}, {"shell", "desktop"}, {"address", "127.0.0.1"}, {"local", true}}};
        EXPECT_EQ(presence.at("controlPages"), expected);
        EXPECT_EQ(welcome.at("controlPages"), expected);
        // The screens' presence is the one it always was.
        EXPECT_EQ(json::value(output.next_of("presence")),
                  json::parse(R"({"type":"presence","controlConnected":true,"clients":1})"));
    }
    auto const after = browser.next_of("presence");
    EXPECT_EQ(after.at("controls"), 1);
    EXPECT_EQ(after.at("controlPages").as_array().size(), 1u);
}

TEST(LiveLink, AControlPageComingBackIsToldWhetherTheKeptStateIsItsOwn) {
    test_server server;
    auto publish = [&](ws_client& page, std::int64_t stamp) {
        page.send(state_message(sample_state(stamp)));
        for (int tries = 0; tries < 100 && api_state(server).at("updatedAt") != stamp; ++tries)
            std::this_thread::sleep_for(20ms);
        ASSERT_EQ(api_state(server).at("updatedAt"), stamp);
    };
    {
        ws_client first(server.port());
        first.hello_as_control("onglet-1");
        publish(first, 1'700'000'000'000);
    }
    // Stamps are not compared: a clock behind does not make the state any less its own.
    ws_client again(server.port());
    EXPECT_EQ(again.hello_as_control("onglet-1").at("stateBy"), "self");
    ws_client other(server.port());
    EXPECT_EQ(other.hello_as_control("onglet-2").at("stateBy"), "other");
    publish(other, 1'600'000'000'000);
    ws_client third(server.port());
    EXPECT_EQ(third.hello_as_control("onglet-1").at("stateBy"), "other");
}

TEST(LiveLink, StatesAreRelayedToOthersAndKeptForLaterPages) {
    control_and_output live;
    auto& [server, control, output] = live;

    json::object const state = sample_state(1'700'000'000'123);
    control.send(state_message(state));
    EXPECT_EQ(output.next_of("state").at("state"), json::value(state));
    EXPECT_TRUE(control.silent_for(300ms));  // never echoed to its sender

    ws_client late(server.port());
    EXPECT_EQ(late.hello("remote").at("state"), json::value(state));
    EXPECT_EQ(api_state(server), json::value(state));
}

TEST(LiveLink, CommandsFromRemotesAndTheOpenApiReachTheControlPage) {
    test_server server;
    ws_client control(server.port());
    control.hello("control");
    ws_client remote(server.port());
    remote.hello("remote");
    ws_client output(server.port());
    output.hello("output");

    remote.send(R"({"type":"command","command":{"type":"next"}})");
    EXPECT_EQ(control.next_of("command").at("command"), json::parse(R"({"type":"next"})"));

    auto const response = http_request(server.port(), http::verb::post, "/api/slide/goto/3");
    EXPECT_EQ(response.result(), http::status::ok);
    EXPECT_EQ(json::parse(response.body()).at("handledBy"), "control");
    EXPECT_EQ(control.next_of("command").at("command"), json::parse(R"({"type":"goto","index":2})"));

    http_request(server.port(), http::verb::post, "/api/blackout", R"({"on":true})");
    EXPECT_EQ(control.next_of("command").at("command"), json::parse(R"({"type":"blackout","on":true})"));

    // The server only relays: with a control page there, nothing changes by itself.
    EXPECT_TRUE(output.silent_for(300ms));
    EXPECT_EQ(api_state(server).at("blackout"), false);
}

TEST(LiveLink, WithoutControlPageTheServerAppliesLiveCommands) {
    test_server server;
    ws_client output(server.port());
    output.hello("output");
    ws_client remote(server.port());
    remote.hello("remote");
    output.next_of("presence");

    auto const before = corvela::now_ms();
    remote.send(R"({"type":"command","command":{"type":"blackout"}})");
    auto state = output.next_of("state").at("state");
    EXPECT_EQ(state.at("blackout"), true);
    EXPECT_GE(state.at("updatedAt").to_number<std::int64_t>(), before);
    EXPECT_EQ(remote.next_of("state").at("state"), state);  // the sender sees it too

    http_request(server.port(), http::verb::post, "/api/stage/message",
                 R"({"message":")" + std::string(300, 'x') + R"("})");
    EXPECT_EQ(output.next_of("state").at("state").at("stage").at("message"), std::string(280, 'x').c_str());

    http_request(server.port(), http::verb::post, "/api/timer/start");
    EXPECT_EQ(output.next_of("state").at("state").at("stage").at("timer").at("running"), true);

    auto const ignored = http_request(server.port(), http::verb::post, "/api/slide/next");
    EXPECT_EQ(json::parse(ignored.body()).at("handledBy"), "none");
    remote.send(R"({"type":"command","command":{"type":"dualLook"}})");
    EXPECT_TRUE(output.silent_for(300ms));
}

TEST(LiveLink, MalformedAndMisplacedMessagesAreDropped) {
    test_server server;
    ws_client output(server.port());
    output.send(R"({"type":"command","command":{"type":"blackout"}})");  // before hello
    output.send("pas du JSON");
    output.send("[1,2]");
    output.send(R"({"type":"hello","role":"projecteur"})");
    output.send(R"({"type":"hello","role":"output"})");
    auto const welcome = output.next_of("welcome");
    EXPECT_EQ(welcome.at("state").at("blackout"), false);

    ws_client remote(server.port());
    remote.hello("remote");
    output.next_of("presence");
    output.send(state_message(sample_state(5)));  // outputs do not publish
    remote.send(state_message(sample_state(6)));  // nor do remotes
    remote.send(R"({"type":"command","command":"blackout"})");
    remote.send(R"({"type":"command","command":{"type":"blackout","on":"oui"}})");
    output.send(R"({"type":"command","command":{"type":"blackout"}})");  // outputs send no commands
    EXPECT_TRUE(output.silent_for(300ms));
    EXPECT_TRUE(remote.silent_for(50ms));
    EXPECT_EQ(api_state(server).at("blackout"), false);

    // Still connected and listened to after all that.
    remote.send(R"({"type":"command","command":{"type":"logo"}})");
    EXPECT_EQ(output.next_of("state").at("state").at("logo"), true);
}

TEST(LiveLink, OversizedMessagesCloseWith1009PastTheirCap) {
    control_and_output live;
    auto& [server, control, output] = live;
    // A page that is not a control page has the message limit.
    joined_page remote(server, "remote");
    control.next_of("presence");
    output.next_of("presence");
    remote.send(std::string(2 * 1024 * 1024, 'a'));
    EXPECT_EQ(remote.wait_closed(), 1009);
    // A control page's message is read further, to its cap.
    control.send(state_message(sample_state(1, std::string(corvela::server_options{}.control_message_cap, 'a'))));
    EXPECT_EQ(control.wait_closed(), 1009);
    // Only those sockets: the others go on, told of each going.
    EXPECT_EQ(output.next_of("presence").at("clients"), 1);
    EXPECT_EQ(output.next_of("presence").at("controlConnected"), false);
}

TEST(LiveLink, APageThatStopsReadingStallsNobodyAndHoldsNoBacklog) {
    control_and_output live;
    auto& [server, control, output] = live;
    joined_page stuck(server, "output");  // from now on nobody reads this socket
    control.next_of("presence");
    long const rss_before = server.resident_kib();

    // 400 states of 200 KB (under the state limit): far more than the socket buffers of
    // the stuck page can hold.
    std::string const filler(200 * 1024, 'z');
    std::int64_t stamp = 1000;
    auto const started = std::chrono::steady_clock::now();
    for (int i = 0; i < 400; ++i) {
        control.send(state_message(sample_state(++stamp, filler)));
        // The reading page keeps up with every state while the other one is stuck.
        auto const received = output.next_of("state", 2s);
        ASSERT_EQ(received.at("state").at("updatedAt"), stamp) << "state " << i;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
    long const rss_after = server.resident_kib();
    // About 100 MB went through; the stuck page may hold one waiting state and one in flight.
    EXPECT_LT(rss_after - rss_before, 16 * 1024) << rss_before << " KiB -> " << rss_after << " KiB";
    // Newer states replace waiting ones, so its queue never fills: it is not dropped.
    EXPECT_EQ(server.standard_error().find("ne lit plus"), std::string::npos);
    EXPECT_EQ(pages_dropped(server), 0);
}

TEST(LiveLink, AControlPageThatNeverReadsItsAnswersIsDroppedAndOutputsGoOnInOrder) {
    test_server server;
    joined_page output(server, "output");
    // A blocking control page of its own: it writes, and never reads a byte back.
    net::io_context io;
    websocket::stream<tcp::socket> control(io);
    control.next_layer().connect({net::ip::make_address("127.0.0.1"), server.port()});
    control.handshake("127.0.0.1", "/ws");
    control.write(net::buffer(std::string(R"({"type":"hello","role":"control"})")));
    output.next_of("presence");

    // A kept state of 200 KB, then states over the limit: each is answered with a refusal
    // carrying the kept one, and those answers, never read, pile up past the socket
    // buffers and the queue limit, which only frames that are always delivered can pass.
    std::string const kept(200 * 1024, 'k');
    for (std::int64_t stamp = 1000; stamp < 1003; ++stamp) {
        control.write(net::buffer(state_message(sample_state(stamp, kept))));
        EXPECT_EQ(output.next_of("state").at("state").at("updatedAt"), stamp);
    }
    std::string const over(300 * 1024, 'o');
    error_code ec;
    for (int i = 0; i < 1000 && !ec; ++i) control.write(net::buffer(state_message(sample_state(2000 + i, over))), ec);
    EXPECT_TRUE(ec) << "the server never cut the page";

    // The others are told it went, and nothing it sent over the limit reached them.
    json::object presence = output.next_of("presence", 5s);
    EXPECT_EQ(presence.at("controlConnected"), false);
    EXPECT_TRUE(output.silent_for(200ms));
    EXPECT_EQ(pages_dropped(server), 1);
    EXPECT_NE(server.standard_error().find("ne lit plus"), std::string::npos);
    EXPECT_EQ(api_state(server).at("updatedAt"), 1002);
}

TEST(LiveLink, AFloodOfCommandsNeverDisconnectsASlowControlPage) {
    test_server server;
    ws_client control(server.port());
    control.hello("control");  // from now on nobody reads this socket
    ws_client remote(server.port());
    remote.hello("remote");
    control.next_of("presence");

    // Padded with a field no command has: the padding is not relayed, nor the command once
    // it is over the command limit.
    remote.send(R"({"type":"command","command":{"type":"next","pad":")" + std::string(900 * 1024, 'm') + R"("}})");
    remote.send(R"({"type":"command","command":{"type":"goto","index":4,"pad":"x"}})");
    remote.send(R"({"type":"command","command":{"type":"stageMessage","message":")" + std::string(8 * 1024, 'm') +
                R"("}})");
    EXPECT_EQ(control.next_of("command").at("command"), json::parse(R"({"type":"goto","index":4})"));
    EXPECT_TRUE(control.silent_for(300ms));

    // 12 MB of commands just under the limit, far past the queue limit and what socket
    // buffers hold: the oldest waiting ones go, the page stays.
    std::string const filler(3 * 1024, 'm');
    for (int i = 0; i < 4000; ++i)
        remote.send(R"({"type":"command","command":{"type":"stageMessage","message":")" + filler + R"(","n":1}})");
    remote.send(R"({"type":"command","command":{"type":"bible","reference":"Jean 3:16"}})");
    json::object last;
    for (auto message = control.next(5s); message; message = control.next(1s)) last = *message;
    EXPECT_EQ(last.at("command"), json::parse(R"({"type":"bible","reference":"Jean 3:16"})"));
    EXPECT_EQ(pages_dropped(server), 0);
    EXPECT_EQ(server.standard_error().find("ne lit plus"), std::string::npos);
    auto const response = http_request(server.port(), http::verb::post, "/api/slide/next");
    EXPECT_EQ(json::parse(response.body()).at("handledBy"), "control");
}

TEST(LiveLink, NumbersJsonCannotHoldAreNeverKeptNorRelayed) {
    control_and_output live;
    auto& [server, control, output] = live;

    json::object const state = sample_state(1'700'000'000'000);
    control.send(state_message(state));
    EXPECT_EQ(output.next_of("state").at("state"), json::value(state));
    control.send(R"({"type":"state","state":{"updatedAt":1e400}})");
    control.send(R"({"type":"state","state":{"updatedAt":1,"stage":{"timer":{"elapsedMs":-1e309}}}})");
    EXPECT_TRUE(output.silent_for(300ms));

    // The pages parse every text with JSON.parse, which refuses a bare Infinity.
    auto const api_text = http_request(server.port(), http::verb::get, "/api/state").body();
    EXPECT_EQ(api_text.find("Infinity"), std::string::npos) << api_text;
    EXPECT_EQ(json::parse(api_text), json::value(state));
    ws_client late(server.port());
    EXPECT_EQ(late.hello("output").at("state"), json::value(state));

    auto const refused = http_request(server.port(), http::verb::post, "/api/blackout", R"({"on":true,"t":1e400})");
    EXPECT_EQ(refused.result(), http::status::bad_request);
}

// The control page that sent it is told, with the state the screens keep, and goes on.
json::object expect_refused(ws_client& control, std::size_t at_least, json::value const& kept) {
    auto refused = control.next_of("refused", 5s);
    EXPECT_EQ(refused.at("what"), "state");
    EXPECT_EQ(refused.at("reason"), "too-large");
    EXPECT_EQ(refused.at("limit"), corvela::server_options{}.state_limit);
    EXPECT_GE(refused.at("size").to_number<std::size_t>(), at_least);
    EXPECT_EQ(refused.at("state"), kept);
    return refused;
}

TEST(LiveLink, AStateOverTheLimitIsRefusedToItsSenderAndTheSocketStays) {
    control_and_output live;
    auto& [server, control, output] = live;
    json::object const shown = sample_state(1);
    control.send(state_message(shown));
    EXPECT_EQ(output.next_of("state").at("state"), json::value(shown));

    std::size_t const limit = corvela::server_options{}.state_limit;
    // Just over the state limit; a 300 KB verse; past the message limit, thrown away as read.
    for (std::size_t const size : {limit, std::size_t{300'000}, std::size_t{2 * 1024 * 1024}}) {
        SCOPED_TRACE(size);
        control.send(state_message(sample_state(2, std::string(size, 'z'))));
        auto const refused = expect_refused(control, size, shown);
        // Which state it was, when it was read rather than thrown away.
        if (size < corvela::server_options{}.websocket_message_limit) EXPECT_EQ(refused.at("updatedAt"), 2);
        else EXPECT_FALSE(refused.contains("updatedAt"));
        EXPECT_TRUE(output.silent_for(200ms));
        EXPECT_EQ(api_state(server), json::value(shown));
    }
    control.send(state_message(sample_state(3)));
    EXPECT_EQ(output.next_of("state").at("state").at("updatedAt"), 3);
    EXPECT_EQ(api_state(server).at("updatedAt"), 3);
    // Said once for the page, not once per state.
    std::string const log = server.standard_error();
    auto const first = log.find("état ignoré");
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("état ignoré", first + 1), std::string::npos) << log;
}

// The open API hands the passage to the control room, which builds the slide: the answer
// can only say the command got there. The refusal reaches the control room, which says so.
TEST(LiveLink, AHugeVerseShownThroughTheOpenApiIsRefusedToTheControlPage) {
    control_and_output live;
    auto& [server, control, output] = live;
    json::object const shown = sample_state(1);
    control.send(state_message(shown));
    output.next_of("state");

    auto const response = http_request(server.port(), http::verb::post, "/api/bible/show",
                                       R"({"reference":"Psaumes 119","version":"LSG"})");
    EXPECT_EQ(json::parse(response.body()).at("handledBy"), "control");
    EXPECT_EQ(control.next_of("command").at("command").at("reference"), "Psaumes 119");
    json::object verse = sample_state(2);
    verse["program"] = json::object{{"kind", "scripture"}, {"text", json::object{{"lines", json::array{std::string(300'000, 'v')}}}}};
    control.send(state_message(verse));
    expect_refused(control, 300'000, shown);
    EXPECT_TRUE(output.silent_for(200ms));
    EXPECT_EQ(api_state(server), json::value(shown));
}

}  // namespace

namespace {

// A feed page: greeted with the record, then a record at each change.
struct feed_page : ws_client {
    json::object greeting;
    explicit feed_page(test_server const& server) : ws_client(server.port()) {
        send(R"({"type":"hello","role":"feed"})");
        greeting = next_of("live").at("live").as_object();
    }
    json::object next_record() { return next_of("live").at("live").as_object(); }
};

json::object song_state(std::int64_t stamp, std::string const& lines_text) {
    json::object state = sample_state(stamp);
    json::array lines;
    lines.emplace_back(lines_text);
    state["program"] = json::object{{"id", "a"},       {"kind", "song"}, {"section", "verse"},
                                    {"label", "Couplet 1"}, {"text", json::object{{"lines", std::move(lines)}}}};
    state["item"].as_object()["slides"] = json::array{json::object{}, json::object{}};
    return state;
}

}  // namespace

TEST(FeedRole, ReadsRecordsOnlyAndIsNoScreen) {
    test_server server;
    feed_page feed(server);
    EXPECT_EQ(feed.greeting.at("controlConnected"), false);
    EXPECT_EQ(feed.greeting.at("index"), 0);

    joined_page output(server, "output");
    std::optional<ws_client> control(std::in_place, server.port());
    // The control room counts the output alone as a screen.
    EXPECT_EQ(control->hello("control").at("clients"), 1);
    EXPECT_EQ(feed.next_record().at("controlConnected"), true);

    // Nothing a feed page sends is taken as a command or a state.
    feed.send(R"({"type":"command","command":{"type":"blackout","on":true}})");
    feed.send(state_message(sample_state(5)));
    EXPECT_TRUE(control->silent_for(300ms));
    EXPECT_EQ(api_state(server).at("blackout"), false);

    control->send(state_message(song_state(10, "Grâce infinie")));
    json::object const record = feed.next_record();
    EXPECT_EQ(record.at("title"), "Grâce infinie");
    EXPECT_EQ(record.at("text"), "Grâce infinie");
    EXPECT_EQ(record.at("index"), 1);
    EXPECT_EQ(record.at("count"), 2);
    EXPECT_EQ(record.at("label"), "Couplet 1");

    // The control room leaving is a change; with no control page the server applies a switch.
    control.reset();
    EXPECT_EQ(feed.next_record().at("controlConnected"), false);
    ASSERT_EQ(http_request(server.port(), http::verb::post, "/api/logo", R"({"on":true})").result(), http::status::ok);
    EXPECT_EQ(feed.next_record().at("logo"), true);

    // It never hears states or counts, and the output was never told it is there.
    for (auto next = feed.next(300ms); next; next = feed.next(300ms)) EXPECT_EQ(next->at("type"), "live");
    for (auto next = output.next(300ms); next; next = output.next(300ms))
        if (next->at("type") == "presence") EXPECT_EQ(next->at("clients"), 1);
}

TEST(FeedRole, OneRecordPerChangeIsSharedByEveryFeedPage) {
    test_server server;
    feed_page first(server);
    feed_page second(server);
    joined_page control(server, "control");
    first.next_record();
    second.next_record();
    for (int i = 0; i < 5; ++i) {
        control.send(state_message(song_state(20 + i, "ligne " + std::to_string(i))));
        json::object const a = first.next_record();
        json::object const b = second.next_record();
        EXPECT_EQ(a.at("text").as_string(), "ligne " + std::to_string(i));
        // Made once: the same stamp to the millisecond on both.
        EXPECT_EQ(a, b);
    }
}

TEST(FeedRole, TheJsonAndXmlFeedsCarryTextAsWritten) {
    test_server server;
    joined_page control(server, "control");
    std::string const lines = "Il a dit \"Viens\" & <vois>";
    json::object state = song_state(30, lines);
    state["program"].as_object()["text"].as_object()["lines"].as_array().emplace_back("l'été 🙏");
    control.send(state_message(state));
    std::string const expected = lines + "\nl'été 🙏";
    for (int tries = 0; tries < 100 && api_state(server).at("updatedAt") != 30; ++tries)
        std::this_thread::sleep_for(10ms);

    auto const object = http_request(server.port(), http::verb::get, "/api/live");
    EXPECT_EQ(json::parse(object.body()).at("text").as_string(), expected);
    EXPECT_EQ(json::parse(object.body()).at("controlConnected"), true);

    auto const rows = http_request(server.port(), http::verb::get, "/api/live.json");
    EXPECT_EQ(rows[http::field::content_type], "application/json; charset=utf-8");
    json::value const parsed = json::parse(rows.body());
    ASSERT_EQ(parsed.as_array().size(), 1u);
    EXPECT_EQ(parsed.as_array()[0].at("text").as_string(), expected);
    EXPECT_EQ(parsed.as_array()[0].at("title"), "Grâce infinie");

    auto const xml = http_request(server.port(), http::verb::get, "/api/live.xml");
    EXPECT_EQ(xml[http::field::content_type], "application/xml; charset=utf-8");
    EXPECT_NE(xml.body().find("<text>Il a dit &quot;Viens&quot; &amp; &lt;vois&gt;&#10;l&apos;été 🙏</text>"),
              std::string::npos)
        << xml.body();
    EXPECT_NE(xml.body().find("<title>Grâce infinie</title>"), std::string::npos);

    auto const head = http_request(server.port(), http::verb::head, "/api/live.xml");
    EXPECT_EQ(head.body(), "");
    EXPECT_EQ(head[http::field::content_length], std::to_string(xml.body().size()));
    EXPECT_EQ(http_request(server.port(), http::verb::post, "/api/live.json").result(),
              http::status::method_not_allowed);
}
