// The checks of a typed booking period.
#include "app/kelq_ov_zr_check.h"

#include "base/kel_string.h"
#include "base/kel_time.h"

#include <algorithm>
#include <climits>
#include <ctime>

namespace {

// Each message is static text; kelqOVZRCheck::message points to one of these.
constexpr const char *kEmpty = "Das Feld darf nicht leer sein";
constexpr const char *kBadYear = "Ungültiges Buchungsjahr";
constexpr const char *kBadRange = "Ungültiger Buchungszeitraum";

bool isAllowedRange(int von, int bis)
{
    // Only these exact pairs pass, e.g. 1-3 does but 2-4 does not.
    static constexpr int pairs[][2] = {{1, 3}, {1, 12}, {4, 6}, {7, 9}, {10, 12}};
    return std::any_of(std::begin(pairs), std::end(pairs), [&](const int *p) { return p[0] == von && p[1] == bis; });
}

std::string_view trimmedLeft(std::string_view s)
{
    // Only leading spaces and tabs are skipped before the number is read.
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    return s;
}

} // namespace

int kelq_ovReadInt(std::string_view text)
{
    const long long v = kel_atoll(trimmedLeft(text));
    // Out-of-range values saturate, e.g. "99999999999" reads INT_MAX instead of wrapping.
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

int kelq_ovCurrentYear()
{
    std::tm tm{};
    // When the local time cannot be read, this returns 0, so kelq_ovCheckZR then rejects every
    // year, since none can be both 1970 or later and 0 or earlier.
    if (kel_localtime(kel_time(), &tm) != 0)
        return 0;
    return tm.tm_year + 1900;
}

kelqOVZRCheck kelq_ovCheckZR(std::string_view von, std::string_view bis, std::string_view jahr, int currentYear)
{
    kelqOVZRCheck c;
    // All three numbers are read before any rule runs, so a failed result still carries them.
    c.von = kelq_ovReadInt(von);
    c.bis = kelq_ovReadInt(bis);
    c.jahr = kelq_ovReadInt(jahr);
    auto fail = [&c](kelqOVZRField f, const char *msg) {
        c.field = f;
        c.message = msg;
        return c;
    };
    // Emptiness is tested on the raw text, not the number: "  " is not empty and reads 0. An empty
    // last month is allowed and means one month.
    if (von.empty())
        return fail(kelqOVZRField::von, kEmpty);
    if (jahr.empty())
        return fail(kelqOVZRField::jahr, kEmpty);
    if (c.jahr < 1970 || c.jahr > currentYear)
        return fail(kelqOVZRField::jahr, kBadYear);
    // A first month 0 would make keys "yyyy00mm" and captions "00.yyyy".
    if (c.von == 0)
        return fail(kelqOVZRField::von, kBadRange);
    // A wrong range is reported on the year field, e.g. von 2, bis 5 fails there; bis equal to von
    // passes as one month.
    if (!bis.empty() && c.bis != c.von && !isAllowedRange(c.von, c.bis))
        return fail(kelqOVZRField::jahr, kBadRange);
    // There is no upper bound on the first month, so e.g. von 25 with bis empty passes but sets
    // ask.
    c.ask = c.von >= 20 || (c.bis != 0 && c.bis < c.von);
    return c;
}

std::string kelq_ovZRQuestion(int von, int bis, int jahr, const char *verb)
{
    std::string q;
    // bis equal to von is worded as one month, matching how the check treats it.
    if (bis != 0 && bis != von)
        kel_sprintf(q, "Der Zeitraum %02d-%02d/%04d !!!\nWollen Sie wirklich so %s?", von, bis, jahr, verb);
    else
        kel_sprintf(q, "Der Zeitraum %02d/%04d !!!\nWollen Sie wirklich so %s?", von, jahr, verb);
    return q;
}
