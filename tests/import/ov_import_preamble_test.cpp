// Bank exports with lines before their header: the lines that precede the
// table are shown unticked and play no part in its width or its columns, the
// header is the line whose field count the rows share, and a row of another
// count is named for that.
#include "import/core/ov_import_csv.h"
#include "import/core/ov_import_preview.h"
#include "import/core/ov_import_rules.h"
#include "support/estack.h"
#include "support/shell.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// A bank export's rows: date, value date, name, purpose, amount, currency.
struct PreambleRow {
    std::vector<std::string> cells;
    const char *betrag; // as booked
    const char *sh;     // of the booking in the bank account's journal
};

const std::vector<PreambleRow> &preambleRows()
{
    static const std::vector<PreambleRow> rows = {
        {{"03.02.2015", "03.02.2015", "Stadtwerke", "Abschlag", "-1.234,56", "EUR"}, "1234.56", "S"},
        {{"05.02.2015", "05.02.2015", "Kunde Nord GmbH", "Rechnung 2015-007", "2.500,00", "EUR"}, "2500.00", "H"},
        {{"09.02.2015", "09.02.2015", "B\xE4" "ckerei Gro\xDF", "Einkauf", "-12,80", "EUR"}, "12.80", "S"},
    };
    return rows;
}

const std::vector<std::string> kPreambleHeader = {"Buchungstag", "Valuta", "Auftraggeber/Empf\xE4nger",
                                                  "Verwendungszweck", "Betrag", "W\xE4hrung"};

