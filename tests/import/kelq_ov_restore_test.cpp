// The restore form over real data directories: a backup of one directory
// read into a fresh one through the main window, typed file names and
// passwords, companies already present, archives that are refused, and a
// failure halfway through.
#include "import/kelq_ov_restore.h"

#include "app/kelq_ov_fakes.h"
#include "app/kelq_ov_forms_testutil.h"
#include "app/kelq_ov_neighbours.h"
#include "base/kel_time.h"
#include "import/ov_backup.h"
#include "import/ov_import_register.h"
#include "ov_import_testutil.h"
#include "support/bytes.h"
#include "ui/kelq_field_testutil.h"
#include "support/io_fault.h"
#include "support/shell.h"
#include "support/temp_dir.h"
#include "support/tree_snapshot.h"
#include "support/zip_builder.h"
#include "ui/kelq_application.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_check_box.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_ov_listview.h"
#include "ui/kelq_push_button.h"

#include <QTest>
#include <QTreeWidgetItem>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

using ov_test::RecordDialogs;
using ov_test::shown;
using ov_test::shell_out;
using ov_test::shell_quote;
using ov_test::Window;

// A clock that moves on by a second at every reading, so that every archive
// gets a temporary directory of its own.
struct TickingClock {
    static inline kel_time_t now = 1466006400;
    static kel_time_t read() { return now++; }
};


// Runs Python lines (zipfile and sys imported) on the archive given as
// sys.argv[1]: what another writer would have added to it.
void pyOnArchive(const std::string &archive, const std::string &lines)
{
    int rc = 1;
    const std::string out = shell_out("python3 -W ignore -c " + shell_quote("import sys, zipfile\n" + lines) + " " +
                                          shell_quote(archive) + " 2>&1",
                                      &rc);
    ASSERT_EQ(rc, 0) << out;
}

std::vector<std::string> restoreRowTexts(const kelQOVListView *list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out.push_back(list->topLevelItem(i)->text(0).toStdString());
    return out;
}

// Directory A with two companies and its backup; directory B made by the
// program's own skeleton script, with the default user a first start makes.
struct RestoreForm : ::testing::Test {
    ov_test::TempDir tmp;
    ov_test::DataDirBuilder a{tmp.file("A")};
    std::string b = tmp.file("B");
    ov_test::FakeNeighbours fakes;
    std::unique_ptr<Window> w;

    void SetUp() override
    {
        kel_time_set_clock(&TickingClock::read);
        ov_test::twoCompanies(a);
        int rc = 1;
        const std::string out =
            shell_out(shell_quote(std::string(OV_TOOLS_DIR) + "/make-datadir") + " " + shell_quote(b) + " 2>&1", &rc);
        ASSERT_EQ(rc, 0) << out;
        ASSERT_FALSE(fs::exists(b + "/archiv"));
    }
    void TearDown() override
    {
        kel_time_set_clock(nullptr);
        kel_err_clear(kelqApp->errorStack());
    }

    std::string backup(const std::vector<int> &fkns, const std::string &password = "xj",
                       const std::string &name = "b.ov2")
    {
        kel_el_estack *st = kel_err_new();
        EXPECT_EQ(ov_backup_write(a.root(), a.keyringKey().c_str(), fkns, tmp.file(name), ov_backup_key(password),
                                  TickingClock::now++, st),
                  0)
            << kel_err_format(st, "\n").value_or("");
        kel_err_free(st);
        return tmp.file(name);
    }
    // The window on B as a first start leaves it: default user, empty
    // keyring, no company.
    void openB()
    {
        w = std::make_unique<Window>(b);
        kelqOVState &s = (*w)->state();
        ASSERT_EQ(s.checkIntegrity(), 0);
        ASSERT_EQ(s.readUser("xj"), 0);
        ASSERT_EQ(s.openKeyring(), 0);
        ASSERT_EQ(s.cleanTmp(), 0);
    }
    std::unique_ptr<kelqOVRestore> form()
    {
        auto f = std::make_unique<kelqOVRestore>(&**w);
        EXPECT_TRUE(f->isOk());
        return f;
    }
    std::string keyringKeyB() { return *(*w)->state().user()->KEYRING_KEY; }
    // B's keyring holds these company numbers (as written) already.
    void holdInB(const std::vector<const char *> &fkns)
    {
        std::vector<ov_test::KeyItem> items;
        for (const char *fkn : fkns)
            items.push_back({fkn, "schon da", ""});
        ov_test::writeKeyring(b + "/etc/user/keyring.xml", keyringKeyB(), items);
    }
};

