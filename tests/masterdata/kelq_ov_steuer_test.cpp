// The tax-rate list and form over a real data directory: the order shown,
// what every accepted change writes, the form's checks, the read-only
// rules, and what an unreadable file or a failed write leave behind.
#include "masterdata/kelq_ov_steuer.h"

#include "datafiles/ov_steuer.h"
#include "kelq_ov_masterdata_testutil.h"
#include "support/io_fault.h"
#include "support/shell.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_push_button.h"

#include <QAction>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using ov_test::clickHeading;
using ov_test::FormAnswers;
using ov_test::RecordDialogs;
using ov_test::rowTexts;
using ov_test::seenTexts;

// One rate as written to steuer.xml, all fields as text.
struct Rate {
    const char *validFrom, *kz, *desc, *proz;
};

struct SteuerTest : ov_test::MasterdataFixture {
    // The fixture runs with module 3.
    int modul() const override { return 3; }
    // Tax rates live in etc, outside the period, and are read and written without a key.
    std::string file() const { return tmp.file("etc/steuer.xml"); }

    void SetUp() override
    {
        MasterdataFixture::SetUp();
        period();
    }

    // steuer.xml with these rates in this order.
    void writeRates(const std::vector<Rate> &rates)
    {
        auto s = ov_xml_steuer_new();
        for (const Rate &r : rates) {
            auto x = ov_xml_steuersatz_new();
            x->VALID_FROM = r.validFrom;
            x->KZ = r.kz;
            x->DESC = r.desc;
            x->PROZ = r.proz;
            s->STEUER_LIST.push_back(std::move(x));
        }
        ASSERT_EQ(ov_xml_steuer_write(s.get(), file(), st.st), 0) << st.text();
    }
    void writeFixture()
    {
        // The fixture is in no order on purpose. Codes 2 and 9 share 01.07.1983, code 3 has three
        // dates, and code 9 has two.
        writeRates({{"01.01.1993", "3", "Regelsatz", "15.00"},
                    {"01.07.1983", "2", "Ermäßigt", "7.00"},
                    {"01.01.2007", "3", "Regelsatz", "19.00"},
                    {"01.04.1998", "3", "Regelsatz", "16.00"},
                    {"01.01.1968", "9", "Vorsteuer", "10.00"},
                    {"01.07.1983", "9", "Vorsteuer", "14.00"}});
    }

    // The rates of the file as "date|code|desc|percent", in file order.
    std::vector<std::string> fileRates()
    {
        std::vector<std::string> out;
        auto s = ov_xml_steuer_read(file(), st.st);
        EXPECT_NE(s, nullptr) << st.text();
        if (s)
            for (const auto &r : s->STEUER_LIST)
                out.push_back(*r->VALID_FROM + "|" + *r->KZ + "|" + r->DESC.value_or("") + "|" + *r->PROZ);
        return out;
    }

    // Fills a form and saves it; the result of the run.
    static int save(kelqOVSteuerForm &f, const char *kz, const char *date, const char *desc, const char *proz)
    {
        // A null code leaves the code field as the form filled it, since the change form keeps it
        // disabled.
        if (kz)
            ov_test::fill(f.kzField(), kz);
        ov_test::fill(f.validFromField(), date);
        ov_test::fill(f.descField(), desc);
        ov_test::fill(f.prozField(), proz);
        f.checkValues();
        return f.result();
    }
};

