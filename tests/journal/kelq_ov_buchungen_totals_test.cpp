// The journal's totals panel as the window shows it: sums, saldo, opening
// and closing balance of an account's journal with its running balance,
// the period's totals from the file, and the opening balance gathered from
// the earlier periods of the fiscal year.
#include "ov_journal_fixture.h"

#include "journal/ov_journal_document.h"
#include "journal/ov_journal_totals.h"
#include "support/kelq_geometry_walk.h"

#include <QLabel>

#include <map>

namespace {

using ov_test::booking;
using ov_test::JournalFixture;

// Adds account 1600 "Darlehen" with "S P T" to the chart; the constructor runs before each test
// body calls build(), so every test here has this journal beside Bank.
struct JournalPanel : JournalFixture {
    JournalPanel()
    {
        chart.push_back({"Sachkonto", "1600", "Darlehen", "1", "S P T"});
    }

    // Gives a chart account of the fixture its opening balance.
    void setAb(const std::string &konto, const std::string &ab)
    {
        auto k = ov_xml_konten_read(dir + "/konten.xml", key.c_str(), stack.st);
        ASSERT_TRUE(k) << stack.text();
        for (auto &a : k->KONTEN_LIST)
            if (a->KONTO == konto)
                a->AB = ab;
        ASSERT_EQ(ov_xml_konten_write(k.get(), dir + "/konten.xml", key.c_str(), stack.st), 0) << stack.text();
    }

    // Sets GJ on the company record in firma.xml, read and written with the fixture's key like
    // setAb.
    void setGj(const std::string &gj)
    {
        auto f = ov_xml_firma_read(dir + "/firma.xml", key.c_str(), stack.st);
        ASSERT_TRUE(f) << stack.text();
        f->FIRMA->GJ = gj;
        ASSERT_EQ(ov_xml_firma_write(f.get(), dir + "/firma.xml", key.c_str(), stack.st), 0) << stack.text();
    }

    // buchungen.xml of another period directory of the company, holding
    // only SUMME records {journal, SOLL, HABEN}; written under fileKey.
    void writeSummen(const std::string &period, const std::vector<std::array<const char *, 3>> &summen,
                     const std::string &fileKey = {})
    {
        // Period directories sit under spool/123456/<period>; an empty fileKey falls back to the
        // fixture's key.
        const std::string d = tmp.path() + "/spool/123456/" + period;
        std::filesystem::create_directories(d);
        auto doc = ov_xml_buchungen_new();
        for (const auto &[konto, soll, haben] : summen) {
            auto s = ov_xml_summe_new();
            s->KONTO = konto;
            s->SOLL = soll;
            s->HABEN = haben;
            doc->SUMMEN_LIST.push_back(std::move(s));
        }
        ASSERT_EQ(ov_xml_buchungen_write(doc.get(), d + "/buchungen.xml", (fileKey.empty() ? key : fileKey).c_str(),
                                         stack.st),
                  0)
            << stack.text();
    }

    // The ten panel labels' texts, index 0 to 9, in order.
    std::vector<std::string> labels() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < 10; ++i)
            out.push_back(journal->totalLabel(i)->text().toStdString());
        return out;
    }

    // One column's text for every row, the trailing entry row included.
    std::vector<std::string> column(int c) const
    {
        std::vector<std::string> out;
        for (int i = 0; i < journal->list()->topLevelItemCount(); ++i)
            out.push_back(journal->list()->topLevelItem(i)->text(c).toStdString());
        return out;
    }
};