TEST_F(RestoreForm, BackupOfAReadIntoAFreshDirectoryOpensThere)
{
    const std::string archive = backup({4711, 4712});
    // The same archive re-packed by zip(1): names without "./".
    int rc = 1;
    shell_out("unzip -q " + shell_quote(archive) + " -d " + shell_quote(tmp.file("x")), &rc);
    ASSERT_EQ(rc, 0);
    shell_out("cd " + shell_quote(tmp.file("x")) + " && zip -qr ../rezip.ov2 .", &rc);
    ASSERT_EQ(rc, 0);

    for (const std::string &file : {archive, tmp.file("rezip.ov2")}) {
        SCOPED_TRACE(file);
        fs::remove_all(b);
        shell_out(shell_quote(std::string(OV_TOOLS_DIR) + "/make-datadir") + " " + shell_quote(b));
        openB();
        // A first start that opens no company leaves no "tmp" behind.
        fs::remove_all(b + "/tmp");
        const std::string ringBefore = tmp.read("B/etc/user/keyring.xml");
        ov_importRegister();
        RecordDialogs rec;
        ov_test::FormAnswers<kelqOVRestore> answer([&](kelqOVRestore &f) {
            EXPECT_EQ(f.windowTitle(), "k.e.l. Ovanta - Datensicherung einlesen");
            f.fileField()->setText(QString::fromStdString(file));
            EXPECT_EQ(restoreRowTexts(f.list()), (std::vector<std::string>{"004711 Muster GmbH", "004712 Zweite KG"}));
            EXPECT_TRUE(f.allBox()->isChecked());
            EXPECT_FALSE(f.list()->isEnabled());
            EXPECT_TRUE(f.restoreButton()->isEnabled());
            f.restore();
            return f.result();
        });
        QMetaObject::invokeMethod(w->ov.data(), "onRestore");
        EXPECT_EQ(answer.runs, 1);
        ASSERT_FALSE(rec.seen.empty());
        EXPECT_EQ(rec.seen[0].text, "Die Datensicherung wurde erfolgreich eingelesen.") << shown(rec);

        fs::remove(a.path("spool/004711/20150112/.hidden"));
        for (const char *tree : {"spool/004711", "spool/004712", "archiv/004711"}) {
            const std::string diff = shell_out(
                "diff -r " + shell_quote(a.path(tree)) + " " + shell_quote(b + "/" + tree) + " 2>&1", &rc);
            EXPECT_EQ(rc, 0) << tree << "\n" << diff;
            // zip(1) keeps the 0644 and 0755 it found; the restore does not.
            EXPECT_EQ(ov_test::not_private(b + "/" + tree), std::vector<std::string>{}) << tree;
        }
        std::ofstream(a.path("spool/004711/20150112/.hidden")) << "nicht sichern";
        EXPECT_EQ(std::distance(fs::directory_iterator(b + "/tmp"), fs::directory_iterator()), 0);

        // The start-up sequence ran again: the restored company is open
        // under its own key.
        kelqOVState &s = (*w)->state();
        ASSERT_TRUE(s.keyring());
        ASSERT_EQ(s.keyring()->FIRMA_LIST.size(), 2u);
        EXPECT_NE(tmp.read("B/etc/user/keyring.xml"), ringBefore);
        EXPECT_TRUE(s.firma()) << shown(rec);
        const ov_xml_key_firma *item = ov_xml_keyring_find(s.keyring(), 4711);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->DATA_KEY, a.keyOf(4711));
        ov_test::Stack st;
        auto bookings = ov_xml_buchungen_read(b + "/spool/004711/20160103/buchungen.xml", item->DATA_KEY->c_str(), st.st);
        ASSERT_TRUE(bookings) << st.text();
        EXPECT_EQ(bookings->BUCHUNGEN_LIST.size(), 2u);
        kel_err_clear(kelqApp->errorStack());
    }
}

