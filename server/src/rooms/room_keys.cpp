/*
 * Makes, derives and checks room keys, keeping no state of its own. A random control key is the
 * source: HMAC over a role and a generation number turns it into the remote and view keys, so
 * raising the generation changes both and leaves the control key alone. Checking goes from a key's
 * prefix to the one stored hash it must equal.
 */
#include "rooms/room_keys.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <stdexcept>

namespace corvela {

namespace {

// Each 3 bytes become 4 characters, and a tail of 1 or 2 bytes becomes 2 or 3, without padding. So
// 24 bytes give 32 characters and 32 bytes give 43.
std::string base64_url(unsigned char const* bytes, std::size_t size) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    out.reserve((size * 4 + 2) / 3);
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        unsigned const v = (unsigned(bytes[i]) << 16) | (unsigned(bytes[i + 1]) << 8) | bytes[i + 2];
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    if (size - i == 1) {
        unsigned const v = unsigned(bytes[i]) << 16;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
    } else if (size - i == 2) {
        unsigned const v = (unsigned(bytes[i]) << 16) | (unsigned(bytes[i + 1]) << 8);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
    }
    return out;
}

void random_bytes(unsigned char* out, std::size_t size) {
    // A room without good randomness would be open to anyone: stop rather than go on.
    if (RAND_bytes(out, static_cast<int>(size)) != 1) throw std::runtime_error("RAND_bytes a échoué");
}

// These words go into the derivation message and their first letter into the key's prefix, so
// changing one changes the keys derived with it.
std::string_view role_text(key_kind role) {
    switch (role) {
        case key_kind::control: return "control";
        case key_kind::remote: return "remote";
        case key_kind::view: return "view";
    }
    return "";
}

}  // namespace

std::string derive_key(std::string_view control_key, key_kind role, std::int64_t gen) {
    // For a remote key at generation 3 the message is "corvela-room-key-v1:remote:3".
    std::string message(room_key_label);
    message += ':';
    message += role_text(role);
    message += ':';
    message += std::to_string(gen);
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int mac_size = 0;
    HMAC(EVP_sha256(), control_key.data(), static_cast<int>(control_key.size()),
         reinterpret_cast<unsigned char const*>(message.data()), message.size(), mac, &mac_size);
    std::string key(1, role_text(role)[0]);
    key += '_';
    // The 43 characters of the 32-byte MAC are cut to 32, which keeps 192 bits, as many as the
    // control key has.
    key += base64_url(mac, mac_size).substr(0, 32);
    return key;
}

std::string make_control_key() {
    unsigned char bytes[24];
    random_bytes(bytes, sizeof bytes);
    return "c_" + base64_url(bytes, sizeof bytes);
}

std::string make_room_id() {
    static constexpr std::string_view alphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string id;
    // Each round draws 16 bytes for 12 places, so up to four can be rejected before another draw
    // is needed.
    while (id.size() < 12) {
        unsigned char bytes[16];
        random_bytes(bytes, sizeof bytes);
        for (unsigned char b : bytes) {
            // 252 = 7 × 36: the bytes above would favour the first letters.
            if (b >= 252 || id.size() == 12) continue;
            id += alphabet[b % 36];
        }
    }
    return id;
}

bool is_room_id(std::string_view id) {
    if (id.size() != 12) return false;
    for (char c : id)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

// The whole key is hashed, prefix included, both when storing and when checking.
key_hash hash_key(std::string_view key) {
    key_hash hash{};
    SHA256(reinterpret_cast<unsigned char const*>(key.data()), key.size(), hash.data());
    return hash;
}

bool same_hash(key_hash const& a, key_hash const& b) { return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0; }

std::optional<key_kind> kind_of_key(std::string_view key) {
    if (key.starts_with("c_")) return key_kind::control;
    if (key.starts_with("r_")) return key_kind::remote;
    if (key.starts_with("v_")) return key_kind::view;
    return std::nullopt;
}

// The prefix only chooses which hash to compare with. Putting "c_" in front of a remote key's
// characters gains nothing, since the altered text is hashed and must equal the control hash.
std::optional<key_kind> matching_kind(std::string_view key, key_hash const& control, key_hash const& remote,
                                      key_hash const& view) {
    auto const kind = kind_of_key(key);
    if (!kind) return std::nullopt;
    key_hash const* expected = &control;
    if (*kind == key_kind::remote) expected = &remote;
    if (*kind == key_kind::view) expected = &view;
    if (!same_hash(hash_key(key), *expected)) return std::nullopt;
    return kind;
}

}  // namespace corvela
