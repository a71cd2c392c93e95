// The write rule: temporary file, sync, rename; failures keep the old file.
#include "base/kel_atomic_file.h"
#include "support/kill_at.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct StackOwner {
    kel_el_estack *st = kel_err_new();
    ~StackOwner() { kel_err_free(st); }
};

TEST(AtomicFile, ReplacesExistingFileAndLeavesNoTemporary)
{
    ov_test::TempDir dir;
    std::string path = dir.path() + "/a.xml";
    dir.write("a.xml", "old");
    StackOwner s;
    ASSERT_EQ(kel_write_file_atomic(path, "new content", s.st), 0);
    EXPECT_EQ(dir.read("a.xml"), "new content");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"a.xml"});
}

TEST(AtomicFile, FilesAreForTheOwnerUnlessAskedOtherwise)
{
    ov_test::TempDir dir;
    StackOwner s;
    ASSERT_EQ(kel_write_file_atomic(dir.path() + "/export.csv", "bookings in clear", s.st), 0);
    ASSERT_EQ(kel_write_file_atomic(dir.path() + "/ovanta2.desktop", "for the desktop", s.st, 0644), 0);
    for (auto [name, mode] : {std::pair{"/export.csv", 0600u}, std::pair{"/ovanta2.desktop", 0644u}}) {
        struct stat sb;
        ASSERT_EQ(stat((dir.path() + name).c_str(), &sb), 0);
        EXPECT_EQ(sb.st_mode & 0777, mode) << name;
    }
}

