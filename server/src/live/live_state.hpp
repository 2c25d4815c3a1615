#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <boost/json.hpp>

namespace corvela {

// Milliseconds since the Unix epoch from the server's clock.
std::int64_t now_ms();

// A full LiveState with every default, stamped `updated_at`.
boost::json::object default_live_state(std::int64_t updated_at);

// The zero StageTimer: stopped, never started, nothing elapsed.
boost::json::object zero_stage_timer();

// The next StageTimer for "start", "reset" or any other action (which stops).
// An unchanged timer comes back as an equal copy.
boost::json::object timer_step(boost::json::object const& timer, std::string_view action, std::int64_t now);

// The longest prefix of UTF-8 `text` that is at most `max_units` UTF-16 code units,
// so an astral character is kept whole or dropped, never split.
std::string cut_utf16(std::string_view text, std::size_t max_units);

// Stores an integral millisecond count as an integer and anything else as a double,
// so that stamps read back the way the pages wrote them. JSON has no infinity or NaN:
// a sum that overflowed is stored as 0 rather than written as a token pages reject.
boost::json::value json_number(double value);

// False when a number anywhere in `value` is infinite or NaN. The parser reads 1e400 as
// infinity, which the serialiser would write as a bare token that JSON.parse refuses.
bool only_finite_numbers(boost::json::value const& value);

// Reads a JSON number of any kind; `fallback` for anything that is not a number.
double number_or(boost::json::value const* value, double fallback);

}  // namespace corvela
