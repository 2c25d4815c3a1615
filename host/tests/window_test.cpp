// The host as a person meets it: a real window on a private Xvfb display,
// with a stand-in (or the real) corvela-server beside it.
#include "corvela_version.hpp"
#include "shell/process.hpp"
#include "support/test_support.hpp"
#include "support/x11_display.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace corvela::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string fffd = "\xEF\xBF\xBD";

// One run of a host program, its stdout and stderr collected as they come.
class host_run {
public:
    // Starts the program through corvela-test-leash and throws when the spawn fails, so a
    // constructed host_run has a process. The reader thread starts last, in the body: it uses
    // process_, which must be filled first, and mutex_, changed_ and the texts, which are declared
    // after reader_ and would not exist yet if the thread started in the initialiser list.
    explicit host_run(const fs::path& program) {
        shell::process_facility facility(program.parent_path());
        auto started = facility.spawn(built("corvela-test-leash"), {program.string()});
        if (!started) throw std::runtime_error(started.error_text());
        process_.emplace(std::move(started.value()));
        reader_ = std::thread([this] {
            // The loop ends when next() yields nothing. Each event is stored under the lock and
            // then announced, so the waiting methods check their condition again after every chunk
            // of output and after the exit.
            while (auto event = process_->events.next()) {
                std::lock_guard lock(mutex_);
                if (auto* chunk = std::get_if<shell::stdout_bytes>(&*event)) out_ += chunk->bytes;
                if (auto* chunk = std::get_if<shell::stderr_bytes>(&*event)) err_ += chunk->bytes;
                if (auto* end = std::get_if<shell::process_exit>(&*event)) exit_ = *end;
                changed_.notify_all();
            }
        });
    }
    // A test that stops at a failed ASSERT leaves its host running, so this kills one whose exit
    // has not been seen. The join must follow: destroying a joinable std::thread terminates the
    // test program, and the reader still uses the mutex and the strings, which are destroyed
    // before it.
    ~host_run() {
        if (!finished()) (void)process_->process.kill();
        reader_.join();
    }

    pid_t pid() const { return process_->process.pid(); }
    void signal(int sig) { ::kill(pid(), sig); }  // the host alone, not the server's process group
    // Returns a copy taken under the lock, because the reader may be appending at that moment. Two
    // calls can therefore give different texts.
    std::string out() {
        std::lock_guard lock(mutex_);
        return out_;
    }
    std::string err() {
        std::lock_guard lock(mutex_);
        return err_;
    }
    // True once the reader has handled the exit event, which may be a moment after the process has
    // really ended.
    bool finished() {
        std::lock_guard lock(mutex_);
        return exit_.has_value();
    }
    // Searches the whole output so far, so text printed before the call counts too. An exit also
    // ends the wait, which spares a test the full limit when the host dies early; the second
    // search then tells whether the text came or the process just ended.
    bool wait_for_out(const std::string& needle, std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return out_.find(needle) != std::string::npos || exit_; }) &&
               out_.find(needle) != std::string::npos;
    }
    bool wait_for_err(const std::string& needle, std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return err_.find(needle) != std::string::npos || exit_; }) &&
               err_.find(needle) != std::string::npos;
    }
    // Empty when the limit passes without an exit. The result of the wait itself is not needed,
    // since exit_ holds the answer either way.
    std::optional<shell::process_exit> wait_exit(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, limit, [&] { return exit_.has_value(); });
        return exit_;
    }
    // The JSON of the probe's report for `check` (keys in any order), waiting for it.
    std::string report(const std::string& check, std::chrono::milliseconds limit = 20s) {
        // The key is matched as text with no space around the colon, so the probe has to write its
        // JSON in that compact form.
        std::string key = "\"check\":\"" + check + "\"";
        std::unique_lock lock(mutex_);
        std::string found;
        changed_.wait_for(lock, limit, [&] {
            // Scans from the start of the output at each wake-up, so a report printed before this
            // call is found, and of two reports for one check the earlier is returned. The 8 added
            // to `at` below is the length of "[probe] ".
            for (size_t at = out_.find("[probe] "); at != std::string::npos; at = out_.find("[probe] ", at + 1)) {
                size_t end = out_.find('\n', at);
                // A chunk may stop in the middle of a line. A line without its newline is left for
                // the next wake-up, as returning it now would hand the test half a report.
                if (end == std::string::npos) break;
                std::string line = out_.substr(at + 8, end - at - 8);
                if (line.find(key) != std::string::npos) {
                    found = line;
                    return true;
                }
            }
            // Reached when no line matched. An exit ends the wait here, after the search, so a
            // report printed just before the end is still returned.
            return exit_.has_value();
        });
        // Empty after a timeout or an exit without the report. Tests rely on this: most take an
        // empty text as failure, while the dialog test expects it.
        return found;
    }

