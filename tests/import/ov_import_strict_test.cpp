// Dates and amounts of every import format, read one strict way: a date is
// booked only as a day in the journal's form, an amount only as the number
// its text says; anything else is named and books nothing. The readers are
// held against a second reading of the same rules (strict_check.py) over
// generated texts.
#include "base/kel_format.h"
#include "base/kel_latin1.h"
#include "datafiles/ov_buchungen_old.h"
#include "import/core/ov_import_bb.h"
#include "import/core/ov_import_csv.h"
#include "import/core/ov_import_date.h"
#include "import/core/ov_import_datev.h"
#include "import/core/ov_import_number.h"
#include "import/core/ov_import_old.h"
#include "import/core/ov_import_ov2.h"
#include "import/core/ov_import_preview.h"
#include "import/core/ov_import_rules.h"
#include "support/estack.h"
#include "support/shell.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kStrictTitles = "Umsatz (ohne Soll/Haben-Kz);Soll/Haben-Kennzeichen\r\n";
const std::string kStrictBB = "LA;Anzahl;Soll;Haben;Konto;Gegenkonto;Text\r\n";
const std::string kStrictEBB = "Datum;Zeitraum;Soll;Haben;Konto;Gegenkonto;Kostenstelle;Schl\xFCssel;Text\r\n";

// A DATEV booking line: amount, side, accounts, Belegdatum, text.
std::string strictBatchLine(const std::string &amount, const std::string &date = "0101")
{
    return amount + ";S;;;;;1200;8400;;" + date + ";B1;;;\"Text\"\r\n";
}

struct StrictRead {
    int rc = 0;
    std::vector<ovImportPair> pairs;
    ovImportReadNotes notes;
    std::string errors;
};

StrictRead strictDatev(const std::string &text)
{
    ovImportTextLines lines(text);
    ov_test::Stack s;
    StrictRead r;
    r.rc = ov_import_datev_bookings(lines, 2025, true, r.pairs, "importDatev()", s.st, &r.notes);
    r.errors = s.text();
    return r;
}

StrictRead strictBb(const std::string &text, bool extended)
{
    ovImportTextLines lines(text);
    ov_test::Stack s;
    StrictRead r;
    r.rc = extended ? ov_import_ebb_bookings(lines, false, r.pairs, "ImportEBB()", s.st, &r.notes)
                    : ov_import_bb_bookings(lines, 2025, 1, 3, r.pairs, "ImportBB()", s.st, &r.notes);
    r.errors = s.text();
    return r;
}

// The table of a semicolon file with "Datum" in its first column and
// "Betrag" in its fourth, and the bookings of its ticked rows.
struct StrictTable {
    ovImportTable table;
    std::vector<ovImportPair> pairs;
};

StrictTable strictTable(const std::string &text)
{
    ovImportTextLines lines(text);
    ov_test::Stack s;
    StrictTable t;
    EXPECT_EQ(ov_import_table(lines, OV_IMPORT_CSV, t.table, s.st), 0) << s.text();
    t.table.columns.resize(std::max<size_t>(t.table.columns.size(), 4));
    t.table.columns[0] = "Datum";
    t.table.columns[3] = "Betrag";
    t.table.rows.at(0).ticked = false; // the header
    t.pairs = ov_import_csv_bookings(t.table, ovImportDefaults{"1200", "8400"}, 4, 6);
    return t;
}

