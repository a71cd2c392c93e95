// The one rule for removing what a run left, over real trees: a thing goes
// only while it is what a record proved it, and every file of the user's
// stays byte for byte, whatever its name, wherever a record pointed and
// whatever became of the record.
#include "base/kel_owned.h"

#include "base/kel_atomic_file.h"
#include "base/kel_leftovers.h"
#include "base/kel_run_record.h"
#include "support/estack.h"
#include "support/io_fault.h"
#include "support/kill_at.h"
#include "support/temp_dir.h"
#include "support/tree_snapshot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>

namespace fs = std::filesystem;

namespace {

struct Owned : ::testing::Test {
    ov_test::TempDir dir;
    ov_test::Stack s;
};

// A tree listed when complete loses exactly what the list holds, and the
// temporaries of listed files; what came into it since stays with its
// folders, and the tree is reported.
TEST_F(Owned, AListedTreeLosesOnlyWhatIsStillAsListed)
{
    dir.write("t/a.xml", "a");
    dir.write("t/sub/b.xml", "b");
    dir.write("t/sub/deep/c.xml", "c");
    kel_owned_manifest m;
    ASSERT_EQ(kel_owned_take_manifest(dir.path(), "t", &m, s.st), 0) << s.text();
    const std::optional<kel_owned_id> root = kel_owned_identify(dir.path(), "t", false);
    ASSERT_TRUE(root);
    EXPECT_EQ(m.size(), 5u);

    const struct {
        const char *what;
        std::function<void()> after;
        std::vector<std::string> stays;
    } cases[] = {
        {"as it was", [] {}, {}},
        {"a temporary of a listed file", [&] { dir.write("t/sub/.b.xml.tmpAb12Cd", "half"); }, {}},
        {"a file of the user's beside", [&] { dir.write("t/sub/notiz.txt", "mine"); }, {"t/", "t/sub/", "t/sub/notiz.txt"}},
        {"a temporary of no listed file", [&] { dir.write("t/.notiz.txt.tmpAb12Cd", "mine"); },
         {"t/", "t/.notiz.txt.tmpAb12Cd"}},
        {"a listed file changed in place", [&] { std::ofstream(dir.file("t/a.xml"), std::ios::app) << "more"; },
         {"t/", "t/a.xml"}},
        {"a listed file replaced by a copy", [&] {
             fs::copy_file(dir.file("t/sub/deep/c.xml"), dir.file("c2"));
             fs::rename(dir.file("c2"), dir.file("t/sub/deep/c.xml"));
         },
         {"t/", "t/sub/", "t/sub/deep/", "t/sub/deep/c.xml"}},
        {"a listed folder made again", [&] {
             fs::remove_all(dir.file("t/sub/deep"));
             dir.write("t/sub/deep/c.xml", "c");
         },
         {"t/", "t/sub/", "t/sub/deep/", "t/sub/deep/c.xml"}},
        {"a link in a listed folder", [&] { fs::create_symlink(dir.file("elsewhere"), dir.file("t/sub/link")); },
         {"t/", "t/sub/", "t/sub/link"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir.file("t"));
        fs::create_directories(dir.file("t"));
        // The same tree, so that the list applies: made again and listed anew.
        dir.write("t/a.xml", "a");
        dir.write("t/sub/b.xml", "b");
        dir.write("t/sub/deep/c.xml", "c");
        ASSERT_EQ(kel_owned_take_manifest(dir.path(), "t", &m, s.st), 0) << s.text();
        const std::optional<kel_owned_id> id = kel_owned_identify(dir.path(), "t", false);
        ASSERT_TRUE(id);
        c.after();
        const auto before = ov_test::tree_snapshot(dir.path());
        kel_owned_report report;
        ASSERT_EQ(kel_owned_remove_tree(dir.path(), "t", *id, &m, &report, s.st), 0) << s.text();
        std::map<std::string, std::string> expected;
        for (const std::string &p : c.stays)
            expected[p] = before.at(p);
        EXPECT_EQ(ov_test::tree_snapshot(dir.path()), expected);
        EXPECT_EQ(report.empty(), c.stays.empty());
        if (!c.stays.empty()) {
            EXPECT_NE(kel_owned_report_text(report).find(dir.file("t")), std::string::npos);
        }
    }
}

// A listed file or folder that cannot be removed fails the removal: the
// tree is not taken for the user's, and a second try finishes it.
TEST_F(Owned, AListedTreeWhoseRemovalFailsIsRemovedOnTheNextTry)
{
    for (const int nth : {1, 2, 3, 4, 5}) {
        SCOPED_TRACE("removal " + std::to_string(nth) + " fails");
        fs::remove_all(dir.file("t"));
        dir.write("t/a.xml", "a");
        dir.write("t/sub/deep/c.xml", "c");
        kel_owned_manifest m;
        ASSERT_EQ(kel_owned_take_manifest(dir.path(), "t", &m, s.st), 0) << s.text();
        const std::optional<kel_owned_id> id = kel_owned_identify(dir.path(), "t", false);
        ASSERT_TRUE(id);
        kel_owned_report report;
        {
            ov_test::IoFault fault("remove", nth);
            EXPECT_EQ(kel_owned_remove_tree(dir.path(), "t", *id, &m, &report, s.st), 1);
        }
        EXPECT_TRUE(report.empty()) << kel_owned_report_text(report);
        ASSERT_EQ(kel_owned_remove_tree(dir.path(), "t", *id, &m, &report, s.st), 0) << s.text();
        EXPECT_TRUE(report.empty()) << kel_owned_report_text(report);
        EXPECT_FALSE(fs::exists(dir.file("t")));
    }
}

// An identity proves only that very thing, with its bytes.
TEST_F(Owned, AnIdentityProvesOnlyThatThing)
{
    dir.write("bytes", "b");
    const std::optional<kel_owned_id> id = kel_owned_identify(dir.path(), "bytes", true);
    ASSERT_TRUE(id);
    std::vector<std::string> fields;
    for (size_t at = 0, tab;; at = tab + 1) {
        tab = id->text().find('\t', at);
        fields.push_back(id->text().substr(at, tab == std::string::npos ? std::string::npos : tab - at));
        if (tab == std::string::npos)
            break;
    }
    ASSERT_TRUE(kel_owned_id::parse(fields, 0));
    EXPECT_EQ(kel_owned_id::parse(fields, 0)->text(), id->text());
    dir.write("bytes", "c"); // same file, other bytes
    EXPECT_EQ(kel_owned_remove_file(dir.path(), "bytes", *id, nullptr, s.st), 0);
    EXPECT_EQ(dir.read("bytes"), "c");
    dir.write("bytes", "b");
    EXPECT_EQ(kel_owned_remove_file(dir.path(), "bytes", *id, nullptr, s.st), 0);
    EXPECT_FALSE(fs::exists(dir.file("bytes")));
}

// One restore-like run over a data directory: the record, the tree aside,
// its files, the rename into place and the keyring last.
int buildRun(const std::string &data, const std::string &staging, const std::vector<std::string> &files)
{
    kel_el_estack *st = kel_err_new();
    auto done = [st](int rc) {
        kel_err_free(st);
        return rc;
    };
    kel_run_record r(data, KEL_RESTORE_RECORD);
    const std::string aside = data + "/spool/" + staging;
    const std::string target = data + "/spool/004711";
    if (r.place(aside, target, st) || r.commitFile(data + "/etc/user/keyring.xml", st) || r.write(st))
        return done(1);
    if (kel_mkdir_synced(aside, 0700, st) || r.taken(st) || r.write(st))
        return done(1);
    for (const std::string &f : files) {
        const size_t slash = f.find('/');
        if (slash != std::string::npos) {
            struct stat sb;
            const std::string sub = aside + "/" + f.substr(0, slash);
            if (::lstat(sub.c_str(), &sb) != 0 && kel_mkdir_synced(sub, 0700, st))
                return done(1);
        }
        if (kel_write_file_atomic(aside + "/" + f, "run's " + f, st))
            return done(1);
    }
    if (r.seal(st) || r.write(st))
        return done(1);
    if (kel_io_fault("rename-dir") || std::rename(aside.c_str(), target.c_str()) != 0 ||
        kel_fsync_dir(data + "/spool", st))
        return done(1);
    if (kel_write_file_atomic(data + "/etc/user/keyring.xml", "ring with 004711", st))
        return done(1);
    return done(r.remove(st));
}

// Random trees of the user's (some at the names and in the shapes of
// every leftover), a run killed at a random step, the record as left,
// damaged or stale, files put into the run's tree after the kill: after a
// start and another, every file of the user's is there byte for byte, and
// what the run made is gone or named to the user.
TEST_F(Owned, GeneratedTreesKeepEveryUserFileThroughKillsAndAnyRecord)
{
    const std::vector<std::string> shapes = {
        "spool/.new-004711/brief.txt",
        "spool/.new-004711-abcDEF/brief.txt",
        "archiv/.new-654321/scan.pdf",
        "spool/004712/.new-20990112/x",
        "spool/004712/20150112/.Notizen.txt.tmpAB12cd",
        "spool/004712/20150112/.buchungen.xml.bak.tmpAB12cd",
        "spool/004712/20150112/backup/.Notizen.txt.tmpAB12cd",
        "etc/.Notizen.txt.tmpAB12cd",
        "etc/user/.Notizen.txt.tmpAB12cd",
        "archiv/004712/20150112/0001/.Notizen.txt.tmpAB12cd",
        "mail/.brief.txt.tmpAb12Cd",
        ".ov-restore-record.bak",
        "eigene/.ov-restore-record",
        // Empty folders of the user's, some at staging names.
        "spool/.new-123456/",
        "spool/.new-004711-abcDEF/",
        "spool/004712/leer/",
        "archiv/.new-654321/",
    };
    const std::vector<std::string> intoTree = {"notiz.txt", "20150112/scan.pdf", "neu/x", ".info.xml.tmpAB12cd"};
    const std::vector<std::string> runFiles = {"20150112/info.xml", "20150112/buchungen.xml", "20160100/info.xml"};
    std::mt19937 rng(4711);
    int kills = 0, told = 0;
    for (int round = 0; round < 48; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string data = dir.file("d" + std::to_string(round));
        std::map<std::string, std::string> users;
        auto userFile = [&](const std::string &rel) {
            if (rel.back() == '/') {
                fs::create_directories(data + "/" + rel);
                users[rel] = "";
                return;
            }
            const std::string bytes = "user " + std::to_string(rng());
            dir.write("d" + std::to_string(round) + "/" + rel, bytes);
            users[rel] = bytes;
        };
        for (const std::string &rel : shapes)
            if (rng() % 2)
                userFile(rel);
        dir.write("d" + std::to_string(round) + "/etc/user/keyring.xml", "ring");
        const int step = 1 + static_cast<int>(rng() % 40);
        const std::string staging = kel_run_record_staging_name("004711");
        const ov_test::KillRun run = ov_test::runKilledAt(step, [&] { return buildRun(data, staging, runFiles); });
        ASSERT_NE(run, ov_test::KillRun::failed);
        if (run == ov_test::KillRun::killed)
            ++kills;
        // What the run left, before the user adds to it; once the keyring
        // names the company its tree is the user's.
        const bool done = dir.read("d" + std::to_string(round) + "/etc/user/keyring.xml") != "ring";
        std::vector<std::string> made;
        for (const auto &[rel, bytes] : ov_test::tree_snapshot(data))
            if (!users.count(rel) && ((!done && rel.rfind("spool/004711/", 0) == 0) ||
                                      rel.rfind("spool/" + staging, 0) == 0))
                made.push_back(rel);
        if (fs::is_directory(data + "/spool/004711") && rng() % 2)
            for (const std::string &rel : intoTree)
                if (rng() % 2)
                    userFile("spool/004711/" + rel);
        const std::string record = data + "/" + KEL_RESTORE_RECORD;
        switch (fs::exists(record) ? rng() % 3 : 0) {
        case 1: { // damaged: a byte changed or the end cut off
            std::string text = dir.read("d" + std::to_string(round) + "/" + KEL_RESTORE_RECORD);
            if (rng() % 2 && !text.empty())
                text[rng() % text.size()] ^= static_cast<char>(1 + rng() % 255);
            else
                text.resize(rng() % (text.size() + 1));
            std::ofstream(record, std::ios::binary | std::ios::trunc) << text;
            break;
        }
        case 2: { // stale: the data directory comes back from a copy
            fs::copy(data, data + ".copy", fs::copy_options::recursive);
            fs::remove_all(data);
            fs::rename(data + ".copy", data);
            break;
        }
        default:
            break;
        }
        kel_owned_report report;
        for (int start = 0; start < 2; ++start) {
            ov_test::Stack st;
            kel_remove_leftovers(data, st.st, nullptr, &report);
        }
        const auto after = ov_test::tree_snapshot(data);
        for (const auto &[rel, bytes] : users) {
            ASSERT_EQ(after.count(rel), 1u) << rel;
            EXPECT_EQ(after.at(rel), bytes) << rel;
        }
        EXPECT_TRUE(fs::exists(data + "/etc/user/keyring.xml"));
        EXPECT_FALSE(fs::exists(record));
        const std::string text = kel_owned_report_text(report);
        bool setAside = false;
        for (const auto &e : report.entries)
            setAside = setAside || e.reason == kel_owned_report::entry::why::record;
        for (const std::string &rel : made) {
            if (!after.count(rel))
                continue;
            // Stays only where the user is told: its tree or its record.
            bool named = setAside;
            for (const auto &e : report.entries)
                named = named || (data + "/" + rel).rfind(e.path, 0) == 0;
            EXPECT_TRUE(named) << rel << "\n" << text;
        }
        if (!report.empty())
            ++told;
    }
    // The rounds reached the steps that matter, and some ended in a report.
    EXPECT_GT(kills, 30);
    EXPECT_GT(told, 5);
}

} // namespace
