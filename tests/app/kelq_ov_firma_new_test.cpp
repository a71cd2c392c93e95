// The main window's company slots over real data directories: a new company
// with its key, first period and templates, the keyring when the number was
// used before, the EW-Modus, failures that must leave nothing behind, and
// the rewrite of the company record after an edit.
#include "app/kelq_ov.h"
#include "app/kelq_ov_deploy.h"
#include "app/kelq_ov_firma.h"
#include "app/kelq_ov_keyring.h"
#include "app/kelq_ov_state.h"
#include "app/kelq_ov_zr.h"
#include "exchange/kelq_ov_run.h"
#include "exchange/ov_run_pack.h"

#include "kelq_ov_firma_testutil.h"
#include "kelq_ov_forms_testutil.h"
#include "kelq_ov_journal_testutil.h"
#include "base/kel_format.h"
#include "base/kel_leftovers.h"
#include "datafiles/ov_keyring.h"
#include "support/estack.h"
#include "support/io_fault.h"
#include "support/tree_snapshot.h"
#include "ui/kelq_application.h"
#include "ui/kelq_combobox.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_push_button.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

using ov_test::FirmaSetup;
using ov_test::FirmaWorld;
using ov_test::FormAnswers;
using ov_test::RecordDialogs;

// Drives the main window's new-company and edit-company slots against a FirmaWorld data tree.
// Message boxes are recorded by RecordDialogs, the company form and the first-period dialog are
// answered by FormAnswers callbacks, and printing is caught by PrintSeam. Each test builds these
// answers and seams first, then calls a slot by name through QMetaObject::invokeMethod, so they
// must live until that call returns. Results are checked by decrypting the written files with the
// key the keyring holds and by reading back the window's caption, period and loaded records.
// Failure tests first count the rename or fsync steps of a clean run, then fail each step in turn
// and require that nothing changed.
const std::string kBox = std::string("Für die Verschlüsselung Ihrer Daten wurde ein Zugriffscode erstellt. Senden Sie "
                                     "uns bitte den Zugriffsschlüssel über unser Portal für Dokumentenversand unter ") +
                         kelq_ovPortalUrl +
                         ". Der Druck kann über den Knopf 'Drucken' im Firmenstamm wiederholt werden.";

// Joins each recorded box's text and stack, one per line, so a failed size check prints every box
// that appeared.
std::string shown(const RecordDialogs &d)
{
    std::string out;
    for (const auto &s : d.seen)
        out += s.text + "\n" + s.stack + "\n";
    return out;
}

// Counts the access-key sheets asked for and notes the key the window holds
// then; the print dialog counts as cancelled.
class PrintSeam {
public:
    // Installs the print hook for the lifetime of this object and keeps the previous hook. The
    // hook returns false, so the window treats printing as cancelled. The key is read while the
    // hook runs, so it is the key the window holds at print time, or an empty string if the window
    // has no entry or no key.
    explicit PrintSeam(kelqOV &w)
        : old_(kelq_ovSetPrintHook([this, &w](QPrinter &, QWidget *) {
              ++asked;
              key = w.keyEntry() && w.keyEntry()->DATA_KEY ? *w.keyEntry()->DATA_KEY : "";
              return false;
          }))
    {
    }
    // Puts the previous hook back, because the lambda refers to this object and to the window by
    // reference and must not run after either is gone.
    ~PrintSeam() { kelq_ovSetPrintHook(std::move(old_)); }
    // Number of times the print hook ran.
    int asked = 0;
    std::string key;

private:
    kelqOVPrintHook old_;
};

// Fixture: world holds the temporary data tree and the window, and scratch collects the error text
// of reads done in the checks.
struct NewFirma : ::testing::Test {
    FirmaWorld world;
    ov_test::Stack scratch;

    // Writes two chart templates, SK03 with two accounts and KEL with one, and a one-entry cost
    // centre list under etc before any window opens. The first test expects the SK03 copy to give
    // the window two accounts.
    void SetUp() override
    {
        templateFile("Konten_SK03.xml", {"1000", "1200"});
        templateFile("Konten_KEL.xml", {"1000"});
        auto k = ov_xml_kostenstellen_new();
        auto c = ov_xml_kostenstelle_new();
        c->KST = "100";
        c->DESC = "Verwaltung";
        k->KOSTENSTELLE_LIST.push_back(std::move(c));
        ASSERT_EQ(ov_xml_kostenstellen_write(k.get(), world.tmp.file("etc/Kostenstellen.xml"), nullptr, scratch.st), 0);
    }
    // Clears the application's error stack so that an error left by one test is not pending in the
    // next.
    void TearDown() override { kel_err_clear(kelqApp->errorStack()); }

    // Writes etc/name as a chart holding one Sachkonto for each number given, with a fixed
    // description and attribute. An ASSERT failure here returns from this helper only, not from
    // the test.
    void templateFile(const char *name, std::vector<const char *> accounts)
    {
        auto k = ov_xml_konten_new();
        for (const char *nr : accounts) {
            auto a = ov_xml_konto_new();
            a->TYPE = "Sachkonto";
            a->KONTO = nr;
            a->DESC = "Konto";
            a->ATTR = "1";
            k->KONTEN_LIST.push_back(std::move(a));
        }
        ASSERT_EQ(ov_xml_konten_write(k.get(), world.tmp.file(std::string("etc/") + name), nullptr, scratch.st), 0);
    }