// A date cell whose quote or text the split leaves in it is no date: it is
// named by the row check and never becomes a booking's date.
TEST(StrictDates, CellsThatAreNotWhollyADayAreRefused)
{
    const struct {
        const char *cell;
        const char *message;
    } cases[] = {
        {"14.03.2025\"", "Ungültiges Datum"},
        {"09.04.2\"025", "Ungültiges Datum"},
        {"24.06.\"2025", "Ungültiges Datum"},
        {"06.12.20\"25\"", "Ungültiges Datum"},
        {"16.11.2025;Versicherung AG", "Ungültiges Datum"},
        {"2025-03-14x", "Ungültiges Datum"},
        {"2025-3-014", "Unbekanntes Datumsformat"},
        {"+1.03.2025", "Ungültiges Datum"},
        {"14.03.+025", "Ungültiges Datum"},
        {"14.03.2025 12:00", "Ungültiges Datum"},
        {"14.03.202", "Ungültiges Datum"},
        {"2025/03/14", "Unbekanntes Datumsformat"},
        // Blanks at the ends are no part of the date.
        {" 14.03.2025 ", ""},
        {"14.03.25", ""},
        {"2025-03-14", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cell);
        EXPECT_EQ(ov_import_check_date(c.cell), c.message);
        EXPECT_EQ(ov_import_datum(c.cell), *c.message ? "" : "14.03.2025");
    }
}

TEST(StrictDates, ABankRowWithAQuotedDateBooksNothing)
{
    const StrictTable t = strictTable("Buchungstag;Empfaenger;Verwendungszweck;Betrag;Saldo\r\n"
                                      "\"14.03.2025\"\";\"Telekom Deutschland\";\"Rechnung Z3\";\"-467,88\";\"917,48\"\r\n"
                                      "\"15.03.2025\";\"Telekom Deutschland\";\"Rechnung Z4\";\"-12,00\";\"905,48\"\r\n");
    ASSERT_EQ(t.table.rows.size(), 3u);
    EXPECT_EQ(t.table.rows[1].cells[0], "14.03.2025\"");
    const auto failure = ov_import_check_table(t.table, ovImportDefaults{"1200", "8400"});
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message, "Ungültiges Datum");
    EXPECT_EQ(failure->row, 2);
    ASSERT_EQ(t.pairs.size(), 1u);
    EXPECT_EQ(t.pairs[0].main->DATUM, "15.03.2025");
    EXPECT_EQ(t.pairs[0].counter->DATUM, "15.03.2025");
    EXPECT_EQ(t.pairs[0].main->BETRAG, "12.00");
}

// Written bare, a quote inside the date stays in its cell: the row is named
// and only the rows around it book.
TEST(StrictDates, ABankRowWithAQuoteInsideItsBareDateBooksNothing)
{
    for (const char *datum : {"09.04.2\"025", "24.06.\"2025", "06.12.20\"25\""}) {
        SCOPED_TRACE(datum);
        const StrictTable t = strictTable(std::string("Buchungstag;Empfaenger;Verwendungszweck;Betrag;Saldo\r\n") +
                                          datum + ";Shop;Kauf;-1,00;2,00\r\n" +
                                          "15.03.2025;Shop;Kauf;-12,00;905,48\r\n");
        ASSERT_EQ(t.table.rows.size(), 3u);
        EXPECT_EQ(t.table.rows[1].cells[0], datum);
        const auto failure = ov_import_check_table(t.table, ovImportDefaults{"1200", "8400"});
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->message, "Ungültiges Datum");
        EXPECT_EQ(failure->row, 2);
        ASSERT_EQ(t.pairs.size(), 1u);
        EXPECT_EQ(t.pairs[0].main->DATUM, "15.03.2025");
    }
}

