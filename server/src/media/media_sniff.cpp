/*
 * Ties an upload to one of the accepted formats from two separate sources: the type its header
 * announces and the bytes it really starts with. A caller turns the Content-Type into a
 * media_format first, then hands that format to bytes_match with the head of the file. The same
 * format later picks the extension of the stored name. Nothing here keeps state or touches a file.
 */
#include "media/media_sniff.hpp"

#include <algorithm>
#include <cctype>
#include <string>

namespace corvela {

std::optional<media_format> format_from_content_type(std::string_view content_type) {
    // Without a semicolon find gives npos, and substr then keeps the whole header. " Image/PNG ;
    // x=1" ends up as "image/png" after the trimming and lowering below.
    auto const semicolon = content_type.find(';');
    std::string_view essence = content_type.substr(0, semicolon);
    while (!essence.empty() && std::isspace(static_cast<unsigned char>(essence.front()))) essence.remove_prefix(1);
    while (!essence.empty() && std::isspace(static_cast<unsigned char>(essence.back()))) essence.remove_suffix(1);
    std::string type(essence);
    // The lambda takes unsigned char because tolower is undefined for the negative values a plain
    // char can hold.
    std::transform(type.begin(), type.end(), type.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (type == "image/png") return media_format::png;
    if (type == "image/jpeg" || type == "image/jpg") return media_format::jpeg;
    if (type == "image/webp") return media_format::webp;
    if (type == "image/gif") return media_format::gif;
    if (type == "video/mp4") return media_format::mp4;
    if (type == "video/webm") return media_format::webm;
    if (type == "video/quicktime") return media_format::quicktime;
    return std::nullopt;
}

namespace {

// substr stops at the end of `head`, so a head shorter than the prefix compares unequal and
// nothing is read past its end.
bool starts_with(std::string_view head, std::string_view prefix) { return head.substr(0, prefix.size()) == prefix; }

// A box starts with four bytes of size and then four of type, hence the offset of 4.
bool is_iso_media(std::string_view head) {
    if (head.size() < 12) return false;
    std::string_view const box = head.substr(4, 4);
    if (box == "ftyp") return true;
    // Old QuickTime files start straight with one of these atoms.
    return box == "moov" || box == "mdat" || box == "wide" || box == "free" || box == "skip" || box == "pnot";
}

}  // namespace

bool bytes_match(media_format format, std::string_view head) {
    using namespace std::literals;
    switch (format) {
        case media_format::png:
            return starts_with(head, "\x89PNG\r\n\x1a\n"sv);
        case media_format::jpeg:
            return starts_with(head, "\xff\xd8\xff"sv);
        case media_format::gif:
            return starts_with(head, "GIF87a"sv) || starts_with(head, "GIF89a"sv);
        case media_format::webp:
            // Other files, WAV among them, also start with RIFF, so the name at offset 8, after
            // the four size bytes, decides. The length is tested first because substr(8) throws on
            // a head shorter than 8 bytes.
            return head.size() >= 12 && starts_with(head, "RIFF"sv) && head.substr(8, 4) == "WEBP"sv;
        case media_format::webm:
            // An EBML header whose DocType is "webm" (plain Matroska is not WebM).
            return starts_with(head, "\x1a\x45\xdf\xa3"sv) &&
                   head.substr(0, sniff_length).find("webm"sv) != std::string_view::npos;
        case media_format::mp4:
        case media_format::quicktime:
            return is_iso_media(head);
    }
    return false;
}

std::string_view extension_of(media_format format) {
    switch (format) {
        case media_format::png: return "png";
        case media_format::jpeg: return "jpg";
        case media_format::webp: return "webp";
        case media_format::gif: return "gif";
        case media_format::mp4: return "mp4";
        case media_format::webm: return "webm";
        case media_format::quicktime: return "mov";
    }
    // Reached only by a value outside the enum, since each enumerator returns above.
    return "bin";
}

}  // namespace corvela
