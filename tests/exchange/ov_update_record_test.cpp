// The update's record over real trees: an install stopped anywhere is
// finished or undone through it, names others hold are never taken, and a
// damaged record removes nothing.
#include "base/kel_owned.h"
#include "datafiles/ov_update.h"
#include "exchange/ov_update_install.h"
#include "exchange/ov_update_rules.h"
#include "support/estack.h"
#include "support/io_fault.h"
#include "support/kill_at.h"
#include "support/temp_dir.h"
#include "support/tree_snapshot.h"
#include "base/kel_update_record.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// A program directory with three files, and the entries of one install:
// two replaced, one added below new directories, one removed.
class RecordedInstall {
public:
    RecordedInstall()
    {
        dir.write("prog/bin/prog", "old prog");
        dir.write("prog/lib/a.so", "old lib");
        dir.write("prog/bin/gone", "old tool");
        fs::create_directories(dat());
        entry("bin/prog", false);
        entry("doc/neu/readme.txt.gz", false);
        entry("bin/gone", true);
        entry("lib/a.so", false);
    }

    std::string prog() const { return dir.file("prog"); }
    std::string dat() const { return dir.file("dat"); }

    // Plans and records everything, then installs the first n entries the
    // way the updater does (downloads first, then one file after another).
    void run(bool whole, size_t n, bool commit)
    {
        install = std::make_unique<ovUpdateInstall>(prog(), dat(), whole);
        for (const auto &e : entries)
            ASSERT_EQ(install->plan(*e, st.st), 0) << st.text();
        ASSERT_EQ(install->begin(st.st), 0) << st.text();
        for (const auto &e : entries) {
            const ovUpdateRecord::File *f = install->fileOf(*e);
            if (e->FL_DEL)
                continue;
            ASSERT_EQ(install->makeDirs(*e, st.st), 0) << st.text();
            for (const std::string &d : f->downloads)
                dir.write(d.substr(dir.path().size() + 1), "new " + *e->FNAME);
        }
        for (size_t i = 0; i < n; ++i) {
            const ov_xml_update_file &e = *entries[i];
            ASSERT_EQ(e.FL_DEL ? install->remove(e, st.st) : install->install(e, st.st), 0) << st.text();
        }
        if (commit) {
            ASSERT_EQ(install->commit(st.st), 0) << st.text();
        }
    }

    ov_test::TempDir dir;
    ov_test::Stack st;
    std::vector<std::unique_ptr<ov_xml_update_file>> entries;
    std::unique_ptr<ovUpdateInstall> install;

private:
    void entry(const std::string &fname, bool del)
    {
        auto e = ov_xml_update_file_new();
        e->FNAME = fname;
        e->local_path = ov_updateTarget(fname, prog(), dat())->path;
        if (del)
            e->FL_DEL = "1";
        entries.push_back(std::move(e));
    }
};

TEST(UpdateRecord, AnInterruptedInstallIsFinishedOrUndoneByItsRecord)
{
    const std::map<std::string, std::string> oldTree = {
        {"bin/", ""}, {"bin/gone", "old tool"}, {"bin/prog", "old prog"}, {"lib/", ""}, {"lib/a.so", "old lib"}};
    const std::map<std::string, std::string> newTree = {
        {"bin/", ""},     {"bin/prog", "new bin/prog"},           {"doc/", ""},
        {"doc/neu/", ""}, {"doc/neu/readme.txt", "new doc/neu/readme.txt.gz"},
        {"lib/", ""},     {"lib/a.so", "new lib/a.so"}};
    std::map<std::string, std::string> half = oldTree; // the dialog's files stand on their own
    half["bin/prog"] = "new bin/prog";
    half["doc/"] = "";
    half["doc/neu/"] = "";
    half["doc/neu/readme.txt"] = "new doc/neu/readme.txt.gz";
    const struct {
        const char *what;
        bool whole;
        size_t installed;
        bool commit;
        std::map<std::string, std::string> after;
    } cases[] = {
        {"whole, nothing installed yet", true, 0, false, oldTree},
        {"whole, stopped after two files", true, 2, false, oldTree},
        {"whole, stopped before its commit", true, 4, false, oldTree},
        {"whole, committed", true, 4, true, newTree},
        {"each, stopped after two files", false, 2, false, half},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        RecordedInstall r;
        r.run(c.whole, c.installed, c.commit);
        if (::testing::Test::HasFatalFailure())
            return;
        ASSERT_TRUE(fs::exists(r.prog() + "/" + OV_UPDATE_RECORD_NAME));
        ov_test::Stack st;
        EXPECT_EQ(ov_updateRecover(r.prog(), ovUpdateHome::program, st.st), 0) << st.text();
        EXPECT_EQ(ov_test::tree_snapshot(r.prog()), c.after);
        // Done once: a second start finds nothing to do.
        EXPECT_EQ(ov_updateRecover(r.prog(), ovUpdateHome::program, st.st), 0) << st.text();
        EXPECT_EQ(ov_test::tree_snapshot(r.prog()), c.after);
        EXPECT_TRUE(fs::is_empty(r.dat()));
    }
}

