#include "live/live_feed.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "live/live_state.hpp"

namespace corvela {

namespace json = boost::json;

namespace {

// The pages' own names of the sections (SectionLabels), for a slide without a label.
constexpr std::pair<std::string_view, std::string_view> section_names[] = {
    {"verse", "Couplet"},         {"chorus", "Refrain"},       {"prechorus", "Pré-refrain"},
    {"bridge", "Pont"},           {"tag", "Tag"},              {"intro", "Intro"},
    {"outro", "Final"},           {"scripture", "Verset"},     {"announcement", "Annonce"},
    {"countdown", "Compte à rebours"},
};

json::object const* object_at(json::object const& from, std::string_view name) {
    json::value const* found = from.if_contains(name);
    return found && found->is_object() ? &found->get_object() : nullptr;
}

std::string_view text_at(json::object const* from, std::string_view name) {
    if (!from) return {};
    json::value const* found = from->if_contains(name);
    return found && found->is_string() ? std::string_view(found->get_string()) : std::string_view();
}

bool flag_at(json::object const& from, std::string_view name, bool fallback) {
    json::value const* found = from.if_contains(name);
    return found && found->is_bool() ? found->get_bool() : fallback;
}

// A slide's text as a title reads it: its lines, or a countdown's title.
std::string slide_text(json::object const* slide) {
    if (!slide) return {};
    if (text_at(slide, "kind") == "countdown") return std::string(text_at(slide, "title"));
    std::string text;
    json::object const* body = object_at(*slide, "text");
    json::value const* lines = body ? body->if_contains("lines") : nullptr;
    if (!lines || !lines->is_array()) return text;
    bool first = true;
    for (json::value const& line : lines->get_array()) {
        if (!line.is_string()) continue;
        if (!first) text += '\n';
        text += line.get_string();
        first = false;
    }
    return text;
}

std::string slide_label(json::object const* slide) {
    std::string_view const label = text_at(slide, "label");
    if (!label.empty()) return std::string(label);
    std::string_view const section = text_at(slide, "section");
    for (auto const& [kind, name] : section_names)
        if (kind == section) return std::string(name);
    return {};
}

void append_xml_text(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            // Kept as references, so that no reader folds them into spaces.
            case '\n': out += "&#10;"; break;
            case '\r': out += "&#13;"; break;
            case '\t': out += "&#9;"; break;
            default:
                // XML 1.0 has no other control character, not even escaped.
                if (static_cast<unsigned char>(c) >= 0x20) out += c;
        }
    }
}

}  // namespace

json::object feed_record(json::object const& state, feed_counts counts, std::int64_t at) {
    json::object const* program = object_at(state, "program");
    json::object const* next = object_at(state, "next");
    json::object const* item = object_at(state, "item");
    json::object const* stage = object_at(state, "stage");
    json::object const* timer = stage ? object_at(*stage, "timer") : nullptr;

    std::int64_t count = 0;
    if (item)
        if (json::value const* slides = item->if_contains("slides"); slides && slides->is_array())
            count = static_cast<std::int64_t>(slides->get_array().size());
    double const index = number_or(state.if_contains("index"), -1);
    bool const on_air = program && index >= 0 && std::trunc(index) == index;

    bool running = false;
    double elapsed = 0;
    if (timer) {
        running = flag_at(*timer, "running", false);
        elapsed = number_or(timer->if_contains("elapsedMs"), 0);
        json::value const* started = timer->if_contains("startedAt");
        if (running && started && started->is_number()) elapsed += static_cast<double>(at) - number_or(started, 0);
    }
    // A reader whose clock is behind the starter's sees no time before the start.
    auto const seconds = static_cast<std::int64_t>(std::floor(std::clamp(elapsed, 0.0, 9e15) / 1000));

    json::object record;
    record["title"] = text_at(item, "title");
    record["kind"] = text_at(program, "kind");
    record["index"] = on_air ? static_cast<std::int64_t>(index) + 1 : 0;
    record["count"] = count;
    record["section"] = text_at(program, "section");
    record["label"] = slide_label(program);
    record["text"] = slide_text(program);
    record["nextText"] = slide_text(next);
    record["blackout"] = flag_at(state, "blackout", false);
    record["logo"] = flag_at(state, "logo", false);
    record["dualLook"] = flag_at(state, "dualLook", true);
    record["transition"] = text_at(&state, "transition");
    record["message"] = text_at(stage, "message");
    record["stopwatchRunning"] = running;
    record["stopwatchSeconds"] = seconds;
    record["at"] = at;
    record["controlConnected"] = counts.control_connected;
    return record;
}

std::string feed_json_rows(json::object const& record) {
    std::string text = "[";
    text += json::serialize(record);
    text += ']';
    return text;
}

std::string feed_xml(json::object const& record) {
    std::string out = R"(<?xml version="1.0" encoding="UTF-8"?>)" "\n<live>";
    for (auto const& [name, value] : record) {
        out += '<';
        out += name;
        out += '>';
        if (value.is_string()) append_xml_text(out, value.get_string());
        else if (value.is_bool()) out += value.get_bool() ? "true" : "false";
        else out += json::serialize(value);
        out += "</";
        out += name;
        out += '>';
    }
    out += "</live>\n";
    return out;
}

}  // namespace corvela
