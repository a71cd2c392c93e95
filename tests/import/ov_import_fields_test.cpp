// A row of a semicolon file is booked only with exactly its table's fields,
// and a DATEV text over line ends is booked whole or its lines are named:
// what cannot be read for sure is shown and named, never booked.
#include "import/core/ov_import_csv.h"
#include "import/core/ov_import_datev.h"
#include "import/core/ov_import_preview.h"
#include "import/core/ov_import_rules.h"
#include "support/estack.h"
#include "support/shell.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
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
         false, {}},
        {"short, all quoted", kFieldsBankHeader,
         "\"02.06.2025\";\"Amazon EU S.a.r.l.;Abschlag Gas Z7112\";-6,76;5.925.608,17", false, {}},
        {"short without quotes", kFieldsBankHeader, "05.08.2025;Shop;-5,00;100,00", false, {}},
        {"long without quotes", kFieldsBankHeader, "05.08.2025;Shop;Kauf;-5,00;100,00;EUR", false, {}},
        {"long by a quoted field", kFieldsBankHeader, "05.08.2025;\"Shop\";Kauf;\"-5,00\";100,00;\"x\"", false, {}},
        // Whole: the last fields present but empty, a ';' ending the line
        // or the header alone, a quote inside a bare field.
        {"last fields empty", kFieldsBankHeader, "05.08.2025;Shop;;-5,00;", true,
         {"05.08.2025", "Shop", "", "-5,00", ""}},
        {"a ';' ending every row", kFieldsBankHeader, "05.08.2025;Shop;Kauf;-5,00;100,00;", true,
         {"05.08.2025", "Shop", "Kauf", "-5,00", "100,00"}, ";"},
        // Alone, it is a field: a ';' in the purpose moved the amount on.
        {"a ';' ending one row", kFieldsBankHeader, "05.08.2025;Shop;Gehalt Z4;6,23;328,00;", false, {}},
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

    // A quote inside a bare field never flags a row by itself, in the
    // header line neither: the row as wide as the header reads right,
    // wider than every row whose last field is empty.
    const FieldsTable bare = fieldsPreview("Datum;Name;Zweck;Betrag in \"EUR\";Saldo\r\n"
                                           "01.02.2025;Miete;Januar;-500,00;\r\n"
                                           "02.02.2025;Monitor 24\" Shop;Kauf;-60,00;7\r\n");
    ASSERT_EQ(bare.table.rows.size(), 3u);
    EXPECT_FALSE(bare.table.rows[1].broken);
    EXPECT_FALSE(bare.table.rows[2].broken);
    EXPECT_EQ(bare.table.rows[2].cells[1], "Monitor 24\" Shop");
    EXPECT_TRUE(bare.named.empty());

    // Without a header line, the rows' own number decides: the table
    // begins at the first row whose number a row after it shares, and a
    // line before it with a stray quote shows unticked.
    const FieldsTable noHeader = fieldsPreview("\"01.02.2025;Miete\";\"Januar;-500,00;0\r\n"
                                               "02.02.2025;Shop;Kauf;-60,00;7\r\n03.02.2025;Shop;Kauf;-1,00;7\r\n"
                                               "04.02.2025;Shop;-1,00;7\r\n");
    ASSERT_EQ(noHeader.table.rows.size(), 4u);
    EXPECT_FALSE(noHeader.table.rows[0].ticked);
    EXPECT_EQ(noHeader.named, (std::vector<int>{4}));
}

