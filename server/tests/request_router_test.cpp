// Which answer a read request gets: pre-flights, refusals, and the hand-off to the API,
// stored media and the pages.

#include <boost/asio/io_context.hpp>
#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "file_test_support.hpp"
#include "request_router.hpp"

namespace {

namespace http = boost::beast::http;
namespace json = boost::json;
using corvela::testing::body_of;
using corvela::testing::head_of;

std::string const stored = "0123456789abcdef0123456789abcdef.png";

class RequestRouter : public ::testing::Test {
protected:
    RequestRouter() {
        folder_.write("site/index.html", "<html>index</html>");
        folder_.write("media/" + stored, "png bytes");
    }

    corvela::http_response route(http::verb method, std::string const& target,
                                 std::vector<std::pair<http::field, std::string>> const& headers = {}) {
        corvela::string_request request{method, target, 11};
        for (auto const& [field, value] : headers) request.set(field, value);
        return corvela::route_request(request, {api_, static_root_, media_dir_});
    }

    corvela::testing::temp_folder folder_{"request-router"};
    std::filesystem::path static_root_ = folder_.path() / "site";
    std::filesystem::path media_dir_ = folder_.path() / "media";
    boost::asio::io_context io_;
    corvela::relay_hub hub_{1000, io_, 1};
    corvela::api_context api_{hub_, 8080, [] { return std::vector<std::string>{"192.168.1.20"}; },
                              [] { return std::int64_t{5000}; }};
};

TEST_F(RequestRouter, PreflightsOpenTheApiAndMediaToOtherOrigins) {
    struct row {
        char const* target;
        bool cors;
        char const* allow;
    };
    row const rows[] = {
        {"/api/blackout", true, "GET, HEAD, POST, OPTIONS"},
        {"/api/media", true, "GET, HEAD, POST, OPTIONS"},
        {"/media/x.png", true, "GET, HEAD, OPTIONS"},
        {"/remote", false, "GET, HEAD, OPTIONS"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.target);
        auto const answer = route(http::verb::options, r.target);
        ASSERT_TRUE(std::holds_alternative<corvela::header_response>(answer));
        auto const& head = head_of(answer);
        EXPECT_EQ(head.result(), http::status::no_content);
        EXPECT_EQ(head[http::field::allow], r.allow);
        EXPECT_EQ(head.count(http::field::access_control_allow_origin), r.cors ? 1u : 0u);
        if (r.cors) {
            EXPECT_EQ(head[http::field::access_control_allow_methods], "GET, HEAD, POST, OPTIONS");
            EXPECT_EQ(head[http::field::access_control_allow_headers], "content-type, range, authorization");
            EXPECT_EQ(head[http::field::access_control_max_age], "600");
        }
    }
    auto const asked = route(http::verb::options, "/api/logo", {{http::field::access_control_request_headers, "x-y"}});
    EXPECT_EQ(head_of(asked)[http::field::access_control_allow_headers], "x-y");
}

TEST_F(RequestRouter, RefusalsBeforeAnyFile) {
    struct row {
        http::verb method;
        char const* target;
        http::status status;
        char const* error;
    };
    row const rows[] = {
        {http::verb::get, "/api/media", http::status::method_not_allowed, "Méthode non autorisée : utilisez POST."},
        {http::verb::get, "/ws", http::status::upgrade_required, "Cette adresse attend une connexion WebSocket."},
        {http::verb::get, "/ws/x?y", http::status::upgrade_required, "Cette adresse attend une connexion WebSocket."},
        {http::verb::post, "/index.html", http::status::method_not_allowed, "Méthode non autorisée."},
        {http::verb::delete_, "/media/x.png", http::status::method_not_allowed, "Méthode non autorisée."},
        {http::verb::head, "/media/notes.txt", http::status::not_found, "Média introuvable."},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.target);
        auto answer = route(r.method, r.target);
        EXPECT_EQ(head_of(answer).result(), r.status);
        EXPECT_EQ(json::parse(body_of(answer)), (json::object{{"error", r.error}}));
    }
}

TEST_F(RequestRouter, HandsOffWithoutTheQuery) {
    auto info = route(http::verb::get, "/api/info?x=1");
    EXPECT_EQ(head_of(info).result(), http::status::ok);
    EXPECT_EQ(json::parse(body_of(info)).at("port"), 8080);

    auto medium = route(http::verb::get, "/media/" + stored + "?v=2");
    EXPECT_EQ(body_of(medium), "png bytes");
    EXPECT_EQ(head_of(medium)[http::field::access_control_allow_origin], "*");

    auto page = route(http::verb::get, "/output/main?screen=2");
    EXPECT_EQ(body_of(page), "<html>index</html>");
}

}  // namespace
