// MT940 statements in the mapping table: one row per transaction, the
// details from the block that belongs to it.
#include "import/core/ov_import_lines.h"
#include "import/core/ov_import_mt940.h"
#include "import/core/ov_import_preview.h"
#include "import/core/ov_import_rules.h"
#include "support/estack.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ov_test;

namespace {

using Cells = std::vector<std::string>;

std::vector<Cells> rowsOf(const std::string &text, int *rc = nullptr)
{
    ovImportTextLines lines(text);
    std::vector<ovImportRow> rows;
    Stack s;
    const int r = ov_import_mt940_rows(lines, rows, s.st);
    if (rc)
        *rc = r;
    else
        EXPECT_EQ(r, 0) << s.text();
    std::vector<Cells> out;
    for (const ovImportRow &row : rows) {
        EXPECT_TRUE(row.ticked);
        out.push_back(row.cells);
    }
    return out;
}

TEST(ImportMt940, SampleStatementGivesOneFullRow)
{
    ovImportFileLines lines(std::string(OV_TEST_SOURCE_DIR) + "/fixtures/mt940_sample.sta");
    ovImportTable t;
    Stack s;
    ASSERT_EQ(ov_import_table(lines, 5, t, s.st), 0) << s.text();
    EXPECT_EQ(t.meanings, ov_import_mt940_meanings());
    EXPECT_EQ(t.columns, (Cells{"Datum", "Betrag", "Beleg", "", ""}));
    ASSERT_EQ(t.rows.size(), 1u);
    EXPECT_EQ(t.rows[0].cells, (Cells{"15.01.2024", "12.50", "Max Mustermann", "BYLADEM1001 DE02120300000000202051 ",
                                      "Rechnung 4711Danke"}));
}

TEST(ImportMt940, TransactionLines)
{
    const struct {
        const char *name;
        const char *line;
        const char *date;
        const char *amount;
        const char *dateCheck = ""; // what the row check says of the date cell
    } cases[] = {
        {"debit with entry date", ":61:2401150115D12,50NTRFNONREF", "15.01.2024", "12.50"},
        {"credit", ":61:2401150115C12,50NTRFNONREF", "15.01.2024", "-12.50"},
        {"funds code R skipped", ":61:2401150115DR12,50NTRF", "15.01.2024", "12.50"},
        {"no entry date", ":61:240115D12,50NTRF", "15.01.2024", "12.50"},
        {"no entry date, credit, funds code", ":61:240115CR7,00NTRF", "15.01.2024", "-7.00"},
        {"reversal mark refused later", ":61:2401150115RD12,50NTRF", "15.01.2024", "-D12.50"},
        {"no N after the amount", ":61:240115D12,50/REF", "15.01.2024", "12.50"},
        {"cut after the mark", ":61:240115D", "15.01.2024", ""},
        {"eight characters", ":61:2401", ".01.2024", "", "Unbekanntes Datumformat"},
        {"tag only", ":61:", "..20", "", "Ungültiges Datum"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Cells cells = ov_import_mt940_transaction(c.line);
        ASSERT_EQ(cells.size(), 5u);
        EXPECT_EQ(cells[0], c.date);
        EXPECT_EQ(cells[1], c.amount);
        EXPECT_EQ(ov_import_check_date(cells[0]), c.dateCheck);
    }
}

TEST(ImportMt940, EveryTransactionKeepsItsOwnRowAndBlock)
{
    const std::string text = ":20:X\r\n:60F:C240101EUR0,00\r\n"
                             ":86:Auszug?20Statement?32Niemand\r\n" // before any transaction: passed over
                             ":61:240101D1,00NTRF\r\n"
                             ":61:240102D2,00NTRF\r\n" // two without a block of their own
                             ":61:240103D3,00NTRF\r\n"
                             ":86:?20Zweck ?21drei?30BIC?31IBAN?32Name\r\n"
                             ":86:?20doppelt?32Falsch\r\n" // a second block: passed over
                             ":62F:C240103EUR6,00\r\n"
                             ":86:?20Nach dem Saldo?32Falsch\r\n"; // statement information
    const std::vector<Cells> rows = rowsOf(text);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (Cells{"01.01.2024", "1.00", "", "", ""}));
    EXPECT_EQ(rows[1], (Cells{"02.01.2024", "2.00", "", "", ""}));
    EXPECT_EQ(rows[2], (Cells{"03.01.2024", "3.00", "Name", "BIC IBAN ", "Zweckdrei"}));
}

TEST(ImportMt940, BlocksOverSeveralLinesAndOfAnyLength)
{
    const std::string purpose(3000, 'p');
    const std::string text = ":61:240101D1,00NTRF\r\n:86:?20Teil \r\neins?21und \r\nzwei?32A\r\n"
                             ":61:240102D2,00NTRF\r\n:86:?20" +
                             purpose + "?32B\r\n";
    const std::vector<Cells> rows = rowsOf(text);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][4], "Teil einsund zwei");
    EXPECT_EQ(rows[1][4], purpose);
    EXPECT_EQ(rows[1][2], "B");
}

TEST(ImportMt940, Utf8UmlautsFoldedInTheNameOnly)
{
    const std::vector<Cells> rows =
        rowsOf(":61:240101D1,00NTRF\n:86:?20f\xC3\xBCr?30K\xC3\xB6ln?32M\xC3\xBCller \xC3\x9F\xC3\x84\xC3\x96\xC3\x9C"
               "\xC3\xA4\xC3\xB6\xC3\xA9\n");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][2], "Müller ßÄÖÜäöÃ©"); // é is not among the folded pairs
    EXPECT_EQ(rows[0][4], "fÃ¼r");
    EXPECT_EQ(rows[0][3], "KÃ¶ln ");
}

TEST(ImportMt940, ApostrophesAndTooManyPieces)
{
    EXPECT_EQ(rowsOf(":61:240101D1,00NTRF\n:86:?20it's?32O'Neil\n")[0][2], "O Neil");
    std::string block = ":86:";
    for (int i = 0; i < 99; ++i)
        block += "?20x";
    int rc = 0;
    rowsOf(":61:240101D1,00NTRF\n" + block + "\n", &rc);
    EXPECT_EQ(rc, -1);
}

} // namespace
