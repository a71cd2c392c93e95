// Copying a file: exact bytes, permissions, and an untouched target whenever
// the copy fails.
#include "base/kel_cp.h"
#include "support/bytes.h"
#include "support/estack.h"
#include "support/io_fault.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

namespace {

using ov_test::binary;
using ov_test::Stack;
using ov_test::TempDir;

TEST(Copy, CreatesOrReplacesTheTargetWithExactBytes)
{
    struct Case {
        const char *what;
        std::string source;
        const char *old_target; // nullptr: no target yet
    } cases[] = {
        {"empty file", "", nullptr},
        {"empty file over a longer one", "", "longer old content"},
        {"several blocks with zero bytes", binary(200 * 1024), nullptr},
        {"short file over a longer one", "konten", "a much longer chart of accounts"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write("from", c.source);
        if (c.old_target)
            dir.write("to", c.old_target);
        Stack s;
        ASSERT_EQ(kel_cp(dir.file("from").c_str(), dir.file("to").c_str(), s.st), 0) << s.text();
        EXPECT_TRUE(dir.read("to") == c.source);
        EXPECT_TRUE(dir.read("from") == c.source);
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"from", "to"}));
        EXPECT_EQ(s.size(), 0);
    }
}

TEST(Copy, KeepsTheSourcesPermissionsOrMakesAPrivateCopy)
{
    // A readable template copied into a company's data: the plain copy
    // keeps its bits, the private one is 0600 (also over an older 0644 file).
    struct Case {
        const char *what;
        mode_t source;
        bool isPrivate;
        mode_t expected;
    } cases[] = {
        {"plain copy of a secret", 0600, false, 0600},
        {"plain copy of a program", 0755, false, 0755},
        {"private copy of a template", 0644, true, 0600},
        {"private copy of a program", 0755, true, 0600},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write("Konten_SK03.xml", "chart");
        dir.write("konten.xml", "older");
        ASSERT_EQ(chmod(dir.file("Konten_SK03.xml").c_str(), c.source), 0);
        ASSERT_EQ(chmod(dir.file("konten.xml").c_str(), 0644), 0);
        Stack s;
        const std::string from = dir.file("Konten_SK03.xml"), to = dir.file("konten.xml");
        ASSERT_EQ(c.isPrivate ? kel_cp_private(from.c_str(), to.c_str(), s.st) : kel_cp(from.c_str(), to.c_str(), s.st),
                  0)
            << s.text();
        struct stat sb;
        ASSERT_EQ(stat(to.c_str(), &sb), 0);
        EXPECT_EQ(sb.st_mode & 0777, c.expected);
        EXPECT_EQ(dir.read("konten.xml"), "chart");
    }
}

TEST(Copy, FailureNamesTheFileAndKeepsTheTarget)
{
    TempDir dir;
    dir.write("to", "old");
    dir.write("subdir/x", "");
    struct Case {
        const char *what;
        std::string from, to, message;
        int err;
    } cases[] = {
        {"missing source", dir.file("missing"), dir.file("to"),
         dir.file("missing") + "; stat() (2; No such file or directory)", ENOENT},
        {"target directory missing", dir.file("to"), dir.file("no/to"),
         dir.file("no/to") + "; fopen() (2; No such file or directory)", ENOENT},
        {"source is a directory", dir.file("subdir"), dir.file("to"),
         dir.file("subdir") + "; ferror() || fclose() (21; Is a directory)", EISDIR},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Stack s;
        errno = 0;
        EXPECT_EQ(kel_cp(c.from.c_str(), c.to.c_str(), s.st), 1);
        EXPECT_EQ(errno, c.err);
        ASSERT_EQ(s.size(), 1);
        EXPECT_EQ(s.top_message(), c.message);
        EXPECT_EQ(s.top().rfind("kel_cp()[", 0), 0u);
        EXPECT_EQ(kel_cp(c.from.c_str(), c.to.c_str(), nullptr), 1);
        EXPECT_EQ(dir.read("to"), "old");
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"subdir", "to"}));
    }
}

TEST(Copy, FailingHalfWayKeepsTheOldTargetByteIdentical)
{
    const std::string data = binary(300 * 1024);
    struct Case {
        const char *step;
        int nth;
        const char *label;
    } cases[] = {
        {"write", 2, "fwrite()"},
        {"fsync", 1, "ferror() || fclose()"},
        {"close", 1, "ferror() || fclose()"},
        {"rename", 1, "ferror() || fclose()"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.step);
        TempDir dir;
        dir.write("from", data);
        dir.write("to", "old bookings");
        Stack s;
        {
            ov_test::IoFault fault(c.step, c.nth);
            EXPECT_EQ(kel_cp(dir.file("from").c_str(), dir.file("to").c_str(), s.st), 1);
        }
        EXPECT_EQ(s.top_message(), dir.file("to") + "; " + c.label + " (5; Input/output error)");
        EXPECT_EQ(dir.read("to"), "old bookings");
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"from", "to"})) << "no temporary left behind";
    }
}

} // namespace
