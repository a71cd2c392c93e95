// Changing company and period: the period texts and statuses, the two
// choosers (rows, order, selection, accepting by Return and double click)
// and the main window's switch, which keeps the previous company whole when
// the chosen one cannot be loaded.
#include "app/kelq_ov_firma_change.h"
#include "app/kelq_ov_state.h"
#include "app/kelq_ov_zr_change.h"

#include "kelq_ov_fakes.h"
#include "kelq_ov_forms_testutil.h"
#include "support/ov_data_dir_builder.h"
#include "support/temp_dir.h"
#include "ui/kelq_application.h"
#include "ui/kelq_ov_listview.h"

#include <QAction>
#include <QHeaderView>
#include <QTest>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>

namespace {

using ov_test::FormAnswers;
using ov_test::RecordDialogs;
using ov_test::TestPeriod;
using ov_test::Window;

// One log record with the given action and timestamp text, as the period-status rules read them.
std::unique_ptr<ov_xml_info_log> logEntry(const char *action, const char *when)
{
    auto l = ov_xml_info_log_new();
    l->ACTION = action;
    l->TIMESTAMP = when;
    return l;
}

// Cell texts of column col for every top-level row in list order. A cell can hold text beyond the
// view's column count; the period tests read columns 2 to 4 while columnCount is 2.
std::vector<std::string> column(const kelQOVListView &list, int col)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        out.push_back(list.topLevelItem(i)->text(col).toStdString());
    return out;
}

// The rows' column-0 texts of the selected rows.
std::vector<std::string> selected(const kelQOVListView &list)
{
    std::vector<std::string> out;
    for (QTreeWidgetItem *r : list.selectedItems())
        out.push_back(r->text(0).toStdString());
    return out;
}

// Truncates the file to an incomplete XML declaration. The file still exists but cannot be parsed,
// which the tests treat differently from a missing file.
void garble(const std::string &path)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "<?xml kaputt";
}

TEST(ChangeTexts, PeriodLabelsAndStatuses)
{
    struct Label {
        const char *key, *shown;
    } const labels[] = {
        {"20150100", "01/2015"}, {"20150103", "01-03/2015"}, {"20151012", "10-12/2015"}, {"20161200", "12/2016"}};
    for (const Label &l : labels)
        EXPECT_EQ(kelq_ovZRLabel(l.key), l.shown) << l.key;

    struct Status {
        const char *name;
        std::function<void(ov_xml_info &)> fill;
        const char *shown;
    } const statuses[] = {
        {"open", [](ov_xml_info &) {}, "Bereit"},
        {"final without completion entry",
         [](ov_xml_info &i) {
             i.IS_FINAL = "1";
             i.LOG_LIST.push_back(logEntry("create", "01.01.2015 10:00:00"));
         },
         "Abgeschlossen (am: )"},
        {"final with create and complete",
         [](ov_xml_info &i) {
             i.IS_FINAL = "1";
             i.LOG_LIST.push_back(logEntry("create", "01.01.2015 10:00:00"));
             i.LOG_LIST.push_back(logEntry("complete", "31.03.2015 18:00:00"));
         },
         "Abgeschlossen (am: 31.03.2015 18:00:00)"},
        {"two completions, the later one wins over a reopening between",
         [](ov_xml_info &i) {
             // With several completions and reopenings, the last "complete" entry gives the date,
             // even when a reopening follows it.
             i.IS_FINAL = "0"; // present counts, whatever its value
             i.LOG_LIST.push_back(logEntry("complete", "31.03.2015 18:00:00"));
             i.LOG_LIST.push_back(logEntry("reopen", "02.04.2015 09:00:00"));
             i.LOG_LIST.push_back(logEntry("complete", "03.04.2015 11:30:00"));
             i.LOG_LIST.push_back(logEntry("reopen", "04.04.2015 08:00:00"));
         },
         "Abgeschlossen (am: 03.04.2015 11:30:00)"},
        {"imported", [](ov_xml_info &i) { i.OV_IMPORT = "05.03.2015 12:00:00"; },
         "Importiert (Daten von k.e.l. am: 05.03.2015 12:00:00)"},
        {"final before imported",
         [](ov_xml_info &i) {
             // When IS_FINAL and OV_IMPORT are both set, "Abgeschlossen" is shown and the import
             // is not.
             i.OV_IMPORT = "05.03.2015 12:00:00";
             i.IS_FINAL = "1";
         },
         "Abgeschlossen (am: )"},
    };
    for (const Status &s : statuses) {
        SCOPED_TRACE(s.name);
        auto info = ov_xml_info_new();
        s.fill(*info);
        EXPECT_EQ(kelq_ovZRStatus(*info), s.shown);
    }
}