TEST_F(RestoreForm, TypedNameUnpacksOnlyAnExistingFileAndOnlyOnce)
{
    const std::string archive = backup({4712});
    fs::create_directories(tmp.file("adir.ov2"));
    openB();
    RecordDialogs rec;
    auto f = form();
    auto trees = [&] { return std::distance(fs::directory_iterator(b + "/tmp"), fs::directory_iterator()); };
    QTest::keyClicks(f->fileField(), QString::fromStdString(archive.substr(0, archive.size() - 1)));
    EXPECT_EQ(trees(), 0);
    f->fileField()->setText(QString::fromStdString(tmp.file("adir.ov2")));
    EXPECT_EQ(trees(), 0);
    f->fileField()->setText(QString::fromStdString(archive.substr(0, archive.size() - 1)));
    QTest::keyClicks(f->fileField(), QString::fromStdString(archive.substr(archive.size() - 1)));
    EXPECT_EQ(trees(), 1);
    EXPECT_EQ(restoreRowTexts(f->list()), std::vector<std::string>{"004712 Zweite KG"});
    f->onFnameChanged();
    QTest::keyClick(f->fileField(), Qt::Key_Return);
    EXPECT_EQ(trees(), 1);
    EXPECT_TRUE(rec.seen.empty()) << shown(rec);
}

TEST_F(RestoreForm, PasswordArchiveOpensAtTheLastKeystrokeAndTheNextTriesThatPassword)
{
    const std::string first = backup({4711}, "Müller", "p1.ov2");
    const std::string second = backup({4712}, "Müller", "p2.ov2");
    openB();
    RecordDialogs rec;
    auto f = form();
    f->fileField()->setText(QString::fromStdString(first));
    ASSERT_EQ(rec.seen.size(), 1u);
    EXPECT_EQ(rec.seen[0].text,
              "Die Datei ist mit einem Kennwort verschlüsselt. Bitte geben Sie das Kennwort ein.");
    EXPECT_EQ(f->list()->topLevelItemCount(), 0);
    EXPECT_FALSE(f->allBox()->isEnabled());
    EXPECT_FALSE(f->restoreButton()->isEnabled());

    kelq_test::typeText(f->passwordField(), QStringLiteral("Mülle"));
    EXPECT_EQ(f->list()->topLevelItemCount(), 0);
    kelq_test::typeText(f->passwordField(), QStringLiteral("r"));
    EXPECT_EQ(restoreRowTexts(f->list()), std::vector<std::string>{"004711 Muster GmbH"});
    EXPECT_EQ(f->passwordField()->fieldVal(), "");
    EXPECT_TRUE(f->restoreButton()->isEnabled());

    f->fileField()->setText(QString::fromStdString(second));
    EXPECT_EQ(rec.seen.size(), 1u) << shown(rec);
    EXPECT_EQ(restoreRowTexts(f->list()), std::vector<std::string>{"004712 Zweite KG"});
}

