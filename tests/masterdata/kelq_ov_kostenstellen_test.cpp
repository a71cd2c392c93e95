// The cost-centre list and form over a real, encrypted period: order,
// numbers as the file and the splits see them, the use test that keeps a
// split's centre, read-only rules, failures, and the printout (layout as
// data, and one print to PDF read back with pdfinfo and pdftotext).
#include "masterdata/kelq_ov_kostenstellen.h"

#include "support/print_to.h"
#include "datafiles/ov_konten.h"
#include "datafiles/ov_kostenstellen.h"
#include "kelq_ov_masterdata_testutil.h"
#include "masterdata/kelq_ov_kostenstellen_print.h"
#include "support/io_fault.h"
#include "support/shell.h"
#include "ui/kelq_fit.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_push_button.h"

#include <QApplication>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

using ov_test::clickHeading;
using ov_test::FormAnswers;
using ov_test::PrintTo;
using ov_test::RecordDialogs;
using ov_test::rowTexts;
using ov_test::seenTexts;

// A chart row for writeChart and the user test; a null auft leaves the account without AUFT.
struct Account {
    const char *type, *konto, *auft;
};

// Runs over company 4711's period with 4 as the module the read-only rule asks for; file() is the
// period's encrypted centre file.
struct KostenstellenTest : ov_test::MasterdataFixture {
    int modul() const override { return 4; }
    std::string file() const { return periodDir() + "/kostenstellen.xml"; }

    void SetUp() override
    {
        MasterdataFixture::SetUp();
        // The base setup writes company, user and settings first; no centre file exists until a
        // test writes one.
        period();
    }

    // Writes the pairs in the given order, encrypted with the company key; a failed write stops
    // the test with the error stack's text.
    void writeCentres(const std::vector<std::pair<const char *, const char *>> &centres)
    {
        auto k = ov_xml_kostenstellen_new();
        for (const auto &[kst, desc] : centres) {
            auto c = ov_xml_kostenstelle_new();
            c->KST = kst;
            c->DESC = desc;
            k->KOSTENSTELLE_LIST.push_back(std::move(c));
        }
        ASSERT_EQ(ov_xml_kostenstellen_write(k.get(), file(), key(), st.st), 0) << st.text();
    }
    void writeFixture()
    {
        // Stored out of order and with the short number "7", so sorting by value can be seen.
        writeCentres({{"002", "Vertrieb"}, {"7", "Alt"}, {"001", "Verwaltung"}, {"003", "Lager"}});
    }
    // Writes konten.xml into the same period, each account with NZ "00" and the description "Konto
    // " plus its number.
    void writeChart(const std::vector<Account> &accounts)
    {
        auto k = ov_xml_konten_new();
        for (const Account &a : accounts) {
            auto x = ov_xml_konto_new();
            x->TYPE = a.type;
            x->KONTO = a.konto;
            x->KONTO_NZ = "00";
            x->DESC = std::string("Konto ") + a.konto;
            if (a.auft)
                x->AUFT = a.auft;
            k->KONTEN_LIST.push_back(std::move(x));
        }
        ASSERT_EQ(ov_xml_konten_write(k.get(), periodDir() + "/konten.xml", key(), st.st), 0) << st.text();
    }

    // The centres of the file as "KST|DESC", read with the company key.
    std::vector<std::string> fileCentres()
    {
        std::vector<std::string> out;
        auto k = ov_xml_kostenstellen_read(file(), key(), st.st);
        EXPECT_NE(k, nullptr) << st.text();
        if (k)
            for (const auto &c : k->KOSTENSTELLE_LIST)
                out.push_back(*c->KST + "|" + c->DESC.value_or(""));
        return out;
    }

    // Fills the fields as the program would, runs the form's check and returns its result; a null
    // kst leaves the number field as it is, which the change form needs.
    static int save(kelqOVKostenstellenForm &f, const char *kst, const char *desc)
    {
        if (kst)
            ov_test::fill(f.kstField(), kst);
        ov_test::fill(f.descField(), desc);
        f.checkValues();
        return f.result();
    }
};

