// Printing the journal from its file menu: a cancelled dialog prints
// nothing, a confirmed one prints the listed journal, checked with pdfinfo,
// pdftotext and qpdf.
#include "ov_journal_fixture.h"

#include "app/kelq_ov_firma.h"
#include "support/print_to.h"
#include "support/shell.h"

#include <QAction>
#include <QMenuBar>
#include <QPrinter>

#include <regex>

namespace {

using ov_test::booking;
using ov_test::JournalFixture;
using ov_test::PrintTo;
using ov_test::shell_out;
using ov_test::shell_quote;

using JournalPrint = JournalFixture;


// Looks through each menu of the journal's menu bar for an action titled "Drucken" and triggers
// the first one found; ADD_FAILURE is non-fatal, so a missing entry is reported and the test goes
// on.
void triggerDrucken(kelqOVBuchungen &j)
{
    for (QAction *m : j.menuBar()->actions())
        if (m->menu())
            for (QAction *a : m->menu()->actions())
                if (a->text() == QLatin1String("Drucken")) {
                    a->trigger();
                    // Returning at once means the action is triggered only once, even if several
                    // menus hold a "Drucken".
                    return;
                }
    ADD_FAILURE() << "no Drucken";
}

TEST_F(JournalPrint, PrintsTheListedJournalAndNothingWhenCancelled)
{
    build();
    std::vector<std::unique_ptr<ov_xml_buchung>> list;
    // Seventy rows alternate sides (odd i is H, even is S); the page check below expects them to
    // fill exactly two pages.
    for (int i = 1; i <= 70; ++i) {
        list.push_back(booking("01200", i, "15.05.2015", "01200", i % 2 ? "H" : "S", "1234.50", "40001"));
        list.back()->TEXT = "Zahlung " + std::to_string(i);
    }
    // Texts that used to be cut or printed otherwise: a long Beleg, the
    // widest dates and a cash discount.
    list[0]->BELEG = "RE-2026-001";
    list[0]->SK_BETRAG = "23.80";
    list[1]->BELEG = "RE-2026-001-ABCDEFGH";
    list[2]->DATUM = "28.05.2015";
    writeBookings(std::move(list));
    ASSERT_TRUE(open());
    const std::string pdf = tmp.path() + "/journal.pdf";
    {
        // The cancelling PrintTo lives only in this block, so it is gone before the accepting one
        // is made for the same path.
        PrintTo cancel(pdf, false);
        triggerDrucken(*journal);
        EXPECT_EQ(cancel.asked, 1);
        EXPECT_EQ(cancel.parent, journal.data());
        EXPECT_FALSE(std::filesystem::exists(pdf));
    }
    PrintTo print(pdf, true);
    triggerDrucken(*journal);
    ASSERT_TRUE(std::filesystem::exists(pdf));
    int status = -1;
    const std::string info = shell_out("pdfinfo " + shell_quote(pdf), &status);
    EXPECT_EQ(status, 0) << info;
    // pdfinfo prints a "Pages:" line; the regex accepts only a count of exactly 2.
    EXPECT_TRUE(std::regex_search(info, std::regex("Pages:\\s+2\n"))) << info;
    const std::string text = shell_out("pdftotext -layout " + shell_quote(pdf) + " -", &status);
    EXPECT_EQ(status, 0);
    for (const char *t : {"FKN: 123456", "Zeitraum: 05/2015", "01200/Bank", "1234,50", "Zahlung 70", "RE-2026-001 ",
                          "RE-2026-001-ABCDEFGH", "15.05.2015", "28.05.2015", "23,80"})
        EXPECT_NE(text.find(t), std::string::npos) << t << "\n" << text;
    // Every amount in one format.
    EXPECT_EQ(text.find("23.80"), std::string::npos) << text;
    // Matches a digit, a point and two digits before a space or line end, as in "1234.50"; a date
    // like "15.05.2015" does not match, since a point follows its "05".
    EXPECT_FALSE(std::regex_search(text, std::regex("[0-9]\\.[0-9][0-9]( |\n|$)"))) << "an amount with a point";
    // The second search starts one past the first "Seite:", so this only passes with at least two
    // page headers.
    EXPECT_NE(text.find("Seite:", text.find("Seite:") + 1), std::string::npos) << "a header on each page";
    const std::string check = shell_out("qpdf --check " + shell_quote(pdf) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << check;
}

} // namespace
