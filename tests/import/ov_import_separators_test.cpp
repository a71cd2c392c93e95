// A '.' in an amount means what its format says: in DATEV batches and both
// Buchungsbeleg files a thousands separator between groups of three digits,
// in a bank file's cell a decimal point unless it could as well separate
// thousands, and then the amount is named and not booked. A Soll/Haben mark
// is S or H in either case and nothing else.
#include "base/kel_format.h"
#include "datafiles/ov_buchungen.h"
#include "datafiles/ov_buchungen_old.h"
#include "import/core/ov_import_bb.h"
#include "import/core/ov_import_csv.h"
#include "import/core/ov_import_datev.h"
#include "import/core/ov_import_mt940.h"
#include "import/core/ov_import_number.h"
#include "import/core/ov_import_old.h"
#include "import/core/ov_import_ov2.h"
#include "import/core/ov_import_preview.h"
#include "import/core/ov_import_rules.h"
#include "ov_import_table_testutil.h"
#include "support/estack.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kSepTitles = "Umsatz (ohne Soll/Haben-Kz);Soll/Haben-Kennzeichen;WKZ Umsatz\r\n";
const std::string kSepBB = "LA;Anzahl;Soll;Haben;Konto;Gegenkonto;Text\r\n";
const std::string kSepEBB = "Datum;Zeitraum;Soll;Haben;Konto;Gegenkonto;Kostenstelle;Schl\xFCssel;Text\r\n";

// A DATEV booking line as batches write it: amount bare, mark in quotes.
std::string sepDatevLine(const std::string &amount, const std::string &mark = "\"S\"", const char *day = "0302")
{
    return amount + ";" + mark + ";\"EUR\";;;;1200;8400;;" + day + ";\"RE1\";;;\"Text\"\r\n";
}

struct SepRead {
    int rc = 0;
    std::vector<ovImportPair> pairs;
    ovImportReadNotes notes;
};

// type 6, 3 or 7.
SepRead sepRead(int type, const std::string &text, bool counter = false)
{
    ovImportTextLines lines(text);
    ov_test::Stack s;
    SepRead r;
    if (type == OV_IMPORT_DATEV)
        r.rc = ov_import_datev_bookings(lines, 2015, counter, r.pairs, "importDatev()", s.st, &r.notes);
    else if (type == OV_IMPORT_BB)
        r.rc = ov_import_bb_bookings(lines, 2015, 3, 0, r.pairs, "ImportBB()", s.st, &r.notes);
    else
        r.rc = ov_import_ebb_bookings(lines, counter, r.pairs, "ImportEBB()", s.st, &r.notes);
    return r;
}

// One line of type 6, 3 or 7 with the amount as its Soll (the DATEV
// amount), after a line of 1,00.
std::string sepFile(int type, const std::string &amount)
{
    if (type == OV_IMPORT_DATEV)
        return kSepTitles + sepDatevLine("1,00") + sepDatevLine(amount);
    if (type == OV_IMPORT_BB)
        return kSepBB + "1;1;1,00;;1200;8400;a\r\n1;1;" + amount + ";;1200;8400;b\r\n";
    return kSepEBB + "02.03.2015;;1,00;;1200;8400;;;a\r\n02.03.2015;;" + amount + ";;1200;8400;;;b\r\n";
}