TEST_F(RestoreForm, CompaniesPresentAreShownButCannotBeChosen)
{
    const std::string archive = backup({4711, 4712});
    openB();
    holdInB({"4711", "004712"});
    RecordDialogs rec;
    auto f = form();
    f->fileField()->setText(QString::fromStdString(archive));
    ASSERT_EQ(rec.seen.size(), 1u);
    EXPECT_EQ(rec.seen[0].text, "Alle Firmen in dieser Sicherungsdatei sind bereits vorhanden!");
    EXPECT_EQ(restoreRowTexts(f->list()), (std::vector<std::string>{"004711 Muster GmbH (vorhanden)",
                                                             "004712 Zweite KG (vorhanden)"}));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(f->list()->topLevelItem(i)->checkState(0), Qt::Unchecked);
        EXPECT_FALSE(f->list()->topLevelItem(i)->flags() & Qt::ItemIsEnabled);
    }
    EXPECT_FALSE(f->allBox()->isEnabled());
    EXPECT_FALSE(f->allBox()->isChecked());
    EXPECT_FALSE(f->restoreButton()->isEnabled());
}

TEST_F(RestoreForm, UntickingAllKeepsTheMarksAndTickingAgainSkipsThePresent)
{
    const std::string archive = backup({4711, 4712});
    openB();
    holdInB({"004712"});
    RecordDialogs rec;
    auto f = form();
    f->fileField()->setText(QString::fromStdString(archive));
    EXPECT_TRUE(rec.seen.empty()) << shown(rec);
    QTreeWidgetItem *mine = f->list()->topLevelItem(0);
    QTreeWidgetItem *present = f->list()->topLevelItem(1);
    EXPECT_EQ(present->text(0), "004712 Zweite KG (vorhanden)");
    EXPECT_EQ(mine->checkState(0), Qt::Checked);

    f->allBox()->click();
    EXPECT_TRUE(f->list()->isEnabled());
    EXPECT_EQ(mine->checkState(0), Qt::Checked);
    EXPECT_TRUE(f->restoreButton()->isEnabled());
    mine->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(f->restoreButton()->isEnabled());
    f->allBox()->click();
    EXPECT_FALSE(f->list()->isEnabled());
    EXPECT_EQ(mine->checkState(0), Qt::Checked);
    EXPECT_EQ(present->checkState(0), Qt::Unchecked);
    EXPECT_TRUE(f->restoreButton()->isEnabled());
}

// A refused archive's name typed into the field, the box closed: leaving
// the field for "Abbrechen" read the file again and the same box came back
// at every click, so the form could not be left. A refused name is read
// again only once it has changed.
TEST_F(RestoreForm, ARefusedNameIsNotReadAgainSoAbbrechenClosesTheForm)
{
    const std::string bad = tmp.file("bad.ov2");
    std::ofstream(bad, std::ios::binary) << "Keine Sicherung\n";
    openB();
    RecordDialogs rec;
    auto f = form();
    f->show();
    f->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.get()));
    f->fileField()->setFocus();
    QTest::keyClicks(f->fileField(), QString::fromStdString(bad));
    ASSERT_EQ(rec.seen.size(), 1u) << shown(rec);
    EXPECT_EQ(rec.seen[0].text.rfind("Die Datei konnte nicht geöffnet werden.", 0), 0u) << shown(rec);
    // Return and leaving the field read nothing again.
    QTest::keyClick(f->fileField(), Qt::Key_Return);
    f->onFnameChanged();
    EXPECT_EQ(rec.seen.size(), 1u) << shown(rec);
    f->fileField()->setFocus();
    QTest::mouseClick(f->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(rec.seen.size(), 1u) << shown(rec);
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(f->result(), QDialog::Rejected);

    // The same name typed again after a change is read again.
    RecordDialogs again;
    auto g = form();
    g->fileField()->setText(QString::fromStdString(bad));
    EXPECT_EQ(again.seen.size(), 1u) << shown(again);
    g->fileField()->setText(QString::fromStdString(bad + "x"));
    g->fileField()->setText(QString::fromStdString(bad));
    EXPECT_EQ(again.seen.size(), 2u) << shown(again);
}

