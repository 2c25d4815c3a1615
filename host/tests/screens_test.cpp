// Where the outputs go, without a display: the monitor model, the defaults for
// one, two and three monitors with the room on each, and the remembered choices.
#include "shell/screens.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace corvela::shell {
namespace {

namespace fs = std::filesystem;

// Every test monitor has its top edge at y 0, so x alone decides where it stands in the row.
monitor screen(std::string name, int x, int width = 1920, int height = 1080) {
    return {std::move(name), "", {x, 0, width, height}, 1, false};
}

// The default width of 1920 makes the neighbours touch: 0, 1920 and 3840 are the left edges. The
// tests below name the room's monitor by its index in these lists, so the order matters as much as
// the names.
const std::vector<monitor> one = {screen("eDP-1", 0)};
const std::vector<monitor> two = {screen("eDP-1", 0), screen("HDMI-1", 1920)};
const std::vector<monitor> three = {screen("eDP-1", 0), screen("HDMI-1", 1920), screen("DP-1", 3840)};

// Only default_choice is tried here, with nothing remembered. The kind of output, the monitors and
// the room's index are enough to settle the answer.
TEST(ScreenDefaults, ProjectionOnTheFirstOtherMonitorStageReturnOnTheNext) {
    struct row {
        const char* setup;
        const std::vector<monitor>* monitors;
        std::optional<size_t> room;
        std::string kind;
        // A monitor's name with true means fullscreen there; an empty name with false means an
        // ordinary window.
        screen_choice expected;
    };
    // The room's own monitor is passed over and the rest are taken in list order. With three
    // monitors and the room on index 1, main gets index 0 and stage gets index 2. With two, main
    // uses up the only other monitor, so stage stays a window. An unknown room excludes nothing,
    // and main then gets the first monitor.
    const std::vector<row> rows = {
        {"one monitor", &one, 0, "main", {"", false}},
        {"one monitor", &one, 0, "stage", {"", false}},
        {"two, room on the first", &two, 0, "main", {"HDMI-1", true}},
        {"two, room on the first", &two, 0, "stage", {"", false}},
        {"two, room on the second", &two, 1, "main", {"eDP-1", true}},
        {"two, room on the second", &two, 1, "stage", {"", false}},
        {"three, room on the first", &three, 0, "main", {"HDMI-1", true}},
        {"three, room on the first", &three, 0, "stage", {"DP-1", true}},
        {"three, room on the second", &three, 1, "main", {"eDP-1", true}},
        {"three, room on the second", &three, 1, "stage", {"DP-1", true}},
        {"three, room on the third", &three, 2, "main", {"eDP-1", true}},
        {"three, room on the third", &three, 2, "stage", {"HDMI-1", true}},
        {"three, room unknown", &three, std::nullopt, "main", {"eDP-1", true}},
        {"three, a streaming output", &three, 0, "stream", {"", false}},
        {"three, an unknown kind", &three, 0, "nothing", {"", false}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(default_choice(r.kind, *r.monitors, r.room), r.expected) << r.setup << ", " << r.kind;
}

// Adds the remembered choice on top of the defaults, and checks the index, the mode and the name
// reported as missing.
TEST(ScreenPlacement, FollowsTheChoiceAndFallsBackToAWindowOnTheRoomsMonitor) {
    struct row {
        const char* setup;
        const std::vector<monitor>* monitors;
        size_t room;
        std::string kind;
        // No value lets the default decide. That differs from a remembered empty name, which is a
        // choice of its own: a window on the room's monitor, even where the default would be
        // fullscreen elsewhere.
        std::optional<screen_choice> remembered;
        size_t on;
        bool fullscreen;
        // Filled only when the remembered name is not among the monitors; it then repeats that
        // name.
        std::string missing;
    };
    // A missing monitor does not bring the default back. With two monitors, the room on 0 and DP-1
    // remembered as fullscreen, the result is a window on index 0, not fullscreen on HDMI-1 as the
    // default would give.
    const std::vector<row> rows = {
        {"one monitor, default", &one, 0, "main", std::nullopt, 0, false, ""},
        {"two, default", &two, 0, "main", std::nullopt, 1, true, ""},
        {"two, room on the second, default", &two, 1, "main", std::nullopt, 0, true, ""},
        {"three, stage default", &three, 0, "stage", std::nullopt, 2, true, ""},
        {"three, remembered on the third", &three, 0, "main", screen_choice{"DP-1", true}, 2, true, ""},
        {"three, remembered as a window", &three, 1, "main", screen_choice{"", false}, 1, false, ""},
        {"three, remembered framed on a monitor", &three, 0, "stage", screen_choice{"HDMI-1", false}, 1, false, ""},
        {"two, remembered monitor missing", &two, 0, "main", screen_choice{"DP-1", true}, 0, false, "DP-1"},
        {"two, room on the second, remembered missing", &two, 1, "stage", screen_choice{"DP-1", true}, 1, false,
         "DP-1"},
        {"one, default choice's monitor gone", &one, 0, "main", screen_choice{"HDMI-1", true}, 0, false, "HDMI-1"},
    };
    for (const auto& r : rows) {
        placement placed = place_output(r.kind, *r.monitors, r.room, r.remembered);
        // Must stop the test here on failure, since the index is dereferenced from the next line
        // on.
        ASSERT_TRUE(placed.monitor) << r.setup;
        EXPECT_EQ(*placed.monitor, r.on) << r.setup;
        EXPECT_EQ(placed.fullscreen, r.fullscreen) << r.setup;
        EXPECT_EQ(placed.missing_screen, r.missing) << r.setup;
        // Whatever happens, the window's frame lies inside the monitor it goes to.
        const area& on = (*r.monitors)[*placed.monitor].geometry;
        // These bounds are checked for the fullscreen rows too, so the frame has to be usable even
        // when the window starts out covering the monitor.
        EXPECT_GE(placed.window.x, on.x) << r.setup;
        EXPECT_LE(placed.window.x + placed.window.width, on.x + on.width) << r.setup;
        EXPECT_GE(placed.window.y, on.y) << r.setup;
        EXPECT_LE(placed.window.y + placed.window.height, on.y + on.height) << r.setup;
    }
}

// The full size is 1280 by 720, and each side is cut to the monitor on its own. On HDMI-1 the
// margins are (1920 - 1280) / 2 = 320 and (1080 - 720) / 2 = 180, added to the monitor's origin.
// The narrow one loses only width: x stays at 100, while y is still 180.
TEST(ScreenPlacement, AWindowIsCentredAndNeverLargerThanItsMonitor) {
    struct row {
        shell::monitor on;
        area expected;
    };
    const std::vector<row> rows = {
        {screen("HDMI-1", 1920), {1920 + 320, 180, 1280, 720}},
        {screen("small", 0, 1024, 600), {0, 0, 1024, 600}},
        {screen("narrow", 100, 1000, 1080), {100, 180, 1000, 720}},
    };
    for (const auto& r : rows) {
        // A stream output with nothing remembered defaults to a window, so only the geometry is in
        // play.
        placement placed = place_output("stream", {r.on}, 0, std::nullopt);
        EXPECT_EQ(placed.window, r.expected) << r.on.name;
    }
}

// With an empty list there is no index to give and no area to centre in, but the window still gets
// its normal width.
TEST(ScreenPlacement, NoMonitorKnownLeavesTheWindowToGtk) {
    placement placed = place_output("main", {}, std::nullopt, std::nullopt);
    EXPECT_FALSE(placed.monitor);
    EXPECT_FALSE(placed.fullscreen);
    EXPECT_EQ(placed.window.width, output_window_width);
}

// The first half compares whole sets after text and parse, including an empty monitor name, which
// has to survive as an empty middle field.
TEST(ScreenChoices, RoundTripAndDamagedLinesSkipped) {
    screen_choices choices;
    choices.set("main", {"HDMI-1", true});
    choices.set("stage", {"DP-1", false});
    choices.set("stream", {"", false});
    auto again = screen_choices::parse(choices.text());
    EXPECT_EQ(again.all(), choices.all());

    // A line is kind, monitor and mode, separated by tabs. Each bad line is dropped alone and
    // parsing goes on, so the good line after the three bad ones is still read.
    auto damaged = screen_choices::parse("main\tHDMI-1\tfullscreen\n"
                                         "stage\tDP-1\n"              // a field short
                                         "chroma\tDP-2\tsideways\n"   // an unknown mode
                                         "\tDP-3\twindow\n"           // no kind
                                         "lower-third\t\twindow\n");
    // Two of the five lines remain. The empty monitor in the last one is valid, unlike the empty
    // kind in the line before it.
    EXPECT_EQ(damaged.all().size(), 2u);
    EXPECT_EQ(damaged.find("main"), (screen_choice{"HDMI-1", true}));
    EXPECT_EQ(damaged.find("lower-third"), (screen_choice{"", false}));
    EXPECT_FALSE(damaged.find("stage"));
}

// The scratch folder starts empty, so the first save also has to create the data folder.
TEST(ScreenChoices, SavedInTheFolderAndReadBack) {
    testing::scratch_dir scratch;
    fs::path file = scratch / "data" / "screens.tsv";
    EXPECT_TRUE(load_screen_choices(file).all().empty()) << "a missing file is no choices";
    screen_choices choices;
    choices.set("main", {"HDMI-1", true});
    ASSERT_TRUE(save_screen_choices(file, choices));
    // The second save goes over an existing file and must replace its contents, not add a second
    // line for main that could win or lose on reading.
    choices.set("main", {"DP-1", false});
    ASSERT_TRUE(save_screen_choices(file, choices));
    EXPECT_EQ(load_screen_choices(file).find("main"), (screen_choice{"DP-1", false}));
    // No temporary file may stay beside the saved one.
    EXPECT_FALSE(fs::exists(file.string() + ".new"));
}

}  // namespace
}  // namespace corvela::shell
