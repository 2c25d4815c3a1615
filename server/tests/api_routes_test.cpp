// The open API as plain request-to-response functions, with a recording control page.

#include <gtest/gtest.h>

#include "live/api_routes.hpp"

namespace {

namespace http = boost::beast::http;
namespace json = boost::json;

// Keeps each delivered frame as a parsed JSON object, in order of arrival, so tests can count
// deliveries and look at the newest. A frame that is not a JSON object makes the parse or
// as_object() throw, which fails the test.
struct recording_page : corvela::relay_page {
    std::vector<json::object> received;
    void deliver(corvela::frame const& outgoing) override {
        received.push_back(json::parse(*outgoing.text).as_object());
    }
};

// Sends requests straight to handle_api with no socket: call() builds the request, runs the hub's
// pending work and returns the answer, so control_ can be inspected at once. The hub starts
// without a control page; a test that needs one calls join_control() first.
class OpenApi : public ::testing::Test {
protected:
    OpenApi() : hub_(1000, io_, 1), context_{hub_, 8080, [] { return std::vector<std::string>{"192.168.1.20"}; }, [] {
                                         return std::int64_t{5000};
                                     }} {}

    // The answer; what the hub sent on has been delivered by then.
    corvela::string_response call(http::verb method, std::string target, std::string body = "") {
        corvela::string_request request{method, target, 11};
        request.body() = std::move(body);
        // Sets Content-Length from the body, so it has to come after the body is assigned.
        request.prepare_payload();
        auto response = corvela::handle_api(request, target, context_);
        settle();
        return response;
    }
    void join_control() {
        hub_.join(control_, corvela::page_role::control);
        settle();
    }
    // Once poll() runs out of work the io_context is stopped, and a later poll() would return
    // without running anything; restart() clears that state first. poll() runs only handlers that
    // are ready and does not wait.
    void settle() {
        io_.restart();
        io_.poll();
    }
    // The command the control page received for the last call, or null.
    json::value last_command() {
        // Only the newest frame counts, and one of another type, such as a frame sent on joining,
        // gives null. After a call that sends nothing, the previous command still shows here, so
        // tests for silence compare the number of frames instead.
        if (control_.received.empty() || control_.received.back().at("type") != "command") return nullptr;
        return control_.received.back().at("command");
    }

