#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace corvela {

// The open API's command routes: each POST becomes the RemoteCommand of the same meaning.
// The request parsing, the 400 answers and what the server does on its own while no
// control page is connected all read this one table.

enum class field_type { boolean, text };

// A body field, copied into the command under the same name.
struct body_field {
    std::string_view name;
    field_type type;
    bool required;  // an optional field that is absent or null is left out of the command
};

// What the server does with a command while no control page is connected. The others
// need the control room's library and are dropped.
enum class server_effect {
    none,
    clear,          // nothing on air, blackout and logo off
    flag,           // the state flag named like the command: set by `on`, else flipped
    stage_message,  // the stage message, cut to stage_message_limit
    timer,          // the stage timer steps by `action`
};

struct open_route {
    // Under the API root, so that the table can be served under any prefix. A final
    // "{n}" is a slide number counted from 1, sent as `index` counted from 0.
    std::string_view path;
    std::string_view type;    // the command's `type`
    std::string_view action;  // the command's `action` when the path fixes it, else empty
    std::span<body_field const> fields;
    server_effect effect;
    // Served to hosted rooms too, under /api/r/{id}, with a remote or control key.
    bool hosted = false;
};

constexpr bool applies_without_control(open_route const& route) { return route.effect != server_effect::none; }

namespace route_fields {
inline constexpr body_field on[] = {{"on", field_type::boolean, false}};
inline constexpr body_field message[] = {{"message", field_type::text, true}};
inline constexpr body_field bible[] = {{"reference", field_type::text, true}, {"version", field_type::text, false}};
}  // namespace route_fields

inline constexpr open_route open_routes[] = {
    {"/slide/next", "next", {}, {}, server_effect::none, true},
    {"/slide/prev", "prev", {}, {}, server_effect::none, true},
    {"/slide/goto/{n}", "goto", {}, {}, server_effect::none},
    {"/clear", "clear", {}, {}, server_effect::clear, true},
    {"/blackout", "blackout", {}, route_fields::on, server_effect::flag, true},
    {"/logo", "logo", {}, route_fields::on, server_effect::flag, true},
    {"/dual-look", "dualLook", {}, route_fields::on, server_effect::none},
    {"/bible/show", "bible", {}, route_fields::bible, server_effect::none, true},
    {"/stage/message", "stageMessage", {}, route_fields::message, server_effect::stage_message},
    {"/timer/start", "timer", "start", {}, server_effect::timer},
    {"/timer/stop", "timer", "stop", {}, server_effect::timer},
    {"/timer/reset", "timer", "reset", {}, server_effect::timer},
};

inline constexpr std::string_view slide_number_slot = "{n}";

struct open_route_match {
    open_route const* route;
    std::string_view slide_number;  // the text standing for "{n}", not checked yet
};

// `path` is relative to the API root: "/slide/next" for /api/slide/next.
constexpr std::optional<open_route_match> match_open_route(std::string_view path) {
    for (open_route const& route : open_routes) {
        if (route.path.ends_with(slide_number_slot)) {
            auto const prefix = route.path.substr(0, route.path.size() - slide_number_slot.size());
            if (path.starts_with(prefix)) return open_route_match{&route, path.substr(prefix.size())};
        } else if (path == route.path) {
            return open_route_match{&route, {}};
        }
    }
    return std::nullopt;
}

// The first route that sends commands of `type`, or null for a type no route sends.
constexpr open_route const* route_for_command(std::string_view type) {
    for (open_route const& route : open_routes)
        if (route.type == type) return &route;
    return nullptr;
}

// Whether a command of `type` carries a field called `name`: its type, what its routes'
// paths fix (`action`, `index` for a slide number) and their body fields. A relayed
// command keeps these fields only, so that nothing else rides along to the control room.
constexpr bool is_command_field(std::string_view type, std::string_view name) {
    if (name == "type") return true;
    for (open_route const& route : open_routes) {
        if (route.type != type) continue;
        if (name == "action" && !route.action.empty()) return true;
        if (name == "index" && route.path.ends_with(slide_number_slot)) return true;
        for (body_field const& field : route.fields)
            if (field.name == name) return true;
    }
    return false;
}

// A command sent by several routes (timer) must mean one thing to the server, since the
// server looks the command up by its type alone.
constexpr bool one_effect_per_type() {
    for (open_route const& route : open_routes)
        if (route_for_command(route.type)->effect != route.effect) return false;
    return true;
}
static_assert(one_effect_per_type());

}  // namespace corvela
