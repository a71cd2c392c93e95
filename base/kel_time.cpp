// The clock, time conversions, strftime under the "C" locale and the typed
// date parser with its German messages.
#include "base/kel_time.h"

#include "base/kel_format.h"
#include "base/kel_string.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <locale.h>

namespace {

// The override is atomic, so a test can set it while other threads call kel_time().
std::atomic<kel_clock_fn> g_clock{nullptr};

locale_t time_c_locale()
{
    // The locale is created once on first use and kept for the whole process; strftime_l with it
    // gives "C" names whatever the process locale is.
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

std::string format_tm(const char *format, const std::tm &tm)
{
    if (!format || !*format)
        return std::string();
    // strftime_l returns 0 when the buffer is too small, so the buffer grows fourfold from 256
    // bytes up to the larger of 1 MiB and 64 bytes per format character. A format whose output is
    // empty never gives a count and ends with "".
    size_t limit = std::max<size_t>(size_t(1) << 20, std::strlen(format) * 64);
    for (size_t size = 256; size <= limit; size *= 4) {
        std::string buf(size, '\0');
        size_t n = strftime_l(buf.data(), buf.size(), format, &tm, time_c_locale());
        if (n > 0) {
            buf.resize(n);
            return buf;
        }
    }
    return std::string(); // the format produces no text
}

bool leap_year(long long year)
{
    // 2000 is a leap year because it is divisible by 400, 1900 is not because it is divisible by
    // 100, and 2024 is because it is divisible by 4.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int month, long long year) // month 1-12
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month must lie in 1 to 12, since it indexes the table directly.
    return month == 2 && leap_year(year) ? 29 : days[month - 1];
}

// One input field of a token: its checks and messages.
struct Token {
    char letter;
    const char *empty;     // NULL: an empty field is the value 0
    const char *not_digits;
    long long min, max;    // range of the value as typed
    const char *range;     // NULL: no range check
};

// The range for 'd' only excludes 0; the real upper limit depends on the month and year and is
// checked after all fields are read. %Y has no range check, and only %S may be left empty.
const Token tokens[] = {
    {'H', "Stunde darf nicht leer sein", "Stunde '%s' enthält ungültige Zeichen", 0, 23, "Ungültige Stunde '%s'"},
    {'M', "Minute darf nicht leer sein", "Minute '%s' enthält ungültige Zeichen", 0, 59, "Ungültige Minute '%s'"},
    {'S', nullptr, "Sek. '%s' enthält ungültige Zeichen", 0, 59, "Ungültige Sek. '%s'"},
    {'d', "Tag darf nicht leer sein", "Tag '%s' enthält ungültige Zeichen", 1, LLONG_MAX, "Ungültiger Tag '%s'"},
    {'m', "Monat darf nicht leer sein", "Monat '%s' enthält ungültige Zeichen", 1, 12, "Ungültiger Monat '%s'"},
    {'Y', "Jahr darf nicht leer sein", "Jahr '%s' enthält ungültige Zeichen", 0, LLONG_MAX, nullptr},
    {'y', "Jahr darf nicht leer sein", "Jahr '%s' enthält ungültige Zeichen", 0, 99, "Ungültiges Jahr '%s'"},
};

const Token *find_token(char letter)
{
    for (const Token &t : tokens)
        if (t.letter == letter)
            return &t;
    return nullptr;
}

// The parse state: fields read so far and the normalised text.
struct Parse {
    // A date without its month lies in January.
    long long sec = 0, min = 0, hour = 0, day = 0, month = 1, year = 1900;
    // Set by any of %d, %m, %Y or %y; while it stays false, a requested time value takes today's
    // date.
    bool has_date = false;
    std::string text;
    std::string message;

    // Stores the message and returns 1, so callers can return its result directly.
    int fail(std::string msg)
    {
        message = std::move(msg);
        return 1;
    }
};

long long expand_year(long long yy, int pivot)
{
    // With pivot 70, 69 becomes 2069 and 70 becomes 1970.
    return yy < pivot ? 2000 + yy : 1900 + yy;
}

// Checks a token's field and stores its value. 0 on success, 1 with the
// message set.
int store_field(Parse &p, const Token &t, const std::string &field, int pivot)
{
    long long v = 0;
    // An empty field is refused when the token has a message for it; otherwise it counts as 0,
    // which passes the range check of %S.
    if (field.empty()) {
        if (t.empty)
            return p.fail(t.empty);
    } else if (!kel_str_isdigit(field)) {
        return p.fail(kel_format(t.not_digits, field.c_str()));
    } else {
        v = kel_atoll(field);
    }
    if (t.range && (v < t.min || v > t.max))
        return p.fail(kel_format(t.range, field.c_str()));
    switch (t.letter) {
    case 'H': p.hour = v; break;
    case 'M': p.min = v; break;
    case 'S': p.sec = v; break;
    case 'd': p.day = v; break;
    case 'm': p.month = v; break;
    // %Y keeps a field of four characters or a value of 100 or more as written, so "0015" stays
    // 15, while "015" is expanded by the pivot to 2015.
    case 'Y': p.year = (field.size() == 4 || v >= 100) ? v : expand_year(v, pivot); break;
    case 'y': p.year = expand_year(v, pivot); break;
    }
    // %Y writes the resulting year with four digits. The other tokens write the typed value with
    // at least two digits, so %y "15" appears as "15", not as the expanded year.
    if (t.letter == 'Y')
        p.text += kel_format("%04lld", p.year);
    else
        p.text += kel_format("%02lld", v);
    if (t.letter == 'd' || t.letter == 'm' || t.letter == 'Y' || t.letter == 'y')
        p.has_date = true;
    return 0;
}

int parse(Parse &p, std::string_view input, std::string_view format, kel_time_t *time_out, int pivot)
{
    std::tm today{};
    kel_time_t now = kel_time();
    // Today's date is read before parsing so that a time-only input can take it later; a failing
    // clock only matters when a time value is requested.
    bool have_today = now != -1 && kel_localtime(now, &today) == 0;

    size_t pos = 0;
    for (size_t f = 0; f < format.size(); ++f) {
        char c = format[f];
        if (c != '%') {
            // A literal consumes every equal input character at this point, none included, and
            // copies each into the text.
            while (pos < input.size() && input[pos] == c)
                p.text.push_back(input[pos++]);
            continue;
        }
        if (++f >= format.size())
            return p.fail("format error; unexpected end-of-string");
        const Token *t = find_token(format[f]);
        if (!t)
            return p.fail(kel_format("format error; unsupported token type %%%c", format[f]));
        size_t len;
        // With "%d.%m.%Y" and "1.2.15", %d is followed by '.' and reads up to the first '.',
        // giving "1", while %Y is last and reads min(4, 2) characters, giving "15".
        if (f + 1 < format.size() && format[f + 1] != '%') {
            size_t stop = input.find(format[f + 1], pos);
            len = std::min<size_t>((stop == std::string_view::npos ? input.size() : stop) - pos, 16);
        } else {
            // At the end of the format, or before another token, the width is fixed. A short input
            // shortens the field, and an exhausted input gives an empty field.
            len = std::min<size_t>(t->letter == 'Y' ? 4 : 2, input.size() - pos);
        }
        std::string field(input.substr(pos, len));
        pos += len;
        if (store_field(p, *t, field, pivot))
            return 1;
    }
    // A match takes the whole input: characters after the last field
    // would otherwise be dropped while the rest passes as the value.
    if (pos < input.size())
        return p.fail(kel_format("Zeichen nach dem Ende '%s' nicht erlaubt", std::string(input.substr(pos)).c_str()));

    // Today's date is filled in only when a time value is wanted.
    if (!p.has_date && time_out && have_today) {
        p.day = today.tm_mday;
        p.month = today.tm_mon + 1;
        p.year = today.tm_year + 1900LL;
    }
    // A day of 0, as left by a format without %d, skips this check. "31.04.2020" fails here
    // because April has 30 days.
    if (p.has_date && p.day != 0 && p.month >= 1 && p.month <= 12 &&
        p.day > days_in_month(static_cast<int>(p.month), p.year))
        return p.fail(kel_format("Datumsfeld enthält ungültigen Tag (%02lld) für diesen Monat (%02lld)!",
                                 p.day, p.month));
    if (!time_out)
        return 0;

    long long tm_year = p.year - 1900;
    kel_time_t t = -1;
    // The year and day are checked against the range of int before the narrowing casts into struct
    // tm; a value out of range leaves t at -1 and is reported below.
    if (tm_year >= INT_MIN && tm_year <= INT_MAX && p.day <= INT_MAX) {
        std::tm tm{};
        tm.tm_sec = static_cast<int>(p.sec);
        tm.tm_min = static_cast<int>(p.min);
        tm.tm_hour = static_cast<int>(p.hour);
        tm.tm_mday = static_cast<int>(p.day);
        tm.tm_mon = static_cast<int>(p.month) - 1;
        tm.tm_year = static_cast<int>(tm_year);
        tm.tm_isdst = -1; // daylight saving is the conversion's business
        t = kel_mktime(&tm);
    }
    if (t == -1)
        return p.fail(kel_format("mktime(3) fails sec: %lld, min: %lld, hour: %lld, mday: %lld, mon: %lld, year: %lld",
                                 p.sec, p.min, p.hour, p.day, p.month - 1, tm_year));
    *time_out = t;
    return 0;
}

} // namespace

kel_time_t kel_time()
{
    // A set override replaces the system clock entirely.
    if (kel_clock_fn clock = g_clock.load())
        return clock();
    std::time_t t = std::time(nullptr);
    // A failing time() is returned as -1.
    return t == static_cast<std::time_t>(-1) ? -1 : static_cast<kel_time_t>(t);
}

void kel_time_set_clock(kel_clock_fn clock)
{
    g_clock.store(clock);
}

int kel_localtime(kel_time_t t, std::tm *out)
{
    std::time_t tt = static_cast<std::time_t>(t);
    // localtime_r returns NULL when the time cannot be represented, which becomes 1.
    return localtime_r(&tt, out) ? 0 : 1;
}

int kel_gmtime(kel_time_t t, std::tm *out)
{
    std::time_t tt = static_cast<std::time_t>(t);
    return gmtime_r(&tt, out) ? 0 : 1;
}

kel_time_t kel_mktime(std::tm *tm)
{
    return static_cast<kel_time_t>(std::mktime(tm));
}

std::string kel_strftime_local(const char *format, kel_time_t t)
{
    std::tm tm{};
    return kel_localtime(t, &tm) == 0 ? format_tm(format, tm) : std::string();
}

std::string kel_strftime_utc(const char *format, kel_time_t t)
{
    std::tm tm{};
    return kel_gmtime(t, &tm) == 0 ? format_tm(format, tm) : std::string();
}

std::string kel_time_now_str(const char *format)
{
    kel_time_t now = kel_time();
    return now == -1 ? std::string() : kel_strftime_local(format, now);
}

kel_time_t kel_time_day_start(kel_time_t t)
{
    if (t == -1 && (t = kel_time()) == -1)
        return -1;
    // The remainder is made non-negative so that times before 1970 round down: t = 90000 gives
    // 86400, and t = -3600 gives -86400.
    kel_time_t midnight = t - ((t % 86400) + 86400) % 86400;
    std::tm tm{};
    // The UTC midnight's fields are handed to mktime as local time, so the result is local
    // midnight of that calendar date.
    if (kel_gmtime(midnight, &tm))
        return -1;
    tm.tm_isdst = -1;
    return kel_mktime(&tm);
}

int kel_time_ms(kel_time_ms_val *out)
{
    if (!out)
        return -1;
    timespec ts{};
    // CLOCK_BOOTTIME counts from boot and includes time spent suspended.
    if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0)
        return -1;
    out->sec = ts.tv_sec;
    // Nanoseconds are truncated to whole milliseconds: 999999999 ns gives 999.
    out->ms = static_cast<int>(ts.tv_nsec / 1000000);
    return 0;
}

