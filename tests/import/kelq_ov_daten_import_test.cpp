// Taking a data-centre pack in through the main window: the period that
// results (files, keys, chart, bookings, the window afterwards), a failure
// at every step taken back completely, the EW-Modus start's waiting packs,
// and what the user keeps beside the program's folders left alone by a
// start, a restore and an import.
#include "import/kelq_ov_daten_import.h"

#include "app/kelq_ov_dirs.h"
#include "app/kelq_ov_fakes.h"
#include "app/kelq_ov_menu_state.h"
#include "app/kelq_ov_neighbours.h"
#include "base/kel_leftovers.h"
#include "base/kel_owned.h"
#include "base/kel_run_record.h"
#include "import/kelq_ov_import_dialog.h"
#include "import/ov_backup.h"
#include "ov_import_testutil.h"
#include "support/io_fault.h"
#include "support/kill_at.h"
#include "support/py_decrypt.h"
#include "support/record_equal.h"
#include "support/temp_dir.h"
#include "support/tree_snapshot.h"
#include "ui/kelq_application.h"
#include "ui/kelq_file_dialog.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_push_button.h"

#include <QAction>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace {

using ov_test::RecordDialogs;
using ov_test::shown;
using ov_test::Window;


// Answers the import dialog: opens the file through its "..." and, when
// given, types the key; then "Importieren" (or "Abbrechen").
class DialogAnswer {
public:
    // then runs after the key, before "Importieren"; with afterCheck, after
    // the form's own check passed (the dialog then counts as accepted).
    DialogAnswer(std::string file, std::string key, bool cancel = false,
                 std::function<void(kelqOVImportDialog &)> then = {}, bool afterCheck = false)
        : old_(kelq_setModalHook([this, file, key, cancel, then, afterCheck](kelQDialog &dlg) -> std::optional<int> {
              auto *d = qobject_cast<kelqOVImportDialog *>(&dlg);
              if (!d)
                  return oldHook_ ? oldHook_(dlg) : std::nullopt;
              ++runs;
              kelqOpenFileNameFn before =
                  kelq_setOpenFileNameHook([file](QWidget *, const QString &, const QString &) {
                      return QString::fromStdString(file);
                  });
              d->openFile();
              kelq_setOpenFileNameHook(std::move(before));
              if (!key.empty())
                  d->keyField()->setText(QString::fromStdString(key));
              if (cancel)
                  return 0;
              if (then && !afterCheck)
                  then(*d);
              if (d->result() == QDialog::Accepted)
                  return d->result();
              d->checkValues();
              if (then && afterCheck)
                  then(*d);
              return d->result();
          }))
    {
        oldHook_ = old_;
    }
    ~DialogAnswer() { kelq_setModalHook(std::move(old_)); }
    int runs = 0;

private:
    kelqModalHook old_, oldHook_;
};

// The files' part of importing file (period 01-03/2015 of the new company
// fkn under key) into data, without the window: 0 when the period stands
// and the keyring names it.
int importNewCompany(const ov_test::DataDirBuilder &data, int fkn, const std::string &file, const std::string &key)
{
    ov_test::Stack st;
    auto ring = ov_xml_keyring_read(data.keyringPath(), data.keyringKey().c_str(), st.st);
    auto p = ov_xml_pack_read(file, key.c_str(), st.st);
    if (!ring || !p)
        return 2;
    kelqOVImportTarget t;
    t.datHome = data.root();
    t.fkn = fkn;
    t.von = 1;
    t.bis = 3;
    t.jahr = 2015;
    t.companyKey = key;
    t.ring = ring.get();
    t.newItem = ov_xml_key_firma_new();
    t.newItem->FKN = kel_format("%06d", fkn);
    t.newItem->NAME = "Muster GmbH";
    t.newItem->DATA_KEY = key;
    t.ringPath = data.keyringPath();
    t.ringKey = data.keyringKey().c_str();
    kelqOVZRBuild build(data.root(), fkn, 1, 3, 2015);
    const int rc = kelq_ovImportPeriodFiles(*p, t, build, st.st);
    if (rc == 0)
        build.keep();
    return rc;
}

// Fails the n-th safe-write rename; with createAt, creates that directory
// at the n-th rename instead, so that the period's own rename finds its
// name taken.
struct StepFault {
    static inline int seen = 0, failAt = 0;
    static inline std::string createAt;
    static int hook(const char *step)
    {
        if (std::string(step) != "rename" || ++seen != failAt)
            return 0;
        if (!createAt.empty()) {
            fs::create_directories(createAt);
            return 0;
        }
        return 1;
    }
};

struct DatenImport : ::testing::Test {
    ov_test::TempDir tmp;
    ov_test::DataDirBuilder data{tmp.file("data")};
    ov_test::FakeNeighbours fakes;
    ov_test::Stack scratch;
    std::string packKey = ov_test::newHexKey();
    std::unique_ptr<Window> w;

    void SetUp() override
    {
        ov_test::ownCompany(data);
        kelq_ovNeighbours().onDatenImportI = [](kelqOV &ov, const char *path) {
            return kelq_ovDatenImportI(ov, path);
        };
    }
    void TearDown() override { kel_err_clear(kelqApp->errorStack()); }

    void open()
    {
        w = std::make_unique<Window>(data.root());
        ov_test::openLikeStartup(**w);
    }
    std::string pack(const ov_xml_pack &p, const std::string &key, const std::string &name = "p.ov2")
    {
        ov_test::writePack(p, tmp.file(name), key);
        return tmp.file(name);
    }
    // The menu command as the user gives it.
    // As the user starts it: the menu item, which says what the command is.
    void command() { w->ov->item(kelqOVItem::DatenImport)->trigger(); }
    // The command for file, whose key waits in keyring_imp.xml, while the
    // failAt-th safe-write rename fails (with createAt: makes that directory).
    void commandFailingAt(const std::string &file, int failAt, const std::string &createAt = std::string())
    {
        StepFault::seen = 0;
        StepFault::failAt = failAt;
        StepFault::createAt = createAt;
        kel_io_set_fault_hook(&StepFault::hook);
        DialogAnswer answer(file, "");
        command();
        kel_io_set_fault_hook(nullptr);
    }
    // The files' part of importing file (period 01-03/2015 of the new
    // company 004711 under packKey), without the window.
    int importFiles(const std::string &file) { return importNewCompany(data, 4711, file, packKey); }
    kelqOVState &state() { return (*w)->state(); }
};

