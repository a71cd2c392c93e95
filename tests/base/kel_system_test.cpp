// Descriptor I/O, unlink/mkdir reports, renaming (in place and across file
// systems) and the operating-system text.
#include "base/kel_system.h"
#include "support/bytes.h"
#include "support/estack.h"
#include "support/io_fault.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <thread>
#include <unistd.h>

namespace {

using ov_test::binary;
using ov_test::Stack;
using ov_test::TempDir;

// kel_write and kel_read loop until the whole count is moved, and a read stops early only at end
// of file. The buffer is 100 bytes larger, so the read must end at exactly 1 MiB.
TEST(SystemIo, ReadAndWriteMoveWholeBuffersThroughShortTransfers)
{
    // A pipe holds far less than this, so both sides must loop.
    const std::string data = binary(1 << 20);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ssize_t written = -2;
    // The writer runs on its own thread because a full pipe would block it with no one reading.
    std::thread writer([&] {
        written = kel_write(fds[1], data.data(), data.size());
        // Closing the write end gives the reader the end of file it needs to return short of the
        // larger buffer.
        close(fds[1]);
    });
    std::string got(data.size() + 100, 'x');
    ssize_t n = kel_read(fds[0], got.data(), got.size());
    writer.join();
    EXPECT_EQ(written, static_cast<ssize_t>(data.size()));
    ASSERT_EQ(n, static_cast<ssize_t>(data.size()));
    got.resize(static_cast<size_t>(n));
    EXPECT_TRUE(got == data);
    char c;
    EXPECT_EQ(kel_read(fds[0], &c, 1), 0) << "at the end nothing is left";
    close(fds[0]);

    EXPECT_LT(kel_read(-1, &c, 1), 0);
    EXPECT_LT(kel_write(-1, &c, 1), 0);
}

// A failure returns a negative value and leaves errno as the system call set it. It pushes
// "<path>; unlink() (<errno>; <text>)" to the stack, or nothing without one.
TEST(SystemFiles, UnlinkAndMkdirReportPathAndErrnoText)
{
    TempDir dir;
    dir.write("present", "x");
    const std::string missing = dir.file("missing");
    const std::string present = dir.file("present");
    struct Case {
        const char *what;
        std::function<int(kel_el_estack *)> call;
        std::string message;
        int err;
    } cases[] = {
        {"unlink of a missing file", [&](kel_el_estack *st) { return kel_unlink(missing.c_str(), st); },
         missing + "; unlink() (2; No such file or directory)", ENOENT},
        {"mkdir over a file", [&](kel_el_estack *st) { return kel_mkdir(present.c_str(), 0775, st); },
         present + "; mkdir() (17; File exists)", EEXIST},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Stack s;
        // errno is cleared first, so the check proves the failing call set it.
        errno = 0;
        EXPECT_LT(c.call(s.st), 0);
        EXPECT_EQ(errno, c.err);
        ASSERT_EQ(s.size(), 1);
        EXPECT_EQ(s.top_message(), c.message);
        errno = 0;
        EXPECT_LT(c.call(nullptr), 0) << "no stack: nothing reported, still a failure";
        EXPECT_EQ(errno, c.err);
    }

    Stack s;
    EXPECT_EQ(kel_mkdir(dir.file("sub").c_str(), 0700, s.st), 0);
    struct stat sb;
    ASSERT_EQ(stat(dir.file("sub").c_str(), &sb), 0);
    EXPECT_TRUE(S_ISDIR(sb.st_mode));
    EXPECT_EQ(sb.st_mode & 0777, 0700u);
    EXPECT_EQ(kel_unlink(present.c_str(), s.st), 0);
    EXPECT_EQ(s.size(), 0);
}

// The replaced target takes the shorter new content whole, and only the target name remains. A
// directory moves together with its contents.
TEST(Rename, ReplacesExistingTargetAndMovesDirectories)
{
    TempDir dir;
    dir.write("new.xml", "new content");
    dir.write("old.xml", "old content that was longer");
    Stack s;
    ASSERT_EQ(kel_rename(dir.file("new.xml").c_str(), dir.file("old.xml").c_str(), s.st), 0);
    EXPECT_EQ(dir.read("old.xml"), "new content");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"old.xml"});

    dir.write("20150100/firma.xml", "f");
    ASSERT_EQ(kel_rename(dir.file("20150100").c_str(), dir.file("20150112").c_str(), s.st), 0);
    EXPECT_EQ(dir.read("20150112/firma.xml"), "f");
    EXPECT_EQ(s.size(), 0);
}

