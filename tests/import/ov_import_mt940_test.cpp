// MT940 statements in the mapping table: one row per transaction read by
// the line's published layout, the details from the block that belongs to
// it, the text whatever encoding the statement came in.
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

// Reads the text as a statement and returns each row's cells. If rc is given, the reader's return
// code is handed back instead of being expected to be 0, so a test can check a refusal. Every row
// read must come out ticked.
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
    // With 5 as the type, the table takes the statement's own meanings. Only the first three
    // columns get a heading; the last two stay blank.
    ASSERT_EQ(ov_import_table(lines, 5, t, s.st), 0) << s.text();
    EXPECT_EQ(t.meanings, ov_import_mt940_meanings());
    EXPECT_EQ(t.columns, (Cells{"Datum", "Betrag", "Beleg", "", ""}));
    ASSERT_EQ(t.rows.size(), 1u);
    // The debit 12,50 becomes -12.50 with a point. The account cell joins its two subfields, each
    // followed by a blank. The purpose joins "Rechnung 4711" and "Danke" with nothing between
    // them.
    EXPECT_EQ(t.rows[0].cells, (Cells{"15.01.2024", "-12.50", "Max Mustermann", "BYLADEM1001 DE02120300000000202051 ",
                                      "Rechnung 4711Danke"}));
}

TEST(ImportMt940, TransactionLinesByTheirPublishedLayout)
{
    // Worked case ":61:2401150115D12,50NTRFNONREF": value date 240115 becomes 15.01.2024, the
    // entry date 0115 is passed over, and D with 12,50 gives -12.50. RC and RD turn the sign of C
    // and D, and a funds code letter after the mark is passed over. A line cut before a whole
    // amount and type keeps its date but gets an empty amount. dateCheck defaults to "", the
    // answer for an accepted date.
    const struct {
        const char *name;
        const char *line;
        const char *date;
        const char *amount;
        const char *dateCheck = ""; // what the row check says of the date cell
    } cases[] = {
        {"debit with entry date", ":61:2401150115D12,50NTRFNONREF", "15.01.2024", "-12.50"},
        {"credit", ":61:2401150115C12,50NTRFNONREF", "15.01.2024", "12.50"},
        {"reversal of a credit is money out", ":61:2401150115RC12,50NTRF", "15.01.2024", "-12.50"},
        {"reversal of a debit is money in", ":61:2401150115RD12,50NTRF", "15.01.2024", "12.50"},
        {"funds code R", ":61:2401150115DR12,50NTRF", "15.01.2024", "-12.50"},
        {"funds code N", ":61:1510011001DN21,37NTRFNONREF", "01.10.2015", "-21.37"},
        {"funds code F", ":61:1510011001CF21,37NTRFNONREF", "01.10.2015", "21.37"},
        {"funds code M after a reversal", ":61:1510011001RCM21,37NTRFNONREF", "01.10.2015", "-21.37"},
        {"no entry date", ":61:240115D12,50NTRF", "15.01.2024", "-12.50"},
        {"no entry date, credit, funds code", ":61:240115CR7,00NTRF", "15.01.2024", "7.00"},
        {"type beginning with F", ":61:240115C50990,05FTRFNONREF", "15.01.2024", "50990.05"},
        {"type beginning with S", ":61:240115D233,15S103REF", "15.01.2024", "-233.15"},
        {"an N inside the reference", ":61:240115D12,00FCHKINV2015N0815", "15.01.2024", "-12.00"},
        {"amount without decimals", ":61:240115C8,NCHGNONREF", "15.01.2024", "8."},
        {"cut after the value date", ":61:07090709", "07.09.2007", ""},
        {"cut after the mark", ":61:240115D", "15.01.2024", ""},
        {"cut inside the amount", ":61:240115D12,5", "15.01.2024", ""},
        {"cut inside the type", ":61:240115D12,50NTR", "15.01.2024", ""},
        {"no mark", ":61:24011512,50NTRF", "15.01.2024", ""},
        {"mark of another kind", ":61:240115X12,50NTRF", "15.01.2024", ""},
        {"no amount", ":61:240115DNTRFNONREF", "15.01.2024", ""},
        {"amount without a comma", ":61:240115D1250NTRF", "15.01.2024", ""},
        {"amount with two commas", ":61:240115D1,2,50NTRF", "15.01.2024", ""},
        {"amount longer than fifteen", ":61:240115D1234567890123,45NTRF", "15.01.2024", ""},
        {"type of another letter", ":61:240115D12,50XTRF", "15.01.2024", ""},
        {"value date with a letter", ":61:24O115D12,50NTRF", "15.O1.2024", "", "Ungültiges Datum"},
        {"value date that is no day", ":61:240230D12,50NTRF", "30.02.2024", "-12.50", "Ungültiges Datum"},
        {"eight characters", ":61:2401", ".01.2024", "", "Unbekanntes Datumsformat"},
        {"tag only", ":61:", "..20", "", "Ungültiges Datum"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each line gives five cells however short it is. Even ":61:" alone yields the date cell
        // "..20", built from the missing digits, which the date check then refuses.
        const Cells cells = ov_import_mt940_transaction(c.line);
        ASSERT_EQ(cells.size(), 5u);
        EXPECT_EQ(cells[0], c.date);
        EXPECT_EQ(cells[1], c.amount);
        // The date is read even where the amount is not. A day like 30.02.2024 reaches the row
        // with its amount, and only the date check catches it.
        EXPECT_EQ(ov_import_check_date(cells[0]), c.dateCheck);
        // A line that does not follow the layout fails the amount check.
        EXPECT_EQ(ov_import_check_amount(cells[1]), *c.amount ? "" : "Ungültiger Betrag");
    }
}

TEST(ImportMt940, EveryTransactionKeepsItsOwnRowAndBlock)
{
    // Only the block right after a transaction belongs to it. The first two transactions get none,
    // and the third takes the first block that follows it.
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
    EXPECT_EQ(rows[0], (Cells{"01.01.2024", "-1.00", "", "", ""}));
    EXPECT_EQ(rows[1], (Cells{"02.01.2024", "-2.00", "", "", ""}));
    // Subfields 20 and 21 join as the purpose with their trailing blanks dropped, so "Zweck " and
    // "drei" give "Zweckdrei". Subfields 30 and 31 form the account cell, each with a blank after
    // it, and 32 is the name.
    EXPECT_EQ(rows[2], (Cells{"03.01.2024", "-3.00", "Name", "BIC IBAN ", "Zweckdrei"}));
}

TEST(ImportMt940, BlocksOverSeveralLinesAndCutToTheirLength)
{
    const std::string purpose(3000, 'p');
    // A block may go on over the following lines, which are joined to it without a break: "Teil "
    // and "eins" give "Teil eins".
    const std::string text = ":61:240101D1,00NTRF\r\n:86:?20Teil \r\neins?21und \r\nzwei?32A\r\n"
                             ":61:240102D2,00NTRF\r\n:86:?32B?20" +
                             purpose + "\r\n";
    const std::vector<Cells> rows = rowsOf(text);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][4], "Teil einsund zwei");
    // The block is read up to 1023 characters, tag and name included.
    EXPECT_EQ(rows[1][4], purpose.substr(0, 1023 - std::string(":86:?32B?20").size()));
    EXPECT_EQ(rows[1][2], "B");
}

