#include "live/live_state.hpp"

#include <chrono>
#include <cmath>

namespace corvela {

namespace json = boost::json;

std::int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

json::object zero_stage_timer() {
    return json::object{{"running", false}, {"startedAt", nullptr}, {"elapsedMs", 0}};
}

json::object default_live_state(std::int64_t updated_at) {
    json::object state;
    state["program"] = nullptr;
    state["next"] = nullptr;
    state["programAt"] = 0;
    state["blackout"] = false;
    state["logo"] = false;
    state["dualLook"] = true;
    state["transition"] = "fade";
    state["background"] = json::object{{"type", "preset"}, {"id", "aurora"}};
    state["item"] = nullptr;
    state["index"] = -1;
    state["stage"] = json::object{{"message", ""}, {"timer", zero_stage_timer()}};
    state["brand"] = json::object{{"name", "Corvela"}, {"tagline", "Bienvenue"}};
    state["updatedAt"] = updated_at;
    return state;
}

json::value json_number(double value) {
    // 2^53: beyond it a double no longer holds every integer, as in JavaScript.
    if (std::isfinite(value) && std::trunc(value) == value && std::fabs(value) <= 9007199254740992.0)
        return static_cast<std::int64_t>(value);
    if (!std::isfinite(value)) return 0;
    return value;
}

bool only_finite_numbers(json::value const& value) {
    switch (value.kind()) {
        case json::kind::double_: return std::isfinite(value.get_double());
        case json::kind::array:
            for (json::value const& item : value.get_array())
                if (!only_finite_numbers(item)) return false;
            return true;
        case json::kind::object:
            for (auto const& entry : value.get_object())
                if (!only_finite_numbers(entry.value())) return false;
            return true;
        default: return true;
    }
}

double number_or(json::value const* value, double fallback) {
    if (!value) return fallback;
    if (value->is_int64()) return static_cast<double>(value->get_int64());
    if (value->is_uint64()) return static_cast<double>(value->get_uint64());
    if (value->is_double()) return value->get_double();
    return fallback;
}

json::object timer_step(json::object const& timer, std::string_view action, std::int64_t now) {
    if (action == "reset") return zero_stage_timer();

    json::value const* running_field = timer.if_contains("running");
    bool const running = running_field && running_field->is_bool() && running_field->get_bool();
    if (action == "start") {
        if (running) return timer;
        json::object next = timer;
        next["running"] = true;
        next["startedAt"] = now;
        if (!next.contains("elapsedMs")) next["elapsedMs"] = 0;
        return next;
    }

    json::value const* started_field = timer.if_contains("startedAt");
    bool const has_start = started_field && (started_field->is_number());
    if (!running || !has_start) return timer;
    double const elapsed = number_or(timer.if_contains("elapsedMs"), 0);
    double const started_at = number_or(started_field, 0);
    json::object next = timer;
    next["running"] = false;
    next["startedAt"] = nullptr;
    next["elapsedMs"] = json_number(elapsed + (static_cast<double>(now) - started_at));
    return next;
}

std::string cut_utf16(std::string_view text, std::size_t max_units) {
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        auto const lead = static_cast<unsigned char>(text[i]);
        std::size_t const length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // Four-byte sequences are the astral characters, a surrogate pair in UTF-16.
        std::size_t const needed = length == 4 ? 2 : 1;
        if (units + needed > max_units) break;
        units += needed;
        i += length;
    }
    return std::string(text.substr(0, std::min(i, text.size())));
}

}  // namespace corvela