    std::string read(const std::string &rel) { return world.tmp.read(rel); }

    // Decrypts a keyring with the world's keyring key; the main keyring is the default. If the
    // read fails, the error text is reported as a nonfatal failure.
    std::unique_ptr<ov_xml_keyring> keyring(const std::string &file = "etc/user/keyring.xml")
    {
        auto k = ov_xml_keyring_read(world.tmp.file(file), world.data.keyringKey().c_str(), scratch.st);
        EXPECT_NE(k, nullptr) << scratch.text();
        return k;
    }
    // Reads the user record from the world's user path and returns null on failure.
    std::unique_ptr<ov_xml_user> user()
    {
        return ov_xml_user_read(world.data.userPath(), "xj", nullptr, scratch.st);
    }
};

// The company form's answer: the fields typed, then its own OK check (which
// asks for the first period); the result of that check is the run's.
struct Typed {
    // The defaults let typeInto({}) enter number 4711 with chart SKR03, which selects the
    // Konten_SK03 template. The number is stored padded to six digits, as "004711".
    const char *fkn = "4711";
    const char *name = "Neue Firma";
    const char *email = "info@neue-firma.de";
    const char *kplan = "SKR03";
    // A form opened again after a failure is left; what it shows goes here.
    std::string *reopened = nullptr;
};

// The first run fills every field, picks the chart and the fiscal year by their text, and runs
// checkValues, whose outcome becomes the form's result. Any later run is the form reopened after a
// failure: it copies the number, name, street and email shown into t.reopened and rejects.
FormAnswers<kelqOVFirma> typeInto(Typed t)
{
    // The count lives on the heap so that the copied, non-mutable lambda can still raise it across
    // runs.
    auto runs = std::make_shared<int>(0);
    return FormAnswers<kelqOVFirma>([t, runs](kelqOVFirma &f) {
        if (++*runs > 1) {
            if (t.reopened)
                *t.reopened = (f.fknField()->text() + "|" + f.nameField()->text() + "|" + f.strField()->text() +
                               "|" + f.emailField()->text())
                                  .toStdString();
            return int(QDialog::Rejected);
        }
        // The number is typed only when its field is editable; otherwise the value shown stays.
        if (!f.fknField()->isReadOnly())
            f.fknField()->setText(t.fkn);
        f.nameField()->setText(t.name);
        f.name2Field()->setText("Zweite Zeile");
        f.strField()->setText("Hafenstraße 3");
        f.plzField()->setText("24103");
        f.ortField()->setText("Kiel");
        f.telField()->setText("0431 1");
        f.faxField()->setText("");
        f.emailField()->setText(t.email);
        f.vstField()->setText("50");
        // Picking by text keeps the test independent of the order of the entries.
        f.kplanBox()->setCurrentIndex(f.kplanBox()->findText(t.kplan));
        // This fiscal year comes back as GJ "04-03" in firma.xml.
        f.gjBox()->setCurrentIndex(f.gjBox()->findText("04-03"));
        // checkValues is called as a slot by name. Per the comment on Typed, it asks for the first
        // period, so the period answer runs inside this call.
        QMetaObject::invokeMethod(&f, "checkValues");
        return f.result();
    });
}

// Answers the first-period dialog with the start month, end month and year as given. An empty end
// month is passed through unchanged, which the one-month test needs.
FormAnswers<kelqOVZR> firstPeriod(const char *von, const char *bis, const char *jahr)
{
    return FormAnswers<kelqOVZR>([=](kelqOVZR &f) {
        f.vonField()->setFieldVal(von);
        f.bisField()->setFieldVal(bis);
        f.jahrField()->setFieldVal(jahr);
        QMetaObject::invokeMethod(&f, "checkValues");
        return f.result();
    });
}