TEST_F(JournalPanel, AccountJournalsShowBalancesByTheirSideAndARunningBalance)
{
    build();
    setAb("1200", "1000.00");
    setAb("1600", "2000.00");
    std::vector<std::unique_ptr<ov_xml_buchung>> list;
    list.push_back(booking("01200", 1, "03.05.2015", "01200", "H", "500.00", "40001"));
    list.push_back(booking("01200", 2, "10.05.2015", "01200", "S", "200.00", "40001"));
    list.push_back(booking("01200", 3, "10.05.2015", "01200", "S", "50.00", "40001"));
    list.push_back(booking("01600", 4, "04.05.2015", "01600", "H", "300.00", "40001"));
    list.push_back(booking("01600", 5, "05.05.2015", "01600", "S", "800.00", "40001"));
    writeBookings(std::move(list));
    ASSERT_TRUE(open());
    // Bank, AB 1000: the balance runs 1000 + 500 = 1500, − 200 = 1300, − 50 = 1250, and the entry
    // row repeats 1250; labels 0–2 are 500, 250 and 250S; label 5 is AB plus label 0 (1000 + 500),
    // label 6 the closing 1250 plus label 1 (1250 + 250). Darlehen: 2000 − 300 = 1700, + 800 =
    // 2500; label 5 is 2300 and label 6 is 3300.
    const struct {
        const char *journal;
        std::vector<std::string> labels, balance;
    } cases[] = {
        {"01200/Bank",
         {"500.00", "250.00", "250.00S", "1000.00", "1250.00", "1500.00", "1500.00", "", "", ""},
         {"1500.00", "1300.00", "1250.00", "1250.00"}},
        // A liability: Haben raises the balance; line 3 does not balance.
        {"01600/Darlehen",
         {"300.00", "800.00", "500.00H", "2000.00", "2500.00", "2300.00", "3300.00", "", "", ""},
         {"1700.00", "2500.00", "2500.00"}},
    };
    // Each choose() redraws the panel and the column, and no case may raise a message.
    for (const auto &c : cases) {
        choose(c.journal);
        EXPECT_EQ(labels(), c.labels) << c.journal;
        EXPECT_EQ(column(OVJ_COL_SALDO), c.balance) << c.journal;
        EXPECT_EQ(seenTexts(), "");
    }
    // A booking committed before the others moves every balance after it.
    choose("01200/Bank");
    // Day 01 with 1000 typed gives 10.00; the new booking, key 00000006 after Darlehen's 4 and 5,
    // comes first and every balance rises by 10: 1010, 1510, 1310, 1260.
    typeBooking("01", "1000", "0001", "Vorher");
    EXPECT_EQ(column(OVJ_COL_KEY).front(), "01200/00000006");
    // The new entry row comes after the panel was drawn.
    EXPECT_EQ(column(OVJ_COL_SALDO), (std::vector<std::string>{"1010.00", "1510.00", "1310.00", "1260.00", ""}));
    EXPECT_EQ(journal->totalLabel(OVJ_TOT_EB)->text(), "1260.00");

    // A booking committed while the list is sorted by Soll, out of date
    // order: the balances still run by date.
    journal->sortAction(5)->trigger();
    ASSERT_EQ(column(OVJ_COL_KEY).front(), "01200/00000002");
    // The amount 100 gives 1.00 on day 05; by date the balances run 6: 1010, 1: 1510, new 8: 1511,
    // 2: 1311, 3: 1261, so keys are matched through a map rather than by row order.
    typeBooking("05", "100", "0001", "Dazwischen");
    std::map<std::string, std::string> byKey;
    const auto keys = column(OVJ_COL_KEY), balances = column(OVJ_COL_SALDO);
    ASSERT_EQ(keys.size(), 6u);
    EXPECT_EQ(keys.back(), "Z/99999999");
    for (size_t i = 0; i + 1 < keys.size(); ++i)
        byKey[keys[i]] = balances[i];
    EXPECT_EQ(byKey, (std::map<std::string, std::string>{{"01200/00000001", "1510.00"},
                                                         {"01200/00000002", "1311.00"},
                                                         {"01200/00000003", "1261.00"},
                                                         {"01200/00000006", "1010.00"},
                                                         {"01200/00000008", "1511.00"}}));
    EXPECT_EQ(journal->totalLabel(OVJ_TOT_EB)->text(), "1261.00");
}

