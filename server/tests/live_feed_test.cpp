/*
 * Checks how the live state becomes a feed for other programs: feed_record flattens a state into
 * one record of plain values, and feed_json_rows and feed_xml write such a record out. The states
 * come from state_with, which lays a small JSON patch over the default state, so a row spells out
 * just the fields it depends on. The record's time is passed in as a fixed constant, which makes
 * the stopwatch results exact. The format test builds its own record by hand, so a change in
 * feed_record does not disturb it.
 */
#include <gtest/gtest.h>

#include "live/live_feed.hpp"
#include "live/live_state.hpp"

namespace {

namespace json = boost::json;
using corvela::feed_record;

// The stopwatch rows are worked out from this time: it lies 60 s after the start stamp of the
// running row and 30 s before the one that starts in the future. Changing it changes the seconds
// they expect.
constexpr std::int64_t at = 1'700'000'060'000;

// The default state with `patch` laid over it, as a control page would publish it.
json::object state_with(char const* patch) {
    json::object state = corvela::default_live_state(1);
    // Kept in a named value because as_object() returns a reference into it, which the loop below
    // walks.
    json::value const fields = json::parse(patch);
    // The overlay is one level deep: a patched field replaces the whole default value. A row that
    // sets "stage" for its message therefore has to give the timer as well.
    for (auto const& [name, value] : fields.as_object()) state[name] = value;
    return state;
}

TEST(FeedRecord, FieldsFromATableOfStates) {
    struct row {
        char const* name;
        char const* patch;
        bool control;
        char const* expected;  // the record's fields that this row looks at
    };
    // The state counts slides from 0 and the record from 1, so index 1 reads as 2 and the cleared
    // state's -1 as 0. Stopwatch time is rounded down to whole seconds: 60000 ms since the start
    // plus 2500 ms already elapsed is 62500, read as 62, and 125999 reads as 125. A start 30 s
    // ahead would give -30000 ms and counts as 0.
    row const rows[] = {
        {"nothing on air", "{}", false,
         R"({"title":"","kind":"","index":0,"count":0,"section":"","label":"","text":"","nextText":"",
             "blackout":false,"logo":false,"dualLook":true,"transition":"fade","message":"",
             "stopwatchRunning":false,"stopwatchSeconds":0,"controlConnected":false})"},
        {"a song's second slide, its lines joined",
         R"({"program":{"id":"b","kind":"song","section":"chorus","label":"Refrain 1","text":{"lines":["Grâce","infinie"]}},
             "next":{"id":"c","kind":"song","section":"verse","label":"","text":{"lines":["Ô Dieu"]}},
             "item":{"id":"s","title":"Grâce infinie","slides":[{},{},{}]},"index":1})",
         true,
         R"({"title":"Grâce infinie","kind":"song","index":2,"count":3,"section":"chorus","label":"Refrain 1",
             "text":"Grâce\ninfinie","nextText":"Ô Dieu","controlConnected":true})"},
        {"a slide without a label takes its section's name",
         R"({"program":{"kind":"scripture","section":"scripture","label":"","text":{"lines":["Car Dieu a tant aimé"]}},
             "item":{"title":"Jean 3:16","slides":[{}]},"index":0})",
         false, R"({"kind":"scripture","label":"Verset","index":1,"count":1})"},
        {"a countdown reads as its title",
         R"({"program":{"kind":"countdown","section":"countdown","label":"","title":"Début du culte","text":{"lines":[]}},
             "item":{"title":"Attente","slides":[{}]},"index":0})",
         false, R"({"kind":"countdown","text":"Début du culte","label":"Compte à rebours"})"},
        {"cleared: the slide count stays, nothing is on air",
         R"({"program":null,"item":{"title":"Grâce infinie","slides":[{},{}]},"index":-1})", false,
         R"({"title":"Grâce infinie","index":0,"count":2,"text":""})"},
        {"the switches and the stage message",
         R"({"blackout":true,"logo":true,"dualLook":false,"transition":"cut","stage":{"message":"Fin dans 5 min",
             "timer":{"running":false,"startedAt":null,"elapsedMs":0}}})",
         false, R"({"blackout":true,"logo":true,"dualLook":false,"transition":"cut","message":"Fin dans 5 min"})"},
        {"a running stopwatch counts to the record's time",
         R"({"stage":{"message":"","timer":{"running":true,"startedAt":1700000000000,"elapsedMs":2500}}})", false,
         R"({"stopwatchRunning":true,"stopwatchSeconds":62})"},
        {"a stopped stopwatch keeps its time",
         R"({"stage":{"message":"","timer":{"running":false,"startedAt":null,"elapsedMs":125999}}})", false,
         R"({"stopwatchRunning":false,"stopwatchSeconds":125})"},
        {"a start in the record's future counts no time",
         R"({"stage":{"message":"","timer":{"running":true,"startedAt":1700000090000,"elapsedMs":0}}})", false,
         R"({"stopwatchSeconds":0})"},
        {"malformed fields read as their defaults",
         R"({"program":{"kind":3,"text":{"lines":["a",7,"b"]}},"item":{"title":null,"slides":"x"},"index":"1",
             "blackout":"yes","stage":[]})",
         false, R"({"kind":"","text":"a\nb","title":"","count":0,"index":0,"blackout":false,"message":""})"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.name);
        json::object const record = feed_record(state_with(r.patch), {r.control}, at);
        // No row lists the record's own time, so it is checked here for all of them.
        EXPECT_EQ(record.at("at"), at);
        json::value const expected = json::parse(r.expected);
        for (auto const& [name, value] : expected.as_object()) {
            // Must come before at(), which throws on a missing key. A failed ASSERT leaves the
            // test, so the later rows are not run.
            ASSERT_TRUE(record.contains(name)) << name;
            EXPECT_EQ(record.at(name), value) << name;
        }
    }
}

