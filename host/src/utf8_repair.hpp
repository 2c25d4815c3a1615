// Turns a stream of bytes into valid UTF-8, one chunk at a time: each invalid
// sequence becomes U+FFFD (one per maximal invalid subpart, as the Unicode
// standard recommends) and everything valid passes through unchanged. A
// character split across two chunks is kept whole, not replaced twice.
#pragma once

#include <string>
#include <string_view>

namespace corvela::host {

class utf8_repair {
public:
    // The valid text of `bytes`, holding back an incomplete final character.
    std::string feed(std::string_view bytes);
    // What is still held back, replaced: the stream ended inside a character.
    std::string finish();

private:
    std::string held_;
};

// The whole of `bytes` as valid UTF-8.
std::string repair_utf8(std::string_view bytes);

}  // namespace corvela::host