TEST_F(KostenstellenTest, ListsByNumberAndStoresNewNumbersAsTheSplitsCountThem)
{
    writeFixture();
    auto w = window();
    RecordDialogs rec;
    kelqOVKostenstellen d(&**w, fkn);
    ASSERT_TRUE(d.isOk());
    QSignalSpy changed(&d, &kelqOVKostenstellen::kostenstellenChanged);
    EXPECT_EQ(d.windowTitle().toStdString(), "k.e.l. Ovanta - Kostenstellen");
    // 500 x 300 in the forms' design font, fixed.
    EXPECT_EQ(d.minimumSize(), d.maximumSize());
    EXPECT_EQ(d.size(), QSize(kelq_fitX(&d, 500), kelq_fitY(&d, 300)));
    // Sorted by value, so the stored short "7" comes after "003".
    EXPECT_EQ(rowTexts(d.list(), 2),
              (std::vector<std::string>{"001|Verwaltung", "002|Vertrieb", "003|Lager", "7|Alt"}));
    EXPECT_EQ(d.list()->currentItem(), d.list()->topLevelItem(0));

    // Answers the modal form that onNew opens with this function's result.
    FormAnswers<kelqOVKostenstellenForm> form([](kelqOVKostenstellenForm &f) {
        EXPECT_EQ(f.windowTitle().toStdString(), "k.e.l. Ovanta - Kostenstelle Neu");
        return save(f, "4", "Werkstatt");
    });
    d.onNew();
    EXPECT_TRUE(rec.seen.empty()) << seenTexts(rec);
    EXPECT_EQ(changed.count(), 1);
    // The typed "4" is stored padded to "004" and its row becomes current.
    EXPECT_EQ(d.list()->currentItem()->text(0).toStdString(), "004");
    // The file follows the list's order, so "004" lands before "7".
    EXPECT_EQ(fileCentres(), (std::vector<std::string>{"001|Verwaltung", "002|Vertrieb", "003|Lager", "004|Werkstatt",
                                                       "7|Alt"}));
    // Only the company key opens the file.
    for (const std::string &other : {std::string(), ov_test::newHexKey()}) {
        // Both an empty key and a fresh one fail to read; the error is cleared each time so the
        // next read starts without it.
        EXPECT_EQ(ov_xml_kostenstellen_read(file(), other.c_str(), st.st), nullptr);
        kel_err_clear(st.st);
    }
    // The description never appears in the raw bytes.
    EXPECT_EQ(read(file()).find("Werkstatt"), std::string::npos);
}

TEST_F(KostenstellenTest, FormRefusesZeroAndNumbersEqualInValue)
{
    writeFixture();
    auto w = window();
    RecordDialogs rec;
    kelqOVKostenstellen d(&**w, fkn);
    // Numbers compare by value, so "7", "007" and "01" clash with the stored "7" and "001"; empty
    // and "000" fall outside the range; "10" differs from every stored value.
    const struct {
        const char *kst, *message;
    } cases[] = {
        {"", "Bitte einen Wert von 000 bis 999 eingeben"},
        {"000", "Bitte einen Wert von 000 bis 999 eingeben"},
        {"7", "Dieselbe Kostenstelle existiert bereits"},
        {"007", "Dieselbe Kostenstelle existiert bereits"},
        {"01", "Dieselbe Kostenstelle existiert bereits"},
        {"999", nullptr},
        {"10", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kst);
        rec.seen.clear();
        kelqOVKostenstellenForm f(&**w, &d, 1);
        const int result = save(f, c.kst, "x");
        if (!c.message) {
            EXPECT_EQ(result, 1);
            EXPECT_TRUE(rec.seen.empty()) << seenTexts(rec);
            continue;
        }
        // A refusal returns 0 and shows exactly one message.
        EXPECT_EQ(result, 0);
        ASSERT_EQ(rec.seen.size(), 1u);
        EXPECT_EQ(rec.seen[0].text, c.message);
    }
}

