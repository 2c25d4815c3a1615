/*
 * Chooses names and paths for files handed to the operator and writes them without replacing any.
 * save_new_file fills a hidden temporary file in the target folder, syncs it, then moves it to the
 * first numbered name that is free; it expects a name that clean_file_name has passed.
 * first_free_path numbers candidates the same way for callers that do the writing themselves.
 * System errors come back as results carrying the text reason() gives for the errno value.
 */
#include "files.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <random>

namespace corvela::shell {

namespace fs = std::filesystem;

namespace {

// Extensions longer than this are taken as part of the name when shortening.
constexpr size_t longest_extension = 16;
// Past "name (999).ext" the folder is more likely flooded than in use.
constexpr int most_numbered = 999;

// The operator reads these in a notice: French, short, without errno names.
std::string reason(int code) {
    switch (code) {
        case EACCES:
        case EPERM: return "accès refusé";
        case ENOSPC: return "plus de place sur le disque";
        case EDQUOT: return "quota du disque dépassé";
        case EROFS: return "disque en lecture seule";
        case ENAMETOOLONG: return "nom trop long";
        case ENOTDIR:
        case EEXIST: return "un fichier porte le nom d'un dossier du chemin";
        case EIO: return "erreur d'écriture sur le disque";
        case EFBIG: return "fichier trop grand pour le disque";
        default: return std::string("erreur du système (") + std::strerror(code) + ")";
    }
}

// UTF-8 bytes of the form 10xxxxxx: "é" is C3 A9, and A9 masked with C0 gives 80, so only its
// second byte matches.
bool continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Needs a name longer than longest_file_name, or name[keep] could fall outside it. A 250-byte name
// ending in ".pdf" keeps at most 196 bytes of stem plus 4 of extension, 200 in all.
std::string shortened(const std::string& name) {
    size_t dot = name.rfind('.');
    std::string extension =
        dot != std::string::npos && dot > 0 && name.size() - dot <= longest_extension ? name.substr(dot) : "";
    size_t keep = longest_file_name - extension.size();
    // Cut between characters, never inside one.
    while (keep > 0 && continuation_byte(name[keep])) --keep;
    while (keep > 0 && name[keep - 1] == ' ') --keep;
    return name.substr(0, keep) + extension;
}

// Twelve hex digits use 48 of the 64 bits drawn, four per digit. Each thread seeds its own
// generator, so no lock is needed.
std::string random_suffix() {
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (auto bits = generator(); out.size() < 12; bits >>= 4) out += digits[bits & 0xF];
    return out;
}

// write() may take fewer bytes than offered, so the loop goes on with the rest. On false, errno
// still holds the cause for the caller.
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

// Moves `from` to `to` unless `to` exists, in one step. Returns 0 or sets errno.
int move_without_replacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // Only "flag not supported" and "call not supported" lead to the hard link. Any other error,
    // EEXIST above all, goes back with errno untouched because save_new_file picks its next step
    // from it.
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // A file system without the no-replace rename: a hard link is just as exclusive.
    if (::link(from.c_str(), to.c_str()) != 0) return -1;
    ::unlink(from.c_str());
    return 0;
}

}  // namespace

fs::path saved_files_folder(const std::optional<fs::path>& documents, const fs::path& home) {
    fs::path base = documents && !documents->empty() ? *documents : home / "Documents";
    return base / "Corvela";
}

std::string shown_path(const fs::path& path, const fs::path& home) {
    std::string text = path.string();
    std::string prefix = home.string();
    while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
    if (prefix.empty()) return text;  // home is "/" or unknown: nothing to shorten
    if (text == prefix) return "~";
    // The slash test keeps a sibling folder whole: with home "/home/op", "/home/operator/x" shares
    // the prefix but is not shortened.
    if (text.compare(0, prefix.size(), prefix) == 0 && text.size() > prefix.size() && text[prefix.size()] == '/')
        return "~" + text.substr(prefix.size());
    return text;
}

result<std::string> clean_file_name(std::string_view name) {
    // The whole name is checked before any trimming, so a control character at either end is
    // refused rather than dropped.
    for (size_t at = 0; at < name.size(); ++at) {
        auto c = static_cast<unsigned char>(name[at]);
        if (c == '/' || c == '\\') return error{"le nom contient une barre oblique"};
        // C0 controls, DEL, and the C1 controls U+0080–U+009F (0xC2 0x80–0x9F in UTF-8).
        bool c1 = c == 0xC2 && at + 1 < name.size() && static_cast<unsigned char>(name[at + 1]) >= 0x80 &&
                  static_cast<unsigned char>(name[at + 1]) <= 0x9F;
        if (c < 0x20 || c == 0x7F || c1) return error{"le nom contient un caractère de contrôle"};
    }
    // Leading spaces and dots go in any mix, but only spaces go at the end: " ..notes.txt "
    // becomes "notes.txt", while ".." is left empty and refused.
    size_t start = 0, end = name.size();
    while (start < end && (name[start] == ' ' || name[start] == '.')) ++start;
    while (end > start && name[end - 1] == ' ') --end;
    std::string out(name.substr(start, end - start));
    if (out.empty()) return error{"le nom est vide"};
    if (out.size() > longest_file_name) out = shortened(out);
    return out;
}