TEST_F(JournalPanel, PeriodTotalsComeFromTheFileAndStayOutOfTheAlleViews)
{
    build();
    auto doc = ov_xml_buchungen_new();
    doc->BUCHUNGEN_LIST.push_back(booking("Kunden", 1, "03.05.2015", "40001", "H", "10.00", "08400"));
    doc->BUCHUNGEN_LIST.push_back(booking("Kunden", 2, "04.05.2015", "40001", "S", "25.50", "08400"));
    doc->SOLL_TOTAL = "1234.50";
    doc->HABEN_TOTAL = "1000.00";
    ASSERT_EQ(ov_xml_buchungen_write(doc.get(), bookingsFile(), key.c_str(), stack.st), 0) << stack.text();
    ASSERT_TRUE(open());
    // Labels 7–9 come from the file's totals, 1234.50 − 1000.00 = 234.50S, even in Bank, which has
    // no rows of its own.
    EXPECT_EQ(labels(), (std::vector<std::string>{"", "", "", "", "", "", "", "1234.50", "1000.00", "234.50S"}))
        << "an account journal without rows";
    choose("Kunden");
    // Kunden's labels 0–2 come from its two rows: 25.50 − 10.00 = 15.50H.
    EXPECT_EQ(labels(),
              (std::vector<std::string>{"10.00", "25.50", "15.50H", "", "", "", "", "1234.50", "1000.00", "234.50S"}));
    choose("Alle Buchungen (Monat)");
    // The "Alle Buchungen" views leave the period labels 7–9 empty.
    EXPECT_EQ(labels(), (std::vector<std::string>{"10.00", "25.50", "15.50H", "", "", "", "", "", "", ""}));

    // A file changed behind the window's back is read again.
    doc->SOLL_TOTAL = "5.00";
    // HABEN_TOTAL carries a trailing " EUR", and the difference still comes out as 7.50 − 5.00 =
    // 2.50H.
    doc->HABEN_TOTAL = "7.50 EUR";
    ASSERT_EQ(ov_xml_buchungen_write(doc.get(), bookingsFile(), key.c_str(), stack.st), 0) << stack.text();
    choose("Kunden");
    EXPECT_EQ(journal->totalLabel(OVJ_TOT_PERIOD_DIFF)->text(), "2.50H");
    // An unreadable one leaves line 4 empty after the report.
    tmp.write("spool/123456/20150500/buchungen.xml", "damaged");
    // onTotal() rereads the damaged file, empties labels 7–9 and reports once with "computeTotal()
    // fails" in the stack.
    journal->onTotal();
    EXPECT_EQ(labels(), (std::vector<std::string>{"10.00", "25.50", "15.50H", "", "", "", "", "", "", ""}));
    ASSERT_EQ(dialogs->seen.size(), 1u);
    EXPECT_NE(dialogs->seen[0].stack.find("computeTotal() fails"), std::string::npos);
}

TEST_F(JournalPanel, WithoutAFileThereAreNoPeriodTotals)
{
    // With no bookings file all ten labels are empty and the entry row alone shows a balance of
    // 0.00.
    ASSERT_TRUE(open());
    EXPECT_EQ(labels(), std::vector<std::string>(10));
    EXPECT_EQ(column(OVJ_COL_SALDO), std::vector<std::string>{"0.00"});
    // An empty period shows its real counts.
    EXPECT_EQ(journal->countLabel()->text(), "0");
    EXPECT_EQ(journal->uncheckedLabel()->text(), "0");
}