// Keys go where the user's keys go: to the field with the focus. The
// number is full at three digits and moves on, so the fourth digit typed
// belongs to the description; a digit typed into the full number after
// coming back to it is refused with the sentence, never dropped silently.
TEST_F(KostenstellenTest, TheNumberFieldTakesThreeDigitsAndMovesOn)
{
    struct Case {
        const char *what;
        const char *first;   // typed into the empty form
        bool back;           // then a click at the end of the number
        const char *then;    // and typed there
        const char *kst, *desc;
        bool refused;
    } cases[] = {
        {"a letter refused, the fourth digit moves on", "7a1234", false, "", "712", "34", false},
        {"typed on into the description", "001Lager", false, "", "001", "Lager", false},
        {"a digit into the full number", "712", true, "4", "712", "", true},
    };
    writeFixture();
    auto w = window();
    kelqOVKostenstellen d(&**w, fkn);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RecordDialogs rec;
        kelqOVKostenstellenForm f(&**w, &d, 1);
        // The form must be shown and active for the key clicks to reach its focused field.
        ASSERT_TRUE(kelq_test::showActive(f));
        f.kstField()->setFocus();
        auto type = [](const char *keys) {
            for (const char *k = keys; *k; ++k)
                QTest::keyClick(QApplication::focusWidget(), *k);
        };
        type(c.first);
        if (c.back) {
            // A click near the right edge brings the focus back to the number field.
            QTest::mouseClick(f.kstField(), Qt::LeftButton, Qt::NoModifier,
                              QPoint(f.kstField()->width() - 4, f.kstField()->height() / 2));
            ASSERT_EQ(QApplication::focusWidget(), f.kstField());
            // The cursor goes behind the last digit, so the typed key would be a fourth character.
            f.kstField()->end(false);
            type(c.then);
        }
        EXPECT_EQ(f.kstField()->fieldVal().toStdString(), c.kst);
        EXPECT_EQ(f.descField()->fieldVal().toStdString(), c.desc);
        if (c.refused) {
            ASSERT_EQ(rec.seen.size(), 1u) << "the key was dropped without a word";
            EXPECT_EQ(rec.seen[0].text, "Die Eingabe ist zu lang und wurde nicht übernommen: das Feld nimmt "
                                        "höchstens 3 Zeichen auf.");
        } else {
            EXPECT_TRUE(rec.seen.empty()) << seenTexts(rec);
        }
        // Closes the form before the next case opens a new one on the same list.
        f.reject();
    }
}

TEST_F(KostenstellenTest, ChangeKeepsAStoredShortNumber)
{
    writeFixture();
    auto w = window();
    RecordDialogs rec;
    kelqOVKostenstellen d(&**w, fkn);
    QSignalSpy changed(&d, &kelqOVKostenstellen::kostenstellenChanged);
    // Row 3 is the short "7", last in the value-sorted list.
    d.list()->setCurrentItem(d.list()->topLevelItem(3));
    FormAnswers<kelqOVKostenstellenForm> form([](kelqOVKostenstellenForm &f) {
        EXPECT_EQ(f.windowTitle().toStdString(), "k.e.l. Ovanta - Kostenstelle ändern");
        // On change the number shows as stored, unpadded, cannot be edited, and the focus starts
        // in the description.
        EXPECT_EQ(f.kstField()->fieldVal().toStdString(), "7");
        EXPECT_FALSE(f.kstField()->isEnabled());
        EXPECT_EQ(f.focusWidget(), f.descField());
        return save(f, nullptr, "Altbestand");
    });
    d.onChange();
    EXPECT_TRUE(rec.seen.empty()) << seenTexts(rec);
    EXPECT_EQ(changed.count(), 1);
    // The stored "7" keeps its short form; only its description changes.
    EXPECT_EQ(fileCentres(), (std::vector<std::string>{"001|Verwaltung", "002|Vertrieb", "003|Lager", "7|Altbestand"}));
}