TEST_F(NewFirma, CreatesTheCompanyWithItsKeyFirstPeriodAndTemplates)
{
    kelqOV &w = world.openEmpty();
    w.setNoCompanyMenus();
    // The keyring's bytes before the call, used at the end to show that the new entry was written.
    const std::string otherRing = read("etc/user/keyring.xml");
    // Templates as an installation leaves them, readable by all.
    for (const char *t : {"etc/Konten_SK03.xml", "etc/Kostenstellen.xml"})
        ASSERT_EQ(::chmod(world.tmp.file(t).c_str(), 0644), 0);
    RecordDialogs dialogs;
    auto period = firstPeriod("01", "03", "2015");
    auto form = typeInto({});
    PrintSeam print(w);
    // Sets the templates to 0644 in the data tree so that the 0600 check below proves the copies
    // get private modes and do not inherit the source mode.
    for (const char *t : {"etc/Konten_SK03.xml", "etc/Kostenstellen.xml"}) // as installed
        std::filesystem::permissions(world.data.path(t), std::filesystem::perms(0644));
    // Runs synchronously: the form answer, the period answer, the file writes, the print hook and
    // the message box all happen before this returns.
    QMetaObject::invokeMethod(&w, "onNewFirma");
    ASSERT_EQ(form.runs, 1);
    EXPECT_EQ(period.runs, 1);
    // Only the access-key box may appear, because the print hook records the print instead of
    // showing a dialog.
    ASSERT_EQ(dialogs.seen.size(), 1u) << shown(dialogs);
    EXPECT_EQ(dialogs.seen[0].text, kBox);

    // The keyring: one entry with a fresh key.
    auto ring = keyring();
    ASSERT_EQ(ring->FIRMA_LIST.size(), 1u);
    const ov_xml_key_firma &e = *ring->FIRMA_LIST[0];
    // Number 4711 as typed, stored padded to six digits.
    EXPECT_EQ(e.FKN, "004711");
    EXPECT_EQ(e.NAME, "Neue Firma");
    ASSERT_TRUE(e.DATA_KEY);
    // The fresh key is 32 lowercase hex digits, that is, 128 bits.
    EXPECT_TRUE(std::regex_match(e.DATA_KEY->str(), std::regex("[0-9a-f]{32}"))) << *e.DATA_KEY;
    const char *key = e.DATA_KEY->c_str();
    EXPECT_EQ(print.asked, 1);
    // The sheet was printed while the window already held the new key.
    EXPECT_EQ(print.key, *e.DATA_KEY);

    // Year 2015 with months 1 to 3 gives the folder 20150103, made of the year, the start month
    // and the end month, as the listing below confirms.
    const std::string dir = world.data.periodDir(4711, 2015, 1, 3);
    std::vector<std::string> names;
    for (auto &x : fs::directory_iterator(world.data.companyDir(4711)))
        names.push_back(x.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"20150103"});
    auto firma = ov_xml_firma_read(dir + "/firma.xml", key, scratch.st);
    ASSERT_NE(firma, nullptr) << scratch.text();
    const f_xml_firma &r = *firma->FIRMA;
    EXPECT_EQ(r.FKN, "004711");
    EXPECT_EQ(r.KPLAN, "SKR03");
    EXPECT_EQ(r.GJ, "04-03");
    // The customer and supplier prefixes are not typed into the form; they come from the new
    // company's defaults.
    EXPECT_EQ(r.VZ_KUNDE, "4");
    EXPECT_EQ(r.VZ_LIEFERANT, "6");
    EXPECT_EQ(r.ADR->NAME, "Neue Firma");
    EXPECT_EQ(r.ADR->NAME2, "Zweite Zeile");
    EXPECT_EQ(r.ADR->STR, "Hafenstraße 3");
    EXPECT_EQ(r.ADR->EMAIL, "info@neue-firma.de");
    EXPECT_EQ(r.KEL_VST, "50");
    auto info = ov_xml_info_read(dir + "/info.xml", key, scratch.st);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->FKN, "004711");
    EXPECT_EQ(info->ZR_JAHR, "2015");
    // Months are stored without a leading zero, so "01" as typed becomes "1".
    EXPECT_EQ(info->ZR_VON, "1");
    EXPECT_EQ(info->ZR_BIS, "3");
    ASSERT_EQ(info->LOG_LIST.size(), 1u);
    EXPECT_EQ(info->LOG_LIST[0]->ACTION, "create");
    // The one log entry is the creation, stamped with the same time as CREATE.
    EXPECT_EQ(info->LOG_LIST[0]->TIMESTAMP, info->CREATE);
    // Only the new key opens the files.
    const std::string other = ov_test::newHexKey();
    EXPECT_EQ(ov_xml_firma_read(dir + "/firma.xml", other.c_str(), scratch.st), nullptr);
    EXPECT_EQ(ov_xml_info_read(dir + "/info.xml", nullptr, scratch.st), nullptr);
    // The template copies are byte-identical to the installed templates.
    EXPECT_EQ(read("spool/004711/20150103/konten.xml"), read("etc/Konten_SK03.xml"));
    EXPECT_EQ(read("spool/004711/20150103/kostenstellen.xml"), read("etc/Kostenstellen.xml"));
    for (const char *f : {"konten.xml", "kostenstellen.xml"}) {
        struct stat sb;
        ASSERT_EQ(::stat((dir + "/" + f).c_str(), &sb), 0);
        // Each copy has mode 0600 although its source was 0644.
        EXPECT_EQ(sb.st_mode & 0777, 0600u) << f;
    }
    // Copies of templates that all may read are the company's alone.
    EXPECT_EQ(ov_test::not_private(dir), std::vector<std::string>{});

    auto u = user();
    ASSERT_NE(u, nullptr);
    // The user file records the new company and period as the last ones opened.
    EXPECT_EQ(u->LAST_FKN, "004711");
    EXPECT_EQ(u->LAST_ZR, "20150103");
    EXPECT_EQ(w.windowTitle(), "k.e.l. Ovanta - 004711 / Neue Firma 01-03.2015");
    EXPECT_EQ(w.zrPath().toStdString(), dir);
    ASSERT_NE(w.konten()->konten(), nullptr);
    // The two accounts of the SK03 template are loaded.
    EXPECT_EQ(w.konten()->konten()->KONTEN_LIST.size(), 2u);
    EXPECT_TRUE(w.item(kelqOVItem::Buchungen)->isEnabled());
    EXPECT_NE(read("etc/user/keyring.xml"), otherRing);
}

