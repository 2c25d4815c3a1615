#include "screens.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>
#include <system_error>

namespace corvela::shell {

namespace {

// Which monitor other than the room's each kind takes by default (0: the first).
struct default_screen {
    std::string_view kind;
    size_t other_monitor;
};
constexpr std::array default_screens{
    default_screen{"main", 0},
    default_screen{"stage", 1},
};

area centred_window(const area& on) {
    area window;
    window.width = std::min(output_window_width, on.width);
    window.height = std::min(output_window_height, on.height);
    window.x = on.x + (on.width - window.width) / 2;
    window.y = on.y + (on.height - window.height) / 2;
    return window;
}

bool plain_field(std::string_view text) {
    return !text.empty() && std::none_of(text.begin(), text.end(), [](char c) {
        return c == '\t' || c == '\n' || c == '\r';
    });
}

}  // namespace

std::optional<size_t> find_monitor(const std::vector<monitor>& monitors, std::string_view name) {
    if (name.empty()) return std::nullopt;
    for (size_t i = 0; i < monitors.size(); ++i)
        if (monitors[i].name == name) return i;
    return std::nullopt;
}

screen_choice default_choice(std::string_view kind, const std::vector<monitor>& monitors, std::optional<size_t> room) {
    auto found = std::find_if(default_screens.begin(), default_screens.end(),
                              [&](const default_screen& entry) { return entry.kind == kind; });
    if (monitors.size() < 2 || found == default_screens.end()) return {"", false};
    size_t others = 0;
    for (size_t i = 0; i < monitors.size(); ++i) {
        if (room && i == *room) continue;
        if (others++ == found->other_monitor) return {monitors[i].name, true};
    }
    return {"", false};
}

placement place_output(std::string_view kind, const std::vector<monitor>& monitors, std::optional<size_t> room,
                       const std::optional<screen_choice>& remembered) {
    placement out;
    if (monitors.empty()) {
        // No monitor known (a display that reports none): GTK places the window.
        out.window = {0, 0, output_window_width, output_window_height};
        return out;
    }
    size_t home = room && *room < monitors.size() ? *room : 0;
    screen_choice choice = remembered ? *remembered : default_choice(kind, monitors, room);
    auto target = find_monitor(monitors, choice.screen);
    if (!choice.screen.empty() && !target) out.missing_screen = choice.screen;
    out.monitor = target.value_or(home);
    out.fullscreen = target && choice.fullscreen;
    out.window = centred_window(monitors[*out.monitor].geometry);
    return out;
}

std::optional<screen_choice> screen_choices::find(std::string_view kind) const {
    auto found = choices_.find(kind);
    if (found == choices_.end()) return std::nullopt;
    return found->second;
}

screen_choices screen_choices::parse(std::string_view text) {
    screen_choices parsed;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string kind, screen, mode;
        if (!std::getline(fields, kind, '\t') || !std::getline(fields, screen, '\t') || !std::getline(fields, mode))
            continue;
        if (kind.empty() || (mode != "fullscreen" && mode != "window")) continue;
        parsed.choices_[kind] = {screen, mode == "fullscreen"};
    }
    return parsed;
}

std::string screen_choices::text() const {
    std::string out;
    for (const auto& [kind, choice] : choices_) {
        if (!plain_field(kind) || (!choice.screen.empty() && !plain_field(choice.screen))) continue;
        out += kind + "\t" + choice.screen + "\t" + (choice.fullscreen ? "fullscreen" : "window") + "\n";
    }
    return out;
}

screen_choices load_screen_choices(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return screen_choices::parse(text.str());
}

result<void> save_screen_choices(const std::filesystem::path& file, const screen_choices& choices) {
    std::error_code failure;
    std::filesystem::create_directories(file.parent_path(), failure);
    if (failure) return error{"cannot create " + file.parent_path().string() + ": " + failure.message()};
    auto temporary = file;
    temporary += ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << choices.text();
        if (!out.flush()) return error{"cannot write " + temporary.string()};
    }
    std::filesystem::rename(temporary, file, failure);
    if (failure) return error{"cannot replace " + file.string() + ": " + failure.message()};
    return {};
}

}  // namespace corvela::shell
