// The two Buchungsbeleg files read into bookings: amounts and sides, the
// accounts, the lines passed over, the period's last day, the extended
// file's tax key, counter-bookings and refused dates.
#include "base/kel_format.h"
#include "import/core/ov_import_bb.h"
#include "support/estack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The tests run both Buchungsbeleg readers on text built in memory and check the bookings they
// produce. The helpers bb and ebb wrap the text in ovImportTextLines, call the matching reader
// with a fresh error stack, and return its return code, pairs and error text together. The tests
// cover signed amounts in German number format, account normalisation, the default date at the
// period's end, the lines the reader skips, the extended file's tax key and counter-bookings, and
// inputs that are refused with no pairs at all. kBB and kEBB are the header lines each reader
// looks for: with a shortened header the file is not recognised.
const std::string kBB = "LA;Anzahl;Soll;Haben;Konto;Gegenkonto;Text\r\n";
const std::string kEBB = "Datum;Zeitraum;Soll;Haben;Konto;Gegenkonto;Kostenstelle;Schl\xFCssel;Text\r\n";

struct BbRead {
    int rc = 0;
    std::vector<ovImportPair> pairs;
    std::string errors;
};

BbRead bb(const std::string &text, int year = 2015, int from = 1, int to = 3)
{
    ovImportTextLines lines(text);
    ov_test::Stack s;
    BbRead r;
    // "ImportBB()" is the prefix that error messages carry, for example "ImportBB(): kel_split()
    // fails".
    r.rc = ov_import_bb_bookings(lines, year, from, to, r.pairs, "ImportBB()", s.st);
    r.errors = s.text();
    return r;
}

BbRead ebb(const std::string &text, bool counter = false)
{
    ovImportTextLines lines(text);
    ov_test::Stack s;
    BbRead r;
    r.rc = ov_import_ebb_bookings(lines, counter, r.pairs, "ImportEBB()", s.st);
    r.errors = s.text();
    return r;
}

TEST(ImportBB, AmountsSidesAndAccounts)
{
    struct Case {
        const char *soll, *haben, *sh, *betrag;
    } cases[] = {
        {"-50", "", "S", "50.00"},     {"", "-20", "H", "20.00"}, {"10", "5", "H", "10.00"},
        {"", "", "S", "0.00"},         {"1.234,56", "", "H", "1234.56"}, {"", "2,5", "S", "2.50"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.soll) + "|" + c.haben);
        // As the cases show, a positive Soll gives H, a negative Soll gives S with the sign
        // dropped, and Haben is the reverse. When both are filled, Soll wins: 10 and 5 gives H
        // 10.00. "1.234,56" reads as 1234.56. Both 1200 and 12/00 become 01200. The apostrophe in
        // the text becomes a space.
        const BbRead r = bb(kBB + kel_format("1;1;%s;%s;1200;12/00;Miete it's\r\n", c.soll, c.haben));
        ASSERT_EQ(r.rc, OV_IMPORT_READ_OK) << r.errors;
        ASSERT_EQ(r.pairs.size(), 1u);
        const ov_xml_buchung &b = *r.pairs[0].main;
        EXPECT_EQ(b.SH, c.sh);
        EXPECT_EQ(b.BETRAG, c.betrag);
        EXPECT_EQ(b.GKONTO, "01200");
        EXPECT_EQ(b.KONTO, "01200");
        EXPECT_EQ(b.TEXT, "Miete it s");
        EXPECT_EQ(b.JID, "Umbuchungen");
        EXPECT_EQ(b.DATUM, "31.03.2015");
        EXPECT_EQ(b.IMP, "1");
        EXPECT_EQ(b.PRF, "1");
        EXPECT_EQ(r.pairs[0].counter, nullptr);
    }
}

TEST(ImportBB, LastDayOfThePeriodAndLinesPassedOver)
{
    EXPECT_EQ(*bb(kBB + "1;1;1;;1;2;t\n", 2016, 2, 0).pairs.at(0).main->DATUM, "29.02.2016");
    EXPECT_EQ(*bb(kBB + "1;1;1;;1;2;t\n", 2015, 4, 0).pairs.at(0).main->DATUM, "30.04.2015");
    // Only the last line is booked. The reader skips a line whose Konto has five digits, a line
    // with an empty Gegenkonto, a line that is too short, and a blank line. The Konto column ends
    // up in GKONTO, so 1234 becomes 01234.
    const BbRead r = bb(kBB + "1;1;1;;12345;2;t\r\n1;1;1;;1;;t\r\n1;1;1\r\n\r\n1;1;2;;1234;5;x\r\n");
    ASSERT_EQ(r.rc, OV_IMPORT_READ_OK) << r.errors;
    ASSERT_EQ(r.pairs.size(), 1u);
    EXPECT_EQ(r.pairs[0].main->GKONTO, "01234");
}