TEST_F(NewFirma, EwModusWritesPlainFilesAndLeavesKeyringAndUserFileAlone)
{
    world.data.user();
    const std::string ring = read("etc/user/keyring.xml");
    const std::string ov = read("etc/user/ov.xml");
    kelqOV &w = world.openEmpty(1, 4711, 1, 3, 2015);
    RecordDialogs dialogs;
    auto period = firstPeriod("01", "03", "2015");
    Typed t;
    t.email = "";
    auto form = typeInto(t);
    PrintSeam print(w);
    QMetaObject::invokeMethod(&w, "onNewFirma");
    ASSERT_EQ(form.runs, 1);
    // No period dialog is shown here. The folder still gets 2015 with months 1 to 3, the values
    // passed to openEmpty.
    EXPECT_EQ(period.runs, 0);
    EXPECT_TRUE(dialogs.seen.empty()) << shown(dialogs);
    EXPECT_EQ(print.asked, 0);
    const std::string dir = world.data.periodDir(4711, 2015, 1, 3);
    // firma.xml opens with a null key, so it was written without encryption.
    auto firma = ov_xml_firma_read(dir + "/firma.xml", nullptr, scratch.st);
    ASSERT_NE(firma, nullptr) << scratch.text();
    EXPECT_EQ(firma->FIRMA->ADR->NAME, "Neue Firma");
    EXPECT_NE(ov_xml_info_read(dir + "/info.xml", nullptr, scratch.st), nullptr);
    // The keyring and the user file are byte-identical to before the call.
    EXPECT_EQ(read("etc/user/keyring.xml"), ring);
    EXPECT_EQ(read("etc/user/ov.xml"), ov);
    EXPECT_EQ(w.windowTitle(), "k.e.l. Ovanta - 004711 / Neue Firma 01-03.2015");
}

// One month is one period: typed with its last month empty or as the first
// month again, the caption, the pack's default name and its USERDATA name it
// as the start after a restart does; the state file keeps the last month as
// typed, and both are read alike.
TEST_F(NewFirma, AOneMonthPeriodHasOneNameBeforeAndAfterARestart)
{
    // The first case gives an end month equal to the start month, the second leaves it empty.
    // info.xml then stores "3" and "0", but both get folder 20150300 and the same names. Each case
    // uses its own number so that both companies fit in one keyring.
    const struct {
        const char *fkn, *bis, *zrBis;
    } cases[] = {{"4711", "03", "3"}, {"4712", "", "0"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("last month '") + c.bis + "'");
        kelqOV &w = world.openEmpty();
        w.setNoCompanyMenus();
        RecordDialogs dialogs;
        auto period = firstPeriod("03", c.bis, "2015");
        Typed typed;
        typed.fkn = c.fkn;
        auto form = typeInto(typed);
        PrintSeam print(w);
        QMetaObject::invokeMethod(&w, "onNewFirma");
        ASSERT_EQ(dialogs.seen.size(), 1u) << shown(dialogs);
        // Joins the caption, the run file name relative to the temporary root, and the pack's
        // USERDATA line, so one comparison covers all three names.
        auto names = [&](kelqOV &ov) {
            // The start's caption ends in the check-mode marker's place.
            return ov.windowTitle().trimmed().toStdString() + "|" +
                   kelq_ovRunFileName(QString::fromUtf8(ov.datHome()), ov.fkn(), ov.zrJahr(), ov.zrVon(), ov.zrBis())
                       .toStdString()
                       .substr(world.tmp.path().size()) +
                   "|" + ov_runPackUserdata(ov.fkn(), ov.zrJahr(), ov.zrVon(), ov.zrBis(), "E-Mail");
        };
        const int fkn = std::atoi(c.fkn);
        // For 4711 this reads "…004711 / Neue Firma
        // 03.2015|/mail/004711_2015_03.ov2|004711;2015;03;00;E-Mail". A one-month period shows
        // only its month in the caption and has end month 00 in USERDATA.
        const std::string expected = kel_format("k.e.l. Ovanta - %06d / Neue Firma 03.2015|/mail/%06d_2015_03.ov2|"
                                                "%06d;2015;03;00;E-Mail",
                                                fkn, fkn, fkn);
        EXPECT_EQ(names(w), expected);
        auto u = user();
        ASSERT_NE(u, nullptr);
        // Folder and LAST_ZR use end month 00 in both cases.
        EXPECT_EQ(u->LAST_ZR, "20150300");
        auto ring = keyring();
        const ov_xml_key_firma *item = ov_xml_keyring_find(ring.get(), fkn);
        ASSERT_NE(item, nullptr);
        auto info = ov_xml_info_read(world.data.periodDir(fkn, 2015, 3, 0) + "/info.xml", item->DATA_KEY->c_str(),
                                     scratch.st);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->ZR_BIS, c.zrBis);

        // Drops the first window. A fresh Window on the same tree then runs its start-up and must
        // reach the same three names from the files alone.
        world.w.reset();
        Window again(world.tmp.path());
        RecordDialogs quiet;
        again.runInit();
        EXPECT_EQ(names(*again), expected) << shown(quiet);
    }
}

