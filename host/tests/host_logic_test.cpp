// The host's logic without a window: text repair, log lines, the server's
// command line, folders, and the supervision of a stand-in server.
#include "host_options.hpp"
#include "log_lines.hpp"
#include "server.hpp"
#include "shell/page_health.hpp"
#include "shell/paths.hpp"
#include "support/test_support.hpp"
#include "utf8_repair.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

namespace corvela::host {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::count_of;

// U+FFFD written as UTF-8, the mark the repair puts in place of invalid bytes.
const std::string fffd = "\xEF\xBF\xBD";

// --- UTF-8 repair -----------------------------------------------------------

TEST(Utf8Repair, ReplacesEachMaximalInvalidSubpart) {
    struct row {
        std::string in, out;
    };
    // The count of marks follows from how far a sequence fits. ED allows a second byte up to 9F,
    // so in ED A0 80 the lead is replaced alone and the other two bytes follow as strays: three
    // marks. In E2 80 "x" two bytes fit before the "x" breaks the sequence, so they share one
    // mark. The literals are split before a letter such as "b" because a hex escape would take it
    // in as another digit.
    const std::vector<row> rows = {
        {"plain ascii", "plain ascii"},
        {"Projection \xC3\xA9 \xE2\x80\x94 \xF0\x9F\x8E\xB5", "Projection \xC3\xA9 \xE2\x80\x94 \xF0\x9F\x8E\xB5"},
        {"a\xFF" "b", "a" + fffd + "b"},
        {"\x80\x80", fffd + fffd},                       // lone continuation bytes
        {"\xC0\xAF", fffd + fffd},                       // overlong '/'
        {"\xE0\x80\xAF", fffd + fffd + fffd},            // overlong three-byte form
        {"\xED\xA0\x80", fffd + fffd + fffd},            // a UTF-16 surrogate
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // past U+10FFFF
        {"\xE2\x80" "x", fffd + "x"},                    // truncated, then ASCII: one replacement
        {"\xF0\x9F\x8E", fffd},                          // truncated at the end
    };
    for (const auto& [in, out] : rows) EXPECT_EQ(repair_utf8(in), out) << "input bytes: " << in.size();
}

TEST(Utf8Repair, KeepsCharactersSplitAcrossChunksWhole) {
    for (std::string character : {"\xC3\xA9", "\xE2\x80\x94", "\xF0\x9F\x8E\xB5"}) {
        // Cuts at each place inside the character: a four-byte one is split after 1, 2 and 3
        // bytes. The first feed holds the cut part back and the second joins it to the rest.
        for (size_t cut = 1; cut < character.size(); ++cut) {
            utf8_repair stream;
            std::string text = stream.feed("x" + character.substr(0, cut));
            text += stream.feed(character.substr(cut) + "y");
            text += stream.finish();
            EXPECT_EQ(text, "x" + character + "y") << "cut after byte " << cut;
        }
    }
}

TEST(Utf8Repair, ReplacesACharacterLeftOpenWhenTheStreamEnds) {
    utf8_repair stream;
    // The two open bytes are held, not shown. finish() turns them into a single mark and clears
    // them, so calling it again gives nothing.
    EXPECT_EQ(stream.feed("end \xE2\x80"), "end ");
    EXPECT_EQ(stream.finish(), fffd);
    EXPECT_EQ(stream.finish(), "");
    // A held prefix that the next chunk proves wrong is replaced, and the new byte kept.
    utf8_repair other;
    std::string text = other.feed("\xC3");
    // "A" lies outside the range for a second byte, so the held C3 becomes one mark and decoding
    // starts afresh at the "A".
    text += other.feed("A");
    EXPECT_EQ(text, fffd + "A");
}

// --- log lines and the command line -----------------------------------------

TEST(LogLines, WriteTheStatusAndErrorAfterThePrefix) {
    EXPECT_EQ(failed_to_start_line("program not found: /opt/corvela/corvela-server"),
              "[corvela] local server failed to start: program not found: /opt/corvela/corvela-server\n");
    struct row {
        shell::process_exit exit;
        std::string line;
    };
    // Each exit is written as code, then signal, and either may be absent. The row with both shows
    // the joining comma, and the row with neither shows the fallback text.
    const std::vector<row> rows = {
        {{0, std::nullopt}, "[corvela] server stopped: exit code 0\n"},
        {{3, std::nullopt}, "[corvela] server stopped: exit code 3\n"},
        {{std::nullopt, SIGKILL}, "[corvela] server stopped: signal 9 (SIGKILL)\n"},
        {{1, SIGTERM}, "[corvela] server stopped: exit code 1, signal 15 (SIGTERM)\n"},
        {{std::nullopt, std::nullopt}, "[corvela] server stopped: unknown exit status\n"},
    };
    for (const auto& [exit, line] : rows) EXPECT_EQ(server_stopped_line(exit), line);

    EXPECT_EQ(page_lost_line("main", "crashed", 0ms), "[corvela] window main: page ended (crashed), reloading at once\n");
    // An exact number of seconds must not be rounded up: (3000 + 999) / 1000 is still 3.
    EXPECT_EQ(page_lost_line("output-main", "hung", 3s),
              "[corvela] window output-main: page ended (hung), reloading in 3 s\n");
    EXPECT_EQ(page_lost_line("main", "memory", 2500ms), "[corvela] window main: page ended (memory), reloading in 3 s\n");
}

TEST(HostArguments, AutomationOnlyWhenAskedAndNothingElseAccepted) {
    EXPECT_FALSE(parse_host_arguments({}).value().automation);
    EXPECT_TRUE(parse_host_arguments({"--automation"}).value().automation);
    // In the second list the first word is valid and the last is not, so the error names the last
    // word in both cases.
    for (std::vector<std::string> arguments : {std::vector<std::string>{"--automaton"}, {"--automation", "extra"}}) {
        auto parsed = parse_host_arguments(arguments);
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error_text(), "unknown argument: " + arguments.back());
    }
}

