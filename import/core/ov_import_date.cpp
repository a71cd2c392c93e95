// The date readers of the import; see ov_import_date.h.
#include "import/core/ov_import_date.h"

#include "base/kel_format.h"
#include "base/kel_time.h"

namespace {

bool dateSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view dateTrim(std::string_view s)
{
    while (!s.empty() && dateSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && dateSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// The value of a part of minDigits to maxDigits characters, all digits; -1
// for anything else.
int datePart(std::string_view s, size_t minDigits, size_t maxDigits)
{
    // A part outside the allowed length, empty included, fails before any digit is read; the value
    // is built from the left, so "07" gives 7.
    if (s.size() < minDigits || s.size() > maxDigits)
        return -1;
    int v = 0;
    for (const char c : s) {
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

bool dateDay(int year, int month, int day, std::string *datum)
{
    // A negative part is the -1 of datePart; a valid day is written back zero-padded, so parts 1,
    // 3, 2024 give "01.03.2024".
    if (year < 0 || month < 0 || day < 0 || !kel_date_valid(year, month, day))
        return false;
    if (datum)
        *datum = kel_format("%02d.%02d.%04d", day, month, year);
    return true;
}

} // namespace

std::string ov_import_date_read(std::string_view text, unsigned forms, std::string *datum)
{
    static const std::string invalid = "Ungültiges Datum";
    const std::string_view s = dateTrim(text);
    // Texts under eight characters can hold no form, and this return keeps s[7] from being read
    // past the end.
    if (s.size() < 8)
        return invalid;
    if (s[2] == '.' && s[5] == '.') {
        const bool longYear = s.size() == 10;
        // Ten characters must be DD.MM.YYYY and eight DD.MM.YY, each only when forms allows it;
        // nine characters fail.
        if (!(longYear ? forms & OV_IMPORT_DATE_DMY : s.size() == 8 && (forms & OV_IMPORT_DATE_DMY2)))
            return invalid;
        const int year = datePart(s.substr(6), s.size() - 6, s.size() - 6);
        // A -1 year is passed on unchanged so dateDay refuses it, rather than 2000 + -1 reading as
        // 1999; "01.02.24" becomes 2024.
        return dateDay(longYear || year < 0 ? year : 2000 + year, datePart(s.substr(3, 2), 2, 2),
                       datePart(s.substr(0, 2), 2, 2), datum)
                   ? std::string()
                   : invalid;
    }
    if (s[4] == '-' && s[7] == '-') {
        // ISO needs exactly ten characters, so "2024-01-015" is refused even though its separators
        // stand right.
        if (s.size() != 10 || !(forms & OV_IMPORT_DATE_ISO))
            return invalid;
        return dateDay(datePart(s.substr(0, 4), 4, 4), datePart(s.substr(5, 2), 2, 2),
                       datePart(s.substr(8, 2), 2, 2), datum)
                   ? std::string()
                   : invalid;
    }
    return "Unbekanntes Datumsformat";
}

bool ov_import_date_parts(std::string_view day, std::string_view month, std::string_view year, bool shortYear,
                          std::string *datum)
{
    year = dateTrim(year);
    int y = datePart(year, 4, 4);
    // Four digits are tried first; only when that fails, shortYear is set and the trimmed year has
    // two characters is it read as 20YY, so "24" gives 2024.
    if (y < 0 && shortYear && year.size() == 2) {
        y = datePart(year, 2, 2);
        if (y >= 0)
            y += 2000;
    }
    return dateDay(y, datePart(dateTrim(month), 1, 2), datePart(dateTrim(day), 1, 2), datum);
}