private:
    std::optional<shell::spawned_process> process_;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string out_, err_;
    std::optional<shell::process_exit> exit_;
};

// The child of `parent` running `name` (WebKit's own processes are children too).
pid_t child_named(pid_t parent, const std::string& name) {
    // Tries 250 times with 20 ms between, so it gives up after at least 5 s and returns 0, which
    // is no child's pid. The retries are needed because the host may not have started its server
    // yet.
    for (int attempt = 0; attempt < 250; ++attempt) {
        for (const auto& entry : fs::directory_iterator("/proc")) {
            std::string pid = entry.path().filename();
            // Process folders in /proc have purely numeric names; the other entries are passed
            // over.
            if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
            std::string stat = read_file(entry.path() / "stat");
            // The stat line reads "pid (name) state ppid …", and the name may itself hold spaces
            // or parentheses. Taking the first "(" and the last ")" keeps such a name whole. An
            // empty or cut-off text fails the test below and is skipped.
            size_t open = stat.find('('), close = stat.rfind(')');
            if (open == std::string::npos || close == std::string::npos || close + 4 > stat.size()) continue;
            std::string comm = stat.substr(open + 1, close - open - 1);
            // From close + 2, the state letter, the next space comes just before the parent's pid.
            // In "42 (web) S 7 1" the ")" is at 7, the state at 9, the space at 10, and the number
            // read starts at 11: parent 7.
            pid_t ppid = static_cast<pid_t>(std::atol(stat.c_str() + stat.find(' ', close + 2) + 1));
            if (ppid == parent && comm == name) return static_cast<pid_t>(std::stol(pid));
        }
        std::this_thread::sleep_for(20ms);
    }
    return 0;
}

// The web processes under `host`, however deep (the engine may start them
// through a sandbox); "WebKitWebProcess" as the kernel shortens it.
std::vector<pid_t> web_processes_of(pid_t host) {
    // All processes are gathered first, because the climb below needs parents that the directory
    // listing may give after their children.
    std::map<pid_t, std::pair<pid_t, std::string>> processes;  // pid: parent, name
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::string pid = entry.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string stat = read_file(entry.path() / "stat");
        size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 > stat.size()) continue;
        pid_t ppid = static_cast<pid_t>(std::atol(stat.c_str() + stat.find(' ', close + 2) + 1));
        processes[static_cast<pid_t>(std::stol(pid))] = {ppid, stat.substr(open + 1, close - open - 1)};
    }
    std::vector<pid_t> found;
    for (const auto& [pid, facts] : processes) {
        // Linux keeps 15 characters of a process name, so the last "s" is missing. With the full
        // name nothing would match.
        if (facts.second != "WebKitWebProces") continue;
        // Climbs from parent to parent. With host 100, helper 110 and web process 120, the climb
        // for 120 starts at 110, moves to 100 and matches. It stops at pid 1 or at a parent
        // missing from the snapshot, so a host that is itself missing gives an empty list.
        for (pid_t up = facts.first; up > 1 && processes.count(up); up = processes[up].first)
            if (up == host) {
                found.push_back(pid);
                break;
            }
    }
    return found;
}

// The flat object under `key` in a report, as text ("" when there is none).
std::string nested(const std::string& report, const std::string& key) {
    // Looks for the key followed directly by "{", so a key whose value is null gives "". The
    // object ends at the first "}", which is why it must be flat: from
    // {"a":1,"again":{"reason":null}} the key "again" gives {"reason":null}.
    size_t at = report.find("\"" + key + "\":{");
    if (at == std::string::npos) return "";
    size_t open = report.find('{', at), close = report.find('}', open);
    return close == std::string::npos ? "" : report.substr(open, close - open + 1);
}

// True when each of the fields occurs somewhere in the text, at whatever depth and in any order.
// To check one inner object, cut it out with nested() first; otherwise a field of the outer object
// would satisfy the test.
bool says(const std::string& json, std::initializer_list<const char*> fields) {
    for (const char* field : fields)
        if (json.find(field) == std::string::npos) return false;
    return true;
}

struct render_check {
    bool background_ok = false;
    size_t light_pixels = 0;
};