TEST_F(RestoreForm, ArchivesThatAreNoBackupAreRefusedAndLeaveNothing)
{
    const std::string good = backup({4711});
    const std::string bytes = tmp.read("b.ov2");
    const std::string bad = tmp.file("bad");
    fs::create_directories(bad);
    auto write = [&](const std::string &name, const std::string &content) {
        std::ofstream(bad + "/" + name, std::ios::binary) << content;
        return bad + "/" + name;
    };
    const std::vector<std::pair<std::string, std::string>> backupEntries = {{"./spool/", ""}, {"./keyring.xml", "k"}};
    auto with = [&](const char *name) {
        auto entries = backupEntries;
        entries.emplace_back(name, "x");
        return entries;
    };
    ov_test::pyZips({{bad + "/nospool.ov2", {{"./keyring.xml", "k"}, {"./other/", ""}}},
                     {bad + "/nokeyring.ov2", {{"./spool/004711/x", "x"}}},
                     {bad + "/dotdot.ov2", with("../evil")},
                     {bad + "/abs.ov2", with("/abs")},
                     {bad + "/backslash.ov2", with("a\\..\\..\\evil")}});
    const std::string unreadable = "Die Datei konnte nicht geöffnet werden. Eventuell ist es keine Ovanta "
                                   "Sicherungsdatei oder die Datei wurde beschädigt.";
    std::vector<std::pair<std::string, std::string>> cases = {
        {write("nozip.ov2", "Keine Sicherung\n"), unreadable},
        {write("empty.ov2", ""), unreadable},
        {write("half.ov2", bytes.substr(0, bytes.size() / 2)), unreadable},
        {bad + "/nospool.ov2", "Diese Datei ist keine Ovanta Sicherungsdatei (Verzeichnis spool fehlt)."},
        {bad + "/nokeyring.ov2", "Diese Datei ist keine Ovanta Sicherungsdatei (fehlender Schlüsselbund)."},
        {bad + "/dotdot.ov2", unreadable},
        {bad + "/abs.ov2", unreadable},
        {bad + "/backslash.ov2", unreadable},
    };
    {
        std::ofstream big(bad + "/big.ov2", std::ios::binary);
        const std::string block = ov_test::binary(1 << 20);
        for (int i = 0; i < 64; ++i)
            big << block;
        cases.emplace_back(bad + "/big.ov2", unreadable);
    }
    // Backups in looks: twenty names for one stretch of deflated data, and
    // an entry that inflates past the size it declares.
    auto backupLike = [](std::vector<ov_test::RawEntry> more) {
        ov_test::RawArchive a;
        a.entries = {{"./spool/", ""}, {"./keyring.xml", "k"}};
        for (ov_test::RawEntry &e : more)
            a.entries.push_back(std::move(e));
        return ov_test::build(a);
    };
    const ov_test::DeflatedZeros zeros = ov_test::deflated_zeros(100000);
    std::vector<ov_test::RawEntry> shared = {ov_test::RawEntry::deflatedAs("./spool/004711/n0", zeros, 100000)};
    for (int i = 1; i < 20; ++i)
        shared.push_back(ov_test::RawEntry::sharing("./spool/004711/n" + std::to_string(i), 2));
    cases.emplace_back(write("shared.ov2", backupLike(std::move(shared))), unreadable);
    cases.emplace_back(write("lying.ov2", backupLike({ov_test::RawEntry("./spool/004711/a", "fine"),
                                                      ov_test::RawEntry("./spool/004711/b", std::string(100000, 'b'), true)
                                                          .sizes(std::nullopt, 1000u)})),
                       unreadable);
    // A good backup with a second copy of a period's bookings appended:
    // unpacked, the second copy would replace the first.
    {
        const std::string twice = bad + "/twice.ov2";
        fs::copy_file(good, twice);
        pyOnArchive(twice, "with zipfile.ZipFile(sys.argv[1], 'a') as z:\n"
                           "    z.writestr('./spool/004711/20160103/buchungen.xml', 'zweite Kopie')\n");
        cases.emplace_back(twice, unreadable);
    }
    // Archives whose keyring names companies that are no numbers.
    for (const char *fkn : {"../../x", "12ab"}) {
        const std::string tree = tmp.file(std::string("t") + (fkn[0] == '.' ? "1" : "2"));
        fs::create_directories(tree + "/spool/004711");
        ov_test::writeKeyring(tree + "/keyring.xml", ov_backup_key("xj"), {{fkn, "Falsch", ""}});
        const std::string name = bad + "/fkn" + std::to_string(cases.size()) + ".ov2";
        int rc = 1;
        shell_out("cd " + shell_quote(tree) + " && zip -qr " + shell_quote(name) + " .", &rc);
        ASSERT_EQ(rc, 0);
        cases.emplace_back(name, unreadable);
    }

    openB();
    auto names = [&] {
        std::vector<std::string> out;
        for (auto &e : fs::directory_iterator(bad))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    };
    const auto outside = ov_test::tree_snapshot(tmp.path(), {"B", "bad"});
    const auto badNames = names();
    const auto before = ov_test::tree_snapshot(b);
    for (const auto &[file, message] : cases) {
        SCOPED_TRACE(file);
        RecordDialogs rec;
        auto f = form();
        f->fileField()->setText(QString::fromStdString(file));
        ASSERT_EQ(rec.seen.size(), 1u) << shown(rec);
        EXPECT_EQ(rec.seen[0].text, message);
        EXPECT_EQ(f->list()->topLevelItemCount(), 0);
        EXPECT_FALSE(f->restoreButton()->isEnabled());
        EXPECT_EQ(ov_test::tree_snapshot(b), before);
        EXPECT_EQ(ov_test::tree_snapshot(tmp.path(), {"B", "bad"}), outside);
        EXPECT_EQ(names(), badNames);
        EXPECT_FALSE(fs::exists("/abs"));
    }
}

