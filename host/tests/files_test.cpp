// Saved files without a window: the names a page may give, the numbering
// that keeps existing files, the write, and how a path is shown.
#include "shell/files.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <fstream>
#include <set>

namespace corvela::shell {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::scratch_dir;

void write(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary);
    out << bytes;
}

// Directory iteration also lists names that start with a dot, so a hidden temporary file would
// show up in the comparisons below.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

TEST(SavedFileNames, CleansOrRefusesWhatAPageGives) {
    struct row {
        std::string given;
        std::string cleaned;  // "" when refused
        std::string refusal;
    };
    const std::string long_stem(300, 'a');
    // A slash is refused outright, while dots and spaces at the front are stripped: ". .bashrc"
    // becomes "bashrc", and ".." is left with nothing and counts as empty. The name with a zero
    // byte is built with an explicit length, 7, because a plain literal would end at the zero.
    const std::vector<row> rows = {
        {"culte du dimanche.pdf", "culte du dimanche.pdf", ""},
        {"jean-3-16-square.png", "jean-3-16-square.png", ""},
        {"Prière à l'Éternel.md", "Prière à l'Éternel.md", ""},
        {"  notes.md  ", "notes.md", ""},
        {".hidden", "hidden", ""},
        {". .bashrc", "bashrc", ""},
        {"../x.pdf", "", "le nom contient une barre oblique"},
        {"a/b.png", "", "le nom contient une barre oblique"},
        {"a\\b.png", "", "le nom contient une barre oblique"},
        {"/etc/passwd", "", "le nom contient une barre oblique"},
        {"", "", "le nom est vide"},
        {"..", "", "le nom est vide"},
        {"   ", "", "le nom est vide"},
        {"a\nb.pdf", "", "le nom contient un caractère de contrôle"},
        {std::string("a\0b.pdf", 7), "", "le nom contient un caractère de contrôle"},
        {"a\x7F.pdf", "", "le nom contient un caractère de contrôle"},
        {"a\xC2\x85.pdf", "", "le nom contient un caractère de contrôle"},  // U+0085, a C1 control
        {long_stem, std::string(longest_file_name, 'a'), ""},
        {long_stem + ".pdf", std::string(longest_file_name - 4, 'a') + ".pdf", ""},
    };
    for (const auto& [given, cleaned, refusal] : rows) {
        auto outcome = clean_file_name(given);
        if (refusal.empty()) {
            // The assertion leaves the test on failure, so value() below is not reached on a
            // refused name.
            ASSERT_TRUE(outcome) << given << ": " << outcome.error_text();
            EXPECT_EQ(outcome.value(), cleaned);
        } else {
            ASSERT_FALSE(outcome) << given << " was accepted as " << outcome.value();
            EXPECT_EQ(outcome.error_text(), refusal) << given;
        }
    }
}

// The name is one single-byte letter, 300 bytes of two-byte characters and an extension.
// Extensions of 4 and 5 bytes leave room for stems whose sizes differ by one, so whatever the
// limit is, one of the two cuts would land inside a character.
TEST(SavedFileNames, ShortensBetweenCharactersAndKeepsTheExtension) {
    std::string accents;
    for (int i = 0; i < 150; ++i) accents += "\xC3\xA9";  // "é", two bytes each
    for (const std::string& extension : {".pdf", ".jpeg", ""}) {
        auto outcome = clean_file_name("x" + accents + extension);
        ASSERT_TRUE(outcome);
        const std::string& name = outcome.value();
        EXPECT_LE(name.size(), longest_file_name);
        // One byte under the limit is accepted, because a two-byte character that does not fit has
        // to go whole.
        EXPECT_GE(name.size(), longest_file_name - 1);
        ASSERT_GE(name.size(), extension.size());
        EXPECT_EQ(name.substr(name.size() - extension.size()), extension);
        // Without the leading "x" and the extension, what is left should be two-byte characters,
        // so an odd size means half of one remains.
        std::string stem = name.substr(1, name.size() - 1 - extension.size());
        EXPECT_EQ(stem.size() % 2, 0u) << "a character was cut in half";
        EXPECT_EQ(stem, accents.substr(0, stem.size()));
    }
}