TEST_F(DatenImport, NewCompanysFirstPeriodIsBuiltUnderTheTypedKeyAndMadeCurrent)
{
    open();
    auto p = ov_test::importPack(4711, 1, 3, 2015);
    RecordDialogs rec;
    DialogAnswer answer(pack(*p, packKey), packKey);
    command();
    ASSERT_EQ(answer.runs, 1);
    EXPECT_TRUE(rec.seen.empty()) << shown(rec);

    auto ring = ov_xml_keyring_read(data.keyringPath(), data.keyringKey().c_str(), scratch.st);
    ASSERT_TRUE(ring) << scratch.text();
    ASSERT_EQ(ring->FIRMA_LIST.size(), 2u);
    EXPECT_EQ(ring->FIRMA_LIST[1]->FKN, "004711");
    EXPECT_EQ(ring->FIRMA_LIST[1]->NAME, "Muster GmbH");
    EXPECT_EQ(ring->FIRMA_LIST[1]->DATA_KEY, packKey);

    const std::string dir = data.periodDir(4711, 2015, 1, 3);
    auto info = ov_xml_info_read(dir + "/info.xml", packKey.c_str(), scratch.st);
    auto firma = ov_xml_firma_read(dir + "/firma.xml", packKey.c_str(), scratch.st);
    ASSERT_TRUE(info && firma) << scratch.text();
    EXPECT_EQ(ov_test::record_diff(info.get(), p->INFO.get(), ov_xml_info_desc), "");
    EXPECT_EQ(ov_test::record_diff(firma->FIRMA.get(), p->FIRMA.get(), f_xml_firma_desc), "");
    EXPECT_EQ(tmp.read("data/spool/004711/20150103/kostenstellen.xml"), tmp.read("data/etc/Kostenstellen.xml"));
    // The shipped templates are readable by all; the period's copies are
    // the owner's alone, like every file of the period.
    ASSERT_EQ(fs::status(data.path("etc/Kostenstellen.xml")).permissions() & fs::perms::others_read,
              fs::perms::others_read);
    for (const std::string &d : {data.companyDir(4711), dir})
        EXPECT_EQ(fs::status(d).permissions() & fs::perms::all, fs::perms::owner_all) << d;
    for (const char *file : {"info.xml", "firma.xml", "kostenstellen.xml", "konten.xml", "buchungen.xml"})
        EXPECT_EQ(fs::status(dir + "/" + file).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write)
            << file;
    int status = 1;
    ov_test::py_decrypt(dir + "/buchungen.xml", packKey, &status);
    EXPECT_EQ(status, 0);
    // The period alone: nothing of its build is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(data.companyDir(4711)), fs::directory_iterator()), 1);

    kelqOVState &s = state();
    EXPECT_EQ(std::tuple(s.fkn(), s.zrVon(), s.zrBis(), s.zrJahr()), std::tuple(4711, 1, 3, 2015));
    ASSERT_TRUE(s.firma());
    EXPECT_EQ(s.firma()->ADR->NAME, "Muster GmbH");
    ASSERT_TRUE(s.info());
    EXPECT_EQ(s.info()->OV_IMPORT, "1");
    EXPECT_EQ(s.user()->LAST_FKN, "004711");
    EXPECT_EQ(s.user()->LAST_ZR, "20150103");
    EXPECT_FALSE((*w)->item(kelqOVItem::ImportAssistent)->isEnabled());
    EXPECT_EQ((*w)->windowTitle().toStdString().find("004711"), std::string("k.e.l. Ovanta - ").size());
}

// A damaged record of an earlier import is set aside, the user is told
// where, and the import goes on.
TEST_F(DatenImport, ADamagedRecordOfAnEarlierRunIsSetAsideAndTheImportGoesOn)
{
    const std::string damaged = "kel-run-record 2\nplace\tspool/004711/.new-20150103-abcDEF\n";
    tmp.write(std::string("data/") + KEL_IMPORT_RECORD, damaged);
    open();
    RecordDialogs rec;
    DialogAnswer answer(pack(*ov_test::importPack(4711, 1, 3, 2015), packKey), packKey);
    command();
    ASSERT_EQ(rec.seen.size(), 1u) << shown(rec);
    EXPECT_EQ(rec.seen[0].text.find("Ooops"), std::string::npos) << rec.seen[0].text;
    EXPECT_NE(rec.seen[0].text.find(data.path(KEL_IMPORT_RECORD) + "-"), std::string::npos) << rec.seen[0].text;
    EXPECT_FALSE(fs::exists(data.path(KEL_IMPORT_RECORD)));
    EXPECT_TRUE(fs::exists(data.periodDir(4711, 2015, 1, 3) + "/buchungen.xml"));
    EXPECT_EQ(state().fkn(), 4711);
}

TEST_F(DatenImport, CompanyOfTheKeyringKeepsItsKeyAndItsLaterPeriodsChart)
{
    const std::string companyKey = data.company(4711, "Muster GmbH");
    // The directory that sorts last is the earlier period, though it is later.
    data.period(4711, ov_test::testPeriod(2015, 4, 6));
    data.user("xj", "000815", "20150100");
    open();
    RecordDialogs rec;
    DialogAnswer answer(pack(*ov_test::importPack(4711, 1, 3, 2015), packKey), packKey);
    command();
    EXPECT_TRUE(rec.seen.empty()) << shown(rec);
    const std::string dir = data.periodDir(4711, 2015, 1, 3);
    auto chart = ov_xml_konten_read(dir + "/konten.xml", companyKey.c_str(), scratch.st);
    ASSERT_TRUE(chart) << scratch.text();
    ASSERT_EQ(chart->KONTEN_LIST.size(), 3u);
    EXPECT_EQ(chart->KONTEN_LIST[0]->DESC, "Kasse DC");
    EXPECT_FALSE(chart->KONTEN_LIST[0]->AB);
    EXPECT_TRUE(ov_xml_buchungen_read(dir + "/buchungen.xml", companyKey.c_str(), scratch.st)) << scratch.text();
    ov_test::Stack other;
    EXPECT_FALSE(ov_xml_buchungen_read(dir + "/buchungen.xml", packKey.c_str(), other.st));
    auto ring = ov_xml_keyring_read(data.keyringPath(), data.keyringKey().c_str(), scratch.st);
    ASSERT_TRUE(ring);
    EXPECT_EQ(ring->FIRMA_LIST.size(), 2u);
    EXPECT_EQ(state().zrVon(), 1);
    EXPECT_EQ(state().zrBis(), 3);
}