TEST(KostenstelleUser, NamesTheLastAccountWhoseSplitUsesTheNumber)
{
    auto chart = ov_xml_konten_new();
    for (const Account &a : std::vector<Account>{{"Sachkonto", "1200", " 007/050 001/050"},
                                                 {"Sachkonto", "8400", " 007/100"},
                                                 {"Kunde", "0002", " 002/100"},
                                                 {"Sachkonto", "4210", "  012/030   "},
                                                 {"Sachkonto", "1000", nullptr},
                                                 {"Lieferant", "0009", " 5/50"}}) {
        auto x = ov_xml_konto_new();
        x->TYPE = a.type;
        x->KONTO = a.konto;
        if (a.auft)
            x->AUFT = a.auft;
        chart->KONTEN_LIST.push_back(std::move(x));
    }
    // The digit put before an account's number by type: Kunde 4, Lieferant 6, any other type, or
    // none, 0.
    const std::function<int(const char *)> digit = [](const char *type) {
        const std::string t = type ? type : "";
        return t == "Kunde" ? 4 : t == "Lieferant" ? 6 : 0;
    };
    // Every pair of a split is matched by value, blanks around it ignored, and the last matching
    // account wins: "007" and "7" give 8400 though 1200 also uses it. The digit comes first, so
    // Kunde 0002 gives 40002 and Lieferant 0009 with " 5/50" gives 60009 for "005".
    const struct {
        const char *kst;
        std::optional<int> user;
    } cases[] = {
        {"007", 8400}, {"7", 8400},      {"001", 1200}, {"002", 40002}, {"012", 4210},
        {"005", 60009}, {"003", std::nullopt}, {"010", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kst);
        EXPECT_EQ(kelq_ovKostenstelleUser(chart.get(), c.kst, digit), c.user);
    }
    // Without a chart no account uses any centre.
    EXPECT_EQ(kelq_ovKostenstelleUser(nullptr, "007", digit), std::nullopt);
}

TEST_F(KostenstellenTest, ACentreInAnAccountsSplitStays)
{
    writeFixture();
    writeChart({{"Sachkonto", "1200", " 007/050 001/050"},
                {"Sachkonto", "8400", " 007/100"},
                {"Kunde", "0002", " 002/100"}});
    auto w = window();
    RecordDialogs rec;
    kelqOVKostenstellen d(&**w, fkn);
    QSignalSpy changed(&d, &kelqOVKostenstellen::kostenstellenChanged);
    const std::string before = read(file());
    // Rows 3, 1 and 0 hold "7", "002" and "001", all in some split; the message shows the account
    // as five digits, type digit first, so Sachkonto 8400 reads "08400".
    for (const auto &[row, account] : {std::pair{3, "08400"}, std::pair{1, "40002"}, std::pair{0, "01200"}}) {
        rec.seen.clear();
        d.list()->setCurrentItem(d.list()->topLevelItem(row));
        d.onDelete();
        ASSERT_EQ(rec.seen.size(), 1u);
        EXPECT_EQ(rec.seen[0].text,
                  std::string("Löschen nicht möglich.<br>Kostenstelle ist in Verwendung bei Aufteilung von Konto: ") +
                      account);
    }
    // Refused deletes leave the file byte for byte and the list at four rows.
    EXPECT_EQ(read(file()), before);
    EXPECT_EQ(d.list()->topLevelItemCount(), 4);

    rec.seen.clear();
    d.list()->setCurrentItem(d.list()->topLevelItem(2));
    // Row 2 is "003", used by no account; answering the question with KELQ_ASK_B2 leaves the file
    // alone, KELQ_ASK_B3 deletes.
    rec.answers = {KELQ_ASK_B2};
    d.onDelete();
    EXPECT_EQ(read(file()), before);
    rec.answers = {KELQ_ASK_B3};
    d.onDelete();
    // Each try asked before acting, and only the delete that went through reports a change.
    ASSERT_EQ(rec.seen.size(), 2u);
    EXPECT_EQ(rec.seen[0].text, "Kostenstelle löschen?");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(fileCentres(), (std::vector<std::string>{"001|Verwaltung", "002|Vertrieb", "7|Alt"}));
}