TEST(FeedRecord, EveryFieldIsAPlainValue) {
    // Integrations map columns: no field may nest.
    json::object const record = feed_record(
        state_with(R"({"program":{"kind":"song","section":"verse","label":"1","text":{"lines":["x"]}},"index":0})"),
        {true}, at);
    // The 16 fields listed in the "nothing on air" row above, plus "at". A field added to the
    // record has to be counted here.
    EXPECT_EQ(record.size(), 17u);
    // is_structured() is true for arrays and objects, so strings, numbers, booleans and null pass.
    for (auto const& [name, value] : record) EXPECT_FALSE(value.is_structured()) << name;
}

TEST(FeedFormats, JsonIsOneRowAndXmlEscapesWhatItMust) {
    json::object const record{{"text", "Il a dit \"Viens\" & <vois>\nl'été 🙏"}, {"index", 2}, {"logo", true}};

    // Parsed back rather than compared as text, so spacing and the choice of escapes are free as
    // long as the values survive.
    json::value const rows = json::parse(corvela::feed_json_rows(record));
    ASSERT_TRUE(rows.is_array());
    ASSERT_EQ(rows.as_array().size(), 1u);
    EXPECT_EQ(rows.as_array()[0], json::value(record));

    std::string const xml = corvela::feed_xml(record);
    EXPECT_TRUE(xml.starts_with(R"(<?xml version="1.0" encoding="UTF-8"?>)")) << xml;
    // The line break has to come out as a character reference and both kinds of quote as entities,
    // while é and the emoji stay as they are.
    EXPECT_NE(xml.find("<text>Il a dit &quot;Viens&quot; &amp; &lt;vois&gt;&#10;l&apos;été 🙏</text>"), std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<index>2</index>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<logo>true</logo>"), std::string::npos) << xml;
    // XML 1.0 has no other control character, not even as a reference.
    EXPECT_NE(corvela::feed_xml({{"text", std::string("a\x01\x1f" "b\tc")}}).find("<text>ab&#9;c</text>"),
              std::string::npos);
}

}  // namespace