TEST_F(DatenImport, CancelledDialogWritesNothing)
{
    open();
    const std::string file = pack(*ov_test::importPack(4711, 1, 3, 2015), packKey);
    const auto before = ov_test::tree_snapshot(data.root());
    RecordDialogs rec;
    DialogAnswer answer(file, "", true);
    EXPECT_EQ(kelq_ovDatenImportI(**w, nullptr), 0);
    EXPECT_EQ(answer.runs, 1);
    EXPECT_TRUE(rec.seen.empty()) << shown(rec);
    EXPECT_EQ(ov_test::tree_snapshot(data.root()), before);
}

TEST_F(DatenImport, FailureAtAnyStepTakesEverythingBack)
{
    struct Case {
        const char *what;
        const char *message;          // the step's line on the stack
        int rename = 0;               // the safe-write rename that fails
        bool createTarget = false;    // the period's name is taken before its rename
        const char *removeTemplate = nullptr;
    } const cases[] = {
        // The run's record is the first file written, again once the tree
        // aside is made and once it is complete.
        {"record", "kel_run_record::write() fails", 1},
        {"record with the tree aside", "kel_run_record::write() fails", 2},
        {"info.xml", "ov_xml_info_write() fails", 3},
        {"firma.xml", "ov_xml_firma_write() fails", 4},
        {"cost centres", "kel_cp() fails", 0, false, "Kostenstellen.xml"},
        {"chart template", "kel_cp() fails", 0, false, "Konten_SK03.xml"},
        {"chart", "ov_xml_konten_write() fails", 7},
        {"bookings", "ov_xml_buchungen_write() fails", 8},
        {"record of the complete tree", "kel_run_record::write() fails", 9},
        {"rename", "zrCreate() fails", 9, true},
        {"keyring", "ov_xml_keyring_write() fails", 10},
        {"loadFirma", "loadFirma() fails", 11},
    };
    // The key waits in keyring_imp.xml, so that the dialog writes nothing.
    ov_test::writeKeyring(kelqOVImportDialog::importKeyringPath(data.root()), data.keyringKey(),
                          {{"004711", "", packKey}});
    open();
    const std::string file = pack(*ov_test::importPack(4711, 1, 3, 2015), packKey);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ov_test::copySkeleton(data);
        if (c.removeTemplate)
            fs::remove(data.path(std::string("etc/") + c.removeTemplate));
        const std::string target = data.periodDir(4711, 2015, 1, 3);
        const std::vector<std::string> skip = {"etc/user/ov.xml"};
        const auto before = ov_test::tree_snapshot(data.root(), skip);
        const std::string ring = tmp.read("data/etc/user/keyring.xml");
        const size_t items = state().keyring()->FIRMA_LIST.size();

        RecordDialogs rec;
        commandFailingAt(file, c.rename, c.createTarget ? target : std::string());

        // Every step fails by the disk or a file: one sentence, no report.
        ASSERT_EQ(rec.seen.size(), 1u) << shown(rec);
        const ov_test::ToldBox told = ov_test::toldBox(rec.seen[0].text);
        EXPECT_EQ(told.sentence.rfind("Die Daten von k.e.l. wurden nicht importiert, weil ", 0), 0u) << told.sentence;
        EXPECT_NE(told.details.find(c.message), std::string::npos) << told.details;
        EXPECT_NE(told.details.find("onDatenImportI() fails"), std::string::npos) << told.details;

        if (c.createTarget) {
            // Only the directory made in its way is left, empty. The
            // company folder the run made holds it, so the run's record
            // stays to name that folder; once both are gone the next
            // start finds nothing more to do and drops the record.
            EXPECT_TRUE(fs::is_empty(target));
            EXPECT_TRUE(fs::exists(data.path(KEL_IMPORT_RECORD)));
            fs::remove(target);
            fs::remove(data.companyDir(4711));
            ov_test::Stack st;
            kel_owned_report told;
            EXPECT_EQ(kel_remove_leftovers(data.root(), st.st, nullptr, &told), 0) << st.text();
            EXPECT_TRUE(told.empty()) << kel_owned_report_text(told);
        }
        EXPECT_EQ(ov_test::tree_snapshot(data.root(), skip), before);
        EXPECT_FALSE(fs::exists(data.companyDir(4711)));
        EXPECT_EQ(tmp.read("data/etc/user/keyring.xml"), ring);
        EXPECT_EQ(state().keyring()->FIRMA_LIST.size(), items);
        EXPECT_EQ(std::tuple(state().fkn(), state().zrVon(), state().zrBis(), state().zrJahr()),
                  std::tuple(815, 1, 12, 2015));
        ASSERT_TRUE(state().firma());
        EXPECT_EQ(state().firma()->FKN, "000815");
        ASSERT_TRUE(state().info());
        EXPECT_EQ(state().info()->FKN, "000815");
        EXPECT_EQ(state().keyEntry()->FKN, "000815");
        EXPECT_EQ(state().user()->LAST_FKN, "000815");
    }
}