// The other formats that bring a date refuse a record whose date is not
// wholly a day, each in its own way, and store the day in the journal's
// form.
TEST(StrictDates, EveryFormatRefusesARecordWhoseDateIsNoDay)
{
    // Erweiterter Buchungsbeleg.
    for (const char *datum : {"14.03.2025\"", "14.03.25", "2025-03-14", "14.03.2025x"}) {
        const StrictRead r = strictBb(kStrictEBB + kel_format("%s;;1;;1200;8400;;;t\r\n", datum), true);
        EXPECT_EQ(r.rc, OV_IMPORT_READ_FAILED) << datum;
        EXPECT_TRUE(r.pairs.empty());
        EXPECT_EQ(r.notes.refusal, kel_format("Zeile 2: Ungültiges Datum '%s'", datum));
    }
    EXPECT_EQ(strictBb(kStrictEBB + "14.03.2025 ;;1;;1200;8400;;;t\r\n", true).pairs.at(0).main->DATUM, "14.03.2025");
    // DATEV: the Belegdatum is TTMM or TMM, blanks inside its quotes aside.
    for (const char *date : {"01x1", "0101x", "32", "3201", "01.01"}) {
        const StrictRead r = strictDatev(kStrictTitles + strictBatchLine("1,00", date));
        EXPECT_EQ(r.rc, OV_IMPORT_READ_FAILED) << date;
        EXPECT_TRUE(r.pairs.empty());
    }
    EXPECT_EQ(strictDatev(kStrictTitles + strictBatchLine("1,00", "\" 0101\"")).pairs.at(0).main->DATUM, "01.01.2025");

    // The invoicing program's GEBUCHT: eight digits DDMMYYYY.
    auto oldDoc = [](const std::string &fields) {
        ov_test::TempDir tmp;
        tmp.write("old.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<KEL_XML2_MAIN>\n<F_BUCHUNG_LIST>\n"
                             "<F_BUCHUNG_LIST_EL>" +
                                 fields + "</F_BUCHUNG_LIST_EL>\n</F_BUCHUNG_LIST>\n</KEL_XML2_MAIN>\n");
        ov_test::Stack s;
        auto doc = ov_xml_buchungen_old_read(tmp.file("old.xml"), s.st);
        EXPECT_TRUE(doc) << s.text();
        return doc;
    };
    for (const char *gebucht : {"14032025x", "14032025&quot;", "1403202", "14.03.2025", "1403202x"}) {
        auto doc = oldDoc(kel_format("<F_BUCHUNG_GEBUCHT>%s</F_BUCHUNG_GEBUCHT><F_BUCHUNG_BETRAG>100</F_BUCHUNG_BETRAG>",
                                     gebucht));
        std::vector<ovImportOldBooking> out;
        std::string refusal;
        ov_test::Stack s;
        EXPECT_EQ(ov_import_faktura_bookings(*doc, 4, out, "Importfaktura()", s.st, &refusal), 1) << gebucht;
        EXPECT_TRUE(out.empty());
        EXPECT_TRUE(refusal.starts_with("Datensatz 1: Ungültiges Datum")) << refusal;
    }
    // The earlier version's DD, MM and YY: one or two digits, and a year of
    // four digits or two.
    const struct {
        const char *dd, *mm, *yy, *datum;
    } parts[] = {
        {"7", "3", "25", "07.03.2025"}, {"07", "03", "2025", "07.03.2025"}, {" 7", "3 ", "2025", "07.03.2025"},
        {"071", "03", "2025", nullptr}, {"07", "03", "20255", nullptr},      {"07", "3x", "2025", nullptr},
        {"07", "03", "202", nullptr},   {"07", "03", "2\"25", nullptr},      {"", "03", "2025", nullptr},
    };
    for (const auto &p : parts) {
        SCOPED_TRACE(std::string(p.dd) + "|" + p.mm + "|" + p.yy);
        auto doc = oldDoc(kel_format("<F_BUCHUNG_KREIS>1</F_BUCHUNG_KREIS><F_BUCHUNG_DD>%s</F_BUCHUNG_DD>"
                                     "<F_BUCHUNG_MM>%s</F_BUCHUNG_MM><F_BUCHUNG_YY>%s</F_BUCHUNG_YY>"
                                     "<F_BUCHUNG_HABEN>100</F_BUCHUNG_HABEN>",
                                     p.dd, p.mm, std::string(p.yy) == "2\"25" ? "2&quot;25" : p.yy));
        ovImportOldResult out;
        std::string refusal;
        ov_test::Stack s;
        const int rc = ov_import_dizo_old_bookings(*doc, ovImportOldAccounts(), out, "ImportDizoOld()", s.st, &refusal);
        if (p.datum) {
            ASSERT_EQ(rc, 0) << s.text();
            EXPECT_EQ(out.bookings.at(0).main->DATUM, p.datum);
        } else {
            EXPECT_EQ(rc, 1);
            EXPECT_TRUE(out.bookings.empty());
            EXPECT_TRUE(refusal.starts_with("Datensatz 1: Ungültiges Datum")) << refusal;
        }
    }
}

