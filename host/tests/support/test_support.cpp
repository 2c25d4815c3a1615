/*
 * Gives the tests temporary folders, installed executables and ways to watch the processes they
 * start. A test typically installs programs into a scratch folder, starts one, then waits for the
 * record it writes and follows the recorded pid until the process is gone.
 */
#include "test_support.hpp"

#include <signal.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#ifndef CORVELA_TEST_BINARY_DIR
#error "CORVELA_TEST_BINARY_DIR comes from CMake"
#endif

namespace corvela::testing {

namespace fs = std::filesystem;

scratch_dir::scratch_dir() {
    // mkdtemp replaces the six X characters in place, so the pattern must be a writable string and
    // holds the real path afterwards.
    std::string pattern = (fs::temp_directory_path() / "corvela-host-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

scratch_dir::~scratch_dir() {
    // The error code keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void install_program(const fs::path& from, const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    fs::permissions(to, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

std::optional<stand_in_record> read_record(const fs::path& file, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!fs::exists(file)) {
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::ifstream in(file);
    stand_in_record record;
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    record.pid = static_cast<pid_t>(std::stol(line));
    while (std::getline(in, line)) record.arguments.push_back(line);
    return record;
}

bool process_alive(pid_t pid) {
    if (::kill(pid, 0) != 0) return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    // The stat line looks like "12 (name) S ...". The name may itself contain a parenthesis, so
    // the last one is sought; the state letter stands two characters after it.
    size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

size_t count_of(std::string_view haystack, std::string_view needle) {
    size_t count = 0;
    // The search resumes after each whole match: "aa" is counted twice in "aaaa", at 0 and 2.
    for (size_t at = haystack.find(needle); at != std::string_view::npos; at = haystack.find(needle, at + needle.size()))
        ++count;
    return count;
}

fs::path built(const std::string& name) { return fs::path(CORVELA_TEST_BINARY_DIR) / name; }

}  // namespace corvela::testing