// A page has rendered when light text shows on the dark page background.
render_check look_at(const screenshot& shot, rgb background) {
    render_check check;
    // A pixel near the lower left corner, third from the left and third from the bottom, stands
    // for the page background. In a window 940 high that is row 937.
    const rgb& corner = shot.at(2, shot.height - 3);
    // Each colour channel may differ by up to 12. For the page's green of 13, values from 1 to 25
    // pass.
    auto near = [](int a, int b) { return std::abs(a - b) <= 12; };
    check.background_ok = near(corner.r, background.r) && near(corner.g, background.g) && near(corner.b, background.b);
    // All three channels must exceed 160, so saturated colours such as pure red do not count as
    // light text, nor does the dark background.
    for (const auto& p : shot.pixels)
        if (p.r > 160 && p.g > 160 && p.b > 160) ++check.light_pixels;
    return check;
}

// The tests compare this line exactly, newline included. If the host's wording changes without
// this copy, the line stays in reports() and the counts of "[corvela] " come out one too high.
constexpr std::string_view cpu_painting_line =
    "[corvela] no GPU found: the pages are painted on the CPU (CORVELA_GPU=1 forces the GPU)\n";

// The host's standard error without its one line about painting.
std::string reports(std::string err) {
    // Removes one occurrence. A second painting line would remain and be counted with the host's
    // other reports, so the tests that expect an exact count would notice it.
    if (auto at = err.find(cpu_painting_line); at != std::string::npos) err.erase(at, cpu_painting_line.size());
    return err;
}

// The fixture gives each test its own display and scratch folder, and points the host to them
// through environment variables. A test first calls install(), then changes variables if it needs
// to, and creates its host_run last. That host_run is a local of the test body, so it is gone
// before the display and the folder are destroyed.
class HostWindow : public ::testing::Test {
protected:
    void SetUp() override {
        app_ = scratch_ / "app";
        // Nothing creates this nested path beforehand, which lets the first test check that the
        // host makes the missing parents of its data folder.
        data_home_ = scratch_ / "home" / "nested" / "share";
        record_ = scratch_ / "stand-in.txt";
        setenv("DISPLAY", display_.name().c_str(), 1);
        setenv("GDK_BACKEND", "x11", 1);
        setenv("GDK_SCALE", "1", 1);
        setenv("NO_AT_BRIDGE", "1", 1);
        setenv("HOME", (scratch_ / "home").c_str(), 1);
        setenv("XDG_DATA_HOME", data_home_.c_str(), 1);
        setenv("XDG_CACHE_HOME", (scratch_ / "cache").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (scratch_ / "config").c_str(), 1);
        setenv("CORVELA_STAND_IN_RECORD", record_.c_str(), 1);
        setenv("CORVELA_STAND_IN_MODE", "serve", 1);
        // Painted on the CPU, as on a machine without GPU, whatever this one has: the
        // host says so once, and the tests count the other lines apart from it.
        setenv("CORVELA_GPU", "0", 1);
    }
    fs::path data_folder() const { return data_home_ / "com.moltrey.corvela"; }

    // Whichever binary is passed, the host is installed as "corvela" and the server beside it as
    // "corvela-server", the path the host names when it finds none. Passing no server leaves that
    // place empty on purpose.
    void install(const fs::path& host, const std::optional<fs::path>& server) {
        install_program(host, app_ / "corvela");
        if (server) install_program(*server, app_ / "corvela-server");
    }

    // Waits until the window shows a rendered page; saves what it saw.
    render_check wait_for_render(const window_facts& window, const std::string& name, rgb background) {
        render_check check;
        screenshot shot;
        auto deadline = std::chrono::steady_clock::now() + 20s;
        // The body runs at least once, so there is a picture to save. The last one is saved on
        // success and on timeout alike, which leaves an image to look at when a test fails.
        do {
            shot = display_.capture(window);
            check = look_at(shot, background);
            // The same limit of 30 light pixels as in the tests' own expectations, so leaving the
            // loop here means that those expectations hold.
            if (check.background_ok && check.light_pixels >= 30) break;
            std::this_thread::sleep_for(250ms);
        } while (std::chrono::steady_clock::now() < deadline);
        shot.save_png(fs::path(CORVELA_SCREENSHOT_DIR) / (name + ".png"));
        return check;
    }

    xvfb_display display_;
    scratch_dir scratch_;
    fs::path app_, data_home_, record_;
};

const rgb page_background{0x0B, 0x0D, 0x12};