// A booking file of this program copied a date cell's text: its import is
// refused with the record named, in the preview and in the reader.
TEST(StrictDates, ABookingFileWithADateThatIsNoDayIsRefused)
{
    auto doc = ov_xml_buchungen_new();
    for (const char *datum : {"13.03.2025", "14.03.2025\"", "15.03.2025"}) {
        auto b = ov_xml_buchung_new();
        b->JID = "01200";
        b->DATUM = datum;
        b->SH = "S";
        b->BETRAG = "1.00";
        doc->BUCHUNGEN_LIST.push_back(std::move(b));
    }
    ov_test::TempDir dir;
    ov_test::Stack s;
    ASSERT_EQ(ov_xml_buchungen_write(doc.get(), dir.file("b.xml"), nullptr, s.st), 0) << s.text();
    ovImportPreview p;
    std::string failure;
    EXPECT_EQ(ov_import_preview(dir.file("b.xml"), OV_IMPORT_OV2, p, s.st, &failure), 1);
    EXPECT_EQ(p.refusal, "Datensatz 2: Ungültiges Datum '14.03.2025\"'");

    std::vector<std::unique_ptr<ov_xml_buchung>> out;
    std::string refusal;
    EXPECT_EQ(ov_import_ov2_read_bookings(*doc, out, "ImportOV2()", s.st, &refusal), 1);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(refusal, "Datensatz 2: Ungültiges Datum '14.03.2025\"'");
    // A deleted booking is not imported, so its date does not matter; blanks
    // at a date's ends are no part of it.
    doc->BUCHUNGEN_LIST[1]->DEL = "1";
    doc->BUCHUNGEN_LIST[2]->DATUM = " 15.03.2025 ";
    ASSERT_EQ(ov_import_ov2_read_bookings(*doc, out, "ImportOV2()", s.st, &refusal), 0) << s.text();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1]->DATUM, "15.03.2025");
}

