// Where the application's files are: the folder of the executable (resources,
// programs installed beside it) and the per-user data and cache folders.
#pragma once

#include "result.hpp"

#include <filesystem>
#include <functional>
#include <string>

namespace corvela::shell {

class paths {
public:
    using environment = std::function<const char*(const char* name)>;

    // `identifier` names the application's folders under the per-user ones.
    paths(std::string identifier, environment lookup);

    // The folder that holds the running executable.
    result<std::filesystem::path> resource_dir() const;
    // The per-user data folder of the application ($XDG_DATA_HOME/<identifier>).
    result<std::filesystem::path> app_data_dir() const;
    // The per-user cache folder of the application ($XDG_CACHE_HOME/<identifier>).
    result<std::filesystem::path> app_cache_dir() const;

    const std::string& identifier() const { return identifier_; }

private:
    result<std::filesystem::path> home_dir() const;
    result<std::filesystem::path> xdg_dir(const char* variable, const char* fallback) const;

    std::string identifier_;
    environment lookup_;
};

// The folder of the running executable, read from /proc/self/exe.
result<std::filesystem::path> executable_dir();

}  // namespace corvela::shell
