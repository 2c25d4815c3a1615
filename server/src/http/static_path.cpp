/*
 * Turns the path of a request into a file on disk, or into a verdict on why there is none. The
 * path is decoded once, cut into segments and checked as text, and only then joined to the root
 * and looked up. The last word goes to the file's real location, compared with the root element by
 * element.
 */
#include "http/static_path.hpp"

#include <system_error>
#include <vector>

namespace corvela {

namespace fs = std::filesystem;

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Gives nothing for a "%" without two hex digits after it. "%2e" gives 2 * 16 + 14 = 46, a dot; a
// "+" stays a plus.
std::optional<std::string> percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        int const high = hex_value(text[i + 1]);
        int const low = hex_value(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

// Comparing whole elements keeps /srv/web2 out of /srv/web, which a comparison of string prefixes
// would let in.
bool is_within(fs::path const& root, fs::path const& candidate) {
    auto root_it = root.begin();
    auto candidate_it = candidate.begin();
    for (; root_it != root.end(); ++root_it, ++candidate_it) {
        // A trailing separator shows up as an empty last element.
        if (root_it->empty() && std::next(root_it) == root.end()) break;
        if (candidate_it == candidate.end() || *root_it != *candidate_it) return false;
    }
    return true;
}

resolved_path resolve_under_root(fs::path const& root, std::string_view target_path) {
    // Decoding comes before the split, so that "%2e%2e" and "%2f" are judged as the dots and the
    // slash they stand for. The segments are views into this string, which must outlive them.
    auto const decoded = percent_decode(target_path);
    if (!decoded) return {path_verdict::forbidden, {}};

    std::vector<std::string_view> segments;
    std::string_view rest = *decoded;
    while (!rest.empty()) {
        auto const slash = rest.find('/');
        std::string_view const segment = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        // Doubled, leading and trailing slashes count for nothing: "//a/" is the one segment "a".
        if (segment.empty()) continue;
        if (segment == "." || segment == "..") return {path_verdict::forbidden, {}};
        // Backslashes are separators elsewhere and NUL cuts C strings: neither belongs in a name.
        if (segment.find('\\') != std::string_view::npos || segment.find('\0') != std::string_view::npos)
            return {path_verdict::forbidden, {}};
        segments.push_back(segment);
    }
    if (segments.empty()) return {path_verdict::no_file, {}};

    fs::path joined = root;
    for (auto segment : segments) joined /= fs::path(std::string(segment));

    std::error_code ec;
    // Looks at the link itself, not its target, so a dangling link gets past this test and is
    // refused below.
    fs::file_status const link_status = fs::symlink_status(joined, ec);
    if (ec || !fs::exists(link_status)) return {path_verdict::no_file, {}};

    fs::path const real = fs::canonical(joined, ec);
    if (ec) {
        // A link to nowhere: it names no file, but it was never ours to follow.
        return {fs::is_symlink(link_status) ? path_verdict::forbidden : path_verdict::no_file, {}};
    }
    // Tested before the file type, so a link to a folder outside the root is forbidden rather than
    // merely no file.
    if (!is_within(root, real)) return {path_verdict::forbidden, {}};
    if (!fs::is_regular_file(real, ec)) return {path_verdict::no_file, {}};
    return {path_verdict::file, real};
}

}  // namespace corvela