TEST(AtomicFile, TemporaryNamesAreKnownByTheirShape)
{
    // The name a temporary really gets matches; near misses do not.
    ov_test::TempDir dir;
    StackOwner s;
    kel_atomic_file f(dir.path() + "/buchungen.xml");
    ASSERT_EQ(f.open(s.st), 0);
    const std::string made = f.temp_path().substr(f.temp_path().rfind('/') + 1);
    EXPECT_TRUE(kel_atomic_file_is_temp_name(made)) << made;
    f.discard();
    struct Case {
        const char *name;
        bool temp;
    } cases[] = {
        {".buchungen.xml.tmpAb12Cd", true}, {".x.tmp000000", true},       {".buchungen.xml.tmp", false},
        {"buchungen.xml.tmpAb12Cd", false}, {".buchungen.xml.tmpAb12C", false}, {".buchungen.xml.tmpAb1-Cd", false},
        {"..tmpAb12Cd", false},             {".buchungen.xml.TMPAb12Cd", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(kel_atomic_file_is_temp_name(c.name), c.temp) << c.name;
}

// A write is done once its folder is synced; the replaced file's second
// name going is tidying up. One that stays is named for whoever wrote (it
// may hold what the new file replaced on purpose, a password's key), goes
// at the next write of any file, and is never taken for something else
// put at its name since.
TEST(AtomicFile, AReplacedFileThatStaysIsNamedAndGoesAtTheNextWrite)
{
    static int leftFaults;
    ov_test::TempDir dir;
    StackOwner s;
    const std::string path = dir.file("ov.xml");
    ASSERT_EQ(kel_write_file_atomic(path, "old password", s.st), 0);
    leftFaults = 1;
    kel_io_set_fault_hook([](const char *step) -> int { return std::strcmp(step, "unlink-kept") == 0 && leftFaults-- > 0; });
    ASSERT_EQ(kel_write_file_atomic(path, "new password", s.st), 0) << "the write itself is done";
    const std::optional<kel_atomic_left> left = kel_atomic_file_left_behind(path);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->err, EIO);
    EXPECT_TRUE(kel_atomic_file_is_temp_name(left->path.substr(left->path.rfind('/') + 1))) << left->path;
    EXPECT_EQ(dir.read(left->path.substr(dir.path().size() + 1)), "old password");
    EXPECT_EQ(dir.read("ov.xml"), "new password");
    EXPECT_FALSE(kel_atomic_file_left_behind(dir.file("other.xml")));

    // The next write, of another file, takes it away.
    ASSERT_EQ(kel_write_file_atomic(dir.file("other.xml"), "x", s.st), 0);
    EXPECT_FALSE(std::filesystem::exists(left->path));
    EXPECT_FALSE(kel_atomic_file_left_behind(path));

    // A name that holds another file by then is not the program's to take.
    leftFaults = 1;
    ASSERT_EQ(kel_write_file_atomic(path, "newer", s.st), 0);
    const std::optional<kel_atomic_left> again = kel_atomic_file_left_behind(path);
    ASSERT_TRUE(again);
    std::filesystem::remove(again->path);
    dir.write(again->path.substr(dir.path().size() + 1), "the user's own");
    ASSERT_EQ(kel_write_file_atomic(dir.file("other.xml"), "y", s.st), 0);
    EXPECT_EQ(dir.read(again->path.substr(dir.path().size() + 1)), "the user's own");
    EXPECT_FALSE(kel_atomic_file_left_behind(path));
    kel_io_set_fault_hook(nullptr);
}

// The folder's sync after the rename is a step like any other: a write
// whose new name may not survive a power cut is not done, and the old file
// (the same file, not a copy of its bytes) is in place again.
TEST(AtomicFile, FailureAtAnyStepKeepsOldFileByteIdentical)
{
    static const char *failing_step;
    for (const char *step : {"write", "flush", "fsync", "close", "rename", "fsync-dir"}) {
        SCOPED_TRACE(step);
        ov_test::TempDir dir;
        dir.write("b.xml", "precious bookings");
        failing_step = step;
        kel_io_set_fault_hook([](const char *s) { return std::strcmp(s, failing_step) == 0 ? 1 : 0; });
        StackOwner s;
        kel_atomic_file f(dir.path() + "/b.xml");
        ASSERT_EQ(f.open(s.st), 0);
        struct stat before;
        ASSERT_EQ(stat((dir.path() + "/b.xml").c_str(), &before), 0);
        f.write("half of the new", s.st);
        f.write(" and the rest", s.st);
        EXPECT_EQ(f.commit(s.st), 1);
        kel_io_set_fault_hook(nullptr);
        EXPECT_GE(s.st->n, 1);
        EXPECT_EQ(dir.read("b.xml"), "precious bookings");
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"b.xml"});
        struct stat after;
        ASSERT_EQ(stat((dir.path() + "/b.xml").c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
    }
    // A file that was not there before is not there after the failure.
    for (const char *step : {"rename", "fsync-dir"}) {
        SCOPED_TRACE(step);
        ov_test::TempDir dir;
        failing_step = step;
        kel_io_set_fault_hook([](const char *s) { return std::strcmp(s, failing_step) == 0 ? 1 : 0; });
        StackOwner s;
        EXPECT_EQ(kel_write_file_atomic(dir.path() + "/new.xml", "first content", s.st), 1);
        kel_io_set_fault_hook(nullptr);
        ASSERT_EQ(s.st->n, 1);
        EXPECT_TRUE(dir.entries().empty()) << dir.entries().front();
    }
    // The message names the folder whose sync failed.
    ov_test::TempDir dir;
    failing_step = "fsync-dir";
    kel_io_set_fault_hook([](const char *s) { return std::strcmp(s, failing_step) == 0 ? 1 : 0; });
    StackOwner s;
    EXPECT_EQ(kel_write_file_atomic(dir.path() + "/c.xml", "x", s.st), 1);
    kel_io_set_fault_hook(nullptr);
    const std::string said = kel_err_format(s.st, "").value();
    EXPECT_NE(said.find(dir.path() + "; fsync() (5; "), std::string::npos) << said;
}

// A file of many megabytes, written in pieces of odd sizes (the disk is
// told to start on it as it comes), holds exactly what was written; the
// file it replaced is left as it was for whoever still has it (here a
// second name), and nothing else stays in the folder.
TEST(AtomicFile, ALargeFileReplacesTheOldOneWhole)
{
    ov_test::TempDir dir;
    dir.write("big.xml", "the old bookings");
    ASSERT_EQ(::link((dir.path() + "/big.xml").c_str(), (dir.path() + "/kept.xml").c_str()), 0);
    std::string data;
    for (size_t i = 0; data.size() < (9u << 20) + 17; ++i)
        data += std::to_string(i * 7919) + (i % 13 ? ' ' : '\n');
    StackOwner s;
    kel_atomic_file f(dir.path() + "/big.xml");
    ASSERT_EQ(f.open(s.st), 0);
    for (size_t at = 0, piece = 1; at < data.size(); at += piece, piece = piece * 3 % 200003 + 1)
        ASSERT_EQ(f.write(std::string_view(data).substr(at, piece), s.st), 0);
    ASSERT_EQ(f.commit(s.st), 0);
    EXPECT_TRUE(dir.read("big.xml") == data);
    EXPECT_EQ(dir.read("kept.xml"), "the old bookings");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"big.xml", "kept.xml"}));
}

