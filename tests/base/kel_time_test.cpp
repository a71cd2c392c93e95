// Typed dates and times: every German message, leap years, the year pivot,
// daylight-saving days in Europe/Berlin, and locale-free formatting.
// ctest runs these with TZ=Europe/Berlin; the fixture makes sure of it.
#include "base/kel_time.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// 2015-03-29 10:00 UTC, 12:00 in Berlin on the day summer time starts.
constexpr kel_time_t SPRING_NOON = 1427623200;

// Passed to kel_time_set_clock so that "now" is always SPRING_NOON, which makes time-only input
// and the current-time helpers give fixed results.
kel_time_t fixed_clock()
{
    return SPRING_NOON;
}

// Each test of this fixture runs with TZ set to Europe/Berlin. Afterwards the process gets back
// its own TZ, or the absence of one.
class Time : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An unset TZ and an empty TZ differ for the C library, so whether it was set is kept in
        // had_tz_, apart from its value.
        const char *tz = std::getenv("TZ");
        saved_tz_ = tz ? tz : "";
        had_tz_ = tz != nullptr;
        setenv("TZ", "Europe/Berlin", 1);
        // tzset makes the C library reread TZ. Without it, localtime and mktime could keep the
        // zone they had read before.
        tzset();
    }
    void TearDown() override
    {
        // Some tests install fixed_clock. Passing nullptr here keeps it from reaching the tests
        // that run later.
        kel_time_set_clock(nullptr);
        if (had_tz_)
            setenv("TZ", saved_tz_.c_str(), 1);
        else
            unsetenv("TZ");
        // The C library rereads the restored TZ, so whatever runs next sees the process's own zone
        // again.
        tzset();
    }

private:
    std::string saved_tz_;
    bool had_tz_ = false;
};