TEST_F(HostWindow, OpensTheMainWindowStartsTheServerAndEndsItWhenClosed) {
    install(CORVELA_HOST_BINARY, built("corvela-stand-in"));
    host_run host(app_ / "corvela");

    auto record = read_record(record_, 10s);
    ASSERT_TRUE(record) << host.err();
    EXPECT_EQ(record->arguments,
              (std::vector<std::string>{"--port", "8080", "--static", (app_ / "web").string(), "--data",
                                        data_folder().string(), "--exit-with-parent"}));
    EXPECT_TRUE(fs::is_directory(data_folder())) << "created with its missing parents";

    auto window = display_.wait_for_window("Corvela", 15s);
    ASSERT_TRUE(window) << host.err();
    EXPECT_EQ(window->width, 1600);
    EXPECT_EQ(window->height, 940);
    // Centred on the 1920 × 1080 screen: x is 160 and y is 70.
    EXPECT_EQ(window->x, (1920 - 1600) / 2);
    EXPECT_EQ(window->y, (1080 - 940) / 2);
    EXPECT_EQ(window->min_width, 1180);
    EXPECT_EQ(window->min_height, 720);
    EXPECT_TRUE(window->decorated);
    EXPECT_TRUE(display_.has_focus(window->id));

    auto render = wait_for_render(*window, "main-window", page_background);
    EXPECT_TRUE(render.background_ok) << "page background #0B0D12";
    EXPECT_GE(render.light_pixels, 30u) << "the entry page drew its text";

    // Echoed byte for byte, invalid bytes replaced, the split character whole.
    EXPECT_TRUE(host.wait_for_out("done\n", 5s));
    EXPECT_NE(host.out().find("stand-in ready\nbad " + fffd + fffd + " bytes\nsplit \xC3\xA9 done\n"), std::string::npos)
        << host.out();
    EXPECT_NE(host.err().find("stand-in warning\n"), std::string::npos);

    display_.request_close(window->id);
    auto exit = host.wait_exit(10s);
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->code, 0);
    EXPECT_FALSE(process_alive(record->pid)) << "closing the application ends the server";
    EXPECT_EQ(count_of(host.err(), cpu_painting_line), 1u) << host.err();
    // Together with the next check this says that, painting apart, the host's single report is the
    // one about the stopped server. Exit code 0 there shows that the server ended by itself and
    // was not killed.
    EXPECT_EQ(count_of(reports(host.err()), "[corvela] "), 1u) << host.err();
    EXPECT_EQ(count_of(host.err(), "[corvela] server stopped: exit code 0\n"), 1u) << "SIGTERM first:\n" << host.err();
}

TEST_F(HostWindow, OpensEvenWithoutAServerProgram) {
    install(CORVELA_HOST_BINARY, std::nullopt);
    host_run host(app_ / "corvela");
    auto window = display_.wait_for_window("Corvela", 15s);
    ASSERT_TRUE(window) << host.err();
    auto render = wait_for_render(*window, "no-server", page_background);
    EXPECT_GE(render.light_pixels, 30u);
    // Comparing the two positions checks that this message is the first of the host's own reports.
    // The count at the end of the test adds that it is also the only one.
    EXPECT_EQ(reports(host.err()).find("[corvela] local server failed to start: program not found: " +
                                       (app_ / "corvela-server").string() + "\n"),
              reports(host.err()).find("[corvela] "))
        << host.err();

    host.signal(SIGTERM);
    auto exit = host.wait_exit(10s);
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->code, 0);
    EXPECT_EQ(count_of(reports(host.err()), "[corvela] "), 1u) << "nothing killed or reported at exit:\n" << host.err();
}

TEST_F(HostWindow, ServerThatStopsByItselfIsReportedOnceAndTheWindowStays) {
    install(CORVELA_HOST_BINARY, built("corvela-stand-in"));
    setenv("CORVELA_STAND_IN_MODE", "exit:3", 1);
    host_run host(app_ / "corvela");
    EXPECT_TRUE(host.wait_for_err("[corvela] server stopped: exit code 3\n", 10s)) << host.err();
    auto window = display_.wait_for_window("Corvela", 15s);
    ASSERT_TRUE(window);
    EXPECT_FALSE(host.finished());

    display_.request_close(window->id);
    auto exit = host.wait_exit(10s);
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->code, 0);
    // Closing the window afterwards must not report the server a second time, so the earlier line
    // remains the only one.
    EXPECT_EQ(count_of(reports(host.err()), "[corvela] "), 1u) << host.err();
}