// Company 000001 whose keyring item was lost (a new keyring) has periods
// 2023 and 2024 on disk; the data centre sends a 2025 pack with the key.
// The import removed the company directory: only 2025 was left, and a
// failure at the keyring write left nothing at all.
TEST_F(DatenImport, PeriodOfACompanyTheKeyringLacksIsAddedBesideItsEarlierPeriods)
{
    packKey = data.company(1, "Muster GmbH");
    data.period(1, ov_test::testPeriod(2023, 1, 0));
    ov_test::TestPeriod last = ov_test::testPeriod(2024, 1, 0);
    last.kostenstellen = true;
    data.period(1, last);
    tmp.write("data/spool/000001/20240100/backup/20241231_120000.xml", "Sicherung");
    ov_test::writeKeyring(data.keyringPath(), data.keyringKey(), {{"000815", "Eigene AG", data.keyOf(815)}});
    // The key waits in keyring_imp.xml, so that the dialog writes nothing.
    ov_test::writeKeyring(kelqOVImportDialog::importKeyringPath(data.root()), data.keyringKey(),
                          {{"000001", "", packKey}});
    const std::string file = pack(*ov_test::importPack(1, 1, 12, 2025), packKey);
    const auto earlier = ov_test::tree_snapshot(data.companyDir(1));
    const std::string ring = tmp.read("data/etc/user/keyring.xml");
    const std::string target = data.periodDir(1, 2025, 1, 12);

    {
        SCOPED_TRACE("the keyring write fails");
        open();
        RecordDialogs rec;
        // The record twice, the period's five files and its merged chart,
        // the record of the complete tree, the keyring.
        commandFailingAt(file, 10);
        ASSERT_EQ(rec.seen.size(), 1u) << shown(rec);
        EXPECT_NE(ov_test::toldBox(rec.seen[0].text).details.find("ov_xml_keyring_write() fails"), std::string::npos)
            << shown(rec);
        EXPECT_EQ(ov_test::tree_snapshot(data.companyDir(1)), earlier);
        EXPECT_EQ(tmp.read("data/etc/user/keyring.xml"), ring);
        EXPECT_FALSE(fs::exists(data.path(KEL_IMPORT_RECORD)));
    }

    open();
    RecordDialogs rec;
    DialogAnswer answer(file, "");
    command();
    EXPECT_TRUE(rec.seen.empty()) << shown(rec);
    auto after = ov_test::tree_snapshot(data.companyDir(1));
    for (const auto &[path, bytes] : earlier) {
        ASSERT_EQ(after.count(path), 1u) << path;
        EXPECT_EQ(after.at(path), bytes) << path;
        after.erase(path);
    }
    for (const auto &[path, bytes] : after)
        EXPECT_EQ(path.rfind("20250112/", 0), 0u) << path;
    const ov_xml_key_firma *item = ov_xml_keyring_find(state().keyring(), 1);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->DATA_KEY, packKey);
    // The chart came from the period that sorts last, as for any company.
    EXPECT_EQ(tmp.read("data/spool/000001/20250112/kostenstellen.xml"),
              tmp.read("data/spool/000001/20240100/kostenstellen.xml"));
    ov_test::Stack st;
    EXPECT_TRUE(ov_xml_buchungen_read(target + "/buchungen.xml", packKey.c_str(), st.st)) << st.text();
    EXPECT_EQ(std::tuple(state().fkn(), state().zrJahr()), std::tuple(1, 2025));
}

// A period on disk is never replaced, whether the keyring names its company
// or not.
TEST_F(DatenImport, PeriodOnDiskIsRefusedAsPresentWithOrWithoutKeyringItem)
{
    const std::string key = data.company(777777, "Muster GmbH");
    data.period(777777, ov_test::testPeriod(2015, 6, 6));
    data.company(4711, "Zweite KG");
    data.period(4711, ov_test::testPeriod(2015, 6, 6));
    // 777777's item is lost.
    ov_test::writeKeyring(data.keyringPath(), data.keyringKey(),
                          {{"000815", "Eigene AG", data.keyOf(815)}, {"004711", "Zweite KG", data.keyOf(4711)}});
    struct Case {
        int fkn;
        std::string key;
        const char *message;
    } const cases[] = {
        {777777, key, "Zeitraum 06-06/2015 ist schon vorhanden für FKN 777777!"},
        {4711, data.keyOf(4711), "Zeitraum 06-06/2015 ist schon vorhanden für FKN 004711!"},
    };
    open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fkn);
        const std::string file = pack(*ov_test::importPack(c.fkn, 6, 6, 2015), c.key);
        const auto before = ov_test::tree_snapshot(data.root(), {"etc/user"});
        RecordDialogs rec;
        DialogAnswer answer(file, c.key);
        command();
        EXPECT_EQ(answer.runs, 1);
        ASSERT_EQ(rec.seen.size(), 1u) << shown(rec);
        EXPECT_EQ(rec.seen[0].text, c.message);
        EXPECT_EQ(ov_test::tree_snapshot(data.root(), {"etc/user"}), before);
    }
}

// Two packs that open with the same key: B opened through "..." and its
// key typed, then C's path typed into "Dateiname" without "...". What
// "Importieren" takes in is the file whose company and period the form
// shows, never one file's data under another's period.
TEST_F(DatenImport, TypedPathShowsNothingUntilReadAndImportsThePackShown)
{
    open();
    const std::string fileB = pack(*ov_test::importPack(4711, 4, 6, 2015, "Pack B"), packKey, "packB.ov2");
    auto c = ov_test::importPack(9999, 7, 9, 2015, "Pack C");
    c->BUCHUNGEN_LIST.push_back(ov_test::packBooking("Umbuchungen", "S", "12.00", 3));
    const std::string fileC = pack(*c, packKey, "packC.ov2");
    struct Seen {
        std::string fkn, zr;
        bool importEnabled;
    };
    Seen afterKey{}, afterTyping{}, afterReturn{};
    auto text = [](const kelQLineEdit *f) { return f->fieldVal().toStdString(); };
    RecordDialogs rec;
    DialogAnswer answer(fileB, packKey, false, [&](kelqOVImportDialog &d) {
        afterKey = {text(d.fknField()), text(d.zrField()), d.importButton()->isEnabled()};
        d.fileField()->setFocus();
        d.fileField()->selectAll();
        QTest::keyClicks(d.fileField(), QString::fromStdString(fileC));
        afterTyping = {text(d.fknField()), text(d.zrField()), d.importButton()->isEnabled()};
        // "Importieren" as it stands: only a form that shows the file's
        // company and period imports.
        d.importButton()->click();
        EXPECT_NE(d.result(), QDialog::Accepted);
        QTest::keyClick(d.fileField(), Qt::Key_Return);
        afterReturn = {text(d.fknField()), text(d.zrField()), d.importButton()->isEnabled()};
    });
    command();
    ASSERT_EQ(answer.runs, 1);
    EXPECT_EQ(std::tuple(afterKey.fkn, afterKey.zr, afterKey.importEnabled), std::tuple("004711", "04-06/2015", true));
    EXPECT_EQ(std::tuple(afterTyping.fkn, afterTyping.zr, afterTyping.importEnabled), std::tuple("", "", false));
    EXPECT_EQ(std::tuple(afterReturn.fkn, afterReturn.zr, afterReturn.importEnabled),
              std::tuple("009999", "07-09/2015", true));
    EXPECT_TRUE(rec.seen.empty()) << shown(rec);

    EXPECT_FALSE(fs::exists(data.periodDir(4711, 2015, 4, 6)));
    const std::string dir = data.periodDir(9999, 2015, 7, 9);
    auto info = ov_xml_info_read(dir + "/info.xml", packKey.c_str(), scratch.st);
    auto bookings = ov_xml_buchungen_read(dir + "/buchungen.xml", packKey.c_str(), scratch.st);
    ASSERT_TRUE(info && bookings) << scratch.text();
    EXPECT_EQ(std::tuple(*info->FKN, *info->ZR_VON, *info->ZR_BIS), std::tuple("009999", "07", "09"));
    EXPECT_EQ(bookings->BUCHUNGEN_LIST.size(), c->BUCHUNGEN_LIST.size());
}