// Two companies with periods, a window holding the first one, and every
// dialog recorded.
struct Change : ::testing::Test {
    ov_test::TempDir tmp;
    ov_test::DataDirBuilder data{tmp.path()};
    RecordDialogs dialogs;
    std::unique_ptr<Window> w;

    void SetUp() override
    {
        data.company(4711, "Beta KG"); // the keyring lists it first
        data.company(123, "Alpha GmbH");
        // Each period gets its own first text, so a test can tell from "Kasse" which company's
        // texts are loaded. Company 4711 holds an older and a newer period.
        TestPeriod a = ov_test::testPeriod(2015, 1, 12);
        a.texts = {{"Kasse", "Alpha Text"}};
        data.period(123, a);
        TestPeriod old = ov_test::testPeriod(2014, 1, 12);
        old.texts = {{"Kasse", "Alter Text"}};
        data.period(4711, old);
        TestPeriod b = ov_test::testPeriod(2015, 1, 3);
        b.texts = {{"Kasse", "Beta Text"}};
        data.period(4711, b);
        data.user();
    }

    // The window with company fkn's period loaded as the start-up leaves it.
    void open(int fkn, int jahr, int von, int bis)
    {
        // Runs the start-up steps in order: read the user, open the keyring, create the accounts,
        // then load company, info and texts. The error stack is cleared afterwards, so the dialogs
        // recorded later come only from the change under test.
        w = std::make_unique<Window>(tmp.path());
        kelqOV &ov = **w;
        ASSERT_EQ(ov.state().readUser("xj"), 0);
        ASSERT_EQ(ov.state().openKeyring(), 0);
        ov.state().createKonten();
        const std::string zr = ov_test::periodName(jahr, von, bis);
        ASSERT_EQ(ov.loadFirma((data.periodDir(fkn, jahr, von, bis) + "/firma.xml").c_str(),
                               kel_format("%06d", fkn).c_str(), zr.c_str()),
                  0);
        ASSERT_EQ(ov.loadInfo(), 0);
        ASSERT_EQ(ov.loadStdText(), 0);
        ov.mergeStdTextUsage(true);
        kel_err_clear(kelqApp->errorStack());
    }

    kelqOV &ov() { return **w; }

    // Returns "none" when no company or address is loaded, so a failed load reads clearly in the
    // assertions.
    std::string firmaName() { return ov().firma() && ov().firma()->ADR ? *ov().firma()->ADR->NAME : "none"; }
    std::string firstText() { return ov().stdText() ? *ov().stdText()->TEXT_LIST.at(0)->TEXT : "none"; }

    // Answers the chooser: lets it fill its list, makes the row whose
    // column 0 reads row current (none: the first stays) and returns result.
    template <class Form> std::function<int(Form &)> choose(const char *row, int result = 1)
    {
        // The answer calls init itself, so the list is filled at once instead of by the form's
        // timer. It keeps the form in a QPointer so a test can check that the form was deleted.
        return [this, row, result](Form &f) {
            f.init();
            form = &f;
            // Makes current the row whose column-0 text matches. With row NULL nothing is selected
            // here and the first row stays current.
            for (int i = 0; i < f.list()->topLevelItemCount(); ++i)
                if (row && f.list()->topLevelItem(i)->text(0) == row)
                    f.list()->selectItem(f.list()->topLevelItem(i));
            return result;
        };
    }
    QPointer<kelQDialog> form;

