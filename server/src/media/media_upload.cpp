/*
 * Receives one medium into a temporary file and publishes it by renaming. begin() judges the
 * request head and makes the temporary file the parser's body; the caller then reads the body and
 * asks finish(), too_large() or write_failed() for the answer. What became of the upload is kept
 * in temp_ and stored_, which the destructor uses to delete a leftover file and to tell settle_
 * the size. A refusal in begin() creates no media_upload, so it settles on its own.
 */
#include "media/media_upload.hpp"

#include <cerrno>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>

#include <boost/json.hpp>

#include "http/json_response.hpp"
#include "media/media_names.hpp"

namespace corvela {

namespace fs = std::filesystem;
namespace http = boost::beast::http;
namespace json = boost::json;

namespace {

// The division rounds down to whole units of 1024 × 1024 bytes: a limit of 1572864 is announced as
// 1 Mo.
std::string too_large_message(std::uint64_t limit) {
    return "Fichier trop lourd : " + std::to_string(limit / (1024 * 1024)) + " Mo au plus.";
}

}  // namespace

std::string first_bytes(fs::path const& file, std::size_t count) {
    std::string head(count, '\0');
    std::ifstream stored(file, std::ios::binary);
    stored.read(head.data(), static_cast<std::streamsize>(head.size()));
    // gcount is what was really read: a 10-byte file asked for 64 gives 10 bytes, and a file that
    // cannot be opened gives an empty string.
    head.resize(static_cast<std::size_t>(stored.gcount()));
    return head;
}

bool out_of_space(boost::system::error_code ec) {
    // The portable error conditions have no entry for an exceeded quota, so the raw system value
    // is compared.
    return ec == boost::system::errc::no_space_on_device ||
           (ec.category() == boost::system::system_category() && ec.value() == EDQUOT);
}

std::variant<media_upload, upload_refusal> media_upload::begin(upload_parser& parser, fs::path const& media_dir,
                                                               std::uint64_t limit, std::string url_prefix,
                                                               upload_settlement settle) {
    auto const& request = parser.get();
    auto const length = parser.content_length();
    // A chunked body declares no length, so it counts as present even if it turns out to be empty.
    bool const has_body = parser.chunked() || length.value_or(0) > 0;
    // Unread body bytes would be taken for the next request on the connection, so keep-alive is
    // dropped whenever some may remain.
    auto refuse = [&](http::status status, std::string_view message, bool body_unread) {
        if (settle) settle(0);
        bool const keep_alive = request.keep_alive() && !body_unread;
        return upload_refusal{error_response(status, message, request.version(), keep_alive), body_unread};
    };

    auto const format = format_from_content_type(request[http::field::content_type]);
    if (!format)
        return refuse(http::status::unsupported_media_type,
                      "Format non pris en charge (PNG, JPG, WebP, GIF, MP4, WebM, MOV).", has_body);
    if (length && *length > limit) return refuse(http::status::payload_too_large, too_large_message(limit), true);

    // Being in the same folder as the final file lets finish() rename without copying. The leading
    // dot also makes is_media_name reject this name.
    fs::path temp = media_dir / (".upload-" + make_media_name(*format) + ".part");
    boost::system::error_code ec;
    parser.get().body().open(temp.c_str(), boost::beast::file_mode::write_new, ec);
    if (ec) {
        // Nothing of ours to remove: write_new never opens a file that was there before.
        std::cerr << "corvela-server : impossible d'écrire " << temp << " : " << ec.message() << std::endl;
        if (out_of_space(ec)) return refuse(http::status::insufficient_storage, disk_full_message, true);
        return refuse(http::status::internal_server_error, "Écriture du média impossible.", true);
    }
    parser.body_limit(limit);
    // `settle` is moved away here, so `refuse`, which captured it by reference, must not be called
    // after this point.
    return media_upload(media_dir, std::move(temp), *format, limit, request.version(), request.keep_alive(),
                        std::move(url_prefix), std::move(settle));
}

media_upload::media_upload(fs::path media_dir, fs::path temp, media_format format, std::uint64_t limit,
                           unsigned version, bool keep_alive, std::string url_prefix, upload_settlement settle)
    : media_dir_(std::move(media_dir)),
      temp_(std::move(temp)),
      format_(format),
      limit_(limit),
      version_(version),
      keep_alive_(keep_alive),
      url_prefix_(std::move(url_prefix)),
      settle_(std::move(settle)) {}

// The path and the callback are exchanged for empty ones, as a plain move leaves their state
// unspecified. The source's destructor would otherwise delete the file still being received or
// settle a second time, already when begin() moves its result into the variant.
media_upload::media_upload(media_upload&& other) noexcept
    : media_dir_(std::move(other.media_dir_)),
      temp_(std::exchange(other.temp_, {})),
      format_(other.format_),
      limit_(other.limit_),
      version_(other.version_),
      keep_alive_(other.keep_alive_),
      url_prefix_(std::move(other.url_prefix_)),
      settle_(std::exchange(other.settle_, {})),
      stored_(other.stored_) {}

// After a successful finish() temp_ is empty, so only the settlement is left to do. A moved-from
// object does neither.
media_upload::~media_upload() {
    remove_temp();
    if (settle_) settle_(stored_);
}

// Clearing temp_ makes a second call harmless, so finish() can remove the file early and the
// destructor still run this. A failed removal is ignored.
void media_upload::remove_temp() {
    if (temp_.empty()) return;
    std::error_code ec;
    fs::remove(temp_, ec);
    temp_.clear();
}

// The rest of the body is still unread, so the answer never keeps the connection alive.
string_response media_upload::too_large() const {
    return error_response(http::status::payload_too_large, too_large_message(limit_), version_, false);
}

string_response media_upload::write_failed(boost::system::error_code ec) const {
    std::cerr << "corvela-server : média non enregistré, écriture de " << temp_ << " impossible : " << ec.message()
              << std::endl;
    if (out_of_space(ec)) return error_response(http::status::insufficient_storage, disk_full_message, version_, false);
    return error_response(http::status::internal_server_error, "Écriture du média impossible.", version_, false);
}

string_response media_upload::finish(upload_parser& parser) {
    // The parser must let go of the file before it is reopened for its first bytes and renamed.
    parser.get().body().close();

    // The body has been read in full by now, so refusals from here on may keep the connection as
    // the client asked.
    if (!bytes_match(format_, first_bytes(temp_, sniff_length))) {
        remove_temp();
        return error_response(
            http::status::unsupported_media_type,
            "Le contenu du fichier ne correspond pas à son type (PNG, JPG, WebP, GIF, MP4, WebM, MOV).", version_,
            keep_alive_);
    }
    std::string const name = make_media_name(format_);
    std::error_code rename_error;
    // On POSIX a rename within one file system is atomic: the final name never shows a
    // half-written file.
    fs::rename(temp_, media_dir_ / name, rename_error);
    if (rename_error) {
        remove_temp();
        return error_response(http::status::internal_server_error, "Écriture du média impossible.", version_,
                              keep_alive_);
    }
    // The file now belongs to its stored name; an empty temp_ tells the destructor there is
    // nothing to remove.
    temp_.clear();
    std::error_code size_error;
    auto const size = fs::file_size(media_dir_ / name, size_error);
    if (!size_error) stored_ = size;
    return json_response(http::status::ok, json::serialize(json::object{{"url", url_prefix_ + name}}), version_,
                         keep_alive_);
}

}  // namespace corvela