// A file put back is synced into its folder before anything else happens
// (the record goes last): a put-back that a power cut took back would
// leave the install's file with no record naming it.
TEST(UpdateRecord, EachFilePutBackIsSyncedBeforeTheNextStep)
{
    RecordedInstall r;
    const auto before = ov_test::tree_snapshot(r.prog());
    r.run(true, 4, false);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    std::vector<std::string> order;
    {
        ov_test::IoSteps steps;
        ov_test::Stack st;
        EXPECT_EQ(ov_updateRecover(r.prog(), ovUpdateHome::program, st.st), 0) << st.text();
        order = steps.only({"rename", "fsync-dir", "remove"});
    }
    EXPECT_EQ(ov_test::tree_snapshot(r.prog()), before);
    int putBack = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        if (order[i] != "rename")
            continue;
        ++putBack;
        ASSERT_LT(i + 1, order.size());
        EXPECT_EQ(order[i + 1], "fsync-dir") << i;
    }
    EXPECT_EQ(putBack, 3); // two replaced files and the removed one
}

// A rolled-back install puts back each file's mode and bytes, and the
// updater's roll-back after a start that failed goes the same way.
TEST(UpdateRecord, RollBackAfterTheCommitPutsBackTheOldFiles)
{
    RecordedInstall r;
    ::chmod((r.prog() + "/bin/prog").c_str(), 0750);
    const auto before = ov_test::tree_snapshot(r.prog());
    r.run(true, 4, true);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    EXPECT_EQ(r.dir.read("prog/bin/prog"), "new bin/prog");
    EXPECT_EQ(r.install->rollBack(r.st.st), 0) << r.st.text();
    EXPECT_EQ(ov_test::tree_snapshot(r.prog()), before);
    EXPECT_EQ(fs::status(r.prog() + "/bin/prog").permissions() & fs::perms::mask, static_cast<fs::perms>(0750));

    // Once the record is gone (a start finished it), nothing tells what to
    // put back: the roll-back says so instead of claiming success.
    RecordedInstall again;
    again.run(true, 4, true);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ov_test::Stack st;
    ASSERT_EQ(ov_updateRecover(again.prog(), ovUpdateHome::program, st.st), 0) << st.text();
    EXPECT_EQ(again.install->rollBack(st.st), 1);
    EXPECT_TRUE(st.has("the update's record is gone")) << st.text();
}

