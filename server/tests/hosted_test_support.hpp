/*
 * Sets up rooms on a running hosted server and speaks to them as a client would. `create_room`
 * returns the room's id and its three keys, which the tests hand to `call` and `upload` for HTTP
 * and to `greet` for a WebSocket. HTTP requests carry the key in a header made by `bearer`, pages
 * carry it in their hello. Nothing is kept between calls, so a test holds the `room` itself for as
 * long as it needs the keys.
 */
#pragma once

// Helpers of the hosted tests: rooms made and called over HTTP, pages greeted with a key.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "test_server.hpp"

namespace corvela::testing {

struct room {
    std::string id, control, remote, view;
};

// An empty key sends no Authorization header, which lets a test ask as a client without a key.
inline std::vector<std::pair<std::string, std::string>> bearer(std::string const& key) {
    if (key.empty()) return {};
    return {{"Authorization", "Bearer " + key}};
}

inline room create_room(test_server const& server, std::string const& name = "Mon église") {
    auto const answer = http_request(server.port(), http::verb::post, "/api/rooms",
                                     json::serialize(json::object{{"name", name}}),
                                     {{"Content-Type", "application/json"}});
    EXPECT_EQ(answer.result(), http::status::created) << answer.body();
    auto const body = json::parse(answer.body()).as_object();
    auto const& keys = body.at("keys").as_object();
    return {std::string(body.at("id").as_string()), std::string(keys.at("control").as_string()),
            std::string(keys.at("remote").as_string()), std::string(keys.at("view").as_string())};
}

inline string_response call(test_server const& server, http::verb method, std::string const& target,
                     std::string const& key, std::string body = {}) {
    auto headers = bearer(key);
    if (!body.empty()) headers.emplace_back("Content-Type", "application/json");
    return http_request(server.port(), method, target, std::move(body), std::move(headers));
}

// The signature is exactly eight bytes, then filler up to `size`; a size below eight would cut the
// signature itself.
inline std::string png_of(std::size_t size) {
    std::string bytes("\x89PNG\r\n\x1a\n", 8);
    bytes.resize(size, 'x');
    return bytes;
}

inline string_response upload(test_server const& server, std::string const& id, std::string const& key, std::size_t size) {
    auto headers = bearer(key);
    headers.emplace_back("Content-Type", "image/png");
    return http_request(server.port(), http::verb::post, "/api/r/" + id + "/media", png_of(size), headers);
}

// The page's greeting with a key: the welcome, or the close code.
struct greeting {
    bool welcomed = false;
    std::optional<std::uint16_t> close_code;
};

inline greeting greet(test_server const& server, std::string const& room_id, std::string const& role,
               std::string const& key) {
    // An empty room id leaves the query out entirely, so the page asks for no room.
    ws_client page(server.port(), room_id.empty() ? "/ws" : "/ws?room=" + room_id);
    page.send_hello(role, key);
    greeting result;
    if (auto const first = page.next(2s)) {
        // A feed page is greeted with its record, the others with a welcome.
        result.welcomed = first->at("type") == "welcome" || first->at("type") == "live";
        if (result.welcomed) return result;
    }
    // Reached when nothing came within two seconds or the first message was no greeting.
    result.close_code = page.wait_closed();
    return result;
}

}  // namespace corvela::testing