// Amounts that used to be booked as another number are none in every
// format; the same text reads the same in every format.
TEST(StrictAmounts, WhatReadAsAnotherNumberIsRefusedEverywhere)
{
    const char *refused[] = {"1.00,00", "1..000,00", "5 00", "0,005", "1e3", "0,004", "abc",
                             "12345678901234567890", "9223372036854775807", "100000000000,00", "1.234,5.6",
                             "1.2345,00", "12.34.56", "--5", "+-5", "1,2,3", "0x10", ".", ",", "000.001",
                             "0.505"};
    for (const char *amount : refused) {
        SCOPED_TRACE(amount);
        EXPECT_EQ(ov_import_check_amount(amount), "Ungültiger Betrag");
        EXPECT_FALSE(ov_import_amount_value(amount, ovImportAmountIn::Field));
        EXPECT_FALSE(ov_import_datev_amount(amount));
        const std::string named = kel_format("Zeile 3: Ungültiger Betrag '%s'", amount);
        const StrictRead datev = strictDatev(kStrictTitles + strictBatchLine("1,00") + strictBatchLine(amount));
        EXPECT_EQ(datev.rc, OV_IMPORT_READ_FAILED);
        EXPECT_TRUE(datev.pairs.empty());
        EXPECT_EQ(datev.notes.refusal, named);
        for (const bool extended : {false, true}) {
            auto bbLine = [&](const std::string &soll, const std::string &haben) {
                return extended ? "14.03.2025;;" + soll + ";" + haben + ";1200;8400;;;t\r\n"
                                : "1;1;" + soll + ";" + haben + ";1200;8400;t\r\n";
            };
            const std::string text = (extended ? kStrictEBB : kStrictBB) + bbLine("1,00", "") + bbLine("", amount);
            const StrictRead r = strictBb(text, extended);
            EXPECT_EQ(r.rc, OV_IMPORT_READ_FAILED) << extended;
            EXPECT_TRUE(r.pairs.empty());
            EXPECT_EQ(r.notes.refusal, named);
            EXPECT_NE(r.errors.find(named), std::string::npos) << r.errors;
        }
    }
    // Read alike by every format (what a lone '.' or ',' before three
    // digits means differs by format: ImportThousands, ImportTwoWays).
    const struct {
        const char *amount;
        const char *betrag;
    } read[] = {{"12,50", "12.50"}, {"1.234,56", "1234.56"}, {"-0,5", "-0.50"}, {"99.999.999.999,99", "99999999999.99"},
                {"1 234,56", "1234.56"}, {"1234.56", "1234.56"}, {"0.500", "0.50"}};
    for (const auto &c : read) {
        SCOPED_TRACE(c.amount);
        EXPECT_EQ(ov_import_check_amount(c.amount), "");
        // A negative amount books its size on the other side in both.
        const std::string unsigned_ = c.betrag[0] == '-' ? c.betrag + 1 : c.betrag;
        const StrictRead datev = strictDatev(kStrictTitles + strictBatchLine(c.amount));
        ASSERT_EQ(datev.pairs.size(), 1u) << datev.errors;
        EXPECT_EQ(datev.pairs[0].main->BETRAG, unsigned_);
        const StrictRead bb = strictBb(kStrictBB + "1;1;;" + c.amount + ";1200;8400;t\r\n", false);
        ASSERT_EQ(bb.pairs.size(), 1u) << bb.errors;
        EXPECT_EQ(bb.pairs[0].main->BETRAG, unsigned_);
    }
    // Read by a bank's cell but not by a booking file's field, on purpose:
    // a cell may put its minus after the number and be written the English
    // way; a field is written the way its format is.
    const struct {
        const char *amount;
        int64_t cell;
    } cellOnly[] = {{"12-", -1200}, {"1,000.00", 100000}, {"(12,50)", -1250}, {"12,-", 1200}, {"012.500", 1250}};
    for (const auto &c : cellOnly) {
        SCOPED_TRACE(c.amount);
        EXPECT_EQ(ov_import_cell_amount(c.amount), c.cell);
        EXPECT_FALSE(ov_import_datev_amount(c.amount));
    }
}

TEST(StrictAmounts, ASemicolonRowWithAMalformedAmountBooksNothing)
{
    const StrictTable t = strictTable("Datum;Empfaenger;Zweck;Betrag;Saldo\r\n"
                                      "01.03.2025;A;x;1.00,00;1\r\n01.03.2025;B;x;5 00;1\r\n"
                                      "01.03.2025;C;x;\"12,345\";1\r\n01.03.2025;D;x;-1.000,00 EUR;1\r\n");
    ASSERT_EQ(t.pairs.size(), 1u);
    EXPECT_EQ(t.pairs[0].main->BETRAG, "1000.00");
    ovImportTable one = t.table;
    for (size_t r = 1; r < one.rows.size(); ++r) {
        for (size_t k = 0; k < one.rows.size(); ++k)
            one.rows[k].ticked = k == r;
        const auto failure = ov_import_check_table(one, ovImportDefaults{"1200", "8400"});
        // Alone, "12,345" shows no decimal mark and reads two ways.
        EXPECT_EQ(failure ? failure->message : "", r == 3   ? "Betrag nicht eindeutig: 12.345,00 oder 12,345"
                                                   : r < 4 ? "Ungültiger Betrag"
                                                           : "")
            << r;
    }
}

// A DATEV amount of two quotes books no 0.00 pair: the line is passed over
// and named, as one with a bare empty amount.
TEST(StrictAmounts, ADatevAmountOfTwoQuotesIsPassedOver)
{
    const StrictRead r = strictDatev(kStrictTitles + strictBatchLine("\"\"") + strictBatchLine("") +
                                     strictBatchLine("2,00"));
    ASSERT_EQ(r.rc, OV_IMPORT_READ_OK) << r.errors;
    ASSERT_EQ(r.pairs.size(), 1u);
    EXPECT_EQ(r.pairs[0].main->BETRAG, "2.00");
    EXPECT_EQ(r.notes.passedOver, (std::vector<int>{2, 3}));
}

