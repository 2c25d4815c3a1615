// Request paths against a small folder with a link that points out of it: nothing
// outside the folder is ever named a file.

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "http/static_path.hpp"

namespace {

namespace fs = std::filesystem;

// The served folder sits one level below base, so secret.txt lies outside it. Two links lead out:
// leak.txt straight to that file, and up to base itself, so up/secret.txt reaches it as well.
struct site {
    fs::path base;
    fs::path root;
    site() {
        std::string pattern = (fs::temp_directory_path() / "corvela-fuzz-XXXXXX").string();
        // mkdtemp writes the chosen name over the six X's, so pattern has to be a writable string.
        if (!mkdtemp(pattern.data())) __builtin_trap();
        base = pattern;
        fs::create_directories(base / "site/assets");
        std::ofstream(base / "site/index.html") << "<html>";
        std::ofstream(base / "site/assets/app.js") << "js";
        std::ofstream(base / "secret.txt") << "secret";
        fs::create_symlink(base / "secret.txt", base / "site/leak.txt");
        fs::create_symlink(base, base / "site/up");
        root = fs::canonical(base / "site");
    }
    ~site() {
        std::error_code ec;
        // Links are removed without being followed, and the error_code form keeps a filesystem
        // error from throwing out of the destructor.
        fs::remove_all(base, ec);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    static site const folder;
    std::string_view const path(reinterpret_cast<char const*>(data), size);

    auto const decoded = corvela::percent_decode(path);
    // An escape such as %41 turns three bytes into one, so decoding never lengthens a path.
    if (decoded && decoded->size() > path.size()) __builtin_trap();

    auto const resolved = corvela::resolve_under_root(folder.root, path);
    if (resolved.verdict == corvela::path_verdict::file) {
        if (!corvela::is_within(folder.root, resolved.path)) __builtin_trap();
        if (!fs::is_regular_file(resolved.path)) __builtin_trap();
    }
    return 0;
}