// The panel against the file: the sums the journal's writer puts into
// "buchungen.xml" (SOLL_TOTAL, HABEN_TOTAL) and the list's own figures are
// the same cents, and a balanced journal shows no balance at all.
TEST_F(JournalPanel, BalancedJournalsShowNoBalanceAndTheFilesSums)
{
    struct Case {
        const char *name;
        std::vector<std::pair<const char *, const char *>> amounts; // SH, BETRAG
    };
    // 1000 × 12,345,678.91 is exactly 12,345,678,910.00; the 666 triples 0.10 + 0.20 against 0.30
    // must add up to exactly zero; the imported texts balance when each is taken to cents rounded
    // half up and "12,50" as 12.50: 1.01 + 2.68 + 12.50 = 16.19.
    std::vector<Case> cases = {
        {"1,000 x 12,345,678.91 against one 12,345,678,910.00", {}},
        {"2,000 bookings of 0.10 and 0.20 against 0.30", {}},
        {"imported texts", {{"H", "1.005"}, {"H", "2.675"}, {"H", "12,50"}, {"S", "16.19"}}},
    };
    cases[0].amounts.assign(1000, {"H", "12345678.91"});
    cases[0].amounts.push_back({"S", "12345678910.00"});
    for (int i = 0; i < 666; ++i) {
        cases[1].amounts.push_back({"H", "0.10"});
        cases[1].amounts.push_back({"H", "0.20"});
        cases[1].amounts.push_back({"S", "0.30"});
    }
    build();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = ov_xml_buchungen_new();
        int seq = 0;
        for (const auto &[sh, betrag] : c.amounts)
            doc->BUCHUNGEN_LIST.push_back(booking("01200", ++seq, "15.05.2015", "01200", sh, betrag, "40001"));
        // Fills the document's SOLL_TOTAL and HABEN_TOTAL, which the checks below read back.
        ov_journalComputeSums(*doc);
        ASSERT_EQ(ov_xml_buchungen_write(doc.get(), bookingsFile(), key.c_str(), stack.st), 0) << stack.text();
        ASSERT_TRUE(open());
        ASSERT_EQ(journal->journalText(), "01200/Bank");
        for (int i : {OVJ_TOT_SALDO, OVJ_TOT_AB, OVJ_TOT_EB, OVJ_TOT_PERIOD_DIFF})
            EXPECT_EQ(journal->totalLabel(i)->text(), "") << i;
        // The panel's Soll label shows the file's HABEN_TOTAL and its Haben label the file's
        // SOLL_TOTAL, while labels 7 and 8 show them unswapped.
        EXPECT_EQ(journal->totalLabel(OVJ_TOT_SOLL)->text(), QString::fromStdString(*doc->HABEN_TOTAL));
        EXPECT_EQ(journal->totalLabel(OVJ_TOT_HABEN)->text(), QString::fromStdString(*doc->SOLL_TOTAL));
        EXPECT_EQ(journal->totalLabel(OVJ_TOT_PERIOD_SOLL)->text(), QString::fromStdString(*doc->SOLL_TOTAL));
        EXPECT_EQ(journal->totalLabel(OVJ_TOT_PERIOD_HABEN)->text(), QString::fromStdString(*doc->HABEN_TOTAL));
        EXPECT_EQ(column(OVJ_COL_SALDO).back(), "0.00") << "the running balance ends at 0.00, never -0.00";
        for (const std::string &b : column(OVJ_COL_SALDO))
            EXPECT_NE(b, "-0.00");
        // Each case deletes the journal and the main window so the next one opens on the file just
        // written.
        journal->hide();
        delete journal.data();
        window.reset();
    }
}