    void changeFirma(const char *row, int result = 1)
    {
        // The chooser's exec is answered by the function instead of running modally. Exactly one
        // run shows the slot opened the form once.
        FormAnswers<kelqOVFirmaChange> answer(choose<kelqOVFirmaChange>(row, result));
        QMetaObject::invokeMethod(&ov(), "onFirmaChange");
        EXPECT_EQ(answer.runs, 1);
    }
    void changeZR(const char *row, int result = 1)
    {
        FormAnswers<kelqOVZRChange> answer(choose<kelqOVZRChange>(row, result));
        QMetaObject::invokeMethod(&ov(), "onZRChange");
        EXPECT_EQ(answer.runs, 1);
    }

    // The texts of the recorded dialogs with their stacks.
    std::string shown() const
    {
        std::string out;
        for (const auto &s : dialogs.seen)
            out += s.text + "\n" + s.stack + "\n";
        return out;
    }
};

TEST_F(Change, CompanyListHoldsKnownCompaniesAscending)
{
    // A folder with no keyring entry is not listed. Company 900 has an entry but no period, so it
    // is listed with an empty period cell.
    std::filesystem::create_directories(data.companyDir(555)); // no keyring entry
    data.company(900, "Ohne Zeitraum");                         // entry, no period
    std::filesystem::create_directories(data.companyDir(900));
    open(123, 2015, 1, 12);

    kelqOVFirmaChange f(&ov());
    ASSERT_TRUE(f.isOk());
    EXPECT_EQ(f.windowTitle(), "k.e.l. Ovanta - Firma Wechsel");
    EXPECT_EQ(f.parent(), &ov());
    EXPECT_EQ(f.list()->topLevelItemCount(), 0) << "filled only from the timer";
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.list()->topLevelItemCount() > 0; }));
    ASSERT_EQ(f.list()->topLevelItemCount(), 3);
    EXPECT_EQ(column(*f.list(), 0), (std::vector<std::string>{"000123", "000900", "004711"}));
    EXPECT_EQ(column(*f.list(), 1), (std::vector<std::string>{"Alpha GmbH", "Ohne Zeitraum", "Beta KG"}));
    // The hidden third column holds each company's newest period key; 4711 shows "20150103", not
    // its 2014 period.
    EXPECT_EQ(column(*f.list(), 2), (std::vector<std::string>{"20150112", "", "20150103"}));
    EXPECT_EQ(f.list()->columnCount(), 2);
    // The loaded company, 123, is the selected and current row.
    EXPECT_EQ(selected(*f.list()), std::vector<std::string>{"000123"});
    EXPECT_EQ(f.currentRow(), f.list()->topLevelItem(0));

    // A click on the header sorts the other way round.
    ASSERT_TRUE(kelq_test::showActive(f));
    QHeaderView *h = f.list()->header();
    EXPECT_FALSE(h->sectionsMovable());
    // A click on the first header section reverses the order of the rows.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionPosition(0) + 5, h->height() / 2));
    EXPECT_EQ(column(*f.list(), 0), (std::vector<std::string>{"004711", "000900", "000123"}));
    f.hide();
}