// Unlike unlink and mkdir, rename reports failure as 1. The message names the source, then the
// target, then the errno text under "kel_rename()[", and the target is left untouched.
TEST(Rename, FailureNamesBothPathsAndKeepsTheTarget)
{
    TempDir dir;
    dir.write("target.xml", "precious");
    dir.write("full/entry", "x");
    const std::string target = dir.file("target.xml");
    struct Case {
        const char *what;
        std::string from, to, errno_text;
        int err;
    } cases[] = {
        {"missing source", dir.file("missing.xml"), target, "rename() (2; No such file or directory)", ENOENT},
        {"directory onto a file", dir.file("full"), target, "rename() (20; Not a directory)", ENOTDIR},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Stack s;
        errno = 0;
        EXPECT_EQ(kel_rename(c.from.c_str(), c.to.c_str(), s.st), 1);
        EXPECT_EQ(errno, c.err) << "callers tell a missing file by errno";
        ASSERT_EQ(s.size(), 1);
        EXPECT_EQ(s.top_message(), c.from + "; " + c.to + "; " + c.errno_text);
        EXPECT_EQ(s.top().rfind("kel_rename()[", 0), 0u);
        errno = 0;
        EXPECT_EQ(kel_rename(c.from.c_str(), c.to.c_str(), nullptr), 1);
        EXPECT_EQ(errno, c.err);
        EXPECT_EQ(dir.read("target.xml"), "precious");
    }
}

// A second file system for the copy fallback; the test is skipped where the
// machine has none beside the temporary directory.
struct CrossDevice : ::testing::Test {
    // here is always created. there exists only when /dev/shm is writable and on another device
    // (st_dev differs), so it stays null for a skipped test.
    TempDir here;
    std::unique_ptr<TempDir> there;
    void SetUp() override
    {
        struct stat a, b;
        if (stat("/dev/shm", &b) != 0 || access("/dev/shm", W_OK) != 0 || stat(here.path().c_str(), &a) != 0 ||
            a.st_dev == b.st_dev)
            GTEST_SKIP() << "no second file system at /dev/shm";
        there = std::make_unique<TempDir>("/dev/shm");
    }
};

// Across devices the move is a copy: the target gets all 300 KiB and the source directory is left
// empty.
TEST_F(CrossDevice, RenameCopiesIntoPlaceAndDeletesTheSource)
{
    const std::string data = binary(300 * 1024);
    there->write("new.xml", data);
    here.write("old.xml", "old");
    Stack s;
    ASSERT_EQ(kel_rename(there->file("new.xml").c_str(), here.file("old.xml").c_str(), s.st), 0) << s.text();
    EXPECT_TRUE(here.read("old.xml") == data);
    EXPECT_EQ(here.entries(), std::vector<std::string>{"old.xml"});
    EXPECT_TRUE(there->entries().empty());
}

// The copy fails after a fault is injected into write. kel_rename then returns 1, reports
// "kel_cp() fails" with both paths, keeps the old target and source, and leaves no temporary file.
TEST_F(CrossDevice, RenameKeepsOldTargetWhenTheCopyFailsHalfWay)
{
    const std::string data = binary(300 * 1024);
    there->write("new.xml", data);
    here.write("old.xml", "old");
    Stack s;
    {
        // The inner block ends the fault before the files are read back.
        ov_test::IoFault fault("write", 2);
        EXPECT_EQ(kel_rename(there->file("new.xml").c_str(), here.file("old.xml").c_str(), s.st), 1);
    }
    EXPECT_EQ(s.top_message(),
              "kel_cp() fails, '" + there->file("new.xml") + "', '" + here.file("old.xml") + "'");
    EXPECT_EQ(here.read("old.xml"), "old");
    EXPECT_EQ(here.entries(), std::vector<std::string>{"old.xml"}) << "no temporary left behind";
    EXPECT_TRUE(there->read("new.xml") == data) << "the source stays when the move failed";
}

