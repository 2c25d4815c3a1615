#include "live/command_effects.hpp"

#include <string_view>

#include "live/live_state.hpp"

namespace corvela {

namespace json = boost::json;

namespace {

// Without `on` the flag flips; `on` of another type makes the command invalid.
std::optional<bool> toggled(json::object const& state, json::object const& command, std::string_view field) {
    if (json::value const* on = command.if_contains("on")) {
        if (!on->is_bool()) return std::nullopt;
        return on->get_bool();
    }
    json::value const* current = state.if_contains(field);
    return !(current && current->is_bool() && current->get_bool());
}

// The kept state's stage record; a malformed one counts as the default stage.
json::object stage_of(json::object const& state) {
    json::object stage;
    if (json::value const* found = state.if_contains("stage"); found && found->is_object()) stage = found->get_object();
    if (json::value const* message = stage.if_contains("message"); !message || !message->is_string())
        stage["message"] = "";
    if (json::value const* timer = stage.if_contains("timer"); !timer || !timer->is_object())
        stage["timer"] = zero_stage_timer();
    return stage;
}

}  // namespace

std::optional<json::object> known_command(json::object const& command, command_table table) {
    json::value const* type_field = command.if_contains("type");
    if (!type_field || !type_field->is_string()) return std::nullopt;
    command_kind const* kind = find_command(type_field->get_string(), table);
    if (!kind) return std::nullopt;
    json::object known;
    for (auto const& [name, value] : command)
        if (name == "type" || find_field(*kind, name)) known[name] = value;
    return known;
}

std::optional<json::object> apply_command(json::object const& state, json::object const& command, std::int64_t now,
                                          command_table table) {
    json::value const* type_field = command.if_contains("type");
    if (!type_field || !type_field->is_string()) return std::nullopt;
    std::string_view const type = type_field->get_string();
    command_kind const* kind = find_command(type, table);
    if (!kind) return std::nullopt;

    json::object next = state;
    switch (kind->effect) {
        case server_effect::none: return std::nullopt;
        case server_effect::clear:
            next["program"] = nullptr;
            next["next"] = nullptr;
            next["blackout"] = false;
            next["logo"] = false;
            next["index"] = -1;
            break;
        case server_effect::flag: {
            auto const value = toggled(state, command, type);
            if (!value) return std::nullopt;
            next[type] = *value;
            break;
        }
        case server_effect::stage_message: {
            json::value const* message = command.if_contains("message");
            if (!message || !message->is_string()) return std::nullopt;
            json::object stage = stage_of(state);
            stage["message"] = cut_utf16(message->get_string(), stage_message_limit);
            next["stage"] = std::move(stage);
            break;
        }
        case server_effect::timer: {
            json::value const* action = command.if_contains("action");
            if (!action || !action->is_string()) return std::nullopt;
            json::object stage = stage_of(state);
            stage["timer"] = timer_step(stage["timer"].get_object(), action->get_string(), now);
            next["stage"] = std::move(stage);
            break;
        }
    }
    next["updatedAt"] = now;
    return next;
}

}  // namespace corvela