TEST_F(Change, PeriodListNewestFirstWithStatuses)
{
    const std::string key = data.company(42, "Gamma");
    struct P {
        int von, bis;
        std::function<void(ov_xml_info &)> fill;
    } const periods[] = {
        {1, 1,
         [](ov_xml_info &i) {
             i.IS_FINAL = "1";
             i.LOG_LIST.push_back(logEntry("create", "01.01.2015 10:00:00"));
             i.LOG_LIST.push_back(logEntry("complete", "31.01.2015 18:00:00"));
             i.LOG_LIST.push_back(logEntry("complete", "02.02.2015 08:15:00"));
         }},
        {1, 3, [](ov_xml_info &) {}},
        {2, 2, [](ov_xml_info &i) { i.OV_IMPORT = "05.03.2015 12:00:00"; }},
    };
    for (const P &p : periods) {
        const std::string dir = data.period(42, ov_test::testPeriod(2015, p.von, p.bis));
        auto info = ov_xml_info_new();
        info->FKN = "000042";
        p.fill(*info);
        // Each period's info.xml is written with the company's key, as the chooser reads it.
        ASSERT_EQ(ov_xml_info_write(info.get(), dir + "/info.xml", key.c_str(), kelqApp->errorStack()), 0);
    }
    data.user();
    open(42, 2015, 1, 3);

    kelqOVZRChange f(&ov(), 42);
    ASSERT_TRUE(f.isOk());
    EXPECT_EQ(f.windowTitle(), "k.e.l. Ovanta - ZR Wechsel");
    EXPECT_EQ(f.list()->topLevelItemCount(), 0) << "filled only from the timer";
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.list()->topLevelItemCount() > 0; }));
    // Rows are newest first by the year-from-to key: 20150200, 20150103, 20150100. The first row
    // is selected even though 01-03/2015 is loaded.
    EXPECT_EQ(column(*f.list(), 0), (std::vector<std::string>{"02/2015", "01-03/2015", "01/2015"}));
    EXPECT_EQ(column(*f.list(), 1),
              (std::vector<std::string>{"Importiert (Daten von k.e.l. am: 05.03.2015 12:00:00)", "Bereit",
                                        "Abgeschlossen (am: 02.02.2015 08:15:00)"}));
    // The hidden columns hold first month, last month and year; a single month has last month
    // "00".
    EXPECT_EQ(column(*f.list(), 2), (std::vector<std::string>{"02", "01", "01"}));
    EXPECT_EQ(column(*f.list(), 3), (std::vector<std::string>{"00", "03", "00"}));
    EXPECT_EQ(column(*f.list(), 4), (std::vector<std::string>{"2015", "2015", "2015"}));
    EXPECT_EQ(f.list()->columnCount(), 2);
    EXPECT_FALSE(f.list()->isSortingEnabled());
    EXPECT_EQ(selected(*f.list()), std::vector<std::string>{"02/2015"});
    EXPECT_EQ(shown(), "");
}

TEST_F(Change, UnreadablePeriodStateEndsTheList)
{
    data.period(4711, ov_test::testPeriod(2015, 4, 6));
    open(4711, 2015, 1, 3);
    // The loaded period's info.xml is garbled. The list then ends with one internal-error box,
    // only the 2014 row appears and nothing is selected.
    garble(data.periodDir(4711, 2015, 1, 3) + "/info.xml");

    kelqOVZRChange f(&ov(), 4711);
    f.init();
    EXPECT_EQ(column(*f.list(), 0), std::vector<std::string>{"01-12/2014"});
    EXPECT_TRUE(selected(*f.list()).empty());
    EXPECT_EQ(f.currentRow(), nullptr);
    ASSERT_EQ(dialogs.seen.size(), 1u);
    EXPECT_EQ(dialogs.seen[0].text.rfind("Ooops! Interner Fehler bei:\nkelqOVZRChange::init()[kelq_ov_zr_change.cpp#", 0),
              0u)
        << dialogs.seen[0].text;
}

TEST_F(Change, ReturnAndDoubleClickAccept)
{
    open(4711, 2015, 1, 3);
    enum class How { Return, DoubleClick, Wechsel, Abbrechen };
    struct Case {
        const char *name;
        How how;
        int result;
        const char *chosen; // current row afterwards
    } const cases[] = {
        {"Return on the first row", How::Return, 1, "01-03/2015"},
        {"double click on the second row", How::DoubleClick, 1, "01-12/2014"},
        {"Wechsel", How::Wechsel, 1, "01-03/2015"},
        {"Abbrechen", How::Abbrechen, 0, "01-03/2015"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kelqOVZRChange f(&ov(), 4711);
        // Runs once exec opens the dialog modally. It first waits for the timer to fill both rows.
        kelq_test::onNextModal([&](QDialog &) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return f.list()->topLevelItemCount() == 2; }));
            switch (c.how) {
            case How::Return:
                f.list()->setFocus();
                kelq_test::pressKey(Qt::Key_Return);
                break;
            case How::DoubleClick: {
                const QRect r = f.list()->visualItemRect(f.list()->topLevelItem(1));
                // The view takes a double click only on the row pressed before.
                QTest::mouseClick(f.list()->viewport(), Qt::LeftButton, {}, r.center());
                QTest::mouseDClick(f.list()->viewport(), Qt::LeftButton, {}, r.center());
                break;
            }
            // Wechsel accepts with 1 and Abbrechen rejects with 0. Neither moves the current row
            // off the first one.
            case How::Wechsel: kelq_test::clickButton(f, "Wechsel"); break;
            case How::Abbrechen: kelq_test::clickButton(f, "Abbrechen"); break;
            }
        });
        EXPECT_EQ(f.exec(), c.result);
        ASSERT_NE(f.currentRow(), nullptr);
        EXPECT_EQ(f.currentRow()->text(0).toStdString(), c.chosen);
    }
}