TEST(ServerArguments, AreTheSevenInOrderWithPathsAsText) {
    EXPECT_EQ(server_arguments("/opt/corvela/web", "/home/ana/.local/share/com.moltrey.corvela"),
              (std::vector<std::string>{"--port", "8080", "--static", "/opt/corvela/web", "--data",
                                        "/home/ana/.local/share/com.moltrey.corvela", "--exit-with-parent"}));
    // A path element that is not valid text is replaced, not dropped.
    auto arguments = server_arguments("/opt/caf\xE9/web", "/d");
    // Index 3 is the value after --static. E9 opens a three-byte character, but the slash cannot
    // continue it, so one byte is replaced and the slash survives.
    EXPECT_EQ(arguments[3], "/opt/caf" + fffd + "/web");
}

TEST(Folders, FollowTheXdgVariablesAndFallBackToHome) {
    std::map<std::string, std::string> env;
    // The lookup holds `env` by reference and is given while the map is still empty. The results
    // below therefore depend on the variables being read when a folder is asked for, not when
    // `folders` is built.
    shell::paths folders("com.moltrey.corvela", [&](const char* name) -> const char* {
        auto found = env.find(name);
        return found == env.end() ? nullptr : found->second.c_str();
    });
    env = {{"HOME", "/home/ana"}};
    EXPECT_EQ(folders.app_data_dir().value(), "/home/ana/.local/share/com.moltrey.corvela");
    EXPECT_EQ(folders.app_cache_dir().value(), "/home/ana/.cache/com.moltrey.corvela");
    env = {{"HOME", "/home/ana"}, {"XDG_DATA_HOME", "/data"}};
    EXPECT_EQ(folders.app_data_dir().value(), "/data/com.moltrey.corvela");
    // A relative XDG_DATA_HOME is treated as if it were not set, so the folder under the home is
    // expected again.
    env = {{"HOME", "/home/ana"}, {"XDG_DATA_HOME", "relative/ignored"}};
    EXPECT_EQ(folders.app_data_dir().value(), "/home/ana/.local/share/com.moltrey.corvela");
}

