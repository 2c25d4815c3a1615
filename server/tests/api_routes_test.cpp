// The open API as plain request-to-response functions, with a recording control page.

#include <gtest/gtest.h>

#include "api_routes.hpp"

namespace {

namespace http = boost::beast::http;
namespace json = boost::json;

struct recording_page : corvela::relay_page {
    std::vector<json::object> received;
    void deliver(corvela::frame const& outgoing) override {
        received.push_back(json::parse(*outgoing.text).as_object());
    }
};

class OpenApi : public ::testing::Test {
protected:
    OpenApi() : hub_(1000), context_{hub_, 8080, [] { return std::vector<std::string>{"192.168.1.20"}; }, [] {
                                         return std::int64_t{5000};
                                     }} {}

    corvela::string_response call(http::verb method, std::string target, std::string body = "") {
        corvela::string_request request{method, target, 11};
        request.body() = std::move(body);
        request.prepare_payload();
        return corvela::handle_api(request, target, context_);
    }
    // The command the control page received for the last call, or null.
    json::value last_command() {
        if (control_.received.empty() || control_.received.back().at("type") != "command") return nullptr;
        return control_.received.back().at("command");
    }

    corvela::relay_hub hub_;
    corvela::api_context context_;
    recording_page control_;
};

TEST_F(OpenApi, EachRouteBecomesItsCommand) {
    hub_.join(control_, corvela::page_role::control);
    struct row {
        char const* path;
        char const* body;
        char const* command;
    };
    row const rows[] = {
        {"/api/slide/next", "", R"({"type":"next"})"},
        {"/api/slide/prev", "{}", R"({"type":"prev"})"},
        {"/api/slide/goto/1", "", R"({"type":"goto","index":0})"},
        {"/api/slide/goto/12", "", R"({"type":"goto","index":11})"},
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
        EXPECT_EQ(json::parse(response.body()), json::parse(R"({"ok":true,"handledBy":"control"})"));
        EXPECT_EQ(last_command(), json::parse(r.command));
        EXPECT_EQ(response[http::field::access_control_allow_origin], "*");
    }
}

TEST_F(OpenApi, BadRequestsAnswer400InFrenchAndSendNothing) {
    hub_.join(control_, corvela::page_role::control);
    struct row {
        char const* path;
        char const* body;
        char const* error;
    };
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
    };
    std::size_t const before = control_.received.size();
    for (auto const& r : rows) {
        SCOPED_TRACE(std::string(r.path) + " " + r.body);
        auto const response = call(http::verb::post, r.path, r.body);
        EXPECT_EQ(response.result(), http::status::bad_request);
        EXPECT_EQ(json::parse(response.body()), json::value(json::object{{"error", r.error}}));
    }
    EXPECT_EQ(control_.received.size(), before);
}

TEST_F(OpenApi, UnknownPathsAndWrongMethods) {
    EXPECT_EQ(call(http::verb::post, "/api/nope").result(), http::status::not_found);
    EXPECT_EQ(call(http::verb::post, "/api/slide/goto").result(), http::status::not_found);
    EXPECT_EQ(call(http::verb::get, "/api/clear").result(), http::status::method_not_allowed);
    EXPECT_EQ(call(http::verb::post, "/api/state").result(), http::status::method_not_allowed);
}

TEST_F(OpenApi, WithoutControlPageTheServerAppliesWhatItCan) {
    auto applied = call(http::verb::post, "/api/blackout", R"({"on":true})");
    EXPECT_EQ(json::parse(applied.body()).at("handledBy"), "server");
    auto state = json::parse(call(http::verb::get, "/api/state").body());
    EXPECT_EQ(state.at("blackout"), true);
    EXPECT_EQ(state.at("updatedAt"), 5000);

    auto ignored = call(http::verb::post, "/api/slide/next");
    EXPECT_EQ(ignored.result(), http::status::ok);
    EXPECT_EQ(json::parse(ignored.body()).at("handledBy"), "none");
}

TEST_F(OpenApi, InfoGivesPortAndAddresses) {
    auto const response = call(http::verb::get, "/api/info");
    EXPECT_EQ(response.result(), http::status::ok);
    EXPECT_EQ(json::parse(response.body()), json::parse(R"({"port":8080,"addresses":["192.168.1.20"]})"));
}

}  // namespace