// The name depends on major, minor, platform and product. For 6.0 and 6.1, product 1 gives the
// desktop name and 2 or 3 a server name. An unknown combination gives "Windows
// ?(major,minor,product)", and null gives plain "Windows".
TEST(OsName, WindowsVersionTable)
{
    struct Case {
        int major, minor, platform, product;
        const char *expected;
    } cases[] = {
        {3, 51, KEL_OS_PLATFORM_NT, 1, "Windows NT 3.51"},
        {4, 0, KEL_OS_PLATFORM_WIN9X, 1, "Windows 95"},
        {4, 0, KEL_OS_PLATFORM_NT, 1, "Windows NT 4.0"},
        {4, 10, KEL_OS_PLATFORM_WIN9X, 1, "Windows 98"},
        {4, 90, KEL_OS_PLATFORM_WIN9X, 1, "Windows Me"},
        {5, 0, KEL_OS_PLATFORM_NT, 1, "Windows 2000"},
        {5, 1, KEL_OS_PLATFORM_NT, 1, "Windows XP"},
        {5, 2, KEL_OS_PLATFORM_NT, 3, "Windows Server 2003 family"},
        {6, 0, KEL_OS_PLATFORM_NT, 1, "Windows Vista"},
        {6, 0, KEL_OS_PLATFORM_NT, 3, "Windows Server 2008"},
        {6, 1, KEL_OS_PLATFORM_NT, 1, "Windows 7"},
        {6, 1, KEL_OS_PLATFORM_NT, 2, "Windows Server 2008 R2"},
        {10, 0, KEL_OS_PLATFORM_NT, 1, "Windows ?(10,0,1)"},
        {4, 0, 0, 1, "Windows ?(4,0,1)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        kel_os_version v{c.major, c.minor, c.platform, c.product};
        EXPECT_EQ(kel_os_name_win(&v), c.expected);
    }
    EXPECT_EQ(kel_os_name_win(nullptr), "Windows");
}

// The result is sysname and release, plus ", " and PRETTY_NAME from the os-release text, or NAME
// when PRETTY_NAME is missing. Comment lines are skipped, enclosing quotes are removed, backslash
// escapes inside double quotes are resolved, and a trailing \r is dropped. Empty fields give
// "Unix".
TEST(OsName, UnixNameFromUnameAndOsRelease)
{
    struct Case {
        const char *sysname, *release, *os_release, *expected;
    } cases[] = {
        {"Linux", "6.1.0-13-amd64", "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
         "Linux 6.1.0-13-amd64, Debian GNU/Linux 12 (bookworm)"},
        {"Linux", "5.15", "# comment\nNAME=Fedora\n", "Linux 5.15, Fedora"},
        {"Linux", "5.15", "PRETTY_NAME='Single \"quoted\"'\n", "Linux 5.15, Single \"quoted\""},
        {"Linux", "5.15", "PRETTY_NAME=\"A \\\"B\\\" \\\\ C\"\r\n", "Linux 5.15, A \"B\" \\ C"},
        {"Linux", "5.15", "", "Linux 5.15"},
        {"", "", "", "Unix"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(kel_os_name_unix(c.sysname, c.release, c.os_release), c.expected);
    }

    struct utsname u;
    ASSERT_EQ(uname(&u), 0);
    // kel_os_name reads the running system, so it must start with uname's sysname and release.
    EXPECT_EQ(kel_os_name().rfind(std::string(u.sysname) + " " + u.release, 0), 0u) << kel_os_name();
}

} // namespace
