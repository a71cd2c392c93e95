// A row of a semicolon file is booked only with exactly its table's fields,
// and a DATEV text over line ends is booked whole or its lines are named:
// what cannot be read for sure is shown and named, never booked.
#include "import/core/ov_import_csv.h"
#include "import/core/ov_import_datev.h"
#include "import/core/ov_import_preview.h"
#include "support/estack.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const std::string kFieldsBankHeader = "Buchungstag;Empfaenger;Verwendungszweck;Betrag;Saldo\r\n";

struct FieldsTable {
    ovImportTable table;
    std::vector<int> named; // "Nicht importiert:"
};

// The preview of a semicolon file with the given text.
FieldsTable fieldsPreview(const std::string &text)
{
    ov_test::TempDir dir;
    dir.write("bank.csv", text);
    ovImportPreview p;
    ov_test::Stack s;
    EXPECT_EQ(ov_import_preview(dir.file("bank.csv"), OV_IMPORT_CSV, p, s.st), 0) << s.text();
    return {p.table, p.summary.passedOver};
}

TEST(ImportFields, ARowIsBookedOnlyWithItsTablesFieldCount)
{
    using Cells = std::vector<std::string>;
    const struct {
        const char *name;
        std::string header, row;
        bool whole;
        Cells cells; // as far as given
        const char *end = ""; // what ends the rows around it
    } cases[] = {
        // A purpose holding ';' in quotes, one field short: the balance
        // would be the amount.
        {"short by a quoted ';'", kFieldsBankHeader, "04.08.2025;B\xC3\xA4" "ckerei Gro\xC3\x9F;\"Gehalt 02/2025 Z4;6,23\";328.685,94",
         false},
        {"short, all quoted", kFieldsBankHeader,
         "\"02.06.2025\";\"Amazon EU S.a.r.l.;Abschlag Gas Z7112\";-6,76;5.925.608,17", false},
        {"short without quotes", kFieldsBankHeader, "05.08.2025;Shop;-5,00;100,00", false},
        {"long without quotes", kFieldsBankHeader, "05.08.2025;Shop;Kauf;-5,00;100,00;EUR", false},
        {"long by a quoted field", kFieldsBankHeader, "05.08.2025;\"Shop\";Kauf;\"-5,00\";100,00;\"x\"", false},
        // Whole: the last fields present but empty, a ';' ending the line
        // or the header alone, a quote inside a bare field.
        {"last fields empty", kFieldsBankHeader, "05.08.2025;Shop;;-5,00;", true,
         {"05.08.2025", "Shop", "", "-5,00", ""}},
        {"a ';' ending every row", kFieldsBankHeader, "05.08.2025;Shop;Kauf;-5,00;100,00;", true,
         {"05.08.2025", "Shop", "Kauf", "-5,00", "100,00"}, ";"},
        // Alone, it is a field: a ';' in the purpose moved the amount on.
        {"a ';' ending one row", kFieldsBankHeader, "05.08.2025;Shop;Gehalt Z4;6,23;328,00;", false},
        {"a ';' ending the header alone", "Buchungstag;Empfaenger;Verwendungszweck;Betrag;Saldo;\r\n",
         "05.08.2025;Shop;Kauf;-5,00;100,00", true, {"05.08.2025", "Shop", "Kauf", "-5,00", "100,00"}},
        {"a ';' ending every line", "Buchungstag;Empfaenger;Verwendungszweck;Betrag;Saldo;\r\n",
         "05.08.2025;Shop;Kauf;-5,00;100,00;", true, {"05.08.2025", "Shop", "Kauf", "-5,00", "100,00"}, ";"},
        {"a quote inside a bare field", kFieldsBankHeader, "02.02.2025;Monitor 24\" Shop;Kauf;-60,00;940,00", true,
         {"02.02.2025", "Monitor 24\" Shop", "Kauf", "-60,00", "940,00"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const FieldsTable t = fieldsPreview(c.header + "01.08.2025;Shop;Miete;-1,00;0,00" + c.end + "\r\n" + c.row +
                                            "\r\n06.08.2025;Shop;Miete;-2,00;0,00" + c.end + "\r\n");
        ASSERT_EQ(t.table.rows.size(), 4u);
        EXPECT_FALSE(t.table.rows[0].broken);
        EXPECT_FALSE(t.table.rows[1].broken);
        EXPECT_FALSE(t.table.rows[3].broken);
        EXPECT_EQ(t.table.rows[2].broken, !c.whole);
        EXPECT_EQ(t.named, c.whole ? std::vector<int>{} : std::vector<int>{3});
        Cells cells = t.table.rows[2].cells;
        cells.resize(c.cells.size());
        EXPECT_EQ(cells, c.cells);

        // Mapped as a bank statement, only the whole rows book.
        ovImportTable mapped = t.table;
        mapped.rows[0].ticked = false;
        mapped.columns.assign(mapped.columns.size(), "");
        mapped.columns[0] = "Datum";
        mapped.columns[1] = "Text";
        mapped.columns[3] = "Betrag";
        const auto pairs = ov_import_csv_bookings(mapped, ovImportDefaults{"1200", "8400"}, 4, 6);
        ASSERT_EQ(pairs.size(), c.whole ? 3u : 2u);
        EXPECT_EQ(pairs[0].main->BETRAG, "1.00");
        EXPECT_EQ(pairs.back().main->BETRAG, "2.00");
        if (c.whole && c.cells[3] == "-60,00") {
            EXPECT_EQ(pairs[1].main->BETRAG, "60.00");
            EXPECT_EQ(pairs[1].main->TEXT, "Monitor 24\" Shop ");
        }
    }

    // A file whose layout no header line gives: the width is that of its
    // rows read without a stray quote, and a quote inside a bare field never
    // flags a row by itself.
    const FieldsTable bare =
        fieldsPreview("01.02.2025;Miete;Januar;-500,00;\r\n02.02.2025;Monitor 24\" Shop;Kauf;-60,00;7\r\n");
    ASSERT_EQ(bare.table.rows.size(), 2u);
    EXPECT_FALSE(bare.table.rows[1].broken);
    EXPECT_EQ(bare.table.rows[1].cells[1], "Monitor 24\" Shop");
    EXPECT_TRUE(bare.named.empty());
}

TEST(ImportFields, BrokenRowsAreNamedByEveryLineTheyTake)
{
    const FieldsTable t = fieldsPreview("Konto 4711\r\n" + kFieldsBankHeader +
                                        "01.08.2025;Shop;\"Miete\r\nAugust;x\";-1,00\r\n"
                                        "02.08.2025;Shop;Miete;-2,00;0,00\r\n03.08.2025;Shop\r\n");
    ASSERT_EQ(t.table.rows.size(), 4u);
    EXPECT_TRUE(t.table.rows[1].broken);
    EXPECT_FALSE(t.table.rows[2].broken);
    EXPECT_TRUE(t.table.rows[3].broken);
    EXPECT_EQ(t.named, (std::vector<int>{3, 4, 6}));
    ovImportSummary s;
    s.passedOver = t.named;
    EXPECT_EQ(ov_import_passed_over_html(s),
              "<table><tr><td>Nicht importiert:&nbsp;&nbsp;</td><td>Zeilen 3, 4, 6</td></tr></table>");
}

const std::string kFieldsBatchHead =
    "\"EXTF\";300;21;\"Buchungsstapel\"\r\nUmsatz (ohne Soll/Haben-Kz);Soll/Haben-Kennzeichen\r\n";

struct FieldsBatch {
    int rc = 0;
    std::vector<ovImportPair> pairs;
    ovImportReadNotes notes;
    std::string errors;
};

FieldsBatch fieldsBatch(const std::string &text)
{
    ovImportTextLines lines(text);
    ov_test::Stack s;
    FieldsBatch b;
    b.rc = ov_import_datev_bookings(lines, 2025, false, b.pairs, "importDatev()", s.st, &b.notes);
    b.errors = s.text();
    return b;
}

TEST(ImportFields, ADatevTextOverLineEndsIsBookedWholeOrItsLinesAreNamed)
{
    // Lines of 14 fields, the text last.
    const std::string before = "1,00;S;;;;;1200;8400;;0101;B0;;;\"davor\"\r\n";
    const std::string after = "2,00;H;;;;;1200;8400;;0201;B2;;;\"danach\"\r\n";
    const struct {
        const char *name;
        std::string record;
        const char *text; // nullptr: its lines are named
    } cases[] = {
        {"a ';' after the line break", "100,00;S;;;;;1200;8400;;0101;B1;;;\"Teil 1\r\n;Teil 2\"\r\n", "Teil 1 ;Teil 2"},
        {"a ';' on the next line", "100,00;S;;;;;1200;8400;;0101;B1;;;\"Teil 1\r\nTeil 2; Teil 3\"\r\n",
         "Teil 1 Teil 2; Teil 3"},
        {"two line breaks", "100,00;S;;;;;1200;8400;;0101;B1;;;\"Teil 1\r\n;\r\nTeil 3\"\r\n", "Teil 1 ; Teil 3"},
        // Closed, but the record is not as wide as the batch's lines.
        {"a field more", "100,00;S;;;;;1200;8400;;0101;B1;;;\"Teil 1\r\n;Teil 2\";x\r\n", nullptr},
        {"a field less", "100,00;S;;;;;1200;8400;;0101;;;\"Teil 1\r\n;Teil 2\"\r\n", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const FieldsBatch b = fieldsBatch(kFieldsBatchHead + before + c.record + after);
        ASSERT_EQ(b.rc, OV_IMPORT_READ_OK) << b.errors;
        ASSERT_EQ(b.pairs.size(), c.text ? 3u : 2u);
        EXPECT_EQ(b.pairs.front().main->TEXT, "davor");
        EXPECT_EQ(b.pairs.back().main->TEXT, "danach");
        EXPECT_EQ(b.pairs.back().main->BETRAG, "2.00");
        if (c.text) {
            EXPECT_EQ(b.pairs[1].main->TEXT, c.text);
            EXPECT_EQ(b.pairs[1].main->BETRAG, "100.00");
            EXPECT_EQ(b.pairs[1].main->BELEG, "B1");
            EXPECT_TRUE(b.notes.passedOver.empty());
        } else {
            const int lines = static_cast<int>(std::count(c.record.begin(), c.record.end(), '\n'));
            std::vector<int> named;
            for (int i = 0; i < lines; ++i)
                named.push_back(4 + i);
            EXPECT_EQ(b.notes.passedOver, named);
            EXPECT_EQ(b.notes.unreadable, named);
        }
    }

    // A refusal names the line where the record with the fault begins.
    const FieldsBatch bad = fieldsBatch(kFieldsBatchHead + before +
                                        "100,00;S;;;;;1200;8400;;3102;B1;;;\"Teil 1\r\nTeil 2; Teil 3\"\r\n" + after);
    EXPECT_EQ(bad.rc, OV_IMPORT_READ_FAILED);
    EXPECT_EQ(bad.notes.refusal, "Zeile 4: Ungültiges Datum '31.02.2025'");
}

} // namespace
