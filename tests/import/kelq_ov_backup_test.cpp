// The backup form over a real data directory: which companies it offers,
// when "Datensicherung starten" may be pressed, where the archive goes, and
// what a failed attempt leaves.
#include "import/kelq_ov_backup.h"

#include "app/kelq_ov_fakes.h"
#include "base/kel_atomic_file.h"
#include "base/kel_time.h"
#include "import/ov_backup.h"
#include "ov_import_testutil.h"
#include "support/io_fault.h"
#include "support/shell.h"
#include "support/tree_snapshot.h"
#include "support/temp_dir.h"
#include "ui/kelq_application.h"
#include "ui/kelq_check_box.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_ov_listview.h"
#include "ui/kelq_push_button.h"

#include <QTreeWidgetItem>
#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

using ov_test::RecordDialogs;
using ov_test::shown;
using ov_test::Window;

// 15 June 2016, 18:00 in Berlin.
kel_time_t inJune2016() { return 1466006400; }

// Reads column 0 of every top-level row in display order, so a test can compare the offered
// companies as one vector.
std::vector<std::string> rowTexts(const kelQOVListView *list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out.push_back(list->topLevelItem(i)->text(0).toStdString());
    return out;
}

// Each test gets a fresh temporary data directory with two companies, a fixed clock and a window
// opened the way start-up opens it; TearDown undoes the clock and clears the application's error
// stack so nothing carries into the next test.
struct BackupForm : ::testing::Test {
    ov_test::TempDir tmp;
    ov_test::DataDirBuilder data{tmp.file("data")};
    ov_test::FakeNeighbours fakes;
    std::unique_ptr<Window> w;

    void SetUp() override
    {
        // Set before the window and the form exist, because the form's default archive name comes
        // from this clock: backup-150616-1800.ov2 in the first test.
        kel_time_set_clock(inJune2016);
        ov_test::twoCompanies(data);
        w = std::make_unique<Window>(data.root());
        ov_test::openLikeStartup(**w);
    }
    void TearDown() override
    {
        kel_time_set_clock(nullptr);
        kel_err_clear(kelqApp->errorStack());
    }
    // EXPECT rather than ASSERT: a constructor that reports a problem marks the test failed, but
    // the caller still gets the form.
    std::unique_ptr<kelqOVBackup> form()
    {
        auto f = std::make_unique<kelqOVBackup>(&**w);
        EXPECT_TRUE(f->isOk());
        return f;
    }
};

TEST_F(BackupForm, OffersTheKeyringsCompaniesAllTickedAndAnArchiveName)
{
    // Proves that the later is_directory check sees a folder made by the form's constructor.
    ASSERT_FALSE(fs::exists(data.path("backup")));
    // Started before form() so any dialog raised while the form is built is recorded; none may be.
    RecordDialogs rec;
    auto f = form();
    EXPECT_TRUE(rec.seen.empty());
    EXPECT_EQ(f->windowTitle(), "k.e.l. Ovanta - Datensicherung");
    EXPECT_EQ(rowTexts(f->list()), (std::vector<std::string>{"004711 Muster GmbH", "004712 Zweite KG"}));
    for (int i = 0; i < f->list()->topLevelItemCount(); ++i)
        EXPECT_EQ(f->list()->topLevelItem(i)->checkState(0), Qt::Checked);
    // With the all box ticked, the rows show as ticked but cannot be changed.
    EXPECT_FALSE(f->list()->isEnabled());
    EXPECT_TRUE(f->allBox()->isChecked());
    EXPECT_TRUE(fs::is_directory(data.path("backup")));
    EXPECT_EQ(f->fileField()->fieldVal().toStdString(), data.path("backup/backup-150616-1800.ov2"));
    EXPECT_TRUE(f->startButton()->isEnabled());
    EXPECT_FALSE(f->passwordField()->isEnabled());
    EXPECT_FALSE(f->repeatField()->isEnabled());
}

