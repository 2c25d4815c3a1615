// Range headers against files of any size: a partial answer always lies inside the file.

#include <cstdint>
#include <cstring>
#include <string_view>

#include "http/byte_range.hpp"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    // The first eight bytes give the file's size, the rest is the header.
    std::uint64_t file_size = 0;
    std::size_t const taken = size < sizeof file_size ? size : sizeof file_size;
    std::memcpy(&file_size, data, taken);
    if (file_size & 1) file_size %= 4096;  // small files too, where the edges are
    std::string_view const header(reinterpret_cast<char const*>(data) + taken, size - taken);

    auto const range = corvela::parse_byte_range(header, file_size);
    if (range.type == corvela::byte_range::kind::partial) {
        if (range.first > range.last || range.last >= file_size) __builtin_trap();
    }
    return 0;
}