TEST_F(HostWindow, ASecondStartBringsTheFirstWindowForwardAndStartsNoServer) {
    install(CORVELA_HOST_BINARY, built("corvela-stand-in"));
    host_run first(app_ / "corvela");
    auto record = read_record(record_, 10s);
    ASSERT_TRUE(record) << first.err();
    auto window = display_.wait_for_window("Corvela", 15s);
    ASSERT_TRUE(window) << first.err();
    display_.focus_nothing();
    // Without this check the later focus test would prove nothing, as the window could simply have
    // kept its focus from the start.
    ASSERT_FALSE(display_.has_focus(window->id));
    // The first server has already written its record. With the file removed, its reappearance
    // would mean that another server had started.
    fs::remove(record_);

    {
        host_run second(app_ / "corvela");
        auto exit = second.wait_exit(10s);
        ASSERT_TRUE(exit) << "the second start must end by itself";
        EXPECT_EQ(exit->code, 0) << second.err();
        EXPECT_EQ(second.err(), "[corvela] already running: its window comes to the front\n");
    }
    auto deadline = std::chrono::steady_clock::now() + 5s;
    // The second process may end before the focus has moved, so the focus is polled for up to 5 s.
    while (!display_.has_focus(window->id) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(display_.has_focus(window->id)) << "the first window comes to the front";
    size_t main_windows = 0;
    // Adds 1 for each mapped window with the main title, since a bool counts as 0 or 1.
    for (const auto& shown : display_.windows()) main_windows += shown.title == "Corvela" && shown.mapped;
    EXPECT_EQ(main_windows, 1u);
    EXPECT_FALSE(fs::exists(record_)) << "no second server was started";
    EXPECT_TRUE(process_alive(record->pid));

    // A host that died without cleaning up leaves its socket, not its claim.
    first.signal(SIGKILL);
    ASSERT_TRUE(first.wait_exit(10s));
    deadline = std::chrono::steady_clock::now() + 5s;
    while (process_alive(record->pid) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
    // A precondition for the next start: the dead host's socket must still lie there, or the test
    // would not show that a leftover socket is no obstacle.
    ASSERT_TRUE(fs::exists(data_folder() / "instance.socket"));
    host_run again(app_ / "corvela");
    EXPECT_TRUE(read_record(record_, 10s)) << again.err();
    EXPECT_TRUE(display_.wait_for_window("Corvela", 15s)) << again.err();
    again.signal(SIGTERM);
    ASSERT_TRUE(again.wait_exit(10s));
    EXPECT_EQ(again.err().find("already running"), std::string::npos) << again.err();
}

// The bytes the probe page saves: every value, 300 000 of them.
std::string probe_file_bytes() {
    std::string bytes(300000, '\0');
    // 7 shares no factor with 256, so any 256 consecutive bytes hold every value once: 3, 10, 17
    // and so on, 255 at i = 36, then 6 at i = 37. The probe page must use the same formula,
    // because the test compares the saved file with this.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7 + 3) % 256);
    return bytes;
}

void write_text(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    // The stream is a temporary, so the file is closed when the statement ends and its content is
    // there for whatever reads it next.
    std::ofstream(file, std::ios::binary) << text;
}

TEST_F(HostWindow, PagesSaveFilesIntoDocumentsCorvelaAndOpenThatFolderOnly) {
    // A stand-in file manager, the desktop's default for folders: it writes down what it was asked to open.
    const fs::path opened = scratch_ / "opened.txt";
    const fs::path file_manager = scratch_ / "file-manager.sh";
    write_text(file_manager, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + opened.string() + "'\n");
    fs::permissions(file_manager, fs::perms::owner_all);
    // The desktop entry and the default for folders are written before the host starts, in the
    // data and config folders that SetUp put in the environment.
    write_text(data_home_ / "applications" / "corvela-test-files.desktop",
               "[Desktop Entry]\nType=Application\nName=Fichiers\nExec=" + file_manager.string() +
                   " %u\nMimeType=inode/directory;\n");
    write_text(scratch_ / "config" / "mimeapps.list",
               "[Default Applications]\ninode/directory=corvela-test-files.desktop\n");

    install(built("corvela-probe"), std::nullopt);
    host_run host(app_ / "corvela");
    const fs::path folder = scratch_ / "home" / "Documents" / "Corvela";

    std::string save = host.report("file-save");
    // Keys come in any order.
    EXPECT_NE(save.find("\"path\":\"" + (folder / "culte du dimanche.pdf").string() + "\""), std::string::npos)
        << save << host.err();
    EXPECT_NE(save.find("\"shown\":\"~/Documents/Corvela/culte du dimanche.pdf\""), std::string::npos) << save;
    EXPECT_NE(save.find("\"shown\":\"~/Documents/Corvela/culte du dimanche (2).pdf\""), std::string::npos) << save;
    EXPECT_NE(save.find("\"slash\":\"le nom contient une barre oblique\""), std::string::npos) << save;
    EXPECT_NE(save.find("\"garbled\":\"les données du fichier sont illisibles\""), std::string::npos) << save;
    // EXPECT_TRUE on the comparison, not EXPECT_EQ, so that a failure does not print 300 000 bytes
    // twice.
    EXPECT_TRUE(read_file(folder / "culte du dimanche.pdf") == probe_file_bytes()) << "the saved bytes differ";
    EXPECT_EQ(read_file(folder / "culte du dimanche (2).pdf"), "second");

    // A link with `download` goes to the same folder, beside the others, and the page is told.
    std::string download = host.report("file-download");
    EXPECT_NE(download.find("\"ok\":true"), std::string::npos) << download << host.err();
    EXPECT_NE(download.find("\"shown\":\"~/Documents/Corvela/culte du dimanche (3).pdf\""), std::string::npos)
        << download;
    EXPECT_EQ(read_file(folder / "culte du dimanche (3).pdf"), "engine download");

    std::string shown_folder = host.report("file-folder");
    EXPECT_NE(shown_folder.find("\"result\":null"), std::string::npos) << shown_folder;
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!fs::exists(opened) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
    // GIO hands a local folder over as a path or as its file:// address.
    std::string asked = read_file(opened);
    if (asked.rfind("file://", 0) == 0) asked.erase(0, 7);
    EXPECT_EQ(asked, folder.string() + "\n");

    // A set, because a directory is listed in no fixed order.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"culte du dimanche.pdf", "culte du dimanche (2).pdf",
                                            "culte du dimanche (3).pdf"}))
        << "nothing else, no temporary file";

    host.signal(SIGTERM);
    ASSERT_TRUE(host.wait_exit(10s));
}