TEST_F(BackupForm, StartButtonFollowsChoiceFileNameAndPasswords)
{
    fs::create_directories(tmp.file("exists"));
    const std::string good = tmp.file("exists/b.ov2");
    const std::string missingDir = tmp.file("nowhere/b.ov2");
    // All cases run in order on one form, and each sets every input again. Rows 5 and 6 show that
    // the start button checks that the archive's folder exists (a bare name counts against the
    // working directory). The last four need two equal passwords, compared case-sensitively.
    struct Case {
        bool all;
        int ticked; // rows ticked (when the all box is off)
        std::string file;
        bool crypt;
        const char *pw1, *pw2;
        bool enabled;
    } const cases[] = {
        {true, 2, good, false, "", "", true},
        {false, 0, good, false, "", "", false},
        {false, 1, good, false, "", "", true},
        {true, 2, "", false, "", "", false},
        {true, 2, missingDir, false, "", "", false},
        {true, 2, "b.ov2", false, "", "", true}, // the working directory exists
        {true, 2, good, true, "", "", false},
        {true, 2, good, true, "geheim", "", false},
        {true, 2, good, true, "geheim", "Geheim", false},
        {true, 2, good, true, "geheim", "geheim", true},
        {false, 0, good, true, "geheim", "geheim", false},
    };
    auto f = form();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file + (c.all ? " all" : " rows") + std::to_string(c.ticked) + (c.crypt ? " crypt" : ""));
        // click() rather than setChecked so the form's own reactions run; since a click flips the
        // box, it is only clicked when the state differs.
        if (f->allBox()->isChecked() != c.all)
            f->allBox()->click();
        if (!c.all) {
            for (int i = 0; i < f->list()->topLevelItemCount(); ++i)
                f->list()->topLevelItem(i)->setCheckState(0, i < c.ticked ? Qt::Checked : Qt::Unchecked);
        }
        if (f->cryptBox()->isChecked() != c.crypt)
            f->cryptBox()->click();
        f->passwordField()->setText(c.pw1);
        f->repeatField()->setText(c.pw2);
        // The file name is set last, so the checked state reflects every other input of this case.
        f->fileField()->setText(QString::fromStdString(c.file));
        EXPECT_EQ(f->startButton()->isEnabled(), c.enabled);
    }
}

TEST_F(BackupForm, UntickingAllClearsTheRowsUntilOneIsTicked)
{
    auto f = form();
    // Unticking all enables the list and unticks every row, so no company is chosen until one is
    // ticked again.
    f->allBox()->click();
    EXPECT_TRUE(f->list()->isEnabled());
    for (int i = 0; i < f->list()->topLevelItemCount(); ++i)
        EXPECT_EQ(f->list()->topLevelItem(i)->checkState(0), Qt::Unchecked);
    EXPECT_FALSE(f->startButton()->isEnabled());
    f->list()->topLevelItem(1)->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(f->startButton()->isEnabled());
    // Ticking all again ticks row 0 too, which was unticked a moment before.
    f->allBox()->click();
    EXPECT_FALSE(f->list()->isEnabled());
    EXPECT_EQ(f->list()->topLevelItem(0)->checkState(0), Qt::Checked);

    f->cryptBox()->click();
    EXPECT_TRUE(f->passwordField()->isEnabled());
    EXPECT_TRUE(f->repeatField()->isEnabled());
    f->passwordField()->setText("x");
    // Turning encryption off disables the field and empties it, so a password typed earlier is not
    // kept.
    f->cryptBox()->click();
    EXPECT_FALSE(f->passwordField()->isEnabled());
    EXPECT_EQ(f->passwordField()->fieldVal(), "");
}