// ISO-8859-1 text in the file's encoding: 0 the Windows code page (its
// letters are those of ISO-8859-1), 1 UTF-8, 2 UTF-8 with a byte-order mark.
std::string preambleEncoded(const std::string &latin1, int encoding)
{
    if (encoding == 0)
        return latin1;
    std::string out = encoding == 2 ? "\xEF\xBB\xBF" : "";
    for (unsigned char c : latin1) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// How a line's fields are written: bare, the texts in quotes, or every
// field in quotes, the empty ones as "" (as exports that quote everything
// write them).
enum PreambleQuotes { kBare, kTextsQuoted, kAllQuoted };

std::string preambleJoined(const std::vector<std::string> &cells, int quotes, size_t padTo = 0)
{
    std::string out;
    for (size_t i = 0; i < std::max(cells.size(), padTo); ++i) {
        const std::string c = i < cells.size() ? cells[i] : std::string();
        const bool quoted = quotes == kAllQuoted || (quotes == kTextsQuoted && !c.empty());
        out += (i ? ";" : "") + (quoted ? "\"" + c + "\"" : c);
    }
    return out;
}

struct PreambleRead {
    ovImportPreview preview;
    std::vector<ovImportPair> pairs;
    std::optional<ovImportCheckFailure> failure;
};

// The preview of text as a file, its Datum, Text and Betrag columns chosen
// as a user would; the rows that follow the header ticked, the header not,
// what the checks say and what is booked.
PreambleRead preambleRead(const std::string &text, int header)
{
    ov_test::TempDir dir;
    dir.write("bank.csv", text);
    ov_test::Stack s;
    PreambleRead r;
    EXPECT_EQ(ov_import_preview(dir.file("bank.csv"), OV_IMPORT_CSV, r.preview, s.st), 0) << s.text();
    ovImportTable t = r.preview.table;
    if (t.columns.size() < 5)
        return r;
    t.columns[0] = "Datum";
    t.columns[3] = "Text";
    t.columns[4] = "Betrag";
    if (header >= 0 && header < static_cast<int>(t.rows.size()))
        t.rows[header].ticked = false;
    const ovImportDefaults d{"8400", "1200"};
    r.failure = ov_import_check_table(t, d);
    r.pairs = ov_import_csv_bookings(t, d, 4, 6);
    return r;
}

// What every file around the one the user saw must give: the lines before
// the header shown and not ticked, nothing named, the header and the rows
// whole, and every row booked as the bank means it.
void preambleExpectBooked(const PreambleRead &r, size_t preamble)
{
    const ovImportTable &t = r.preview.table;
    const auto &rows = preambleRows();
    ASSERT_EQ(t.rows.size(), preamble + 1 + rows.size());
    EXPECT_TRUE(r.preview.summary.passedOver.empty());
    EXPECT_EQ(t.columns.size(), 6u);
    for (size_t i = 0; i < t.rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(t.rows[i].broken) << t.rows[i].why;
        EXPECT_EQ(t.rows[i].ticked, i >= preamble);
        EXPECT_EQ(t.rows[i].line, static_cast<int>(i) + 1);
    }
    EXPECT_EQ(t.rows[preamble].cells.at(0), "Buchungstag");
    EXPECT_FALSE(r.failure) << r.failure->message << " row " << r.failure->row;
    ASSERT_EQ(r.pairs.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(r.pairs[i].main->BETRAG, rows[i].betrag);
        EXPECT_EQ(r.pairs[i].main->SH, rows[i].sh);
        EXPECT_EQ(r.pairs[i].main->DATUM, rows[i].cells[0]);
    }
}

TEST(ImportPreamble, ThePaddedPreambleOfABankExportDecidesNothing)
{
    // As the bank wrote it: two padded lines and a blank one before the
    // header.
    std::string seen = "Ums\xE4tze Girokonto;;;;\r\nKontonummer;DE12 3456 7890 1234 5678 90;;;\r\n\r\n" +
                       preambleJoined(kPreambleHeader, false) + "\r\n";
    for (const PreambleRow &row : preambleRows())
        seen += preambleJoined(row.cells, false) + "\r\n";
    for (int encoding : {0, 1, 2}) {
        SCOPED_TRACE(encoding);
        const PreambleRead r = preambleRead(preambleEncoded(seen, encoding), 3);
        preambleExpectBooked(r, 3);
        EXPECT_EQ(r.preview.table.rows[0].cells.at(0), "Umsätze Girokonto");
        EXPECT_EQ(r.preview.table.rows[1].cells.at(1), "DE12 3456 7890 1234 5678 90");
    }
}

// Seen: the same bank file from an export that quotes every field, its
// preamble padded with "": the first line was ticked for import with the
// header, where the same lines bare are not. A quoted preamble line is read
// as the bare one: its quoted empty fields pad it, they name no column.
TEST(ImportPreamble, AQuotedPreambleIsReadAsTheBareOne)
{
    // `"Umsätze Girokonto";"";"";"";"";""`: padded to the table's width.
    std::string seen = preambleJoined({"Ums\xE4tze Girokonto"}, kAllQuoted, 6) + "\r\n" +
                       preambleJoined({"Kontonummer", "DE12 3456 7890 1234 5678 90"}, kAllQuoted, 6) + "\r\n\r\n" +
                       preambleJoined(kPreambleHeader, kAllQuoted) + "\r\n";
    for (const PreambleRow &row : preambleRows())
        seen += preambleJoined(row.cells, kAllQuoted) + "\r\n";
    for (int encoding : {0, 1, 2}) {
        SCOPED_TRACE(encoding);
        const PreambleRead r = preambleRead(preambleEncoded(seen, encoding), 3);
        preambleExpectBooked(r, 3);
        EXPECT_EQ(r.preview.table.rows[0].cells.at(0), "Umsätze Girokonto");
    }
}

// Around that file: preambles of any number of lines with any padding,
// bare, their texts quoted or every field quoted, with a ';' at the end or
// not, in every encoding and with either line end, and files a spreadsheet
// saved with every line padded to the widest.
TEST(ImportPreamble, GeneratedPreamblesNeverDecideTheTable)
{
    const std::vector<std::vector<std::string>> preambleLines = {
        {"Ums\xE4tze Girokonto"},
        {"Kontonummer", "DE12 3456 7890 1234 5678 90"},
        {},
        {"Zeitraum:", "01.02.2015 - 28.02.2015"},
        {"Kontostand vom 28.02.2015:", "13.300,00 EUR"},
        {"Saldo", "1.000,00", "EUR"},
    };
    int files = 0;
    for (size_t count = 0; count <= preambleLines.size(); ++count)
        for (int pad : {0, 1, 4, 5, 7})
            for (int quoted : {kBare, kTextsQuoted, kAllQuoted})
                for (bool trailing : {false, true})
                    for (int encoding : {0, 1, 2})
                        for (const char *end : {"\r\n", "\n"}) {
                            if ((encoding + count + pad) % 3 && encoding != 0)
                                continue; // every encoding, not every combination
                            // pad 7: a spreadsheet padded every line to its widest.
                            const size_t widest = pad == 7 ? 8 : 0;
                            std::string text;
                            for (size_t i = 0; i < count; ++i) {
                                std::string l = preambleJoined(preambleLines[i], quoted,
                                                               widest ? widest : preambleLines[i].size() + pad);
                                text += l + end;
                            }
                            const std::string tail = trailing && !widest ? ";" : "";
                            text += preambleJoined(kPreambleHeader, quoted, widest) + tail + end;
                            for (const PreambleRow &row : preambleRows())
                                text += preambleJoined(row.cells, quoted, widest) + tail + end;
                            SCOPED_TRACE(text);
                            preambleExpectBooked(preambleRead(preambleEncoded(text, encoding), count), count);
                            ++files;
                        }
    EXPECT_GT(files, 300);
}

// A bank file without a header line: the rows' own field count decides, and
// the padded lines before them are preamble still.
TEST(ImportPreamble, WithoutAHeaderTheRowsDecide)
{
    std::string text = "Ums\xE4tze Girokonto;;;;;;\r\n;;;;;;\r\n";
    for (const PreambleRow &row : preambleRows())
        text += preambleJoined(row.cells, false) + "\r\n";
    const PreambleRead r = preambleRead(text, -1);
    const ovImportTable &t = r.preview.table;
    ASSERT_EQ(t.rows.size(), 5u);
    for (size_t i = 0; i < t.rows.size(); ++i) {
        EXPECT_FALSE(t.rows[i].broken) << i;
        EXPECT_EQ(t.rows[i].ticked, i >= 2) << i;
    }
    EXPECT_FALSE(r.failure) << r.failure->message;
    ASSERT_EQ(r.pairs.size(), 3u);
    EXPECT_EQ(r.pairs[2].main->BETRAG, "12.80");
}

// An export of a cooperative bank: the column of its Soll/Haben marks has a
// blank title in quotes, every line is padded to the table's width, lines of
// the preamble pair a key and a value twice, a purpose runs over a line
// break, and balances stand in rows of their own. The quoted title names a
// column, and the key-value lines name none of the table's.
TEST(ImportPreamble, AnExportWhoseMarkColumnHasABlankTitleBooksItsRows)
{
    for (const char *title : {"\" \"", "\"\""}) {
        SCOPED_TRACE(title);
        const std::string text =
            "\"Volksbank Musterstadt eG\";;;;;;;\r\n"
            "\"BLZ:\";\"12345678\";;\"Datum:\";\"01.04.2015\";;;\r\n"
            "\"Konto:\";\"1234567\";;\"Uhrzeit:\";\"10:20:30\";;;\r\n"
            ";;;;;;;\r\n"
            "\"Buchungstag\";\"Valuta\";\"Auftraggeber/Zahlungsempf\xE4nger\";\"Vorgang/Verwendungszweck\";"
            "\"Kundenreferenz\";\"W\xE4hrung\";\"Umsatz\";" +
            std::string(title) +
            "\r\n"
            "\"27.03.2015\";\"27.03.2015\";\"Kunde S\xFC" "d GmbH\";\"\xDC" "berweisungsgutschr.\r\nRE 2015-051\";;"
            "\"EUR\";\"1.500,50\";\"H\"\r\n"
            "\"25.03.2015\";\"25.03.2015\";\"Muster GmbH\";\"Honorar M\xE4rz\";;\"EUR\";\"1.190,00\";\"S\"\r\n"
            ";;;;;;;\r\n"
            "\"31.03.2015\";;;\"Endsaldo\";;\"EUR\";\"310,50\";\"H\"\r\n";
        ov_test::TempDir dir;
        dir.write("umsaetze.csv", text);
        ov_test::Stack s;
        ovImportPreview p;
        ASSERT_EQ(ov_import_preview(dir.file("umsaetze.csv"), OV_IMPORT_CSV, p, s.st), 0) << s.text();
        ovImportTable &t = p.table;
        EXPECT_TRUE(p.summary.passedOver.empty());
        ASSERT_EQ(t.rows.size(), 9u);
        ASSERT_EQ(t.columns.size(), 8u);
        for (size_t i = 0; i < t.rows.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_FALSE(t.rows[i].broken) << t.rows[i].why;
            EXPECT_EQ(t.rows[i].ticked, i >= 4);
        }
        EXPECT_EQ(t.rows[5].line, 6);
        EXPECT_EQ(t.rows[5].lineCount, 2);
        EXPECT_EQ(t.rows[5].cells[3], "Überweisungsgutschr. RE 2015-051");
        EXPECT_EQ(t.rows[8].line, 10);

        // The user unticks the header and the empty line; the balance is a
        // row like any other, booked unless the user unticks it too.
        t.columns = {"Datum", "", "", "Text", "", "", "Betrag", "S/H"};
        t.rows[4].ticked = t.rows[7].ticked = false;
        const ovImportDefaults d{"1800", "1200"};
        const auto failure = ov_import_check_table(t, d);
        EXPECT_FALSE(failure) << failure->message << " row " << failure->row;
        const auto pairs = ov_import_csv_bookings(t, d, 4, 6);
        ASSERT_EQ(pairs.size(), 3u);
        const char *expected[][3] = {{"27.03.2015", "1500.50", "S"}, {"25.03.2015", "1190.00", "H"},
                                     {"31.03.2015", "310.50", "S"}};
        for (size_t i = 0; i < pairs.size(); ++i) {
            EXPECT_EQ(pairs[i].main->DATUM, expected[i][0]);
            EXPECT_EQ(pairs[i].main->BETRAG, expected[i][1]);
            EXPECT_EQ(pairs[i].main->SH, expected[i][2]);
        }
    }
}

// What a reading that is not ours (table_check.py, Python's csv module)
// proves of one generated export: where its header and each record are, the
// cells of each whole row, and the booking each makes.
struct TableProof {
    int first = 0, last = 0;
    std::string kind, betrag, sh;
    std::vector<std::string> cells;
};
struct TableFile {
    std::string name;
    int headerLine = 0;
    size_t width = 0;
    std::vector<TableProof> records;
};

std::vector<TableFile> tableProofs(const std::string &text)
{
    std::vector<TableFile> files;
    for (const std::vector<std::string> &parts : ov_test::tab_rows(text)) {
        if (parts.at(0) == "FILE") {
            files.push_back({parts.at(1), std::stoi(parts.at(2)), std::stoul(parts.at(3)), {}});
            continue;
        }
        files.back().records.push_back({std::stoi(parts.at(1)), std::stoi(parts.at(2)), parts.at(3), parts.at(4),
                                        parts.at(5), {parts.begin() + 6, parts.end()}});
    }
    return files;
}

// The rule over generated exports: lines before the table of every shape
// (keys beside their values two pairs to a line and the lines alike, a
// value over a line break), a mark column titled in quotes blank, empty or
// not at all blank, rows whole, without their last field or with one more,
// purposes over line breaks, every line ending in a ';' or padded to the
// widest. The header is found, the lines before it are shown unticked, a
// whole row is read with the cells Python's csv module reads, a row of
// another field count is named for it, and each whole row with a mark books.
TEST(ImportPreamble, TheHeaderGivesTheWidthOverGeneratedExports)
{
    ov_test::TempDir dir;
    int status = -1;
    const std::string proofs = ov_test::shell_out(
        "python3 " + ov_test::shell_quote(std::string(OV_TEST_SOURCE_DIR) + "/table_check.py") + " " +
            ov_test::shell_quote(dir.path()) + " 200",
        &status);
    ASSERT_EQ(status, 0) << proofs;
    const std::vector<TableFile> files = tableProofs(proofs);
    ASSERT_EQ(files.size(), 200u);
    std::map<std::string, int> seen; // records per kind
    for (const TableFile &f : files) {
        SCOPED_TRACE(f.name);
        ov_test::Stack s;
        ovImportPreview p;
        ASSERT_EQ(ov_import_preview(dir.file(f.name), OV_IMPORT_CSV, p, s.st), 0) << s.text();
        ovImportTable &t = p.table;
        ASSERT_EQ(t.rows.size(), f.records.size());
        ASSERT_GE(t.columns.size(), f.width);
        size_t header = t.rows.size();
        std::vector<int> named;
        for (size_t i = 0; i < t.rows.size(); ++i) {
            const TableProof &proof = f.records[i];
            const ovImportRow &row = t.rows[i];
            SCOPED_TRACE(proof.first);
            ++seen[proof.kind];
            ASSERT_EQ(row.line, proof.first);
            EXPECT_EQ(row.lineCount, proof.last - proof.first + 1);
            EXPECT_EQ(row.ticked, proof.kind != "PRE");
            if (proof.kind == "HEAD")
                header = i;
            if (proof.kind == "SHORT" || proof.kind == "LONG") {
                EXPECT_TRUE(row.broken);
                EXPECT_EQ(row.why, "Falsche Anzahl Felder");
                for (int l = proof.first; l <= proof.last; ++l)
                    named.push_back(l);
                continue;
            }
            EXPECT_FALSE(row.broken) << row.why;
            if (proof.kind == "WHOLE") {
                EXPECT_EQ(std::vector<std::string>(row.cells.begin(), row.cells.begin() + f.width), proof.cells);
                for (size_t k = f.width; k < row.cells.size(); ++k)
                    EXPECT_EQ(row.cells[k], "");
            }
        }
        ASSERT_LT(header, t.rows.size());
        EXPECT_EQ(p.summary.passedOver, named);

        t.columns.assign(t.columns.size(), std::string());
        t.columns[0] = "Datum";
        t.columns[3] = "Text";
        t.columns[f.width - 2] = "Betrag";
        t.columns[f.width - 1] = "S/H";
        t.rows[header].ticked = false;
        const auto pairs = ov_import_csv_bookings(t, ovImportDefaults{"1800", "1200"}, 4, 6);
        std::vector<std::vector<std::string>> booked, proven;
        for (const ovImportPair &pair : pairs)
            booked.push_back({*pair.main->DATUM, *pair.main->BETRAG, *pair.main->SH});
        for (const TableProof &proof : f.records)
            if (proof.betrag != "-")
                proven.push_back({proof.cells.at(0), proof.betrag, proof.sh});
        EXPECT_EQ(booked, proven);
        if (HasFailure())
            return;
    }
    // Each kind came up often.
    for (const char *kind : {"PRE", "WHOLE", "SHORT", "LONG"})
        EXPECT_GT(seen[kind], 50) << kind;
}

// A row with a field more or less than its header (a purpose with a ';' not
// in quotes, a field left out) books nothing and is named for its field
// count, whatever its cells hold; the rows around it book.
TEST(ImportPreamble, ARowOfAnotherFieldCountIsNamedForIt)
{
    const char *odd[] = {
        "04.02.2015;04.02.2015;Stadtwerke;Abschlag; Nachzahlung;-10,00;EUR",
        "04.02.2015;04.02.2015;Stadtwerke;Abschlag;-10,00",
        "04.02.2015;04.02.2015;Stadtwerke;Abschlag;x;-10,00;EUR;",
    };
    for (const char *line : odd) {
        SCOPED_TRACE(line);
        std::string text = "Ums\xE4tze Girokonto;;;;\r\n\r\n" + preambleJoined(kPreambleHeader, false) + "\r\n";
        for (size_t i = 0; i < preambleRows().size(); ++i)
            text += preambleJoined(preambleRows()[i].cells, false) + "\r\n" + (i == 0 ? std::string(line) + "\r\n" : "");
        PreambleRead r = preambleRead(text, 2);
        const ovImportTable &t = r.preview.table;
        ASSERT_EQ(t.rows.size(), 7u);
        EXPECT_TRUE(t.rows[4].broken);
        EXPECT_EQ(t.rows[4].why, "Falsche Anzahl Felder");
        EXPECT_EQ(r.preview.summary.passedOver, (std::vector<int>{5}));
        ASSERT_TRUE(r.failure);
        EXPECT_EQ(r.failure->message, "Falsche Anzahl Felder");
        EXPECT_EQ(r.failure->row, 5);
        EXPECT_EQ(r.failure->col, 1);
        EXPECT_EQ(r.pairs.size(), 3u);
    }
}

// The table of a file read as a user maps it by the header's titles: the
// header and every row ticked but the header, what the checks say and what
// is booked.
struct WidthRead {
    ovImportTable table;
    std::optional<ovImportCheckFailure> failure;
    std::vector<ovImportPair> pairs;
};

WidthRead widthRead(const std::string &text, const std::vector<std::pair<std::string, std::string>> &meanings)
{
    ovImportTextLines lines(text);
    ov_test::Stack s;
    WidthRead r;
    EXPECT_EQ(ov_import_table(lines, OV_IMPORT_CSV, r.table, s.st), 0) << s.text();
    ovImportTable t = r.table;
    for (size_t c = 0; c < t.columns.size(); ++c)
        for (const auto &[title, meaning] : meanings)
            if (!t.rows.empty() && t.rows[0].cells[c] == title)
                t.columns[c] = meaning;
    if (!t.rows.empty())
        t.rows[0].ticked = false;
    const ovImportDefaults d{"1800", "1200"};
    r.failure = ov_import_check_table(t, d);
    r.pairs = ov_import_csv_bookings(t, d, 4, 6);
    return r;
}

// The header's width decides: a row whose last column is empty is whole
// wherever it stands, a bare empty field beyond the header's width is a ';'
// ending the row, and the header is no line before the table because the
// row after it has its last column empty. The Seen files: four columns with
// the first row's balance empty; a camt-layout export whose first row's
// last column, Info, is empty and bare where every other row ends in ';'.
TEST(ImportPreamble, TheHeadersWidthDecidesWhereTheLastColumnIsEmpty)
{
    const std::string shortFirst = "Buchungstag;Verwendungszweck;Betrag;Saldo\r\n"
                                   "02.03.2015;Miete;-500,00;\r\n"
                                   "03.03.2015;Abschlag;-80,00;1.420,00;\r\n"
                                   "04.03.2015;Gutschrift;250,00;1.670,00;\r\n";
    const std::string fullFirst = "Buchungstag;Verwendungszweck;Betrag;Saldo\r\n"
                                  "03.03.2015;Abschlag;-80,00;1.420,00;\r\n"
                                  "02.03.2015;Miete;-500,00;\r\n"
                                  "04.03.2015;Gutschrift;250,00;1.670,00;\r\n";
    const std::vector<std::pair<std::string, std::string>> meanings = {
        {"Buchungstag", "Datum"}, {"Verwendungszweck", "Text"}, {"Betrag", "Betrag"}};
    for (const std::string &text : {shortFirst, fullFirst}) {
        const WidthRead r = widthRead(text, meanings);
        ASSERT_EQ(r.table.rows.size(), 4u);
        EXPECT_EQ(r.table.columns.size(), 4u);
        for (const ovImportRow &row : r.table.rows) {
            EXPECT_TRUE(row.ticked);
            EXPECT_FALSE(row.broken) << row.why;
        }
        EXPECT_FALSE(r.failure) << r.failure->message;
        EXPECT_EQ(r.pairs.size(), 3u);
    }

    std::string camt = "\"Auftragskonto\";\"Buchungstag\";\"Valutadatum\";\"Buchungstext\";\"Verwendungszweck\";"
                       "\"Glaeubiger ID\";\"Mandatsreferenz\";\"Kundenreferenz (End-to-End)\";"
                       "\"Beguenstigter/Zahlungspflichtiger\";\"Kontonummer/IBAN\";\"Betrag\";\"Waehrung\";\"Info\"\r\n"
                       "\"DE12\";\"02.03.15\";\"02.03.15\";\"KARTENZAHLUNG\";\"Kiosk\";\"\";\"\";\"\";\"Kiosk\";"
                       "\"DE44\";\"-1,72\";\"EUR\";\r\n";
    for (int n = 0; n < 8; ++n)
        camt += "\"DE12\";\"0" + std::to_string(3 + n % 7) + ".03.15\";\"03.03.15\";\"GUTSCHRIFT\";\"RE\";\"\";\"\";"
                "\"\";\"Kunde\";\"DE55\";\"1" + std::to_string(n) + ",00\";\"EUR\";\"Umsatz gebucht\";\r\n";
    const WidthRead r = widthRead(camt, {{"Buchungstag", "Datum"}, {"Verwendungszweck", "Text"}, {"Betrag", "Betrag"}});
    ASSERT_EQ(r.table.rows.size(), 10u);
    for (const ovImportRow &row : r.table.rows)
        EXPECT_FALSE(row.broken) << row.why;
    EXPECT_FALSE(r.failure) << r.failure->message << " row " << r.failure->row;
    EXPECT_EQ(r.pairs.size(), 9u);
}

// A row of another width is named wherever it stands, the first row too;
// a quoted empty field beyond the header's width is a field, not padding.
TEST(ImportPreamble, ARowOfAnotherWidthIsNamedWhereverItStands)
{
    const char *odd[] = {
        "02.03.2015;Miete;-500,00",
        "02.03.2015;Miete;Nachzahlung;-500,00;0,00",
        "02.03.2015;Miete;-500,00;0,00;\"\"",
    };
    for (const char *line : odd)
        for (int at : {1, 2}) {
            SCOPED_TRACE(std::string(line) + " at row " + std::to_string(at + 1));
            std::vector<std::string> lines = {"Buchungstag;Verwendungszweck;Betrag;Saldo",
                                              "03.03.2015;Abschlag;-80,00;1.420,00;",
                                              "04.03.2015;Gutschrift;250,00;1.670,00;"};
            lines.insert(lines.begin() + at, line);
            std::string text;
            for (const std::string &l : lines)
                text += l + "\r\n";
            const WidthRead r =
                widthRead(text, {{"Buchungstag", "Datum"}, {"Verwendungszweck", "Text"}, {"Betrag", "Betrag"}});
            ASSERT_EQ(r.table.rows.size(), 4u);
            EXPECT_TRUE(r.table.rows[0].ticked);
            EXPECT_FALSE(r.table.rows[0].broken);
            EXPECT_EQ(r.table.rows[at].why, "Falsche Anzahl Felder");
            EXPECT_EQ(r.pairs.size(), 2u);
        }
}

} // namespace