int kel_str2time2(std::string_view input, std::string_view format, std::string *text, std::string *message,
                  kel_time_t *time_out, int pivot)
{
    Parse p;
    int r = parse(p, input, format, time_out, pivot);
    // text and message are handed over even on failure, so text then holds the normalised part
    // read before the error.
    if (text)
        *text = std::move(p.text);
    if (message)
        *message = std::move(p.message);
    return r;
}

int kel_str2time(std::string_view input, std::string_view format, std::string *text, std::string *message,
                 kel_time_t *time_out)
{
    return kel_str2time2(input, format, text, message, time_out, 70);
}

bool kel_date_valid(int year, int month, int day)
{
    // Years 0 to 99 count as 1900 to 1999 before the calendar check, so 52 means 1952.
    if (year >= 0 && year <= 99)
        year += 1900;
    if (year < 1752 || (year == 1752 && (month < 9 || (month == 9 && day < 14))))
        return false;
    return month >= 1 && month <= 12 && day >= 1 && day <= days_in_month(month, year);
}

bool kel_date_text_valid(std::string_view text)
{
    if (text.size() != 10 || text[2] != '.' || text[5] != '.')
        return false;
    int v[3] = {0, 0, 0};
    const size_t start[3] = {0, 3, 6}, len[3] = {2, 2, 4};
    // Each group is read digit by digit. "29.02.2021" gives day 29, month 2 and year 2021, and it
    // fails because 2021 is not a leap year.
    for (int i = 0; i < 3; ++i)
        for (size_t k = start[i]; k < start[i] + len[i]; ++k) {
            if (text[k] < '0' || text[k] > '9')
                return false;
            v[i] = v[i] * 10 + (text[k] - '0');
        }
    return kel_date_valid(v[2], v[1], v[0]);
}