TEST_F(NewFirma, ANumberUsedBeforeGivesItsOldKeysToTheSideFile)
{
    // The user removed spool/004711; its entries, padded and not, remain.
    world.data.keyringEntry("000815", "", "Andere");
    const std::string old1 = world.data.keyringEntry("004711", "", "Alt");
    const std::string old2 = world.data.keyringEntry("4711", "", "Alt ungepolstert");
    kelqOV &w = world.openEmpty();
    // Each question is answered with its second button, so the question about the number already
    // in use is confirmed; the key box follows it.
    RecordDialogs dialogs(KELQ_ASK_B2); // "Ersetzen"
    auto period = firstPeriod("01", "", "2015");
    auto form = typeInto({});
    PrintSeam print(w);
    QMetaObject::invokeMethod(&w, "onNewFirma");
    ASSERT_EQ(dialogs.seen.size(), 2u);
    EXPECT_EQ(dialogs.seen[0].text.rfind("FKN 4711 ist bereits vorhanden. Möchten Sie", 0), 0u);
    EXPECT_EQ(dialogs.seen[1].text, kBox);

    // The main keyring keeps 000815 and holds a single new 004711 entry whose key differs from
    // both old keys.
    auto ring = keyring();
    ASSERT_EQ(ring->FIRMA_LIST.size(), 2u);
    EXPECT_EQ(ring->FIRMA_LIST[0]->FKN, "000815");
    EXPECT_EQ(ring->FIRMA_LIST[1]->FKN, "004711");
    EXPECT_NE(ring->FIRMA_LIST[1]->DATA_KEY, old1);
    EXPECT_NE(ring->FIRMA_LIST[1]->DATA_KEY, old2);
    // Both old entries, padded and unpadded, move to keyring_retired.xml in their old order with
    // their old keys, readable with the same keyring key.
    auto retired = keyring("etc/user/keyring_retired.xml");
    ASSERT_EQ(retired->FIRMA_LIST.size(), 2u);
    EXPECT_EQ(retired->FIRMA_LIST[0]->DATA_KEY, old1);
    EXPECT_EQ(retired->FIRMA_LIST[1]->FKN, "4711");
    EXPECT_EQ(retired->FIRMA_LIST[1]->DATA_KEY, old2);
    EXPECT_EQ(w.keyEntry()->DATA_KEY, ring->FIRMA_LIST[1]->DATA_KEY);
    EXPECT_EQ(w.windowTitle(), "k.e.l. Ovanta - 004711 / Neue Firma 01.2015");
}

TEST_F(NewFirma, AMissingTemplateCreatesNothing)
{
    kelqOV &w = world.openCompany(); // 4711, 01-12/2015
    const std::string ring = read("etc/user/keyring.xml");
    const std::string ov = read("etc/user/ov.xml");
    const QString caption = w.windowTitle();
    // The loaded record's pointer is kept to prove afterwards that the window still holds the same
    // object and did not reload it.
    const f_xml_firma *firma = w.firma();
    RecordDialogs dialogs;
    auto period = firstPeriod("01", "03", "2015");
    Typed t;
    t.fkn = "815";
    // SKR04 needs Konten_SK04.xml, which SetUp never writes, so the stat before the copy fails
    // with ENOENT (2).
    t.kplan = "SKR04";
    auto form = typeInto(t);
    PrintSeam print(w);
    QMetaObject::invokeMethod(&w, "onNewFirma");
    EXPECT_EQ(period.runs, 1);
    ASSERT_EQ(dialogs.seen.size(), 1u);
    const ov_test::ToldBox told = ov_test::toldBox(dialogs.seen[0].text);
    EXPECT_EQ(told.sentence, "Die Firma 815 wurde nicht angelegt, weil eine Datei oder ein Ordner fehlt; es wurde "
                             "nichts geändert.");
    const std::string &stack = told.details;
    EXPECT_NE(stack.find(world.tmp.file("etc/Konten_SK04.xml") + "; stat() (2; "), std::string::npos) << stack;
    EXPECT_NE(stack.find("kel_cp() fails"), std::string::npos);
    // No company folder is created, and the keyring, the user file and the retired keyring stay
    // untouched.
    EXPECT_FALSE(fs::exists(world.data.companyDir(815)));
    EXPECT_EQ(read("etc/user/keyring.xml"), ring);
    EXPECT_EQ(read("etc/user/ov.xml"), ov);
    EXPECT_FALSE(fs::exists(world.tmp.file("etc/user/keyring_retired.xml")));
    // The window keeps company 4711 with its period ending in month 12.
    EXPECT_EQ(w.fkn(), 4711);
    EXPECT_EQ(w.zrBis(), 12);
    EXPECT_EQ(w.firma(), firma);
    EXPECT_EQ(w.windowTitle(), caption);
    EXPECT_EQ(print.asked, 0);
}

