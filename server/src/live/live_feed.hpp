#pragma once

#include <cstdint>
#include <string>

#include <boost/json.hpp>

namespace corvela {

// The flat record that integrations read (a Companion module, vMix and OBS titles): what
// is on air in a few plain fields, so that none of them needs to know the slide model.
// Every field is written here, from the kept state and the room's counts; the feed role
// on /ws, /api/live and its .json and .xml forms all carry this record.
//
//   title, kind          the item on air and its program slide's kind ("" for none)
//   index, count         the slide on air counted from 1 (0 for none), the item's slides
//   section, label       the slide's section, and its label (else the section's name)
//   text, nextText       the slide's lines joined with "\n"; a countdown's title
//   blackout, logo, dualLook, transition
//   message              the stage message
//   stopwatchRunning, stopwatchSeconds (whole seconds elapsed at `at`), at (server ms)
//   controlConnected     a control room is connected
struct feed_counts {
    bool control_connected = false;
};

boost::json::object feed_record(boost::json::object const& state, feed_counts counts, std::int64_t at);

// The record as vMix reads a JSON data source: one row, each field a column.
std::string feed_json_rows(boost::json::object const& record);

// The record as an XML document, one element per field, for XPath readers.
std::string feed_xml(boost::json::object const& record);

}  // namespace corvela