// A '.' in a batch or a Buchungsbeleg file: between groups of three digits
// it groups thousands, before one or two digits at the end (or after a lone
// 0) it is the decimal point; blanks group thousands as in a bank's cell.
TEST(ImportThousands, BatchesAndBuchungsbelegFilesReadAPointByItsDigits)
{
    const struct {
        const char *amount;
        const char *betrag; // "" for "Ungültiger Betrag"
    } cases[] = {
        {"1.000", "1000.00"},
        {"12.500", "12500.00"},
        {"1.000.000", "1000000.00"},
        {"1.234,56", "1234.56"},
        {"-1.000", "-1000.00"},
        {"250", "250.00"},
        {"1.000,5", "1000.50"},
        {" 1.000\xA0", "1000.00"}, // blanks at its ends, the no-break one too
        // A lone 0 before the '.' starts no group: it is the decimal point,
        // exact to the cent. A group never begins with 0.
        {"0.500", "0.50"},
        {"-0.500", "-0.50"},
        {"0.505", ""},
        {"012.500", ""},
        {"000.001", ""},
        {"0.500,00", ""},
        // One '.' before one or two digits at the end is the decimal point.
        {"1234.56", "1234.56"},
        {"12.50", "12.50"},
        {"100.00", "100.00"},
        {"12.5", "12.50"},
        {".5", "0.50"},
        {"1.5", "1.50"},
        {"-1.00", "-1.00"},
        // Blanks group thousands as in a bank's cell.
        {"1 234,56", "1234.56"},
        {"2\xA0" "500,00", "2500.00"},
        {"1 000,00", "1000.00"},
        {"1 000", "1000.00"},
        {"1 234.56", "1234.56"},
        // Anything else is still no amount.
        {"1.0000", ""},
        {"1.000.00", ""},
        {"1.234.56", ""},
        {"12.5000,00", ""},
        {"1.000.", ""},
        {"1234.567", ""},
        {".500", ""},
        {"1 000.000", ""},
        {"1 00,00", ""},
        {"12.50-", ""},
        {"(12,50)", ""},
    };
    for (int type : {OV_IMPORT_DATEV, OV_IMPORT_BB, OV_IMPORT_EBB})
        for (const auto &c : cases) {
            SCOPED_TRACE(kel_format("type %d, '%s'", type, c.amount));
            const SepRead r = sepRead(type, sepFile(type, c.amount));
            if (!*c.betrag) {
                EXPECT_EQ(r.rc, OV_IMPORT_READ_FAILED);
                EXPECT_TRUE(r.pairs.empty());
                EXPECT_EQ(r.notes.refusal, kel_format("Zeile 3: Ungültiger Betrag '%s'", c.amount));
                continue;
            }
            ASSERT_EQ(r.rc, OV_IMPORT_READ_OK) << r.notes.refusal;
            ASSERT_EQ(r.pairs.size(), 2u);
            // A Buchungsbeleg's negative Soll is a Haben of its amount, and a
            // batch's negative amount is its size on the other side.
            const bool negative = c.betrag[0] == '-';
            EXPECT_EQ(r.pairs[1].main->BETRAG, negative ? c.betrag + 1 : c.betrag);
            if (type == OV_IMPORT_DATEV) {
                EXPECT_EQ(r.pairs[1].main->SH, negative ? "H" : "S");
            }
        }
}

// The batch the user imported: worth 14,884.56, shown as 1398.06 and booked
// a thousand times too small where a '.' grouped its thousands.
TEST(ImportThousands, TheSummaryOfABatchShowsWhatItIsWorth)
{
    ov_test::TempDir dir;
    dir.write("batch.csv", kSepTitles + sepDatevLine("1.000") + sepDatevLine("12.500", "\"H\"") +
                               sepDatevLine("1.234,56") + sepDatevLine("150,00", "\"H\""));
    ovImportPreview p;
    ov_test::Stack s;
    ASSERT_EQ(ov_import_preview(dir.file("batch.csv"), OV_IMPORT_DATEV, p, s.st, nullptr, ovImportPeriod{2015}), 0)
        << s.text();
    EXPECT_EQ(p.summary.count, 4);
    EXPECT_EQ(p.summary.soll, 223456);
    EXPECT_EQ(p.summary.haben, 1265000);
    const ovImportSummary shown = ov_import_summary_shown(p.summary, true);
    EXPECT_NE(ov_import_summary_html(shown).find("14884.56 / 14884.56"), std::string::npos);
}