// --- supervision with the stand-in ------------------------------------------

// Remembers every write in order, as the host's two streams would see them.
class recording_console {
public:
    // Both functions keep a pointer to this recorder, so it must outlive the echo task that writes
    // through them.
    console sink() {
        return {[this](std::string_view text) { add("out", text); }, [this](std::string_view text) { add("err", text); }};
    }
    std::string stream(const std::string& name) {
        // The tests read the streams while the echo task may still be adding to them, so reads and
        // writes share the lock.
        std::lock_guard lock(mutex_);
        std::string joined;
        for (const auto& [where, text] : writes_)
            if (where == name) joined += text;
        return joined;
    }

private:
    void add(const char* where, std::string_view text) {
        std::lock_guard lock(mutex_);
        writes_.emplace_back(where, std::string(text));
    }
    std::mutex mutex_;
    std::vector<std::pair<std::string, std::string>> writes_;
};

class Supervision : public ::testing::Test {
protected:
    void SetUp() override {
        program_dir_ = scratch_ / "app";
        fs::create_directories(program_dir_);
        record_ = scratch_ / "record.txt";
        setenv("CORVELA_STAND_IN_RECORD", record_.c_str(), 1);
        setenv("CORVELA_STAND_IN_MODE", "idle", 1);  // idle: no port taken
        // Several levels that do not exist yet, so a start must create the parents too.
        data_dir_ = scratch_ / "share" / "nested" / "com.moltrey.corvela";
    }
    // Members are destroyed in reverse order, console_ before runtime_. Stopping the server and
    // waiting here lets the echo task finish while its recorder still exists.
    void TearDown() override {
        stop_server(slot_);
        runtime_.wait_idle(5s);
        unsetenv("CORVELA_STAND_IN_RECORD");
        unsetenv("CORVELA_STAND_IN_MODE");
    }
    // The copy takes the name that start_server asks for, in the folder that facility_ was built
    // with. Without this call the program is not found.
    void install_stand_in() { testing::install_program(testing::built("corvela-stand-in"), program_dir_ / "corvela-server"); }

    shell::result<void> start() {
        // The callbacks read the members when start_server calls them, so a test must set
        // resource_dir_ before start().
        server_launch launch{[this]() -> shell::result<fs::path> { return resource_dir_; },
                             [this]() -> shell::result<fs::path> { return data_dir_; }, facility_, runtime_,
                             console_.sink()};
        return start_server(slot_, launch);
    }
    bool has_handle() {
        std::lock_guard lock(slot_.mutex);
        return slot_.process.has_value();
    }

    // Declared first because facility_ takes its path from it during construction. It is also
    // destroyed last, after the objects that use the folder.
    testing::scratch_dir scratch_;
    fs::path program_dir_, record_, data_dir_;
    // Kept as a result rather than a path, so that a test can put an error here and make this step
    // fail.
    shell::result<fs::path> resource_dir_ = fs::path();
    shell::process_facility facility_{scratch_ / "app"};
    shell::task_runtime runtime_;
    recording_console console_;
    server slot_;
};

