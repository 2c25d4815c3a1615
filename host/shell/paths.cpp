#include "paths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <system_error>

namespace corvela::shell {

namespace fs = std::filesystem;

paths::paths(std::string identifier, environment lookup)
    : identifier_(std::move(identifier)), lookup_(std::move(lookup)) {}

result<fs::path> executable_dir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return error{"cannot resolve the executable's path: " + ec.message()};
    return exe.parent_path();
}

result<fs::path> paths::resource_dir() const { return executable_dir(); }

result<fs::path> paths::home_dir() const {
    if (const char* home = lookup_("HOME"); home && *home == '/') return fs::path(home);
    // No usable $HOME (a service account): the password database still knows.
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir && *entry->pw_dir == '/')
        return fs::path(entry->pw_dir);
    return error{"no home folder for the current user"};
}

result<fs::path> paths::xdg_dir(const char* variable, const char* fallback) const {
    // Relative values are invalid by the XDG rules and are ignored.
    if (const char* value = lookup_(variable); value && *value == '/')
        return fs::path(value) / identifier_;
    auto home = home_dir();
    if (!home) return error{home.error_text()};
    return home.value() / fallback / identifier_;
}

result<fs::path> paths::app_data_dir() const { return xdg_dir("XDG_DATA_HOME", ".local/share"); }

result<fs::path> paths::app_cache_dir() const { return xdg_dir("XDG_CACHE_HOME", ".cache"); }

}  // namespace corvela::shell