// The probe's page reports each load; the first ends its own process through
// the host, the test kills the second's from outside. SIGKILL, as the
// system's memory killer would: the engine's script runtime catches SIGSEGV
// for its own use and shrugs off one sent with kill.
TEST_F(HostWindow, APageWhoseProcessEndsIsReloadedAndLearnsWhyOnce) {
    install(built("corvela-probe"), std::nullopt);
    setenv("CORVELA_PROBE_SCENARIO", "come-back", 1);
    host_run host(app_ / "corvela");

    std::string first = host.report("load-1");
    ASSERT_FALSE(first.empty()) << host.err();
    auto ended = std::chrono::steady_clock::now();
    EXPECT_NE(first.find("\"restarted\":false"), std::string::npos) << first;

    std::string second = host.report("load-2", 10s);
    ASSERT_FALSE(second.empty()) << host.err();
    EXPECT_LT(std::chrono::steady_clock::now() - ended, 3s) << "the first death is reloaded at once";
    EXPECT_TRUE(says(second, {"\"restarted\":true", "\"reason\":\"terminated\""})) << second;
    // The page asks twice after a reload. The outer fields hold the first answer and "again" the
    // second, which must no longer mention the restart.
    EXPECT_TRUE(says(nested(second, "again"), {"\"restarted\":false", "\"reason\":null"}))
        << "told once per reload: " << second;
    EXPECT_NE(host.err().find("[corvela] window main: page ended (terminated), reloading at once\n"), std::string::npos)
        << host.err();

    auto web = web_processes_of(host.pid());
    ASSERT_EQ(web.size(), 1u) << "one window, one web process";
    ASSERT_EQ(::kill(web[0], SIGKILL), 0);
    auto killed = std::chrono::steady_clock::now();
    std::string third = host.report("load-3", 15s);
    ASSERT_FALSE(third.empty()) << host.err();
    auto waited = std::chrono::steady_clock::now() - killed;
    // The clock starts just after the kill, and the host may notice the death slightly earlier.
    // The half second below 3 s leaves room for that.
    EXPECT_GE(waited, 2500ms) << "a second death within the minute waits 3 s";
    EXPECT_LT(waited, 6s);
    EXPECT_TRUE(says(third, {"\"restarted\":true", "\"reason\":\"crashed\""})) << third;
    EXPECT_NE(host.err().find("[corvela] window main: page ended (crashed), reloading in 3 s\n"), std::string::npos)
        << host.err();

    host.signal(SIGTERM);
    auto exit = host.wait_exit(10s);
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->code, 0);
}