// A bank file's cell: a '.' is the decimal point unless the amount could
// as well be read with it grouping thousands.
TEST(ImportTwoWays, ACellWithOnePointBeforeThreeDigitsIsNamedNotBooked)
{
    const struct {
        const char *cell;
        const char *message; // "" when booked
        int64_t cents;
    } cases[] = {
        {"1.000", "Betrag nicht eindeutig: 1.000,00 oder 1,00", 0},
        {"-250.000", "Betrag nicht eindeutig: -250.000,00 oder -250,00", 0},
        {"12.500", "Betrag nicht eindeutig: 12.500,00 oder 12,50", 0},
        {"1.234", "Betrag nicht eindeutig: 1.234,00 oder 1,234", 0},
        {"100.000 EUR", "Betrag nicht eindeutig: 100.000,00 oder 100,00", 0},
        {"+1.000", "Betrag nicht eindeutig: 1.000,00 oder 1,00", 0},
        // A ',' before exactly three digits is as two-way as the '.'.
        {"1,000", "Betrag nicht eindeutig: 1.000,00 oder 1,00", 0},
        {"-2,500", "Betrag nicht eindeutig: -2.500,00 oder -2,50", 0},
        {"12,500 EUR", "Betrag nicht eindeutig: 12.500,00 oder 12,50", 0},
        // One reading only: a decimal point, or thousands.
        {"1234.56", "", 123456},
        {"12.5", "", 1250},
        {"12.50", "", 1250},
        {"-0.500", "", -50},
        {".500", "", 50},
        {"1234.500", "", 123450},
        {"1.000.000", "", 100000000},
        {"-1.234.567", "", -123456700},
        {"-1.234,56", "", -123456},
        {"1.000,00", "", 100000},
        {"0,500", "", 50},
        // Written the English way: the last of ',' and '.' is the decimal
        // mark, several of one group thousands.
        {"-1,234.56", "", -123456},
        {"1,000,000", "", 100000000},
        {"1,000.00", "", 100000},
        // Forms a German bookkeeper reads at once.
        {"+1.000,00", "", 100000},
        {"1.000,-", "", 100000},
        {"12,-", "", 1200},
        {"12,50-", "", -1250},
        {"12,50- EUR", "", -1250},
        {"12,--", "", 1200},
        {"(12,50)", "", -1250},
        {"( 1.234,56 EUR )", "", -123456},
        {"1'234.56", "", 123456},
        {"1'234'567,00", "", 123456700},
        // Blanks, the no-break one too, wherever a cell may hold them.
        {"1\xC2\xA0" "000,00", "", 100000},
        {"-\xC2\xA0" "12,50", "", -1250},
        {"\xC2\xA0" "12,50\xC2\xA0" "EUR", "", 1250},
        {"1 000.000", "", 100000},
        // Still no amounts.
        {"1.00.000", "Ungültiger Betrag", 0},
        {"1.000.00", "Ungültiger Betrag", 0},
        {"1.2345", "Ungültiger Betrag", 0},
        {"0.500,00", "Ungültiger Betrag", 0},
        {"1,234,56", "Ungültiger Betrag", 0},
        {"1.234.567,8.9", "Ungültiger Betrag", 0},
        {"-12,50-", "Ungültiger Betrag", 0},
        {"(-12,50)", "Ungültiger Betrag", 0},
        {"(12,50", "Ungültiger Betrag", 0},
        {"12,50 EUR-", "Ungültiger Betrag", 0},
        {"12,- -", "Ungültiger Betrag", 0},
        {"1''234,00", "Ungültiger Betrag", 0},
        {"12-50", "Ungültiger Betrag", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cell);
        EXPECT_EQ(ov_import_check_amount(c.cell), c.message);
        const std::optional<int64_t> cents = ov_import_cell_amount(c.cell);
        EXPECT_EQ(cents.has_value(), !*c.message);
        if (cents) {
            EXPECT_EQ(*cents, c.cents);
        }
    }
}