TEST_F(NewFirma, AFailureAtAnyWriteGivesTheWindowAndTheKeyringBack)
{
    // Each file fails by its own safe write, named in the details: the
    // change's record, firma.xml, info.xml, the two template copies, the
    // keyring and ov.xml.
    int renames = 0;
    {
        // A clean run in a separate world counts how many renames a successful creation performs.
        FirmaWorld other;
        fs::copy(world.tmp.file("etc"), other.tmp.file("etc"), fs::copy_options::recursive |
                                                                  fs::copy_options::overwrite_existing);
        kelqOV &w = other.openCompany();
        RecordDialogs quiet;
        auto period = firstPeriod("04", "06", "2015");
        Typed t;
        t.fkn = "815";
        auto form = typeInto(t);
        PrintSeam print(w);
        ov_test::IoSteps steps;
        QMetaObject::invokeMethod(&w, "onNewFirma");
        EXPECT_TRUE(fs::is_directory(other.data.companyDir(815)));
        renames = static_cast<int>(steps.only({"rename"}).size());
    }
    // Six files are named in the comment above, so fewer renames would leave a write untested.
    ASSERT_GE(renames, 6);
    std::set<std::string> named;
    // For each n, a fresh world fails the nth rename, and the whole creation must be undone.
    for (int n = 1; n <= renames; ++n) {
        SCOPED_TRACE(n);
        FirmaWorld other;
        fs::copy(world.tmp.file("etc"), other.tmp.file("etc"), fs::copy_options::recursive |
                                                                  fs::copy_options::overwrite_existing);
        kelqOV &w = other.openCompany();
        // State before the call: user file bytes, key, info pointer and caption, all compared
        // afterwards.
        const std::string ov = other.tmp.read("etc/user/ov.xml");
        const std::string key = other.key();
        const ov_xml_info *info = w.info();
        const QString caption = w.windowTitle();
        RecordDialogs dialogs;
        auto period = firstPeriod("04", "06", "2015");
        Typed t;
        t.fkn = "815";
        std::string reopened;
        t.reopened = &reopened;
        auto form = typeInto(t);
        PrintSeam print(w);
        {
            // The fault is active only inside this scope, so the checks below run without it.
            ov_test::IoFault fault("rename", n);
            QMetaObject::invokeMethod(&w, "onNewFirma");
        }
        // The form runs twice: once when it is typed in, and once when it reopens after the error
        // and is rejected.
        EXPECT_EQ(form.runs, 2);
        EXPECT_EQ(reopened, "815|Neue Firma|Hafenstraße 3|info@neue-firma.de")
            << "the form opens again with what was typed";
        ASSERT_EQ(dialogs.seen.size(), 1u);
        const ov_test::ToldBox told = ov_test::toldBox(dialogs.seen[0].text);
        EXPECT_EQ(told.sentence, "Die Firma 815 wurde nicht angelegt, weil der Datenträger einen Lese- oder "
                                 "Schreibfehler gemeldet hat; es wurde nichts geändert.");
        // Collects which write each failure names. Across all n, every one of the six must appear,
        // which the check after the loop confirms.
        for (const char *step : {"kel_run_record.cpp", "ov_xml_firma_write() fails",
                                 "new ov_xml_info_write() fails", "kel_cp() fails", "ov_xml_keyring_write() fails",
                                 "ov_xml_user_write() fails"})
            if (told.details.find(step) != std::string::npos)
                named.insert(step);
        EXPECT_FALSE(fs::exists(other.data.companyDir(815)));
        // No change record is left behind either.
        EXPECT_FALSE(fs::exists(other.tmp.file(KEL_CHANGE_RECORD)));
        EXPECT_EQ(other.tmp.read("etc/user/ov.xml"), ov);
        auto ring = ov_xml_keyring_read(other.data.keyringPath(), other.data.keyringKey().c_str(), scratch.st);
        ASSERT_NE(ring, nullptr);
        ASSERT_EQ(ring->FIRMA_LIST.size(), 1u);
        EXPECT_EQ(ring->FIRMA_LIST[0]->FKN, "004711");
        EXPECT_EQ(w.fkn(), 4711);
        EXPECT_EQ(w.info(), info);
        EXPECT_EQ(w.windowTitle(), caption);
        ASSERT_NE(w.keyEntry(), nullptr);
        EXPECT_EQ(w.keyEntry()->DATA_KEY, key);
        EXPECT_EQ(w.firma()->ADR->NAME, "Muster GmbH");
        EXPECT_EQ(print.asked, 0);
        // No error stays pending after the box has been shown.
        EXPECT_EQ(kelq_errPending(), 0);
    }
    EXPECT_EQ(named.size(), 6u) << ::testing::PrintToString(named);
}

TEST_F(NewFirma, ACancelledFormGivesThePreviousNumbersBack)
{
    kelqOV &w = world.openCompany();
    RecordDialogs dialogs;
    auto period = firstPeriod("04", "06", "2015");
    // The period is taken, then the input tax is refused and the user gives up.
    FormAnswers<kelqOVFirma> form([](kelqOVFirma &f) {
        f.fknField()->setText("815");
        f.nameField()->setText("X");
        f.emailField()->setText("info@x-firma.de");
        f.kplanBox()->setCurrentIndex(1);
        f.vstField()->setText("100");
        QMetaObject::invokeMethod(&f, "checkValues");
        f.reject();
        return f.result();
    });
    QMetaObject::invokeMethod(&w, "onNewFirma");
    EXPECT_EQ(period.runs, 1);
    // The window keeps 4711 with months 1 to 12, although the period dialog was answered with
    // months 4 to 6.
    EXPECT_EQ(w.fkn(), 4711);
    EXPECT_EQ(w.zrVon(), 1);
    EXPECT_EQ(w.zrBis(), 12);
    EXPECT_FALSE(fs::exists(world.data.companyDir(815)));
}

