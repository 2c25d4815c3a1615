// Content types and first bytes of uploads: the sniffing reads only what it is given.

#include <cstdint>
#include <string>
#include <string_view>

#include "media/media_names.hpp"
#include "media/media_sniff.hpp"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string_view const input(reinterpret_cast<char const*>(data), size);
    // The same bytes serve as a Content-Type and as a file's head; a copy of exactly
    // their length lets ASan see a read past the end.
    std::string const head(input);
    if (auto const format = corvela::format_from_content_type(input)) {
        (void)corvela::bytes_match(*format, head);
        if (corvela::extension_of(*format).empty()) __builtin_trap();
    }
    for (auto format : {corvela::media_format::png, corvela::media_format::jpeg, corvela::media_format::webp,
                        corvela::media_format::gif, corvela::media_format::mp4, corvela::media_format::webm,
                        corvela::media_format::quicktime})
        (void)corvela::bytes_match(format, std::string_view(head).substr(0, corvela::sniff_length));
    (void)corvela::is_media_name(input);
    return 0;
}
