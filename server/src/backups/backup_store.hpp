#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "http/http_response.hpp"
#include "media/media_upload.hpp"

namespace corvela {

// The control room's daily copies of its library, in the data folder's backups/: one
// file a day, named by the server from the date (never from the request), the last
// `backups_kept` days kept. A copy sent again the same day replaces that day's.

inline constexpr std::size_t backups_kept = 7;

// "corvela-2027-01-05.zip" for "2027-01-05".
std::string backup_name(std::string_view date);
// The date of a name backup_name made, or none for any other name.
std::optional<std::string> backup_date(std::string_view name);
// Today on this machine's clock and time zone, as YYYY-MM-DD: the church's day.
std::string local_date_today();

struct backup_entry {
    std::string name;
    std::string date;
    std::uint64_t size;
};

// The stored copies, newest first; other files of the folder are left out.
std::vector<backup_entry> list_backups(std::filesystem::path const& dir);
// Removes the oldest copies beyond the `keep` newest.
void keep_latest_backups(std::filesystem::path const& dir, std::size_t keep = backups_kept);
// Removes the temporary files of copies cut short (a server stopped while one came in).
void remove_stale_backup_uploads(std::filesystem::path const& dir);

// GET /api/backups: {"backups": [{"name", "date", "size"}, …]}, newest first.
string_response backup_list_response(string_request const& request, std::filesystem::path const& dir);
// GET or HEAD /api/backups/{name}: one copy as a download, 404 for any name not of the form.
http_response serve_backup_file(string_request const& request, std::string_view name,
                                std::filesystem::path const& dir);

// POST /api/backups: today's copy, its body streamed to a temporary file in the folder and
// renamed to the day's name once whole and looking like a zip. As with media, a copy
// that does not reach its name leaves nothing behind.
class backup_upload {
public:
    // Refuses a declared length over `limit` (413); otherwise opens the temporary file as
    // the parser's body and sets the parser's body limit. `date` names the stored copy.
    static std::variant<backup_upload, upload_refusal> begin(upload_parser& parser, std::filesystem::path const& dir,
                                                             std::uint64_t limit, std::string date);

    backup_upload(backup_upload&& other) noexcept;
    backup_upload& operator=(backup_upload&&) = delete;
    ~backup_upload();

    string_response too_large() const;
    string_response write_failed(boost::system::error_code ec) const;
    // Once the parser is done: {"name", "date", "size"}, or 415 / 500 with nothing kept.
    string_response finish(upload_parser& parser);

private:
    backup_upload(std::filesystem::path dir, std::filesystem::path temp, std::string date, std::uint64_t limit,
                  unsigned version, bool keep_alive);
    void remove_temp();

    std::filesystem::path dir_;
    std::filesystem::path temp_;  // empty once stored or removed
    std::string date_;
    std::uint64_t limit_;
    unsigned version_;
    bool keep_alive_;
};

}  // namespace corvela