// Each input fails with exactly one German message. The time value must stay as it was, whether
// the out-pointers are given or null.
TEST_F(Time, EveryMessageOfTheTokenTable)
{
    struct Case {
        const char *format, *input, *message;
    } cases[] = {
        {"%H:%M", ":00", "Stunde darf nicht leer sein"},
        {"%H:%M", "a1:00", "Stunde 'a1' enthält ungültige Zeichen"},
        {"%H:%M", "24:00", "Ungültige Stunde '24'"},
        {"%H:%M", "12", "Minute darf nicht leer sein"},
        {"%H:%M", "12:x", "Minute 'x' enthält ungültige Zeichen"},
        {"%H:%M", "12:60", "Ungültige Minute '60'"},
        {"%H:%M:%S", "12:00:6x", "Sek. '6x' enthält ungültige Zeichen"},
        {"%H:%M:%S", "12:00:60", "Ungültige Sek. '60'"},
        {"%d.%m.%Y", ".1.2015", "Tag darf nicht leer sein"},
        {"%d.%m.%Y", "x.1.2015", "Tag 'x' enthält ungültige Zeichen"},
        {"%d.%m.%Y", "0.1.2015", "Ungültiger Tag '0'"},
        {"%d.%m.%Y", "32.1.2015", "Datumsfeld enthält ungültigen Tag (32) für diesen Monat (01)!"},
        {"%d.%m.%Y", "31.4.2015", "Datumsfeld enthält ungültigen Tag (31) für diesen Monat (04)!"},
        {"%d.%m.%Y", "1.", "Monat darf nicht leer sein"},
        {"%d.%m.%Y", "1.x.2015", "Monat 'x' enthält ungültige Zeichen"},
        {"%d.%m.%Y", "1.13.2015", "Ungültiger Monat '13'"},
        {"%d.%m.%Y", "1.0.2015", "Ungültiger Monat '0'"},
        {"%d.%m.%Y", "1.1.", "Jahr darf nicht leer sein"},
        {"%d.%m.%Y", "1.1.20x5", "Jahr '20x5' enthält ungültige Zeichen"},
        // Whatever follows the last field is part of the input, not dropped.
        {"%d.%m.%Y", "15.03.2015x", "Zeichen nach dem Ende 'x' nicht erlaubt"},
        {"%d.%m.%Y", "1.2.20155", "Zeichen nach dem Ende '5' nicht erlaubt"},
        {"%d.%m.%Y", "01.02.2015 ", "Zeichen nach dem Ende ' ' nicht erlaubt"},
        {"%d%m%Y", "010220150", "Zeichen nach dem Ende '0' nicht erlaubt"},
        {"%H:%M", "12:30:00", "Zeichen nach dem Ende ':00' nicht erlaubt"},
        {"%d.%m.", "1.2.2015", "Zeichen nach dem Ende '2015' nicht erlaubt"},
        {"%d.%m.%y", "1.1.", "Jahr darf nicht leer sein"},
        {"%d.%m.%y", "1.1.-5", "Jahr '-5' enthält ungültige Zeichen"},
        {"%y-%m", "123-1", "Ungültiges Jahr '123'"},
        {"%d.%", "1.", "format error; unexpected end-of-string"},
        {"%d.%x", "1.1", "format error; unsupported token type %x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.format) + " <- " + c.input);
        std::string text, message;
        // 12345 is a marker value: any write to t during a failed parse would change it.
        kel_time_t t = 12345;
        EXPECT_EQ(kel_str2time(c.input, c.format, &text, &message, &t), 1);
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(t, 12345); // untouched on failure
        // Callers that want no text and no message may pass NULL.
        EXPECT_EQ(kel_str2time(c.input, c.format, nullptr, nullptr, nullptr), 1);
    }
}

TEST_F(Time, NormalisesTheText)
{
    struct Case {
        const char *format, *input, *text;
        int pivot;
    } cases[] = {
        {"%d.%m.%Y", "1.2.15", "01.02.2015", 70},
        {"%d.%m.%Y", "01.02.2015", "01.02.2015", 70},
        {"%d.%m.%Y", "1.1.69", "01.01.2069", 70},
        {"%d.%m.%Y", "1.1.70", "01.01.1970", 70},
        {"%d.%m.%Y", "1.1.49", "01.01.2049", 50},
        {"%d.%m.%Y", "1.1.50", "01.01.1950", 50},
        {"%d.%m.%Y", "29.02.2016", "29.02.2016", 70},
        {"%d.%m.%Y", "29.02.2000", "29.02.2000", 70},
        {"%d.%m.%y", "3.4.7", "03.04.07", 70},
        {"%d%m%Y", "01022015", "01022015", 70},
        {"%H:%M", "12:5", "12:05", 70},
        {"%H:%M", "7:05", "07:05", 70},
        {"%H:%M:%S", "12:00:", "12:00:00", 70},
        {"%H:%M", "12::30", "12::30", 70}, // a literal skips all equal characters
        {"%d.%m.%Y", "1.1.123", "01.01.0123", 70},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.format) + " <- " + c.input);
        // The message starts as "stale", so the check below shows that success clears it rather
        // than leaving it as it was.
        std::string text, message = "stale";
        // The pivot picks the century of a two-digit year under %Y. With 70, "69" becomes 2069 and
        // "70" becomes 1970; with 50, "49" becomes 2049 and "50" becomes 1950. Fields are
        // zero-padded to their width, so "1.1.123" becomes "01.01.0123". %y keeps two digits, so
        // "7" becomes "07".
        EXPECT_EQ(kel_str2time2(c.input, c.format, &text, &message, nullptr, c.pivot), 0) << message;
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(message, "");
    }
}

// A date whose format names no month lies in January, and its day is
// checked against January.
TEST_F(Time, ADateWithoutMonthLiesInJanuary)
{
    struct Case {
        const char *format, *input;
        int result;
        const char *message;
        int day, month, year; // of the time value, when parsed
    } cases[] = {
        {"%d", "32", 1, "Datumsfeld enthält ungültigen Tag (32) für diesen Monat (01)!", 0, 0, 0},
        {"%d", "31", 0, "", 31, 1, 1900},
        {"%d.%Y", "5.2015", 0, "", 5, 1, 2015},
        {"%d.%Y", "32.2015", 1, "Datumsfeld enthält ungültigen Tag (32) für diesen Monat (01)!", 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.format) + " <- " + c.input);
        std::string message;
        kel_time_t t = -1;
        EXPECT_EQ(kel_str2time(c.input, c.format, nullptr, &message, &t), c.result);
        EXPECT_EQ(message, c.message);
        // A failed parse leaves nothing to compare, so only successes go on to the calendar
        // fields.
        if (c.result != 0)
            continue;
        std::tm tm{};
        // When the format names no year, the year is 1900. So "%d" with "31" gives 31.01.1900, as
        // the table expects.
        ASSERT_EQ(kel_localtime(t, &tm), 0);
        EXPECT_EQ(tm.tm_mday, c.day);
        EXPECT_EQ(tm.tm_mon + 1, c.month);
        EXPECT_EQ(tm.tm_year + 1900, c.year);
    }
}