TEST(AtomicFile, DiscardWithoutCommitKeepsOldFile)
{
    ov_test::TempDir dir;
    dir.write("c", "old");
    {
        kel_atomic_file f(dir.path() + "/c");
        ASSERT_EQ(f.open(nullptr), 0);
        f.write("new", nullptr);
    }
    EXPECT_EQ(dir.read("c"), "old");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"c"});
}

TEST(AtomicFile, MissingDirectoryFailsWithMessage)
{
    ov_test::TempDir dir;
    StackOwner s;
    EXPECT_EQ(kel_write_file_atomic(dir.path() + "/no/such/file", "x", s.st), 1);
    ASSERT_EQ(s.st->n, 1);
    EXPECT_NE(kel_err_format(s.st, "").value().find("open() (2; No such file or directory)"), std::string::npos);
}

// A file written by other means (a download) goes in like every write: one
// rename over the target, and the old content kept under a second name
// beforehand. A failing step leaves the target and the new file as they were.
TEST(AtomicFile, InstallReplacesTheTargetAfterABackupByAnotherName)
{
    ov_test::TempDir dir;
    dir.write("prog", "old program");
    dir.write("prog.dlbk", "stale backup");
    dir.write("prog.dl", "new program");
    StackOwner s;
    ASSERT_EQ(kel_keep_backup(dir.path() + "/prog", dir.path() + "/prog.dlbk", s.st), 0);
    struct stat a, b;
    ASSERT_EQ(stat((dir.path() + "/prog").c_str(), &a), 0);
    ASSERT_EQ(stat((dir.path() + "/prog.dlbk").c_str(), &b), 0);
    EXPECT_EQ(a.st_ino, b.st_ino); // a second name, nothing copied
    ASSERT_EQ(kel_atomic_install(dir.path() + "/prog.dl", dir.path() + "/prog", s.st), 0);
    EXPECT_EQ(dir.read("prog"), "new program");
    EXPECT_EQ(dir.read("prog.dlbk"), "old program");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"prog", "prog.dlbk"}));
    EXPECT_EQ(s.st->n, 0);

    static const char *failing_step;
    for (const char *step : {"fsync", "rename", "fsync-dir"}) {
        SCOPED_TRACE(step);
        dir.write("prog.dl", "newer program");
        failing_step = step;
        kel_io_set_fault_hook([](const char *s) { return std::strcmp(s, failing_step) == 0 ? 1 : 0; });
        StackOwner f;
        EXPECT_EQ(kel_atomic_install(dir.path() + "/prog.dl", dir.path() + "/prog", f.st), 1);
        kel_io_set_fault_hook(nullptr);
        EXPECT_EQ(f.st->n, 1);
        EXPECT_EQ(dir.read("prog"), "new program");
        EXPECT_EQ(dir.read("prog.dl"), "newer program");
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"prog", "prog.dl", "prog.dlbk"}));
    }
    // A second name whose folder could not be synced is no backup.
    failing_step = "fsync-dir";
    kel_io_set_fault_hook([](const char *s) { return std::strcmp(s, failing_step) == 0 ? 1 : 0; });
    StackOwner k;
    EXPECT_EQ(kel_keep_backup(dir.path() + "/prog", dir.path() + "/prog.dlbk", k.st), 1);
    kel_io_set_fault_hook(nullptr);
    EXPECT_EQ(k.st->n, 1);
    EXPECT_EQ(dir.read("prog"), "new program");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"prog", "prog.dl"}));
}

ino_t inodeOf(const std::string &path)
{
    struct stat sb;
    return ::lstat(path.c_str(), &sb) == 0 ? sb.st_ino : 0;
}

