/*
 * Makes and recognises the names under which media are stored. Both functions rely on one layout,
 * 32 lowercase hex digits, a dot and what extension_of gives, so a change to one must be made in
 * the other. No folder is consulted: a name is distinct only by its random bits.
 */
#include "media/media_names.hpp"

#include <random>

namespace corvela {

std::string make_media_name(media_format format) {
    static constexpr char digits[] = "0123456789abcdef";
    std::random_device random;  // the kernel's generator on Linux
    std::string name;
    name.reserve(40);
    for (int i = 0; i < 4; ++i) {  // 4 × 32 random bits: 128 bits, 32 digits
        auto word = random();
        // Each pass takes the low byte, high digit first: 0x3a adds "3a".
        for (int j = 0; j < 4; ++j, word >>= 8) {
            name += digits[(word >> 4) & 0xf];
            name += digits[word & 0xf];
        }
    }
    name += '.';
    name += extension_of(format);
    return name;
}

bool is_media_name(std::string_view name) {
    // 34 is the digits, the dot and one more character; the size test also keeps name[32] and
    // substr(33) in range.
    if (name.size() < 34 || name[32] != '.') return false;
    for (std::size_t i = 0; i < 32; ++i)
        if (!((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'a' && name[i] <= 'f'))) return false;
    std::string_view const extension = name.substr(33);
    for (auto format : {media_format::png, media_format::jpeg, media_format::webp, media_format::gif,
                        media_format::mp4, media_format::webm, media_format::quicktime})
        if (extension == extension_of(format)) return true;
    return false;
}

}  // namespace corvela
