#pragma once

#include <string_view>

namespace corvela {

// Whether two texts are equal when ASCII letters are compared without case, as HTTP
// tokens are. Beast's iequals reads one character past the end of both texts when
// their cases differ, which a header at the very end of a buffer does not survive.
constexpr bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

}  // namespace corvela