// The file changed on disk after the form showed it: the form is accepted
// for B, but the bytes read at the import are C's. Nothing is made.
TEST_F(DatenImport, FileChangedAfterTheFormShowedItIsNotImported)
{
    open();
    const std::string file = pack(*ov_test::importPack(4711, 4, 6, 2015, "Pack B"), packKey, "pack.ov2");
    const std::string fileC = pack(*ov_test::importPack(9999, 7, 9, 2015, "Pack C"), packKey, "packC.ov2");
    const auto before = ov_test::tree_snapshot(data.root(), {"etc/user"});
    RecordDialogs rec;
    DialogAnswer answer(file, packKey, false, [&](kelqOVImportDialog &) { fs::copy_file(fileC, file, fs::copy_options::overwrite_existing); },
                        true);
    command();
    ASSERT_EQ(answer.runs, 1);
    EXPECT_FALSE(fs::exists(data.periodDir(4711, 2015, 4, 6)));
    EXPECT_FALSE(fs::exists(data.periodDir(9999, 2015, 7, 9)));
    EXPECT_EQ(ov_test::tree_snapshot(data.root(), {"etc/user"}), before);
    ASSERT_FALSE(rec.seen.empty());
    EXPECT_NE((rec.seen.back().text + rec.seen.back().stack).find("009999"), std::string::npos) << shown(rec);
}

// The dialog as a user at the screen meets it: shown and active, the path
// typed into "Dateiname" and Return (the keyring's key reads the pack and
// the focus moves on to the key field), then replaced(d) while the user
// looks, then the mouse pressed and released on "Importieren": the press
// takes the focus out of the key field before the click, as on a screen.
// clicks are the clicks on "Importieren"; after each one, seen(d).
class ScreenAnswer {
public:
    ScreenAnswer(std::string file, std::function<void(kelqOVImportDialog &)> replaced, int clicks,
                 std::function<void(kelqOVImportDialog &, int)> seen)
        : old_(kelq_setModalHook([=, this](kelQDialog &dlg) -> std::optional<int> {
              auto *d = qobject_cast<kelqOVImportDialog *>(&dlg);
              if (!d)
                  return old_ ? old_(dlg) : std::nullopt;
              ++runs;
              d->show();
              d->activateWindow();
              EXPECT_TRUE(QTest::qWaitForWindowActive(d));
              d->fileField()->setFocus();
              QTest::keyClicks(d->fileField(), QString::fromStdString(file));
              QTest::keyClick(d->fileField(), Qt::Key_Return);
              EXPECT_TRUE(d->keyField()->hasFocus());
              shownFirst = {d->fknField()->fieldVal().toStdString(), d->zrField()->fieldVal().toStdString()};
              replaced(*d);
              for (int i = 0; i < clicks && d->result() != QDialog::Accepted; ++i) {
                  QTest::mouseClick(d->importButton(), Qt::LeftButton);
                  seen(*d, i);
              }
              return d->result();
          }))
    {
    }
    ~ScreenAnswer() { kelq_setModalHook(std::move(old_)); }
    int runs = 0;
    std::pair<std::string, std::string> shownFirst;

private:
    kelqModalHook old_;
};

