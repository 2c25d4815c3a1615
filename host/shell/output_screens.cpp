#include "output_screens.hpp"

#include "json.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <set>

namespace corvela::shell {

namespace {

// The settings always offer these two; other kinds once opened or chosen.
const std::vector<std::string> listed_kinds = {"main", "stage"};

constexpr guint identify_ms = 3000;

std::string monitor_json(const monitor& screen, size_t index, bool room) {
    return "{\"number\":" + std::to_string(index + 1) + ",\"name\":" + json::quote(screen.name) +
           ",\"model\":" + json::quote(screen.model) + ",\"x\":" + std::to_string(screen.geometry.x) +
           ",\"y\":" + std::to_string(screen.geometry.y) + ",\"width\":" + std::to_string(screen.geometry.width) +
           ",\"height\":" + std::to_string(screen.geometry.height) + ",\"scale\":" + std::to_string(screen.scale) +
           ",\"primary\":" + json::boolean(screen.primary) + ",\"room\":" + json::boolean(room) + "}";
}

GtkWidget* identify_window(const monitor& screen, size_t index) {
    GtkWidget* popup = gtk_window_new(GTK_WINDOW_POPUP);
    int width = std::min(720, screen.geometry.width), height = std::min(420, screen.geometry.height);
    gtk_window_set_default_size(GTK_WINDOW(popup), width, height);
    gtk_window_move(GTK_WINDOW(popup), screen.geometry.x + (screen.geometry.width - width) / 2,
                    screen.geometry.y + (screen.geometry.height - height) / 2);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
    GtkWidget* number = gtk_label_new(nullptr);
    std::string digits = "<span font_weight='bold' size='" + std::to_string(200 * PANGO_SCALE) + "'>" +
                         std::to_string(index + 1) + "</span>";
    gtk_label_set_markup(GTK_LABEL(number), digits.c_str());
    GtkWidget* name = gtk_label_new(nullptr);
    char* escaped = g_markup_escape_text(screen.name.c_str(), -1);
    std::string caption = std::string("<span size='") + std::to_string(28 * PANGO_SCALE) + "'>" + escaped + "</span>";
    g_free(escaped);
    gtk_label_set_markup(GTK_LABEL(name), caption.c_str());
    gtk_box_pack_start(GTK_BOX(box), number, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), name, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(popup), box);
    GtkCssProvider* style = gtk_css_provider_new();
    gtk_css_provider_load_from_data(style, "window { background-color: #1F6FEB; } label { color: #FFFFFF; }", -1,
                                    nullptr);
    for (GtkWidget* widget : {popup, number, name})
        gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(style),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(style);
    gtk_widget_show_all(popup);
    return popup;
}

}  // namespace

struct output_screens::impl {
    GdkDisplay* display = nullptr;
    std::vector<gulong> handlers;
    guint pending = 0;  // the idle source that reads a monitor change once
    std::vector<GtkWidget*> identifying;
    guint identify_end = 0;

    void close_identifying() {
        for (GtkWidget* popup : identifying) gtk_widget_destroy(popup);
        identifying.clear();
        if (identify_end) g_source_remove(identify_end);
        identify_end = 0;
    }
};

output_screens::output_screens(window_manager& windows, std::string room,
                               std::optional<std::filesystem::path> choices_file)
    : windows_(windows), room_(std::move(room)), choices_file_(std::move(choices_file)),
      impl_(std::make_unique<impl>()) {
    if (choices_file_) choices_ = load_screen_choices(*choices_file_);
    impl_->display = gdk_display_get_default();
    // A plug or unplug comes as several signals: the change is read once, when they are all in.
    auto changed = +[](GdkDisplay*, GdkMonitor*, gpointer data) {
        auto* self = static_cast<output_screens*>(data);
        if (self->impl_->pending) return;
        self->impl_->pending = g_idle_add(
            [](gpointer data) -> gboolean {
                auto* self = static_cast<output_screens*>(data);
                self->impl_->pending = 0;
                self->monitors_changed();
                return G_SOURCE_REMOVE;
            },
            self);
    };
    if (impl_->display)
        for (const char* signal : {"monitor-added", "monitor-removed"})
            impl_->handlers.push_back(g_signal_connect(impl_->display, signal, G_CALLBACK(changed), this));
}

output_screens::~output_screens() {
    for (gulong handler : impl_->handlers) g_signal_handler_disconnect(impl_->display, handler);
    if (impl_->pending) g_source_remove(impl_->pending);
    impl_->close_identifying();
}

