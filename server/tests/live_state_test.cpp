/*
 * Checks the functions behind the live state: the default record, the steps of the stage timer,
 * cutting text to a length in UTF-16 units, and finding numbers that are not finite. The current
 * time is handed in as an argument, so no test reads a clock and the sums are exact. timer_step
 * returns the next timer, and a sequence of actions passes each result on to the following call.
 */
#include <limits>

#include <gtest/gtest.h>

#include "live/live_state.hpp"
#include "testdata.hpp"

namespace {

namespace json = boost::json;
using corvela::cut_utf16;
using corvela::timer_step;

// The pages start from the same record: both sides compare theirs with the shared file.
TEST(LiveState, DefaultRecordIsTheSharedOne) {
    json::value const defaults = corvela::testing::read_testdata("live-state-defaults.json");
    // The time comes from the same file as the expected state, so stamps derived from it can
    // match.
    std::int64_t const now = defaults.at("now").to_number<std::int64_t>();
    EXPECT_EQ(json::value(corvela::default_live_state(now)), defaults.at("state"));
}

TEST(TimerStep, StartStopAccumulatesAcrossRuns) {
    json::object timer = corvela::zero_stage_timer();
    std::int64_t const t = 1'700'000'000'000;
    timer = timer_step(timer, "start", t);
    timer = timer_step(timer, "stop", t + 1500);
    timer = timer_step(timer, "start", t + 5000);
    // Two runs, 1500 ms and 1000 ms, add up to 2500. The pause from t + 1500 to t + 5000 is not
    // counted.
    timer = timer_step(timer, "stop", t + 6000);
    EXPECT_EQ(json::value(timer), json::parse(R"({"running":false,"startedAt":null,"elapsedMs":2500})"));
}

TEST(TimerStep, ActionsFromEachState) {
    struct row {
        char const* timer;
        char const* action;
        char const* expected;
    };
    // Every action happens at time 1000, so a timer started at 100 gains 900 ms: 5 becomes 905,
    // and 0.5 becomes 900.5. Starting a running timer keeps its first start stamp, and a running
    // timer without a stamp is left unchanged by a stop.
    row const rows[] = {
        {R"({"running":true,"startedAt":100,"elapsedMs":5})", "start", R"({"running":true,"startedAt":100,"elapsedMs":5})"},
        {R"({"running":false,"startedAt":null,"elapsedMs":5})", "stop", R"({"running":false,"startedAt":null,"elapsedMs":5})"},
        {R"({"running":true,"startedAt":100,"elapsedMs":5})", "reset", R"({"running":false,"startedAt":null,"elapsedMs":0})"},
        {R"({"running":true,"startedAt":100,"elapsedMs":5})", "lap", R"({"running":false,"startedAt":null,"elapsedMs":905})"},
        {R"({"running":true,"startedAt":null,"elapsedMs":5})", "stop", R"({"running":true,"startedAt":null,"elapsedMs":5})"},
        // Stamps written by JavaScript may arrive as doubles; integral results stay integers.
        {R"({"running":true,"startedAt":100.0,"elapsedMs":0.5})", "stop", R"({"running":false,"startedAt":null,"elapsedMs":900.5})"},
        {R"({"running":true,"startedAt":100.0,"elapsedMs":0})", "stop", R"({"running":false,"startedAt":null,"elapsedMs":900})"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(std::string(r.timer) + " " + r.action);
        // JSON equality does not treat the double 900.0 as the integer 900, so the last row also
        // checks the kind of number.
        EXPECT_EQ(json::value(timer_step(json::parse(r.timer).as_object(), r.action, 1000)), json::parse(r.expected));
    }
}

TEST(CutUtf16, CountsCodeUnitsAndNeverSplitsAPair) {
    struct row {
        std::string text;
        std::size_t limit;
        std::string expected;
    };
    std::string const face = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units
    // The limit is a maximum, not a length to reach. "a" and the face need 3 units, so a limit of
    // 2 drops the whole face and leaves 1 unit; two faces need 4, so a limit of 3 keeps one.
    row const rows[] = {
        {"", 5, ""},
        {"abc", 3, "abc"},
        {"abcd", 3, "abc"},
        {"\xC3\xA9\xC3\xA9\xC3\xA9", 2, "\xC3\xA9\xC3\xA9"},  // é: 2 bytes, 1 unit
        {"\xE2\x82\xAC\xE2\x82\xAC", 1, "\xE2\x82\xAC"},      // €: 3 bytes, 1 unit
        {"a" + face, 2, "a"},
        {"a" + face, 3, "a" + face},
        {face + face, 3, face},
        {face, 0, ""},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.text + " / " + std::to_string(r.limit));
        EXPECT_EQ(cut_utf16(r.text, r.limit), r.expected);
    }
}

TEST(LiveState, OnlyFiniteNumbersFindsInfinityAnywhere) {
    struct row {
        char const* text;
        bool finite;
    };
    // A double ends near 1.8e308: 1.5e308 still fits, while 1e400 is read as infinity. The other
    // rows hide one inside nested objects and arrays, which the search has to enter.
    row const rows[] = {
        {R"({"updatedAt":1700000000000,"x":1.5e308,"y":-0.0,"z":[1,2,{"a":3}]})", true},
        {R"({"updatedAt":1e400})", false},
        {R"({"stage":{"timer":{"elapsedMs":-1e309}}})", false},
        {R"({"item":{"slides":[{"a":[1,2,1e999]}]}})", false},
        {R"([1e400])", false},
        {"18446744073709551616", true},  // past uint64: a finite double
    };
    for (auto const& r : rows) EXPECT_EQ(corvela::only_finite_numbers(json::parse(r.text)), r.finite) << r.text;
}

// Numbers the server computes are written too: a sum that overflows must not become infinity.
TEST(TimerStep, AnElapsedTimeThatOverflowsIsNeverInfinite) {
    // The time since the start is about 1.7e308, and adding the 1.7e308 already elapsed passes the
    // largest double. The infinite sum is replaced by 0.
    json::object const timer{{"running", true}, {"startedAt", -1.7e308}, {"elapsedMs", 1.7e308}};
    json::value const stopped = timer_step(timer, "stop", 1'700'000'000'000);
    EXPECT_TRUE(corvela::only_finite_numbers(stopped));
    EXPECT_EQ(stopped.at("elapsedMs"), 0);
    // JSON has no way to write NaN, so it becomes a plain 0 too.
    EXPECT_EQ(json::serialize(corvela::json_number(std::numeric_limits<double>::quiet_NaN())), "0");
}

}  // namespace
