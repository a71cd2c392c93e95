// The checks behind "Importieren" and the bookings made from the ticked
// rows of a mapping table.
#include "import/core/ov_import_csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Cells = std::vector<std::string>;

// Builds a table whose columns carry the meanings named (an empty name leaves a column without
// one) and whose rows all start ticked, so every row is checked and booked unless a test unticks
// it.
ovImportTable table(const Cells &columns, const std::vector<Cells> &rows)
{
    ovImportTable t;
    t.meanings = ov_import_csv_meanings();
    t.columns = columns;
    for (const Cells &r : rows)
        t.rows.push_back({true, r});
    return t;
}

// Turns a check result into one comparable line: "ok" when nothing failed, otherwise the place,
// the message and, for a cell, its row and column counted from 1. The first row's first cell reads
// "cell: ... at 1,1".
std::string describe(const std::optional<ovImportCheckFailure> &f)
{
    if (!f)
        return "ok";
    // Indexed by f->where, so these four names must follow the order of the failure's places.
    static const char *where[] = {"box", "cell", "gkonto field", "konto field"};
    std::string s = std::string(where[f->where]) + ": " + f->message;
    if (f->where == ovImportCheckFailure::Cell)
        s += " at " + std::to_string(f->row) + "," + std::to_string(f->col);
    return s;
}

// Each case breaks one thing, or several, so the first failing check decides. The order is: Datum,
// Betrag, the Gegenkonto field, the Konto field, then the cells. In the first case Datum is
// reported although the Konto default "x" is bad too.
TEST(ImportChecks, OrderOfTheChecks)
{
    const Cells good = {"07.03.2015", "12,50", "1200", "8400"};
    const Cells all = {"Datum", "Betrag", "Konto", "GKonto"};
    const struct {
        const char *name;
        ovImportTable t;
        // The defaults are {Gegenkonto, Konto}, as the case with {"1200", "abc"} shows by failing
        // on the Konto field.
        ovImportDefaults d;
        const char *expected;
    } cases[] = {
        {"no Datum, before any field", table({"", "Betrag", "", ""}, {good}), {"0", "x"}, "box: Datum ist nicht definiert"},
        {"no Betrag", table({"Datum", "", "", ""}, {good}), {}, "box: Betrag ist nicht definiert"},
        {"default Gegenkonto 0", table({"Datum", "Betrag", "", ""}, {good}), {"0", "0"},
         "gkonto field: Ungültiges Gegenkonto"},
        {"default Konto 0", table({"Datum", "Betrag", "", ""}, {good}), {"1200", "abc"}, "konto field: Ungültiges Konto"},
        {"header row still ticked", table(all, {{"Datum", "Betrag", "Konto", "GKonto"}, good}), {},
         "cell: Ungültiges Datum at 1,1"},
        {"columns left to right, rows top down", table(all, {good, {"07.03.2015", "0", "x", "8400"}}), {},
         "cell: Ungültiger Betrag at 2,2"},
        {"amount with an exponent", table(all, {{"07.03.2015", "1e3", "1200", "8400"}}), {},
         "cell: Ungültiger Betrag at 1,2"},
        {"Konto column", table(all, {{"07.03.2015", "1", "123456", "8400"}}), {}, "cell: Ungültiges Konto at 1,3"},
        {"GKonto column", table(all, {{"07.03.2015", "1", "1200", "0"}}), {}, "cell: Ungültiges Gegenkonto at 1,4"},
        {"S/H column", table({"Datum", "Betrag", "S/H", "Text"}, {{"07.03.2015", "1", "x", "x"}}), {"1", "1"},
         "cell: Ungültiger Wert für S/H at 1,3"},
        {"missing default Gegenkonto", table({"Datum", "Betrag", "Konto", ""}, {good}), {}, "gkonto field: Das Feld darf nicht leer sein"},
        {"missing default Konto", table({"Datum", "Betrag", "", "GKonto"}, {good}), {}, "konto field: Das Feld darf nicht leer sein"},
        {"defaults stand in", table({"Datum", "Betrag", "", ""}, {good}), {"8400", "1200"}, "ok"},
        {"unchecked meanings", table({"Datum", "Betrag", "Text", "Beleg"}, {{"07.03.2015", "1", "", "!"}}), {"1", "2"}, "ok"},
    };
    // SCOPED_TRACE puts the case's name on any failure, since all cases share one EXPECT.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(ov_import_check_table(c.t, c.d)), c.expected);
    }
}