// A bank file none of whose amounts shows its decimal mark: the amounts
// that can be read two ways are named one after another and are never
// booked; unticked, the rest books.
TEST(ImportTwoWays, ABankFileBooksNoAmountThatReadsTwoWays)
{
    ovImportTextLines lines("Buchungstag;Valuta;Empfaenger;Verwendungszweck;Betrag;Waehrung\r\n"
                            "01.02.2015;01.02.2015;Kunde;RE 1;1.000;EUR\r\n"
                            "02.02.2015;02.02.2015;Stadtwerke;Abschlag;-1 234;EUR\r\n"
                            "03.02.2015;03.02.2015;Vermieter;Miete;-250.000;EUR\r\n");
    ov_test::Stack s;
    ovImportTable t;
    ASSERT_EQ(ov_import_table(lines, OV_IMPORT_CSV, t, s.st), 0) << s.text();
    t.columns = {"Datum", "", "", "Text", "Betrag", ""};
    t.rows[0].ticked = false;
    const ovImportDefaults d{"8400", "1200"};
    const auto booked = ov_import_csv_bookings(t, d, 4, 6);
    ASSERT_EQ(booked.size(), 1u);
    EXPECT_EQ(booked[0].main->BETRAG, "1234.00");
    for (int row : {2, 4}) {
        const auto failure = ov_import_check_table(t, d);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->row, row);
        EXPECT_EQ(failure->col, 5);
        EXPECT_EQ(failure->message.rfind("Betrag nicht eindeutig: ", 0), 0u) << failure->message;
        t.rows[row - 1].ticked = false;
    }
    EXPECT_FALSE(ov_import_check_table(t, d));
}