// The reader over generated amount and date texts accepts exactly what the
// second reading accepts, with the same value.
std::vector<std::string> strictAmountTexts()
{
    static const char *tokens[] = {"0", "1", "5", "9", "12", "123", "1234", "000", "00", ".", ",", " ", "-",
                                   "+", "EUR", "e", "\"", "\t", "9999", "99999999999", "\xA0", "500",
                                   "(", ")", "'", ",-"};
    std::vector<std::string> out;
    std::mt19937 rng(65);
    for (int i = 0; i < 12000; ++i) {
        std::string s;
        const int n = 1 + static_cast<int>(rng() % 7);
        for (int k = 0; k < n; ++k)
            s += tokens[rng() % std::size(tokens)];
        out.push_back(s);
    }
    // Numbers in every grouping and decimal form, with a sign and a euro
    // sign at their places.
    const char *wholes[] = {"", "0", "7", "12", "123", "1234", "1.234", "12.345", "1.234.567", "1 234", "12 345.678",
                            "1.23", "1.2345", "123.456.789.012", "99.999.999.999", "100.000.000.000", ".123",
                            "1.000", "0.500", "012.500", "1\xA0" "234", "1.000.000", "1.00.000", "1,234",
                            "1,000", "1,234,567", "1'234", "0,500", "000.001", "1 000"};
    const char *fractions[] = {"", ",", ",5", ",50", ",05", ",500", ",501", ",5000", ".", ".5", ".50", ".505", ".500",
                               ",-", ",--", ".00"};
    const char *around[][2] = {{"", ""}, {"-", ""}, {"+", ""}, {"- ", ""}, {"EUR ", ""}, {"", " EUR"}, {"-", "EUR"},
                               {"EUR -", ""}, {"-EUR", ""}, {"", "-"}, {" ", "\t"}, {"EUR", "EUR"},
                               {"\xA0", "\xA0"}, {"-\xA0", "\xA0" "EUR"}, {"(", ")"}, {"( ", " EUR)"}, {"", " -"},
                               {"", "- EUR"}, {"(-", ")"}};
    for (const char *w : wholes)
        for (const char *f : fractions)
            for (const auto &a : around)
                out.push_back(std::string(a[0]) + w + f + a[1]);
    return out;
}

std::vector<std::string> strictDateTexts()
{
    static const char *tokens[] = {"01", "1", "31", "29", "02", "12", "13", "2024", "24", "1900", "0004", "1752",
                                   "09", "14", "00", ".", "-", "\"", " ", "x", ";", "+"};
    std::vector<std::string> out;
    std::mt19937 rng(2025);
    for (int i = 0; i < 8000; ++i) {
        std::string s;
        const int n = 1 + static_cast<int>(rng() % 6);
        for (int k = 0; k < n; ++k)
            s += tokens[rng() % std::size(tokens)];
        out.push_back(s);
    }
    for (int y : {1752, 1900, 2000, 2024, 2025})
        for (int m = 0; m <= 13; ++m)
            for (int d = 0; d <= 32; d += (d < 27 ? 9 : 1)) {
                out.push_back(kel_format("%02d.%02d.%04d", d, m, y));
                out.push_back(kel_format("%02d.%02d.%02d", d, m, y % 100));
                out.push_back(kel_format("%04d-%02d-%02d", y, m, d));
            }
    return out;
}

std::string strictHex(const std::string &s)
{
    std::string out;
    for (unsigned char c : s)
        out += kel_format("%02x", c);
    return out;
}