// A ticked header row fails at 1,1. Unticked, it stays in the table but is skipped.
TEST(ImportChecks, UntickedRowsAreNotTested)
{
    ovImportTable t = table({"Datum", "Betrag", "Konto", "GKonto"},
                            {{"Datum", "Betrag", "Konto", "GKonto"}, {"07.03.2015", "1", "1200", "8400"}});
    EXPECT_EQ(describe(ov_import_check_table(t, {})), "cell: Ungültiges Datum at 1,1");
    t.rows[0].ticked = false;
    EXPECT_EQ(describe(ov_import_check_table(t, {})), "ok");
}

// Kunde class digit 4, Lieferant 7 (set apart from the usual 6 to see which
// test decides).
std::vector<ovImportPair> bookings(const ovImportTable &t, const ovImportDefaults &d = {})
{
    // The class digit is compared with an account's first digit: 40001 books in Kunden, 70001 in
    // Lieferanten, other accounts in a journal named by the five-digit account.
    return ov_import_csv_bookings(t, d, 4, 7);
}

// Writes every set field as NAME=value| in a fixed order and drops unset ones, so an expectation
// also pins which fields stay unset, such as STKZ2 on one side of a pair.
std::string fields(const ov_xml_buchung &b)
{
    auto f = [](const char *name, const kel_xml2_str &v) {
        return v ? std::string(name) + "=" + *v + "|" : std::string();
    };
    return f("JID", b.JID) + f("DATUM", b.DATUM) + f("GKONTO", b.GKONTO) + f("SH", b.SH) + f("BETRAG", b.BETRAG) +
           f("KONTO", b.KONTO) + f("STKZ2", b.STKZ2) + f("STAT2", b.STAT2) + f("BELEG", b.BELEG) + f("TEXT", b.TEXT) +
           f("IMP", b.IMP) + f("PRF", b.PRF) + f("SEQ", b.SEQ) + f("BID", b.BID) + f("GID", b.GID);
}

// The GKonto cell becomes the main booking's KONTO, and "12/00" reads as 01200. The Konto cell
// becomes GKONTO and names the journal. Each Text cell adds itself and a blank, so "Miete" and ""
// give "Miete  ". STKZ2 goes only on the main booking, while STAT2 goes on both.
TEST(ImportCsvBookings, AccountJournalPairWithTaxKeyOnTheMainBooking)
{
    const ovImportTable t = table({"Datum", "Betrag", "GKonto", "Konto", "Steuer-KZ", "KST", "Beleg", "Text", "Text"},
                                  {{"2015-03-07", "-3,00", "12/00", "8400", "9", "100", "RE1", "Miete", ""}});
    const auto p = bookings(t);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(fields(*p[0].main), "JID=08400|DATUM=07.03.2015|GKONTO=08400|SH=S|BETRAG=3.00|KONTO=01200|STKZ2=9|"
                                  "STAT2=100|BELEG=RE1|TEXT=Miete  |IMP=1|PRF=1|");
    EXPECT_EQ(fields(*p[0].counter), "JID=01200|DATUM=07.03.2015|GKONTO=01200|SH=H|BETRAG=3.00|KONTO=08400|"
                                     "STAT2=100|BELEG=RE1|TEXT=Miete  |IMP=1|PRF=1|");
}

// In a customer journal the tax key moves to the counter-booking. With no Text column TEXT is
// still set, but empty.
TEST(ImportCsvBookings, CustomerPairCarriesTheTaxKeyOnTheCounterBooking)
{
    const ovImportTable t =
        table({"Datum", "Betrag", "Konto", "Steuer-KZ"}, {{"07.03.15", "1.234,56", "40001", "3"}});
    const auto p = bookings(t, {"1200", ""});
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(fields(*p[0].main), "JID=Kunden|DATUM=07.03.2015|GKONTO=40001|SH=S|BETRAG=1234.56|KONTO=01200|TEXT=|"
                                  "IMP=1|PRF=1|");
    EXPECT_EQ(fields(*p[0].counter), "JID=Kunden|DATUM=07.03.2015|GKONTO=01200|SH=H|BETRAG=1234.56|KONTO=40001|"
                                     "STKZ2=3|TEXT=|IMP=1|PRF=1|");
}