std::vector<monitor> output_screens::monitors() const {
    std::vector<monitor> found;
    if (!impl_->display) return found;
    int count = gdk_display_get_n_monitors(impl_->display);
    for (int i = 0; i < count; ++i) {
        GdkMonitor* source = gdk_display_get_monitor(impl_->display, i);
        monitor screen;
        // On X11 GDK gives the connector as the model; the manufacturer is what Wayland adds.
        const char* model = gdk_monitor_get_model(source);
        const char* maker = gdk_monitor_get_manufacturer(source);
        screen.name = model ? model : "Écran " + std::to_string(i + 1);
        screen.model = maker ? maker : "";
        GdkRectangle geometry;
        gdk_monitor_get_geometry(source, &geometry);
        screen.geometry = {geometry.x, geometry.y, geometry.width, geometry.height};
        screen.scale = gdk_monitor_get_scale_factor(source);
        screen.primary = gdk_monitor_is_primary(source);
        found.push_back(std::move(screen));
    }
    return found;
}

std::optional<size_t> output_screens::room_monitor(const std::vector<monitor>& monitors) const {
    if (monitors.empty()) return std::nullopt;
    if (window* room = windows_.find(room_)) {
        window_state state = room->state();
        if (state.visible) {
            // The monitor holding the room's centre; the primary one if none does.
            int cx = state.x + state.width / 2, cy = state.y + state.height / 2;
            for (size_t i = 0; i < monitors.size(); ++i) {
                const area& on = monitors[i].geometry;
                if (cx >= on.x && cx < on.x + on.width && cy >= on.y && cy < on.y + on.height) return i;
            }
        }
    }
    for (size_t i = 0; i < monitors.size(); ++i)
        if (monitors[i].primary) return i;
    return 0;
}

void output_screens::place_new(const std::string& kind, window_options& options) {
    auto screens = monitors();
    auto room = room_monitor(screens);
    auto remembered = choices_.find(kind);
    placement placed = place_output(kind, screens, room, remembered);
    options.output = true;
    options.focused = false;
    options.width = placed.window.width;
    options.height = placed.window.height;
    if (placed.monitor) {
        const area& on = placed.fullscreen ? screens[*placed.monitor].geometry : placed.window;
        options.x = on.x;
        options.y = on.y;
    }
    options.fullscreen = placed.fullscreen;
    if (placed.fullscreen) options.fullscreen_monitor = static_cast<int>(*placed.monitor);
    open_output output;
    output.label = options.label;
    output.choice = remembered ? *remembered : default_choice(kind, screens, room);
    output.on_screen = placed.monitor ? screens[*placed.monitor].name : "";
    output.fullscreen = placed.fullscreen;
    outputs_[kind] = output;
}

void output_screens::opened(const std::string& kind, window& output) {
    output.on_close([this, kind, label = output.label()] { forget(kind, label); });
}

void output_screens::forget(const std::string& kind, const std::string& label) {
    auto found = outputs_.find(kind);
    if (found != outputs_.end() && found->second.label == label) outputs_.erase(found);
}

void output_screens::apply(const std::string& kind, open_output& output, const std::vector<monitor>& monitors) {
    window* target = windows_.find(output.label);
    if (!target) return;
    placement placed = place_output(kind, monitors, room_monitor(monitors), output.choice);
    if (!placed.monitor) return;
    const monitor& on = monitors[*placed.monitor];
    if (placed.fullscreen)
        target->place_fullscreen(static_cast<int>(*placed.monitor), on.geometry.x, on.geometry.y);
    else
        target->place_window(placed.window.x, placed.window.y, placed.window.width, placed.window.height);
    output.on_screen = on.name;
    output.fullscreen = placed.fullscreen;
}

result<void> output_screens::choose(const std::string& kind, screen_choice choice) {
    if (kind.empty() || kind.size() > 64 ||
        !std::all_of(kind.begin(), kind.end(), [](char c) { return g_ascii_isalnum(c) || c == '-' || c == '_'; }))
        return error{"invalid output kind"};
    if (!choice.screen.empty() && choice.screen.find_first_of("\t\r\n") != std::string::npos)
        return error{"invalid screen name"};
    choices_.set(kind, choice);
    if (auto found = outputs_.find(kind); found != outputs_.end()) {
        found->second.choice = choice;
        apply(kind, found->second, monitors());
    }
    if (!choices_file_) return error{"no data folder: the choice lasts until the host ends"};
    return save_screen_choices(*choices_file_, choices_);
}

bool output_screens::visible(const std::string& label, const std::vector<monitor>& monitors) const {
    window* target = windows_.find(label);
    if (!target) return true;
    // A window the operator dragged elsewhere counts by its centre.
    window_state state = target->state();
    int cx = state.x + state.width / 2, cy = state.y + state.height / 2;
    return std::any_of(monitors.begin(), monitors.end(), [&](const monitor& screen) {
        const area& on = screen.geometry;
        return cx >= on.x && cx < on.x + on.width && cy >= on.y && cy < on.y + on.height;
    });
}

