/*
 * Runs private X servers for the window tests and looks at the host's windows through a plain Xlib
 * connection. The constructor starts the server, learns its display number from its output, leaves
 * a thread draining that output, and only then connects; the queries, captures and requests all
 * share that one connection. The Xorg variant adds outputs that can be plugged and unplugged, and
 * a window manager. Shutdown runs in reverse, and stop may be called more than once.
 */
#include "x11_display.hpp"

#include "test_support.hpp"

#include <X11/Xlib.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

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
    // Three bytes a pixel with no padding between rows, which is why the row stride below is width
    // * 3.
    bytes.reserve(pixels.size() * 3);
    for (const auto& p : pixels) bytes.insert(bytes.end(), {p.r, p.g, p.b});
    // The pixbuf borrows the bytes without copying them, so the vector has to outlive it.
    GdkPixbuf* image = gdk_pixbuf_new_from_data(bytes.data(), GDK_COLORSPACE_RGB, FALSE, 8, width, height, width * 3,
                                                nullptr, nullptr);
    gdk_pixbuf_save(image, file.c_str(), "png", nullptr, nullptr);
    g_object_unref(image);
}

x_display::x_display(const std::string& program, std::vector<std::string> arguments) {
    shell::process_facility facility("/usr/bin");
    // -displayfd 1: the server picks a free display and writes its number on stdout.
    std::vector<std::string> command{program, "-displayfd", "1"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    // The leash replaces itself with the server through execv and asks to be killed with its
    // parent, so the server does not outlive a test that is killed.
    auto started = facility.spawn(built("corvela-test-leash"), command);
    if (!started) throw std::runtime_error(started.error_text());
    server_.emplace(std::move(started.value()));
    std::string out;
    // The number may come in pieces, so chunks are joined until a newline arrives. Other events,
    // such as error output, are passed over. An end of events before the newline means that the
    // server gave up.
    while (out.find('\n') == std::string::npos) {
        auto event = server_->events.next();
        if (!event) throw std::runtime_error(program + " ended before naming its display");
        if (auto* chunk = std::get_if<shell::stdout_bytes>(&*event)) out += chunk->bytes;
    }
    // Output of "99" and a newline becomes ":99".
    name_ = ":" + out.substr(0, out.find('\n'));
    // Keep reading, so that the server never blocks on a full pipe.
    drain_ = std::thread([this] {
        while (server_->events.next()) {
        }
    });
    display_ = XOpenDisplay(name_.c_str());
    if (!display_) throw std::runtime_error("cannot connect to " + program + " on " + name_);
    // The handler holds for the whole process, not just this connection. Failed requests then show
    // up only in the return values that the methods below check.
    XSetErrorHandler(ignore_x_errors);
}

void x_display::stop() {
    // Makes a second call harmless, as when a derived destructor has already stopped the server.
    if (!server_) return;
    // The connection goes first, while the server still runs; Xlib ends the program when a server
    // vanishes under an open connection.
    if (display_) XCloseDisplay(display_);
    display_ = nullptr;
    // SIGTERM, not SIGKILL: the server then removes its lock file and socket.
    ::kill(server_->process.pid(), SIGTERM);
    // The thread leaves its loop when the server's events end, so the join has to follow the
    // signal, and the server object it reads from can be released only after the join.
    drain_.join();
    server_.reset();
}

x_display::~x_display() { stop(); }

xvfb_display::xvfb_display()
    : x_display("/usr/bin/Xvfb", {"-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"}) {}

// Returns nothing if the window is already gone. Properties that are absent leave the matching
// fields at their defaults.
std::optional<window_facts> x_display::facts(Window id) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, id, &attributes)) return std::nullopt;
    window_facts facts;
    facts.id = id;
    // In the root's coordinates: under a window manager the client sits inside its frame.
    Window child;
    XTranslateCoordinates(display_, id, DefaultRootWindow(display_), 0, 0, &facts.x, &facts.y, &child);
    facts.width = attributes.width;
    facts.height = attributes.height;
    // Viewable means that the window and all its ancestors are mapped; a mapped window inside an
    // unmapped frame does not count.
    facts.mapped = attributes.map_state == IsViewable;

    Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    Atom net_name = XInternAtom(display_, "_NET_WM_NAME", False);
    Atom type;
    int format;
    unsigned long count, remaining;
    unsigned char* data = nullptr;
    // The length is in units of four bytes, so up to 4096 bytes of title are read. The count that
    // comes back is in bytes, because the property has 8-bit items.
    if (XGetWindowProperty(display_, id, net_name, 0, 1024, False, utf8, &type, &format, &count, &remaining, &data) ==
            Success &&
        data) {
        facts.title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    Atom motif = XInternAtom(display_, "_MOTIF_WM_HINTS", False);
    // The title's buffer has been freed, so the pointer is cleared before it is tested again.
    data = nullptr;
    if (XGetWindowProperty(display_, id, motif, 0, 5, False, motif, &type, &format, &count, &remaining, &data) ==
            Success &&
        data) {
        // Xlib hands out 32-bit property items as longs, which take eight bytes each on 64-bit
        // Linux. Reading them as 32-bit integers would mix up the fields.
        auto* hints = reinterpret_cast<unsigned long*>(data);
        // Field 0 holds the flags (bit 1: decorations given), field 2 the decorations.
        if (count >= 3 && (hints[0] & 2) && hints[2] == 0) facts.decorated = false;
        XFree(data);
    }
    XSizeHints size{};
    long supplied = 0;
    // The minimum counts only when its flag is set; without it the two numbers mean nothing.
    if (XGetWMNormalHints(display_, id, &size, &supplied) && (size.flags & PMinSize)) {
        facts.min_width = size.min_width;
        facts.min_height = size.min_height;
    }
    return facts;
}