TEST_F(Change, CompanyChangeLoadsTheCompanyAndItsTexts)
{
    open(123, 2015, 1, 12);
    // Disabling Buchungen first lets the test see that the menus are computed again after the
    // change.
    ov().item(kelqOVItem::Buchungen)->setEnabled(false);
    // Company 4711 is opened at its newest period, 2015 from 1 to 3, with its own texts, title and
    // key entry. The user file records the new company and period.
    changeFirma("004711");
    EXPECT_EQ(shown(), "");
    EXPECT_TRUE(form.isNull()) << "the form is deleted";
    EXPECT_EQ(ov().fkn(), 4711);
    EXPECT_EQ(ov().zrJahr(), 2015);
    EXPECT_EQ(ov().zrVon(), 1);
    EXPECT_EQ(ov().zrBis(), 3);
    EXPECT_EQ(ov().zrPath().toStdString(), data.periodDir(4711, 2015, 1, 3));
    EXPECT_EQ(firmaName(), "Beta KG");
    EXPECT_EQ(*ov().keyEntry()->FKN, "004711");
    EXPECT_EQ(*ov().info()->ZR_VON, "01");
    EXPECT_EQ(*ov().info()->ZR_BIS, "03");
    EXPECT_EQ(firstText(), "Beta Text");
    EXPECT_EQ(ov().windowTitle().toStdString(), "k.e.l. Ovanta - 004711 / Beta KG 01-03.2015 ");
    EXPECT_TRUE(ov().item(kelqOVItem::Buchungen)->isEnabled()) << "menus updated";
    EXPECT_EQ(*ov().user()->LAST_FKN, "004711");
    EXPECT_EQ(*ov().user()->LAST_ZR, "20150103");
}

TEST_F(Change, PeriodChangeKeepsTheTexts)
{
    open(4711, 2015, 1, 3);
    changeZR("01-12/2014");
    EXPECT_EQ(shown(), "");
    EXPECT_TRUE(form.isNull()) << "the form is deleted";
    EXPECT_EQ(ov().fkn(), 4711);
    EXPECT_EQ(ov().zrJahr(), 2014);
    EXPECT_EQ(ov().zrVon(), 1);
    EXPECT_EQ(ov().zrBis(), 12);
    EXPECT_EQ(*ov().info()->ZR_JAHR, "2014");
    EXPECT_EQ(ov().windowTitle().toStdString(), "k.e.l. Ovanta - 004711 / Beta KG 01-12.2014 ");
    // A period change within a company keeps the texts that are already loaded.
    EXPECT_EQ(firstText(), "Beta Text") << "a period change does not reload the texts";
    EXPECT_EQ(*ov().user()->LAST_ZR, "20140112");
}

TEST_F(Change, CancelChangesNothing)
{
    open(123, 2015, 1, 12);
    const std::string user = tmp.read("etc/user/ov.xml");
    changeFirma("004711", 0);
    changeZR(nullptr, 0);
    EXPECT_EQ(shown(), "");
    // After two cancelled choosers the user file is byte for byte unchanged.
    EXPECT_EQ(tmp.read("etc/user/ov.xml"), user);
    EXPECT_EQ(ov().fkn(), 123);
    EXPECT_EQ(ov().zrPath().toStdString(), data.periodDir(123, 2015, 1, 12));
    EXPECT_EQ(firmaName(), "Alpha GmbH");
}

