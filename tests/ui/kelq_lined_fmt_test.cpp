// The canonical texts and checks of typed fields, without a window.
#include "base/kel_err.h"
#include "support/estack.h"
#include "ui/kelq_lined_fmt.h"

#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <string>

namespace {

using A = kelqFieldAttrs;

struct FmtCase {
    const char *what;
    kelqFieldAttrs attrs;
    const char *value;
    std::optional<std::string> text; // nullopt: kept as typed
    bool empty;
};

TEST(FieldFormat, CanonicalTextsByFieldType)
{
    // A date field with one format and no default month or year; the rows below show it padding
    // day and month to two digits and turning a two-digit year into four, so that "1.2.15" becomes
    // "01.02.2015".
    const A dmy{.type = KELQ_FT_DATE, .dateFormats = "%d.%m.%Y"};
    // Defaults fill in what is left out: "15" alone takes month 3 and year 2015 and becomes
    // "15.03.2015"; "15.03" takes only the year.
    const A march2015{.type = KELQ_FT_DATE, .dateFormats = "%d.%m.%Y", .defMonth = 3, .defYear = 2015};
    // Amounts round to two decimals, half away from zero, so "-2.675" gives "-2.68". Cents entry
    // divides a value of digits only by 100 ("1250" becomes "12.50") and leaves a value with a
    // point alone. Padding is applied after formatting, so "3" becomes "    3.00", and does
    // nothing without a maximum length.
    const FmtCase cases[] = {
        {"amount, one decimal", A{.type = KELQ_FT_UAMOUNT}, "12.5", "12.50", false},
        {"amount, no point", A{.type = KELQ_FT_UAMOUNT}, "12", "12.00", false},
        {"amount, two decimals kept as typed", A{.type = KELQ_FT_UAMOUNT}, "12.34", std::nullopt, false},
        {"amount, three decimals rounded", A{.type = KELQ_FT_UAMOUNT}, "12.345", "12.35", false},
        {"amount, leading point", A{.type = KELQ_FT_UAMOUNT}, ".5", "0.50", false},
        {"amount, leading point, two decimals", A{.type = KELQ_FT_UAMOUNT}, ".50", "0.50", false},
        {"amount, trailing point", A{.type = KELQ_FT_UAMOUNT}, "12.", "12.00", false},
        {"cents entry", A{.type = KELQ_FT_UAMOUNT, .centsEntry = true}, "12", "0.12", false},
        {"cents entry, four digits", A{.type = KELQ_FT_UAMOUNT, .centsEntry = true}, "1250", "12.50", false},
        {"cents entry does not touch a point", A{.type = KELQ_FT_UAMOUNT, .centsEntry = true}, "12.5", "12.50", false},
        {"signed amount", A{.type = KELQ_FT_AMOUNT}, "-3", "-3.00", false},
        {"signed amount rounds away from zero", A{.type = KELQ_FT_AMOUNT}, "-2.675", "-2.68", false},
        {"integer is never rewritten", A{.type = KELQ_FT_UINT}, "007", std::nullopt, false},
        {"text is never rewritten", A{.type = KELQ_FT_TEXT}, " a.b ", std::nullopt, false},
        {"zero, type 0", A{.type = KELQ_FT_UINT, .zeroSuppress = true}, "0", std::nullopt, true},
        {"double zero, type 1", A{.type = KELQ_FT_INT, .zeroSuppress = true}, "00", std::nullopt, true},
        {"non-zero, type 0", A{.type = KELQ_FT_UINT, .zeroSuppress = true}, "10", std::nullopt, false},
        {"zero decimal, type 2", A{.type = KELQ_FT_UDEC, .zeroSuppress = true}, "0.000", std::nullopt, true},
        {"zero amount, type 5", A{.type = KELQ_FT_UAMOUNT, .zeroSuppress = true}, "0.00", std::nullopt, true},
        {"zero amount, type 6", A{.type = KELQ_FT_AMOUNT, .zeroSuppress = true}, "0.00", std::nullopt, true},
        {"amount that rounds to zero", A{.type = KELQ_FT_AMOUNT, .zeroSuppress = true}, "-0.001", std::nullopt, true},
        {"day alone", march2015, "15", "15.03.2015", false},
        {"day and point", march2015, "15.", "15.03.2015", false},
        {"day and month", march2015, "15.03", "15.03.2015", false},
        {"day and month and point", march2015, "15.03.", "15.03.2015", false},
        {"ddmmyy gets its points", march2015, "150315", "15.03.2015", false},
        {"ddmmyyyy gets its points", dmy, "01022016", "01.02.2016", false},
        {"short date normalised", dmy, "1.2.15", "01.02.2015", false},
        {"an unparsable date keeps its points", dmy, "9999", "99.99", false},
        // A date with more after its year is shown as typed, for the check
        // to refuse; never cut to the part that parses.
        {"characters after the year stay", dmy, "15.03.2015x", "15.03.2015x", false},
        {"a fifth digit of the year stays", dmy, "1.2.20155", "1.2.20155", false},
        {"completed date with a tail stays", march2015, "15.03.2015x", "15.03.2015x", false},
        {"default format: time and date", A{.type = KELQ_FT_DATE}, "8:5:0 1.2.2015", "08:05:00 01.02.2015", false},
        {"pad left", A{.type = KELQ_FT_TEXT, .maxLen = 6, .padMode = 1, .padChar = '0'}, "12", "000012", false},
        {"pad right", A{.type = KELQ_FT_TEXT, .maxLen = 4, .padMode = 2, .padChar = '_'}, "ab", "ab__", false},
        {"pad after formatting", A{.type = KELQ_FT_UAMOUNT, .maxLen = 8, .padMode = 1, .padChar = ' '}, "3",
         "    3.00", false},
        {"pad needs a maximum length", A{.type = KELQ_FT_TEXT, .padMode = 1, .padChar = '0'}, "12", std::nullopt,
         false},
        {"empty value", A{.type = KELQ_FT_UAMOUNT}, "", std::nullopt, false},
    };
    // No row's format list fails to split, so formatsBad must stay false throughout; the null
    // third argument means no error stack is given.
    for (const FmtCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Each row is formatted on its own, with no field or window behind it, so only the
        // attributes and the value decide the result.
        kelqFmtResult r = kelq_fmtFieldVal(c.attrs, c.value, nullptr);
        // Comparing optionals also tells nullopt ("kept as typed") apart from an empty rewritten
        // text.
        EXPECT_EQ(r.text, c.text);
        // For zero-suppressed rows, empty is true whenever the value counts as zero after
        // rounding, so "-0.001" in a signed amount counts as zero too.
        EXPECT_EQ(r.empty, c.empty);
        EXPECT_FALSE(r.formatsBad);
    }
}

// A 40-digit amount must come back whole, with at least 40 digits plus ".00", so no step of the
// amount path may cut it to a fixed size.
TEST(FieldFormat, HugeAmountsNeedNoFixedBuffer)
{
    const std::string forty(40, '9');
    kelqFmtResult r = kelq_fmtFieldVal(A{.type = KELQ_FT_UAMOUNT}, forty, nullptr);
    // ASSERT rather than EXPECT, since the lines that follow dereference the optional.
    ASSERT_TRUE(r.text);
    EXPECT_GE(r.text->size(), 43u);
    // The last three characters must be the two decimals with their point, even when the number
    // has far more digits than a double holds exactly.
    EXPECT_EQ(r.text->substr(r.text->size() - 3), ".00");

    const std::string longText(5000, 'x');
    // 5000 characters padded on the left to a maximum length of 6000 must gain exactly 1000 pad
    // characters.
    r = kelq_fmtFieldVal(A{.type = KELQ_FT_TEXT, .maxLen = 6000, .padMode = 1, .padChar = '0'}, longText, nullptr);
    ASSERT_TRUE(r.text);
    EXPECT_EQ(r.text->size(), 6000u);
}

TEST(FieldFormat, NumbersIgnoreTheProcessLocale)
{
    // The current setting is copied into a std::string, because the pointer setlocale returns may
    // be overwritten by the next setlocale call.
    const std::string old = std::setlocale(LC_NUMERIC, nullptr);
    // The test is skipped on systems where this locale is not installed.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "no German locale installed";
    // A locale whose decimal separator is a comma must not stop "12.5" from being read as twelve
    // and a half by either the formatter or kelq_atof.
    EXPECT_EQ(kelq_fmtFieldVal(A{.type = KELQ_FT_UAMOUNT}, "12.5", nullptr).text, "12.50");
    EXPECT_DOUBLE_EQ(kelq_atof("1.25"), 1.25);
    // EXPECT failures do not leave the test, so this restore always runs and later tests see the
    // locale they started with.
    std::setlocale(LC_NUMERIC, old.c_str());
}

// A list of date formats that cannot be split is reported on the error stack and marks the result
// formatsBad, while the typed value comes back unchanged.
TEST(FieldFormat, DateFormatListThatCannotBeSplitIsReported)
{
    struct {
        const char *what;
        const char *formats;
        const char *message;
    } const cases[] = {
        {"open quote", "%d'%m", "kel_split() fails"},
        {"five formats", "%d|%m|%Y|%H|%M", "kel_split() fails"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The stack object supplies the error stack passed in through st.st; top() and
        // top_message() read its newest entry.
        ov_test::Stack st;
        kelqFmtResult r = kelq_fmtFieldVal(A{.type = KELQ_FT_DATE, .dateFormats = c.formats}, "1.2.2015", st.st);
        EXPECT_TRUE(r.formatsBad);
        EXPECT_EQ(st.top_message(), c.message);
        // rfind at position 0 is a starts-with test: the newest entry must begin with the
        // formatter's name and an opening bracket.
        EXPECT_EQ(st.top().rfind("kelQLineEdit::fmtFieldVal()[", 0), 0u) << st.top();
        EXPECT_EQ(r.text, "1.2.2015") << "the value stays";
    }
}

// Both checks share one signature, so a function pointer in each row lets one table cover range
// and number checks alike.
TEST(FieldCheck, RangeAndNumberMessagesByFieldType)
{
    // Short aliases keep the table rows readable.
    const auto range = kelq_checkValRange;
    const auto number = kelq_checkNumType;
    // An unsigned decimal field with two places, used to show the "too many decimals" message with
    // its count.
    const A twoPlaces{.type = KELQ_FT_UDEC, .decimals = 2};
    const struct {
        const char *what;
        kelqCheck (*check)(const kelqFieldAttrs &, std::string_view);
        A attrs;
        const char *text;
        kelqCheck::Result result;
        const char *message;
    } cases[] = {
        {"below integer minimum", range, A{.type = KELQ_FT_UINT, .minLong = 0}, "-5", kelqCheck::Fail,
         "Feldwert darf nicht kleiner als 0 sein!"},
        {"above integer maximum", range, A{.type = KELQ_FT_UINT, .maxLong = 99}, "150", kelqCheck::Fail,
         "Feldwert darf nicht größer als 99 sein!"},
        {"integer inside", range, A{.type = KELQ_FT_INT, .minLong = -10, .maxLong = 10}, "-10", kelqCheck::Pass,
         ""},
        {"amount above maximum", range, A{.type = KELQ_FT_UAMOUNT, .maxDouble = 999.99}, "1000", kelqCheck::Fail,
         "Feldwert darf nicht größer als 999.99 sein!"},
        {"decimal below minimum, 3 places", range, A{.type = KELQ_FT_DEC, .decimals = 3, .minDouble = 1.5}, "1",
         kelqCheck::Fail, "Feldwert darf nicht kleiner als 1.500 sein!"},
        {"no limit set", range, A{.type = KELQ_FT_UINT}, "123456789", kelqCheck::Pass, ""},
        {"text with a limit", range, A{.type = KELQ_FT_TEXT, .minLong = 0}, "x", kelqCheck::NotImplemented, ""},
        {"date with a limit", range, A{.type = KELQ_FT_DATE, .minDouble = 0}, "x", kelqCheck::NotImplemented, ""},
        {"sign in unsigned", number, A{.type = KELQ_FT_UINT}, "-5", kelqCheck::Fail, "Vorzeichenfehler!"},
        {"sign behind the digits", number, A{.type = KELQ_FT_INT}, "5-", kelqCheck::Fail, "Vorzeichenfehler!"},
        {"leading sign when signed", number, A{.type = KELQ_FT_AMOUNT}, "-5.00", kelqCheck::Pass, ""},
        {"second point", number, A{.type = KELQ_FT_UDEC}, "1.2.3", kelqCheck::Fail, "Kommafehler!"},
        {"decimals in an integer", number, A{.type = KELQ_FT_UINT}, "1.5", kelqCheck::Fail,
         "Feld erlaubt keine Dezimalstellen!"},
        {"bare point in an integer", number, A{.type = KELQ_FT_UINT}, "12.", kelqCheck::Pass, ""},
        {"too many decimals", number, twoPlaces, "1.234", kelqCheck::Fail, "Feld erlaubt maximal 2 Dezimalstellen!"},
        {"amount decimals", number, A{.type = KELQ_FT_UAMOUNT}, "1.234", kelqCheck::Fail,
         "Feld erlaubt maximal 2 Dezimalstellen!"},
        {"letter", number, A{.type = KELQ_FT_UINT}, "1a", kelqCheck::Fail,
         "Numerisches Feld enthält ungültiges Zeichen 'a'"},
        {"umlaut named as such", number, A{.type = KELQ_FT_UINT}, "1ä", kelqCheck::Fail,
         "Numerisches Feld enthält ungültiges Zeichen 'ä'"},
        {"control character shown as a point", number, A{.type = KELQ_FT_UINT}, "1\t", kelqCheck::Fail,
         "Numerisches Feld enthält ungültiges Zeichen '.'"},
        {"text type", number, A{.type = KELQ_FT_TEXT}, "x", kelqCheck::NotImplemented, ""},
    };
    // Every row checks the result and the exact message, including the empty message on Pass and
    // NotImplemented.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        kelqCheck r = c.check(c.attrs, c.text);
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(r.message, c.message);
    }
}

// kelq_checkDate writes the accepted date's canonical text to its third argument and sets its
// fourth when the format list is bad; a null stack is passed.
TEST(FieldCheck, DatesAndTheirMessages)
{
    const A german{.type = KELQ_FT_DATE, .dateFormats = "%d.%m.%Y"};
    std::string canonical;
    bool bad = false;
    kelqCheck r = kelq_checkDate(german, "1.2.15", &canonical, &bad, nullptr);
    EXPECT_EQ(r.result, kelqCheck::Pass);
    EXPECT_EQ(canonical, "01.02.2015");

    // Two points in a row fail, and for the single German format the message adds a hint in words
    // before naming the bad string.
    r = kelq_checkDate(german, "1..2015", &canonical, &bad, nullptr);
    EXPECT_EQ(r.result, kelqCheck::Fail);
    EXPECT_EQ(r.message, "Falsches Datumsformat. Bitte geben Sie das Datum im Format <i>Tag.Monat.Jahr "
                         "(tt.mm.jjjj)</i> an.<br><br>(Fehler: Unzulässige Zeichenkette \"..\")");

    // Formats separated by '|' are tried in turn; the time is refused by the first and accepted by
    // the second.
    const A two{.type = KELQ_FT_DATE, .dateFormats = "%d.%m.%Y|%H:%M"};
    r = kelq_checkDate(two, "12:30", &canonical, &bad, nullptr);
    EXPECT_EQ(r.result, kelqCheck::Pass) << "the second format accepts it";
    // The canonical text of a value the second format accepts is the value itself.
    EXPECT_EQ(canonical, "12:30");
    r = kelq_checkDate(two, "x", &canonical, &bad, nullptr);
    EXPECT_EQ(r.result, kelqCheck::Fail);
    // For a format list other than the single German one the message has no format hint, only the
    // error.
    EXPECT_EQ(r.message.rfind("Falsches Datumsformat.<br><br>(Fehler: ", 0), 0u)
        << "no German hint for another list: " << r.message;
    // The list splits, so the bad flag stays false even though the value failed.
    EXPECT_FALSE(bad);

    // Only a point counts as the decimal separator: "12,5" is not a plain number.
    EXPECT_TRUE(kelq_isPlainNumber("12.5"));
    EXPECT_FALSE(kelq_isPlainNumber("12,5"));
}

// Letter class and case mapping stay inside Latin-1. ß, ÿ and µ are letters whose upper case lies
// outside Latin-1, so they stay as they are; × and ÷ are not letters; ő lies outside Latin-1 and
// is neither a letter nor changed.
TEST(Latin1Letters, ClassesAndCaseStayInsideLatin1)
{
    struct {
        char32_t c;
        bool letter;
        char32_t upper;
        char32_t lower;
    } const cases[] = {
        {U'a', true, U'A', U'a'},   {U'Z', true, U'Z', U'z'},   {U'ä', true, U'Ä', U'ä'},
        {U'Ö', true, U'Ö', U'ö'},   {U'é', true, U'É', U'é'},   {U'ß', true, U'ß', U'ß'},
        {U'ÿ', true, U'ÿ', U'ÿ'},   {U'µ', true, U'µ', U'µ'},   {U'×', false, U'×', U'×'},
        {U'÷', false, U'÷', U'÷'},  {U'1', false, U'1', U'1'},  {U'ő', false, U'ő', U'ő'},
    };
    for (const auto &c : cases) {
        // A char32_t is traced by its number, so a failure names the code point.
        SCOPED_TRACE(static_cast<unsigned>(c.c));
        EXPECT_EQ(kelq_latin1IsLetter(c.c), c.letter);
        EXPECT_EQ(kelq_latin1Upper(c.c), c.upper);
        EXPECT_EQ(kelq_latin1Lower(c.c), c.lower);
    }
}

} // namespace