TEST(ImportEBB, FieldsTaxKeyAndCounterBookings)
{
    // A six-digit Konto 012009 splits into GKONTO 01200 and the tax key 9. The key is placed on
    // the counter-booking, not on the main booking. Gegenkonto 8400 becomes KONTO 08400. Passing
    // true asks the reader for counter-bookings.
    const BbRead r = ebb(kEBB + "07.03.2015;x;1.234,56;;012009;8400;;;Text\r\n08.03.2015;;;5;12/00;1;;;T2\r\n", true);
    ASSERT_EQ(r.rc, OV_IMPORT_READ_OK) << r.errors;
    ASSERT_EQ(r.pairs.size(), 2u);
    const ov_xml_buchung &a = *r.pairs[0].main;
    EXPECT_EQ(a.DATUM, "07.03.2015");
    EXPECT_EQ(a.GKONTO, "01200");
    // The key goes with the Konto 01200: the counter-booking's KONTO.
    EXPECT_FALSE(a.STKZ2);
    EXPECT_EQ(r.pairs[0].counter->STKZ2, "9");
    EXPECT_EQ(a.KONTO, "08400");
    EXPECT_EQ(a.SH, "H");
    EXPECT_EQ(a.BETRAG, "1234.56");
    EXPECT_EQ(a.IMP, "1");
    EXPECT_FALSE(a.PRF);
    const ov_xml_buchung &b = *r.pairs[1].main;
    EXPECT_EQ(b.GKONTO, "01200");
    EXPECT_FALSE(b.STKZ2);
    // Every counter-booking mirrors its main booking: it books against the main booking's GKONTO,
    // on the other side, with the same text, and it is the one that carries PRF = 1.
    for (const auto &p : r.pairs) {
        ASSERT_NE(p.counter, nullptr);
        EXPECT_EQ(p.counter->KONTO, p.main->GKONTO);
        EXPECT_NE(p.counter->SH, p.main->SH);
        EXPECT_EQ(p.counter->TEXT, p.main->TEXT);
        EXPECT_EQ(p.counter->PRF, "1");
    }
    EXPECT_EQ(ebb(kEBB + "07.03.2015;;1;;1;2;;;t\n").pairs.at(0).counter, nullptr);
}

TEST(ImportBBAndEBB, RefusalsLeaveNothing)
{
    struct Case {
        bool extended;
        std::string text;
        int rc;
        const char *error;
    } cases[] = {
        {false, "", OV_IMPORT_READ_UNKNOWN, ""},
        {false, "LA;Anzahl;Soll\r\n1;1;1;;1;2;t\r\n", OV_IMPORT_READ_UNKNOWN, ""},
        {false, kBB + "1;1;1;;1;2;t\r\n1;2;3;4;5;6;7;8\r\n", OV_IMPORT_READ_FAILED, "ImportBB(): kel_split() fails"},
        {true, kEBB + "07.03.2015;;1;;1;2;;;it's\r\n", OV_IMPORT_READ_FAILED, "ImportEBB(): kel_split() fails"},
        {true, kEBB + "07.03.2015;;1;;1;2;;;t\r\n31.02.2015;;1;;1;2;;;t\r\n", OV_IMPORT_READ_FAILED,
         "ImportEBB(): Zeile 3: Ungültiges Datum '31.02.2015'"},
        {true, kEBB + "abc;;1;;1;2;;;t\r\n", OV_IMPORT_READ_FAILED, "Zeile 2: Ungültiges Datum 'abc'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        const BbRead r = c.extended ? ebb(c.text) : bb(c.text);
        EXPECT_EQ(r.rc, c.rc);
        EXPECT_TRUE(r.pairs.empty());
        if (*c.error) {
            EXPECT_NE(r.errors.find(c.error), std::string::npos) << r.errors;
        }
    }
}

} // namespace
