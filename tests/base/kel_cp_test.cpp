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

TEST(Copy, CopiesAreForTheOwnerOnlyUnlessTheSourceModeIsAsked)
{
    // A chart template readable by all becomes a company's file.
    TempDir dir;
    dir.write("Konten_SK03.xml", "chart");
    ASSERT_EQ(chmod(dir.file("Konten_SK03.xml").c_str(), 0755), 0);
    struct Case {
        mode_t mode;
        mode_t expected;
    } cases[] = {{0600, 0600}, {KEL_CP_SOURCE_MODE, 0755}, {0640, 0640}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        Stack s;
        if (c.mode == 0600)
            ASSERT_EQ(kel_cp(dir.file("Konten_SK03.xml").c_str(), dir.file("konten.xml").c_str(), s.st), 0);
        else
            ASSERT_EQ(kel_cp(dir.file("Konten_SK03.xml").c_str(), dir.file("konten.xml").c_str(), s.st, c.mode), 0);
        struct stat sb;
        ASSERT_EQ(stat(dir.file("konten.xml").c_str(), &sb), 0);
        EXPECT_EQ(sb.st_mode & 0777, c.expected);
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