// While the updater holds its committed record (it watches the program it
// started), a start leaves the install as it is; the roll-back still works
// through it, and once the hold is gone a start finishes it.
TEST(UpdateRecord, AHeldRecordIsLeftToTheUpdater)
{
    for (bool rollBack : {true, false}) {
        SCOPED_TRACE(rollBack ? "the started program failed" : "the watch ended well");
        RecordedInstall r;
        const auto before = ov_test::tree_snapshot(r.prog());
        r.run(true, 4, true);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        const auto installed = ov_test::tree_snapshot(r.prog());
        ovUpdateRecordHold hold;
        ASSERT_TRUE(hold.hold(r.prog()));
        EXPECT_TRUE(ov_updateRecordHeld(r.prog()));
        ov_test::Stack st;
        EXPECT_EQ(ov_updateRecover(r.prog(), ovUpdateHome::program, st.st), 0) << st.text();
        EXPECT_EQ(ov_test::tree_snapshot(r.prog()), installed);
        if (rollBack) {
            EXPECT_EQ(r.install->rollBack(st.st), 0) << st.text();
            EXPECT_EQ(ov_test::tree_snapshot(r.prog()), before);
            continue;
        }
        hold.release();
        EXPECT_FALSE(ov_updateRecordHeld(r.prog()));
        EXPECT_EQ(ov_updateRecover(r.prog(), ovUpdateHome::program, st.st), 0) << st.text();
        EXPECT_FALSE(fs::exists(r.prog() + "/bin/prog.dlbk"));
        EXPECT_FALSE(fs::exists(r.prog() + "/" + OV_UPDATE_RECORD_NAME));
    }
    ovUpdateRecordHold none;
    ov_test::TempDir empty;
    EXPECT_FALSE(none.hold(empty.path()));
}

// Names beside a target that something else holds (the user's own files,
// what an install of an older version left) are neither used nor removed.
TEST(UpdateRecord, NamesOthersHoldAreLeftAlone)
{
    RecordedInstall r;
    for (const char *decoy : {"prog/bin/prog.dlbk", "prog/bin/prog.dl", "prog/doc/neu/readme.txt.dlgz"})
        r.dir.write(decoy, std::string("mine: ") + decoy);
    r.run(true, 4, true);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const ovUpdateRecord::File *f = r.install->fileOf(*r.entries[0]);
    EXPECT_EQ(f->backup, r.prog() + "/bin/prog.2.dlbk");
    EXPECT_EQ(r.dir.read("prog/bin/prog.2.dlbk"), "old prog");
    ov_test::Stack st;
    EXPECT_EQ(ov_updateRecover(r.prog(), ovUpdateHome::program, st.st), 0) << st.text();
    for (const char *decoy : {"prog/bin/prog.dlbk", "prog/bin/prog.dl", "prog/doc/neu/readme.txt.dlgz"})
        EXPECT_EQ(r.dir.read(decoy), std::string("mine: ") + decoy);
    EXPECT_FALSE(fs::exists(r.prog() + "/bin/prog.2.dlbk"));
    EXPECT_FALSE(fs::exists(r.prog() + "/bin/prog.2.dl"));
    EXPECT_EQ(r.dir.read("prog/bin/prog"), "new bin/prog");
}

