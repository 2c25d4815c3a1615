/*
 * Answers HTTP calls under /api with JSON. Two read routes return the hub's last state or the port
 * and addresses; the others are turned into a command object whose "type" comes from the path and
 * whose remaining fields come from the path or the JSON body. A command is checked in a fixed
 * order, path, method, body, then fields, and the first failure is answered at once, so the hub
 * only sees a command that passed them all. The hub's outcome is then reported back to the caller.
 */
#include "api_routes.hpp"

#include <charconv>
#include <optional>
#include <variant>

#include <boost/json.hpp>

namespace corvela {

namespace http = boost::beast::http;
namespace json = boost::json;

string_response json_response(http::status status, std::string body, unsigned version, bool keep_alive) {
    string_response response{status, version};
    response.set(http::field::server, "corvela-server");
    response.set(http::field::content_type, "application/json; charset=utf-8");
    response.set(http::field::cache_control, "no-store");
    add_cors_headers(response);
    response.keep_alive(keep_alive);
    response.body() = std::move(body);
    // Content-Length is computed from the body here, so this has to come after the body is set.
    response.prepare_payload();
    return response;
}

string_response error_response(http::status status, std::string_view message, unsigned version, bool keep_alive) {
    return json_response(status, json::serialize(json::object{{"error", message}}), version, keep_alive);
}

namespace {

// The refusal half of the helpers below: its message becomes the "error" text of a 400 answer.
// Where a helper returns an optional of it, the empty optional means success.
struct bad_request {
    std::string message;
};

// The body as a JSON object; an empty body counts as {} for routes that need no field.
std::variant<json::object, bad_request> body_object(std::string const& body) {
    // The parser reports an error on blank text, so a body of nothing but whitespace has to be
    // caught before it.
    if (body.find_first_not_of(" \t\r\n") == std::string::npos) return json::object{};
    boost::system::error_code ec;
    json::value parsed = json::parse(body, ec);
    if (ec) return bad_request{"Corps JSON invalide."};
    if (!parsed.is_object()) return bad_request{"Le corps doit être un objet JSON."};
    return std::move(parsed.get_object());
}

// An optional boolean `on`; absent means "toggle".
std::optional<bad_request> copy_on(json::object const& body, json::object& command) {
    json::value const* on = body.if_contains("on");
    if (!on || on->is_null()) return std::nullopt;
    if (!on->is_bool()) return bad_request{"Le champ « on » doit être un booléen."};
    command["on"] = on->get_bool();
    return std::nullopt;
}

// Copies one text field into the command under the same name. A missing required field and one of
// the wrong type get different messages; null counts as the wrong type when the field is required,
// and as absent when it is optional. An empty string is accepted either way.
std::optional<bad_request> copy_text(json::object const& body, std::string_view field, bool required,
                                     json::object& command) {
    json::value const* value = body.if_contains(field);
    if (!value || (!required && value->is_null())) {
        if (required) return bad_request{"Champ « " + std::string(field) + " » manquant."};
        return std::nullopt;
    }
    if (!value->is_string()) return bad_request{"Le champ « " + std::string(field) + " » doit être un texte."};
    command[field] = value->get_string();
    return std::nullopt;
}

// /api/slide/goto/{n} counts slides from 1, as people do; the command counts from 0.
std::optional<std::int64_t> slide_number(std::string_view text) {
    std::int64_t n = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // The whole text must be digits: "12a" stops before the end and is refused, as are an empty
    // text, "0" and a number too large for 64 bits. "007" passes as 7.
    if (ec != std::errc{} || ptr != text.data() + text.size() || n < 1 || n > 1'000'000) return std::nullopt;
    return n;
}

std::string_view outcome_text(command_outcome outcome) {
    switch (outcome) {
        case command_outcome::sent_to_control: return "control";
        case command_outcome::applied: return "server";
        case command_outcome::ignored: return "none";
    }
    // Reached only if the value matches no enumerator.
    return "none";
}

}  // namespace

string_response handle_api(string_request const& request, std::string_view path, api_context& context) {
    unsigned const version = request.version();
    bool const keep_alive = request.keep_alive();
    auto fail = [&](http::status status, std::string_view message) {
        return error_response(status, message, version, keep_alive);
    };

    if (path == "/api/info" || path == "/api/state") {
        if (request.method() != http::verb::get && request.method() != http::verb::head)
            return fail(http::status::method_not_allowed, "Méthode non autorisée : utilisez GET.");
        std::string body;
        if (path == "/api/state") {
            body = json::serialize(context.hub.last_state());
        } else {
            json::array addresses;
            for (auto const& address : context.addresses()) addresses.emplace_back(address);
            body = json::serialize(json::object{{"port", context.port}, {"addresses", std::move(addresses)}});
        }
        auto response = json_response(http::status::ok, std::move(body), version, keep_alive);
        if (request.method() == http::verb::head) {
            // A HEAD answer carries no body but announces the length a GET would have had, so the
            // size is read before the body is cleared and then set by hand.
            auto const length = response.body().size();
            response.body().clear();
            response.content_length(length);
        }
        return response;
    }

    // The open API: each route becomes the RemoteCommand of the same meaning.
    json::object command;
    std::string_view const goto_prefix = "/api/slide/goto/";
    if (path == "/api/slide/next") command["type"] = "next";
    else if (path == "/api/slide/prev") command["type"] = "prev";
    else if (path.substr(0, goto_prefix.size()) == goto_prefix) command["type"] = "goto";
    else if (path == "/api/clear") command["type"] = "clear";
    else if (path == "/api/blackout") command["type"] = "blackout";
    else if (path == "/api/logo") command["type"] = "logo";
    else if (path == "/api/dual-look") command["type"] = "dualLook";
    else if (path == "/api/bible/show") command["type"] = "bible";
    else if (path == "/api/stage/message") command["type"] = "stageMessage";
    else if (path == "/api/timer/start" || path == "/api/timer/stop" || path == "/api/timer/reset") {
        command["type"] = "timer";
        // The prefix is 11 characters long, so "/api/timer/stop" leaves "stop"; the comparisons
        // above limit the action to start, stop or reset.
        command["action"] = path.substr(std::string_view("/api/timer/").size());
    } else {
        return fail(http::status::not_found, "Adresse inconnue.");
    }

    // Tested after the path, so an unknown address gets 404 whatever its method, and a known one
    // gets 405 before its body or slide number is looked at.
    if (request.method() != http::verb::post) {
        auto response = fail(http::status::method_not_allowed, "Méthode non autorisée : utilisez POST.");
        response.set(http::field::allow, "POST, OPTIONS");
        return response;
    }

    // Runs for every command, even those that take no field: malformed JSON sent to
    // /api/slide/next is refused too.
    auto parsed = body_object(request.body());
    if (auto* error = std::get_if<bad_request>(&parsed)) return fail(http::status::bad_request, error->message);
    json::object const& body = std::get<json::object>(parsed);

    std::optional<bad_request> error;
    // This views the string held inside command, and adding a field can move that storage. Each
    // branch therefore finishes comparing type before it inserts anything, and nothing reads it
    // afterwards.
    std::string_view const type = command["type"].get_string();
    if (type == "goto") {
        auto const n = slide_number(path.substr(goto_prefix.size()));
        if (!n) return fail(http::status::bad_request, "Numéro de diapositive invalide : la première est 1.");
        // Slide 1 in the path becomes index 0, and the highest accepted, 1000000, becomes 999999.
        command["index"] = *n - 1;
    } else if (type == "blackout" || type == "logo" || type == "dualLook") {
        error = copy_on(body, command);
    } else if (type == "stageMessage") {
        error = copy_text(body, "message", true, command);
    } else if (type == "bible") {
        error = copy_text(body, "reference", true, command);
        if (!error) error = copy_text(body, "version", false, command);
    }
    if (error) return fail(http::status::bad_request, error->message);

    // An ignored command still gets a 200 with "ok" true; only "handledBy" set to "none" tells the
    // caller that nothing took it.
    command_outcome const outcome = context.hub.handle_command(command, context.now());
    return json_response(http::status::ok,
                         json::serialize(json::object{{"ok", true}, {"handledBy", outcome_text(outcome)}}),
                         version, keep_alive);
}

}  // namespace corvela