// Figures beyond the cells' width: the cells grow, nothing is cut; a
// figure that still finds no room shows that it lost digits ("…") and
// keeps them in its tool tip.
TEST_F(JournalPanel, EveryFigureIsShownWholeAtEverySize)
{
    build();
    auto doc = ov_xml_buchungen_new();
    doc->BUCHUNGEN_LIST.push_back(booking("01200", 1, "03.05.2015", "01200", "H", "99999999999.99", "40001"));
    doc->BUCHUNGEN_LIST.push_back(booking("01200", 2, "04.05.2015", "01200", "H", "1666.20", "40001"));
    doc->BUCHUNGEN_LIST.push_back(booking("01200", 3, "05.05.2015", "01200", "S", "3182.40", "40001"));
    ov_journalComputeSums(*doc);
    ASSERT_EQ(ov_xml_buchungen_write(doc.get(), bookingsFile(), key.c_str(), stack.st), 0) << stack.text();
    // Bank: 99,999,999,999.99 + 1,666.20 = 100,000,001,666.19 against 3,182.40 leaves
    // 99,999,998,483.79S; with no AB label 3 is empty, label 5 equals label 0, and label 6 is
    // 99,999,998,483.79 + 3,182.40.
    const std::vector<std::string> bank = {"100000001666.19", "3182.40",         "99999998483.79S", "",
                                           "99999998483.79",  "100000001666.19", "100000001666.19", "3182.40",
                                           "100000001666.19", "99999998483.79H"};
    // Kunden has no rows of its own, so only the file's labels 7–9 are filled.
    const std::vector<std::string> kunden = {"", "", "", "", "", "", "", "3182.40", "100000001666.19",
                                             "99999998483.79H"};
    auto whole = [this](const std::vector<std::string> &want) {
        EXPECT_EQ(labels(), want);
        for (int i = 0; i < 10; ++i) {
            const QLabel *l = journal->totalLabel(i);
            // Each label's size hint fits its width and no tool tip is set, so nothing was elided.
            EXPECT_LE(l->sizeHint().width(), l->width()) << l->text().toStdString();
            EXPECT_TRUE(l->toolTip().isEmpty()) << "not elided: " << l->toolTip().toStdString();
        }
        // Cells of one line stand side by side, and no figure on a caption.
        EXPECT_LE(journal->totalLabel(0)->geometry().right(), journal->totalLabel(1)->geometry().left());
        EXPECT_LE(journal->totalLabel(1)->geometry().right(), journal->totalLabel(2)->geometry().left());
        EXPECT_LE(journal->totalLabel(7)->geometry().right(), journal->totalLabel(8)->geometry().left());
        EXPECT_LE(journal->totalLabel(8)->geometry().right(), journal->totalLabel(9)->geometry().left());
        // geometryFaults covers the whole window; only faults naming lowerPanel fail this test.
        for (const std::string &f : kelq_test::geometryFaults(*journal))
            if (f.find("lowerPanel") != std::string::npos)
                ADD_FAILURE() << f;
    };
    for (int points : {8, 12}) {
        SCOPED_TRACE(points);
        kelq_test::FontSize size(points);
        ASSERT_TRUE(open());
        kelq_test::settle();
        whole(bank);
        // With the counter-booking button shown beside them.
        choose("Kunden");
        kelq_test::settle();
        // Kunden shows the counter-booking button beside the panel, which leaves the labels less
        // room.
        EXPECT_TRUE(journal->gegenButton()->isVisible());
        whole(kunden);
        journal->hide();
        delete journal.data();
        window.reset();
    }

    // An opening balance near the end of the range: whole where it fits,
    // else marked and in the tool tip; never cut without a sign.
    setAb("1200", "-92233720368547758.07");
    for (int points : {8, 12}) {
        SCOPED_TRACE(points);
        kelq_test::FontSize size(points);
        ASSERT_TRUE(open());
        kelq_test::settle();
        const QLabel *ab = journal->totalLabel(OVJ_TOT_AB);
        EXPECT_LE(ab->sizeHint().width(), ab->width());
        // Either the whole figure fits, or the label starts with "…" and the tool tip holds the
        // whole figure, ending in the label's visible digits.
        if (ab->toolTip().isEmpty()) {
            EXPECT_EQ(ab->text(), "-92233720368547758.07");
        } else {
            EXPECT_EQ(ab->toolTip(), "-92233720368547758.07");
            EXPECT_TRUE(ab->text().startsWith(QStringLiteral("…"))) << ab->text().toStdString();
            EXPECT_TRUE(ab->toolTip().endsWith(ab->text().mid(1)));
        }
        journal->hide();
        delete journal.data();
        window.reset();
    }
}