TEST_F(Change, CompanyWithoutPeriodShowsABoxAndStays)
{
    data.company(900, "Ohne Zeitraum");
    std::filesystem::create_directories(data.companyDir(900));
    data.user();
    open(123, 2015, 1, 12);
    const std::string user = tmp.read("etc/user/ov.xml");
    // Company 900 has no period. One box is shown, and the loaded company, period and user file
    // are all kept.
    changeFirma("000900");
    ASSERT_EQ(dialogs.seen.size(), 1u) << shown();
    EXPECT_EQ(dialogs.seen[0].text, "Es ist kein Zeitraum für die Firma angelegt");
    EXPECT_TRUE(form.isNull());
    EXPECT_EQ(ov().fkn(), 123);
    EXPECT_EQ(ov().zrJahr(), 2015);
    EXPECT_EQ(ov().zrPath().toStdString(), data.periodDir(123, 2015, 1, 12));
    EXPECT_EQ(firmaName(), "Alpha GmbH");
    EXPECT_EQ(*ov().keyEntry()->FKN, "000123");
    EXPECT_EQ(tmp.read("etc/user/ov.xml"), user);
}

TEST_F(Change, FailedLoadKeepsThePreviousCompany)
{
    struct Case {
        const char *name;
        bool firmaChange;
        const char *row;
        std::function<void(Change &)> spoil;
    } const cases[] = {
        {"period change, firma.xml missing", false, "01-12/2014",
         [](Change &t) { std::filesystem::remove(t.data.periodDir(4711, 2014, 1, 12) + "/firma.xml"); }},
        {"company change, unreadable firma.xml", true, "004711",
         [](Change &t) { garble(t.data.periodDir(4711, 2015, 1, 3) + "/firma.xml"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The recorded dialogs are cleared because both cases share the fixture.
        dialogs.seen.clear();
        if (c.firmaChange)
            open(123, 2015, 1, 12);
        else
            open(4711, 2015, 1, 3);
        const std::string path = ov().zrPath().toStdString();
        const std::string name = firmaName();
        const std::string fkn = *ov().keyEntry()->FKN;
        // The old info object is remembered by pointer. Getting the same pointer back proves the
        // failed load did not replace it.
        ov_xml_info *info = ov().info();
        const std::string user = tmp.read("etc/user/ov.xml");
        c.spoil(*this);

        if (c.firmaChange)
            changeFirma(c.row);
        else
            changeZR(c.row);
        ASSERT_EQ(dialogs.seen.size(), 1u) << shown();
        // A file that is missing is told with its cause; one that does not
        // read is the program's to report.
        const ov_test::ToldBox told = ov_test::toldBox(dialogs.seen[0].text);
        if (told.details.empty()) {
            EXPECT_NE(dialogs.seen[0].stack.find("loadFirma() fails"), std::string::npos) << shown();
            EXPECT_NE(dialogs.seen[0].text.find(c.firmaChange ? "kelqOV::onFirmaChange()" : "kelqOV::onZRChange()"),
                      std::string::npos)
                << shown();
        } else {
            EXPECT_NE(told.sentence.find(", weil eine Datei oder ein Ordner fehlt"), std::string::npos) << shown();
            EXPECT_NE(told.details.find("loadFirma() fails"), std::string::npos) << shown();
        }
        EXPECT_TRUE(form.isNull());
        EXPECT_EQ(ov().zrPath().toStdString(), path);
        EXPECT_EQ(firmaName(), name);
        EXPECT_EQ(*ov().keyEntry()->FKN, fkn);
        EXPECT_EQ(ov().info(), info);
        ASSERT_NE(ov().konten(), nullptr);
        EXPECT_EQ(tmp.read("etc/user/ov.xml"), user);
    }
}

TEST_F(Change, FailedTextLoadIsShownThenMenusAreUpdated)
{
    open(123, 2015, 1, 12);
    // Only the texts of 4711 are garbled, so the company change itself succeeds and one box
    // reports loadStdText.
    garble(data.periodDir(4711, 2015, 1, 3) + "/text.xml");
    ov().item(kelqOVItem::Buchungen)->setEnabled(false);
    changeFirma("004711");
    ASSERT_EQ(dialogs.seen.size(), 1u) << shown();
    EXPECT_NE(dialogs.seen[0].stack.find("loadStdText() fails"), std::string::npos) << shown();
    // The menus were computed after the dialog had emptied the stack.
    EXPECT_TRUE(ov().item(kelqOVItem::Buchungen)->isEnabled());
    EXPECT_TRUE(form.isNull()) << "the form is deleted";
    EXPECT_EQ(ov().fkn(), 4711);
    EXPECT_EQ(firmaName(), "Beta KG");
}

} // namespace