TEST_F(KostenstellenTest, ReadOnlyListsStillPrint)
{
    // Each lock case both with and without a centre file.
    for (bool withFile : {true, false}) {
        for (const ov_test::LockCase &c : ov_test::lockCases()) {
            SCOPED_TRACE(std::string(c.what) + (withFile ? " with file" : " without file"));
            // Removed first because a previous round may have left one and apply() rewrites the
            // period.
            std::filesystem::remove(file());
            apply(c);
            if (withFile)
                writeFixture();
            auto w = window();
            RecordDialogs rec;
            kelqOVKostenstellen d(&**w, fkn);
            // Without a centre file the list counts as editable whatever the lock; change and
            // delete also need a row.
            const bool editable = c.editable || !withFile;
            EXPECT_EQ(d.newButton()->isEnabled(), editable);
            EXPECT_EQ(d.changeButton()->isEnabled(), editable && withFile);
            EXPECT_EQ(d.deleteButton()->isEnabled(), editable && withFile);
            EXPECT_TRUE(d.printButton()->isEnabled());
            EXPECT_TRUE(d.quitButton()->isEnabled());
            EXPECT_EQ(d.list()->topLevelItemCount(), withFile ? 4 : 0);
            FormAnswers<kelqOVKostenstellenForm> form([](kelqOVKostenstellenForm &) { return 0; });
            // Activating the first row opens the form only on an editable list that has rows.
            if (QTreeWidgetItem *row = d.list()->topLevelItem(0))
                emit d.list()->itemActivated(row, 0);
            EXPECT_EQ(form.runs, withFile && editable ? 1 : 0);
            EXPECT_TRUE(rec.seen.empty()) << seenTexts(rec);
        }
    }
}

TEST_F(KostenstellenTest, UnreadableFileIsReportedAndNeverWrittenOver)
{
    // Writes the broken text at the file's path relative to the temporary directory.
    tmp.write(file().substr(tmp.path().size() + 1), "<kaputt");
    auto w = window();
    RecordDialogs rec;
    kelqOVKostenstellen d(&**w, fkn);
    ASSERT_TRUE(d.isOk());
    // The list still constructs and reports the read failure once, naming its init() and the
    // failing read.
    ASSERT_EQ(rec.seen.size(), 1u);
    ov_test::expectFailure(rec.seen[0], "kelqOVKostenstellen::init()", "kelq_ov_kostenstellen.cpp",
                           "ov_xml_kostenstellen_read() fails");
    // exec() then returns 0 without showing the dialog, and the broken file is left as it was.
    EXPECT_EQ(ov_test::execUnshown(d), 0);
    EXPECT_EQ(read(file()), "<kaputt");
}

TEST_F(KostenstellenTest, FailedWriteKeepsTheOldFileAndTheRow)
{
    writeFixture();
    auto w = window();
    RecordDialogs rec;
    kelqOVKostenstellen d(&**w, fkn);
    const std::string before = read(file());
    {
        // The rename that replaces the file fails for the length of this block.
        ov_test::IoFault fault("rename");
        FormAnswers<kelqOVKostenstellenForm> form([](kelqOVKostenstellenForm &f) { return save(f, "9", "Neu"); });
        d.onNew();
    }
    EXPECT_EQ(read(file()), before);
    // The old file stays, yet the new row stays in the list too, five rows in all, to be saved
    // with the next change that succeeds.
    EXPECT_EQ(d.list()->topLevelItemCount(), 5);
    ASSERT_EQ(rec.seen.size(), 1u);
    ov_test::expectTold(rec.seen[0],
                        std::string("Die neue Kostenstelle wurde nicht gespeichert, weil ") + ov_test::kToldEio +
                            "; die gespeicherten Kostenstellen sind unverändert; Ihre Änderung steht weiter in der "
                            "Liste und wird mit der nächsten Änderung gespeichert, die gelingt.",
                        "syncXMLData() fails");
}

