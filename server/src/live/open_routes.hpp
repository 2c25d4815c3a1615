#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "live/commands.hpp"

namespace corvela {

// The open API's command routes: each POST becomes the RemoteCommand of the same meaning.
// The request parsing and the 400 answers read this table; a body field is read as the
// command table (commands.hpp) gives it. The rows come from testdata/commands.json, as
// the command table's do.

struct open_route {
    // Under the API root, so that the table can be served under any prefix. A final
    // "{n}" is a slide number counted from 1, sent as `index` counted from 0.
    std::string_view path;
    std::string_view type;    // the command's `type`
    std::string_view action;  // the command's `action` when the path fixes it, else empty
    std::span<std::string_view const> body;  // fields copied from the JSON body
    // Served to hosted rooms too, under /api/r/{id}, with a remote or control key.
    bool hosted = false;
};

#include "open_route_rows.inc"

inline constexpr std::string_view slide_number_slot = "{n}";

constexpr bool takes_slide_number(open_route const& route) { return route.path.ends_with(slide_number_slot); }

struct open_route_match {
    open_route const* route;
    std::string_view slide_number;  // the text standing for "{n}", not checked yet
};

// `path` is relative to the API root: "/slide/next" for /api/slide/next.
constexpr std::optional<open_route_match> match_open_route(std::string_view path) {
    for (open_route const& route : open_routes) {
        if (takes_slide_number(route)) {
            auto const prefix = route.path.substr(0, route.path.size() - slide_number_slot.size());
            if (path.starts_with(prefix)) return open_route_match{&route, path.substr(prefix.size())};
        } else if (path == route.path) {
            return open_route_match{&route, {}};
        }
    }
    return std::nullopt;
}

// Which JSON values a body field of this type takes; the control room reads the rest.
enum class body_kind { boolean, string, none };
constexpr body_kind body_kind_of(field_type type) {
    switch (type) {
        case field_type::boolean: return body_kind::boolean;
        case field_type::text:
        case field_type::non_empty_text: return body_kind::string;
        case field_type::slide_index:
        case field_type::timer_action:
        case field_type::semitones:
        case field_type::capo_fret: return body_kind::none;
    }
    return body_kind::none;
}

// Every route sends a command of the table, with fields of its command only; the body
// gives none of those the path fixes. Written with indexes, not the lookups' pointers:
// GCC under AddressSanitizer cannot compare those with null at compile time.
constexpr bool route_matches(open_route const& route, command_kind const& command) {
    auto const field_index = [&](std::string_view name) -> std::size_t {
        for (std::size_t at = 0; at < command.fields.size(); ++at)
            if (command.fields[at].name == name) return at;
        return command.fields.size();
    };
    std::size_t const none = command.fields.size();
    if (!route.action.empty() && field_index("action") == none) return false;
    if (takes_slide_number(route) && field_index("index") == none) return false;
    for (std::string_view name : route.body) {
        std::size_t const at = field_index(name);
        if (at == none || body_kind_of(command.fields[at].type) == body_kind::none) return false;
    }
    return true;
}

constexpr bool routes_match_commands() {
    for (open_route const& route : open_routes) {
        bool matched = false;
        for (command_kind const& command : commands)
            if (command.type == route.type) matched = route_matches(route, command);
        if (!matched) return false;
    }
    return true;
}
static_assert(routes_match_commands());

}  // namespace corvela
