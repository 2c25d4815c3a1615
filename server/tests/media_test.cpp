/*
 * Checks the small functions that decide what a media file is and how files are served. An
 * upload's format is judged twice: format_from_content_type turns the declared type into a
 * media_format, and bytes_match tests the first bytes against that format. The remaining tests
 * cover the names given to stored media, the resolving of a Range header against a file size, and
 * the MIME type chosen from a file name. They work on strings and numbers alone, with no file or
 * server.
 */
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "http/byte_range.hpp"
#include "media/media_names.hpp"
#include "media/media_sniff.hpp"
#include "http/mime_types.hpp"

namespace {

using namespace std::literals;
using corvela::media_format;

// Letter case, surrounding spaces and anything after a semicolon do not matter, but the type
// itself must match in full: "image/pngx" is refused although it begins with an accepted type.
TEST(MediaSniff, ContentTypes) {
    EXPECT_EQ(corvela::format_from_content_type("image/png"), media_format::png);
    EXPECT_EQ(corvela::format_from_content_type(" Image/JPEG ; charset=binary"), media_format::jpeg);
    EXPECT_EQ(corvela::format_from_content_type("video/quicktime"), media_format::quicktime);
    EXPECT_EQ(corvela::format_from_content_type("video/webm;codecs=vp9"), media_format::webm);
    for (auto const* refused : {"", "image/svg+xml", "text/html", "application/octet-stream", "video/x-matroska",
                                "image/pngx"})
        EXPECT_FALSE(corvela::format_from_content_type(refused)) << refused;
}

TEST(MediaSniff, FirstBytes) {
    // The s suffix keeps the zero bytes inside these samples; without it each string would end at
    // its first zero.
    std::string const png = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s;
    std::string const jpeg = "\xff\xd8\xff\xe0\0\x10JFIF"s;
    std::string const gif = "GIF89a\x01\0\x01\0"s;
    std::string const webp = "RIFF\x24\0\0\0WEBPVP8 "s;
    std::string const webm = "\x1a\x45\xdf\xa3\x9f\x42\x86\x81\x01\x42\xf7\x81\x01\x42\x82\x84webm"s;
    // Opens with the same bytes as the webm sample, so the opening alone cannot tell the two
    // apart; the name inside, webm or matroska, has to be looked at.
    std::string const mkv = "\x1a\x45\xdf\xa3\x9f\x42\x86\x81\x01\x42\x82\x88matroska"s;
    // The literal is split because f is a hex digit: written in one piece, \x18 would run on into
    // the f of ftyp.
    std::string const mp4 = "\0\0\0\x18" "ftypisom\0\0\x02\0"s;
    std::string const mov = "\0\0\0\x14" "ftypqt  \0\0\x02\0"s;
    std::string const old_mov = "\0\0\0\x08wide\0\0\0\0mdat"s;
    std::string const html = "<!doctype html><html>"s;

    // bytes_match needs no namespace here, as it is found through its media_format argument.
    EXPECT_TRUE(bytes_match(media_format::png, png));
    EXPECT_TRUE(bytes_match(media_format::jpeg, jpeg));
    EXPECT_TRUE(bytes_match(media_format::gif, gif));
    EXPECT_TRUE(bytes_match(media_format::webp, webp));
    EXPECT_TRUE(bytes_match(media_format::webm, webm));
    EXPECT_TRUE(bytes_match(media_format::mp4, mp4));
    EXPECT_TRUE(bytes_match(media_format::quicktime, mov));
    // This sample has no ftyp at all, so QuickTime cannot be recognised by that mark alone.
    EXPECT_TRUE(bytes_match(media_format::quicktime, old_mov));
    EXPECT_TRUE(bytes_match(media_format::mp4, mov));  // phones label their files either way

    EXPECT_FALSE(bytes_match(media_format::png, jpeg));  // the type must match the bytes
    EXPECT_FALSE(bytes_match(media_format::jpeg, png));
    // RIFF is shared with other formats such as WAVE, so the name that follows the size decides.
    EXPECT_FALSE(bytes_match(media_format::webp, "RIFF\x24\0\0\0WAVEfmt "s));
    EXPECT_FALSE(bytes_match(media_format::webm, mkv));
    EXPECT_FALSE(bytes_match(media_format::mp4, html));
    EXPECT_FALSE(bytes_match(media_format::png, png.substr(0, 4)));  // truncated
    EXPECT_FALSE(bytes_match(media_format::gif, ""));
}

TEST(MediaNames, FreshAndRecognised) {
    std::set<std::string> names;
    for (int i = 0; i < 50; ++i) {
        auto const name = corvela::make_media_name(media_format::mp4);
        EXPECT_TRUE(corvela::is_media_name(name)) << name;
        // A name is 32 hex digits followed by the extension of its format, so the extension starts
        // at index 32.
        EXPECT_EQ(name.substr(32), ".mp4");
        names.insert(name);
    }
    // A set drops duplicates, so a single repeated name would leave fewer than 50.
    EXPECT_EQ(names.size(), 50u);
    // Apart from the empty name and the path, each is close to a valid name: an extension that is
    // not accepted, capital hex digits, a letter past f, 31 digits instead of 32, something after
    // the extension, something before the digits.
    for (auto const* bad : {"", "../../etc/passwd", "0123456789abcdef0123456789abcdef.exe",
                            "0123456789ABCDEF0123456789abcdef.png", "0123456789abcdef0123456789abcdeg.png",
                            "0123456789abcdef0123456789abcde.png",
                            "0123456789abcdef0123456789abcdef.png/x", ".upload-0123456789abcdef0123456789abcdef.png"})
        EXPECT_FALSE(corvela::is_media_name(bad)) << bad;
    EXPECT_TRUE(corvela::is_media_name("0123456789abcdef0123456789abcdef.webm"));
}

TEST(ByteRange, Headers) {
    using kind = corvela::byte_range::kind;
    struct row {
        char const* header;
        std::uint64_t size;
        kind type;
        std::uint64_t first, last;
    };
    // Both ends are inclusive, so the last byte of 1000 is 999. "-100" means the final 100 bytes,
    // 900 to 999; a suffix longer than the file starts at 0, and an end past the file is cut to
    // 999. A start at or beyond the size cannot be satisfied, while several ranges, a reversed
    // range, another unit or non-digits yield the whole file. The numbers past 2^64 must not wrap:
    // 18446744073709551616 would become 0 and look like a valid start.
    row const rows[] = {
        {"bytes=0-99", 1000, kind::partial, 0, 99},
        {"bytes=500-", 1000, kind::partial, 500, 999},
        {"bytes=-100", 1000, kind::partial, 900, 999},
        {"bytes=-5000", 1000, kind::partial, 0, 999},
        {"bytes=900-5000", 1000, kind::partial, 900, 999},
        {"bytes=999-999", 1000, kind::partial, 999, 999},
        {"bytes=1000-", 1000, kind::unsatisfiable, 0, 0},
        {"bytes=-0", 1000, kind::unsatisfiable, 0, 0},
        {"bytes=0-", 0, kind::unsatisfiable, 0, 0},
        {"bytes=0-1,5-6", 1000, kind::whole, 0, 0},
        {"bytes=9-2", 1000, kind::whole, 0, 0},
        {"items=0-1", 1000, kind::whole, 0, 0},
        {"bytes=a-b", 1000, kind::whole, 0, 0},
        {"BYTES=0-99", 1000, kind::partial, 0, 99},
        {"Bytes=-100", 1000, kind::partial, 900, 999},
        {"bytes=18446744073709551615-", 1000, kind::unsatisfiable, 0, 0},
        {"bytes=18446744073709551616-", 1000, kind::unsatisfiable, 0, 0},  // past 2^64
        {"bytes=0-99999999999999999999999", 1000, kind::unsatisfiable, 0, 0},
        {"bytes=-99999999999999999999999", 1000, kind::unsatisfiable, 0, 0},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.header);
        auto const range = corvela::parse_byte_range(r.header, r.size);
        EXPECT_EQ(range.type, r.type);
        // The zeros in the other rows are fillers: positions mean something for a partial range
        // alone.
        if (r.type == kind::partial) {
            EXPECT_EQ(range.first, r.first);
            EXPECT_EQ(range.last, r.last);
        }
    }
}

// The extension is matched without regard to case, and a name without one falls back to plain
// bytes. In "dir.d/README" the dot belongs to the folder and must not count as an extension.
TEST(MimeTypes, ByExtension) {
    EXPECT_EQ(corvela::mime_type_for("index.html"), "text/html; charset=utf-8");
    EXPECT_EQ(corvela::mime_type_for("app-abc123.JS"), "text/javascript; charset=utf-8");
    EXPECT_EQ(corvela::mime_type_for("manifest.webmanifest"), "application/manifest+json; charset=utf-8");
    EXPECT_EQ(corvela::mime_type_for("clip.mov"), "video/quicktime");
    EXPECT_EQ(corvela::mime_type_for("Inter.woff2"), "font/woff2");
    EXPECT_EQ(corvela::mime_type_for("README"), "application/octet-stream");
    EXPECT_EQ(corvela::mime_type_for("dir.d/README"), "application/octet-stream");
}

}  // namespace