TEST(StrictReaders, AgreeWithASecondReadingOverGeneratedTexts)
{
    const std::vector<std::string> amounts = strictAmountTexts(), dates = strictDateTexts();
    const unsigned forms[] = {OV_IMPORT_DATE_ALL, OV_IMPORT_DATE_DMY};
    std::string input;
    for (const std::string &a : amounts)
        input += "A C " + strictHex(a) + "\nA F " + strictHex(a) + "\nA C, " + strictHex(a) + "\nA C,3 " +
                 strictHex(a) + "\nA C. " + strictHex(a) + "\nA C.3 " + strictHex(a) + "\nM C " + strictHex(a) + "\n";
    for (const std::string &d : dates)
        for (unsigned f : forms)
            input += kel_format("D %u ", f) + strictHex(d) + "\n";
    ov_test::TempDir dir;
    dir.write("in.txt", input);
    int status = 0;
    const std::string out = ov_test::shell_out("python3 " +
                                                   ov_test::shell_quote(std::string(OV_TEST_SOURCE_DIR) + "/strict_check.py") +
                                                   " < " + ov_test::shell_quote(dir.file("in.txt")),
                                               &status);
    ASSERT_EQ(status, 0) << out;
    std::istringstream lines(out);
    std::string want;
    size_t accepted = 0, valid = 0, mismatches = 0;
    auto differ = [&](const std::string &text, const std::string &got) {
        if (++mismatches <= 20)
            ADD_FAILURE() << "'" << text << "': ours " << got << ", second reading " << want;
    };
    for (const std::string &a : amounts) {
        for (const ovImportAmountIn where : {ovImportAmountIn::Cell, ovImportAmountIn::Field}) {
            ASSERT_TRUE(std::getline(lines, want));
            bool twoWays = false;
            const std::optional<int64_t> got = ov_import_amount_value(a, where, &twoWays);
            const std::string shown = got ? std::to_string(*got) : twoWays ? "~" : "-";
            accepted += got.has_value();
            if (shown != want)
                differ(a, shown);
            // A table cell is read through the same rule, from its UTF-8.
            if (where == ovImportAmountIn::Cell && ov_import_cell_amount(kel_latin1_to_utf8(a)) != got)
                differ(a, "a different cell reading");
        }
        // In a file whose decimal mark is known, its amounts written with
        // two decimals or with three, and the mark a cell shows.
        for (const ovImportMark mark : {ovImportMark::Comma, ovImportMark::Point})
            for (const bool three : {false, true}) {
                ASSERT_TRUE(std::getline(lines, want));
                const std::optional<int64_t> got = ov_import_amount_value(a, ovImportAmountIn::Cell, nullptr, mark, three);
                const std::string shown = got ? std::to_string(*got) : "-";
                if (shown != want)
                    differ(a, shown + (mark == ovImportMark::Comma ? " with ','" : " with '.'") + (three ? ", 3" : ""));
            }
        ASSERT_TRUE(std::getline(lines, want));
        const ovImportMark shows = ov_import_amount_read(a, ovImportAmountIn::Cell).shows;
        const std::string mark = shows == ovImportMark::Comma ? "," : shows == ovImportMark::Point ? "." : "0";
        if (mark != want)
            differ(a, "the mark " + mark);
        if (ov_import_cell_mark(kel_latin1_to_utf8(a)) != shows)
            differ(a, "a different cell mark");
    }
    for (const std::string &d : dates)
        for (unsigned f : forms) {
            ASSERT_TRUE(std::getline(lines, want));
            std::string datum;
            const std::string message = ov_import_date_read(d, f, &datum);
            const std::string shown = message.empty() ? datum : message;
            valid += message.empty();
            if (shown != want)
                differ(d, shown);
            if (f == OV_IMPORT_DATE_ALL && (ov_import_check_date(kel_latin1_to_utf8(d)) != message ||
                                            ov_import_datum(kel_latin1_to_utf8(d)) != (message.empty() ? datum : "")))
                differ(d, "a different cell reading");
        }
    // The generated texts reach both sides of each rule.
    EXPECT_GT(accepted, 1000u);
    EXPECT_GT(valid, 500u);
}

} // namespace