TEST_F(BackupForm, ChosenCompaniesGoIntoTheArchiveUnderThePassword)
{
    auto f = form();
    // Only the second company, 004712, stays chosen.
    f->allBox()->click();
    f->list()->topLevelItem(1)->setCheckState(0, Qt::Checked);
    f->cryptBox()->click();
    // A non-ASCII password; the keyring must later open with ov_backup_key("Müller").
    f->passwordField()->setText("Müller");
    f->repeatField()->setText("Müller");
    const std::string archive = tmp.file("b.ov2");
    f->fileField()->setText(QString::fromStdString(archive));
    // Started after the setup, so only the backup's message is counted.
    RecordDialogs rec;
    f->backup();
    ASSERT_EQ(rec.seen.size(), 1u);
    EXPECT_EQ(rec.seen[0].text,
              "Die Datensicherung wurde erfolgreich durchgeführt.<br><br>Die Daten wurden in der Datei " + archive +
                  " gespeichert.");
    EXPECT_EQ(f->result(), QDialog::Accepted);
    // The archive is readable and writable by its owner alone.
    EXPECT_EQ(fs::status(archive).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // The backup leaves nothing behind in the data directory's tmp.
    EXPECT_TRUE(fs::is_empty(data.path("tmp")));

    const std::string out = tmp.file("x");
    ASSERT_EQ(ov_backup_unpack(archive, out), ov_backup_unpacked::ok);
    // The key from another password must not open the keyring, which shows the archive is
    // encrypted with the typed one.
    EXPECT_FALSE(ov_backup_readKeyring(out, ov_backup_key("xj")));
    auto ring = ov_backup_readKeyring(out, ov_backup_key("Müller"));
    ASSERT_TRUE(ring);
    ASSERT_EQ(ring->FIRMA_LIST.size(), 1u);
    EXPECT_EQ(ring->FIRMA_LIST[0]->FKN, "004712");
    EXPECT_FALSE(fs::exists(out + "/spool/004711"));
}

TEST_F(BackupForm, RelativeNameIsWrittenInTheWorkingDirectory)
{
    // The working directory is restored before the first ASSERT, so a failed check cannot leave
    // later tests running in tmp/work.
    const fs::path cwd = fs::current_path();
    fs::create_directories(tmp.file("work"));
    fs::current_path(tmp.file("work"));
    auto f = form();
    f->fileField()->setText("b.ov2");
    RecordDialogs rec;
    f->backup();
    // The backup itself must not move the working directory.
    EXPECT_EQ(fs::current_path(), fs::path(tmp.file("work")));
    fs::current_path(cwd);
    EXPECT_EQ(f->result(), QDialog::Accepted);
    ASSERT_EQ(rec.seen.size(), 1u);
    EXPECT_NE(rec.seen[0].text.find("in der Datei b.ov2 gespeichert."), std::string::npos) << rec.seen[0].text;
    int rc = 1;
    // rc starts at 1 so that a shell_out that never sets it counts as a failure; unzip -t tests
    // the archive's integrity.
    const std::string test = ov_test::shell_out("unzip -t " + ov_test::shell_quote(tmp.file("work/b.ov2")), &rc);
    EXPECT_EQ(rc, 0) << test;
}

// Fails every safe-write rename whose number is failAt or later.
struct LateRenames {
    // Static members let the plain function pointer given to kel_io_set_fault_hook reach the
    // counters.
    static inline int seen = 0, failAt = 0;
    // Only "rename" steps are counted; every other step passes (0).
    static int hook(const char *step) { return std::string(step) == "rename" && ++seen >= failAt ? 1 : 0; }
};

TEST_F(BackupForm, FailedArchiveKeepsTheOldOneAndTheFormOpen)
{
    const std::string archive = tmp.file("b.ov2");
    ov_test::writePack(*ov_test::importPack(1, 1, 1, 2015), archive, ""); // any old file there
    const std::string before = tmp.read("b.ov2");
    auto f = form();
    f->fileField()->setText(QString::fromStdString(archive));
    // Count the renames of a backup into another file; its last is the archive's.
    {
        LateRenames::seen = 0;
        // A limit that is never reached, so the probe only counts its renames.
        LateRenames::failAt = 1 << 30;
        kel_io_set_fault_hook(&LateRenames::hook);
        // A private error stack, so the probe's messages never reach the application's stack.
        kel_el_estack *st = kel_err_new();
        ASSERT_EQ(ov_backup_write(data.root(), data.keyringKey().c_str(), {4711, 4712}, tmp.file("probe.ov2"),
                                  ov_backup_key("xj"), 1, st),
                  0);
        kel_err_free(st);
    }
    // The form's backup is expected to make the same renames as the probe, so failing from the
    // probe's count on hits its last rename, the one that puts the archive in place.
    LateRenames::failAt = LateRenames::seen;
    LateRenames::seen = 0;
    RecordDialogs rec;
    f->backup();
    // Cleared before any ASSERT, so the retry below and later tests run without faults.
    kel_io_set_fault_hook(nullptr);
    ASSERT_EQ(rec.seen.size(), 1u);
    const ov_test::ToldBox told = ov_test::toldBox(rec.seen[0].text);
    EXPECT_EQ(told.sentence, "Die Datensicherung wurde nicht erstellt, weil der Datenträger einen Lese- oder "
                             "Schreibfehler gemeldet hat; Ihre Daten und die vorhandene Datei " + archive +
                                 " sind unverändert.");
    EXPECT_NE(told.details.find("kel_zip_create() fails"), std::string::npos) << told.details;
    EXPECT_NE(f->result(), QDialog::Accepted);
    // The failed attempt left the existing archive byte for byte as it was.
    EXPECT_EQ(tmp.read("b.ov2"), before);

    // A retry within the same second works beside the first attempt's tree.
    RecordDialogs again;
    // The clock is still fixed, so this retry falls in the same second; any working names derived
    // from the time must not clash with what the first attempt left.
    f->backup();
    ASSERT_EQ(again.seen.size(), 1u);
    EXPECT_EQ(again.seen[0].text.rfind("Die Datensicherung wurde erfolgreich durchgeführt.", 0), 0u)
        << shown(again);
    EXPECT_EQ(f->result(), QDialog::Accepted);
    EXPECT_NE(tmp.read("b.ov2"), before);
}

// A full disk or a failed sync anywhere in the backup is the disk's: one
// sentence with the cause, the data and any older archive untouched, the
// form open.
TEST_F(BackupForm, AFullDiskOrAFailedSyncIsToldWithItsCause)
{
    const std::string archive = tmp.file("new.ov2");
    // The form makes the "backup" folder when it opens.
    const auto data0 = ov_test::tree_snapshot(data.root(), {"tmp", "backup"});
    // Each fault gets a fresh form, so one case's failure cannot shape the next.
    for (const ov_test::DiskFault &c : ov_test::diskFaults()) {
        SCOPED_TRACE(std::string(c.step) + " " + std::to_string(c.err));
        auto f = form();
        f->fileField()->setText(QString::fromStdString(archive));
        RecordDialogs rec;
        {
            // The fault exists only inside this block, so it is gone before the checks run.
            ov_test::IoFault fault(c.step, 1, c.err);
            f->backup();
        }
        ASSERT_EQ(rec.seen.size(), 1u) << shown(rec);
        const ov_test::ToldBox told = ov_test::toldBox(rec.seen[0].text);
        EXPECT_EQ(told.sentence,
                  std::string("Die Datensicherung wurde nicht erstellt, weil ") + c.cause +
                      "; Ihre Daten sind unverändert.");
        EXPECT_NE(told.details.find("kelqOVBackup::backup()"), std::string::npos) << told.details;
        // After the message is shown, no error may still wait to be reported.
        EXPECT_EQ(kelq_errPending(), 0);
        EXPECT_NE(f->result(), QDialog::Accepted);
        // A failed backup leaves no partial archive.
        EXPECT_FALSE(fs::exists(archive));
        EXPECT_EQ(ov_test::tree_snapshot(data.root(), {"tmp", "backup"}), data0);
    }
}

} // namespace