// ---- edit ----

FormAnswers<kelqOVFirma> editTo(const char *name, const char *str)
{
    // Clicks OK instead of calling checkValues, so the form's own button path decides the result.
    return FormAnswers<kelqOVFirma>([=](kelqOVFirma &f) {
        f.nameField()->setText(name);
        f.strField()->setText(str);
        f.okButton()->click();
        return f.result();
    });
}

TEST_F(NewFirma, EditWithoutNewNameRewritesOnlyTheCompanyFile)
{
    kelqOV &w = world.openCompany();
    // The relative path of the opened company's period folder, 2015 months 1 to 12.
    const std::string dir = "spool/004711/20150112/";
    const std::string ring = read("etc/user/keyring.xml");
    const std::string info = read(dir + "info.xml");
    const std::string before = read(dir + "firma.xml");
    const QString caption = w.windowTitle();
    RecordDialogs dialogs;
    // The name stays the same, so only the street changes.
    auto form = editTo("Muster GmbH", "Neue Straße 9");
    QMetaObject::invokeMethod(&w, "onEditFirma");
    ASSERT_EQ(form.runs, 1);
    EXPECT_TRUE(dialogs.seen.empty()) << shown(dialogs);
    EXPECT_NE(read(dir + "firma.xml"), before);
    auto f = ov_xml_firma_read(world.tmp.file(dir + "firma.xml"), world.key().c_str(), scratch.st);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->FIRMA->ADR->STR, "Neue Straße 9");
    EXPECT_EQ(f->FIRMA->FKN, "004711");
    // A field the form did not touch keeps its stored value.
    EXPECT_EQ(f->FIRMA->FA_STNR, "15 123 45678");
    EXPECT_EQ(w.firma()->ADR->STR, "Neue Straße 9");
    // With the name unchanged, the keyring, info.xml and the caption stay as they were.
    EXPECT_EQ(read("etc/user/keyring.xml"), ring);
    EXPECT_EQ(read(dir + "info.xml"), info);
    EXPECT_EQ(w.windowTitle(), caption);
}

TEST_F(NewFirma, EditWithNewNameRenamesTheKeyringEntryAndTheCaption)
{
    kelqOV &w = world.openCompany();
    RecordDialogs dialogs;
    auto form = editTo("Muster AG", "Hauptstraße 1");
    QMetaObject::invokeMethod(&w, "onEditFirma");
    EXPECT_TRUE(dialogs.seen.empty()) << shown(dialogs);
    auto ring = keyring();
    ASSERT_EQ(ring->FIRMA_LIST.size(), 1u);
    EXPECT_EQ(ring->FIRMA_LIST[0]->NAME, "Muster AG");
    // Only the name in the keyring changes; the key stays the same.
    EXPECT_EQ(ring->FIRMA_LIST[0]->DATA_KEY, world.key());
    EXPECT_NE(w.windowTitle().toStdString().find("004711 / Muster AG 01-12.2015"), std::string::npos)
        << w.windowTitle().toStdString();
}

TEST_F(NewFirma, PastedAndTypedNamesAreSavedAsTheFileCanHoldThem)
{
    kelqOV &w = world.openCompany();
    const std::string dir = "spool/004711/20150112/";
    RecordDialogs dialogs;
    // The text contains an en dash, a euro sign and low and high quotation marks.
    const QString typed = QString::fromUtf8("Kosten \u2013 50 \u20ac \u201enetto\u201c");
    FormAnswers<kelqOVFirma> form([&](kelqOVFirma &f) {
        f.nameField()->clear();
        QGuiApplication::clipboard()->setText(typed);
        // Fills the first name line by pasting the clipboard with Ctrl+V.
        QTest::keyClick(f.nameField(), Qt::Key_V, Qt::ControlModifier);
        f.name2Field()->clear();
        // Fills the second name line by typing one character per key event.
        for (QChar c : typed)
            QTest::sendKeyEvent(QTest::Click, f.name2Field(), Qt::Key_unknown, QString(c), Qt::NoModifier);
        f.okButton()->click();
        return f.result();
    });
    QMetaObject::invokeMethod(&w, "onEditFirma");
    EXPECT_TRUE(dialogs.seen.empty()) << shown(dialogs);
    auto f = ov_xml_firma_read(world.tmp.file(dir + "firma.xml"), world.key().c_str(), scratch.st);
    ASSERT_NE(f, nullptr) << scratch.text();
    // Both ways store the same text: the euro sign becomes "EUR", and the dash and the quotes are
    // dropped, which leaves two spaces where the dash stood.
    EXPECT_EQ(f->FIRMA->ADR->NAME, "Kosten  50 EUR netto");
    EXPECT_EQ(f->FIRMA->ADR->NAME2, "Kosten  50 EUR netto");
}