// Seen: the pack of 123456 for 01-03/2015 shown after the path and Return,
// then the file overwritten with the same company's pack of another period
// (or of the same period, other bookings) or with another company's pack,
// then "Importieren" clicked: the click's focus-out read the file again,
// showed and took it as shown, and the click imported a period the user had
// not seen. Now the click stops and says what the file holds now; a second
// click, with the new pack in view, takes that one.
TEST_F(DatenImport, AFileReplacedBeforeTheClickIsSaidAndNotTakenUnseen)
{
    packKey = data.company(123456, "Nord GmbH");
    const std::string otherKey = ov_test::newHexKey();
    fs::create_directories(tmp.file("pack"));
    const std::string file = tmp.file("pack/X.ov2");
    auto samePeriodOtherBookings = ov_test::importPack(123456, 1, 3, 2015, "Nord GmbH");
    samePeriodOtherBookings->BUCHUNGEN_LIST.push_back(ov_test::packBooking("Umbuchungen", "H", "77.00", 3));
    const struct {
        const char *name;
        std::unique_ptr<ov_xml_pack> now;
        std::string key;
        const char *said;   // in the box of the first click
        const char *period; // what the second click imports, nullptr: nothing
    } cases[] = {
        {"another period", ov_test::importPack(123456, 4, 6, 2015, "Nord GmbH"), packKey,
         "Die Datei wurde geändert, seit sie angezeigt wurde. Sie enthält jetzt FKN 123456 / Zeitraum 04-06/2015.",
         "20150406"},
        {"the same period, other bookings", std::move(samePeriodOtherBookings), packKey,
         "Die Datei wurde geändert, seit sie angezeigt wurde. Sie enthält jetzt FKN 123456 / Zeitraum 01-03/2015.",
         "20150103"},
        {"another company's pack", ov_test::importPack(654321, 1, 3, 2015, "Sued AG"), otherKey,
         "Die Datei wurde geändert, seit sie angezeigt wurde. Sie enthält jetzt ein Paket, das sich mit keinem "
         "bekannten Schlüssel öffnen lässt.",
         nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        w.reset();
        fs::remove_all(data.companyDir(123456));
        fs::remove_all(data.companyDir(654321));
        ov_test::writePack(*ov_test::importPack(123456, 1, 3, 2015, "Nord GmbH"), file, packKey);
        open();
        RecordDialogs rec;
        std::vector<std::pair<std::string, std::string>> afterClick;
        std::vector<bool> dirsAfterFirst;
        ScreenAnswer answer(
            file, [&](kelqOVImportDialog &) { ov_test::writePack(*c.now, file, c.key); }, 2,
            [&](kelqOVImportDialog &d, int click) {
                afterClick.emplace_back(d.fknField()->fieldVal().toStdString(), d.zrField()->fieldVal().toStdString());
                if (click == 0)
                    dirsAfterFirst.push_back(fs::exists(data.companyDir(123456)) || fs::exists(data.companyDir(654321)));
            });
        command();
        ASSERT_EQ(answer.runs, 1);
        EXPECT_EQ(answer.shownFirst.first, "123456");
        EXPECT_EQ(answer.shownFirst.second, "01-03/2015");
        ASSERT_FALSE(rec.seen.empty());
        EXPECT_NE(rec.seen.front().text.find(c.said), std::string::npos) << shown(rec);
        EXPECT_EQ(dirsAfterFirst, std::vector<bool>{false});
        if (c.period) {
            EXPECT_EQ(rec.seen.size(), 1u) << shown(rec);
            const std::string dir = data.companyDir(123456) + "/" + c.period;
            auto bookings = ov_xml_buchungen_read(dir + "/buchungen.xml", packKey.c_str(), scratch.st);
            ASSERT_TRUE(bookings) << scratch.text();
            EXPECT_EQ(bookings->BUCHUNGEN_LIST.size(), c.now->BUCHUNGEN_LIST.size());
            EXPECT_EQ(std::distance(fs::directory_iterator(data.companyDir(123456)), fs::directory_iterator()), 1);
        } else {
            EXPECT_FALSE(fs::exists(data.companyDir(123456)));
            EXPECT_FALSE(fs::exists(data.companyDir(654321)));
        }
    }
}

// The probe of folders the program cannot write, told that one folder is
// on a read-only file system, while it lives.
struct ImportUnwritable {
    explicit ImportUnwritable(std::string folder)
    {
        folder_ = std::move(folder);
        kelq_ov_setWritableProbeHook([](const std::string &f) { return f == folder_ ? EROFS : 0; });
    }
    ~ImportUnwritable() { kelq_ov_setWritableProbeHook(nullptr); }
    ImportUnwritable(const ImportUnwritable &) = delete;
    ImportUnwritable &operator=(const ImportUnwritable &) = delete;

private:
    static inline std::string folder_;
};

// The import is no command of the open company: a pack's own company
// folder that cannot be written refuses it, with the sentence of that
// company and nothing made; the open company's folder does not.
TEST_F(DatenImport, APackIsRefusedOnlyWhenItsOwnCompanyCannotBeWritten)
{
    packKey = data.company(4711, "Muster GmbH");
    data.period(4711, ov_test::testPeriod(2015, 4, 6));
    const std::string file = pack(*ov_test::importPack(4711, 1, 3, 2015), packKey);
    {
        ImportUnwritable seam(data.companyDir(4711));
        open();
        const auto before = ov_test::tree_snapshot(data.root(), {"etc/user"});
        RecordDialogs rec;
        DialogAnswer answer(file, packKey);
        command();
        ASSERT_EQ(answer.runs, 1);
        ASSERT_EQ(rec.seen.size(), 1u) << shown(rec);
        EXPECT_EQ(rec.seen[0].text, "Die Firma 004711 kann nicht geändert werden: der Ordner " + data.companyDir(4711) +
                                        " liegt auf einem schreibgeschützten Datenträger. Mit den anderen "
                                        "Firmen arbeitet das Programm wie gewohnt.");
        EXPECT_EQ(ov_test::tree_snapshot(data.root(), {"etc/user"}), before);
        EXPECT_EQ(state().fkn(), 815);
    }
    ImportUnwritable seam(data.companyDir(815));
    open();
    RecordDialogs rec;
    DialogAnswer answer(file, packKey);
    command();
    EXPECT_TRUE(rec.seen.empty()) << shown(rec);
    EXPECT_TRUE(fs::is_directory(data.periodDir(4711, 2015, 1, 3)));
    EXPECT_EQ(state().fkn(), 4711);
}

// Killed at every step of the files' part (in a child process), then the
// program started again (which settles the run by its record) and the same
// pack imported: the period complete, under the typed key, and the keyring
// naming the company; at no moment the keyring names it without its period
// complete. An import killed once the keyring named the company was done:
// the same pack again is refused as present. (A company of the keyring gets
// no keyring write; what a kill leaves of its period, the tree built aside,
// the start or the next build removes.)
TEST_F(DatenImport, KilledAtAnyStepThenImportedAgainEndsWithThePeriodCompleteAndReachable)
{
    ov_test::writeKeyring(kelqOVImportDialog::importKeyringPath(data.root()), data.keyringKey(),
                          {{"004711", "", packKey}});
    const std::string file = pack(*ov_test::importPack(4711, 1, 3, 2015), packKey);
    const std::string pristine = tmp.file("before");
    fs::copy(data.root(), pristine, fs::copy_options::recursive);
    const std::string dir = data.periodDir(4711, 2015, 1, 3);
    auto complete = [&] {
        ov_test::Stack st;
        auto b = ov_xml_buchungen_read(dir + "/buchungen.xml", packKey.c_str(), st.st);
        auto k = ov_xml_konten_read(dir + "/konten.xml", packKey.c_str(), st.st);
        return b && b->BUCHUNGEN_LIST.size() == 2 && k && kelq_ov_isFile(dir + "/info.xml") &&
               kelq_ov_isFile(dir + "/firma.xml") && kelq_ov_isFile(dir + "/kostenstellen.xml");
    };
    int n = 1;
    for (;; ++n) {
        SCOPED_TRACE(n);
        w.reset();
        fs::remove_all(data.root());
        fs::copy(pristine, data.root(), fs::copy_options::recursive);
        const ov_test::KillRun run = ov_test::runKilledAt(n, [&] { return importFiles(file); });
        ASSERT_NE(run, ov_test::KillRun::failed);
        ov_test::Stack st;
        auto ring = ov_xml_keyring_read(data.keyringPath(), data.keyringKey().c_str(), st.st);
        ASSERT_TRUE(ring) << st.text();
        // A period in place is complete; so is one the keyring names.
        if (ov_xml_keyring_find(ring.get(), 4711) || kelq_ov_isDir(dir)) {
            EXPECT_TRUE(complete());
        }
        if (run == ov_test::KillRun::finished)
            break;

        // Started again, the same pack imported through the menu.
        kel_owned_report told;
        ASSERT_EQ(kel_remove_leftovers(data.root(), st.st, nullptr, &told), 0) << st.text();
        EXPECT_FALSE(fs::exists(data.path(KEL_IMPORT_RECORD)));
        const bool done = ov_xml_keyring_find(ring.get(), 4711) != nullptr;
        EXPECT_EQ(kelq_ov_isDir(dir), done);
        // What was seen: killed at the first syncs, an empty company folder
        // stayed that no keyring item and no record named, and nobody was
        // told. The start takes the new company's folder back, or names it.
        if (!done && fs::exists(data.companyDir(4711))) {
            EXPECT_NE(kel_owned_report_text(told).find(data.companyDir(4711)), std::string::npos)
                << kel_owned_report_text(told);
        }
        open();
        RecordDialogs rec;
        DialogAnswer answer(file, "");
        command();
        ASSERT_EQ(answer.runs, 1);
        if (done) {
            ASSERT_EQ(rec.seen.size(), 1u) << shown(rec);
            EXPECT_EQ(rec.seen[0].text, "Zeitraum 01-03/2015 ist schon vorhanden für FKN 004711!");
        } else {
            EXPECT_TRUE(rec.seen.empty()) << shown(rec);
        }
        EXPECT_TRUE(complete());
        const ov_xml_key_firma *item = ov_xml_keyring_find(state().keyring(), 4711);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->DATA_KEY, packKey);
        // Besides the period only a tree aside that the kill left before
        // the record held its identity: empty, and named at the start.
        int periods = 0;
        for (const auto &e : fs::directory_iterator(data.companyDir(4711))) {
            if (!kel_run_record_is_staging_name(e.path().filename().string())) {
                ++periods;
                continue;
            }
            EXPECT_TRUE(fs::is_directory(e.path()) && fs::is_empty(e.path())) << e.path();
            EXPECT_NE(kel_owned_report_text(told).find(e.path().string()), std::string::npos) << e.path();
        }
        EXPECT_EQ(periods, 1);
        if (!done) {
            EXPECT_EQ(std::tuple(state().fkn(), state().zrVon(), state().zrBis()), std::tuple(4711, 1, 3));
        }
    }
    EXPECT_GT(n, 20);
    EXPECT_TRUE(complete());
}

