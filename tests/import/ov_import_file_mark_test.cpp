// A bank file writes all its amounts with one decimal mark: the amounts
// that show it decide it for those that could be read either way, and where
// they do not agree, or none shows it, those are named and not booked.
#include "import/core/ov_import_csv.h"
#include "import/core/ov_import_preview.h"
#include "import/core/ov_import_rules.h"
#include "ov_import_table_testutil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A bank file's table read from text, with Datum, two Text columns and
// Betrag mapped, the header unticked.
ovImportTable markTable(const std::string &text)
{
    return ov_test::mappedTable(text, {"Datum", "Text", "Text", "Betrag", ""});
}

std::vector<std::string> markBooked(const ovImportTable &t)
{
    std::vector<std::string> out;
    for (const ovImportPair &p : ov_import_csv_bookings(t, ovImportDefaults{"1360", "1200"}, 4, 6))
        out.push_back(*p.main->SH + " " + *p.main->BETRAG);
    return out;
}

const char kEnglishBank[] = "Date;Payee;Memo;Amount;Currency\r\n"
                            "2015-03-02;Office Supplies Ltd;INV 4711;-1,234.56;EUR\r\n"
                            "2015-03-03;Customer North;Payment;2500.00;EUR\r\n"
                            "2015-03-04;Coffee Shop;Card;-12.50;EUR\r\n"
                            "2015-03-05;Customer South;Deposit;1,000;EUR\r\n"
                            "2015-03-06;Printer Supplies;Toner;-1234.5;EUR\r\n"
                            "2015-03-09;Landlord;Rent;-2,500;EUR\r\n"
                            "2015-03-10;Bank;Pending;n/a;EUR\r\n";

// The Seen: an export of English-locale software booked `1,000` as 1.00
// and `-2,500` as 2.50, beside its `2500.00` as 2500.00.
TEST(ImportFileMark, AnEnglishBankFileIsReadTheEnglishWay)
{
    ovImportTable t = markTable(kEnglishBank);
    EXPECT_EQ(ov_import_table_mark(t).mark, ovImportMark::Point);
    EXPECT_NE(ov_import_table_mark_html(t).find("Dezimalzeichen:&nbsp;&nbsp;</td><td>Punkt"), std::string::npos);
    const auto failure = ov_import_check_table(t, ovImportDefaults{"1360", "1200"});
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->row, 8);
    EXPECT_EQ(failure->message, "Ungültiger Betrag");
    t.rows[7].ticked = false;
    EXPECT_FALSE(ov_import_check_table(t, ovImportDefaults{"1360", "1200"}));
    // Money out is Soll of the bank account 1200, booked in its journal.
    EXPECT_EQ(markBooked(t), (std::vector<std::string>{"S 1234.56", "H 2500.00", "S 12.50", "H 1000.00",
                                                       "S 1234.50", "S 2500.00"}));
}

// The same cells the German way: the comma decides. "1,000" has three
// digits after the file's decimal mark where its other amounts have two: it
// is named, not booked as 1.00.
TEST(ImportFileMark, AGermanBankFileIsReadTheGermanWay)
{
    ovImportTable t = markTable("Buchungstag;Empfaenger;Zweck;Betrag;Waehrung\r\n"
                                "02.03.2015;Kunde;RE 1;1.000;EUR\r\n"
                                "03.03.2015;Stadtwerke;Abschlag;-12,50;EUR\r\n"
                                "04.03.2015;Kunde;RE 2;1,000;EUR\r\n"
                                "05.03.2015;Vermieter;Miete;-250.000;EUR\r\n");
    EXPECT_EQ(ov_import_table_mark(t).mark, ovImportMark::Comma);
    const auto failure = ov_import_check_table(t, ovImportDefaults{"1360", "1200"});
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->row, 4);
    EXPECT_EQ(failure->message, "Betrag nicht eindeutig: 1.000,00 oder 1,00");
    EXPECT_EQ(markBooked(t), (std::vector<std::string>{"H 1000.00", "S 12.50", "S 250000.00"}));
    t.rows[3].ticked = false;
    EXPECT_FALSE(ov_import_check_table(t, ovImportDefaults{"1360", "1200"}));
}