TEST_F(HostWindow, APageBusyFor9SecondsIsLeftAloneAndOneStuckFor10IsReloaded) {
    install(built("corvela-probe"), std::nullopt);
    setenv("CORVELA_PROBE_SCENARIO", "stall", 1);
    host_run host(app_ / "corvela");

    std::string busy = host.report("busy-done", 30s);
    ASSERT_FALSE(busy.empty()) << "the busy page was not left alone:\n" << host.err();
    // The report of the busy phase serves as the start of the stuck one, so the bounds of 9 s and
    // 16 s below leave some slack around the 10 s limit.
    auto stuck = std::chrono::steady_clock::now();
    EXPECT_NE(busy.find("\"restarted\":false"), std::string::npos) << busy;

    std::string recovered = host.report("stall-recovered", 30s);
    ASSERT_FALSE(recovered.empty()) << host.err();
    auto waited = std::chrono::steady_clock::now() - stuck;
    EXPECT_GE(waited, 9s);
    EXPECT_LT(waited, 16s);
    EXPECT_TRUE(says(recovered, {"\"restarted\":true", "\"reason\":\"hung\""})) << recovered;
    EXPECT_EQ(count_of(host.err(), "[corvela] window main: page ended (hung), reloading at once\n"), 1u) << host.err();

    host.signal(SIGTERM);
    ASSERT_TRUE(host.wait_exit(10s));
}

TEST_F(HostWindow, APageWaitingOnAnOpenDialogIsNotTakenForHung) {
    install(built("corvela-probe"), std::nullopt);
    setenv("CORVELA_PROBE_SCENARIO", "dialog", 1);
    host_run host(app_ / "corvela");
    ASSERT_FALSE(host.report("dialog-asking").empty()) << host.err();
    // Here the report must not come, so a passing run spends the full 14 s waiting. That is longer
    // than the 10 s after which a stuck page is reloaded.
    EXPECT_TRUE(host.report("dialog-reloaded", 14s).empty()) << "reloaded while the dialog waited:\n" << host.err();
    EXPECT_EQ(host.err().find("page ended"), std::string::npos) << host.err();
    host.signal(SIGTERM);
    ASSERT_TRUE(host.wait_exit(10s));
}

struct server_kind {
    const char* name;
    fs::path program;
};

// GoogleTest uses this operator to print the parameter, so messages show the server's name.
std::ostream& operator<<(std::ostream& out, const server_kind& kind) { return out << kind.name; }

class HostWithServer : public HostWindow, public ::testing::WithParamInterface<server_kind> {
protected:
    void SetUp() override {
        // The skip returns from SetUp, and GoogleTest then leaves out the test body, so a missing
        // server binary does not count as a failure.
        if (!fs::exists(GetParam().program)) GTEST_SKIP() << "not built: " << GetParam().program;
        HostWindow::SetUp();
        // The real server serves web/ beside the host.
        fs::create_directories(app_);
        fs::copy(CORVELA_WEB_DIST, app_ / "web", fs::copy_options::recursive);
    }
    // Compares the text of the name; comparing the char pointers would not be reliable.
    bool stand_in() const { return std::string(GetParam().name) == "stand_in"; }
};