void output_screens::monitors_changed() {
    auto screens = monitors();
    std::string unplugged, returned;
    auto add = [](std::string& list, const std::string& kind, const std::string& screen) {
        list += (list.empty() ? "" : ",") + std::string("{\"kind\":") + json::quote(kind) +
                ",\"screen\":" + json::quote(screen) + "}";
    };
    for (auto& [kind, output] : outputs_) {
        bool still_there = find_monitor(screens, output.on_screen).has_value();
        placement placed = place_output(kind, screens, room_monitor(screens), output.choice);
        if (!placed.monitor) continue;
        bool moves = !still_there || screens[*placed.monitor].name != output.on_screen ||
                     placed.fullscreen != output.fullscreen || !visible(output.label, screens);
        if (!moves) continue;
        std::string was_on = output.on_screen;
        bool was_fullscreen = output.fullscreen;
        apply(kind, output, screens);
        if (was_fullscreen && !still_there) add(unplugged, kind, was_on);
        if (output.fullscreen && output.on_screen == output.choice.screen && !was_fullscreen)
            add(returned, kind, output.on_screen);
    }
    if (window* room = windows_.find(room_)) {
        std::string state = state_json();
        state.pop_back();  // the closing brace: the changes go into the same object
        bridge::emit(*room, "screens.changed",
                     state + ",\"unplugged\":[" + unplugged + "],\"returned\":[" + returned + "]}");
    }
}

void output_screens::identify() {
    impl_->close_identifying();
    auto screens = monitors();
    for (size_t i = 0; i < screens.size(); ++i) impl_->identifying.push_back(identify_window(screens[i], i));
    impl_->identify_end = g_timeout_add(
        identify_ms,
        [](gpointer data) -> gboolean {
            auto* self = static_cast<impl*>(data);
            self->identify_end = 0;
            self->close_identifying();
            return G_SOURCE_REMOVE;
        },
        impl_.get());
}

std::string output_screens::state_json() const {
    auto screens = monitors();
    auto room = room_monitor(screens);
    std::string out = "{\"monitors\":[";
    for (size_t i = 0; i < screens.size(); ++i)
        out += (i ? "," : "") + monitor_json(screens[i], i, room && *room == i);
    out += "],\"outputs\":[";
    std::set<std::string> kinds(listed_kinds.begin(), listed_kinds.end());
    for (const auto& [kind, choice] : choices_.all()) kinds.insert(kind);
    for (const auto& [kind, output] : outputs_) kinds.insert(kind);
    bool first = true;
    for (const auto& kind : listed_kinds) kinds.erase(kind);
    std::vector<std::string> ordered = listed_kinds;
    ordered.insert(ordered.end(), kinds.begin(), kinds.end());
    for (const auto& kind : ordered) {
        auto remembered = choices_.find(kind);
        auto open = outputs_.find(kind);
        screen_choice choice = open != outputs_.end() ? open->second.choice
                               : remembered           ? *remembered
                                                      : default_choice(kind, screens, room);
        out += std::string(first ? "" : ",") + "{\"kind\":" + json::quote(kind) +
               ",\"screen\":" + json::quote(choice.screen) + ",\"fullscreen\":" + json::boolean(choice.fullscreen) +
               ",\"remembered\":" + json::boolean(remembered.has_value()) +
               ",\"open\":" + json::boolean(open != outputs_.end()) + ",\"on\":" +
               json::quote(open != outputs_.end() ? open->second.on_screen : "") +
               ",\"onFullscreen\":" + json::boolean(open != outputs_.end() && open->second.fullscreen) + "}";
        first = false;
    }
    return out + "]}";
}

void add_screens_api(bridge& target, output_screens& screens) {
    target.add("screens.list",
               [&screens](window&, const bridge_params&) -> result<std::string> { return screens.state_json(); });
    target.add("screens.choose", [&screens](window&, const bridge_params& params) -> result<std::string> {
        auto kind = params.text("kind");
        auto screen = params.text("screen");
        auto fullscreen = params.flag("fullscreen");
        if (!kind || kind->empty() || !screen || !fullscreen) return error{"kind, screen and fullscreen are required"};
        auto saved = screens.choose(*kind, {*screen, *fullscreen});
        if (!saved) return error{saved.error_text()};
        return std::string("null");
    });
    target.add("screens.identify", [&screens](window&, const bridge_params&) -> result<std::string> {
        screens.identify();
        return std::string("null");
    });
}

}  // namespace corvela::shell
