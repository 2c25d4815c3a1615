/*
 * Keeps one zip per day in a folder, lists and serves the stored copies, and deletes the oldest
 * beyond a set number. An upload runs in two steps: begin checks the declared length and opens a
 * randomly named temporary file as the parser's body, then finish, called once the body is in,
 * checks the first bytes, renames the file to the day's name and prunes. The folder itself is the
 * only record of what is stored: the date lives in the file name, and listing and serving both
 * recognise a copy through backup_date.
 */
#include "backups/backup_store.hpp"

#include <algorithm>
#include <ctime>
#include <iostream>
#include <random>
#include <utility>

#include <boost/json.hpp>

#include "http/file_response.hpp"
#include "http/json_response.hpp"

namespace corvela {

namespace fs = std::filesystem;
namespace http = boost::beast::http;
namespace json = boost::json;

namespace {

constexpr std::string_view name_prefix = "corvela-";
constexpr std::string_view name_suffix = ".zip";
// Differs from the stored copies' prefix, so an upload still being received does not appear in
// list_backups.
constexpr std::string_view temp_prefix = ".upload-";
constexpr std::string_view temp_suffix = ".part";
// Every zip starts with a local file header, an empty one with the end of its directory.
constexpr std::string_view zip_magic = "PK\x03\x04";
// Same length as zip_magic: finish reads that many bytes once and compares them with both.
constexpr std::string_view empty_zip_magic = "PK\x05\x06";

// Checks the shape and the ranges, not the calendar: "2027-13-01" fails but "2027-02-31" passes.
// The size test runs first, so the fixed indexes below stay inside the text.
bool is_date(std::string_view date) {
    if (date.size() != 10 || date[4] != '-' || date[7] != '-') return false;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (date[i] < '0' || date[i] > '9') return false;
    int const month = (date[5] - '0') * 10 + (date[6] - '0');
    int const day = (date[8] - '0') * 10 + (date[9] - '0');
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// Sixteen digits of four bits each give 64 random bits, so uploads received at the same time get
// different temporary names.
std::string random_hex() {
    std::random_device device;
    std::uniform_int_distribution<unsigned> digit(0, 15);
    std::string hex(16, '0');
    for (char& c : hex) c = "0123456789abcdef"[digit(device)];
    return hex;
}

// The division rounds down: a limit of 1.5 MiB is announced as 1 Mo.
std::string too_large_message(std::uint64_t limit) {
    return "Sauvegarde trop lourde : " + std::to_string(limit / (1024 * 1024)) + " Mo au plus.";
}

json::object entry_json(backup_entry const& entry) {
    return {{"name", entry.name}, {"date", entry.date}, {"size", entry.size}};
}

}  // namespace

std::string backup_name(std::string_view date) {
    return std::string(name_prefix) + std::string(date) + std::string(name_suffix);
}

// Strict inverse of backup_name. The prefix and suffix cannot overlap in a name, so removing both
// leaves exactly the middle, which must then be a date.
std::optional<std::string> backup_date(std::string_view name) {
    if (!name.starts_with(name_prefix) || !name.ends_with(name_suffix)) return std::nullopt;
    name.remove_prefix(name_prefix.size());
    name.remove_suffix(name_suffix.size());
    if (!is_date(name)) return std::nullopt;
    return std::string(name);
}

std::string local_date_today() {
    std::time_t const now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Ten characters and the terminating null.
    char text[11];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

std::vector<backup_entry> list_backups(fs::path const& dir) {
    std::vector<backup_entry> found;
    std::error_code ec;
    // Given an error code, a folder that cannot be opened yields an empty range, so a missing
    // folder lists as no copies.
    for (auto const& file : fs::directory_iterator(dir, ec)) {
        std::error_code entry_error;
        if (!file.is_regular_file(entry_error)) continue;
        auto const name = file.path().filename().string();
        auto const date = backup_date(name);
        if (!date) continue;
        // A copy can be deleted between being found and being measured; it is then left out rather
        // than listed with a wrong size.
        auto const size = file.file_size(entry_error);
        if (entry_error) continue;
        found.push_back({name, *date, size});
    }
    // Dates as YYYY-MM-DD sort as text.
    std::sort(found.begin(), found.end(), [](auto const& a, auto const& b) { return a.date > b.date; });
    return found;
}

void keep_latest_backups(fs::path const& dir, std::size_t keep) {
    auto const stored = list_backups(dir);
    // The list is newest first, so everything from index keep on is oldest: with 9 copies and keep
    // at 7, indexes 7 and 8 go. A failed removal is ignored, and the file is tried again at the
    // next call.
    for (std::size_t i = keep; i < stored.size(); ++i) {
        std::error_code ec;
        fs::remove(dir / stored[i].name, ec);
    }
}

// Goes by name alone and cannot tell an abandoned file from one being written, so it must not run
// while an upload is in progress.
void remove_stale_backup_uploads(fs::path const& dir) {
    std::error_code ec;
    for (auto const& file : fs::directory_iterator(dir, ec)) {
        auto const name = file.path().filename().string();
        if (!name.starts_with(temp_prefix) || !name.ends_with(temp_suffix)) continue;
        std::error_code remove_error;
        fs::remove(file.path(), remove_error);
    }
}

string_response backup_list_response(string_request const& request, fs::path const& dir) {
    json::array list;
    for (auto const& entry : list_backups(dir)) list.push_back(entry_json(entry));
    auto response = json_response(http::status::ok, json::serialize(json::object{{"backups", std::move(list)}}),
                                  request.version(), request.keep_alive());
    response.set(http::field::cache_control, "no-store");
    return response;
}

http_response serve_backup_file(string_request const& request, std::string_view name, fs::path const& dir) {
    // A name that passes holds only the fixed prefix, a date and the suffix. It therefore has no
    // slash that could lead out of dir, and no quote that would need escaping in the header below.
    if (!backup_date(name))
        return error_response(http::status::not_found, "Sauvegarde introuvable.", request.version(), request.keep_alive());
    auto response = make_file_response(request, dir / std::string(name), "no-store", false);
    // The copy of a day is replaced when the day's is sent again: never kept by a cache.
    std::visit([&](auto& message) { message.set(http::field::content_disposition, "attachment; filename=\"" + std::string(name) + "\""); },
               response);
    return response;
}

std::variant<backup_upload, upload_refusal> backup_upload::begin(upload_parser& parser, fs::path const& dir,
                                                                 std::uint64_t limit, std::string date) {
    auto const& request = parser.get();
    auto const length = parser.content_length();
    // Refusals here leave the request body unread, so the connection is not kept alive: the
    // remaining bytes would be taken for the next request.
    auto refuse = [&](http::status status, std::string_view message) {
        return upload_refusal{error_response(status, message, request.version(), false), true};
    };
    if (!is_date(date)) return refuse(http::status::internal_server_error, "Date du serveur illisible.");
    // A chunked request declares no length and passes here; the parser's body limit set below
    // stops it instead.
    if (length && *length > limit) return refuse(http::status::payload_too_large, too_large_message(limit));

    std::error_code dir_error;
    // The error is not examined because opening the file below fails in turn if the folder is
    // missing.
    fs::create_directories(dir, dir_error);
    fs::path temp = dir / (std::string(temp_prefix) + random_hex() + std::string(temp_suffix));
    boost::system::error_code ec;
    // write_new fails if the name exists, so a name collision cannot overwrite another upload.
    parser.get().body().open(temp.c_str(), boost::beast::file_mode::write_new, ec);
    if (ec) {
        std::cerr << "corvela-server : impossible d'écrire " << temp << " : " << ec.message() << std::endl;
        if (out_of_space(ec)) return refuse(http::status::insufficient_storage, disk_full_message);
        return refuse(http::status::internal_server_error, "Écriture de la sauvegarde impossible.");
    }
    parser.body_limit(limit);
    // From here the returned object owns the temporary file and its destructor deletes it unless
    // finish has stored it.
    return backup_upload(dir, std::move(temp), std::move(date), limit, request.version(), request.keep_alive());
}

backup_upload::backup_upload(fs::path dir, fs::path temp, std::string date, std::uint64_t limit, unsigned version,
                             bool keep_alive)
    : dir_(std::move(dir)), temp_(std::move(temp)), date_(std::move(date)), limit_(limit), version_(version),
      keep_alive_(keep_alive) {}

// begin's result is moved into the variant, so temp_ is explicitly emptied in the source:
// otherwise the source's destructor could delete the file the new object still needs.
backup_upload::backup_upload(backup_upload&& other) noexcept
    : dir_(std::move(other.dir_)),
      temp_(std::exchange(other.temp_, {})),
      date_(std::move(other.date_)),
      limit_(other.limit_),
      version_(other.version_),
      keep_alive_(other.keep_alive_) {}

backup_upload::~backup_upload() { remove_temp(); }

// May be called repeatedly: an empty temp_ means there is nothing left to delete.
void backup_upload::remove_temp() {
    if (temp_.empty()) return;
    std::error_code ec;
    fs::remove(temp_, ec);
    temp_.clear();
}

string_response backup_upload::too_large() const {
    return error_response(http::status::payload_too_large, too_large_message(limit_), version_, false);
}

string_response backup_upload::write_failed(boost::system::error_code ec) const {
    std::cerr << "corvela-server : sauvegarde non enregistrée, écriture de " << temp_ << " impossible : " << ec.message()
              << std::endl;
    if (out_of_space(ec)) return error_response(http::status::insufficient_storage, disk_full_message, version_, false);
    return error_response(http::status::internal_server_error, "Écriture de la sauvegarde impossible.", version_, false);
}

string_response backup_upload::finish(upload_parser& parser) {
    // Closed before the check and the rename, so the parser no longer holds the file open.
    parser.get().body().close();
    std::string const head = first_bytes(temp_, zip_magic.size());
    if (head != zip_magic && head != empty_zip_magic) {
        // The body has been read in full by now, so the client's keep-alive wish can be honoured,
        // unlike in the earlier refusals.
        remove_temp();
        return error_response(http::status::unsupported_media_type, "Ce fichier n'est pas une sauvegarde (zip attendu).",
                              version_, keep_alive_);
    }
    std::string const name = backup_name(date_);
    std::error_code rename_error;
    // Both names are in the same folder, so the rename replaces an existing copy of the day in one
    // step and readers never see a partial file.
    fs::rename(temp_, dir_ / name, rename_error);
    if (rename_error) {
        remove_temp();
        return error_response(http::status::internal_server_error, "Écriture de la sauvegarde impossible.", version_,
                              keep_alive_);
    }
    // The file now lives under its final name; clearing this tells the destructor there is nothing
    // to remove.
    temp_.clear();
    // Pruning follows the rename so that the new copy is counted: with seven earlier days stored,
    // adding an eighth drops the oldest.
    keep_latest_backups(dir_);
    std::error_code size_error;
    auto const size = fs::file_size(dir_ / name, size_error);
    // The copy is already stored, so a size that cannot be read is reported as 0 rather than as a
    // failure.
    return json_response(http::status::ok, json::serialize(entry_json({name, date_, size_error ? 0 : size})), version_,
                         keep_alive_);
}

}  // namespace corvela