    // Members are built in this order, whatever the initializer list says: hub_ is constructed
    // with io_, and context_ with hub_, so neither may move above what it uses.
    boost::asio::io_context io_;
    corvela::relay_hub hub_;
    corvela::api_context context_;
    recording_page control_;
};

TEST_F(OpenApi, EachRouteBecomesItsCommand) {
    join_control();
    struct row {
        char const* path;
        char const* body;
        char const* command;
    };
    // Paths count from 1 and commands from 0, so /api/slide/goto/12 becomes index 11. An empty
    // body is as good as {}, and an absent "on" stays absent from the command instead of getting a
    // default. Neighbouring rows expect different commands, so one left over from the row before
    // cannot pass.
    row const rows[] = {
        {"/api/slide/next", "", R"({"type":"next"})"},
        {"/api/slide/prev", "{}", R"({"type":"prev"})"},
        {"/api/slide/goto/1", "", R"({"type":"goto","index":0})"},
        {"/api/slide/goto/12", "", R"({"type":"goto","index":11})"},
        {"/api/item/goto/1", "", R"({"type":"gotoItem","index":0})"},
        {"/api/item/goto/3", "", R"({"type":"gotoItem","index":2})"},
        {"/api/clear", "", R"({"type":"clear"})"},
        {"/api/blackout", "", R"({"type":"blackout"})"},
        {"/api/blackout", R"({"on":true})", R"({"type":"blackout","on":true})"},
        {"/api/logo", R"({"on":false})", R"({"type":"logo","on":false})"},
        {"/api/dual-look", "", R"({"type":"dualLook"})"},
        {"/api/bible/show", R"({"reference":"Jean 3:16"})", R"({"type":"bible","reference":"Jean 3:16"})"},
        {"/api/bible/show", R"({"reference":"Ps 23","version":"LSG"})",
         R"({"type":"bible","reference":"Ps 23","version":"LSG"})"},
        {"/api/stage/message", R"({"message":"Merci"})", R"({"type":"stageMessage","message":"Merci"})"},
        {"/api/stage/message", R"({"message":""})", R"({"type":"stageMessage","message":""})"},
        {"/api/timer/start", "", R"({"type":"timer","action":"start"})"},
        {"/api/timer/stop", "", R"({"type":"timer","action":"stop"})"},
        {"/api/timer/reset", "", R"({"type":"timer","action":"reset"})"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(std::string(r.path) + " " + r.body);
        auto const response = call(http::verb::post, r.path, r.body);
        EXPECT_EQ(response.result(), http::status::ok);
        // Compared as parsed values, so key order and spacing do not matter here.
        EXPECT_EQ(json::parse(response.body()), json::parse(R"({"ok":true,"handledBy":"control"})"));
        EXPECT_EQ(last_command(), json::parse(r.command));
        EXPECT_EQ(response[http::field::access_control_allow_origin], "*");
    }
}

TEST_F(OpenApi, BadRequestsAnswer400InFrenchAndSendNothing) {
    join_control();
    struct row {
        char const* path;
        char const* body;
        char const* error;
    };
    // A goto path that ends in a slash with no number is a known route with a bad number, hence
    // 400; without the slash it is an unknown path and gets 404 in UnknownPathsAndWrongMethods.
    row const rows[] = {
        {"/api/blackout", "{nope", "Corps JSON invalide."},
        {"/api/blackout", "[true]", "Le corps doit être un objet JSON."},
        {"/api/blackout", R"({"on":"yes"})", "Le champ « on » doit être un booléen."},
        {"/api/stage/message", "", "Champ « message » manquant."},
        {"/api/stage/message", R"({"message":3})", "Le champ « message » doit être un texte."},
        {"/api/bible/show", R"({"version":"LSG"})", "Champ « reference » manquant."},
        {"/api/bible/show", R"({"reference":"Jn 1","version":2})", "Le champ « version » doit être un texte."},
        {"/api/slide/goto/0", "", "Numéro de diapositive invalide : la première est 1."},
        {"/api/slide/goto/-1", "", "Numéro de diapositive invalide : la première est 1."},
        {"/api/slide/goto/two", "", "Numéro de diapositive invalide : la première est 1."},
        {"/api/slide/goto/", "", "Numéro de diapositive invalide : la première est 1."},
        {"/api/item/goto/0", "", "Numéro d'élément invalide : le premier est 1."},
        {"/api/item/goto/x", "", "Numéro d'élément invalide : le premier est 1."},
        // 1e400 parses as infinity: kept, it would make every later state unreadable.
        {"/api/blackout", R"({"on":true,"at":1e400})", "Nombre hors limites dans le corps JSON."},
        {"/api/stage/message", R"({"message":"x","n":[-1e999]})", "Nombre hors limites dans le corps JSON."},
    };
    // Counted after joining, since joining may itself deliver frames. One comparison after the
    // loop then covers all the rows: a single frame sent by any of them would change the count.
    std::size_t const before = control_.received.size();
    for (auto const& r : rows) {
        SCOPED_TRACE(std::string(r.path) + " " + r.body);
        auto const response = call(http::verb::post, r.path, r.body);
        EXPECT_EQ(response.result(), http::status::bad_request);
        EXPECT_EQ(json::parse(response.body()), json::value(json::object{{"error", r.error}}));
    }
    EXPECT_EQ(control_.received.size(), before);
}

TEST_F(OpenApi, ACommandOverTheLimitIs413AndGoesNowhere) {
    join_control();
    std::size_t const before = control_.received.size();
    // The text alone is as long as the default command limit; the 16 characters of JSON around it
    // in the body take the whole over.
    std::string const long_text(corvela::server_options{}.command_limit, 'x');
    auto const response = call(http::verb::post, "/api/bible/show", R"({"reference":")" + long_text + R"("})");
    EXPECT_EQ(response.result(), http::status::payload_too_large);
    EXPECT_EQ(json::parse(response.body()), json::parse(R"({"error":"Commande trop longue."})"));
    EXPECT_EQ(control_.received.size(), before);
}

// An unknown path is 404, while a known path with the wrong method is 405, with the accepted
// methods in Allow. /api/state is the reverse case: it is read with GET, so POST is refused.
TEST_F(OpenApi, UnknownPathsAndWrongMethods) {
    EXPECT_EQ(call(http::verb::post, "/api/nope").result(), http::status::not_found);
    EXPECT_EQ(call(http::verb::post, "/api/slide/goto").result(), http::status::not_found);
    auto const get = call(http::verb::get, "/api/clear");
    EXPECT_EQ(get.result(), http::status::method_not_allowed);
    EXPECT_EQ(get[http::field::allow], "POST, OPTIONS");
    EXPECT_EQ(call(http::verb::post, "/api/state").result(), http::status::method_not_allowed);
}

TEST_F(OpenApi, WithoutControlPageTheServerAppliesWhatItCan) {
    auto applied = call(http::verb::post, "/api/blackout", R"({"on":true})");
    EXPECT_EQ(json::parse(applied.body()).at("handledBy"), "server");
    // Read back through the API, which shows that the command changed the state the hub keeps and
    // did not merely get a favourable answer.
    auto state = json::parse(call(http::verb::get, "/api/state").body());
    EXPECT_EQ(state.at("blackout"), true);
    EXPECT_EQ(state.at("updatedAt"), 5000);

    auto ignored = call(http::verb::post, "/api/slide/next");
    // A command nobody could carry out is still a 200; only handledBy tells the caller that
    // nothing happened.
    EXPECT_EQ(ignored.result(), http::status::ok);
    EXPECT_EQ(json::parse(ignored.body()).at("handledBy"), "none");

    // Every route: only what needs no library is applied by the server.
    struct row {
        char const* path;
        char const* body;
        char const* handled_by;
    };
    // All rows share one hub, so the state changes from row to row; the expected handler depends
    // on the kind of command and not on that state.
    row const rows[] = {
        {"/api/slide/next", "", "none"},
        {"/api/slide/prev", "", "none"},
        {"/api/slide/goto/2", "", "none"},
        {"/api/clear", "", "server"},
        {"/api/blackout", "", "server"},
        {"/api/logo", "", "server"},
        {"/api/dual-look", "", "none"},
        {"/api/bible/show", R"({"reference":"Jean 3:16"})", "none"},
        {"/api/stage/message", R"({"message":"Merci"})", "server"},
        {"/api/timer/start", "", "server"},
        {"/api/timer/stop", "", "server"},
        {"/api/timer/reset", "", "server"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.path);
        auto const response = call(http::verb::post, r.path, r.body);
        // Compared as raw text, so this also fixes the order of the fields and the absence of
        // spaces.
        EXPECT_EQ(response.body(), std::string(R"({"ok":true,"handledBy":")") + r.handled_by + R"("})");
    }
}

TEST_F(OpenApi, InfoGivesPortAddressesAndDroppedPages) {
    auto const response = call(http::verb::get, "/api/info");
    EXPECT_EQ(response.result(), http::status::ok);
    EXPECT_EQ(json::parse(response.body()),
              json::parse(R"({"port":8080,"addresses":["192.168.1.20"],"pagesDropped":0})"));
    // Counted by hand, as no page is really dropped here. The second request must show 1 where the
    // first showed 0, so the figure has to be read anew for each answer.
    hub_.count_dropped_page();
    EXPECT_EQ(json::parse(call(http::verb::get, "/api/info").body()).at("pagesDropped"), 1);
}

// The command routes are looked up under the API root, so that a caller that strips a
// prefix of its own serves the same routes with the same answers.
TEST_F(OpenApi, CommandRoutesAnswerUnderAStrippedPrefix) {
    join_control();
    corvela::string_request request{http::verb::post, "/api/r/abc/slide/goto/2", 11};
    // The route is found from the second argument, not from the request's own target, which still
    // holds the full prefixed path. That argument starts after the API root: "/slide/goto/2" gives
    // index 1, while the same path with "/api" in front is not found below.
    auto const response = corvela::handle_open_route(request, "/slide/goto/2", hub_, 1);
    settle();
    EXPECT_EQ(response.result(), http::status::ok);
    EXPECT_EQ(last_command(), json::parse(R"({"type":"goto","index":1})"));
    EXPECT_EQ(corvela::handle_open_route(request, "/api/slide/goto/2", hub_, 1).result(), http::status::not_found);
}

}  // namespace