TEST_F(Time, LeapYears)
{
    struct Case {
        const char *input;
        int result;
    } cases[] = {
        {"29.02.2016", 0}, {"29.02.2015", 1}, {"29.02.2000", 0}, {"29.02.1900", 1}, {"30.02.2016", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        std::string message;
        kel_time_t t = -1;
        // 29 February is valid in 2016 and 2000 but not in 2015 or 1900. 30 February never is.
        EXPECT_EQ(kel_str2time(c.input, "%d.%m.%Y", nullptr, &message, &t), c.result);
        if (c.result == 0) {
            // This only shows that a time was written; exact values are checked in the
            // daylight-saving test.
            EXPECT_NE(t, -1);
        }
    }
    std::string message;
    // A null time pointer still yields the message for an invalid day.
    kel_str2time("29.02.2015", "%d.%m.%Y", nullptr, &message, nullptr);
    EXPECT_EQ(message, "Datumsfeld enthält ungültigen Tag (29) für diesen Monat (02)!");
}

// The table fixes the calendar rules of kel_date_valid. 2000 is a leap year and 1900 is not; 96 is
// one and 0 is not. 1.1.100, 31.12.1751 and 13.09.1752 are refused, while 14.09.1752 is accepted.
// Day 0, month 0 and month 13 all fail.
TEST(OldCalendar, DaysMonthsCenturyYearsAndTheCalendarStart)
{
    struct Case {
        int year, month, day;
        bool valid;
    } cases[] = {
        {2024, 2, 29, true},  {2023, 2, 29, false}, {2000, 2, 29, true},  {1900, 2, 29, false},
        {2021, 2, 31, false}, {2020, 1, 0, false},  {2020, 0, 1, false},  {2020, 13, 1, false},
        {2020, 4, 31, false}, {2020, 12, 31, true}, {1752, 9, 13, false}, {1752, 9, 14, true},
        {1751, 12, 31, false}, {0, 2, 28, true},    {0, 2, 29, false},    {96, 2, 29, true},
        {99, 12, 31, true},   {100, 1, 1, false},   {-1, 1, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.day << "." << c.month << "." << c.year);
        EXPECT_EQ(kel_date_valid(c.year, c.month, c.day), c.valid);
    }
}

TEST(OldCalendar, StoredDateTextNeedsItsDotsAndDigits)
{
    struct Case {
        const char *text;
        bool valid;
    } cases[] = {
        {"01.07.2020", true},  {"29.02.2024", true},  {"29.02.2023", false}, {"31.02.2021", false},
        {"00.01.2020", false}, {"1.1.2020", false},   {"", false},           {"01-07-2020", false},
        {"1a.01.2020", false}, {"01.07.2020 ", false}, {"01.07.20201", false}, {"01.07. 020", false},
        {"+1.07.2020", false}, {"13.09.1752", false}, {"14.09.1752", true},  {"01.01.0000", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(kel_date_text_valid(c.text), c.valid);
    }
}

TEST_F(Time, TimeValuesAreLocalAcrossDaylightSavingChanges)
{
    struct Case {
        const char *format, *input;
        kel_time_t expected;
    } cases[] = {
        {"%d.%m.%Y", "1.2.15", 1422745200},            // winter midnight, 23:00 UTC the day before
        {"%d.%m.%Y", "01.07.2015", 1435701600},        // summer midnight, 22:00 UTC the day before
        {"%d.%m.%Y", "29.03.2015", 1427583600},        // day summer time starts
        {"%d.%m.%Y", "30.03.2015", 1427666400},
        {"%d.%m.%Y", "25.10.2015", 1445724000},        // day summer time ends
        {"%d.%m.%Y", "26.10.2015", 1445814000},
        {"%H:%M %d.%m.%Y", "12:00 28.03.2015", 1427540400},
        {"%H:%M %d.%m.%Y", "12:00 29.03.2015", SPRING_NOON},
        {"%d.%m.%Y", "29.02.2016", 1456700400},
        {"%d.%m.%Y", "1.1.69", 3124220400},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.format) + " <- " + c.input);
        kel_time_t t = -1;
        std::string message;
        // ASSERT stops at the first failed parse, since comparing t would mean nothing then.
        ASSERT_EQ(kel_str2time(c.input, c.format, nullptr, &message, &t), 0) << message;
        EXPECT_EQ(t, c.expected);
    }
    // Midnight 29.03 to midnight 30.03 spans only 23 hours, because the Berlin clock jumps from
    // 02:00 to 03:00 that night. The next line gives the 25 hours of 25.10.
    EXPECT_EQ(1427666400 - 1427583600, 23 * 3600);
    EXPECT_EQ(1445814000 - 1445724000, 25 * 3600);

    // The hour that does not exist on the spring day still gives a time.
    kel_time_t t = -1;
    EXPECT_EQ(kel_str2time("02:30 29.03.2015", "%H:%M %d.%m.%Y", nullptr, nullptr, &t), 0);
    // Both accepted values are 02:30 of that day. One reads it with the summer offset (00:30 UTC),
    // the other with the winter offset (01:30 UTC). C libraries differ in which of the two mktime
    // picks.
    EXPECT_TRUE(t == 1427589000 || t == 1427592600) << t;
}