// ---- printout ----

std::vector<std::pair<std::string, std::string>> centres(int n)
{
    std::vector<std::pair<std::string, std::string>> rows;
    // Numbers 001 to n, padded to three digits, each named "Stelle" and its number.
    for (int i = 1; i <= n; ++i)
        rows.emplace_back(kel_format("%03d", i), "Stelle " + std::to_string(i));
    return rows;
}

TEST(KostenstellenPrint, PagesHoldFortySevenRowsUnderTheirTitles)
{
    // No rows give no pages.
    EXPECT_TRUE(kelq_ovKostenstellenPages({}, 4711).empty());
    const auto one = kelq_ovKostenstellenPages(centres(47), 4711);
    ASSERT_EQ(one.size(), 1u);
    // A page holds a title, two headings and a number and a name per row: 3 + 2 * 47 = 97 texts.
    ASSERT_EQ(one[0].size(), 3u + 2 * 47);
    const kelqOVKstPrintText &title = one[0][0];
    // The company number is padded to six digits in the title.
    EXPECT_EQ(title.text, "Kostenstellen 004711");
    EXPECT_EQ((std::vector<int>{title.x, title.y, title.w, title.h}), (std::vector<int>{20, 10, 530, 22}));
    EXPECT_EQ(title.align, int(Qt::AlignHCenter | Qt::AlignVCenter));
    EXPECT_EQ(one[0][1].text, "KST");
    EXPECT_EQ((std::vector<int>{one[0][1].x, one[0][1].y, one[0][1].w}), (std::vector<int>{20, 30, 80}));
    EXPECT_EQ(one[0][2].text, "Bezeichnung");
    EXPECT_EQ((std::vector<int>{one[0][2].x, one[0][2].y, one[0][2].w}), (std::vector<int>{100, 30, 530}));
    EXPECT_EQ(one[0][1].align, int(Qt::AlignLeft | Qt::AlignTop));
    const kelqOVKstPrintText &last = one[0][3 + 2 * 46];
    EXPECT_EQ(last.text, "047");
    // Rows step by 16 from y 50, so row 47 sits at 50 + 16 * 46 = 786.
    EXPECT_EQ((std::vector<int>{last.x, last.y, last.w}), (std::vector<int>{20, 786, 80}));
    EXPECT_EQ(one[0].back().text, "Stelle 47");
    EXPECT_EQ(one[0].back().x, 100);

    const auto two = kelq_ovKostenstellenPages(centres(48), 4711);
    ASSERT_EQ(two.size(), 2u);
    ASSERT_EQ(two[1].size(), 5u);
    EXPECT_EQ(two[1][0].text, "Kostenstellen 004711");
    EXPECT_EQ(two[1][3].text, "048");
    // Row 48 opens page two at the first row's y, 50, behind the repeated title and headings.
    EXPECT_EQ(two[1][3].y, 50);

    // A full last page gets no empty page behind it.
    EXPECT_EQ(kelq_ovKostenstellenPages(centres(94), 4711).size(), 2u);
    // 95 rows need a third page for the last one.
    EXPECT_EQ(kelq_ovKostenstellenPages(centres(95), 4711).size(), 3u);
    // Both values match the given height divided by 842: 1123 / 842 gives 1.333729.
    EXPECT_DOUBLE_EQ(kelq_ovKstPrintScale(842), 1.0);
    EXPECT_DOUBLE_EQ(kelq_ovKstPrintScale(1123), 1.333729);
}

