// Run records over real directories: what a run killed at each of its
// stages leaves is finished or undone, and nothing the record cannot prove
// the run's own (another directory under a recorded name, a link, a folder
// that filled up, a hostile record) is ever removed.
#include "base/kel_run_record.h"

#include "base/kel_atomic_file.h"
#include "support/estack.h"
#include "support/io_fault.h"
#include "support/temp_dir.h"
#include "support/tree_snapshot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

constexpr char NAME[] = ".run";

// A run that builds "area/.new-1" and places it as "area/1", in the area it
// made, with "etc/ring" as the file it writes last.
struct RunRecord : ::testing::Test {
    ov_test::TempDir dir;
    ov_test::Stack s;
    std::string root = dir.path();

    void SetUp() override { dir.write("etc/ring", "before"); }

    // Builds the tree aside and writes the record, as a run does before its
    // first rename; commit: name the ring.
    void startRun(bool commit = true)
    {
        fs::create_directories(dir.file("area"));
        dir.write("area/.new-1/period/data.xml", "copied");
        kel_run_record r(root, NAME);
        ASSERT_EQ(r.made(dir.file("area"), s.st), 0) << s.text();
        ASSERT_EQ(r.place(dir.file("area/.new-1"), dir.file("area/1"), s.st), 0) << s.text();
        if (commit) {
            ASSERT_EQ(r.commitFile(dir.file("etc/ring"), s.st), 0) << s.text();
        }
        ASSERT_EQ(r.write(s.st), 0) << s.text();
        // A kill: the record stays, whatever the object does at its end.
        fs::copy_file(r.path(), dir.file("kept"));
    }
    void killed() { fs::rename(dir.file("kept"), dir.file(NAME)); }
    void placed() { fs::rename(dir.file("area/.new-1"), dir.file("area/1")); }
    int settle(int *removed = nullptr) { return kel_run_record_recover(root, NAME, s.st, removed); }
};