// Until the folder's sync succeeded the old file keeps a name: the very
// file (never a copy of its bytes, which for a period's bookings is 150 MB
// each commit) under the temporary's name, swapped with the new file in one
// step; on a file system that cannot swap, no second name at all, and a
// failed sync then leaves the new file and says so.
TEST(AtomicFile, TheOldFileKeepsANameBySwappingNeverByACopy)
{
    struct Case {
        unsigned without;
        bool kept;
    } cases[] = {
        {0, true},
        {KEL_IO_NO_LINKS, true},
        {KEL_IO_NO_EXCHANGE, false},
        {KEL_IO_NO_EXCHANGE | KEL_IO_NO_LINKS, false},
    };
    static std::string watched;
    static std::vector<std::pair<std::string, ino_t>> seen;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.without);
        ov_test::TempDir dir;
        dir.write("buchungen.xml", "old bookings");
        const ino_t old = inodeOf(dir.file("buchungen.xml"));
        watched = dir.path();
        seen.clear();
        kel_io_set_fs_without(c.without);
        // What the folder holds while its sync runs, which then fails.
        kel_io_set_fault_hook([](const char *step) {
            if (std::strcmp(step, "fsync-dir") != 0)
                return 0;
            for (auto &e : std::filesystem::directory_iterator(watched))
                seen.emplace_back(e.path().filename().string(), inodeOf(e.path().string()));
            return 1;
        });
        StackOwner s;
        EXPECT_EQ(kel_write_file_atomic(dir.file("buchungen.xml"), "new bookings", s.st), 1);
        kel_io_set_fault_hook(nullptr);
        kel_io_set_fs_without(0);
        const std::string said = kel_err_format(s.st, "").value();
        std::vector<std::string> others;
        for (auto &[name, ino] : seen)
            if (name != "buchungen.xml") {
                others.push_back(name);
                EXPECT_TRUE(kel_atomic_file_is_temp_name(name)) << name;
                EXPECT_EQ(ino, old) << name << ": not the old file itself";
            }
        EXPECT_EQ(others.size(), c.kept ? 1u : 0u);
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"buchungen.xml"});
        if (c.kept) {
            EXPECT_EQ(dir.read("buchungen.xml"), "old bookings");
            EXPECT_EQ(inodeOf(dir.file("buchungen.xml")), old);
            EXPECT_EQ(s.st->n, 1) << said;
        } else {
            EXPECT_EQ(dir.read("buchungen.xml"), "new bookings");
            EXPECT_NE(said.find("the new file stays in place"), std::string::npos) << said;
        }
        EXPECT_NE(said.find(dir.path() + "; fsync() (5; "), std::string::npos) << said;
    }
}

// A kept copy (the journal's copy in the period's backups) holds the bytes
// of its time, whatever writes come later: a clone, or a second name of the
// file itself, which every write leaves alone by replacing the file, or a
// byte copy where the file system has neither. Kept again under the same
// name (a second close within the same second), it is replaced whole: a
// copy that is a name of the file itself is never written into.
TEST(AtomicFile, AKeptCopyHoldsTheBytesOfItsTimeWhateverIsWrittenLater)
{
    const struct {
        unsigned without;
        const char *what;
    } kinds[] = {
        {0, "a clone where the file system makes one, else a second name"},
        {KEL_IO_NO_CLONES, "a second name"},
        {KEL_IO_NO_CLONES | KEL_IO_NO_LINKS, "a copy of the bytes"},
    };
    static const char *failing_step;
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.what);
        ov_test::TempDir dir;
        dir.write("buchungen.xml", "first bookings");
        std::filesystem::create_directory(dir.file("backup"));
        const auto copies = [&dir] {
            std::vector<std::string> names;
            for (auto &e : std::filesystem::directory_iterator(dir.file("backup")))
                names.push_back(e.path().filename().string());
            return names;
        };
        const std::string file = dir.file("buchungen.xml"), copy = dir.file("backup/20150515_162640.xml");
        kel_io_set_fs_without(k.without);
        StackOwner s;
        ASSERT_EQ(kel_keep_copy(file, copy, s.st), 0);
        EXPECT_EQ(dir.read("backup/20150515_162640.xml"), "first bookings");
        if (k.without == KEL_IO_NO_CLONES) {
            EXPECT_EQ(inodeOf(copy), inodeOf(file));
        }
        if (k.without & KEL_IO_NO_LINKS) {
            EXPECT_NE(inodeOf(copy), inodeOf(file));
        }
        // The next commit replaces the file; the copy keeps what it held.
        ASSERT_EQ(kel_write_file_atomic(file, "second bookings", s.st), 0);
        EXPECT_EQ(dir.read("backup/20150515_162640.xml"), "first bookings");
        EXPECT_EQ(dir.read("buchungen.xml"), "second bookings");
        // The same name again: replaced whole, twice (the second time the
        // copy may already be the file itself), and nothing left beside it.
        for (int again = 0; again < 2; ++again) {
            ASSERT_EQ(kel_keep_copy(file, copy, s.st), 0);
            EXPECT_EQ(dir.read("backup/20150515_162640.xml"), "second bookings");
            EXPECT_EQ(dir.read("buchungen.xml"), "second bookings");
            EXPECT_EQ(copies(), std::vector<std::string>{"20150515_162640.xml"});
        }
        EXPECT_EQ(s.st->n, 0);
        // A failing step leaves the copy of before and no temporary.
        ASSERT_EQ(kel_write_file_atomic(file, "third bookings", s.st), 0);
        for (const char *step : {"rename", "fsync-dir"}) {
            SCOPED_TRACE(step);
            failing_step = step;
            kel_io_set_fault_hook([](const char *st) { return std::strcmp(st, failing_step) == 0 ? 1 : 0; });
            StackOwner f;
            EXPECT_EQ(kel_keep_copy(file, copy, f.st), 1);
            kel_io_set_fault_hook(nullptr);
            EXPECT_GE(f.st->n, 1);
            EXPECT_EQ(dir.read("backup/20150515_162640.xml"), "second bookings");
            EXPECT_EQ(copies(), std::vector<std::string>{"20150515_162640.xml"});
        }
        kel_io_set_fs_without(0);
        EXPECT_EQ(dir.read("buchungen.xml"), "third bookings");
    }
}

