#include "x11_display.hpp"

#include "test_support.hpp"

#include <X11/Xlib.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <signal.h>

#include <algorithm>

#include <stdexcept>

namespace corvela::testing {

namespace fs = std::filesystem;

namespace {
// Windows of the host come and go while the tests look at them; a request about a
// window that just closed must fail that one call, not end the test program (Xlib's
// default handler exits).
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }
}  // namespace

void screenshot::save_png(const fs::path& file) const {
    fs::create_directories(file.parent_path());
    std::vector<unsigned char> bytes;
    bytes.reserve(pixels.size() * 3);
    for (const auto& p : pixels) bytes.insert(bytes.end(), {p.r, p.g, p.b});
    GdkPixbuf* image = gdk_pixbuf_new_from_data(bytes.data(), GDK_COLORSPACE_RGB, FALSE, 8, width, height, width * 3,
                                                nullptr, nullptr);
    gdk_pixbuf_save(image, file.c_str(), "png", nullptr, nullptr);
    g_object_unref(image);
}

xvfb_display::xvfb_display() {
    shell::process_facility facility("/usr/bin");
    // -displayfd 1: Xvfb picks a free display and writes its number on stdout.
    auto started = facility.spawn(built("corvela-test-leash"), {"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten",
                                                    "tcp", "-noreset"});
    if (!started) throw std::runtime_error(started.error_text());
    server_.emplace(std::move(started.value()));
    std::string out;
    while (out.find('\n') == std::string::npos) {
        auto event = server_->events.next();
        if (!event) throw std::runtime_error("Xvfb ended before naming its display");
        if (auto* chunk = std::get_if<shell::stdout_bytes>(&*event)) out += chunk->bytes;
    }
    name_ = ":" + out.substr(0, out.find('\n'));
    // Keep reading, so that Xvfb never blocks on a full pipe.
    drain_ = std::thread([this] {
        while (server_->events.next()) {
        }
    });
    display_ = XOpenDisplay(name_.c_str());
    if (!display_) throw std::runtime_error("cannot connect to Xvfb on " + name_);
    XSetErrorHandler(ignore_x_errors);
}

xvfb_display::~xvfb_display() {
    if (display_) XCloseDisplay(display_);
    // SIGTERM, not SIGKILL: Xvfb then removes its lock file and socket.
    ::kill(server_->process.pid(), SIGTERM);
    drain_.join();
}

std::optional<window_facts> xvfb_display::facts(Window id) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, id, &attributes)) return std::nullopt;
    window_facts facts;
    facts.id = id;
    facts.x = attributes.x;
    facts.y = attributes.y;
    facts.width = attributes.width;
    facts.height = attributes.height;
    facts.mapped = attributes.map_state == IsViewable;

    Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    Atom net_name = XInternAtom(display_, "_NET_WM_NAME", False);
    Atom type;
    int format;
    unsigned long count, remaining;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, id, net_name, 0, 1024, False, utf8, &type, &format, &count, &remaining, &data) ==
            Success &&
        data) {
        facts.title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    Atom motif = XInternAtom(display_, "_MOTIF_WM_HINTS", False);
    data = nullptr;
    if (XGetWindowProperty(display_, id, motif, 0, 5, False, motif, &type, &format, &count, &remaining, &data) ==
            Success &&
        data) {
        auto* hints = reinterpret_cast<unsigned long*>(data);
        // Field 0 holds the flags (bit 1: decorations given), field 2 the decorations.
        if (count >= 3 && (hints[0] & 2) && hints[2] == 0) facts.decorated = false;
        XFree(data);
    }
    XSizeHints size{};
    long supplied = 0;
    if (XGetWMNormalHints(display_, id, &size, &supplied) && (size.flags & PMinSize)) {
        facts.min_width = size.min_width;
        facts.min_height = size.min_height;
    }
    return facts;
}

std::vector<window_facts> xvfb_display::windows() {
    Window root_return, parent;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<window_facts> found;
    XSync(display_, False);
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root_return, &parent, &children, &count)) return found;
    for (unsigned int i = 0; i < count; ++i)
        if (auto f = facts(children[i]); f && f->mapped && !f->title.empty()) found.push_back(*f);
    if (children) XFree(children);
    return found;
}

std::optional<window_facts> xvfb_display::wait_for_window(const std::string& title, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    do {
        for (auto& w : windows())
            if (w.title == title) return w;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

bool xvfb_display::has_focus(Window id) {
    Window focus;
    int revert;
    XGetInputFocus(display_, &focus, &revert);
    // Walk up from the focused window: GDK may focus a child of the toplevel.
    while (focus != None && focus != PointerRoot) {
        if (focus == id) return true;
        Window root, parent;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display_, focus, &root, &parent, &children, &count)) return false;
        if (children) XFree(children);
        if (parent == root) return false;
        focus = parent;
    }
    return false;
}

bool xvfb_display::above(Window upper, Window lower) {
    Window root_return, parent;
    Window* children = nullptr;
    unsigned int count = 0;
    XSync(display_, False);
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root_return, &parent, &children, &count)) return false;
    // The root's children come bottom to top.
    std::vector<Window> order(children, children + count);
    if (children) XFree(children);
    auto up = std::find(order.begin(), order.end(), upper), low = std::find(order.begin(), order.end(), lower);
    return up != order.end() && low != order.end() && up > low;
}

void xvfb_display::focus_nothing() {
    XSetInputFocus(display_, PointerRoot, RevertToPointerRoot, CurrentTime);
    XSync(display_, False);
}

screenshot xvfb_display::capture(const window_facts& window) {
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), window.x, window.y,
                              static_cast<unsigned>(window.width), static_cast<unsigned>(window.height), AllPlanes,
                              ZPixmap);
    if (!image) throw std::runtime_error("XGetImage failed");
    screenshot shot;
    shot.width = window.width;
    shot.height = window.height;
    shot.pixels.reserve(static_cast<size_t>(window.width) * window.height);
    for (int y = 0; y < window.height; ++y)
        for (int x = 0; x < window.width; ++x) {
            unsigned long pixel = XGetPixel(image, x, y);
            shot.pixels.push_back({static_cast<unsigned char>((pixel >> 16) & 0xFF),
                                   static_cast<unsigned char>((pixel >> 8) & 0xFF),
                                   static_cast<unsigned char>(pixel & 0xFF)});
        }
    XDestroyImage(image);
    return shot;
}

void xvfb_display::request_close(Window id) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = id;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, id, False, NoEventMask, &event);
    XFlush(display_);
}

}  // namespace corvela::testing
