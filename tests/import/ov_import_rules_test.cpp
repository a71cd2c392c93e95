// The cell rules of the mapping table and the number readers behind them.
#include "import/core/ov_import_number.h"
#include "import/core/ov_import_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(ImportRules, DatesByFormAndCalendar)
{
    const struct {
        const char *cell;
        const char *message;
    } cases[] = {
        {"01.02.24", ""},
        {"01.02.2024", ""},
        {"2024-02-01", ""},
        {"1.2.224", "Ungültiges Datum"},
        {"1.2.2024", "Unbekanntes Datumsformat"},
        {"20240201", "Unbekanntes Datumsformat"},
        {"30.02.2024", "Ungültiges Datum"},
        {"29.02.1900", "Ungültiges Datum"},
        {"13.09.1752", "Ungültiges Datum"},
        {"29.02.2024", ""},
        {"14.09.1752", ""},
        {"29.02.0000", "Ungültiges Datum"}, // years 0-99 are 1900-1999: 1900 has no 29 February
        {"29.02.0004", ""},
        {"", "Ungültiges Datum"},
        {"2024-13-01", "Ungültiges Datum"},
        {"00.01.2024", "Ungültiges Datum"},
        {"ab.cd.efgh", "Ungültiges Datum"},
        // An umlaut is one character, as in the file: the dots stand at 2 and 5.
        {"ä1.02.24", "Ungültiges Datum"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cell);
        EXPECT_EQ(ov_import_check_date(c.cell), c.message);
    }
}

TEST(ImportRules, AmountsReadWithTheirSeparators)
{
    const struct {
        const char *cell;
        double value;
        bool valid;
    } cases[] = {
        {"1.234,56", 1234.56, true},
        {"1234.56", 1234.56, true},
        // Without a ',' the '.' is the decimal point, unless it could as
        // well group thousands (below): four decimals that are not zeros
        // would be booked as another number.
        {"1.2345", 0, false},
        {"1.2300", 1.23, true},
        {"1 234,56", 1234.56, true},
        {"EUR 12,50", 12.5, true},  // the euro sign as the cells hold it
        {"12,50EUR", 12.5, true},
        {"-1.143,41 EUR", -1143.41, true},
        {"12,50 EURO", 0, false},
        {"21.474.836,48", 21474836.48, true},
        {"0,00", 0, false},
        {"", 0, false},
        {"12abc", 0, false},
        {"-5,00", -5, true},
        {"12.50", 12.5, true},
        {"-12.50", -12.5, true},
        {"1e400", 0, false},
        // What would be booked as another number than the cell holds: an
        // amount beyond the journal's 13 digits, or one that rounds to 0.00.
        {"0,001", 0, false},
        {"0,004", 0, false},
        {"-0,004", 0, false},
        {"0,005", 0, false},
        {"99999999999999999999,99", 0, false},
        {"99.999.999.999,99", 99999999999.99, true},
        {"-99.999.999.999,99", -99999999999.99, true},
        {"100.000.000.000,00", 0, false},
        // Only a decimal number counts: no exponent, no hexadecimal, no
        // word, a sign only in front.
        {"1e3", 0, false},
        {"1,5E2", 0, false},
        {"0x10", 0, false},
        {"nan", 0, false},
        {"inf", 0, false},
        {"1-2", 0, false},
        {"--5", 0, false},
        {"+-5", 0, false},
        {"-12-", 0, false},
        // A minus after the last digit is the amount's sign.
        {"12-", -12, true},
        {"12,50 -", -12.5, true},
        {"+5", 5, true},
        {"- 5,00", -5, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cell);
        EXPECT_DOUBLE_EQ(ov_import_amount(c.cell), c.value);
        EXPECT_EQ(ov_import_check_amount(c.cell), c.valid ? "" : "Ungültiger Betrag");
    }
    // One '.' or ',' before three digits reads a thousand times over or not.
    EXPECT_DOUBLE_EQ(ov_import_amount("1.230"), 0);
    EXPECT_EQ(ov_import_check_amount("1.230"), "Betrag nicht eindeutig: 1.230,00 oder 1,23");
    EXPECT_EQ(ov_import_check_amount("12,500"), "Betrag nicht eindeutig: 12.500,00 oder 12,50");
}