TEST(ImportMt940, HugeBlocksAndLinesAreCutAtOnce)
{
    // Five megabytes of purpose over many lines, and one line of 64 MB
    // without a line end: nothing stored grows beyond the block's limit.
    std::string text = ":20:X\n:60F:C240101EUR0,00\n:61:240101C1,00NTRF\n:86:?20";
    // 80000 lines of 64 letters, cycling from a to z (5120000 characters), all continue the first
    // block.
    for (int i = 0; i < 80000; ++i)
        text += std::string(64, static_cast<char>('a' + i % 26)) + "\n";
    // 64 << 20 is 67108864 bytes of a single block.
    text += ":61:240102D2,00NTRF\n:86:" + std::string(64 << 20, 'z');
    const std::vector<Cells> rows = rowsOf(text);
    ASSERT_EQ(rows.size(), 2u);
    // The first block keeps 1023 - 7 = 1016 purpose characters. The second has no subfields, so
    // 1019 of its letters are its purpose.
    EXPECT_EQ(rows[0][4].size(), 1023u - std::string(":86:?20").size());
    EXPECT_EQ(rows[1][4], std::string(1023 - 4, 'z'));
}

TEST(ImportMt940, BlocksWithoutSubfieldsAreThePurposeAsTheyStand)
{
    // Four blocks: one with slash codes over two lines, one with tilde codes, one padded with
    // blanks, and one whose code 166 comes before ?20.
    const std::vector<Cells> rows = rowsOf(
        ":61:240101D1,00NTRF\n:86:/TRTP/SEPA OVERBOEKING/NAME/J JANSEN/\nREMI/Factuur 12?/EREF/NOTPROVIDED \n"
        ":61:240102D1,00NTRF\n:86:020~00VE02~20Zaplata~32FIRMA\n"
        ":61:240103D1,00NTRF\n:86:  Lastschrift Stadtwerke Abschlag, it's paid  \n"
        ":61:240104D1,00NTRF\n:86:166?20Strukturiert?32Name\n");
    ASSERT_EQ(rows.size(), 4u);
    // Without ?nn subfields the whole block is the purpose. Continuation lines are joined as they
    // stand and the outer blanks are trimmed; "12?/" stays text.
    EXPECT_EQ(rows[0], (Cells{"01.01.2024", "-1.00", "", "",
                              "/TRTP/SEPA OVERBOEKING/NAME/J JANSEN/REMI/Factuur 12?/EREF/NOTPROVIDED"}));
    EXPECT_EQ(rows[1][4], "020~00VE02~20Zaplata~32FIRMA");
    EXPECT_EQ(rows[2][4], "Lastschrift Stadtwerke Abschlag, it's paid");
    // Where subfields exist, the leading code 166 is no part of the purpose.
    EXPECT_EQ(rows[3][4], "Strukturiert");
    EXPECT_EQ(rows[3][2], "Name");
}