// A power cut keeps only what was synced: the company directory and the
// period's were not synced into their parents before the keyring named
// them, so the keyring could name a period that is not on disk. And a
// folder made before the run's record named it was left by a kill with
// nothing naming it.
TEST_F(DatenImport, EveryDirectoryIsSyncedIntoItsParentBeforeTheKeyringNamesIt)
{
    const std::string file = pack(*ov_test::importPack(4711, 1, 3, 2015), packKey);
    ov_test::IoSteps steps;
    ASSERT_EQ(importFiles(file), 0);
    const auto order = steps.only({"mkdir", "fsync-dir", "rename-dir", "rename", "remove"});
    // Every name made, renamed or removed is synced into its folder before
    // the next step.
    for (size_t i = 0; i < order.size(); ++i) {
        SCOPED_TRACE(i);
        if (order[i] != "fsync-dir") {
            ASSERT_LT(i + 1, order.size());
            EXPECT_EQ(order[i + 1], "fsync-dir");
        }
    }
    // The record (the first write) before the company directory and the
    // period aside are made, again with their identities before anything
    // goes into the period; at the end the period's rename into place, the
    // keyring, the record gone.
    ASSERT_GE(order.size(), 14u);
    EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 8),
              (std::vector<std::string>{"rename", "fsync-dir", "mkdir", "fsync-dir", "mkdir", "fsync-dir", "rename",
                                        "fsync-dir"}));
    EXPECT_EQ(std::vector<std::string>(order.end() - 6, order.end()),
              (std::vector<std::string>{"rename-dir", "fsync-dir", "rename", "fsync-dir", "remove", "fsync-dir"}));
    EXPECT_TRUE(ov_xml_keyring_find(ov_xml_keyring_read(data.keyringPath(), data.keyringKey().c_str(), scratch.st).get(),
                                    4711));
}

// The EW-Modus start: plain company 004711 whose directory holds packs.
struct LoadExports : ::testing::Test {
    ov_test::TempDir tmp;
    ov_test::DataDirBuilder data{tmp.file("data")};
    std::unique_ptr<Window> w;

    void SetUp() override
    {
        ov_test::copySkeleton(data);
        data.company(4711, "Muster GmbH", true);
        data.period(4711, ov_test::testPeriod(2014, 1, 12));
        data.user();
    }
    void TearDown() override { kel_err_clear(kelqApp->errorStack()); }

    void exp(const std::string &name, int von, int bis, int jahr, int fkn = 4711)
    {
        ov_test::writePack(*ov_test::importPack(fkn, von, bis, jahr), data.companyDir(4711) + "/" + name, "");
    }
    int run()
    {
        w = std::make_unique<Window>(data.root(), 1, 0, 0, nullptr, nullptr, 4711, 1, 12, 2014);
        kelqOVState &s = (*w)->state();
        EXPECT_EQ(s.readUser("xj"), 0);
        EXPECT_EQ(s.openKeyring(), 0);
        s.createKonten();
        return kelq_ovLoadExports(**w);
    }
};

TEST_F(LoadExports, TakesInWaitingPacksOfTheCompanyWhosePeriodIsNew)
{
    exp("004711_20150103.exp", 1, 3, 2015);
    exp("004711-20150400.exp", 4, 4, 2015);
    exp("004711_2015010.exp", 1, 0, 2015);    // 18 characters
    exp("004711_201501000.exp", 1, 0, 2015);  // 20 characters
    exp("004712_20150500.exp", 5, 0, 2015, 4712);
    exp("004711_2015ab03.exp", 1, 3, 2015);
    exp("004711_20140112.exp", 1, 12, 2014);  // the period exists
    data.period(4711, ov_test::testPeriod(2015, 6, 6));
    std::ofstream(data.companyDir(4711) + "/20150600/buchungen.xml").close();
    exp("004711_20150600.exp", 6, 0, 2015);   // exists, with empty bookings
    const std::string ring = tmp.read("data/etc/user/keyring.xml");

    RecordDialogs rec;
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(rec.seen.empty()) << shown(rec);
    std::vector<std::string> periods;
    for (auto &e : fs::directory_iterator(data.companyDir(4711)))
        if (e.is_directory())
            periods.push_back(e.path().filename().string());
    std::sort(periods.begin(), periods.end());
    EXPECT_EQ(periods, (std::vector<std::string>{"20140112", "20150103", "20150400", "20150600"}));
    ov_test::Stack s;
    auto b = ov_xml_buchungen_read(data.periodDir(4711, 2015, 1, 3) + "/buchungen.xml", nullptr, s.st);
    ASSERT_TRUE(b) << s.text();
    EXPECT_EQ(b->BUCHUNGEN_LIST.size(), 2u);
    EXPECT_EQ(tmp.read("data/etc/user/keyring.xml"), ring);
    EXPECT_EQ(fs::file_size(data.companyDir(4711) + "/20150600/buchungen.xml"), 0u);
}