// A record that names anything but an install's own names beside its
// targets is refused as a whole: nothing is removed, and it stays.
TEST(UpdateRecord, ADamagedRecordRemovesNothing)
{
    const std::string head = "ov_update record 1\nwhole\ninstalling\n";
    const struct {
        const char *what;
        std::string text;
    } cases[] = {
        {"another header", "update record 2\nwhole\ninstalling\nfile\tadd\tkeep.txt\t\tkeep.txt.dl\n"},
        {"unknown state", "ov_update record 1\nwhole\nhalf\nfile\tadd\tkeep.txt\t\tkeep.txt.dl\n"},
        {"climbs out", head + "file\tadd\t../outside/keep.txt\t\t../outside/keep.txt.dl\n"},
        {"absolute", head + "file\tadd\t" + std::string("/x/keep.txt") + "\t\t/x/keep.txt.dl\n"},
        {"backup not beside its target", head + "file\treplace\tbin/prog\tkeep.txt\n"},
        {"download not beside its target", head + "file\tadd\tbin/new\t\tkeep.txt\n"},
        {"staging name of another kind", head + "file\tadd\tbin/new\t\tbin/new.dlbk\n"},
        {"removal without a backup", head + "file\tremove\tkeep.txt\t\n"},
        {"unknown operation", head + "file\tdelete\tkeep.txt\tkeep.txt.dlbk\n"},
        {"dot part", head + "dir\tdoc/./x\nfile\tadd\tkeep.txt\t\tkeep.txt.dl\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ov_test::TempDir dir;
        for (const char *f : {"prog/keep.txt", "prog/keep.txt.dl", "prog/keep.txt.dlbk", "prog/bin/prog",
                              "prog/bin/new", "prog/bin/new.dlbk", "outside/keep.txt", "outside/keep.txt.dl"})
            dir.write(f, "x");
        dir.write(std::string("prog/") + OV_UPDATE_RECORD_NAME, c.text);
        const auto before = ov_test::tree_snapshot(dir.path());
        ov_test::Stack st;
        EXPECT_EQ(ov_updateRecover(dir.file("prog"), ovUpdateHome::program, st.st), 1);
        EXPECT_FALSE(st.text().empty());
        EXPECT_EQ(ov_test::tree_snapshot(dir.path()), before);
    }
}

// A record proves only what the install recorded by its identity: a record
// written by hand that names the user's keyring and an empty folder of the
// user's, or one copied back with the data directory after the user went on
// working, removes nothing; it is set aside, and the user is told.
// The tree without the record and what set it aside.
std::map<std::string, std::string> withoutRecords(const std::string &home)
{
    auto tree = ov_test::tree_snapshot(home);
    std::erase_if(tree, [](const auto &e) { return e.first.rfind(OV_UPDATE_RECORD_NAME, 0) == 0; });
    return tree;
}

TEST(UpdateRecord, ARecordThatCannotProveAThingTheInstallsRemovesNothing)
{
    {
        ov_test::TempDir dir;
        dir.write("dat/etc/user/keyring.xml", "ring");
        fs::create_directories(dir.file("dat/etc/leer"));
        dir.write(std::string("dat/") + OV_UPDATE_RECORD_NAME,
                  "ov_update record 1\nwhole\ninstalling\ndir\tetc/leer\tpending\nfile\tadd\tetc/user/keyring.xml\t\n");
        const auto before = withoutRecords(dir.file("dat"));
        ov_test::Stack st;
        kel_owned_report report;
        ov_updateRecover(dir.file("dat"), ovUpdateHome::data, st.st, &report);
        EXPECT_EQ(withoutRecords(dir.file("dat")), before);
        EXPECT_FALSE(report.empty());
        EXPECT_NE(kel_owned_report_text(report).find(dir.file("dat")), std::string::npos);
        // Told once: the next start finds nothing more to say.
        kel_owned_report again;
        ov_updateRecover(dir.file("dat"), ovUpdateHome::data, st.st, &again);
        EXPECT_TRUE(again.empty()) << kel_owned_report_text(again);
        EXPECT_EQ(withoutRecords(dir.file("dat")), before);
    }
    for (bool committed : {false, true}) {
        SCOPED_TRACE(committed ? "committed" : "installing");
        RecordedInstall r;
        r.run(true, 4, committed);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        // The copy taken during the update comes back; the user works on.
        const std::string copy = r.dir.file("copy");
        fs::copy(r.prog(), copy, fs::copy_options::recursive);
        fs::remove_all(r.prog());
        fs::copy(copy, r.prog(), fs::copy_options::recursive);
        r.dir.write("prog/bin/prog", "the user's own build");
        r.dir.write("prog/doc/neu/mine.txt", "mine");
        const auto before = withoutRecords(r.prog());
        ov_test::Stack st;
        kel_owned_report report;
        ov_updateRecover(r.prog(), ovUpdateHome::program, st.st, &report);
        EXPECT_EQ(withoutRecords(r.prog()), before);
        EXPECT_FALSE(report.empty());
    }
}

// In the data directory a record names only what the update writes there:
// one that names another run's file or folder is set aside as a whole, and
// nothing it names is touched, though every name in it carries the proof of
// what is there now (so that the program directory's rule would put the
// kept file back over its target, or remove the empty folder). An install
// is refused such a name before it records anything.
TEST(UpdateRecord, ADataDirectoryRecordNamingWhatTheUpdateNeverWritesIsSetAside)
{
    const struct {
        const char *what;
        const char *rel;
        bool folder; // an empty folder the record says the install made
    } cases[] = {
        {"the keyring", "etc/user/keyring.xml", false},
        {"the user file", "etc/user/ov.xml", false},
        {"a file of the user's folder without a row", "etc/user/notiz.xml", false},
        {"the settings", "etc/config.xml", false},
        {"the user's chart template", "etc/Konten_Eigene.xml", false},
        {"a run's record", ".ov-change-record", false},
        {"a run's record set aside", ".ov-restore-record-20261217-000000", false},
        {"the update's record set aside", ".ov_update.record-20261217-000000", false},
        {"the lock", ".kelOvantaMutex.lock", false},
        {"a period's journal", "spool/000001/20240100/buchungen.xml", false},
        {"a copy of the journal", "spool/000001/20240100/backup/20240100_000001.xml", false},
        {"a file without a row in a company's folder", "spool/000001/notiz.txt", false},
        {"an export pack", "spool/000001/000001_20240100.exp", false},
        {"a received list", "archiv/000001/20240100/0001/a.pdf.ov2", false},
        {"a backup", "backup/sicherung.ov2", false},
        {"a pack to send", "mail/000001_2024_01.ov2", false},
        {"a file in the work folder", "tmp/x", false},
        {"a company's folder", "spool/000001", true},
        {"a period's folder", "spool/000001/20240100", true},
        {"a company built aside", "spool/.new-000001-aB3dE9", true},
        {"a list pack", "archiv/000001/20240100/0001", true},
        {"the work folder", "tmp", true},
        {"the user's folder", "etc/user", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const ovUpdateHome side : {ovUpdateHome::data, ovUpdateHome::program}) {
            const bool data = side == ovUpdateHome::data;
            ov_test::TempDir dir;
            const std::string home = dir.file("home");
            const std::string target = home + "/" + c.rel;
            ovUpdateRecord r;
            r.whole = true;
            auto prove = [&](const std::string &path, bool content) {
                std::optional<kel_owned_id> id = kel_owned_identify(home, path.substr(home.size() + 1), content);
                ASSERT_TRUE(id) << path;
                if (!content)
                    id->size = -1, id->sha256 = "-";
                r.proofs[path] = *id;
            };
            if (c.folder) {
                fs::create_directories(target);
                r.dirs.push_back(target);
                prove(target, false);
            } else {
                // The target as the install's new file, its kept file the one before.
                dir.write("home/" + std::string(c.rel), "now");
                dir.write("home/" + std::string(c.rel) + KEL_DD_UPDATE_KEPT, "before");
                r.files.push_back({ovUpdateRecord::Op::Replace, target, target + KEL_DD_UPDATE_KEPT,
                                   {target + KEL_DD_UPDATE_DOWNLOAD}});
                prove(target, true);
                prove(target + KEL_DD_UPDATE_KEPT, true);
            }
            // The tree but the record and what set it aside (the case of a
            // set-aside record keeps its own name).
            auto tree = [&] {
                auto t = ov_test::tree_snapshot(home);
                std::erase_if(t, [&](const auto &e) {
                    return e.first.rfind(OV_UPDATE_RECORD_NAME, 0) == 0 && e.first.rfind(c.rel, 0) != 0;
                });
                return t;
            };
            ov_test::Stack st;
            ASSERT_EQ(ov_updateRecordWrite(home, r, st.st), 0) << st.text();
            const auto before = tree();
            kel_owned_report report;
            EXPECT_EQ(ov_updateRecover(home, side, st.st, &report), 0) << st.text();
            EXPECT_FALSE(fs::exists(home + "/" + OV_UPDATE_RECORD_NAME));
            if (data) {
                EXPECT_EQ(tree(), before);
                EXPECT_NE(kel_owned_report_text(report).find(home + "/" + OV_UPDATE_RECORD_NAME + "-"),
                          std::string::npos)
                    << kel_owned_report_text(report);
            } else {
                // The program directory's own rule: its record is settled.
                EXPECT_NE(tree(), before);
                EXPECT_TRUE(report.empty()) << kel_owned_report_text(report);
            }
            ovUpdateRecord plan;
            const std::string planned = c.folder ? target + "/neu.xml" : target;
            EXPECT_EQ(ov_updateRecordPlan(plan, home, side, planned, false, false, st.st) == nullptr, data)
                << st.text();
        }
    }
}

// A name the record gives without its proof is a plain name beside a
// target, which the user may have taken: whatever the user keeps there
// (an empty folder, an empty file, a full one) stays, in a record that is
// undone or finished, and the user is told of it.
TEST(UpdateRecord, APendingNameRemovesNothingTheUserKeepsThere)
{
    struct Shape {
        const char *name;
        std::function<void(ov_test::TempDir &, const std::string &)> make;
    };
    const std::vector<Shape> shapes = {
        {"empty folder", [](ov_test::TempDir &d, const std::string &rel) { fs::create_directories(d.file(rel)); }},
        {"empty file", [](ov_test::TempDir &d, const std::string &rel) { d.write(rel, ""); }},
        {"file", [](ov_test::TempDir &d, const std::string &rel) { d.write(rel, "mine"); }},
        {"folder with a file", [](ov_test::TempDir &d, const std::string &rel) { d.write(rel + "/x", "mine"); }},
    };
    // The pending name and the record's lines that give it.
    const std::vector<std::pair<std::string, std::string>> names = {
        {"etc/leer", "dir\tetc/leer\tpending\nfile\tadd\tetc/leer/a.xml\t\n"},
        {"etc/a.xml.dl", "file\tadd\tetc/a.xml\t\tetc/a.xml.dl\n"},
        {"etc/a.xml.2.dlgz", "file\tadd\tetc/a.xml\t\tetc/a.xml.2.dlgz\tetc/a.xml.dl\n"},
        {"etc/a.xml.dlbk", "file\treplace\tetc/a.xml\tetc/a.xml.dlbk\tetc/a.xml.dl\n"},
        {"etc/a.xml.3.dlbk", "file\tremove\tetc/a.xml\tetc/a.xml.3.dlbk\n"},
        {"bin/ovanta2.dl", "file\tadd\tbin/ovanta2\t\tbin/ovanta2.dl\n"},
        {"newdir", "dir\tnewdir\tpending\nfile\tadd\tnewdir/a.xml\t\n"},
    };
    for (const Shape &shape : shapes) {
        for (const auto &[rel, lines] : names) {
            for (const char *head : {"whole\ninstalling\n", "whole\ninstalled\n", "each\ninstalling\n"}) {
                SCOPED_TRACE(std::string(shape.name) + " at " + rel + ", " + head);
                ov_test::TempDir dir;
                dir.write("dat/etc/a.xml", "the user's file");
                shape.make(dir, "dat/" + rel);
                dir.write(std::string("dat/") + OV_UPDATE_RECORD_NAME,
                          std::string("ov_update record 1\n") + head + lines);
                const auto before = withoutRecords(dir.file("dat"));
                ov_test::Stack st;
                kel_owned_report report;
                EXPECT_EQ(ov_updateRecover(dir.file("dat"), ovUpdateHome::data, st.st, &report), 0) << st.text();
                EXPECT_EQ(withoutRecords(dir.file("dat")), before);
                // Said as it is: the install cannot prove it made what is
                // there, not that what it made has changed.
                const std::string told = kel_owned_report_text(report);
                EXPECT_NE(told.find(dir.file("dat/" + rel) + " trägt einen Namen, den der abgebrochene Lauf "
                                                              "vorgesehen hatte"),
                          std::string::npos)
                    << told;
                EXPECT_EQ(told.find("nicht mehr so"), std::string::npos) << told;
                kel_owned_report again;
                EXPECT_EQ(ov_updateRecover(dir.file("dat"), ovUpdateHome::data, st.st, &again), 0) << st.text();
                EXPECT_TRUE(again.empty()) << kel_owned_report_text(again);
            }
        }
    }
}

// A folder of the user's at the record's name is no record: it stays
// where it is, with what it holds, and the start says why an install
// cannot begin while it is there.
TEST(UpdateRecord, AFolderAtTheRecordsNameStaysInPlace)
{
    RecordedInstall r;
    r.dir.write(std::string("prog/") + OV_UPDATE_RECORD_NAME + "/notiz.txt", "mine");
    const auto before = ov_test::tree_snapshot(r.prog());
    ov_test::Stack st;
    EXPECT_EQ(ov_updateRecover(r.prog(), ovUpdateHome::program, st.st), 0) << st.text();
    kel_owned_report report;
    EXPECT_EQ(ov_updateRecover(r.prog(), ovUpdateHome::program, st.st, &report), 0) << st.text();
    EXPECT_EQ(ov_test::tree_snapshot(r.prog()), before);
    ASSERT_EQ(report.entries.size(), 1u);
    EXPECT_EQ(report.entries[0].reason, kel_owned_report::entry::why::blocking);
    const std::string told = kel_owned_report_text(report);
    EXPECT_NE(told.find(r.prog() + "/" + OV_UPDATE_RECORD_NAME + " trägt den Namen"), std::string::npos) << told;

    // An install does not write over it.
    ovUpdateInstall install(r.prog(), r.dat(), true);
    for (const auto &e : r.entries)
        ASSERT_EQ(install.plan(*e, st.st), 0) << st.text();
    EXPECT_EQ(install.begin(st.st), 1);
    EXPECT_EQ(ov_test::tree_snapshot(r.prog()), before);
}

// The update dialog's install, whose files stand on their own: in the data
// directory a chart replaced, a document added below new folders and a list
// removed, in the program directory the updater replaced; each downloaded
// into the file the install made and put in place in turn, the records
// marked complete at the end.
class DialogInstall {
public:
    DialogInstall()
    {
        dir.write("dat/etc/Konten_SK03.xml", "old chart");
        dir.write("dat/etc/alt.xml", "old list");
        dir.write("prog/bin/ov_update", "old updater");
        entry("data/etc/Konten_SK03.xml", false, "dat/etc/Konten_SK03.xml", "old chart");
        entry("data/doc/neu/Hilfe.pdf", false, "dat/doc/neu/Hilfe.pdf", std::nullopt);
        entry("data/etc/alt.xml", true, "dat/etc/alt.xml", "old list");
        entry("bin/ov_update", false, "prog/bin/ov_update", "old updater");
    }

    std::string prog() const { return dir.file("prog"); }
    std::string dat() const { return dir.file("dat"); }
    std::vector<std::pair<std::string, ovUpdateHome>> homes() const
    {
        return {{dat(), ovUpdateHome::data}, {prog(), ovUpdateHome::program}};
    }

    int run()
    {
        ov_test::Stack st;
        ovUpdateInstall install(prog(), dat(), false);
        for (const Entry &e : entries)
            if (install.plan(*e.entry, st.st))
                return 1;
        if (install.begin(st.st))
            return 1;
        for (const Entry &e : entries) {
            if (e.entry->FL_DEL) {
                if (install.remove(*e.entry, st.st))
                    return 1;
                continue;
            }
            if (install.makeDirs(*e.entry, st.st))
                return 1;
            const std::string &download = install.fileOf(*e.entry)->downloads.back();
            dir.write(download.substr(dir.path().size() + 1), newBytes(e));
            if (install.install(*e.entry, st.st))
                return 1;
        }
        return install.commit(st.st);
    }

    // How many targets hold the update's file and how many the previous
    // one; every target holds one of them.
    std::pair<int, int> freshAndOld() const
    {
        int fresh = 0, old = 0;
        for (const Entry &e : entries) {
            const bool there = fs::exists(dir.file(e.rel));
            const std::optional<std::string> now = there ? std::optional(dir.read(e.rel)) : std::nullopt;
            const std::optional<std::string> brought = e.entry->FL_DEL ? std::nullopt : std::optional(newBytes(e));
            EXPECT_TRUE(now == brought || now == e.old) << e.rel;
            fresh += now == brought ? 1 : 0;
            old += now == e.old ? 1 : 0;
        }
        return {fresh, old};
    }

    // The program's start: both homes' records settled, what broke off
    // added up.
    std::string start(kel_owned_report *report = nullptr)
    {
        ov_test::Stack st;
        ovUpdateSettled settled;
        for (const auto &[home, side] : homes())
            EXPECT_EQ(ov_updateRecover(home, side, st.st, report, &settled), 0) << st.text();
        return ov_updateSettledText(settled);
    }

    ov_test::TempDir dir;

private:
    struct Entry {
        std::unique_ptr<ov_xml_update_file> entry;
        std::string rel;
        std::optional<std::string> old;
    };
    static std::string newBytes(const Entry &e) { return "new " + *e.entry->FNAME; }
    void entry(const std::string &fname, bool del, const std::string &rel, std::optional<std::string> old)
    {
        auto e = ov_xml_update_file_new();
        e->FNAME = fname;
        e->local_path = ov_updateTarget(fname, prog(), dat())->path;
        if (del)
            e->FL_DEL = "1";
        entries.push_back({std::move(e), rel, std::move(old)});
    }
    std::vector<Entry> entries;
};

// The dialog's install ended by a kill at each of its steps, then the
// program's start: every file stays as the install left it (old or new),
// and the start says once, true to the files, whether the update broke off
// with nothing changed or with some files not installed; an install whose
// every file is in place it finishes without a word.
TEST(UpdateRecord, ADialogInstallThatBrokeOffIsToldOnceAsItsFilesAre)
{
    const std::string again =
        " Bitte führen Sie die Aktualisierung erneut durch (Menüpunkt 'Extras > Programm aktualisieren').";
    const std::string nothing = "Die letzte Aktualisierung wurde abgebrochen und nicht installiert. Die Dateien von "
                                "Ovanta wurden nicht verändert." +
                                again;
    const std::string part = "Die letzte Aktualisierung wurde abgebrochen und nicht vollständig installiert. Ein Teil "
                             "der Dateien von Ovanta ist neu, ein Teil alt." +
                             again;
    int toldNothing = 0, toldPart = 0, silent = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE("killed at step " + std::to_string(n));
        DialogInstall d;
        const ov_test::KillRun how = ov_test::runKilledAt(n, [&d] { return d.run(); });
        ASSERT_NE(how, ov_test::KillRun::failed);
        // Ended before its record was on the disk, it had not begun.
        const bool begun = fs::exists(d.dat() + "/" + OV_UPDATE_RECORD_NAME);
        kel_owned_report report;
        const std::string told = d.start(&report);
        const auto [fresh, old] = d.freshAndOld();
        if (fresh == 4 || !begun) {
            EXPECT_EQ(told, "");
            ++silent;
        } else if (old == 4) {
            EXPECT_EQ(told, nothing);
            ++toldNothing;
        } else {
            EXPECT_EQ(told, part);
            ++toldPart;
        }
        // Once: the records are gone, or set aside with what they left.
        EXPECT_EQ(d.start(&report), "");
        EXPECT_FALSE(fs::exists(d.dat() + "/" + OV_UPDATE_RECORD_NAME));
        EXPECT_FALSE(fs::exists(d.prog() + "/" + OV_UPDATE_RECORD_NAME));
        if (how == ov_test::KillRun::finished) {
            EXPECT_EQ(fresh, 4);
            break;
        }
    }
    EXPECT_GT(toldNothing, 3);
    EXPECT_GT(toldPart, 3);
    EXPECT_GT(silent, 1); // between the last file and the records' commit, and after it
}