TEST_P(HostWithServer, PagesReachTheServerKeepTheirStorageAndOpenOneOutputWindow) {
    install(built("corvela-probe"), GetParam().program);
    // Both runs use the fixture's one scratch folder, so the second host finds the storage of the
    // first. The page's counters must therefore read 1 and then 2, which shows that the data
    // outlives the host.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        host_run host(app_ / "corvela");
        std::string marker = host.report("marker");
        EXPECT_NE(marker.find("\"origin\":\"corvela://localhost\""), std::string::npos) << marker << host.err();
        EXPECT_NE(marker.find("\"secure\":true"), std::string::npos) << marker;
        EXPECT_NE(marker.find("\"version\":\"" CORVELA_VERSION "\""), std::string::npos) << marker;
        // The tests paint on the CPU (CORVELA_GPU=0), and the page is told so.
        EXPECT_NE(marker.find("\"gpu\":false"), std::string::npos) << marker;

        std::string storage = host.report("storage");
        std::string count = std::to_string(run);
        EXPECT_NE(storage.find("\"localStorage\":" + count), std::string::npos) << storage;
        EXPECT_NE(storage.find("\"indexedDB\":" + count), std::string::npos) << storage;
        EXPECT_NE(storage.find("\"sessionStorage\":\"yes\""), std::string::npos) << storage;

        std::string http = host.report("http");
        EXPECT_NE(http.find("\"status\":200"), std::string::npos) << http;
        EXPECT_NE(http.find("\"port\":8080"), std::string::npos) << http;
        std::string websocket = host.report("websocket");
        EXPECT_NE(websocket.find("\"opened\":true"), std::string::npos) << websocket;
        EXPECT_NE(websocket.find(stand_in() ? "hello from the stand-in" : "welcome"), std::string::npos) << websocket;

        std::string broadcast = host.report("broadcast");
        EXPECT_NE(broadcast.find("\"received\":\"pong from peer\""), std::string::npos) << broadcast;

        std::string output = host.report("output");
        EXPECT_NE(output.find("\"first\":\"created\""), std::string::npos) << output;
        EXPECT_NE(output.find("\"second\":\"focused\""), std::string::npos) << output;
        EXPECT_NE(output.find("\"decorated\":false"), std::string::npos) << output;
        EXPECT_NE(output.find("\"focused\":true"), std::string::npos) << output;
        // The page's own account is checked against the X server: two requests, "created" and then
        // "focused", must leave exactly one output window.
        auto windows = display_.windows();
        int outputs = 0;
        for (const auto& w : windows) {
            if (w.title != "Corvela — Projection plein écran") continue;
            ++outputs;
            EXPECT_FALSE(w.decorated);
            EXPECT_EQ(w.width, 1280);
            EXPECT_EQ(w.height, 720);
            EXPECT_TRUE(display_.has_focus(w.id));
        }
        EXPECT_EQ(outputs, 1);

        std::string refusals = host.report("refusals");
        EXPECT_NE(refusals.find("\"fileAddress\":\"address not allowed: file:///etc/passwd\""), std::string::npos)
            << refusals;
        EXPECT_NE(refusals.find("\"unknownMethod\":\"unknown method: process.spawn\""), std::string::npos) << refusals;
        EXPECT_NE(refusals.find("\"badLabel\":\"invalid window label\""), std::string::npos) << refusals;
        EXPECT_NE(refusals.find("\"missingWindow\":\"no window labelled nowhere\""), std::string::npos) << refusals;
        EXPECT_FALSE(host.report("done").empty());

        // Ctrl+C takes the same way out as SIGTERM: the server is asked to stop and ends by itself.
        host.signal(run == 1 ? SIGTERM : SIGINT);
        // The exit must be complete before the loop goes on, or the next host would find this one
        // running and merely bring its window forward.
        auto exit = host.wait_exit(10s);
        ASSERT_TRUE(exit);
        EXPECT_EQ(exit->code, 0);
        EXPECT_EQ(count_of(host.err(), "[corvela] server stopped: exit code 0\n"), 1u) << host.err();
        EXPECT_EQ(host.out().find("\"check\":\"crash\""), std::string::npos) << host.out();
    }
}

TEST_P(HostWithServer, KillingTheHostEndsTheServer) {
    install(CORVELA_HOST_BINARY, GetParam().program);
    setenv("CORVELA_STAND_IN_MODE", "idle", 1);
    host_run host(app_ / "corvela");
    ASSERT_TRUE(display_.wait_for_window("Corvela", 15s));
    pid_t server = child_named(host.pid(), "corvela-server");
    ASSERT_NE(server, 0) << host.err();
    ASSERT_TRUE(process_alive(server));

    // SIGKILL gives the host no chance to stop its server, so the server has to notice the loss
    // itself. The host starts it with --exit-with-parent for that.
    host.signal(SIGKILL);
    ASSERT_TRUE(host.wait_exit(5s));
    auto deadline = std::chrono::steady_clock::now() + 2s;
    while (process_alive(server) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(process_alive(server)) << "the server outlived its host";
    // Cleans up after a failure, so that a surviving server does not disturb the tests that
    // follow.
    if (process_alive(server)) ::kill(server, SIGKILL);
}

// The names become the last part of the test names, as in
// Servers/HostWithServer.KillingTheHostEndsTheServer/real. GoogleTest requires them to be unique
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Servers, HostWithServer,
                         ::testing::Values(server_kind{"stand_in", built("corvela-stand-in")},
                                           server_kind{"real", CORVELA_SERVER_BINARY}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvela::testing
