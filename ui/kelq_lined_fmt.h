// What a typed field's value means, without the widget: the canonical text
// of each field type (amounts "%.2f", completed dates, padding, zero
// suppression), the range, number and date checks with their German
// messages, and the Latin-1 letter rules of the key handling.
// Not the field itself (kelQLineEdit shows the messages and owns the text).
// Texts are UTF-8; numbers are read and written under the "C" locale.
#pragma once

#include "base/kel_err.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Location text of the calling line under a given (class-qualified) function
// name, for the first "%s" of a message: "kelQLineEdit::validateDate()[...]".
#if defined(__FILE_NAME__)
#define KELQ_LOC(fn) (kel_err_location(fn, __LINE__, __FILE_NAME__).c_str())
#else
#define KELQ_LOC(fn) (kel_err_location(fn, __LINE__, __FILE__).c_str())
#endif

// Field types of the typed line edit.
enum kelQLineEditFieldType {
    KELQ_FT_UINT = 0,    // unsigned integer
    KELQ_FT_INT = 1,     // signed integer
    KELQ_FT_UDEC = 2,    // unsigned decimal
    KELQ_FT_DEC = 3,     // signed decimal
    KELQ_FT_TEXT = 4,    // text
    KELQ_FT_UAMOUNT = 5, // unsigned amount
    KELQ_FT_AMOUNT = 6,  // signed amount
    KELQ_FT_DATE = 7,    // date or time by the date format list
    KELQ_FT_DATENUM = 8, // the same, or a plain number
};

// The format used when a field has no date format list.
inline constexpr const char *kelq_defaultDateFormat = "%H:%M:%S %d.%m.%Y";

// The attributes that decide formatting and checking.
struct kelqFieldAttrs {
    int type = KELQ_FT_TEXT;
    bool zeroSuppress = false; // a zero value shows as an empty field
    bool centsEntry = false;   // an amount typed without '.' counts in cents
    int decimals = 6;          // decimals allowed in types 2 and 3
    std::optional<long> minLong{}, maxLong{};       // limits of types 0 and 1
    std::optional<double> minDouble{}, maxDouble{}; // limits of types 2, 3, 5, 6
    std::optional<std::string> dateFormats{};       // '|' list of up to 4; none: default
    int defMonth = 0, defYear = 0;              // completion of short dates (0: none)
    int yearPivot = 70;                         // two-digit years below it are 20yy
    int maxLen = -1;                            // -1: no maximum length
    int padMode = 0;                            // 0 none, 1 left, else right
    char padChar = ' ';
};

struct kelqFmtResult {
    std::optional<std::string> text; // canonical text; nullopt: keep the text as it is
    bool empty = false;              // show the value as an empty field
    bool formatsBad = false;         // the date format list could not be split (pushed)
};

// Canonical text of value for the field. An empty value gives nullopt.
// Types 0-3 only decide zero suppression; type 4 is never changed; types 5/6
// give "%.2f" (rounded half away from zero) unless exactly two decimals were
// typed; types 7/8 insert the points of a bare ddmm[yy[yy]], complete a short
// "%d.%m.%Y" date from the default month and year and take the first format
// that parses. Padding, when set, applies last. A format list that cannot be
// split pushes "<location>: kel_split() fails" onto st (when given) and sets
// formatsBad; the value then stays as it is.
kelqFmtResult kelq_fmtFieldVal(const kelqFieldAttrs &a, std::string_view value, kel_el_estack *st);

// The date formats of the field (the default when it has none), split at
// '|' into at most 4. False after pushing onto st (when given) on failure.
bool kelq_dateFormats(const kelqFieldAttrs &a, std::vector<std::string> &formats, kel_el_estack *st);

// Result of one check: passes, fails with a message for the user, or the
// check does not apply to the field type (an internal error that passes).
struct kelqCheck {
    enum Result { Pass, Fail, NotImplemented } result = Pass;
    std::string message;
    bool failed() const { return result == Fail; }
};

// Limits: integers (types 0, 1) by atol, decimals and amounts (2, 3, 5, 6)
// by atof; below the minimum "...kleiner als...", else above the maximum
// "...größer als...". Passes when no limit is set; NotImplemented for the
// other types when a limit is set.
kelqCheck kelq_checkValRange(const kelqFieldAttrs &a, std::string_view text);
// Characters of a number of the field type: sign only first and only when
// signed, one '.', at most the allowed decimals, digits otherwise.
// NotImplemented for types 4, 7 and 8.
kelqCheck kelq_checkNumType(const kelqFieldAttrs &a, std::string_view text);
// The first date format that accepts text; *canonical (when given) gets its
// canonical text. A text with two points in a row never passes. formatsBad
// is reported as for kelq_fmtFieldVal (result Fail with an empty message).
kelqCheck kelq_checkDate(const kelqFieldAttrs &a, std::string_view text, std::string *canonical,
                         bool *formatsBad, kel_el_estack *st);
// True when text is only digits and '.' (a type-8 number that needs no
// date check).
bool kelq_isPlainNumber(std::string_view text);

// Whether the field holds text (UTF-8) whole: at most maxLen characters (any
// text without a maximum) and, in an amount (types 5, 6), at most
// maxLen - 3 digits before the point and 2 after it. A value that does not
// is refused, never cut: the part left would be a value nobody typed.
bool kelq_holdsWhole(const kelqFieldAttrs &a, std::string_view text);
// The sentence for a value refused for its length, for a field error.
std::string kelq_tooLongMessage(const kelqFieldAttrs &a);

// Latin-1 letters as the German ISO-8859-1 character classes have them:
// A-Z, a-z, ª, µ, º and À-ÿ except × and ÷. Nothing above U+00FF.
bool kelq_latin1IsLetter(char32_t c);
// Case mapping inside ISO-8859-1: a-z and à-þ (not ÷) to A-Z and À-Þ and
// back; ß, ÿ, µ, ª and º have no partner there and stay.
char32_t kelq_latin1Upper(char32_t c);
char32_t kelq_latin1Lower(char32_t c);

// "%.2f"-style reading of a number text as atof/atol/atoi do, under the "C"
// locale whatever the process locale is. Results beyond long saturate.
double kelq_atof(std::string_view text);
long kelq_atol(std::string_view text);