// Asks the window manager's list on the root window first. Without a window manager, or with an
// empty list, the root's direct children serve instead. Those can include unmapped and untitled
// helper windows, so callers have to filter.
std::vector<x_window> x_display::top_levels(const char* list) {
    std::vector<x_window> found;
    Atom client_list = XInternAtom(display_, list, False);
    Atom type;
    int format;
    unsigned long count = 0, remaining;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, DefaultRootWindow(display_), client_list, 0, 4096, False, XA_WINDOW, &type,
                           &format, &count, &remaining, &data) == Success &&
        data) {
        auto* ids = reinterpret_cast<Window*>(data);
        found.assign(ids, ids + count);
        XFree(data);
        if (!found.empty()) return found;
    }
    Window root_return, parent;
    Window* children = nullptr;
    unsigned int child_count = 0;
    // The children come in stacking order, bottom first, which above relies on when there is no
    // window manager.
    if (XQueryTree(display_, DefaultRootWindow(display_), &root_return, &parent, &children, &child_count))
        found.assign(children, children + child_count);
    if (children) XFree(children);
    return found;
}

std::vector<window_facts> x_display::windows() {
    std::vector<window_facts> found;
    // Waits until the server has handled everything sent so far, so the listing reflects earlier
    // requests.
    XSync(display_, False);
    for (x_window id : top_levels())
        if (auto f = facts(id); f && f->mapped && !f->title.empty()) found.push_back(*f);
    return found;
}

std::optional<window_facts> x_display::wait_for_window(const std::string& title, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    // The windows are looked at once even with a limit of zero. If several share the title, the
    // first in the list is returned.
    do {
        for (auto& w : windows())
            if (w.title == title) return w;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

bool x_display::has_focus(Window id) {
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
        // The top of the tree is reached without meeting the window. Under a window manager the
        // walk passes the client before its frame, so the client is still found.
        if (parent == root) return false;
        focus = parent;
    }
    return false;
}

bool x_display::above(Window upper, Window lower) {
    XSync(display_, False);
    // Bottom to top, as the window manager stacks them or as the root's children are.
    auto order = top_levels("_NET_CLIENT_LIST_STACKING");
    // A later position is higher in the stack. If either window is not listed the answer is false,
    // so a false result does not prove that the order is reversed.
    auto up = std::find(order.begin(), order.end(), upper), low = std::find(order.begin(), order.end(), lower);
    return up != order.end() && low != order.end() && up > low;
}

void x_display::focus_nothing() {
    // Afterwards has_focus is false for every window, because its walk does not start from
    // PointerRoot.
    XSetInputFocus(display_, PointerRoot, RevertToPointerRoot, CurrentTime);
    XSync(display_, False);
}

// Reads the root window's area, not the window's own contents, so anything lying over the window
// appears in the picture. The area must lie within the screen; otherwise the request fails and
// this throws.
screenshot x_display::capture(const window_facts& window) {
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), window.x, window.y,
                              static_cast<unsigned>(window.width), static_cast<unsigned>(window.height), AllPlanes,
                              ZPixmap);
    if (!image) throw std::runtime_error("XGetImage failed");
    screenshot shot;
    shot.width = window.width;
    shot.height = window.height;
    shot.pixels.reserve(static_cast<size_t>(window.width) * window.height);
    // Pixels are stored row by row from the top, so the one at x, y has index y * width + x.
    for (int y = 0; y < window.height; ++y)
        for (int x = 0; x < window.width; ++x) {
            // At depth 24 the value holds red, green and blue from high to low: 0x336699 gives
            // 0x33, 0x66 and 0x99.
            unsigned long pixel = XGetPixel(image, x, y);
            shot.pixels.push_back({static_cast<unsigned char>((pixel >> 16) & 0xFF),
                                   static_cast<unsigned char>((pixel >> 8) & 0xFF),
                                   static_cast<unsigned char>(pixel & 0xFF)});
        }
    XDestroyImage(image);
    return shot;
}