TEST_F(SteuerTest, ListsNewestFirstAndWritesEveryAcceptedChangeInThatOrder)
{
    writeFixture();
    auto w = window();
    RecordDialogs rec;
    kelqOVSteuer d(&**w);
    ASSERT_TRUE(d.isOk());
    // steuerChanged is counted so that only saved changes are seen to emit it.
    QSignalSpy changed(&d, &kelqOVSteuer::steuerChanged);
    EXPECT_EQ(d.windowTitle().toStdString(), "k.e.l. Ovanta - Steuersätze");
    EXPECT_EQ(d.parent(), &**w);
    // Newest date first. On the shared date 01.07.1983, code 2 comes before code 9.
    EXPECT_EQ(rowTexts(d.list(), 4),
              (std::vector<std::string>{"01.01.2007|3|Regelsatz|19.00", "01.04.1998|3|Regelsatz|16.00",
                                        "01.01.1993|3|Regelsatz|15.00", "01.07.1983|2|Ermäßigt|7.00",
                                        "01.07.1983|9|Vorsteuer|14.00", "01.01.1968|9|Vorsteuer|10.00"}));
    EXPECT_EQ(d.list()->currentItem(), d.list()->topLevelItem(0));
    EXPECT_TRUE(d.changeButton()->isEnabled());

    {
        FormAnswers<kelqOVSteuerForm> form([](kelqOVSteuerForm &f) {
            EXPECT_EQ(f.windowTitle().toStdString(), "k.e.l. Ovanta - Steuersatz Neu");
            // The percentage "5" is saved as "5.00".
            return save(f, "2", "01.07.2020", "Ermäßigt Corona", "5");
        });
        d.onNew();
        EXPECT_EQ(form.runs, 1);
    }
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(d.list()->currentItem()->text(0).toStdString(), "01.07.2020");
    // The file is written in the list's order, with the new rate first.
    EXPECT_EQ(fileRates(), (std::vector<std::string>{
                               "01.07.2020|2|Ermäßigt Corona|5.00", "01.01.2007|3|Regelsatz|19.00",
                               "01.04.1998|3|Regelsatz|16.00", "01.01.1993|3|Regelsatz|15.00",
                               "01.07.1983|2|Ermäßigt|7.00", "01.07.1983|9|Vorsteuer|14.00",
                               "01.01.1968|9|Vorsteuer|10.00"}));

    // A change keeps the code and takes the new description; a cancelled
    // form changes nothing.
    {
        FormAnswers<kelqOVSteuerForm> form([](kelqOVSteuerForm &f) {
            EXPECT_EQ(f.windowTitle().toStdString(), "k.e.l. Ovanta - Steuersatz ändern");
            EXPECT_EQ(f.kzField()->text().toStdString(), "2");
            EXPECT_FALSE(f.kzField()->isEnabled());
            // The change form shows the percentage as stored, with two decimals.
            EXPECT_EQ(f.prozField()->text().toStdString(), "5.00");
            return save(f, nullptr, "01.07.2020", "Corona", "5.00");
        });
        d.onChange();
    }
    EXPECT_EQ(fileRates()[0], "01.07.2020|2|Corona|5.00");
    EXPECT_EQ(changed.count(), 2);
    {
        // A cancelled form returns 0, writes nothing and emits no signal.
        FormAnswers<kelqOVSteuerForm> form([](kelqOVSteuerForm &) { return 0; });
        d.onChange();
    }
    EXPECT_EQ(changed.count(), 2);

    // Delete: "&Nein" and a closed question keep the file's bytes.
    const std::string before = read(file());
    // KELQ_ASK_B2 ("&Nein") and a closed question both keep all seven rows and the file's bytes.
    for (int answer : {KELQ_ASK_B2, KELQ_ASK_CLOSED}) {
        rec.answers.push_back(answer);
        d.onDelete();
        EXPECT_EQ(read(file()), before);
        EXPECT_EQ(d.list()->topLevelItemCount(), 7);
    }
    ASSERT_EQ(rec.seen.size(), 2u);
    EXPECT_EQ(rec.seen[0].text, "Steuersatz löschen?");
    // Row 6 is the oldest rate, 01.01.1968 at 10.00. Once it is deleted, 01.07.1983 code 9 is last
    // in the file.
    d.list()->setCurrentItem(d.list()->topLevelItem(6));
    rec.answers.push_back(KELQ_ASK_B3);
    d.onDelete();
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(fileRates().size(), 6u);
    EXPECT_EQ(fileRates().back(), "01.07.1983|9|Vorsteuer|14.00");
}

TEST_F(SteuerTest, DoubleClickAndReturnOpenTheFormOnce)
{
    writeFixture();
    auto w = window();
    RecordDialogs rec;
    kelqOVSteuer d(&**w);
    ASSERT_TRUE(kelq_test::showActive(d));
    FormAnswers<kelqOVSteuerForm> form([](kelqOVSteuerForm &) { return 0; });
    QTreeWidget *list = d.list();
    // Row 1 is not the current row, so the click first moves the current row there.
    const QRect row = list->visualItemRect(list->topLevelItem(1));
    // A double click as the window system gives it: a click, then the
    // double-click event.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    // Click plus double-click open the form once, not twice.
    EXPECT_EQ(form.runs, 1);
    EXPECT_EQ(list->currentItem(), list->topLevelItem(1));
    list->setFocus();
    // Return on the focused list opens the form for the current row.
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(form.runs, 2);
    d.reject();
}