TEST(ImportRules, AccountsAndSides)
{
    const struct {
        const char *cell;
        bool konto, gkonto;
    } cases[] = {
        {"00000", true, false}, {"1200", true, true},  {"123456", false, false}, {"1/1000", true, true},
        {"", false, false},     {"0", true, false},    {"12ab", false, true},    {"1/0000", false, false},
        {"12/00", false, true}, {"12 00", false, true}, {"-1", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cell);
        EXPECT_EQ(ov_import_check_konto(c.cell), c.konto ? "" : "Ungültiges Konto");
        EXPECT_EQ(ov_import_check_gkonto(c.cell), c.gkonto ? "" : "Ungültiges Gegenkonto");
    }
    for (const char *ok : {"S", "H", "s", "h", " S"})
        EXPECT_EQ(ov_import_check_sh(ok), "");
    for (const char *bad : {"", "SH", "X", "Soll"})
        EXPECT_EQ(ov_import_check_sh(bad), "Ungültiger Wert für S/H") << bad;
}

TEST(ImportRules, BookingDatesAndAccountsAsTheImportWritesThem)
{
    EXPECT_EQ(ov_import_datum("2015-03-07"), "07.03.2015");
    EXPECT_EQ(ov_import_datum("07.03.15"), "07.03.2015");
    EXPECT_EQ(ov_import_datum("07.03.2015"), "07.03.2015");
    EXPECT_EQ(ov_import_konto5("12/00"), "01200");
    EXPECT_EQ(ov_import_konto5("1200"), "01200");
    EXPECT_EQ(ov_import_konto5("abc"), "00000");
    EXPECT_EQ(ov_import_konto5("40001"), "40001");
}

TEST(ImportNumbers, LeadingWholeAndIntegerReadings)
{
    EXPECT_DOUBLE_EQ(ov_import_atof("  12.5abc"), 12.5);
    EXPECT_DOUBLE_EQ(ov_import_atof("abc"), 0);
    EXPECT_DOUBLE_EQ(ov_import_atof("-.5"), -0.5);
    // An exponent is no part of the number: the leading number ends there,
    // as the previews' sums read it.
    EXPECT_DOUBLE_EQ(ov_import_atof("+3e2x"), 3);
    EXPECT_DOUBLE_EQ(ov_import_atof("1e999"), 1);
    EXPECT_DOUBLE_EQ(ov_import_atof("0x10"), 0);
    EXPECT_DOUBLE_EQ(ov_import_atof("inf"), 0);
    EXPECT_DOUBLE_EQ(ov_import_atof("2147483648.25"), 2147483648.25);
    bool ok = true;
    EXPECT_DOUBLE_EQ(ov_import_number(" 12.5 ", &ok), 12.5);
    EXPECT_TRUE(ok);
    EXPECT_DOUBLE_EQ(ov_import_number("12.5x", &ok), 0);
    EXPECT_FALSE(ok);
    EXPECT_DOUBLE_EQ(ov_import_number("nan", &ok), 0);
    EXPECT_FALSE(ok);
    for (const char *notDecimal : {"1e3", "1E+3", "0x10", "5-", "+-5", ".", "-", ""}) {
        EXPECT_DOUBLE_EQ(ov_import_number(notDecimal, &ok), 0) << notDecimal;
        EXPECT_FALSE(ok) << notDecimal;
    }
    // An amount to book: what the journal can hold, never a number that
    // rounds away from what the text says.
    const struct {
        const char *text;
        std::optional<int64_t> cents;
    } amounts[] = {
        {"12.5", 1250},         {"-0.005", std::nullopt}, {"0", 0},         {"0.00", 0},
        {"-0", 0},              {"0.004", std::nullopt}, {"-0.0049", std::nullopt},
        {"0.0000001", std::nullopt}, {"99999999999.99", 9999999999999}, {"-99999999999.99", -9999999999999},
        {"99999999999.995", std::nullopt}, {"100000000000", std::nullopt}, {"99999999999999999999.99", std::nullopt},
        {"1e3", std::nullopt},  {"inf", std::nullopt},   {"", std::nullopt},
    };
    for (const auto &a : amounts)
        EXPECT_EQ(ov_import_amount_value(a.text, ovImportAmountIn::Cell), a.cents) << a.text;

    EXPECT_EQ(ov_import_atoi(" -42x"), -42);
    EXPECT_EQ(ov_import_atoi("99999999999999999999"), 2147483647);
    EXPECT_EQ(ov_import_atoi("-99999999999999999999"), -2147483647 - 1);
    EXPECT_EQ(ov_import_atoi("x1"), 0);
}

} // namespace