TEST_F(RestoreForm, FailureAtTheLastTreeTakesBackTheOthersAndKeepsTheFormOpen)
{
    const std::string archive = backup({4711, 4712});
    openB();
    const std::string ring = tmp.read("B/etc/user/keyring.xml");
    RecordDialogs rec;
    auto f = form();
    f->fileField()->setText(QString::fromStdString(archive));
    EXPECT_TRUE(rec.seen.empty()) << shown(rec);
    const auto before = ov_test::tree_snapshot(b, {"tmp"});
    {
        // 004711's spool and archiv trees are in place when 004712's fails.
        ov_test::IoFault fault("rename-dir", 3);
        f->restore();
    }
    ASSERT_EQ(rec.seen.size(), 1u);
    const ov_test::ToldBox told = ov_test::toldBox(rec.seen[0].text);
    EXPECT_EQ(told.sentence, "Die Datensicherung wurde nicht eingelesen, weil der Datenträger einen Lese- oder "
                             "Schreibfehler gemeldet hat; es wurde nichts verändert.");
    EXPECT_NE(told.details.find(b + "/spool/004712; rename() (5; "), std::string::npos) << told.details;
    EXPECT_NE(f->result(), QDialog::Accepted);
    EXPECT_EQ(tmp.read("B/etc/user/keyring.xml"), ring);
    auto after = ov_test::tree_snapshot(b, {"tmp"});
    after.erase("archiv/");
    EXPECT_EQ(after, before);
    EXPECT_FALSE(fs::exists(b + "/spool/004711"));
    EXPECT_FALSE(fs::exists(b + "/archiv/004711"));

    // The same read in again, once the fault is gone, ends accepted.
    RecordDialogs again;
    f->restore();
    ASSERT_FALSE(again.seen.empty());
    EXPECT_EQ(again.seen[0].text, "Die Datensicherung wurde erfolgreich eingelesen.") << shown(again);
    EXPECT_EQ(f->result(), QDialog::Accepted);
    EXPECT_TRUE(fs::is_directory(b + "/spool/004712"));
}