TEST_F(Time, TimeOnlyInputTakesTodaysDate)
{
    // Time-only input takes its date from the installed clock, here 29.03.2015.
    kel_time_set_clock(fixed_clock);
    kel_time_t t = -1;
    std::string text;
    ASSERT_EQ(kel_str2time("8:30", "%H:%M", &text, nullptr, &t), 0);
    EXPECT_EQ(text, "08:30");
    EXPECT_EQ(t, 1427610600); // 29.03.2015 08:30 CEST
}

TEST_F(Time, FormattingIgnoresTheProcessLocale)
{
    // The process locale is saved and put back afterwards, so the German locale does not reach
    // later tests.
    const char *old = std::setlocale(LC_ALL, nullptr);
    std::string saved = old ? old : "C";
    // This needs a de_DE.UTF-8 locale on the system; without it, the assertion fails.
    ASSERT_TRUE(std::setlocale(LC_ALL, "de_DE.UTF-8"));
    EXPECT_EQ(kel_strftime_local("%d.%m.%Y %H:%M:%S", SPRING_NOON), "29.03.2015 12:00:00");
    EXPECT_EQ(kel_strftime_utc("%Y-%m-%d %H:%M:%S", SPRING_NOON), "2015-03-29 10:00:00");
    // In a German locale, strftime would give German names for %B and %a. The English names show
    // that the process locale is not used.
    EXPECT_EQ(kel_strftime_utc("%B %a", SPRING_NOON), "March Sun");
    std::setlocale(LC_ALL, saved.c_str());

    std::string many;
    for (int i = 0; i < 200; ++i)
        many += "%Y";
    // 200 copies of "%Y" come back as the full 800 characters, so long output is not cut short.
    EXPECT_EQ(kel_strftime_utc(many.c_str(), SPRING_NOON).size(), 800u);
    // An empty format gives an empty string, not an error.
    EXPECT_EQ(kel_strftime_utc("", SPRING_NOON), "");

    kel_time_set_clock(fixed_clock);
    // kel_time and kel_time_now_str both read the installed clock.
    EXPECT_EQ(kel_time(), SPRING_NOON);
    EXPECT_EQ(kel_time_now_str("%d.%m.%Y %H:%M:%S"), "29.03.2015 12:00:00");
}

TEST_F(Time, DayStartAndConversions)
{
    // 2015-07-01 10:00 UTC: the UTC day's midnight as local time, 22:00 UTC before.
    EXPECT_EQ(kel_time_day_start(1435744800), 1435701600);
    kel_time_set_clock(fixed_clock);
    // -1 asks for the day of the current time. Under fixed_clock, that is the 29.03.2015 midnight
    // also seen in the daylight-saving test.
    EXPECT_EQ(kel_time_day_start(-1), 1427583600);

    std::tm tm{};
    ASSERT_EQ(kel_localtime(SPRING_NOON, &tm), 0);
    EXPECT_EQ(tm.tm_hour, 12);
    // SPRING_NOON is 12:00 local time, with summer time in force.
    EXPECT_EQ(tm.tm_isdst, 1);
    ASSERT_EQ(kel_gmtime(SPRING_NOON, &tm), 0);
    EXPECT_EQ(tm.tm_hour, 10);
    // Setting tm_isdst to -1 lets mktime decide whether summer time applies. The UTC fields, with
    // the hour set to 12, then map back to local noon, SPRING_NOON.
    tm.tm_isdst = -1;
    tm.tm_hour = 12; // as local time
    EXPECT_EQ(kel_mktime(&tm), SPRING_NOON);

    kel_time_ms_val ms;
    // Success returns 0 and a millisecond part from 0 to 999. A null pointer returns -1.
    EXPECT_EQ(kel_time_ms(&ms), 0);
    EXPECT_GE(ms.ms, 0);
    EXPECT_LT(ms.ms, 1000);
    EXPECT_EQ(kel_time_ms(nullptr), -1);
}

} // namespace
