// Removing directory trees: everything below goes, nothing a link points to
// outside the tree is touched, and non-directories are refused.
#include "base/kel_rmdir.h"
#include "support/estack.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using ov_test::Stack;
using ov_test::TempDir;

TEST(Rmdir, RemovesNestedTreeWithFilesAndEmptyDirectories)
{
    TempDir dir;
    dir.write("tmp/a.xml", "a");
    dir.write("tmp/.hidden", "h");
    dir.write("tmp/name with blanks", "b");
    dir.write("tmp/sub/deeper/file", "d");
    fs::create_directories(dir.file("tmp/empty/nested/empty"));
    fs::create_directories(dir.file("tmp/sub/also-empty"));
    Stack s;
    // kel_rmdir returns 0 on success and must push nothing onto the stack; on failure the stack's
    // text is printed.
    ASSERT_EQ(kel_rmdir(dir.file("tmp").c_str(), s.st), 0) << s.text();
    EXPECT_TRUE(dir.entries().empty());
    EXPECT_EQ(s.size(), 0);

    fs::create_directories(dir.file("lonely"));
    // A trailing slash on the path must still remove the directory itself, not only its contents.
    ASSERT_EQ(kel_rmdir(dir.file("lonely/").c_str(), s.st), 0);
    EXPECT_TRUE(dir.entries().empty());
}

// Each link inside the tree must go as a link, and whatever it points to outside the tree stays.
TEST(Rmdir, RemovesLinksWithoutFollowingThemOutOfTheTree)
{
    TempDir dir;
    dir.write("outside/keep/precious.xml", "precious");
    dir.write("outside/file.xml", "file");
    dir.write("tree/own.xml", "own");
    fs::create_directory_symlink(dir.file("outside"), dir.file("tree/link-to-dir"));
    fs::create_directories(dir.file("tree/sub"));
    // Relative from tree/sub, two levels up reaches outside/keep, so following this link would
    // delete precious.xml.
    fs::create_directory_symlink("../../outside/keep", dir.file("tree/sub/relative-link"));
    fs::create_symlink(dir.file("outside/file.xml"), dir.file("tree/link-to-file"));
    // A dangling link, whose target is never created, must also be removed without error.
    fs::create_symlink(dir.file("nowhere"), dir.file("tree/dangling"));

    Stack s;
    ASSERT_EQ(kel_rmdir(dir.file("tree").c_str(), s.st), 0) << s.text();
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"outside"});
    EXPECT_EQ(dir.read("outside/keep/precious.xml"), "precious");
    EXPECT_EQ(dir.read("outside/file.xml"), "file");
}

TEST(Rmdir, RefusesWhatIsNotADirectory)
{
    TempDir dir;
    dir.write("file.xml", "x");
    dir.write("real/inside", "i");
    fs::create_directory_symlink(dir.file("real"), dir.file("link"));
    // Each case gives the path, the exact message expected on top of the stack, and the errno
    // expected.
    struct Case {
        const char *what;
        std::string path, message;
        int err;
    } cases[] = {
        {"a file", dir.file("file.xml"), dir.file("file.xml") + "; not a directory", ENOTDIR},
        {"a link to a directory", dir.file("link"), dir.file("link") + "; not a directory", ENOTDIR},
        {"a link written with slashes", dir.file("link//"), dir.file("link//") + "; not a directory", ENOTDIR},
        {"a missing path", dir.file("missing"), dir.file("missing") + "; lstat() (2; No such file or directory)",
         ENOENT},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Stack s;
        // errno is cleared first so that a value left by an earlier call cannot satisfy the check.
        errno = 0;
        EXPECT_EQ(kel_rmdir(c.path.c_str(), s.st), 1);
        EXPECT_EQ(errno, c.err);
        ASSERT_EQ(s.size(), 1);
        EXPECT_EQ(s.top_message(), c.message);
        // rfind at position 0 checks that the top frame's text starts with the function's tag.
        EXPECT_EQ(s.top().rfind("kel_rmdir()[", 0), 0u);
    }
    // Every refusal leaves all three entries, and the link's target keeps its file.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"file.xml", "link", "real"}));
    EXPECT_EQ(dir.read("real/inside"), "i");
}

TEST(Rmdir, FailureDeepInTheTreeIsReportedLevelByLevel)
{
    // Root ignores mode bits, so the denied unlink this test needs would not happen.
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root";
    TempDir dir;
    dir.write("tree/a/locked/file", "f");
    dir.write("tree/gone", "g");
    // Mode 0500 allows listing and entering locked but not removing entries from it.
    ASSERT_EQ(chmod(dir.file("tree/a/locked").c_str(), 0500), 0);
    Stack s;
    EXPECT_EQ(kel_rmdir(dir.file("tree").c_str(), s.st), 1);
    // Write permission is restored before the asserts below, which can return early, so the
    // temporary directory can still be cleaned up.
    chmod(dir.file("tree/a/locked").c_str(), 0700);
    ASSERT_EQ(s.size(), 3) << s.text();
    EXPECT_EQ(s.top_message(), "kel_rmdir() fails");
    // The unlink failure for the innermost file sits three links below the top frame and is
    // compared without its location.
    EXPECT_EQ(ov_test::unlocated(s.st->next->next->next->text.value()),
              dir.file("tree/a/locked/file") + "; unlink() (13; Permission denied)");
    EXPECT_EQ(dir.read("tree/a/locked/file"), "f");
}

} // namespace
