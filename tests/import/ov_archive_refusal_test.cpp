// Backups that a real backup turned hostile: an entry that is a symbolic
// link (to a file outside, to a directory), a name with a NUL byte, a name
// with backslashes. The restore refuses each whole, as a damaged archive,
// before the user can choose anything: nothing stays in "tmp" and the data
// directory is byte-identical.
#include "import/kelq_ov_restore.h"

#include "app/kelq_ov_fakes.h"
#include "app/kelq_ov_forms_testutil.h"
#include "import/ov_backup.h"
#include "ov_import_testutil.h"
#include "support/shell.h"
#include "support/temp_dir.h"
#include "support/tree_snapshot.h"
#include "support/zip_builder.h"
#include "ui/kelq_application.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_ov_listview.h"
#include "ui/kelq_push_button.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using ov_test::RawArchive;
using ov_test::RawEntry;
using ov_test::RecordDialogs;
using ov_test::shell_out;
using ov_test::shell_quote;
using ov_test::shown;

// The entries of a real backup, read back from the tree it unpacks to
// (names "./..." as the backup writes them, directories first).
std::vector<RawEntry> entriesOf(const std::string &tree)
{
    std::vector<RawEntry> out{{"./", ""}};
    std::vector<fs::path> paths;
    for (auto &e : fs::recursive_directory_iterator(tree))
        paths.push_back(e.path());
    std::sort(paths.begin(), paths.end());
    for (const fs::path &p : paths) {
        const std::string name = "./" + fs::relative(p, tree).string();
        if (fs::is_directory(p)) {
            out.push_back({name + "/", ""});
        } else {
            std::ifstream in(p, std::ios::binary);
            std::stringstream ss;
            ss << in.rdbuf();
            out.push_back({name, ss.str(), true});
        }
    }
    return out;
}

struct ArchiveRefusal : ::testing::Test {
    ov_test::TempDir tmp;
    ov_test::DataDirBuilder a{tmp.file("A")};
    ov_test::DataDirBuilder b{tmp.file("B")};
    ov_test::FakeNeighbours fakes;
    std::unique_ptr<ov_test::Window> w;

    void SetUp() override
    {
        ov_test::twoCompanies(a);
        // B holds a company of its own, so that "byte-identical" covers a
        // keyring with items and a spool tree.
        b.company(4800, "Eigene GmbH");
        b.period(4800, ov_test::testPeriod(2015, 1, 12));
        b.user("xj", "004800", "20150112");
        fs::create_directories(b.path("tmp"));
    }
    void TearDown() override { kel_err_clear(kelqApp->errorStack()); }

    // A's backup of 004711 as entries to turn hostile.
    std::vector<RawEntry> backupEntries()
    {
        kel_el_estack *st = kel_err_new();
        EXPECT_EQ(ov_backup_write(a.root(), a.keyringKey().c_str(), {4711}, tmp.file("real.ov2"),
                                  ov_backup_key("xj"), 1466006400, st),
                  0)
            << kel_err_format(st, "\n").value_or("");
        kel_err_free(st);
        int rc = 1;
        fs::remove_all(tmp.file("real"));
        shell_out("unzip -q " + shell_quote(tmp.file("real.ov2")) + " -d " + shell_quote(tmp.file("real")), &rc);
        EXPECT_EQ(rc, 0);
        return entriesOf(tmp.file("real"));
    }
};

TEST_F(ArchiveRefusal, LinkNulAndBackslashEntriesRefuseTheBackupWhole)
{
    const std::string bookings = "./spool/004711/20160103/buchungen.xml";
    auto replaced = [&](const std::string &name, RawEntry by) {
        std::vector<RawEntry> entries = backupEntries();
        int found = 0;
        for (RawEntry &e : entries)
            if (e.name == name) {
                e = by;
                ++found;
            }
        EXPECT_EQ(found, 1) << name;
        return entries;
    };
    auto added = [&](RawEntry more) {
        std::vector<RawEntry> entries = backupEntries();
        entries.push_back(std::move(more));
        return entries;
    };
    struct Case {
        const char *what;
        std::vector<RawEntry> entries;
    };
    const std::vector<Case> cases = {
        {"the bookings a link to a file outside", replaced(bookings, RawEntry::link(bookings, "/etc/passwd"))},
        {"the bookings a link to a directory", replaced(bookings, RawEntry::link(bookings, "/"))},
        {"a period folder a link", added(RawEntry::link("./spool/004711/20170100", "../../../B/spool/004800"))},
        {"a name cut at a NUL", added(RawEntry(std::string("./spool/004711/20150112/konten.xml\0.pdf", 39), "x"))},
        {"a name with backslashes", added(RawEntry("spool\\004711\\20150112\\bs.xml", "x"))},
    };
    // The backup as it was is fine: the cases fail by their one entry.
    RawArchive real;
    real.entries = backupEntries();
    std::ofstream(tmp.file("rebuilt.ov2"), std::ios::binary) << ov_test::build(real);

    w = std::make_unique<ov_test::Window>(b.root());
    kelqOVState &s = (*w)->state();
    ASSERT_EQ(s.readUser("xj"), 0);
    ASSERT_EQ(s.openKeyring(), 0);
    const auto before = ov_test::tree_snapshot(b.root());
    const std::string unreadable = "Die Datei konnte nicht geöffnet werden. Eventuell ist es keine Ovanta "
                                   "Sicherungsdatei oder die Datei wurde beschädigt.";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RawArchive hostile;
        hostile.entries = c.entries;
        const std::string file = tmp.file("hostile.ov2");
        std::ofstream(file, std::ios::binary | std::ios::trunc) << ov_test::build(hostile);
        RecordDialogs rec;
        kelqOVRestore f(&**w);
        ASSERT_TRUE(f.isOk());
        f.fileField()->setText(QString::fromStdString(file));
        ASSERT_EQ(rec.seen.size(), 1u) << shown(rec);
        EXPECT_EQ(rec.seen[0].text, unreadable);
        EXPECT_EQ(f.list()->topLevelItemCount(), 0);
        EXPECT_FALSE(f.restoreButton()->isEnabled());
        EXPECT_EQ(ov_test::tree_snapshot(b.root()), before);
        EXPECT_FALSE(fs::exists(tmp.file("etc")));
    }

    RecordDialogs rec;
    kelqOVRestore f(&**w);
    f.fileField()->setText(QString::fromStdString(tmp.file("rebuilt.ov2")));
    EXPECT_TRUE(rec.seen.empty()) << shown(rec);
    EXPECT_EQ(f.list()->topLevelItemCount(), 1);
    EXPECT_TRUE(f.restoreButton()->isEnabled());
}

} // namespace