TEST_F(Supervision, StartsWithTheSevenArgumentsAndEchoesOutputUntilStopped) {
    install_stand_in();
    resource_dir_ = program_dir_;
    ASSERT_TRUE(start());
    EXPECT_TRUE(has_handle());
    EXPECT_TRUE(fs::is_directory(data_dir_)) << "the data folder and its parents are created";

    auto record = testing::read_record(record_, 5s);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->arguments,
              (std::vector<std::string>{"--port", "8080", "--static", (program_dir_ / "web").string(), "--data",
                                        data_dir_.string(), "--exit-with-parent"}));

    // Wait for the last piece of output before killing.
    for (int i = 0; i < 250 && console_.stream("out").find("done") == std::string::npos; ++i)
        std::this_thread::sleep_for(20ms);
    // Compared whole, so a chunk echoed twice, or a character broken at a chunk's edge, would show
    // as a difference.
    EXPECT_EQ(console_.stream("out"), "stand-in ready\nbad " + fffd + fffd + " bytes\nsplit \xC3\xA9 done\n");
    EXPECT_EQ(console_.stream("err"), "stand-in warning\n");

    stop_server(slot_);
    EXPECT_FALSE(has_handle());
    // stop_server waits for the process, not for the echo task. The last output and the exit line
    // are certain to be recorded only when the runtime is idle.
    ASSERT_TRUE(runtime_.wait_idle(5s));
    EXPECT_EQ(console_.stream("out").substr(console_.stream("out").find("done\n")), "done\nstand-in stopping\n")
        << "its own last words come before its end";
    // Exit code 0 shows that the server ended by its own handling of SIGTERM; ended by the signal
    // itself, the line would name signal 15.
    EXPECT_EQ(console_.stream("err"), "stand-in warning\n[corvela] server stopped: exit code 0\n");
    EXPECT_FALSE(testing::process_alive(record->pid));
}

TEST_F(Supervision, StopAsksWithSigtermAndKillsOnlyAServerThatStaysAfterTheGrace) {
    install_stand_in();
    resource_dir_ = program_dir_;
    struct row {
        const char* mode;
        std::string line;
        std::chrono::milliseconds at_least, at_most;
    };
    // The first two modes must end well inside the 2000 ms grace. The third ignores SIGTERM, so
    // stop_server waits the whole grace before it kills; the bounds of 1900 and 3000 ms leave room
    // around that for timing.
    const std::vector<row> rows = {
        {"idle", "[corvela] server stopped: exit code 0\n", 0ms, 1000ms},
        {"idle:default-sigterm", "[corvela] server stopped: signal 15 (SIGTERM)\n", 0ms, 1000ms},
        {"idle:ignore-sigterm", "[corvela] server stopped: signal 9 (SIGKILL)\n", 1900ms, 3000ms},
    };
    for (const auto& [mode, line, at_least, at_most] : rows) {
        SCOPED_TRACE(mode);
        // Removes the last row's record, which would otherwise be read in place of the new one and
        // give the pid of a process already gone.
        fs::remove(record_);
        setenv("CORVELA_STAND_IN_MODE", mode, 1);
        // A recorder for this row alone, so the exact comparison at the end sees no lines from
        // earlier rows. The wait for an idle runtime comes before it goes out of scope.
        recording_console console;
        server_launch launch{[this]() -> shell::result<fs::path> { return resource_dir_; },
                             [this]() -> shell::result<fs::path> { return data_dir_; }, facility_, runtime_,
                             console.sink()};
        ASSERT_TRUE(start_server(slot_, launch));
        auto record = testing::read_record(record_, 5s);
        ASSERT_TRUE(record);
        // Its handlers are in place once it has written its last line.
        for (int i = 0; i < 250 && console.stream("out").find("done") == std::string::npos; ++i)
            std::this_thread::sleep_for(20ms);

        auto begin = std::chrono::steady_clock::now();
        stop_server(slot_);
        auto took = std::chrono::steady_clock::now() - begin;
        EXPECT_GE(took, at_least);
        EXPECT_LE(took, at_most);
        ASSERT_TRUE(runtime_.wait_idle(5s));
        EXPECT_FALSE(testing::process_alive(record->pid));
        EXPECT_EQ(console.stream("err"), "stand-in warning\n" + line);
    }
}

