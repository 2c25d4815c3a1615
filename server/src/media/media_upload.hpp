#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include <boost/beast/http.hpp>

#include "http/http_response.hpp"
#include "media/media_sniff.hpp"

namespace corvela {

using upload_parser = boost::beast::http::request_parser<boost::beast::http::file_body>;

// An upload refused before its body was read. `body_unread` is set when a body may still
// be coming: the session must close the connection after the answer.
struct upload_refusal {
    string_response response;
    bool body_unread;
};

// At most `count` bytes from the start of a received file: what says what it is.
std::string first_bytes(std::filesystem::path const& file, std::size_t count);

// The disk, or the quota of the user the server runs as, has no room left.
bool out_of_space(boost::system::error_code ec);
inline constexpr std::string_view disk_full_message = "Espace disque insuffisant sur le serveur.";

// Told once how many bytes an upload stored (0 when it stored nothing), so that a share
// set aside for it can be settled.
using upload_settlement = std::function<void(std::uint64_t stored)>;

// POST /api/media: one medium received into a folder, with its body streamed straight to
// a temporary file there, since a video may be gigabytes.
//
// begin() runs once the head is parsed and before any of the body is read; the session
// then feeds the body to the parser, and finish() keeps the file under a fresh stored name
// only when its first bytes match the announced type. An upload that does not reach a
// stored file, for whatever reason, leaves nothing behind: the destructor removes the
// temporary file.
class media_upload {
public:
    // Refuses a type other than the accepted media (415) and a declared length over `limit`
    // (413); otherwise opens the temporary file in `media_dir` as the parser's body and sets
    // the parser's body limit, which catches chunked bodies that grow too long.
    // The stored file's address is `url_prefix` and its name (a hosted room's media live
    // under /media/ID/).
    // `settle` is told at the end, whatever the end, refusals here included.
    static std::variant<media_upload, upload_refusal> begin(upload_parser& parser,
                                                            std::filesystem::path const& media_dir,
                                                            std::uint64_t limit,
                                                            std::string url_prefix = "/media/",
                                                            upload_settlement settle = {});

    media_upload(media_upload&& other) noexcept;
    media_upload& operator=(media_upload&&) = delete;
    ~media_upload();

    // The answer when the parser reports the body over the limit while it is read.
    string_response too_large() const;
    // The answer when the body could not be written to its file: 507 when the disk is full,
    // 500 otherwise; said on standard error, since the fault is the server's.
    string_response write_failed(boost::system::error_code ec) const;

    // Once the parser is done: closes its file, checks the first bytes and renames the file
    // to its stored name. {"url": "/media/…"}, or 415 / 500 with the temporary file removed.
    string_response finish(upload_parser& parser);

private:
    media_upload(std::filesystem::path media_dir, std::filesystem::path temp, media_format format,
                 std::uint64_t limit, unsigned version, bool keep_alive, std::string url_prefix,
                 upload_settlement settle);
    void remove_temp();

    std::filesystem::path media_dir_;
    std::filesystem::path temp_;  // empty once stored or removed
    media_format format_;
    std::uint64_t limit_;
    unsigned version_;
    bool keep_alive_;
    std::string url_prefix_;
    upload_settlement settle_;  // emptied once told
    std::uint64_t stored_ = 0;
};

}  // namespace corvela