// Seen: an English bank file (`12.34`, `1,000.50`) booked its `250.000` as
// 250.00 without a word. A cell with three digits after the file's decimal
// mark, where the amounts that show the mark have two, is read exactly by
// neither reading: it is named with both, as the check and the summary's
// "Nicht importiert:" say, and never booked; the same cell grouping
// thousands by the other mark books. In a file whose amounts are written
// with three decimals it is one more of them.
TEST(ImportFileMark, ThreeDigitsAfterTheFilesMarkAreNamedNotBooked)
{
    const struct {
        const char *name;
        std::vector<const char *> amounts;
        int named;               // table row named, 0: none
        const char *message;
        std::vector<std::string> booked;
    } cases[] = {
        {"English, the Seen", {"12.34", "1,000.50", "250.000", "-1,000"}, 4,
         "Betrag nicht eindeutig: 250.000,00 oder 250,00", {"H 12.34", "H 1000.50", "S 1000.00"}},
        {"German", {"12,34", "-1.000,50", "1,000", "-1.000"}, 4, "Betrag nicht eindeutig: 1.000,00 oder 1,00",
         {"H 12.34", "S 1000.50", "S 1000.00"}},
        {"German, a negative one", {"-12,34", "-2,500"}, 3, "Betrag nicht eindeutig: -2.500,00 oder -2,50",
         {"S 12.34"}},
        {"English, amounts of three decimals", {"1234.500", "-12.340", "250.000"}, 0, "",
         {"H 1234.50", "S 12.34", "H 250.00"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = "Date;Payee;Memo;Amount;Currency\r\n";
        for (const char *a : c.amounts)
            text += std::string("2015-03-02;A;B;") + a + ";EUR\r\n";
        ovImportTable t = markTable(text);
        EXPECT_EQ(markBooked(t), c.booked);
        const auto failure = ov_import_check_table(t, ovImportDefaults{"1360", "1200"});
        ovImportSummary preview;
        const std::string summary = ov_import_table_summary_html(t, preview);
        if (!c.named) {
            EXPECT_FALSE(failure) << failure->message;
            EXPECT_EQ(summary.find("Nicht importiert:"), std::string::npos) << summary;
            continue;
        }
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->row, c.named);
        EXPECT_EQ(failure->line, c.named);
        EXPECT_EQ(failure->message, c.message);
        EXPECT_NE(summary.find("Nicht importiert:&nbsp;&nbsp;</td><td>Zeile " + std::to_string(c.named)),
                  std::string::npos)
            << summary;
    }
}

// Cells that prove both marks, or none: every two-way cell is named with
// both readings, whichever separator it has, and nothing of it is booked.
TEST(ImportFileMark, WithoutOneMarkATwoWayAmountIsNamedNotBooked)
{
    const struct {
        const char *other; // the row beside the two-way ones
        bool disagree;
    } cases[] = {{"-12,50", true}, {"-1234", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.other);
        ovImportTable t = markTable(std::string("Date;Payee;Memo;Amount;Currency\r\n"
                                                "2015-03-02;A;B;2500.00;EUR\r\n"
                                                "2015-03-03;A;B;") +
                                    c.other +
                                    ";EUR\r\n"
                                    "2015-03-04;A;B;1,000;EUR\r\n"
                                    "2015-03-05;A;B;-1.000;EUR\r\n");
        if (!c.disagree)
            t.rows[1].ticked = false;
        const ovImportTableMark m = ov_import_table_mark(t);
        EXPECT_EQ(m.mark, ovImportMark::None);
        EXPECT_EQ(m.disagree, c.disagree);
        EXPECT_NE(ov_import_table_mark_html(t).find(c.disagree ? "uneinheitlich" : "nicht erkennbar"),
                  std::string::npos);
        const ovImportDefaults d{"1360", "1200"};
        auto failure = ov_import_check_table(t, d);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->row, 4);
        EXPECT_EQ(failure->message, "Betrag nicht eindeutig: 1.000,00 oder 1,00");
        t.rows[3].ticked = false;
        failure = ov_import_check_table(t, d);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->row, 5);
        EXPECT_EQ(failure->message, "Betrag nicht eindeutig: -1.000,00 oder -1,00");
        // Whoever skipped the checks: none of them is booked.
        t.rows[3].ticked = true;
        EXPECT_EQ(markBooked(t).size(), c.disagree ? 2u : 1u);
    }
}

// Only the amounts to be booked vote, as the ticks and the mapping stand: a
// balance line ticked by mistake shows a mark of its own, unticked it no
// longer decides; a column that is not the amount decides nothing.
TEST(ImportFileMark, TheTicksAndTheMappingDecideAgain)
{
    ovImportTable t = markTable("Date;Payee;Memo;Amount;Balance\r\n"
                                "Kontostand am 01.03.2015;;;1.234,56;\r\n"
                                "2015-03-02;A;B;2500.00;3734.56\r\n"
                                "2015-03-04;A;B;1,000;4734.56\r\n");
    EXPECT_TRUE(ov_import_table_mark(t).disagree);
    t.rows[1].ticked = false;
    EXPECT_EQ(ov_import_table_mark(t).mark, ovImportMark::Point);
    EXPECT_EQ(markBooked(t), (std::vector<std::string>{"H 2500.00", "H 1000.00"}));
    // The balance column mapped as the amount: its cells decide.
    t.columns = {"Datum", "Text", "Text", "", "Betrag"};
    t.rows[2].cells[4] = "3734";
    t.rows[3].cells[4] = "1.000";
    EXPECT_EQ(ov_import_table_mark(t).mark, ovImportMark::None);
    t.columns = {"Datum", "Text", "Text", "", ""};
    EXPECT_FALSE(ov_import_table_mark(t).amounts);
    EXPECT_EQ(ov_import_table_mark_html(t), "");
}

// A statement's amounts have its own mark; the summary says nothing of it.
TEST(ImportFileMark, AStatementKeepsItsOwnMark)
{
    ovImportTable t;
    t.mark = ovImportMark::Comma;
    t.columns = {"Datum", "Betrag"};
    t.rows.push_back({true, {"150115", "1.00"}});
    t.rows.push_back({true, {"150116", "2500.00"}});
    EXPECT_EQ(ov_import_table_mark(t).mark, ovImportMark::Comma);
    EXPECT_EQ(ov_import_table_mark_html(t), "");
    EXPECT_EQ(ov_import_cell_amount("1,234", ovImportMark::Comma), std::nullopt);
}

} // namespace