TEST_F(Supervision, ServerThatStopsByItselfIsReportedOnceAndNotKilledOrRestarted) {
    install_stand_in();
    resource_dir_ = program_dir_;
    setenv("CORVELA_STAND_IN_MODE", "exit:3", 1);
    ASSERT_TRUE(start());
    // An idle runtime means that the event stream has ended and the echo task has written the exit
    // line.
    ASSERT_TRUE(runtime_.wait_idle(5s));
    EXPECT_EQ(count_of(console_.stream("err"), "[corvela] server stopped: exit code 3\n"), 1u);
    EXPECT_TRUE(has_handle()) << "the handle stays until the exit event";

    fs::remove(record_);
    stop_server(slot_);  // kills a process that has ended: ignored
    EXPECT_FALSE(has_handle());
    runtime_.wait_idle(1s);
    EXPECT_EQ(console_.stream("err"), "stand-in warning\n[corvela] server stopped: exit code 3\n");
    // Leaves a late restart some time to show itself before the file is looked for.
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(fs::exists(record_)) << "never restarted";
}

TEST_F(Supervision, ServerKilledByASignalReportsTheSignal) {
    install_stand_in();
    resource_dir_ = program_dir_;
    setenv("CORVELA_STAND_IN_MODE", "signal:15", 1);
    ASSERT_TRUE(start());
    ASSERT_TRUE(runtime_.wait_idle(5s));
    // A process ended by a signal has no exit code, so the status starts with the signal and has
    // no comma.
    EXPECT_EQ(count_of(console_.stream("err"), "[corvela] server stopped: signal 15 (SIGTERM)\n"), 1u);
}

TEST_F(Supervision, ExistingDataFolderIsUsedUnchanged) {
    install_stand_in();
    resource_dir_ = program_dir_;
    fs::create_directories(data_dir_);
    // The temporary stream closes the file at the end of this statement, so the time read next is
    // the final one.
    std::ofstream(data_dir_ / "media.db") << "kept";
    auto before = fs::last_write_time(data_dir_ / "media.db");
    ASSERT_TRUE(start());
    auto record = testing::read_record(record_, 5s);
    ASSERT_TRUE(record);
    // Index 5 is the value after --data: the port and static pairs take 0 to 3, and --data itself
    // is 4.
    EXPECT_EQ(record->arguments.at(5), data_dir_.string());
    EXPECT_EQ(testing::read_file(data_dir_ / "media.db"), "kept");
    EXPECT_EQ(fs::last_write_time(data_dir_ / "media.db"), before);
    EXPECT_EQ(count_of(console_.stream("err"), "failed to start"), 0u);
}

TEST_F(Supervision, EachFailedStepWritesOneLineAndLeavesNoHandle) {
    struct row {
        const char* name;
        std::function<void()> arrange;
        std::string expected_line;
    };
    // The rows stop start_server at different steps: finding the program, spawning it, creating
    // the data folder and resolving the resource folder. An empty expected line stands for a
    // message whose ending comes from the system.
    const std::vector<row> rows = {
        {"no program beside the host", [] {},
         "[corvela] local server failed to start: program not found: " + (program_dir_ / "corvela-server").string() +
             "\n"},
        {"program not executable",
         [&] {
             std::ofstream(program_dir_ / "corvela-server") << "#!/bin/sh\n";
             // The file exists but has no execute permission, so it is found and the failure comes
             // later, from the spawn.
             fs::permissions(program_dir_ / "corvela-server", fs::perms::owner_read | fs::perms::owner_write);
         },
         "[corvela] local server failed to start: cannot start " + (program_dir_ / "corvela-server").string() +
             ": Permission denied\n"},
        {"data folder not creatable",
         [&] {
             install_stand_in();
             // A plain file named "share" sits where the first missing parent of the data folder
             // would go, so that folder cannot be created.
             std::ofstream(scratch_ / "share") << "a file where a folder should be";
         },
         ""},
        {"resource folder unresolvable",
         [&] {
             install_stand_in();
             resource_dir_ = shell::error{"cannot resolve the executable's path: No such file or directory"};
         },
         "[corvela] local server failed to start: cannot resolve the executable's path: No such file or directory\n"},
    };
    for (const auto& [name, arrange, expected_line] : rows) {
        SCOPED_TRACE(name);
        // Undoes what the last row arranged: its program, the file that blocked "share" and the
        // resource error. This has to come before arrange(), which sets up one new fault in an
        // otherwise working layout.
        fs::remove_all(program_dir_);
        fs::create_directories(program_dir_);
        fs::remove_all(scratch_ / "share");
        resource_dir_ = program_dir_;
        recording_console console;
        arrange();
        server_launch launch{[this]() { return resource_dir_; },
                             [this]() -> shell::result<fs::path> { return data_dir_; }, facility_, runtime_,
                             console.sink()};
        EXPECT_FALSE(start_server(slot_, launch));
        EXPECT_FALSE(has_handle());
        std::string err = console.stream("err");
        EXPECT_EQ(count_of(err, "\n"), 1u) << err;
        // Finding the text at position 0 makes this a check of the line's beginning; the path and
        // the system's message after it are left open.
        if (expected_line.empty())
            EXPECT_EQ(err.rfind("[corvela] local server failed to start: cannot create the data folder ", 0), 0u) << err;
        else
            EXPECT_EQ(err, expected_line);
        EXPECT_FALSE(fs::exists(record_)) << "the program must not have run";
        stop_server(slot_);  // nothing to kill
        // Stopping with an empty slot must write nothing, so the stream still holds the single
        // failure line.
        EXPECT_EQ(console.stream("err"), err);
    }
}