screenshot x_display::capture_all() {
    XWindowAttributes root;
    XGetWindowAttributes(display_, DefaultRootWindow(display_), &root);
    // Only the size is filled in; the position keeps its defaults.
    window_facts whole;
    whole.width = root.width;
    whole.height = root.height;
    return capture(whole);
}

// Asks the client to close the window itself, as a title bar's close button does, so the host's
// own closing code runs. Destroying the window from here would bypass it.
void x_display::request_close(Window id) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = id;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window.
    XSendEvent(display_, id, False, NoEventMask, &event);
    // Sends the request without waiting for the reaction; the window may still be there when this
    // returns.
    XFlush(display_);
}

}  // namespace corvela::testing

namespace corvela::testing {

namespace {

// Outputs side by side; the screen is wide enough for four, and needs no input devices.
std::string xorg_config() {
    // The virtual width of 7680 is four times 1920. It is fixed when the server starts, so outputs
    // plugged in later have to fit inside it.
    return R"(Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 7680 1080
  EndSubSection
EndSection
)";
}

std::vector<std::string> xorg_arguments(const fs::path& folder) {
    // The directory is left empty and named in the arguments, so that no configuration snippets
    // are read from it.
    fs::create_directories(folder / "xorg.conf.d");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // server is started with it.
    std::ofstream(folder / "xorg.conf") << xorg_config();
    return {"-config", (folder / "xorg.conf").string(), "-configdir", (folder / "xorg.conf.d").string(),
            "-logfile", (folder / "xorg.log").string(), "-nolisten", "tcp", "-noreset", "-novtswitch", "-sharevts"};
}

std::string output_name(int output) { return "DUMMY" + std::to_string(output); }

}  // namespace

bool xorg_display::available() {
    return ::geteuid() == 0 && fs::exists("/usr/bin/Xorg") && fs::exists("/usr/bin/xrandr") &&
           fs::exists("/usr/bin/openbox") && fs::exists("/usr/lib/xorg/modules/drivers/dummy_drv.so");
}

// The configuration is written while the base class's arguments are being built, hence before the
// server starts. The outputs are then laid out before the window manager comes up, so it begins
// with the final arrangement.
xorg_display::xorg_display(int monitors, const fs::path& folder) : x_display("/usr/bin/Xorg", xorg_arguments(folder)) {
    for (int i = 0; i < monitors; ++i)
        if (!plug(i)) throw std::runtime_error("xrandr could not turn on " + output_name(i));
    if (!xrandr("--output DUMMY0 --primary")) throw std::runtime_error("xrandr could not make DUMMY0 primary");
    shell::process_facility facility("/usr/bin");
    // Openbox gets no display on its command line and takes it from the environment. The setting
    // stays for the rest of the test process, including programs started later.
    setenv("DISPLAY", name().c_str(), 1);
    auto started = facility.spawn(built("corvela-test-leash"), {"/usr/bin/openbox", "--sm-disable"});
    if (!started) throw std::runtime_error(started.error_text());
    manager_.emplace(std::move(started.value()));
    manager_drain_ = std::thread([this] {
        while (manager_->events.next()) {
        }
    });
    // Openbox is up once it names itself on the root window.
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (std::system(("/usr/bin/xprop -display " + name() + " -root _NET_SUPPORTING_WM_CHECK | grep -q window")
                            .c_str()) == 0)
            return;
        // Up to 200 tries with 50 ms between them: about ten seconds, plus the time xprop itself
        // takes.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    throw std::runtime_error("openbox did not start on " + name());
}

// The window manager ends while its display still exists. The server is stopped after that, and
// the base destructor's own call to stop then finds nothing left to do.
xorg_display::~xorg_display() {
    if (manager_) {
        ::kill(manager_->process.pid(), SIGTERM);
        manager_drain_.join();
    }
    stop();
}

bool xorg_display::xrandr(const std::string& arguments) {
    // The arguments go through the shell as they are, and the output is discarded; only the exit
    // status counts. Empty arguments make a plain query.
    std::string command = "/usr/bin/xrandr --display " + name() + " " + arguments + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// The dummy driver tells an output connected once it has a mode, and the server
// learns it on the next probe: the plain query probes, as a real plug makes the
// server do, and GTK hears of the connection then.
bool xorg_display::unplug(int output) { return xrandr("--output " + output_name(output) + " --off") && xrandr(""); }

// Outputs stand in a row by number: output 2 starts at twice monitor_width, whether or not output
// 1 is on. Plugging one in again therefore restores its old place.
bool xorg_display::plug(int output) {
    std::string mode = std::to_string(monitor_width) + "x" + std::to_string(monitor_height);
    // --addmode fails once the mode is there, which is fine.
    xrandr("--addmode " + output_name(output) + " " + mode);
    // The query runs only if the mode was set, and both must succeed for the result to be true.
    return xrandr("--output " + output_name(output) + " --mode " + mode + " --pos " +
                  std::to_string(output * monitor_width) + "x0") &&
           xrandr("");
}

}  // namespace corvela::testing