// What was seen: an edit on a full disk said "Ooops! Interner Fehler" with
// the raw stack and a temporary path, although every file was put back.
// Now one sentence says that nothing changed and why, the rest goes below
// it, and the form opens again with what was typed.
TEST_F(NewFirma, AnEditThatCannotBeWrittenSaysWhyAndStaysInTheForm)
{
    // Covers an edit that keeps the name and one that renames the company, which also writes the
    // keyring.
    for (const char *name : {"Muster GmbH", "Muster AG"}) {
        SCOPED_TRACE(name);
        // Counts each kind of fsync and rename step that a clean edit takes.
        std::map<std::string, int> steps;
        {
            FirmaWorld other;
            kelqOV &w = other.openCompany();
            RecordDialogs quiet;
            auto form = editTo(name, "Neue Straße 9");
            ov_test::IoSteps taken;
            QMetaObject::invokeMethod(&w, "onEditFirma");
            ASSERT_TRUE(quiet.seen.empty()) << shown(quiet);
            for (const std::string &step : taken.only({"fsync", "rename"}))
                ++steps[step];
        }
        for (const auto &[step, count] : steps) {
            // Fails each occurrence of each step kind in turn, each in a fresh world.
            for (int nth = 1; nth <= count; ++nth) {
                SCOPED_TRACE(step + " " + std::to_string(nth));
                FirmaWorld other;
                kelqOV &w = other.openCompany();
                // A snapshot of the whole tree, compared after the call to prove that nothing
                // changed, temporary files included.
                const auto before = ov_test::tree_snapshot(other.tmp.path());
                RecordDialogs dialogs;
                int runs = 0;
                std::string again;
                // The second run notes the street shown in the reopened form and rejects.
                FormAnswers<kelqOVFirma> form([&](kelqOVFirma &f) {
                    if (++runs > 1) {
                        again = f.strField()->text().toStdString();
                        return int(QDialog::Rejected);
                    }
                    f.nameField()->setText(name);
                    f.strField()->setText("Neue Straße 9");
                    f.okButton()->click();
                    return f.result();
                });
                {
                    // ENOSPC is errno 28, which the details text checked below contains.
                    ov_test::IoFault fault(step, nth, ENOSPC);
                    QMetaObject::invokeMethod(&w, "onEditFirma");
                }
                EXPECT_EQ(runs, 2);
                EXPECT_EQ(again, "Neue Straße 9");
                ASSERT_EQ(dialogs.seen.size(), 1u) << shown(dialogs);
                EXPECT_EQ(dialogs.seen[0].caption, "k.e.l. Ovanta - Fehler");
                const ov_test::ToldBox told = ov_test::toldBox(dialogs.seen[0].text);
                EXPECT_EQ(told.sentence, "Die Firma 4711 wurde nicht geändert, weil der Datenträger voll ist; ihre "
                                         "Daten sind unverändert erhalten.");
                EXPECT_NE(told.details.find("(28; No space left on device)"), std::string::npos) << told.details;
                EXPECT_NE(told.details.find("kelqOV::onEditFirma()"), std::string::npos) << told.details;
                EXPECT_EQ(ov_test::tree_snapshot(other.tmp.path()), before);
                // The window's record keeps the old street.
                EXPECT_EQ(w.firma()->ADR->STR, "Hauptstraße 1") << "the window shows what the file holds";
                // The keyring name is unchanged, even in the renaming case.
                EXPECT_EQ(w.keyEntry()->NAME, "Muster GmbH");
                EXPECT_EQ(kelq_errPending(), 0);
            }
        }
    }
}

TEST_F(NewFirma, EditOfAFinalPeriodWritesNothing)
{
    FirmaSetup setup;
    setup.final = true;
    kelqOV &w = world.openCompany(setup);
    const std::string before = read("spool/004711/20150112/firma.xml");
    RecordDialogs dialogs;
    // Starts as true, so a false value afterwards proves the form disabled OK.
    bool okEnabled = true;
    FormAnswers<kelqOVFirma> form([&](kelqOVFirma &f) {
        okEnabled = f.okButton()->isEnabled();
        f.okButton()->click();
        return f.result();
    });
    QMetaObject::invokeMethod(&w, "onEditFirma");
    EXPECT_EQ(form.runs, 1);
    EXPECT_FALSE(okEnabled);
    EXPECT_EQ(read("spool/004711/20150112/firma.xml"), before);
}

TEST_F(NewFirma, AnOpenJournalComesToTheFrontAfterTheFormAlsoWhenCancelled)
{
    kelqOV &w = world.openCompany();
    RecordDialogs dialogs;
    ov_test::FakeForms forms;
    // Opens the journal through the Buchungen item, and FakeForms keeps a handle to it.
    w.item(kelqOVItem::Buchungen)->trigger();
    ASSERT_NE(forms.journal, nullptr);
    // A cancelled form and an accepted form must both hand activation back to the journal.
    for (int result : {QDialog::Rejected, QDialog::Accepted}) {
        SCOPED_TRACE(result);
        FormAnswers<kelqOVFirma> form([result](kelqOVFirma &) { return result; });
        // The main window is made active first, so the journal becoming active afterwards is due
        // to the slot.
        ASSERT_TRUE(kelq_test::showActive(w));
        QMetaObject::invokeMethod(&w, "onEditFirma");
        EXPECT_EQ(form.runs, 1);
        EXPECT_TRUE(QTest::qWaitForWindowActive(forms.journal.data()));
    }
    EXPECT_TRUE(dialogs.seen.empty()) << shown(dialogs);
    ASSERT_TRUE(ov_test::closeJournal(forms));
}

} // namespace