// --- the pages' health ------------------------------------------------------

TEST(ReloadBackoff, ReloadsAtOnceThenEvery3SecondsThenEvery30ForAPageThatKeepsDying) {
    // The pairs sit at the edges of each range: the first death reloads at once, the second to the
    // fourth wait 3 s, and from the fifth on it is 30 s.
    const std::vector<std::pair<int, std::chrono::milliseconds>> by_count = {
        {1, 0ms}, {2, 3s}, {4, 3s}, {5, 30s}, {100, 30s}};
    for (const auto& [deaths, delay] : by_count) EXPECT_EQ(shell::reload_delay(deaths), delay) << deaths << " deaths";

    struct row {
        const char* name;
        std::vector<std::chrono::milliseconds> deaths;  // when each death happens
        std::vector<std::chrono::milliseconds> delays;  // the wait each one gets
    };
    // In the crash loop each death comes 100 ms after the reload: 3200 ms is 100 + 3000 + 100. At
    // 9.4 s five deaths lie within the minute, so the wait is 30 s. At 69.6 s only those at 39.5
    // and 69.6 s are left, which makes two and brings back 3 s. In the second row the deaths are
    // more than a minute apart, so each counts as a first.
    const std::vector<row> rows = {
        // Each death soon after its reload: the fifth within the minute waits longer, and the
        // deaths that leave the minute behind bring the shorter wait back.
        {"crash loop", {0ms, 100ms, 3200ms, 6300ms, 9400ms, 39500ms, 69600ms},
         {0ms, 3s, 3s, 3s, 30s, 30s, 3s}},
        {"a death now and then", {0ms, 61s, 130s}, {0ms, 0ms, 0ms}},
    };
    for (const auto& [name, deaths, delays] : rows) {
        SCOPED_TRACE(name);
        shell::reload_backoff backoff;
        // Times are made up and passed in, so the test covers more than two minutes without
        // sleeping.
        const auto start = shell::watch_clock::time_point{} + 1h;
        for (size_t i = 0; i < deaths.size(); ++i)
            EXPECT_EQ(backoff.on_death(start + deaths[i]), delays[i]) << "death " << i + 1;
    }
}

// A page on a timeline, ticked every 500 ms as the window's watch does: it
// answers a ping at once, or when the busy stretch it fell into ends.
struct page_timeline {
    std::chrono::milliseconds busy_from = 1h, busy_until = 1h;  // busy_until == 1h: never answers again
    // One hour lies past the 90 s that the test plays through, so a page with these defaults is
    // never hidden.
    std::chrono::milliseconds hidden_from = 1h, hidden_until = 1h;
};

