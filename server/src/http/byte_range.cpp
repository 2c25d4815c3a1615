/*
 * Turns a Range header into inclusive positions clamped to the file, or into whole or
 * unsatisfiable. The text is cut after the unit and at the first dash, and number sorts each side
 * into invalid, too large or a value. Malformed text gives the whole file; a well-formed range
 * that starts past the end is unsatisfiable.
 */
#include "http/byte_range.hpp"

#include <algorithm>
#include <charconv>

#include "http/ascii_case.hpp"

namespace corvela {

namespace {

// A position: digits only. One too large for 64 bits is past the end of any file.
struct position {
    enum class kind { invalid, too_large, value } type = kind::invalid;
    std::uint64_t value = 0;
};

position number(std::string_view text) {
    std::uint64_t value = 0;
    if (text.empty()) return {};
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Checked before the overflow: from_chars consumes every digit even when the value does not
    // fit, so twenty nines are too large while twenty nines and an x are invalid.
    if (ptr != text.data() + text.size()) return {};
    if (ec == std::errc::result_out_of_range) return {position::kind::too_large};
    if (ec != std::errc{}) return {};
    return {position::kind::value, value};
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

byte_range parse_byte_range(std::string_view header, std::uint64_t size) {
    byte_range const whole{};
    header = trim(header);
    // The unit is case-insensitive, as every token of HTTP.
    std::string_view const unit = "bytes=";
    if (!equals_ignoring_case(header.substr(0, unit.size()), unit)) return whole;
    std::string_view ranges_text = trim(header.substr(unit.size()));
    if (ranges_text.find(',') != std::string_view::npos) return whole;
    auto const dash = ranges_text.find('-');
    if (dash == std::string_view::npos) return whole;
    std::string_view const first_text = trim(ranges_text.substr(0, dash));
    std::string_view const last_text = trim(ranges_text.substr(dash + 1));
    byte_range const unsatisfiable{byte_range::kind::unsatisfiable};

    if (first_text.empty()) {
        auto const suffix = number(last_text);
        if (suffix.type == position::kind::invalid) return whole;
        if (suffix.type == position::kind::too_large) return unsatisfiable;
        if (suffix.value == 0 || size == 0) return unsatisfiable;
        // For -500, a file of 2000 bytes gives 1500 to 1999, and one of 300 gives 0 to 299.
        std::uint64_t const length = std::min(suffix.value, size);
        return {byte_range::kind::partial, size - length, size - 1};
    }
    auto const first = number(first_text);
    if (first.type == position::kind::invalid) return whole;
    if (first.type == position::kind::too_large) return unsatisfiable;
    // An empty file gets 0 instead of a wrapped size - 1; the check of first against size below
    // then turns it away.
    std::uint64_t last = size == 0 ? 0 : size - 1;
    if (!last_text.empty()) {
        auto const parsed = number(last_text);
        if (parsed.type == position::kind::invalid) return whole;
        if (parsed.type == position::kind::too_large) return unsatisfiable;
        // Compared before clamping: 3000-4000 on 2000 bytes must reach the unsatisfiable case
        // below, whereas a last already clamped to 1999 would look reversed and return the whole
        // file.
        if (parsed.value < first.value) return whole;
        last = std::min(parsed.value, last);
    }
    if (first.value >= size) return unsatisfiable;
    return {byte_range::kind::partial, first.value, last};
}

}  // namespace corvela
