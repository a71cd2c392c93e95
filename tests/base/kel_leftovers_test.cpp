// The start-up clean-up over a real data directory: what killed runs left
// in the program's own folders goes; anything named like it anywhere else,
// and whatever a link leads to, stays byte for byte.
#include "base/kel_leftovers.h"

#include "base/kel_owned.h"
#include "base/kel_run_record.h"
#include "support/estack.h"
#include "support/temp_dir.h"
#include "support/tree_snapshot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

struct Leftovers : ::testing::Test {
    ov_test::TempDir dir;
    std::string data = dir.file("data");
    ov_test::Stack s;

    std::string at(const std::string &rel) const { return data + "/" + rel; }
};

TEST_F(Leftovers, GoOnlyFromTheProgramsOwnFoldersAndNeverThroughALink)
{
    const char *const gone[] = {
        "etc/.config.xml.tmpq1w2e3",
        "etc/user/.keyring.xml.tmpXyZ123",
        "spool/004711/20150112/.buchungen.xml.tmpAb12Cd",
        "spool/004711/20150112/backup/.20150131_120000.xml.tmp0a1B2c",
        "archiv/004711/20150112/0001/.Bilanz.pdf.ov2.tmpabcdef",
        "backup/.backup-160616-1200.ov2.tmp999999",
        "mail/.004711_2015_01-12.OV2.tmpabcdef",
        "..ov-restore-record.tmpAbCdEf",
        "tmp/1466006400-aB3dE9/keyring.xml",
        "tmp/liste.pdf",
    };
    // Named like leftovers, in folders the program does not write or not
    // as the program names them.
    const char *const decoys[] = {
        "mydocs/.new-projekt/plan.txt",
        // A name alone proves nothing: no record names these.
        "spool/.new-004712/20150100/info.xml",
        "archiv/.new-004712/20150100/0001/liste.pdf.ov2",
        "spool/004711/.new-20160100/buchungen.xml",
        "mydocs/.Kasse.csv.tmpAB12cd",
        "mydocs/004711/20150112/.Kasse.csv.tmpAB12cd",
        "mydocs/spool/.new-004711/plan.txt",
        "backup/.notiz.txt.tmpAbc123",
        "mail/.brief.txt.tmpAbc123",
        ".notiz.txt.tmpAbc123",
        "spool/.y.tmpAbCdEf",
        "spool/.new-projekt/plan.txt",
        "spool/.new-0047/plan.txt",
        "spool/004711/.x.tmpAbCdEf",
        "spool/004711/.new-notes/plan.txt",
        "spool/004711/20150112/eigene/.x.tmpAbCdEf",
        "spool/004711/20150112/.konten.xml.tmp",
        "spool/004711/20150112/konten.xml.tmpAb12Cd",
        "spool/004711/20150112/.konten.xml.tmpAb1-Cd",
        "spool/004711/20150112/.dir.tmpAb12Cd/x",
        "archiv/004711/.x.tmpAbCdEf",
        "archiv/004711/20150112/.x.tmpAbCdEf",
        "outside/.x.tmpAAAAAA",
        "outside/.new-004711/x",
        "outside/20150112/.x.tmpAAAAAA",
    };
    for (const char *rel : gone)
        dir.write(std::string("data/") + rel, "left");
    for (const char *rel : decoys)
        dir.write(std::string(rel).rfind("outside/", 0) == 0 ? rel : std::string("data/") + rel, "user's");
    // Links named as leftovers, or as folders the program writes, lead to
    // another folder: neither they nor what is behind them go.
    fs::create_symlink(dir.file("outside/.x.tmpAAAAAA"), at("spool/004711/20150112/.y.tmpBBBBBB"));
    fs::create_directory_symlink(dir.file("outside"), at("spool/004711/20150199"));
    fs::create_directory_symlink(dir.file("outside"), at("spool/.new-004713"));
    fs::create_directory_symlink(dir.file("outside"), at("archiv/004712"));
    fs::create_directory_symlink(dir.file("outside"), at("mydocs/link"));
    // "tmp" is the program's: its contents go, a link in it as a link.
    fs::create_directory_symlink(dir.file("outside"), at("tmp/link"));

    auto before = ov_test::tree_snapshot(dir.path());
    for (const char *rel : gone)
        before.erase(std::string("data/") + rel);
    before.erase("data/tmp/link");
    int removed = 0;
    ASSERT_EQ(kel_remove_leftovers(data, s.st, &removed), 0) << s.text();

    auto after = ov_test::tree_snapshot(dir.path());
    for (const auto &[path, bytes] : before) {
        // Folders that held only leftovers may stay empty.
        if (path.back() == '/')
            continue;
        EXPECT_EQ(after.count(path), 1u) << path;
        if (after.count(path)) {
            EXPECT_EQ(after.at(path), bytes) << path;
        }
    }
    for (const char *rel : gone)
        EXPECT_FALSE(fs::exists(at(rel))) << rel;
    for (const char *link : {"spool/004711/20150112/.y.tmpBBBBBB", "spool/004711/20150199", "spool/.new-004713",
                             "archiv/004712", "mydocs/link"})
        EXPECT_TRUE(fs::is_symlink(at(link))) << link;
    EXPECT_FALSE(fs::is_symlink(at("tmp/link")));
    EXPECT_TRUE(fs::is_directory(at("tmp")));
    EXPECT_TRUE(fs::is_empty(at("tmp")));
    EXPECT_EQ(fs::status(at("tmp")).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(removed, 8); // the files; tmp's contents not
}

// A temporary goes only when its name is the exact temporary of a file the
// program writes in that folder; a folder goes only through a record.
TEST_F(Leftovers, NamesOfTemporariesOrStagingTreesAloneRemoveNothing)
{
    const char *const users[] = {
        "spool/004711/20150112/.Notizen.txt.tmpAB12cd",
        "etc/.Notizen.txt.tmpAB12cd",
        "etc/user/.Notizen.txt.tmpAB12cd",
        "archiv/004711/20150112/0001/.Notizen.txt.tmpAB12cd",
        "spool/004711/20150112/backup/.Notizen.txt.tmpAB12cd",
        "spool/004711/20150112/.buchungen.xml.bak.tmpAB12cd",
        "spool/.new-123456/brief.txt",
        "archiv/.new-654321/scan.pdf",
        "spool/004711/.new-20990112/x",
    };
    dir.write("data/spool/004711/20150112/buchungen.xml", "bookings");
    for (const char *rel : users)
        dir.write(std::string("data/") + rel, rel);
    fs::create_directories(at("spool/.new-000001"));
    const auto before = ov_test::tree_snapshot(data);
    kel_owned_report report;
    ASSERT_EQ(kel_remove_leftovers(data, s.st, nullptr, &report), 0) << s.text();
    for (const auto &[path, bytes] : before)
        if (path.rfind("tmp/", 0) != 0) {
            EXPECT_EQ(ov_test::tree_snapshot(data).count(path), 1u) << path;
        }
    EXPECT_TRUE(report.empty());
}

TEST_F(Leftovers, TheRunsRecordsAreSettledFirst)
{
    // A restore killed after 004714's tree took its place and before the
    // keyring named it; a tree of the user's beside it.
    dir.write("data/etc/user/keyring.xml", "ring");
    dir.write("data/spool/004715/20150100/info.xml", "user's");
    const std::string staging = "spool/" + kel_run_record_staging_name("004714");
    {
        kel_run_record r(data, KEL_RESTORE_RECORD);
        ASSERT_EQ(r.place(at(staging), at("spool/004714"), s.st), 0);
        ASSERT_EQ(r.commitFile(at("etc/user/keyring.xml"), s.st), 0);
        ASSERT_EQ(r.write(s.st), 0);
        dir.write("data/" + staging + "/20150100/info.xml", "restored");
        ASSERT_EQ(r.taken(s.st), 0);
        ASSERT_EQ(r.seal(s.st), 0);
        ASSERT_EQ(r.write(s.st), 0);
        fs::copy_file(r.path(), dir.file("kept"));
    }
    fs::rename(dir.file("kept"), at(KEL_RESTORE_RECORD));
    fs::rename(at(staging), at("spool/004714"));

    kel_owned_report report;
    ASSERT_EQ(kel_remove_leftovers(data, s.st, nullptr, &report), 0) << s.text();
    EXPECT_TRUE(report.empty()) << kel_owned_report_text(report);
    EXPECT_FALSE(fs::exists(at("spool/004714")));
    EXPECT_FALSE(fs::exists(at(KEL_RESTORE_RECORD)));
    EXPECT_EQ(dir.read("data/spool/004715/20150100/info.xml"), "user's");
    EXPECT_EQ(dir.read("data/etc/user/keyring.xml"), "ring");
}

TEST_F(Leftovers, TmpIsOnlyEmptiedAndALinkOfItsNameGivesWayWithoutItsTarget)
{
    // A data directory the start-up will refuse gets nothing new.
    fs::create_directories(data);
    ASSERT_EQ(kel_remove_leftovers(data, s.st), 0) << s.text();
    EXPECT_TRUE(fs::is_empty(data));

    dir.write("outside/keep.txt", "keep");
    fs::create_directory_symlink(dir.file("outside"), at("tmp"));
    ASSERT_EQ(kel_remove_leftovers(data, s.st), 0) << s.text();
    EXPECT_FALSE(fs::is_symlink(at("tmp")));
    EXPECT_TRUE(fs::is_directory(at("tmp")));
    EXPECT_EQ(dir.read("outside/keep.txt"), "keep");

    // A data directory the user reached through a link is cleaned there.
    dir.write("data/etc/.config.xml.tmpq1w2e3", "left");
    fs::create_directory_symlink(data, dir.file("alias"));
    ASSERT_EQ(kel_remove_leftovers(dir.file("alias"), s.st), 0) << s.text();
    EXPECT_FALSE(fs::exists(at("etc/.config.xml.tmpq1w2e3")));
}

} // namespace
