#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvela {

// The keys of a hosted room. The control key is random; the remote and view keys are
// derived from it and the room's key generation, the same way the pages derive them
// (web/live/rooms.ts), so that a browser holding the control link rebuilds every link.

enum class key_kind { control, remote, view };

// A key found valid: its kind, and the room's generation it was checked against (a
// remote or view key stops holding once the generation moves past it).
struct checked_key {
    key_kind kind;
    std::int64_t gen = 0;
};

// The derivation label shared with the pages (web/live/keyLabel.ts).
inline constexpr std::string_view room_key_label = "corvela-room-key-v1";

// "r_" or "v_" and the first 32 characters of the URL-safe Base64, unpadded, of
// HMAC-SHA-256(key = control key, message = label ":" role ":" gen).
std::string derive_key(std::string_view control_key, key_kind role, std::int64_t gen);

// "c_" and 32 URL-safe Base64 characters of 24 random bytes.
std::string make_control_key();
// 12 characters from [a-z0-9], uniformly drawn.
std::string make_room_id();
// Whether `id` has the form make_room_id gives.
bool is_room_id(std::string_view id);

// Keys are kept as their SHA-256 only: the keys are 192 random bits, no stretching needed.
using key_hash = std::array<unsigned char, 32>;
key_hash hash_key(std::string_view key);
// In constant time, so that a wrong key's timing says nothing of the right one.
bool same_hash(key_hash const& a, key_hash const& b);

// The kind a key's prefix announces, or none.
std::optional<key_kind> kind_of_key(std::string_view key);

// The kind of `key` when it is the room's key of that kind (by the room's hashes,
// compared in constant time), or none.
std::optional<key_kind> matching_kind(std::string_view key, key_hash const& control, key_hash const& remote,
                                      key_hash const& view);

}  // namespace corvela