// When the pulse calls the page hung, if it does within `span`.
std::optional<std::chrono::milliseconds> hung_at(const page_timeline& page, std::chrono::milliseconds span) {
    // The first value is the pause before the next ping, the second how long a ping may stay
    // unanswered.
    shell::page_pulse pulse(2s, 10s);
    const auto start = shell::watch_clock::time_point{} + 1h;
    pulse.restart(start);
    std::optional<std::pair<unsigned, std::chrono::milliseconds>> answer;  // id, when it arrives
    for (auto t = 0ms; t <= span; t += 500ms) {
        // An answer is delivered at the start of a later tick. One sent at 2 s arrives at 2.5 s,
        // and the next ping leaves 2 s after that, at 4.5 s.
        if (answer && answer->second <= t) {
            pulse.answered(answer->first, start + t);
            answer.reset();
        }
        bool hidden = t >= page.hidden_from && t < page.hidden_until;
        auto step = pulse.tick(start + t, !hidden);
        if (step == shell::page_pulse::step::hung) return t;
        if (step != shell::page_pulse::step::ping) continue;
        bool busy = t >= page.busy_from && t < page.busy_until;
        // A busy page answers when its busy stretch ends. If it has no end, no answer is stored
        // and the pulse goes on waiting for this ping.
        if (!busy)
            answer.emplace(pulse.ping_id(), t);
        else if (page.busy_until != 1h)
            answer.emplace(pulse.ping_id(), page.busy_until);
    }
    return std::nullopt;
}

TEST(PagePulse, CallsAPageHungAfter10SecondsWithoutAnAnswerAndOnlyThen) {
    struct row {
        const char* name;
        page_timeline page;
        std::optional<std::chrono::milliseconds> earliest, latest;  // none: never hung
    };
    // Stuck from 5 s, the page still answers the ping of 4.5 s, and the next one leaves at 7 s
    // with no answer, so the limit is reached at 17 s. In the hidden row the ten seconds count
    // from the return to view at 40 s, which puts the verdict near 50 s.
    const std::vector<row> rows = {
        {"answers every ping", {}, std::nullopt, std::nullopt},
        // Pings leave at 2, 4.5, 7 and 9.5 s. Busy from the one at 9.5 s, 2 s after the last
        // answer: 11 s since that answer, but 9 s since the ping.
        {"busy for 9 s", {.busy_from = 9500ms, .busy_until = 18500ms}, std::nullopt, std::nullopt},
        {"stuck from 5 s", {.busy_from = 5s}, 15s, 17s},
        {"stuck from 5 s while hidden until 40 s", {.busy_from = 5s, .hidden_from = 5s, .hidden_until = 40s}, 49s, 51s},
    };
    for (const auto& [name, page, earliest, latest] : rows) {
        SCOPED_TRACE(name);
        auto at = hung_at(page, 90s);
        // Without an earliest time the page must not be called hung at all during the run.
        if (!earliest) {
            EXPECT_FALSE(at) << "called hung at " << at->count() << " ms";
            continue;
        }
        ASSERT_TRUE(at);
        EXPECT_GE(*at, *earliest);
        EXPECT_LE(*at, *latest);
    }
}

TEST(PagePulse, AnAnswerFromThePageThatWentDoesNotCountForTheNextOne) {
    shell::page_pulse pulse(2s, 10s);
    const auto start = shell::watch_clock::time_point{} + 1h;
    pulse.restart(start);
    ASSERT_EQ(pulse.tick(start + 2s, true), shell::page_pulse::step::ping);
    unsigned old_ping = pulse.ping_id();
    pulse.restart(start + 3s);  // the page was reloaded
    ASSERT_EQ(pulse.tick(start + 5s, true), shell::page_pulse::step::ping);
    // The answer carries the id of the ping sent before the reload. If it counted, the ping of 5 s
    // would be settled and the page would not be called hung at 15 s.
    pulse.answered(old_ping, start + 6s);
    // 9.5 s after the new ping is still within the limit; the next tick, exactly 10 s after it, is
    // not.
    EXPECT_EQ(pulse.tick(start + 14500ms, true), shell::page_pulse::step::wait);
    EXPECT_EQ(pulse.tick(start + 15s, true), shell::page_pulse::step::hung);
    EXPECT_EQ(pulse.tick(start + 30s, true), shell::page_pulse::step::wait) << "hung once, until the next restart";
}