// A statement's amount has a decimal comma whatever its decimals: its cell
// says so in one reading.
TEST(ImportTwoWays, StatementAmountsKeepTheirOneReading)
{
    const struct {
        const char *line;
        const char *cell;
        int64_t cents;
    } cases[] = {
        {":61:1501150115D12,500NTRFNONREF", "-12.50", -1250},
        {":61:1501150115C1,000NTRFNONREF", "1.00", 100},
        {":61:1501150115C1000,NTRFNONREF", "1000.", 100000},
        {":61:1501150115C100000,00NTRFNONREF", "100000.00", 10000000},
        {":61:1501150115C12,5NTRFNONREF", "12.5", 1250},
        {":61:1501150115C12,505NTRFNONREF", "12,505", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        const std::vector<std::string> cells = ov_import_mt940_transaction(c.line);
        EXPECT_EQ(cells.at(1), c.cell);
        EXPECT_EQ(ov_import_cell_amount(cells[1]).value_or(0), c.cents);
    }
}

// The older files hold whole cents: a field that is no whole number is no
// amount and refuses the file, as a date that is no day does.
// A record of the invoicing program, dated 07.03.2015; without SH when mark
// is null.
std::unique_ptr<ov_xml_buchung_old> sepFaktura(const char *betrag, const char *mark)
{
    auto b = ov_xml_buchung_old_new();
    b->F_BUCHUNG_GEBUCHT = "07032015";
    b->F_BUCHUNG_BETRAG = betrag;
    if (mark)
        b->F_BUCHUNG_SH = mark;
    b->F_BUCHUNG_KONTO = "41234";
    b->F_BUCHUNG_GKONTO = "DIV.";
    return b;
}

TEST(ImportThousands, OlderFilesTakeOnlyWholeCents)
{
    auto doc = ov_xml_buchungen_old_new();
    auto record = [](const char *betrag) { return sepFaktura(betrag, "S"); };
    for (const char *good : {"1999", " 1999 ", "-500", "0"}) {
        SCOPED_TRACE(good);
        doc->F_BUCHUNG_LIST.clear();
        doc->F_BUCHUNG_LIST.push_back(record(good));
        std::vector<ovImportOldBooking> out;
        ov_test::Stack s;
        ASSERT_EQ(ov_import_faktura_bookings(*doc, 4, out, "Importfaktura()", s.st), 0) << s.text();
        ASSERT_EQ(out.size(), 1u);
    }
    for (const char *bad : {"1.000", "19,99", "12abc", "1e3"}) {
        SCOPED_TRACE(bad);
        doc->F_BUCHUNG_LIST.clear();
        doc->F_BUCHUNG_LIST.push_back(record("1999"));
        doc->F_BUCHUNG_LIST.push_back(record(bad));
        std::vector<ovImportOldBooking> out;
        ov_test::Stack s;
        std::string refusal;
        EXPECT_EQ(ov_import_faktura_bookings(*doc, 4, out, "Importfaktura()", s.st, &refusal), 1);
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(refusal, kel_format("Datensatz 2: Ungültiger Betrag '%s'", bad));
    }
}

// A Soll/Haben mark is S or H, in either case, bare or quoted; any other
// mark, an empty one too, books nothing of its line and names it.
TEST(ImportSides, ADatevMarkIsSOrHAndNothingElse)
{
    const struct {
        const char *mark;
        const char *sh; // "" when the line is named and not booked
    } cases[] = {
        {"\"S\"", "S"}, {"S", "S"},  {"\"s\"", "S"}, {"s", "S"},      {"\"H\"", "H"},  {"H", "H"},
        {"\"h\"", "H"}, {"h", "H"},  {"\" S \"", "S"}, {"\"X\"", ""}, {"\"\"", ""},    {"", ""},
        {"\"Soll\"", ""}, {"1", ""}, {"\"SH\"", ""},
        // A stray quote is no part of the letter.
        {"\"S\"\"\"", "S"}, {"\"\"H\"", "H"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mark);
        const SepRead r = sepRead(OV_IMPORT_DATEV,
                                  kSepTitles + sepDatevLine("1,00") + sepDatevLine("2,00", c.mark) +
                                      sepDatevLine("3,00", "\"H\""),
                                  true);
        ASSERT_EQ(r.rc, OV_IMPORT_READ_OK) << r.notes.refusal;
        if (!*c.sh) {
            ASSERT_EQ(r.pairs.size(), 2u);
            EXPECT_EQ(r.notes.passedOver, (std::vector<int>{3}));
            EXPECT_EQ(r.pairs[1].main->BETRAG, "3.00");
            continue;
        }
        ASSERT_EQ(r.pairs.size(), 3u);
        EXPECT_TRUE(r.notes.passedOver.empty());
        EXPECT_EQ(r.pairs[1].main->SH, c.sh);
        EXPECT_EQ(r.pairs[1].counter->SH, *c.sh == 'S' ? "H" : "S");
    }
}

// The batch the user imported, through the preview: the "s" line is Soll.
TEST(ImportSides, TheSummaryCountsALowerCaseMarkOnItsSide)
{
    ov_test::TempDir dir;
    dir.write("batch.csv", kSepTitles + sepDatevLine("1,00", "\"s\"") + sepDatevLine("2,00", "\"h\"") +
                               sepDatevLine("4,00", "\"x\""));
    ovImportPreview p;
    ov_test::Stack s;
    ASSERT_EQ(ov_import_preview(dir.file("batch.csv"), OV_IMPORT_DATEV, p, s.st, nullptr, ovImportPeriod{2015}), 0)
        << s.text();
    EXPECT_EQ(p.summary.count, 2);
    EXPECT_EQ(p.summary.soll, 100);
    EXPECT_EQ(p.summary.haben, 200);
    EXPECT_EQ(p.summary.passedOver, (std::vector<int>{4}));
}

// The other importers that read a mark: a bank file's "S/H" column, an
// invoicing program's record and a plain bookings file.
TEST(ImportSides, EveryOtherMarkReadTheSameWay)
{
    for (const char *ok : {"S", "s", "H", "h"})
        EXPECT_EQ(ov_import_check_sh(ok), "") << ok;
    for (const char *bad : {"", "X", "SH", "Soll", "1"})
        EXPECT_EQ(ov_import_check_sh(bad), "Ungültiger Wert für S/H") << bad;
    ovImportTable t;
    t.meanings = ov_import_csv_meanings();
    t.columns = {"Datum", "Betrag", "S/H"};
    for (const char *mark : {"S", "s", "H", "h"})
        t.rows.push_back({true, {"01.02.2015", "1,00", mark}});
    const auto pairs = ov_import_csv_bookings(t, ovImportDefaults{"8400", "1200"}, 4, 6);
    ASSERT_EQ(pairs.size(), 4u);
    // The booking stands on the counter account's side: a Soll mark books
    // SH "H".
    EXPECT_EQ(pairs[0].main->SH, "H");
    EXPECT_EQ(pairs[1].main->SH, "H");
    EXPECT_EQ(pairs[2].main->SH, "S");
    EXPECT_EQ(pairs[3].main->SH, "S");

    auto old = ov_xml_buchungen_old_new();
    for (const char *mark : {"S", "s", "H", "h", "X", "", static_cast<const char *>(nullptr)})
        old->F_BUCHUNG_LIST.push_back(sepFaktura("100", mark));
    ov_test::Stack s;
    ovImportOldResult result;
    ASSERT_EQ(ov_import_faktura_bookings(*old, 4, result.bookings, "Importfaktura()", s.st, nullptr,
                                         &result.passedOver),
              0)
        << s.text();
    ASSERT_EQ(result.bookings.size(), 4u);
    EXPECT_EQ(result.bookings[0].main->SH, "H");
    EXPECT_EQ(result.bookings[1].main->SH, "H");
    EXPECT_EQ(result.bookings[2].main->SH, "S");
    EXPECT_EQ(result.bookings[3].main->SH, "S");
    EXPECT_EQ(result.passedOver, (std::vector<int>{5, 6, 7}));

    auto doc = ov_xml_buchungen_new();
    for (const char *mark : {"S", "s", "H", "h", "X", ""}) {
        auto one = ov_xml_buchung_new();
        one->DATUM = "01.02.2015";
        one->BETRAG = "1.00";
        one->SH = mark;
        doc->BUCHUNGEN_LIST.push_back(std::move(one));
    }
    std::vector<std::unique_ptr<ov_xml_buchung>> copies;
    std::vector<int> passed;
    ASSERT_EQ(ov_import_ov2_read_bookings(*doc, copies, "ImportOV2()", s.st, nullptr, &passed), 0) << s.text();
    ASSERT_EQ(copies.size(), 4u);
    EXPECT_EQ(copies[1]->SH, "S");
    EXPECT_EQ(copies[3]->SH, "H");
    EXPECT_EQ(passed, (std::vector<int>{5, 6}));
}

} // namespace

