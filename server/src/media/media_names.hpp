#pragma once

#include <string>
#include <string_view>

#include "media/media_sniff.hpp"

namespace corvela {

// A fresh stored name: 32 random hex digits and the format's extension. The client's
// own file name is never used.
std::string make_media_name(media_format format);

// Whether `name` has the form make_media_name gives (so a /media/ path needs no decoding).
bool is_media_name(std::string_view name);

}  // namespace corvela