TEST_F(SteuerTest, TheMainWindowTakesTheNewRateAfterTheList)
{
    writeFixture();
    ov_test::MasterdataForms forms;
    auto w = window();
    RecordDialogs rec;
    FormAnswers<kelqOVSteuerForm> form([](kelqOVSteuerForm &f) { return save(f, "2", "01.07.2020", "", "5"); });
    FormAnswers<kelqOVSteuer> list([](kelqOVSteuer &d) {
        d.onNew();
        return 1;
    });
    (*w)->item(kelqOVItem::Steuer)->setEnabled(true);
    (*w)->item(kelqOVItem::Steuer)->trigger();
    EXPECT_EQ(list.runs, 1);
    EXPECT_TRUE(rec.seen.empty()) << seenTexts(rec);
    for (const auto &[date, proz] : {std::pair{"15.08.2020", "5.00"}, std::pair{"30.06.2020", "7.00"}}) {
        // The main window's lookup now finds code 2 at 5.00 from 01.07.2020. On 30.06.2020 it
        // still finds the 7.00 rate from 01.07.1983.
        const ov_xml_steuersatz *r = ov_xml_steuersatz_lookup((*w)->steuer(), 2, date, st.st);
        ASSERT_NE(r, nullptr) << st.text();
        EXPECT_EQ(*r->PROZ, proz) << date;
    }
}

TEST_F(SteuerTest, FormRefusesWhatTheLookupCouldNotUse)
{
    writeFixture();
    auto w = window();
    RecordDialogs rec;
    kelqOVSteuer d(&**w);
    const struct Case {
        const char *kz, *date, *proz;
        // The field that must hold the focus after the refusal, by object name.
        const char *message; // NULL: accepted
        const char *field;
    } cases[] = {
        {"", "01.07.2020", "5", "Bitte einen Wert von 1 bis 9 eingeben", "KZ"},
        {"0", "01.07.2020", "5", "Bitte einen Wert von 1 bis 9 eingeben", "KZ"},
        {"2", "00.01.2020", "5", "Ungültiges Datum", "VALID_FROM"},
        {"2", "31.02.2021", "5", "Ungültiges Datum", "VALID_FROM"},
        {"2", "1.1.2020", "5", "Ungültiges Datum", "VALID_FROM"},
        {"2", "", "5", "Ungültiges Datum", "VALID_FROM"},
        {"2", "29.02.2023", "5", "Ungültiges Datum", "VALID_FROM"},
        {"2", "01-07-2020", "5", "Ungültiges Datum", "VALID_FROM"},
        {"2", "1a.01.2020", "5", "Ungültiges Datum", "VALID_FROM"},
        {"2", "01.09.1752", "5", "Ungültiges Datum", "VALID_FROM"},
        {"2", "29.02.2024", "", "Das Feld darf nicht leer bzw. muss größer als 0.0 sein", "PROZ"},
        {"2", "29.02.2024", "0", "Das Feld darf nicht leer bzw. muss größer als 0.0 sein", "PROZ"},
        {"3", "01.01.2007", "19", "Derselbe Steuersatz existiert bereits", "KZ"},
        {"2", "29.02.2024", "7", nullptr, nullptr},
        {"3", "01.01.2008", "19", nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.kz) + " " + c.date + " " + c.proz);
        rec.seen.clear();
        // Each case gets a fresh new-rate form, with an empty description.
        kelqOVSteuerForm f(&**w, &d, 1);
        ASSERT_TRUE(f.isOk());
        const int result = save(f, c.kz, c.date, "", c.proz);
        if (!c.message) {
            EXPECT_EQ(result, 1);
            EXPECT_TRUE(rec.seen.empty()) << seenTexts(rec);
            continue;
        }
        EXPECT_EQ(result, 0);
        ASSERT_EQ(rec.seen.size(), 1u);
        EXPECT_EQ(rec.seen[0].text, c.message);
        // After a refusal, the focus sits on the field that was refused.
        EXPECT_EQ(f.focusWidget()->objectName().toStdString(), c.field);
    }
}

