// Which answer a read request gets: pre-flights, refusals, and the hand-off to the API,
// stored media and the pages.

#include <boost/asio/io_context.hpp>
#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "file_test_support.hpp"
#include "sessions/request_router.hpp"

namespace {

namespace http = boost::beast::http;
namespace json = boost::json;
using corvela::testing::body_of;
using corvela::testing::head_of;

// The fixture writes the file under this name and the hand-off test requests it, so both have to
// use the same string.
std::string const stored = "0123456789abcdef0123456789abcdef.png";

// GoogleTest builds a new fixture for each test, so every test gets its own folder, hub and API
// context, and no state carries over from one test to the next.
class RequestRouter : public ::testing::Test {
protected:
    // The members are initialised before this body runs, so the folder already exists when the
    // page and the stored file are written into it.
    RequestRouter() {
        folder_.write("site/index.html", "<html>index</html>");
        folder_.write("media/" + stored, "png bytes");
    }

    // Builds an HTTP/1.1 request (Beast writes the version as 11) and dereferences what the router
    // returns, so it suits only requests that get an answer. No Host is added: the router answers
    // without one, because that check belongs to refuse_head, tested below.
    corvela::http_response route(http::verb method, std::string const& target,
                                 std::vector<std::pair<http::field, std::string>> const& headers = {}) {
        // With set, a later value for the same field replaces the earlier one, so this helper
        // can't send duplicate headers.
        corvela::string_request request{method, target, 11};
        for (auto const& [field, value] : headers) request.set(field, value);
        return *corvela::route_request(request, {api_, static_root_, media_dir_});
    }

    // Declaration order matters from here on: both paths are derived from the folder, the hub
    // takes the io_context, and the API context takes the hub. Moving a member above one it
    // depends on would use that one before it is constructed.
    corvela::testing::temp_folder folder_{"request-router"};
    std::filesystem::path static_root_ = folder_.path() / "site";
    std::filesystem::path media_dir_ = folder_.path() / "media";
    boost::asio::io_context io_;
    corvela::relay_hub hub_{1000, io_, 1};
    // Both callbacks return constants, so answers don't vary with the machine or the moment. The
    // port comes back in the /api/info answer checked below.
    corvela::api_context api_{hub_, 8080, [] { return std::vector<std::string>{"192.168.1.20"}; },
                              [] { return std::int64_t{5000}; }};
};

TEST_F(RequestRouter, PreflightsOpenTheApiAndMediaToOtherOrigins) {
    struct row {
        char const* target;
        bool cors;
        char const* allow;
    };
    // Allow describes a whole prefix, not one endpoint: /api/media lists GET here, yet a real GET
    // on it is refused with 405 in the next test. The /media/x.png file is never created, so a
    // pre-flight doesn't depend on the file existing.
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
        // Counting the field tells an absent header from an empty one; /remote must not carry it
        // at all.
        EXPECT_EQ(head.count(http::field::access_control_allow_origin), r.cors ? 1u : 0u);
        if (r.cors) {
            // This list is the same for every cross-origin row, so for /media it includes POST
            // although Allow doesn't.
            EXPECT_EQ(head[http::field::access_control_allow_methods], "GET, HEAD, POST, OPTIONS");
            EXPECT_EQ(head[http::field::access_control_allow_headers], "content-type, range, authorization");
            EXPECT_EQ(head[http::field::access_control_max_age], "600");
        }
    }
    // When the browser names the headers it wants, the answer echoes them in place of the default
    // list.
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
    // Both /ws rows get the same answer, so a sub-path or a query doesn't turn the address into a
    // page request.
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
        // The comparison covers the whole object, so an extra member would fail too. The HEAD row
        // also has a JSON body at this point: dropping it is the separate job of without_body.
        EXPECT_EQ(json::parse(body_of(answer)), (json::object{{"error", r.error}}));
    }
}

TEST_F(RequestRouter, HandsOffWithoutTheQuery) {
    auto info = route(http::verb::get, "/api/info?x=1");
    EXPECT_EQ(head_of(info).result(), http::status::ok);
    EXPECT_EQ(json::parse(body_of(info)).at("port"), 8080);

    // The file on disk has no "?v=2" in its name, so it is found only if the query is cut off
    // before the lookup.
    auto medium = route(http::verb::get, "/media/" + stored + "?v=2");
    EXPECT_EQ(body_of(medium), "png bytes");
    EXPECT_EQ(head_of(medium)[http::field::access_control_allow_origin], "*");

    // The site folder holds nothing but index.html, so a page path with no file behind it gets the
    // index.
    auto page = route(http::verb::get, "/output/main?screen=2");
    EXPECT_EQ(body_of(page), "<html>index</html>");
}