TEST(ImportFields, BrokenRowsAreNamedByEveryLineTheyTake)
{
    const FieldsTable t = fieldsPreview("Konto 4711\r\n" + kFieldsBankHeader +
                                        "01.08.2025;Shop;\"Miete\r\nAugust;x\";-1,00\r\n"
                                        "02.08.2025;Shop;Miete;-2,00;0,00\r\n03.08.2025;Shop\r\n");
    // The line before the header shows unticked and is no row to name.
    ASSERT_EQ(t.table.rows.size(), 5u);
    EXPECT_FALSE(t.table.rows[0].ticked);
    EXPECT_FALSE(t.table.rows[0].broken);
    EXPECT_TRUE(t.table.rows[2].broken);
    EXPECT_FALSE(t.table.rows[3].broken);
    EXPECT_TRUE(t.table.rows[4].broken);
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
        // On one line, fields left out at the end are empty, unless a quote
        // that never closed may have cut the line.
        {"one line, its trailing fields left out", "100,00;S;;;;;1200;8400;;0101;B1\r\n", ""},
        {"one line, a field less, its quote never closing", "100,00;S;;;;;1200;8400;;0101;B1;\"Teil 1;Teil 2\r\n",
         nullptr},
        // A quote out of place that keeps the text from closing: the
        // lines up to its end are its rest, none a booking of its own.
        {"its quote never closing over lines",
         "100,00;S;;;;;1200;8400;;0101;\"B1;x\"\";;;\"Teil 1\r\nTeil 2; Teil 3\"\r\n", nullptr},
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

// What a reading that is not ours proves of one generated file
// (fields_check.py): the lines it reads whole and valid, and the known
// lines that stray quotes were put into.
struct FieldsProof {
    int first = 0, last = 0;
    std::vector<std::string> fields;
};
struct FieldsFile {
    std::string name, kind;
    std::map<int, FieldsProof> book, stray; // by first line
    std::set<int> refuse; // DATEV lines whose BU key refuses the batch
};

std::vector<FieldsFile> fieldsProofs(const std::string &text)
{
    std::vector<FieldsFile> files;
    for (const std::vector<std::string> &parts : ov_test::tab_rows(text)) {
        if (parts[0] == "FILE") {
            files.push_back({parts.at(1), parts.at(2), {}, {}, {}});
            continue;
        }
        FieldsProof p{std::stoi(parts.at(1)), std::stoi(parts.at(2)), {parts.begin() + 3, parts.end()}};
        if (parts[0] == "REFUSE")
            files.back().refuse.insert(p.first);
        else
            (parts[0] == "BOOK" ? files.back().book : files.back().stray)[p.first] = p;
    }
    return files;
}

std::vector<std::string> fieldsWithoutQuotes(std::vector<std::string> fields)
{
    for (std::string &f : fields)
        f.erase(std::remove(f.begin(), f.end(), '"'), f.end());
    return fields;
}

// The rule over generated semicolon files and DATEV batches: rows one field
// short and long, quotes inside dates and amounts, quoted fields holding
// ';', "" and line breaks, stray quotes anywhere in a file's last line, and
// every form of amount. Python's csv module (strict, ';') reads each file:
// every line it reads whole, with the table's number of fields and a date
// and an amount that read, is booked exactly as it reads it; from every
// other line nothing is booked, unless it is a known line with stray quotes
// put in and the booking is that line's (its texts may keep the stray
// quotes). A booking is made from a row as a user makes it: the row ticked
// when its date and amount pass the checks.
TEST(ImportFields, GeneratedFilesBookOnlyWhatAStrictReadingProves)
{
    ov_test::TempDir dir;
    int status = -1;
    const std::string proofs = ov_test::shell_out(
        "python3 " + ov_test::shell_quote(std::string(OV_TEST_SOURCE_DIR) + "/fields_check.py") + " " +
            ov_test::shell_quote(dir.path()) + " 150",
        &status);
    ASSERT_EQ(status, 0) << proofs;
    const std::vector<FieldsFile> files = fieldsProofs(proofs);
    ASSERT_EQ(files.size(), 300u);
    int proven = 0, strayBooked = 0, strayNot = 0, refused = 0;
    for (const FieldsFile &f : files) {
        SCOPED_TRACE(f.name);
        const std::string path = dir.file(f.name);
        ov_test::Stack s;
        if (f.kind == "csv") {
            ovImportPreview p;
            ASSERT_EQ(ov_import_preview(path, OV_IMPORT_CSV, p, s.st), 0) << s.text();
            std::map<int, const ovImportRow *> booked;
            for (size_t r = 1; r < p.table.rows.size(); ++r) {
                const ovImportRow &row = p.table.rows[r];
                ASSERT_GE(row.cells.size(), 4u);
                if (!row.broken && ov_import_check_date(row.cells[0]).empty() &&
                    ov_import_check_amount(row.cells[3]).empty())
                    booked[row.line] = &row;
            }
            for (const auto &[first, proof] : f.book) {
                SCOPED_TRACE(first);
                const auto it = booked.find(first);
                ASSERT_NE(it, booked.end()) << "a proven row is not booked";
                EXPECT_EQ(it->second->lineCount, proof.last - proof.first + 1);
                const std::vector<std::string> cells(it->second->cells.begin(), it->second->cells.begin() + 4);
                if (cells != proof.fields && f.stray.count(first)) {
                    EXPECT_EQ(fieldsWithoutQuotes(cells), fieldsWithoutQuotes(f.stray.at(first).fields));
                } else {
                    EXPECT_EQ(cells, proof.fields);
                }
                ++proven;
            }
            for (const auto &[line, row] : booked) {
                if (f.book.count(line))
                    continue;
                SCOPED_TRACE(line);
                const auto it = f.stray.find(line);
                ASSERT_NE(it, f.stray.end()) << "a row that nothing proves is booked: " << row->cells[0] << " | "
                                             << row->cells[3];
                EXPECT_EQ(fieldsWithoutQuotes({row->cells.begin(), row->cells.begin() + 4}),
                          fieldsWithoutQuotes(it->second.fields));
                ++strayBooked;
            }
            for (const auto &[line, proof] : f.stray)
                strayNot += booked.count(line) == 0;
        } else {
            ovImportFileLines lines(path);
            std::vector<ovImportPair> pairs;
            ovImportReadNotes notes;
            const int rc = ov_import_datev_bookings(lines, 2025, false, pairs, "importDatev()", s.st, &notes);
            // A line whose key has no rate refuses the batch, named.
            std::set<int> named;
            std::istringstream refusals(notes.refusal);
            for (std::string one; std::getline(refusals, one);) {
                int at = 0;
                if (std::sscanf(one.c_str(), "Zeile %d", &at) == 1)
                    named.insert(at);
            }
            for (int line : f.refuse)
                EXPECT_TRUE(named.count(line)) << "line " << line << " not named: " << notes.refusal;
            if (rc == OV_IMPORT_READ_FAILED) {
                // A date, an amount or a key that refuses the batch is named
                // at its line: never a line that reads whole and valid.
                EXPECT_TRUE(pairs.empty());
                EXPECT_FALSE(named.empty()) << notes.refusal;
                for (int at : named)
                    EXPECT_EQ(f.book.count(at), 0u) << notes.refusal;
                ++refused;
                continue;
            }
            EXPECT_TRUE(f.refuse.empty());
            ASSERT_EQ(rc, OV_IMPORT_READ_OK) << s.text();
            std::map<std::string, std::vector<std::string>> booked; // by Gegenkonto
            for (const ovImportPair &pair : pairs) {
                const ov_xml_buchung &b = *pair.main;
                booked[*b.GKONTO] = {*b.DATUM, *b.BETRAG, *b.SH, *b.GKONTO, b.BELEG.value_or(""), b.TEXT.value_or(""),
                                     b.STKZ2.value_or("")};
            }
            std::map<std::string, const FieldsProof *> proofOf, strayOf;
            for (const auto &[first, proof] : f.book) {
                proofOf[proof.fields.at(3)] = &proof;
                const auto it = booked.find(proof.fields.at(3));
                ASSERT_NE(it, booked.end()) << "a proven line is not booked: line " << first;
                if (it->second != proof.fields && f.stray.count(first)) {
                    EXPECT_EQ(fieldsWithoutQuotes(it->second), fieldsWithoutQuotes(f.stray.at(first).fields));
                } else {
                    EXPECT_EQ(it->second, proof.fields);
                }
                ++proven;
            }
            for (const auto &[first, proof] : f.stray)
                strayOf[proof.fields.at(3)] = &proof;
            for (const auto &[gkonto, fields] : booked) {
                if (proofOf.count(gkonto))
                    continue;
                SCOPED_TRACE(gkonto);
                const auto it = strayOf.find(gkonto);
                ASSERT_NE(it, strayOf.end()) << "a line that nothing proves is booked: " << fields[4] << " | "
                                             << fields[5];
                EXPECT_EQ(fieldsWithoutQuotes(fields), fieldsWithoutQuotes(it->second->fields));
                ++strayBooked;
            }
            for (const auto &[gkonto, proof] : strayOf)
                strayNot += booked.count(gkonto) == 0;
        }
        if (HasFailure())
            return;
    }
    // Each outcome came up.
    EXPECT_GT(proven, 500);
    EXPECT_GT(strayBooked, 10);
    EXPECT_GT(strayNot, 10);
    EXPECT_GT(refused, 5);
}

} // namespace