TEST_F(SteuerTest, ChangeKeepsTheCodeAndAllowsAnotherRatesDate)
{
    writeFixture();
    auto w = window();
    RecordDialogs rec;
    kelqOVSteuer d(&**w);
    // The current row is code 3 from 01.01.2007; 01.04.1998 is another
    // rate of code 3.
    FormAnswers<kelqOVSteuerForm> form([](kelqOVSteuerForm &f) {
        // The current row is code 3 from 01.01.2007, and its code cannot be changed.
        EXPECT_FALSE(f.kzField()->isEnabled());
        EXPECT_EQ(f.focusWidget(), f.validFromField());
        // Moving the rate to 01.04.1998, a date code 3 already has, is accepted.
        return save(f, nullptr, "01.04.1998", "Regelsatz", "7");
    });
    d.onChange();
    EXPECT_TRUE(rec.seen.empty()) << seenTexts(rec);
    EXPECT_EQ(fileRates()[0].substr(0, 19), "01.04.1998|3|Regels");
    // The changed rate is first in the file, with the percentage stored as 7.00.
    EXPECT_EQ(fileRates()[0].substr(fileRates()[0].size() - 5), "|7.00");
    EXPECT_TRUE(d.exists(3, "01.04.1998"));
    // exists matches code and date as written: the old date is gone, and a dashed date matches
    // nothing.
    EXPECT_FALSE(d.exists(3, "01.01.2007"));
    EXPECT_FALSE(d.exists(3, "01-04-1998"));
}

TEST_F(SteuerTest, ReadOnlyOnlyWhenTheFileWasRead)
{
    for (bool withFile : {true, false}) {
        for (const ov_test::LockCase &c : ov_test::lockCases()) {
            SCOPED_TRACE(std::string(c.what) + (withFile ? " with file" : " without file"));
            // Each pass starts from no file, and the file is written only for the passes that use
            // it.
            std::filesystem::remove(file());
            if (withFile)
                writeFixture();
            apply(c);
            auto w = window();
            RecordDialogs rec;
            kelqOVSteuer d(&**w);
            // Without a file, the list is editable whatever the lock case. With a file, the lock
            // case decides.
            const bool editable = c.editable || !withFile;
            EXPECT_EQ(d.newButton()->isEnabled(), editable);
            // Change and Delete also need a row, which exists only when the file was written.
            EXPECT_EQ(d.changeButton()->isEnabled(), editable && withFile);
            EXPECT_EQ(d.deleteButton()->isEnabled(), editable && withFile);
            EXPECT_TRUE(d.quitButton()->isEnabled());
            // Double click and Return reach the form only in an editable list.
            FormAnswers<kelqOVSteuerForm> form([](kelqOVSteuerForm &) { return 0; });
            // Without a file there is no row, so nothing is activated and no form runs.
            if (QTreeWidgetItem *row = d.list()->topLevelItem(0))
                emit d.list()->itemActivated(row, 0);
            EXPECT_EQ(form.runs, withFile && editable ? 1 : 0);
            EXPECT_TRUE(rec.seen.empty()) << seenTexts(rec);
        }
    }
}

TEST_F(SteuerTest, WithoutFileTheFirstRateCreatesAPlainFile)
{
    auto w = window();
    RecordDialogs rec;
    kelqOVSteuer d(&**w);
    EXPECT_EQ(d.list()->topLevelItemCount(), 0);
    FormAnswers<kelqOVSteuerForm> form([](kelqOVSteuerForm &f) { return save(f, "1", "01.01.2007", "Regel", "19"); });
    d.onNew();
    EXPECT_TRUE(rec.seen.empty()) << seenTexts(rec);
    // The first rate creates the file. "19" is stored as "19.00".
    EXPECT_EQ(fileRates(), std::vector<std::string>{"01.01.2007|1|Regel|19.00"});
    int status = -1;
    // A zero exit status from xmllint shows the file is plain, well-formed XML, not encrypted.
    ov_test::shell_out("xmllint --noout " + ov_test::shell_quote(file()) + " 2>&1", &status);
    EXPECT_EQ(status, 0);
}

