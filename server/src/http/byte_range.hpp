#pragma once

#include <cstdint>
#include <string_view>

namespace corvela {

struct byte_range {
    enum class kind { whole, partial, unsatisfiable } type = kind::whole;
    std::uint64_t first = 0;  // inclusive
    std::uint64_t last = 0;   // inclusive
};

// Reads a Range header against a file of `size` bytes. One "bytes=" range (the unit in
// any case) is honoured (first-last, first-, -suffix); a header that does not parse, or
// asks for several ranges, gets the whole file, which a client must accept. A position
// too large for 64 bits is unsatisfiable: no file reaches it, and no client means it.
byte_range parse_byte_range(std::string_view header, std::uint64_t size);

}  // namespace corvela