TEST_F(KostenstellenTest, PrintsEveryRowToTheChosenPrinter)
{
    auto k = ov_xml_kostenstellen_new();
    for (const auto &[kst, desc] : centres(50)) {
        auto c = ov_xml_kostenstelle_new();
        c->KST = kst;
        // The fiftieth name carries an umlaut and an ampersand, checked in the PDF text below.
        c->DESC = desc == "Stelle 50" ? "Fünfzig & Co" : desc;
        k->KOSTENSTELLE_LIST.push_back(std::move(c));
    }
    ASSERT_EQ(ov_xml_kostenstellen_write(k.get(), file(), key(), st.st), 0) << st.text();
    auto w = window();
    RecordDialogs rec;
    kelqOVKostenstellen d(&**w, fkn);
    const std::string pdf = tmp.file("kst.pdf");
    {
        // A cancelled printer dialog is asked once, with the list as its parent, and leaves no
        // file.
        PrintTo cancelled(pdf, false);
        d.onPrint();
        EXPECT_EQ(cancelled.asked, 1);
        EXPECT_EQ(cancelled.parent, &d);
    }
    EXPECT_FALSE(std::filesystem::exists(pdf));
    PrintTo print(pdf, true);
    d.onPrint();
    ASSERT_TRUE(std::filesystem::exists(pdf));
    const std::string info = ov_test::shell_out("pdfinfo " + ov_test::shell_quote(pdf));
    // 50 rows need two pages at 47 rows each.
    EXPECT_NE(info.find("\nPages:           2\n"), std::string::npos) << info;
    const std::string text = ov_test::shell_out("pdftotext -layout " + ov_test::shell_quote(pdf) + " -");
    for (const char *s : {"Kostenstellen 004711", "KST", "Bezeichnung", "001", "Stelle 1", "047", "Fünfzig & Co"})
        EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
    // Page two starts with the titles again.
    const std::string second = text.substr(text.find('\f') + 1);
    // pdftotext separates pages with a form feed, so this is page two, whose title must come
    // before row 048.
    EXPECT_NE(second.find("Kostenstellen 004711"), std::string::npos) << second;
    EXPECT_LT(second.find("Kostenstellen 004711"), second.find("048"));
    EXPECT_TRUE(rec.seen.empty()) << seenTexts(rec);
}

TEST_F(KostenstellenTest, AnEmptyListPrintsNothing)
{
    auto w = window();
    kelqOVKostenstellen d(&**w, fkn);
    PrintTo print(tmp.file("kst.pdf"), true);
    d.onPrint();
    // With no rows the printer is never asked for.
    EXPECT_EQ(print.asked, 0);
}

// A heading click sorts names as text and numbers by value: "2 Lager"
// before "10 Lager" only where the number column is sorted.
TEST_F(KostenstellenTest, HeadingsSortNamesAsTextAndNumbersByValue)
{
    writeCentres({{"010", "2 Lager"}, {"2", "10 Lager"}, {"001", "Zentrale"}, {"007", "büro"}, {"003", "Akten"}});
    auto w = window();
    RecordDialogs rec;
    kelqOVKostenstellen d(&**w, fkn);
    ASSERT_TRUE(d.isOk());
    // Shown so the heading clicks land on a visible header.
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    clickHeading(d.list(), kelqOVKostenstellen::ColDesc);
    // The first click sorts names ascending as text: "10 Lager" before "2 Lager", and lowercase
    // "büro" between "Akten" and "Zentrale".
    EXPECT_EQ(rowTexts(d.list(), 2), (std::vector<std::string>{"2|10 Lager", "010|2 Lager", "003|Akten", "007|büro",
                                                               "001|Zentrale"}));
    clickHeading(d.list(), kelqOVKostenstellen::ColDesc);
    // A second click on the same heading reverses the order.
    EXPECT_EQ(rowTexts(d.list(), 2), (std::vector<std::string>{"001|Zentrale", "007|büro", "003|Akten", "010|2 Lager",
                                                               "2|10 Lager"}));
    clickHeading(d.list(), kelqOVKostenstellen::ColKst);
    // The number column sorts by value, so "2" falls between "001" and "003".
    EXPECT_EQ(rowTexts(d.list(), 1), (std::vector<std::string>{"001", "2", "003", "007", "010"}));
    EXPECT_TRUE(rec.seen.empty()) << seenTexts(rec);
    d.hide();
}

} // namespace