namespace {

// Seen: a UTF-8 bank file's `-1 234,56` grouped with a thin space (U+2009)
// or a narrow no-break space (U+202F) was refused "Ungültiger Betrag". Both
// are read as the blanks that group thousands, as the no-break space is:
// in a bank file's cell, in a batch's field and in both Buchungsbeleg
// files; in a text they stay a blank.
TEST(ImportBlanks, ThinAndNarrowSpacesGroupThousandsAsTheNoBreakSpaceDoes)
{
    for (const std::string blank : {"\xC2\xA0", "\xE2\x80\x89", "\xE2\x80\xAF"}) {
        SCOPED_TRACE(kel_format("U+%04X", blank.size() == 2 ? 0xA0 : blank == "\xE2\x80\x89" ? 0x2009 : 0x202F));
        const std::string bank = "Buchungstag;Empfaenger;Zweck;Betrag;Waehrung\r\n"
                                 "02.03.2015;Kunde;RE" + blank + "1;-1" + blank + "234,56;EUR\r\n"
                                 "03.03.2015;Kunde;RE 2;1" + blank + "000" + blank + "000,00;EUR\r\n";
        const ovImportTable t = ov_test::mappedTable(bank, {"Datum", "", "Text", "Betrag", ""});
        ASSERT_EQ(t.rows.size(), 3u);
        const ovImportDefaults d{"1360", "1200"};
        const auto failure = ov_import_check_table(t, d);
        EXPECT_FALSE(failure) << failure->message;
        const auto pairs = ov_import_csv_bookings(t, d, 4, 6);
        ASSERT_EQ(pairs.size(), 2u);
        EXPECT_EQ(*pairs[0].main->SH + " " + *pairs[0].main->BETRAG, "S 1234.56");
        EXPECT_EQ(*pairs[1].main->SH + " " + *pairs[1].main->BETRAG, "H 1000000.00");
        EXPECT_EQ(*pairs[0].main->TEXT, blank == "\xE2\x80\x89" ? "RE 1 " : "RE\xC2\xA0" "1 ");

        for (int type : {OV_IMPORT_DATEV, OV_IMPORT_BB}) {
            SCOPED_TRACE(type);
            const SepRead r = sepRead(type, sepFile(type, "1" + blank + "234,56"));
            ASSERT_EQ(r.rc, OV_IMPORT_READ_OK) << r.notes.refusal;
            ASSERT_EQ(r.pairs.size(), 2u);
            EXPECT_EQ(r.pairs[1].main->BETRAG, "1234.56");
        }
    }
}

} // namespace