TEST_F(SteuerTest, UnreadableFileIsReportedAndNeverWrittenOver)
{
    // Spoilt after the main window has read it at start.
    auto w = window();
    // The file is spoilt after the main window has read it, so only the list's own read fails.
    tmp.write("etc/steuer.xml", "<kaputt");
    RecordDialogs rec;
    kelqOVSteuer d(&**w);
    ASSERT_TRUE(d.isOk());
    // The read failure is reported once, naming the list's init step and the reader.
    ASSERT_EQ(rec.seen.size(), 1u);
    ov_test::expectFailure(rec.seen[0], "kelqOVSteuer::init()", "kelq_ov_steuer.cpp", "ov_xml_steuer_read() fails");
    // The list ends with 0 before it is shown, and the file is not written over.
    EXPECT_EQ(ov_test::execUnshown(d), 0);
    EXPECT_EQ(read(file()), "<kaputt");
}

TEST_F(SteuerTest, FailedWriteKeepsTheOldFileAndTheRow)
{
    writeFixture();
    auto w = window();
    RecordDialogs rec;
    kelqOVSteuer d(&**w);
    QSignalSpy changed(&d, &kelqOVSteuer::steuerChanged);
    const std::string before = read(file());
    {
        // While the fault is in scope, renames fail, so the write cannot replace steuer.xml.
        ov_test::IoFault fault("rename");
        FormAnswers<kelqOVSteuerForm> form([](kelqOVSteuerForm &f) { return save(f, "2", "01.07.2020", "", "5"); });
        d.onNew();
    }
    EXPECT_EQ(read(file()), before);
    // A failed save emits no steuerChanged. The new row stays in the list as a seventh row.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(d.list()->topLevelItemCount(), 7);
    ASSERT_EQ(rec.seen.size(), 1u);
    ov_test::expectTold(rec.seen[0],
                        std::string("Der neue Steuersatz wurde nicht gespeichert, weil ") + ov_test::kToldEio +
                            "; die gespeicherten Steuersätze sind unverändert; Ihre Änderung steht weiter in der Liste "
                            "und wird mit der nächsten Änderung gespeichert, die gelingt.",
                        "syncXMLData() fails");
    // The box's details name the failed writer.
    EXPECT_NE(ov_test::toldBox(rec.seen[0].text).details.find("ov_xml_steuer_write() fails"), std::string::npos)
        << rec.seen[0].text;
}

// A heading click sorts the percentages by value, the codes by number and
// the dates by date.
TEST_F(SteuerTest, HeadingsSortPercentagesByValue)
{
    writeFixture();
    auto w = window();
    RecordDialogs rec;
    kelqOVSteuer d(&**w);
    ASSERT_TRUE(d.isOk());
    d.show();
    // The header must be shown and exposed before a heading click reaches it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    clickHeading(d.list(), kelqOVSteuer::ColProz);
    auto column = [&d](int c) {
        std::vector<std::string> out;
        for (int i = 0; i < d.list()->topLevelItemCount(); ++i)
            out.push_back(d.list()->topLevelItem(i)->text(c).toStdString());
        return out;
    };
    // Ascending by value puts "7.00" before "10.00", where a string order would put it last.
    const std::vector<std::string> ascending = {"7.00", "10.00", "14.00", "15.00", "16.00", "19.00"};
    const std::vector<std::string> descending(ascending.rbegin(), ascending.rend());
    const std::vector<std::string> first = column(kelqOVSteuer::ColProz);
    // The first click may sort either way. The second click on the same heading must reverse the
    // order.
    EXPECT_TRUE(first == ascending || first == descending) << first[0];
    clickHeading(d.list(), kelqOVSteuer::ColProz);
    EXPECT_EQ(column(kelqOVSteuer::ColProz), first == ascending ? descending : ascending);
    clickHeading(d.list(), kelqOVSteuer::ColValidFrom);
    const std::vector<std::string> dates = column(kelqOVSteuer::ColValidFrom);
    // Sorted as strings, "01.01.2007" would come before "01.04.1998". By date the order differs,
    // and the two 01.07.1983 rows tie.
    const std::vector<std::string> byDate = {"01.01.1968", "01.07.1983", "01.07.1983",
                                             "01.01.1993", "01.04.1998", "01.01.2007"};
    EXPECT_TRUE(dates == byDate || dates == std::vector<std::string>(byDate.rbegin(), byDate.rend()));
    EXPECT_TRUE(rec.seen.empty()) << seenTexts(rec);
    d.hide();
}

} // namespace
