#pragma once

#include <span>
#include <string_view>

namespace corvela {

// The operator's commands (RemoteCommand) as the server knows them: each type with its
// fields and what the server does with it while no control page is connected. A relayed
// command keeps these fields, whether or not an open-API route sends them; the routes
// (open_routes.hpp) only say how a request makes one. The rows are written from
// testdata/commands.json when CMake configures (server/cmake/command_rows.cmake).

// How the control room reads a field; the server relays values as they came.
enum class field_type {
    boolean,
    text,
    non_empty_text,
    slide_index,   // an integer from 0
    timer_action,  // "start", "stop" or "reset"
    semitones,     // an integer from -11 to 11
    capo_fret,     // an integer from 0 to 11
};

struct command_field {
    std::string_view name;
    field_type type;
    // Missing or wrong, it is left out rather than replaced or dropping the command;
    // as a route's body field it may be absent or null.
    bool optional = false;
};

enum class server_effect {
    none,           // needs the control room's library: dropped while no control page is connected
    clear,          // nothing on air, blackout and logo off
    flag,           // the state flag named like the command: set by `on`, else flipped
    stage_message,  // the stage message, cut to stage_message_limit
    timer,          // the stage timer steps by `action`
};

struct command_kind {
    std::string_view type;
    std::span<command_field const> fields;
    server_effect effect;
};

using command_table = std::span<command_kind const>;

#include "command_rows.inc"

constexpr bool applies_without_control(command_kind const& command) { return command.effect != server_effect::none; }

constexpr command_kind const* find_command(std::string_view type, command_table table = commands) {
    for (command_kind const& command : table)
        if (command.type == type) return &command;
    return nullptr;
}

constexpr command_field const* find_field(command_kind const& command, std::string_view name) {
    for (command_field const& field : command.fields)
        if (field.name == name) return &field;
    return nullptr;
}

}  // namespace corvela