// A full disk or a failed sync while the trees are copied or put in place
// is the disk's: one sentence with the cause, nothing changed, the form
// open for another try.
TEST_F(RestoreForm, AFullDiskOrAFailedSyncIsToldWithItsCauseAndChangesNothing)
{
    const std::string archive = backup({4711, 4712});
    openB();
    for (const ov_test::DiskFault &c : ov_test::diskFaults()) {
        SCOPED_TRACE(std::string(c.step) + " " + std::to_string(c.err));
        const std::string ring = tmp.read("B/etc/user/keyring.xml");
        const auto before = ov_test::tree_snapshot(b, {"tmp"});
        auto f = form();
        f->fileField()->setText(QString::fromStdString(archive));
        RecordDialogs rec;
        {
            ov_test::IoFault fault(c.step, 1, c.err);
            f->restore();
        }
        ASSERT_EQ(rec.seen.size(), 1u) << shown(rec);
        const ov_test::ToldBox told = ov_test::toldBox(rec.seen[0].text);
        EXPECT_EQ(told.sentence,
                  std::string("Die Datensicherung wurde nicht eingelesen, weil ") + c.cause +
                      "; es wurde nichts verändert.");
        EXPECT_NE(told.details.find("kelqOVRestore::restore()"), std::string::npos) << told.details;
        EXPECT_EQ(kelq_errPending(), 0);
        EXPECT_NE(f->result(), QDialog::Accepted);
        EXPECT_EQ(tmp.read("B/etc/user/keyring.xml"), ring);
        auto after = ov_test::tree_snapshot(b, {"tmp"});
        after.erase("archiv/");
        EXPECT_EQ(after, before);
    }
}

// A company whose trees are in B while B's keyring lost its item (a new,
// empty keyring after a reinstallation): offered as not present, as the
// keyring alone says; reading it in ended with the success box and B's
// later period and lists were gone.
TEST_F(RestoreForm, CompanyOnDiskThatTheKeyringLostIsKeptAndTheFormSaysWhy)
{
    const std::string archive = backup({4711});
    openB();
    for (const char *file : {"spool/004711/20150112/info.xml", "spool/004711/20250112/buchungen.xml",
                             "archiv/004711/20250112/0001/liste.pdf.ov2"})
        tmp.write(std::string("B/") + file, "später");
    const auto before = ov_test::tree_snapshot(b, {"tmp"});
    RecordDialogs rec;
    auto f = form();
    f->fileField()->setText(QString::fromStdString(archive));
    EXPECT_TRUE(rec.seen.empty()) << shown(rec);
    EXPECT_EQ(restoreRowTexts(f->list()), std::vector<std::string>{"004711 Muster GmbH"});
    ASSERT_TRUE(f->restoreButton()->isEnabled());
    f->restore();
    ASSERT_EQ(rec.seen.size(), 1u) << shown(rec);
    // Said first in plain words: where that company's data lie, and what
    // the user can do; the report's lines stay below.
    EXPECT_EQ(rec.seen[0].text.rfind("Die Daten der Firma 004711 liegen bereits im Ordner " + b + "/spool/004711, ", 0),
              0u)
        << rec.seen[0].text;
    EXPECT_NE(rec.seen[0].text.find("Die Daten der Firma 004711 liegen bereits im Ordner " + b + "/archiv/004711, "),
              std::string::npos)
        << rec.seen[0].text;
    EXPECT_NE(rec.seen[0].text.find("Verschieben Sie diese Ordner an eine andere Stelle"), std::string::npos)
        << rec.seen[0].text;
    EXPECT_EQ(rec.seen[0].text.find("Interner Fehler"), std::string::npos) << rec.seen[0].text;
    EXPECT_NE(rec.seen[0].stack.find(b + "/spool/004711; already exist"), std::string::npos) << rec.seen[0].stack;
    EXPECT_NE(rec.seen[0].stack.find("cpDir() fails"), std::string::npos) << rec.seen[0].stack;
    EXPECT_NE(f->result(), QDialog::Accepted);
    EXPECT_EQ(ov_test::tree_snapshot(b, {"tmp"}), before);

    // Done as the message says, the same form reads the backup in.
    fs::rename(b + "/spool/004711", tmp.file("aside-spool"));
    fs::rename(b + "/archiv/004711", tmp.file("aside-archiv"));
    RecordDialogs again;
    f->restore();
    ASSERT_FALSE(again.seen.empty());
    EXPECT_EQ(again.seen[0].text, "Die Datensicherung wurde erfolgreich eingelesen.") << shown(again);
    EXPECT_EQ(tmp.read("aside-spool/20250112/buchungen.xml"), "später");
}