TEST(ImportMt940, HeaderBlocksAndMessageEndsAreNoPartOfAnyPurpose)
{
    // Two messages, each wrapped in header blocks. The line "-}" or "-" ends a message, so the
    // header text and the block after the end stay out of every purpose.
    const std::vector<Cells> rows =
        rowsOf("{1:F01BANKDEFFAXXX0000000000}{2:I940BANKDEFFXXXXN}{4:\n:20:A\n:60F:C240101EUR0,00\n"
               ":61:240101C1,00NTRF\n:86:?20erste Nachricht\n-}\n"
               "{1:F01BANKDEFFAXXX0000000000}{2:I940BANKDEFFXXXXN}{4:\n:20:B\n:60F:C240101EUR1,00\n"
               ":61:240102C2,00NTRF\n:86:Zweite ohne Unterfelder\n-\n:86:?20nach dem Ende\n");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][4], "erste Nachricht");
    EXPECT_EQ(rows[1][4], "Zweite ohne Unterfelder");
}

TEST(ImportMt940, OneStatementInThreeEncodingsGivesTheSameRows)
{
    // "Müller – „Büro“ 10 €" as UTF-8 and in the Windows code page, and in
    // ISO-8859-1 written with the ASCII forms the data files keep.
    const std::string head = ":20:X\r\n:60F:C240101EUR0,00\r\n:61:240101C10,00NTRF\r\n:86:166?20";
    const std::string utf8Text = "M\xC3\xBCller \xE2\x80\x93 \xE2\x80\x9E"
                                 "B\xC3\xBCro\xE2\x80\x9C 10 \xE2\x82\xAC?32J\xC3\xBCrgen";
    const std::string tail = "\r\n:62F:C240101EUR10,00\r\n";
    const std::vector<Cells> utf8 = rowsOf(head + utf8Text + tail);
    // The same statement in single-byte Windows code page characters.
    const std::vector<Cells> cp1252 = rowsOf(head + "M\xFCller \x96 \x84" "B\xFCro\x93 10 \x80?32J\xFCrgen" + tail);
    const std::vector<Cells> latin1 = rowsOf(head + "M\xFCller - \"B\xFCro\" 10 EUR?32J\xFCrgen" + tail);
    ASSERT_EQ(utf8.size(), 1u);
    // All three files give the same stored text: the dash as "-", the curved quotes as '"', the
    // euro sign as "EUR", and the umlauts as letters.
    EXPECT_EQ(utf8[0], (Cells{"01.01.2024", "10.00", "Jürgen", "", "Müller - \"Büro\" 10 EUR"}));
    EXPECT_EQ(cp1252, utf8);
    EXPECT_EQ(latin1, utf8);
}

TEST(ImportMt940, Utf8NamesInAnotherEncodingAreFoldedInTheNameOnly)
{
    // A UTF-8 file is read as UTF-8 throughout.
    std::vector<Cells> rows =
        rowsOf(":61:240101D1,00NTRF\n:86:?20f\xC3\xBCr?30K\xC3\xB6ln?32M\xC3\xBCller \xC3\x9F\xC3\x84\xC3\x96\xC3\x9C"
               "\xC3\xA4\xC3\xB6\xC3\xA9\n");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][2], "Müller ßÄÖÜäöé");
    EXPECT_EQ(rows[0][4], "für");
    EXPECT_EQ(rows[0][3], "Köln ");
    // In an ISO-8859-1 file (the 0xFC of "Grün" is no UTF-8) only the
    // name's UTF-8 umlauts are folded; é is not among them.
    rows = rowsOf(":61:240101D1,00NTRF\n:86:?20Gr\xFCn f\xC3\xBCr?32M\xC3\xBCller \xC3\xA9\n");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][2], "Müller Ã©");
    EXPECT_EQ(rows[0][4], "Grün fÃ¼r");
}

TEST(ImportMt940, ApostrophesAndTooManyPieces)
{
    // In the name an apostrophe becomes a blank, so "O'Neil" is stored as "O Neil".
    EXPECT_EQ(rowsOf(":61:240101D1,00NTRF\n:86:?20it's?32O'Neil\n")[0][2], "O Neil");
    std::string block = ":86:";
    for (int i = 0; i < 99; ++i)
        block += "?20x";
    int rc = 0;
    // A block of 99 ?20 pieces is more than the reader takes, so it fails with -1 instead of
    // giving rows.
    rowsOf(":61:240101D1,00NTRF\n" + block + "\n", &rc);
    EXPECT_EQ(rc, -1);
}

} // namespace