// For the May 2015 journal: Bank 1000 − 100 + 400 (January) − 50 + 0 (February) = 1250, Darlehen
// 1000 + 100 − 400 + 50 = 750; December 2014 and June 2015 are not added.
TEST_F(JournalPanel, TheOpeningBalanceAddsTheEarlierPeriodsOfTheCalendarYear)
{
    build();
    setAb("1200", "1000.00");
    setAb("1600", "1000.00");
    const std::vector<std::array<const char *, 3>> jan = {{"01200", "100.00", "400.00"}, {"01600", "100.00", "400.00"}};
    const std::vector<std::array<const char *, 3>> feb = {{"01200", "50.00", "0.00"}, {"01600", "50.00", "0.00"}};
    const std::vector<std::array<const char *, 3>> other = {{"01200", "9.00", "99.00"}, {"01600", "9.00", "99.00"}};
    writeSummen("20150100", jan);
    writeSummen("20150200", feb);
    writeSummen("20141200", other);
    writeSummen("20150600", other);
    // Not period directories: never read.
    tmp.write("spool/123456/2015030/buchungen.xml", "damaged");
    tmp.write("spool/123456/2015A100/buchungen.xml", "damaged");
    std::filesystem::create_directories(tmp.path() + "/spool/123456/20150300");
    ASSERT_TRUE(open());
    EXPECT_EQ(journal->totalLabel(OVJ_TOT_AB)->text(), "1250.00");
    choose("01600/Darlehen");
    EXPECT_EQ(journal->totalLabel(OVJ_TOT_AB)->text(), "750.00");
    choose("Kunden");
    // computeAB() returns whole cents; a journal without an account, such as Kunden, gets 0.
    EXPECT_EQ(journal->computeAB(), 0);
    EXPECT_EQ(seenTexts(), "");
}

TEST_F(JournalPanel, TheOpeningBalanceOfAFiscalYearFromJuly)
{
    build();
    // With GJ "07-06" the year begun in July 2014 counts 20140700, 20141200 and 20150102 but not
    // 20140600: 1000 + 10 + 100 + 1000 = 2110.
    setGj("07-06");
    setAb("1200", "1000.00");
    writeSummen("20140600", {{"01200", "0.00", "1.00"}});
    writeSummen("20140700", {{"01200", "0.00", "10.00"}});
    writeSummen("20141200", {{"01200", "0.00", "100.00"}});
    writeSummen("20150102", {{"01200", "0.00", "1000.00"}});
    ASSERT_TRUE(open());
    EXPECT_EQ(journal->totalLabel(OVJ_TOT_AB)->text(), "2110.00");
}

TEST_F(JournalPanel, AnUnreadableEarlierPeriodIsReportedAndTriedAgain)
{
    build();
    // The January sums are written under another key, so reading them fails.
    writeSummen("20150100", {{"01200", "0.00", "40.00"}}, "00112233445566778899aabbccddeeff");
    ASSERT_TRUE(open());
    dialogs->seen.clear();
    // The failed read yields 0 and exactly one report.
    EXPECT_EQ(journal->computeAB(), 0);
    ASSERT_EQ(dialogs->seen.size(), 1u);
    EXPECT_NE(dialogs->seen[0].stack.find("ov_xml_buchungen_read() fails"), std::string::npos);
    // onTotal() tries again, leaves the AB label empty and adds one report for the panel.
    journal->onTotal();
    EXPECT_EQ(journal->totalLabel(OVJ_TOT_AB)->text(), "");
    EXPECT_EQ(dialogs->seen.size(), 2u) << "one report for the panel";
    // Rewritten under the fixture's key the period reads: 40.00 Haben gives 4000 cents with no new
    // report, so a failed read is not remembered.
    writeSummen("20150100", {{"01200", "0.00", "40.00"}});
    EXPECT_EQ(journal->computeAB(), 4000);
    EXPECT_EQ(dialogs->seen.size(), 2u);
}

} // namespace
