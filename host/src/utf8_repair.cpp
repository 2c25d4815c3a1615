#include "utf8_repair.hpp"

namespace corvela::host {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

struct lead_info {
    int length;               // 0: not a lead byte
    unsigned char low, high;  // range of the second byte
};

lead_info classify(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
    if (lead == 0xE0) return {3, 0xA0, 0xBF};  // no overlong forms
    if (lead == 0xED) return {3, 0x80, 0x9F};  // no surrogates
    if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
    if (lead == 0xF0) return {4, 0x90, 0xBF};
    if (lead == 0xF4) return {4, 0x80, 0x8F};  // nothing past U+10FFFF
    if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
    return {0, 0, 0};
}

// Appends the repaired form of `data` to `out`; when `final` is false an
// incomplete character at the end is returned instead of replaced.
std::string decode(std::string_view data, bool final, std::string& out) {
    size_t i = 0;
    while (i < data.size()) {
        auto byte = static_cast<unsigned char>(data[i]);
        if (byte < 0x80) {
            out += data[i++];
            continue;
        }
        lead_info lead = classify(byte);
        if (lead.length == 0) {
            out += replacement;
            ++i;
            continue;
        }
        int good = 1;  // bytes of the sequence that fit so far
        bool complete = true;
        while (good < lead.length) {
            if (i + good >= data.size()) {
                complete = false;
                break;
            }
            auto next = static_cast<unsigned char>(data[i + good]);
            unsigned char low = good == 1 ? lead.low : 0x80;
            unsigned char high = good == 1 ? lead.high : 0xBF;
            if (next < low || next > high) break;
            ++good;
        }
        if (good == lead.length) {
            out.append(data.substr(i, lead.length));
            i += lead.length;
        } else if (!complete && !final) {
            return std::string(data.substr(i));
        } else {
            out += replacement;
            i += good;
        }
    }
    return {};
}

}  // namespace

std::string utf8_repair::feed(std::string_view bytes) {
    std::string out;
    if (held_.empty()) {
        held_ = decode(bytes, false, out);
    } else {
        std::string joined = std::move(held_);
        joined.append(bytes);
        held_ = decode(joined, false, out);
    }
    return out;
}

std::string utf8_repair::finish() {
    std::string out;
    decode(held_, true, out);
    held_.clear();
    return out;
}

std::string repair_utf8(std::string_view bytes) {
    std::string out;
    decode(bytes, true, out);
    return out;
}

}  // namespace corvela::host