TEST_F(LoadExports, FailingPackIsShownAndLaterPacksWait)
{
    exp("004711_20150103.exp", 1, 3, 2015);
    auto bad = ov_test::importPack(4711, 4, 6, 2015);
    bad->INFO->OV_IMPORT.reset();
    ov_test::writePack(*bad, data.companyDir(4711) + "/004711_20150406.exp", "");
    exp("004711_20150709.exp", 7, 9, 2015);

    RecordDialogs rec;
    EXPECT_EQ(run(), 1);
    ASSERT_EQ(rec.seen.size(), 1u);
    EXPECT_EQ(rec.seen[0].text.rfind("Ooops! Interner Fehler bei:\n", 0), 0u);
    EXPECT_NE(rec.seen[0].stack.find("Diese Datei ist keine OV2 Import Datei"), std::string::npos) << shown(rec);
    EXPECT_NE(rec.seen[0].stack.find("onDatenImportI() fails"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(data.periodDir(4711, 2015, 1, 3)));
    EXPECT_FALSE(fs::exists(data.periodDir(4711, 2015, 4, 6)));
    EXPECT_FALSE(fs::exists(data.periodDir(4711, 2015, 7, 9)));
}

TEST_F(LoadExports, WithoutAPackTheEwModusImportDoesNothing)
{
    run();
    EXPECT_EQ(kelq_ovDatenImportI(**w, nullptr), 0);
    EXPECT_EQ(kelq_ovDatenImportI(**w, ""), 0);
}

// What the user keeps in a data directory outside the program's own folders
// is never taken for a leftover: files and trees named like every kind of
// leftover, and links to a folder outside, survive the start-up clean-up, a
// restore and a pack import byte for byte.
TEST(Decoys, SurviveAStartARestoreAndAPackImport)
{
    ov_test::TempDir tmp;
    ov_test::DataDirBuilder data{tmp.file("data")};
    ov_test::ownCompany(data);
    const std::string zr = data.periodDir(815, 2015, 1, 12);
    // Named like leftovers of every kind, where the program writes nothing
    // or nothing of that name.
    for (const char *rel : {"mydocs/.new-projekt/plan.txt", "mydocs/.Kasse.csv.tmpAB12cd", "mydocs/Notizen.dl",
                            "mydocs/Kasse.dlbk", "mydocs/spool/.new-004711/info.xml",
                            "mydocs/004711/20150112/.buchungen.xml.tmpAb12Cd", "mydocs/tmp/liste.pdf",
                            "backup/.notiz.txt.tmpAbc123", "mail/.brief.txt.tmpAbc123", ".notiz.txt.tmpAbc123",
                            "spool/.new-projekt/plan.txt", "spool/000815/.notiz.txt.tmpAbc123",
                            "spool/000815/20150112/eigene/.x.tmpAbCdEf", "archiv/000815/.x.tmpAbCdEf"})
        tmp.write(std::string("data/") + rel, "user's");
    for (const char *rel : {"outside/.x.tmpAAAAAA", "outside/.new-004711/x", "outside/20150112/.x.tmpAAAAAA"})
        tmp.write(rel, "user's");
    for (const char *link : {"mydocs/draussen", "spool/000815/20150199", "spool/.new-004713", "archiv/004714"})
        fs::create_directory_symlink(tmp.file("outside"), data.path(link));
    fs::create_symlink(tmp.file("outside/.x.tmpAAAAAA"), zr + "/.y.tmpBBBBBB");

    // Everything but what the steps below write: the keyring, the two new
    // companies, "tmp", and the source of the restore and the import; and
    // the links as links.
    auto kept = [&] {
        auto all = ov_test::tree_snapshot(tmp.path(), {"data/etc/user", "data/spool/004711", "data/spool/004712",
                                                       "data/tmp", "source", "p.ov2"});
        for (const char *link : {"mydocs/draussen", "spool/000815/20150199", "spool/.new-004713", "archiv/004714",
                                 "spool/000815/20150112/.y.tmpBBBBBB"})
            all[std::string("link ") + link] = fs::is_symlink(data.path(link)) ? "link" : "gone";
        return all;
    };
    const auto before = kept();
    ASSERT_GT(before.size(), 30u);
    ov_test::Stack s;

    ASSERT_EQ(kel_remove_leftovers(data.root(), s.st), 0) << s.text();
    EXPECT_EQ(kept(), before);

    // A restore of another directory's company 004711.
    ov_test::DataDirBuilder source{tmp.file("source")};
    source.company(4711, "Muster GmbH");
    source.period(4711, ov_test::testPeriod(2016, 1, 3));
    source.user();
    const std::string archive = tmp.file("source/b.ov2");
    ASSERT_EQ(ov_backup_write(source.root(), source.keyringKey().c_str(), {4711}, archive, ov_backup_key("xj"), 1000,
                              s.st),
              0)
        << s.text();
    std::string unpacked;
    ASSERT_EQ(ov_backup_mkTmpDir(data.root(), 1001, &unpacked, "test", s.st), 0) << s.text();
    ASSERT_EQ(ov_backup_unpack(archive, unpacked), ov_backup_unpacked::ok);
    ASSERT_EQ(ov_restore_write(unpacked, data.root(), ov_backup_key("xj"), data.keyringKey().c_str(), {4711}, s.st),
              0)
        << s.text();
    EXPECT_TRUE(fs::is_directory(data.path("spool/004711/20160103")));
    EXPECT_EQ(kept(), before);

    // A pack of the new company 004712.
    const std::string key = ov_test::newHexKey();
    ov_test::writePack(*ov_test::importPack(4712, 1, 3, 2015), tmp.file("p.ov2"), key);
    ASSERT_EQ(importNewCompany(data, 4712, tmp.file("p.ov2"), key), 0);
    EXPECT_TRUE(fs::is_directory(data.periodDir(4712, 2015, 1, 3)));
    EXPECT_EQ(kept(), before);

    // And the next start.
    ASSERT_EQ(kel_remove_leftovers(data.root(), s.st), 0) << s.text();
    EXPECT_EQ(kept(), before);
}

} // namespace
