// Time values and typed dates: the clock, local and UTC conversion,
// strftime formatting, and the parser that turns a typed date or time into
// a time value and a normalised text with the German messages the input
// fields show. Money arithmetic has its own header, included here since
// the two are used together by forms and the data files.
// Not a calendar library: no time zones other than the process's own.
#pragma once

#include "base/kel_amount.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

// Seconds since 1970-01-01 00:00 UTC; -1 means "no time".
using kel_time_t = int64_t;

// The current time, or -1 when the clock cannot be read.
kel_time_t kel_time();

// Local and UTC broken-down time of t into *out (tm_mon 0-11, tm_year since
// 1900). Return 0 on success, 1 when t cannot be represented.
int kel_localtime(kel_time_t t, std::tm *out);
int kel_gmtime(kel_time_t t, std::tm *out);

// Inverse of kel_localtime; normalises *tm like mktime(3). tm_isdst -1
// leaves daylight saving to the conversion. Returns -1 on failure.
kel_time_t kel_mktime(std::tm *tm);

// t formatted by the strftime format as local time (kel_strftime_local) or
// as UTC (kel_strftime_utc). Names of months and days are those of the "C"
// locale, never the process's. Results have no length limit; a time that
// cannot be converted gives "".
std::string kel_strftime_local(const char *format, kel_time_t t);
std::string kel_strftime_utc(const char *format, kel_time_t t);

// The current local time formatted by format; "" when the clock cannot be
// read. The XML writer stamps files with "%d.%m.%Y %H:%M:%S".
std::string kel_time_now_str(const char *format);

// Local midnight of the UTC day that holds t (the current time for -1);
// -1 when the clock cannot be read.
kel_time_t kel_time_day_start(kel_time_t t);

// Time since the system started, as whole seconds and the remaining
// milliseconds.
struct kel_time_ms_val {
    int64_t sec = 0;
    int ms = 0;
};
// Fills *out from a monotonic clock that counts from boot. 0 on success,
// -1 when out is NULL or the clock cannot be read.
int kel_time_ms(kel_time_ms_val *out);

// Parses input by format. Returns 0 when it matches, 1 otherwise; input
// left over after the format's last field or literal is no match.
//
// The format holds literal characters and the tokens %H %M %S %d %m %Y %y.
// A literal skips any number of equal characters of the input (none, one or
// several). A token followed by a literal reads up to that literal or the
// end of input (at most 16 characters); otherwise it reads 4 characters for
// %Y and 2 for the others. A two-digit year yy becomes 2000 + yy when yy is
// below pivot, else 1900 + yy; %Y keeps a year of four characters as written.
//
// text (may be NULL) receives the normalised input: every field with two
// digits ("%04d" for %Y) and the skipped literals; "1.2.15" with "%d.%m.%Y"
// gives "01.02.2015". message (may be NULL) receives the German error text
// on failure (e.g. "Ungültige Stunde '24'"); it is cleared otherwise.
// time_out (may be NULL) receives the local time value; an input without
// date fields takes today's date. Without time_out no time value is computed.
// Nothing is pushed onto any error stack.
int kel_str2time2(std::string_view input, std::string_view format, std::string *text, std::string *message,
                  kel_time_t *time_out, int pivot);

// kel_str2time2 with the year pivot 70.
int kel_str2time(std::string_view input, std::string_view format, std::string *text, std::string *message,
                 kel_time_t *time_out);

// The calendar the stored dates were checked against: months 1-12, a day
// within its month (29 February in leap years), a year from 0 to 99 counting
// as 1900 to 1999, and nothing before 14 September 1752, where it begins.
bool kel_date_valid(int year, int month, int day);

// A stored date "DD.MM.YYYY": exactly ten characters, digits at positions
// 1-2, 4-5 and 7-10, '.' at 3 and 6, and a day that kel_date_valid accepts.
// Anything else ("1.1.2020", "01-07-2020", "1a.01.2020") is refused, since
// the readers parse such dates with "%d.%m.%Y".
bool kel_date_text_valid(std::string_view text);

// Test seam: replaces the clock behind kel_time() (NULL restores the
// system clock). Production code never sets it.
using kel_clock_fn = kel_time_t (*)();
void kel_time_set_clock(kel_clock_fn clock);