TEST_F(RunRecord, KilledRunIsUndoneUntilItsLastFileIsWrittenAndKeptAfter)
{
    struct Case {
        const char *stage;
        std::function<void(RunRecord &)> reach;
        bool commit;
        std::vector<std::string> left; // below area, besides the ring
    } const cases[] = {
        {"filling the tree aside", [](RunRecord &) {}, true, {}},
        {"tree in place, keyring not written", [](RunRecord &r) { r.placed(); }, true, {}},
        {"keyring written", [](RunRecord &r) {
             r.placed();
             r.dir.write("etc/ring", "after");
         },
         true, {"area/", "area/1/", "area/1/period/", "area/1/period/data.xml"}},
        {"no last file, tree aside", [](RunRecord &) {}, false, {}},
        {"no last file, tree in place", [](RunRecord &r) { r.placed(); }, false,
         {"area/", "area/1/", "area/1/period/", "area/1/period/data.xml"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stage);
        fs::remove_all(dir.file("area"));
        dir.write("etc/ring", "before");
        startRun(c.commit);
        killed();
        c.reach(*this);
        const std::string ring = dir.read("etc/ring");
        ASSERT_EQ(settle(), 0) << s.text();
        auto after = ov_test::tree_snapshot(root);
        after.erase("etc/");
        after.erase("etc/ring");
        std::map<std::string, std::string> expected;
        for (const std::string &p : c.left)
            expected[p] = p.back() == '/' ? "" : "copied";
        EXPECT_EQ(after, expected);
        EXPECT_EQ(dir.read("etc/ring"), ring);
    }
}

TEST_F(RunRecord, WhatTheRecordCannotProveTheRunsOwnStays)
{
    struct Case {
        const char *what;
        std::function<void(RunRecord &)> after; // between the kill and the settling
        std::vector<std::string> stays;
        const char *link = nullptr; // a link that stays
    } const cases[] = {
        // Each made while the run's tree still stands, so that it cannot
        // get the inode that the run's tree frees.
        {"the user's own tree at the target's name",
         [](RunRecord &r) {
             r.dir.write("area/1/mine.txt", "user's");
             fs::remove_all(r.dir.file("area/.new-1"));
         },
         {"area/1/mine.txt"}},
        {"another tree put under the staging name",
         [](RunRecord &r) {
             r.dir.write("elsewhere/mine.txt", "user's");
             fs::remove_all(r.dir.file("area/.new-1"));
             fs::rename(r.dir.file("elsewhere"), r.dir.file("area/.new-1"));
         },
         {"area/.new-1/mine.txt"}},
        {"a link to outside under the target's name",
         [](RunRecord &r) {
             fs::remove_all(r.dir.file("area/.new-1"));
             r.dir.write("outside/mine.txt", "user's");
             fs::create_directory_symlink(r.dir.file("outside"), r.dir.file("area/1"));
         },
         {"outside/mine.txt"},
         "area/1"},
        {"the run's own tree, reached through a link",
         [](RunRecord &r) {
             r.placed();
             fs::rename(r.dir.file("area"), r.dir.file("elsewhere"));
             fs::create_directory_symlink(r.dir.file("elsewhere"), r.dir.file("area"));
         },
         {"elsewhere/1/period/data.xml"},
         "area"},
        {"the area the run made, filled since",
         [](RunRecord &r) {
             r.placed();
             r.dir.write("area/2/mine.txt", "user's");
         },
         {"area/2/mine.txt"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const char *d : {"area", "outside", "elsewhere"})
            fs::remove_all(dir.file(d)); // a link as a link
        startRun();
        killed();
        c.after(*this);
        const auto before = ov_test::tree_snapshot(root);
        ASSERT_EQ(settle(), 0) << s.text();
        const auto after = ov_test::tree_snapshot(root);
        for (const std::string &p : c.stays) {
            ASSERT_TRUE(before.count(p)) << p;
            EXPECT_EQ(after.count(p), 1u) << p;
            EXPECT_EQ(after.at(p), before.at(p)) << p;
        }
        if (c.link) {
            EXPECT_TRUE(fs::is_symlink(dir.file(c.link)));
        }
        EXPECT_FALSE(fs::exists(dir.file(NAME)));
    }
}

TEST_F(RunRecord, HostileOrBrokenRecordRemovesNothingButItself)
{
    dir.write("area/1/data.xml", "user's");
    dir.write("outside/data.xml", "user's");
    struct stat sb;
    ASSERT_EQ(::lstat(dir.file("area/1").c_str(), &sb), 0);
    const std::string ino = std::to_string(static_cast<unsigned long long>(sb.st_ino));
    const std::string cases[] = {
        "",
        "kel-run-record 1\n",                                        // no end: cut short
        "kel-run-record 1\nplace\t" + ino + "\t-\tarea/1\tarea/1\n", // no end
        "kel-run-record 1\nplace\t" + ino + "\t-\t../" + fs::path(root).filename().string() +
            "/area/1\tx\nend\n",
        "kel-run-record 1\nplace\t" + ino + "\t-\t" + dir.file("area/1") + "\tx\nend\n",
        "kel-run-record 1\nplace\t" + ino + "\t-\tarea/./1\tx\nend\n",
        "kel-run-record 1\nplace\t" + ino + "\t-\tarea//1\tx\nend\n",
        "kel-run-record 1\nplace\tzwölf\t-\tarea/1\tx\nend\n",
        "kel-run-record 1\nremove\tarea/1\nend\n",
        "kel-run-record 2\nplace\t" + ino + "\t-\tarea/1\tx\nend\n",
        std::string("kel-run-record 1\nend\n\0", 22),
        // A NUL in a name: looked at, "area" and "1" are area/1; removed,
        // the name would end at the NUL and be all of "area".
        "kel-run-record 1\nplace\t" + ino + "\t-\tarea" + std::string(1, '\0') + "/1\tx\nend\n",
        "kel-run-record 1\nmade\t" + ino + "\t-\tarea" + std::string(1, '\0') + "/1\nend\n",
    };
    const auto before = ov_test::tree_snapshot(root);
    for (const std::string &text : cases) {
        SCOPED_TRACE(text);
        dir.write(NAME, text);
        ov_test::Stack st;
        EXPECT_EQ(kel_run_record_recover(root, NAME, st.st), 1);
        EXPECT_EQ(st.top_message(), dir.file(NAME) + "; unreadable run record");
        EXPECT_FALSE(fs::exists(dir.file(NAME)));
        EXPECT_EQ(ov_test::tree_snapshot(root), before);
    }
    // A directory of the record's name is nothing of a run's either.
    fs::create_directories(dir.file(std::string(NAME) + "/x"));
    EXPECT_EQ(settle(), 1);
    EXPECT_TRUE(fs::exists(dir.file(std::string(NAME) + "/x")));
}

TEST_F(RunRecord, NoRecordNothingToDoAndPathsOutsideTheRootAreRefused)
{
    const auto before = ov_test::tree_snapshot(root);
    int removed = 7;
    EXPECT_EQ(settle(&removed), 0);
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(s.size(), 0);
    EXPECT_EQ(ov_test::tree_snapshot(root), before);

    dir.write("area/.new-1/x", "x");
    kel_run_record r(dir.file("area"), NAME);
    EXPECT_EQ(r.place(dir.file("area/.new-1"), dir.file("area/../1"), s.st), 1);
    EXPECT_EQ(s.top_message(), dir.file("area/../1") + "; not below " + dir.file("area"));
    EXPECT_EQ(r.made(root, s.st), 1);
    EXPECT_EQ(r.commitFile(dir.file("etc/ring"), s.st), 1);
    EXPECT_EQ(r.place(dir.file("area/.new-2"), dir.file("area/2"), s.st), 1);
    EXPECT_TRUE(s.has(dir.file("area/.new-2") + "; lstat() (2; ")) << s.text();
}

// The record outlives every step between its write and its removal, and a
// failing write leaves no record and no temporary.
TEST_F(RunRecord, WrittenPrivateAndSyncedAndGoneAfterRemove)
{
    fs::create_directories(dir.file("area/.new-1"));
    {
        kel_run_record r(root, NAME);
        ASSERT_EQ(r.place(dir.file("area/.new-1"), dir.file("area/1"), s.st), 0);
        {
            ov_test::IoFault full("write");
            EXPECT_EQ(r.write(s.st), 1);
        }
        EXPECT_EQ(s.top_message(), "kel_write_file_atomic() fails");
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"area", "etc"}));

        ov_test::IoSteps steps;
        ASSERT_EQ(r.write(s.st), 0) << s.text();
        EXPECT_EQ(fs::status(r.path()).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        ASSERT_EQ(r.remove(s.st), 0) << s.text();
        EXPECT_FALSE(fs::exists(r.path()));
        EXPECT_EQ(steps.only({"rename", "remove", "fsync-dir"}),
                  (std::vector<std::string>{"rename", "remove", "fsync-dir"}));
        ASSERT_EQ(r.write(s.st), 0);
    }
    // The object's end removes what it wrote.
    EXPECT_FALSE(fs::exists(dir.file(NAME)));
    EXPECT_TRUE(fs::is_directory(dir.file("area/.new-1")));
}

} // namespace
