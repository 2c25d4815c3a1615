/*
 * Checks how request targets map to files below a root folder, using a real tree with links
 * because some verdicts depend on where a link leads. The fixture rebuilds that tree for each
 * test, every table row goes through resolve_under_root, and a file verdict must also come with a
 * path that is_within accepts. A separate test pins is_within itself on plain paths that need no
 * tree.
 */
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "http/static_path.hpp"

namespace {

namespace fs = std::filesystem;
using corvela::path_verdict;

class StaticPath : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep parallel runs apart, and the remove_all below clears
        // what an aborted run with the same id may have left.
        base_ = fs::temp_directory_path() / ("corvela-path-" + std::to_string(getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(base_);
        fs::create_directories(base_ / "site/assets");
        fs::create_directories(base_ / "outside");
        std::ofstream(base_ / "site/index.html") << "<html>";
        std::ofstream(base_ / "site/assets/app-abc123.js") << "js";
        std::ofstream(base_ / "site/a b.txt") << "space";
        std::ofstream(base_ / "outside/secret.txt") << "secret";
        fs::create_symlink(base_ / "outside/secret.txt", base_ / "site/leak.txt");
        fs::create_symlink(base_ / "outside", base_ / "site/leakdir");
        fs::create_symlink(base_ / "site/index.html", base_ / "site/alias.html");
        // The target is never created. The link must still be forbidden, not reported as no_file
        // like an ordinary absent name.
        fs::create_symlink(base_ / "outside/gone.txt", base_ / "site/dangling.txt");
        // The temporary folder may itself be reached through a link, so the root is made canonical
        // before resolved paths are compared with it.
        root_ = fs::canonical(base_ / "site");
    }
    void TearDown() override { fs::remove_all(base_); }

    fs::path base_;
    fs::path root_;
};

TEST_F(StaticPath, VerdictsForTargets) {
    struct row {
        char const* target;
        path_verdict verdict;
    };
    // The rows separate no_file, a harmless target without a regular file, from forbidden. Dot
    // segments are forbidden even when they would end inside, as in "/assets/../index.html", and
    // so are backslashes, a zero byte and broken escapes such as "/abc%2", which lacks its second
    // digit.
    row const rows[] = {
        {"/index.html", path_verdict::file},
        {"/assets/app-abc123.js", path_verdict::file},
        {"//assets//app-abc123.js", path_verdict::file},
        {"/a%20b.txt", path_verdict::file},
        {"/alias.html", path_verdict::file},  // a link that stays inside is fine
        {"/", path_verdict::no_file},
        {"/assets", path_verdict::no_file},  // a folder is not a file
        {"/remote", path_verdict::no_file},
        {"/output/main", path_verdict::no_file},
        {"/%252e%252e/outside/secret.txt", path_verdict::no_file},  // decoded once: a literal "%2e%2e"
        {"/../outside/secret.txt", path_verdict::forbidden},
        {"/assets/../index.html", path_verdict::forbidden},
        {"/%2e%2e/outside/secret.txt", path_verdict::forbidden},
        {"/%2E%2e/outside/secret.txt", path_verdict::forbidden},
        {"/.%2e/outside/secret.txt", path_verdict::forbidden},
        {"/./index.html", path_verdict::forbidden},
        {"/..%5coutside%5csecret.txt", path_verdict::forbidden},
        {"/assets\\app-abc123.js", path_verdict::forbidden},
        {"/index.html%00.png", path_verdict::forbidden},
        {"/%zz", path_verdict::forbidden},
        {"/abc%2", path_verdict::forbidden},
        {"/leak.txt", path_verdict::forbidden},
        {"/leakdir/secret.txt", path_verdict::forbidden},
        {"/dangling.txt", path_verdict::forbidden},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.target);
        auto const resolved = corvela::resolve_under_root(root_, r.target);
        EXPECT_EQ(resolved.verdict, r.verdict);
        // The path is checked for file verdicts only; the other verdicts promise nothing about it
        // here.
        if (resolved.verdict == path_verdict::file) EXPECT_TRUE(corvela::is_within(root_, resolved.path));
    }
}

TEST(IsWithin, ComparesWholeComponents) {
    EXPECT_TRUE(corvela::is_within("/srv/site", "/srv/site/a.js"));
    EXPECT_TRUE(corvela::is_within("/srv/site", "/srv/site"));
    // "/srv/site" is a text prefix of "/srv/site2/a.js", so a plain string comparison would
    // wrongly accept this one.
    EXPECT_FALSE(corvela::is_within("/srv/site", "/srv/site2/a.js"));
    EXPECT_FALSE(corvela::is_within("/srv/site", "/srv"));
}

}  // namespace
