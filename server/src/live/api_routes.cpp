/*
 * Answers API requests: the server's info and state, the live record, and the command routes.
 * handle_api picks the row of the local table and either answers itself or passes the path, less
 * its "/api", to handle_open_route. That function builds a JSON command from the route, the number
 * in the path and the body, then gives it to the hub, whose outcome becomes the answer. Nothing
 * reaches the hub until the whole request has been checked.
 */
#include "live/api_routes.hpp"

#include <charconv>
#include <optional>
#include <variant>

#include <boost/json.hpp>

#include "http/route_table.hpp"
#include "live/live_feed.hpp"
#include "live/live_state.hpp"
#include "live/open_routes.hpp"

namespace corvela {

namespace http = boost::beast::http;
namespace json = boost::json;

// A blank body counts as an empty object, so a route that needs no field can be posted without
// one. Valid JSON of another kind, such as [1] or "a", is refused.
std::variant<json::object, bad_request> body_object(std::string const& body) {
    if (body.find_first_not_of(" \t\r\n") == std::string::npos) return json::object{};
    boost::system::error_code ec;
    json::value parsed = json::parse(body, ec);
    if (ec) return bad_request{"Corps JSON invalide."};
    if (!parsed.is_object()) return bad_request{"Le corps doit être un objet JSON."};
    // 1e400 parses as infinity, which no page could read back.
    if (!only_finite_numbers(parsed)) return bad_request{"Nombre hors limites dans le corps JSON."};
    // get_object gives a reference into the parsed value; without the move the whole object would
    // be copied.
    return std::move(parsed.get_object());
}

namespace {

// Copies one body field into the command, or says what is wrong with it.
std::optional<bad_request> copy_field(json::object const& body, command_field const& field, json::object& command) {
    // The result is the error, so an empty one means success, whether the field was copied or was
    // optional and left out.
    std::string const name(field.name);
    json::value const* value = body.if_contains(field.name);
    if (!value) {
        if (!field.optional) return bad_request{"Champ « " + name + " » manquant."};
        return std::nullopt;
    }
    // For an optional field null means absent: it is left out of the command. A required boolean
    // or text that is null fails the type check below.
    if (field.optional && value->is_null()) return std::nullopt;
    switch (body_kind_of(field.type)) {
        case body_kind::boolean:
            if (!value->is_bool()) return bad_request{"Le champ « " + name + " » doit être un booléen."};
            break;
        case body_kind::string:
            if (!value->is_string()) return bad_request{"Le champ « " + name + " » doit être un texte."};
            break;
        case body_kind::none: break;
    }
    command[field.name] = *value;
    return std::nullopt;
}

// /api/slide/goto/{n} and /api/item/goto/{n} count from 1, as people do; the command from 0.
std::optional<std::int64_t> slide_number(std::string_view text) {
    std::int64_t n = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // from_chars stops at the first character that is not part of the number, so the pointer test
    // refuses "3x". An empty text, "+3" and a number too big for 64 bits fail by the error code,
    // "0" and "-1" by the range.
    if (ec != std::errc{} || ptr != text.data() + text.size() || n < 1 || n > 1'000'000) return std::nullopt;
    return n;
}

// The handledBy word of the answer. The too_large case only completes the switch, since
// handle_open_route answers 413 before it gets here.
std::string_view outcome_text(command_outcome outcome) {
    switch (outcome) {
        case command_outcome::sent_to_control: return "control";
        case command_outcome::relayed: return "relay";
        case command_outcome::applied: return "server";
        case command_outcome::ignored: return "none";
        case command_outcome::too_large: return "none";
    }
    return "none";
}

}  // namespace

// Checks run in a fixed order and the first failure answers: address 404, method 405, body, number
// and fields 400, then 413 if the hub finds the command too long. route_path comes without the API
// root, and an empty room means the local show.
string_response handle_open_route(string_request const& request, std::string_view route_path, relay_hub& hub,
                                  std::int64_t now, std::string_view room) {
    unsigned const version = request.version();
    bool const keep_alive = request.keep_alive();
    auto fail = [&](http::status status, std::string_view message) {
        return error_response(status, message, version, keep_alive);
    };

    auto const match = match_open_route(route_path);
    // Within a room, a route not marked hosted gets the same answer as an address that does not
    // exist.
    if (!match || (!room.empty() && !match->route->hosted)) return fail(http::status::not_found, "Adresse inconnue.");
    open_route const& route = *match->route;

    if (request.method() != http::verb::post) {
        auto response = fail(http::status::method_not_allowed, "Méthode non autorisée : utilisez POST.");
        response.set(http::field::allow, "POST, OPTIONS");
        return response;
    }

    auto parsed = body_object(request.body());
    if (auto* error = std::get_if<bad_request>(&parsed)) return fail(http::status::bad_request, error->message);
    // A reference into parsed, which must stay alive and unchanged until the fields are copied.
    json::object const& body = std::get<json::object>(parsed);

    json::object command{{"type", route.type}};
    if (!route.action.empty()) command["action"] = route.action;
    if (takes_slide_number(route)) {
        auto const n = slide_number(match->slide_number);
        if (!n)
            return fail(http::status::bad_request, route.type == "gotoItem"
                                                       ? "Numéro d'élément invalide : le premier est 1."
                                                       : "Numéro de diapositive invalide : la première est 1.");
        // With /api/slide/goto/3 the number is 3 and the command's index 2; the lowest number
        // accepted, 1, gives 0.
        command["index"] = *n - 1;
    }
    // This lookup and find_field below are used without a check, so a route must name a known
    // command type, and its body list only fields of that command.
    command_kind const& kind = *find_command(route.type);
    // Only the fields the route lists are copied; other members of the body are dropped without an
    // error. The first bad field ends the request, so a half-filled command is never sent.
    for (std::string_view name : route.body)
        if (auto error = copy_field(body, *find_field(kind, name), command))
            return fail(http::status::bad_request, error->message);

    // Of the outcomes only too_large is an error. An ignored command still answers 200 with "ok"
    // true, and only handledBy "none" tells the caller that nothing took it.
    command_outcome const outcome = hub.handle_command(command, now, room);
    if (outcome == command_outcome::too_large) return fail(http::status::payload_too_large, "Commande trop longue.");
    return json_response(http::status::ok,
                         json::serialize(json::object{{"ok", true}, {"handledBy", outcome_text(outcome)}}),
                         version, keep_alive);
}

namespace {

// HEAD answers with the GET's headers, its length included, and no body.
void without_body_for_head(string_request const& request, string_response& response) {
    if (request.method() != http::verb::head) return;
    // Measured before the body is cleared and then set by hand: for a body of 120 bytes the answer
    // says Content-Length 120 and carries none of them.
    auto const length = response.body().size();
    response.body().clear();
    response.content_length(length);
}

}  // namespace

// The format follows the pattern of the matched row, not the request's path, so the local and the
// room addresses share this code. A pattern with neither ending gets the plain object.
string_response live_response(string_request const& request, std::string_view pattern, json::object const& record) {
    unsigned const version = request.version();
    bool const keep_alive = request.keep_alive();
    string_response response;
    if (pattern.ends_with(".xml")) {
        response = json_response(http::status::ok, feed_xml(record), version, keep_alive);
        // Replaces the JSON type that json_response is used with here; its other headers serve the
        // XML answer as well.
        response.set(http::field::content_type, "application/xml; charset=utf-8");
        response.prepare_payload();
    } else if (pattern.ends_with(".json")) {
        response = json_response(http::status::ok, feed_json_rows(record), version, keep_alive);
    } else {
        response = json_response(http::status::ok, json::serialize(record), version, keep_alive);
    }
    // Comes last, so that the length is that of the format chosen above.
    without_body_for_head(request, response);
    return response;
}

// Serves the local side of the route table only. The method does not decide the row here, except
// for streamed ones, so each case checks it and a wrong one gets a 405 instead of falling to
// another row.
string_response handle_api(string_request const& request, std::string_view path, api_context& context) {
    unsigned const version = request.version();
    bool const keep_alive = request.keep_alive();
    auto const match = match_route(route_side::local, path, request.method());
    // The match is used unchecked because the last local row, "*", takes any path. Removing that
    // row or moving it up would break this.
    route const& row = *match->row;

    switch (row.handler) {
        case route_handler::api_info:
        case route_handler::api_state: {
            if (!takes_method(row, request.method())) return method_refusal(row, version, keep_alive);
            std::string body;
            if (row.handler == route_handler::api_state) {
                // The hub holds the state as text already, so it goes out as it is, without being
                // serialized here.
                body = context.hub.current_state()->text;
            } else {
                json::array addresses;
                // The addresses are asked for at each request instead of being kept from an
                // earlier one.
                for (auto const& address : context.addresses()) addresses.emplace_back(address);
                body = json::serialize(json::object{{"port", context.port},
                                                    {"addresses", std::move(addresses)},
                                                    {"pagesDropped", context.hub.pages_dropped()}});
            }
            auto response = json_response(http::status::ok, std::move(body), version, keep_alive);
            without_body_for_head(request, response);
            return response;
        }
        case route_handler::api_live:
            if (!takes_method(row, request.method())) return method_refusal(row, version, keep_alive);
            return live_response(request, row.pattern, context.hub.live_record());
        // The command routes are looked up under the API root, whatever the prefix.
        case route_handler::open_command:
            // "/api/slide/goto/3" becomes "/slide/goto/3" and "/api" an empty path. The rows that
            // lead here both start with "/api", so the path is long enough for the cut.
            return handle_open_route(request, path.substr(std::string_view("/api").size()), context.hub,
                                     context.now());
        // Rows with other handlers, such as pages, media files and uploads, are not answered here
        // and end in a 404.
        default: return error_response(http::status::not_found, "Adresse inconnue.", version, keep_alive);
    }
}

}  // namespace corvela