// A start that cannot settle the record (a removal fails) tells nothing
// yet: the record stays, and the start that settles it tells it.
TEST(UpdateRecord, ABrokenOffInstallIsToldByTheStartThatSettlesIt)
{
    // The first step at which some files are new and some old.
    std::unique_ptr<DialogInstall> half;
    for (int n = 1; !half; ++n) {
        auto d = std::make_unique<DialogInstall>();
        ASSERT_EQ(ov_test::runKilledAt(n, [&d] { return d->run(); }), ov_test::KillRun::killed);
        const auto [fresh, old] = d->freshAndOld();
        if (fresh > 0 && old > 0)
            half = std::move(d);
    }
    DialogInstall &d = *half;
    kel_io_set_fault_hook([](const char *step) { return std::string_view(step) == "remove" ? 1 : 0; });
    ov_test::Stack st;
    ovUpdateSettled settled;
    for (const auto &[home, side] : d.homes())
        ov_updateRecover(home, side, st.st, nullptr, &settled);
    kel_io_set_fault_hook(nullptr);
    EXPECT_EQ(ov_updateSettledText(settled), "");
    EXPECT_TRUE(fs::exists(d.dat() + "/" + OV_UPDATE_RECORD_NAME) ||
                fs::exists(d.prog() + "/" + OV_UPDATE_RECORD_NAME));
    EXPECT_NE(d.start().find("nicht vollständig installiert"), std::string::npos);
    EXPECT_EQ(d.start(), "");
}

} // namespace