// The number goes before the last dot: "a.tar.gz" with 2 gives "a.tar (2).gz". Without a dot, or
// with only a leading one, it goes at the end.
std::string numbered_file_name(const std::string& name, int n) {
    if (n <= 1) return name;
    std::string number = " (" + std::to_string(n) + ")";
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return name + number;
    return name.substr(0, dot) + number + name.substr(dot);
}

// Only looks, reserves nothing: the path may be taken before it is used, so the caller must still
// create the file without overwriting.
result<fs::path> first_free_path(const fs::path& folder, const std::string& name) {
    for (int n = 1; n <= most_numbered; ++n) {
        fs::path candidate = folder / numbered_file_name(name, n);
        std::error_code ec;
        // The link itself is examined, not its target, so a dangling symbolic link counts as a
        // taken name.
        auto status = fs::symlink_status(candidate, ec);
        if (ec && ec != std::errc::no_such_file_or_directory) return error{reason(ec.value())};
        if (!fs::exists(status)) return candidate;
    }
    return error{"trop de fichiers portent déjà ce nom"};
}

result<void> make_folder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return error{reason(ec.value())};
    if (!fs::is_directory(folder, ec)) return error{"un fichier porte déjà ce nom"};
    return {};
}

result<fs::path> save_new_file(const fs::path& folder, const std::string& name, std::string_view bytes) {
    // Hidden and with its own suffix: never mistaken for the finished file.
    std::string temporary;
    int fd = -1;
    // O_EXCL turns a clash of suffixes into EEXIST, which gets a fresh suffix, up to eight tries;
    // other errors end the save at once. A 200-byte name makes a temporary one of 219 bytes: two
    // dots, 12 digits and ".part" are added.
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temporary = (folder / ("." + name + "." + random_suffix() + ".part")).string();
        // 0666 under the user's umask, as any new document.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return error{reason(errno)};
    }
    if (fd < 0) return error{reason(EEXIST)};

    // Synced before the move, so the final name is not given to data the disk has yet to accept.
    bool written = write_all(fd, bytes) && ::fsync(fd) == 0;
    int write_error = errno;
    // close() can report a late write error. It counts only if all went well before, so the first
    // cause is the one reported.
    if (::close(fd) != 0 && written) {
        written = false;
        write_error = errno;
    }
    if (!written) {
        ::unlink(temporary.c_str());
        return error{reason(write_error)};
    }

    // No check before the move: the move itself fails with EEXIST when the name is taken, and the
    // next number is tried. Two saves at once therefore cannot claim the same name.
    for (int n = 1; n <= most_numbered; ++n) {
        fs::path target = folder / numbered_file_name(name, n);
        if (move_without_replacing(temporary, target.string()) == 0) return target;
        if (errno != EEXIST) {
            int move_error = errno;
            ::unlink(temporary.c_str());
            return error{reason(move_error)};
        }
    }
    ::unlink(temporary.c_str());
    return error{"trop de fichiers portent déjà ce nom"};
}

result<std::string> decode_base64(std::string_view text) {
    // Built once, on first use. Bytes outside the alphabet map to -1, "=" included, so padding
    // anywhere but the end is refused.
    static const std::array<int, 256> values = [] {
        std::array<int, 256> table{};
        table.fill(-1);
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = i;
        return table;
    }();
    const error unreadable{"les données du fichier sont illisibles"};
    if (text.size() % 4 != 0) return unreadable;
    size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    uint32_t group = 0;
    int bits = 0;
    for (size_t at = 0; at < text.size() - padding; ++at) {
        int value = values[static_cast<unsigned char>(text[at])];
        if (value < 0) return unreadable;
        group = (group << 6) | static_cast<uint32_t>(value);
        bits += 6;
        // A byte is emitted whenever eight bits are waiting. For "TQ==", T is 19 and Q is 16, so
        // group is 1232 with 12 bits; shifted right by 4 it gives 77, "M", and the last 4 bits are
        // dropped.
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((group >> bits) & 0xFF);
        }
    }
    return out;
}

}  // namespace corvela::shell
