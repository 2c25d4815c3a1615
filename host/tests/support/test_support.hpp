// Helpers shared by the host's tests: scratch folders, the stand-in's record,
// and a console that remembers what was written where.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvela::testing {

// A fresh folder, removed with everything in it at the end of the test.
class scratch_dir {
public:
    scratch_dir();
    ~scratch_dir();
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Copies an executable; programs beside the host must be real files, since
// the host finds its own folder by resolving /proc/self/exe.
void install_program(const std::filesystem::path& from, const std::filesystem::path& to);

// What the stand-in wrote about itself.
struct stand_in_record {
    pid_t pid = 0;
    std::vector<std::string> arguments;
};
// Waits up to `limit` for the record file.
std::optional<stand_in_record> read_record(const std::filesystem::path& file, std::chrono::milliseconds limit);

// True while `pid` runs (a zombie counts as ended).
bool process_alive(pid_t pid);

std::string read_file(const std::filesystem::path& file);

// Counts non-overlapping occurrences of `needle`.
size_t count_of(std::string_view haystack, std::string_view needle);

// Where a test's executables were built (from the CMake build).
std::filesystem::path built(const std::string& name);

}  // namespace corvela::testing