// Number 1 means the plain name. Higher numbers go before the last dot, so "programme.tar.gz"
// becomes "programme.tar (2).gz" and keeps its final extension.
TEST(SavedFileNames, NumbersGoBeforeTheExtension) {
    EXPECT_EQ(numbered_file_name("culte du dimanche.pdf", 1), "culte du dimanche.pdf");
    EXPECT_EQ(numbered_file_name("culte du dimanche.pdf", 2), "culte du dimanche (2).pdf");
    EXPECT_EQ(numbered_file_name("culte du dimanche.pdf", 12), "culte du dimanche (12).pdf");
    EXPECT_EQ(numbered_file_name("notes", 3), "notes (3)");
    EXPECT_EQ(numbered_file_name("programme.tar.gz", 2), "programme.tar (2).gz");
}

TEST(SavedFiles, NeverReplaceAFileAndLeaveNothingHalfWritten) {
    scratch_dir scratch;
    const fs::path folder = scratch.path();
    // The explicit length carries the zero byte in the middle, where a string made from the bare
    // literal would stop. The 20 bytes include the literal's closing zero.
    std::string first("%PDF-1.7\n\0\xFF\xFE binary", 20);
    std::string second = "second";

    auto saved = save_new_file(folder, "culte du dimanche.pdf", first);
    ASSERT_TRUE(saved) << saved.error_text();
    EXPECT_EQ(saved.value(), folder / "culte du dimanche.pdf");
    EXPECT_EQ(read_file(saved.value()), first);

    auto again = save_new_file(folder, "culte du dimanche.pdf", second);
    ASSERT_TRUE(again) << again.error_text();
    EXPECT_EQ(again.value(), folder / "culte du dimanche (2).pdf");
    EXPECT_EQ(read_file(again.value()), second);
    EXPECT_EQ(read_file(folder / "culte du dimanche.pdf"), first) << "the first file was replaced";

    // A file the operator made under the third name is kept too.
    write(folder / "culte du dimanche (3).pdf", "mine");
    // Names 2 and 3 are taken by now, one by a save and one by hand, so the search must reach 4.
    // The empty content checks that a file of no bytes is still created.
    auto third = save_new_file(folder, "culte du dimanche.pdf", "");
    ASSERT_TRUE(third) << third.error_text();
    EXPECT_EQ(third.value(), folder / "culte du dimanche (4).pdf");
    EXPECT_EQ(fs::file_size(third.value()), 0u);
    EXPECT_EQ(read_file(folder / "culte du dimanche (3).pdf"), "mine");

    // No temporary file is left beside them.
    EXPECT_EQ(names_in(folder), (std::set<std::string>{"culte du dimanche.pdf", "culte du dimanche (2).pdf",
                                                       "culte du dimanche (3).pdf", "culte du dimanche (4).pdf"}));
}