TEST(RequestHead, FramingAndHostAreCheckedBeforeTheBody) {
    struct row {
        std::vector<std::pair<http::field, char const*>> headers;
        unsigned version;
        bool refused;
    };
    using f = http::field;
    // Accepted heads have at most one Transfer-Encoding, equal to "chunked" in any letter case,
    // and never together with Content-Length. HTTP/1.1 also needs exactly one Host. Version 1.0 is
    // excused from Host but not from the framing rules, as the gzip row with version 10 shows.
    row const rows[] = {
        {{{f::host, "x"}}, 11, false},
        {{{f::host, "x"}, {f::transfer_encoding, "chunked"}}, 11, false},
        {{{f::host, "x"}, {f::transfer_encoding, "CHUNKED"}}, 11, false},
        {{{f::host, "x"}, {f::content_length, "3"}}, 11, false},
        {{}, 10, false},  // HTTP/1.0 has no Host to give
        {{{f::host, "x"}, {f::transfer_encoding, "xchunked"}}, 11, true},
        {{{f::host, "x"}, {f::transfer_encoding, "gzip"}}, 11, true},
        {{{f::host, "x"}, {f::transfer_encoding, "chunked, gzip"}}, 11, true},
        {{{f::host, "x"}, {f::transfer_encoding, "gzip, chunked"}}, 11, true},
        {{{f::host, "x"}, {f::transfer_encoding, "chunked"}, {f::transfer_encoding, "chunked"}}, 11, true},
        {{{f::host, "x"}, {f::transfer_encoding, "chunked"}, {f::content_length, "3"}}, 11, true},
        {{{f::transfer_encoding, "gzip"}}, 10, true},
        {{}, 11, true},
        {{{f::host, "a"}, {f::host, "b"}}, 11, true},
    };
    for (auto const& r : rows) {
        http::request_header<> head;
        head.version(r.version);
        // Here insert is needed rather than set: it keeps repeated fields, without which the rows
        // with two Host or two Transfer-Encoding headers would test nothing.
        for (auto const& [field, value] : r.headers) head.insert(field, value);
        SCOPED_TRACE(::testing::PrintToString(head));
        auto const refused = corvela::refuse_head(head);
        ASSERT_EQ(refused.has_value(), r.refused);
        if (!refused) continue;
        EXPECT_EQ(refused->result(), http::status::bad_request);
        // The connection must close after a refusal: with unclear framing, there is no telling
        // where this body ends and the next request begins.
        EXPECT_FALSE(refused->keep_alive());
        EXPECT_TRUE(json::parse(refused->body()).as_object().contains("error"));
    }
}

TEST(RequestHead, HeadAnswersKeepTheLengthAndDropTheBody) {
    auto stripped = corvela::without_body(corvela::error_response(http::status::not_found, "Introuvable.", 11, true));
    ASSERT_TRUE(std::holds_alternative<corvela::header_response>(stripped));
    EXPECT_EQ(head_of(stripped).result(), http::status::not_found);
    // The length is that of the body that was dropped, 24 bytes here, as a HEAD answer announces
    // what GET would have sent.
    EXPECT_EQ(head_of(stripped)[http::field::content_length], std::to_string(std::string_view(R"({"error":"Introuvable."})").size()));
    EXPECT_EQ(head_of(stripped)[http::field::content_type], "application/json; charset=utf-8");
    EXPECT_TRUE(body_of(stripped).empty());
}

TEST(LoneSurrogates, AreFoundOnlyOutsidePairs) {
    struct row {
        char const* json;
        bool lone;
    };
    row const rows[] = {
        {R"({"message":"\ud800"})", true},
        {R"({"message":"a\uDBFFb"})", true},
        {R"({"message":"\udc00"})", true},
        {R"({"message":"\ud83d\ude00"})", false},  // a pair: one emoji
        {R"({"message":"\ud83d\u0041"})", true},
        {R"({"message":"\\ud800"})", false},  // an escaped backslash, then text
        {R"({"message":"\\\ud800"})", true},
        {R"({"message":"\u00e9\n"})", false},
        {R"({"message":"\ud8"})", false},  // not an escape at all: the parser says so
        {"\\", false},
        {"", false},
    };
    for (auto const& r : rows) EXPECT_EQ(corvela::has_lone_surrogate_escape(r.json), r.lone) << r.json;
}

TEST_F(RequestRouter, ALoneSurrogateIsRefusedWithItsReason) {
    // Built by hand because the route helper has no way to pass a body.
    corvela::string_request request{http::verb::post, "/api/stage/message", 11};
    request.body() = R"({"message":"Pri\ud800ere"})";
    auto answer = *corvela::route_request(request, {api_, static_root_, media_dir_});
    EXPECT_EQ(head_of(answer).result(), http::status::bad_request);
    // Only this fragment of the message is checked, so the rest can be reworded freely.
    EXPECT_NE(body_of(answer).find("UTF-16"), std::string::npos) << body_of(answer);
    // Reading the hub back shows that the refused message did not reach the shared state.
    EXPECT_EQ(hub_.last_state().at("stage").at("message"), "");
}

}  // namespace