std::vector<std::string> threadNames()
{
    std::vector<std::string> out;
    for (auto &t : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream in(t.path() / "comm");
        std::string name;
        std::getline(in, name);
        out.push_back(name);
    }
    return out;
}

// Files of dir whose last name had "name" in it that the process still
// holds, although they have no name any more.
int heldWithoutName(const std::string &dir, const std::string &name)
{
    int n = 0;
    for (auto &fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const std::string to = std::filesystem::read_symlink(fd.path(), ec).string();
        n += !ec && to.rfind(dir + "/", 0) == 0 && to.find(name) != std::string::npos &&
             to.find(" (deleted)") != std::string::npos;
    }
    return n;
}

// A replaced file of a large size is let go of after the commit returned,
// by one thread for all of them, not by a thread per write; a small one is
// not held at all.
TEST(AtomicFile, OneThreadLetsGoOfTheLargeFilesReplaced)
{
    ov_test::TempDir dir;
    const std::string big(5u << 20, 'b');
    StackOwner s;
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(kel_write_file_atomic(dir.file("buchungen.xml"), big + std::to_string(i), s.st), 0);
        ASSERT_EQ(kel_write_file_atomic(dir.file("config.xml"), "small " + std::to_string(i), s.st), 0);
        EXPECT_EQ(heldWithoutName(dir.path(), "config.xml"), 0);
    }
    kel_atomic_file_wait_released();
    EXPECT_EQ(heldWithoutName(dir.path(), ""), 0);
    const std::vector<std::string> names = threadNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "kel-release"), 1);
    EXPECT_EQ(dir.read("buchungen.xml"), big + "5");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"buchungen.xml", "config.xml"}));
}

// A file the user chose to write over (an export, a backup on a stick) lies
// where no start cleans: a kill at any step leaves its old or its new
// bytes under its name and at most the one temporary a kill while writing
// leaves, never a further name of the old file.
TEST(AtomicFile, AKillLeavesNoSecondNameOfTheOldFileBesideAnExport)
{
    for (const unsigned without : {0u, KEL_IO_NO_EXCHANGE}) {
        SCOPED_TRACE(without);
        bool finished = false;
        for (int n = 1; !finished && n < 50; ++n) {
            SCOPED_TRACE(n);
            ov_test::TempDir dir;
            dir.write("export.csv", "last year's export");
            kel_io_set_fs_without(without);
            const ov_test::KillRun r = ov_test::runKilledAt(
                n, [&] { return kel_write_file_atomic(dir.file("export.csv"), "this year's export", nullptr); });
            kel_io_set_fs_without(0);
            ASSERT_NE(r, ov_test::KillRun::failed);
            finished = r == ov_test::KillRun::finished;
            const std::string now = dir.read("export.csv");
            EXPECT_TRUE(now == "last year's export" || now == "this year's export") << now;
            const std::vector<std::string> names = dir.entries();
            ASSERT_LE(names.size(), 2u);
            if (names.size() == 2) {
                EXPECT_TRUE(kel_atomic_file_is_temp_name(names[0])) << names[0];
            }
            if (finished) {
                EXPECT_EQ(names, std::vector<std::string>{"export.csv"});
            }
        }
        EXPECT_TRUE(finished);
    }
}

} // namespace