// The archive a form unpacked goes with the form when nothing was read in
// (refused, cancelled), and when another archive is opened instead; what
// stands at its name by then is not the form's and stays.
TEST_F(RestoreForm, TheUnpackedArchiveGoesWithTheForm)
{
    const std::string archive = backup({4711});
    const std::string other = backup({4712}, "xj", "c.ov2");
    openB();
    tmp.write("B/spool/004711/20150112/info.xml", "später");
    RecordDialogs rec;
    std::string first, second;
    {
        auto f = form();
        f->fileField()->setText(QString::fromStdString(archive));
        first = f->tmpDir();
        ASSERT_TRUE(fs::is_directory(first));
        f->fileField()->setText(QString::fromStdString(other));
        second = f->tmpDir();
        EXPECT_NE(second, first);
        EXPECT_FALSE(fs::exists(first));
        ASSERT_TRUE(fs::is_directory(second));
        f->fileField()->setText(QString::fromStdString(archive));
        first = f->tmpDir();
        f->restore(); // refused: 004711 is on disk
        ASSERT_EQ(rec.seen.size(), 1u) << shown(rec);
        EXPECT_TRUE(fs::is_directory(first));
    }
    EXPECT_FALSE(fs::exists(first));
    EXPECT_FALSE(fs::exists(second));

    // Put in its place after it was made: someone else's, it stays.
    std::string made;
    {
        auto f = form();
        f->fileField()->setText(QString::fromStdString(other));
        made = f->tmpDir();
        ASSERT_TRUE(fs::is_directory(made));
        fs::rename(made, tmp.file("moved"));
        tmp.write(made.substr(tmp.path().size() + 1) + "/user.txt", "keep");
    }
    EXPECT_TRUE(fs::is_directory(tmp.file("moved")));
    EXPECT_EQ(tmp.read(made.substr(tmp.path().size() + 1) + "/user.txt"), "keep");
}

// The 1 GiB of zeros in a real backup of 1 MB: refused with its sizes
// before anything is written, and nothing of it stays.
TEST_F(RestoreForm, BackupThatWouldUnpackToAGigabyteIsRefusedAndLeavesNothing)
{
    const std::string archive = backup({4711});
    pyOnArchive(archive, "with zipfile.ZipFile(sys.argv[1], 'a', zipfile.ZIP_DEFLATED) as z:\n"
                         "    with z.open('./spool/004711/20150112/null.xml', 'w') as f:\n"
                         "        for _ in range(1024): f.write(bytes(1 << 20))\n");
    const uint64_t size = fs::file_size(archive);
    ASSERT_LT(size, 2u << 20);
    openB();
    const auto before = ov_test::tree_snapshot(b);
    RecordDialogs rec;
    auto f = form();
    f->fileField()->setText(QString::fromStdString(archive));
    ASSERT_EQ(rec.seen.size(), 1u) << shown(rec);
    const std::string &text = rec.seen[0].text;
    EXPECT_EQ(text.rfind("Diese Datei ist keine Ovanta Sicherungsdatei: entpackt wäre sie 1,0 GB groß, gepackt ist "
                         "sie 1,",
                         0),
              0u)
        << text;
    EXPECT_EQ(text.substr(text.size() - 4), " MB.") << text;
    EXPECT_EQ(f->list()->topLevelItemCount(), 0);
    EXPECT_FALSE(f->restoreButton()->isEnabled());
    EXPECT_EQ(ov_test::tree_snapshot(b), before);
}

} // namespace