TEST(SavedFiles, AWriteThatFailsHalfwayLeavesNoFile) {
    scratch_dir scratch;
    // A file size limit fails the write after its first bytes, as a full disk would.
    struct sigaction ignore{}, previous{};
    // By default SIGXFSZ ends the process when a write passes the size limit. With the signal
    // ignored, the write fails with an error that the code under test can report.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &previous);
    rlimit limit{}, small{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again afterwards.
    small = limit;
    small.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit admits 16 of the 4096 bytes, so the failure comes after part of the content has
    // been written.
    auto saved = save_new_file(scratch.path(), "programme.pdf", std::string(4096, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::sigaction(SIGXFSZ, &previous, nullptr);
    // The limit and the signal handler are restored before this check, which leaves the test when
    // it fails and would otherwise keep the 16-byte limit in force for later tests.
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error_text(), "fichier trop grand pour le disque");
    EXPECT_TRUE(names_in(scratch.path()).empty()) << "a partial or temporary file was left";
}

TEST(SavedFiles, FirstFreePathSkipsTakenNamesDanglingLinksIncluded) {
    scratch_dir scratch;
    write(scratch / "verset.png", "");
    // The link's target does not exist, so a check that follows links would report the name as
    // free although the entry is there.
    fs::create_symlink(scratch / "nowhere", scratch / "verset (2).png");
    auto candidate = first_free_path(scratch.path(), "verset.png");
    ASSERT_TRUE(candidate) << candidate.error_text();
    EXPECT_EQ(candidate.value(), scratch / "verset (3).png");
}

TEST(SavedFiles, TheFolderIsDocumentsCorvelaAndItIsMadeWhenMissing) {
    // Without a documents folder the path falls back to "Documents" under the home; a folder that
    // is given is used as it stands, whatever its name.
    EXPECT_EQ(saved_files_folder(std::nullopt, "/home/ruth"), fs::path("/home/ruth/Documents/Corvela"));
    EXPECT_EQ(saved_files_folder(fs::path("/home/ruth/Mes documents"), "/home/ruth"),
              fs::path("/home/ruth/Mes documents/Corvela"));

    scratch_dir scratch;
    const fs::path folder = saved_files_folder(std::nullopt, scratch.path());
    ASSERT_TRUE(make_folder(folder));
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(make_folder(folder)) << "an existing folder is fine";
    // "Documents" exists from the make_folder call above. A plain file inside it then stands where
    // the next path needs a folder.
    write(scratch / "Documents" / "fichier", "");
    auto blocked = make_folder(scratch / "Documents" / "fichier" / "Corvela");
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error_text(), "un fichier porte le nom d'un dossier du chemin");
}

TEST(SavedFiles, PathsShowTheHomeAsTilde) {
    struct row {
        const char *path, *home, *shown;
    };
    // The home must match whole path elements: "/home/ruthanne" starts with the same letters as
    // "/home/ruth" but is another folder. A slash at the end of the home makes no difference, and
    // a home of "/" shortens nothing.
    for (const auto& [path, home, shown] : std::vector<row>{
             {"/home/ruth/Documents/Corvela/culte-du-dimanche.pdf", "/home/ruth",
              "~/Documents/Corvela/culte-du-dimanche.pdf"},
             {"/home/ruth/Documents/Corvela", "/home/ruth/", "~/Documents/Corvela"},
             {"/home/ruth", "/home/ruth", "~"},
             {"/home/ruthanne/Documents/x.pdf", "/home/ruth", "/home/ruthanne/Documents/x.pdf"},
             {"/srv/docs/Corvela/x.pdf", "/home/ruth", "/srv/docs/Corvela/x.pdf"},
             {"/Documents/Corvela/x.pdf", "/", "/Documents/Corvela/x.pdf"},
         })
        EXPECT_EQ(shown_path(path, home), shown) << path << " under " << home;
}

TEST(SavedFiles, Base64IsReadStrictly) {
    struct row {
        std::string text;
        std::optional<std::string> bytes;
    };
    // "/+8A" covers the alphabet's last two characters: the values 63, 62, 60 and 0 join into the
    // bytes FF EF 00. The refused rows have missing or excess padding, padding before the end, a
    // space, or characters of another alphabet.
    const std::vector<row> rows = {
        {"", ""},
        {"TQ==", "M"},
        {"TWE=", "Ma"},
        {"TWFu", "Man"},
        {"/+8A", std::string("\xFF\xEF\0", 3)},
        {"TQ=", std::nullopt},
        {"T===", std::nullopt},
        {"TQ==TQ==", std::nullopt},
        {"TW u", std::nullopt},
        {"TW-_", std::nullopt},  // the URL alphabet is not this one
    };
    for (const auto& [text, bytes] : rows) {
        auto decoded = decode_base64(text);
        // This tests whether a result is expected, not whether it is empty: the row with empty
        // text holds an empty string, so decoding it must succeed.
        if (bytes) {
            ASSERT_TRUE(decoded) << text;
            EXPECT_EQ(decoded.value(), *bytes) << text;
        } else {
            ASSERT_FALSE(decoded) << text;
            EXPECT_EQ(decoded.error_text(), "les données du fichier sont illisibles");
        }
    }
}

}  // namespace
}  // namespace corvela::shell