// The counter-booking's side is always the main booking's other side (checked at the end). The
// journal is chosen by class digit before the account journal, and Kunden is tested before
// Lieferanten. Without an S/H column, a negative amount keeps its size on H in a customer journal
// but on S in an account journal. With an S/H column the sign stays, and the main side is the
// other one from the mark. With two Konto columns, the later one counts.
TEST(ImportCsvBookings, JournalsSidesAndAmountsTable)
{
    const struct {
        const char *name;
        Cells columns;
        Cells row;
        ovImportDefaults d;
        const char *jid, *sh, *betrag, *counterJid;
    } cases[] = {
        {"supplier by the counter account", {"Datum", "Betrag", "GKonto"}, {"01.02.2024", "5", "70001"}, {"", "1200"},
         "Lieferanten", "S", "5.00", "Lieferanten"},
        {"customer before supplier", {"Datum", "Betrag", "GKonto"}, {"01.02.2024", "5", "70001"}, {"", "40001"},
         "Kunden", "S", "5.00", "Kunden"},
        {"negative without S/H in a customer journal", {"Datum", "Betrag", "Konto"}, {"01.02.2024", "-3,00", "40001"},
         {"1200", ""}, "Kunden", "H", "3.00", "Kunden"},
        {"negative without S/H in an account journal", {"Datum", "Betrag", "Konto"}, {"01.02.2024", "-3,00", "1200"},
         {"8400", ""}, "01200", "S", "3.00", "08400"},
        {"positive in an account journal", {"Datum", "Betrag", "Konto"}, {"01.02.2024", "3", "1200"}, {"8400", ""},
         "01200", "H", "3.00", "08400"},
        {"S/H column keeps the sign", {"Datum", "Betrag", "S/H", "Konto"}, {"01.02.2024", "-3,00", "S", "1200"},
         {"8400", ""}, "01200", "H", "-3.00", "08400"},
        {"S/H other than S", {"Datum", "Betrag", "S/H", "Konto"}, {"01.02.2024", "3", "H", "1200"}, {"8400", ""},
         "01200", "S", "3.00", "08400"},
        {"large amount stays exact", {"Datum", "Betrag", "Konto"}, {"01.02.2024", "21.474.836,48", "40001"},
         {"1200", ""}, "Kunden", "S", "21474836.48", "Kunden"},
        {"the last column of a meaning counts", {"Datum", "Betrag", "Konto", "Konto"},
         {"01.02.2024", "1", "40001", "1200"}, {"8400", ""}, "01200", "H", "1.00", "08400"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = bookings(table(c.columns, {c.row}), c.d);
        ASSERT_EQ(p.size(), 1u);
        EXPECT_EQ(*p[0].main->JID, c.jid);
        EXPECT_EQ(*p[0].main->SH, c.sh);
        EXPECT_EQ(*p[0].main->BETRAG, c.betrag);
        EXPECT_EQ(*p[0].counter->JID, c.counterJid);
        EXPECT_EQ(*p[0].counter->SH, std::string(c.sh) == "S" ? "H" : "S");
    }
}

TEST(ImportCsvBookings, OnlyTickedRowsInOrder)
{
    // The middle row holds no date or amount, so it could only book if unticked rows were read.
    ovImportTable t = table({"Datum", "Betrag", "Text"}, {{"01.02.2024", "1", "a"}, {"x", "y", "b"}, {"02.02.2024", "2", "c"}});
    t.rows[1].ticked = false;
    const auto p = bookings(t, {"1200", "8400"});
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(*p[0].main->TEXT, "a ");
    EXPECT_EQ(*p[1].main->TEXT, "c ");
    // An empty table books nothing, even with no defaults, so no check stands in the way here.
    EXPECT_TRUE(bookings(table({"Datum", "Betrag"}, {})).empty());
}

} // namespace
