/*
 * Turns a Range header and a file size into the whole file, one inclusive span of bytes, or an
 * unsatisfiable result. Malformed headers, other units and lists of ranges fall back to the whole
 * file; only a well-formed range that selects nothing is unsatisfiable.
 */
#include "byte_range.hpp"

#include <charconv>
#include <optional>

namespace corvela {

namespace {

// Digits only, to the end of the text: a sign, trailing characters or a value over 64 bits gives
// none.
std::optional<std::uint64_t> number(std::string_view text) {
    std::uint64_t value = 0;
    if (text.empty()) return std::nullopt;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || ptr != text.data() + text.size()) return std::nullopt;
    return value;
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
    std::string_view const unit = "bytes=";
    if (header.substr(0, unit.size()) != unit) return whole;
    std::string_view ranges_text = trim(header.substr(unit.size()));
    if (ranges_text.find(',') != std::string_view::npos) return whole;
    auto const dash = ranges_text.find('-');
    if (dash == std::string_view::npos) return whole;
    std::string_view const first_text = trim(ranges_text.substr(0, dash));
    std::string_view const last_text = trim(ranges_text.substr(dash + 1));
    byte_range const unsatisfiable{byte_range::kind::unsatisfiable};

    if (first_text.empty()) {
        auto const suffix = number(last_text);
        if (!suffix) return whole;
        if (*suffix == 0 || size == 0) return unsatisfiable;
        // A suffix longer than the file means all of it. For 1000 bytes, "bytes=-200" gives 800 to
        // 999.
        std::uint64_t const length = std::min(*suffix, size);
        return {byte_range::kind::partial, size - length, size - 1};
    }
    auto const first = number(first_text);
    if (!first) return whole;
    // Avoids wrapping below zero on an empty file, which the check on first then rejects.
    std::uint64_t last = size == 0 ? 0 : size - 1;
    if (!last_text.empty()) {
        auto const parsed = number(last_text);
        if (!parsed || *parsed < *first) return whole;
        // An end past the file is clamped: "bytes=900-5000" of 1000 bytes gives 900 to 999.
        last = std::min(*parsed, last);
    }
    if (*first >= size) return unsatisfiable;
    return {byte_range::kind::partial, *first, last};
}

}  // namespace corvela