// --- the child-process facility ---------------------------------------------

TEST(ProcessFacility, EndsTheStreamWhenTheProgramExitsEvenIfItsChildHoldsThePipes) {
    testing::scratch_dir scratch;
    shell::process_facility facility(scratch.path());
    // The background sleep inherits stdout and stderr and outlives the shell.
    auto started = facility.spawn("/bin/sh", {"-c", "sleep 3 & echo first; echo second >&2; exit 4"});
    ASSERT_TRUE(started);
    auto begin = std::chrono::steady_clock::now();
    std::string out, err;
    std::optional<shell::process_exit> exit;
    bool output_after_exit = false;
    while (auto event = started.value().events.next()) {
        if (auto* chunk = std::get_if<shell::stdout_bytes>(&*event)) {
            out += chunk->bytes;
            // Sets the flag if output turns up once an exit has been seen, and the flag stays set
            // for the check after the loop.
            output_after_exit |= exit.has_value();
        } else if (auto* chunk = std::get_if<shell::stderr_bytes>(&*event)) {
            err += chunk->bytes;
            output_after_exit |= exit.has_value();
        } else if (auto* end = std::get_if<shell::process_exit>(&*event)) {
            exit = *end;
        }
    }
    // The background sleep keeps the pipes open for 3 s, so a stream that waited for them to close
    // would take longer than this bound.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 2s);
    EXPECT_EQ(out, "first\n");
    EXPECT_EQ(err, "second\n");
    ASSERT_TRUE(exit);
    // Comparing the optional with 4 also fails when there is no code, so no separate check for a
    // value is needed.
    EXPECT_EQ(exit->code, 4);
    EXPECT_FALSE(exit->signal);
    EXPECT_FALSE(output_after_exit) << "termination comes after all output";
    // Reaped: its pid may be reused, so it is not signalled again.
    EXPECT_FALSE(started.value().process.kill());
    ::kill(-started.value().process.pid(), SIGKILL);  // the leftover sleep
}

TEST(ProcessFacility, KillReachesWhatTheProgramStarted) {
    testing::scratch_dir scratch;
    shell::process_facility facility(scratch.path());
    // The shell prints the pid of its background sleep and then waits for it, so both processes
    // are still running when the kill arrives.
    auto started = facility.spawn("/bin/sh", {"-c", "sleep 30 & echo $!; wait"});
    ASSERT_TRUE(started);
    auto& events = started.value().events;
    auto first = events.next();
    // Checked before the pid is read, since std::get throws on another kind of event.
    ASSERT_TRUE(first && std::holds_alternative<shell::stdout_bytes>(*first));
    // stoi stops at the line feed that echo adds after the number.
    pid_t grandchild = std::stoi(std::get<shell::stdout_bytes>(*first).bytes);
    ASSERT_TRUE(started.value().process.kill());
    std::optional<shell::process_exit> exit;
    while (auto event = events.next())
        if (auto* end = std::get_if<shell::process_exit>(&*event)) exit = *end;
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->signal, SIGKILL);
    // The sleep is the shell's child, not this test's, so the test cannot wait for it directly. It
    // polls for up to 100 times 20 ms, about 2 s, far less than the 30 s the sleep would last by
    // itself.
    for (int i = 0; i < 100 && testing::process_alive(grandchild); ++i) std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(testing::process_alive(grandchild));
}

}  // namespace
}  // namespace corvela::host
