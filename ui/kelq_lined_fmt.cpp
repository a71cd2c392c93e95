// Canonical texts and checks of the typed field's values.
#include "ui/kelq_lined_fmt.h"

#include "base/kel_amount.h"
#include "base/kel_format.h"
#include "base/kel_split.h"
#include "base/kel_string.h"
#include "base/kel_time.h"

#include <algorithm>
#include <cstdlib>
#include <locale.h>

namespace {

// The "C" locale object is made once, on the first call, and kept for the process, so kelq_atof
// always reads '.' as the decimal point.
locale_t cLocale()
{
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Number of UTF-8 characters (code points) in text.
size_t charCount(std::string_view text)
{
    // A byte starts a character unless its top two bits are 10, which marks a continuation byte.
    // Counting the other bytes counts characters: "ä1" has three bytes and two characters.
    return static_cast<size_t>(std::count_if(text.begin(), text.end(),
                                             [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Byte length of the first n characters of text (all of it when shorter).
size_t charBytes(std::string_view text, size_t n)
{
    size_t i = 0;
    // Each step takes one lead byte and every continuation byte after it, so charBytes("äb", 1)
    // returns 2.
    while (i < text.size() && n > 0) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            ++i;
        --n;
    }
    return i;
}

// The first UTF-8 character of text starting at byte i, and its length.
char32_t decodeAt(std::string_view text, size_t i, size_t *len)
{
    const auto b = static_cast<unsigned char>(text[i]);
    // The lead byte decides the length: one byte below 0x80, two for 110xxxxx, three for 1110xxxx,
    // four for 11110xxx. Any other byte, or a sequence running past the end, is taken as one byte
    // whose value is the byte itself.
    int n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
    if (i + static_cast<size_t>(n) > text.size())
        n = 1;
    // Keeps the lead byte's payload bits and appends six bits for each continuation byte. For "é",
    // the bytes C3 A9 give 0xC3 & 0x1F = 3, then 3 << 6 | 0x29 = 0xE9.
    char32_t c = n == 1 ? b : b & (0x7F >> n);
    for (int k = 1; k < n; ++k)
        c = (c << 6) | (static_cast<unsigned char>(text[i + static_cast<size_t>(k)]) & 0x3F);
    *len = static_cast<size_t>(n);
    return c;
}

bool isSigned(int type)
{
    // Only these three types accept a leading '-' in kelq_checkNumType.
    return type == KELQ_FT_INT || type == KELQ_FT_DEC || type == KELQ_FT_AMOUNT;
}

// Points of a bare ddmm, ddmmyy or ddmmyyyy: dd.mm, dd.mm.yy, dd.mm.yyyy.
std::string expandPoints(std::string_view value)
{
    const size_t n = charCount(value);
    // A text that already has a point, or has at most two characters, stays as it is. Cuts go
    // through charBytes, so a multibyte character is never split.
    if (value.find('.') != std::string_view::npos || n <= 2)
        return std::string(value);
    const size_t two = charBytes(value, 2);
    // "0103" gives "01.03", "010324" gives "01.03.24" and "01032024" gives "01.03.2024".
    if (n <= 4)
        return std::string(value.substr(0, two)) + "." + std::string(value.substr(two));
    const size_t four = charBytes(value, 4);
    return std::string(value.substr(0, two)) + "." + std::string(value.substr(two, four - two)) + "."
           + std::string(value.substr(four));
}

// A short "%d.%m.%Y" date completed from the default month and year.
std::string completeDate(const kelqFieldAttrs &a, const std::string &value)
{
    const auto points = static_cast<size_t>(std::count(value.begin(), value.end(), '.'));
    const bool endsWithPoint = !value.empty() && value.back() == '.';
    std::string text = value;
    // With defMonth 3 and defYear 24, both "5" and "5." become "5.03.24". Without a default month,
    // or when day and month are given, only the year is added: "5.4" becomes "5.4.24". A defYear
    // of 2024 prints as "2024".
    if ((points == 0 || (points == 1 && endsWithPoint)) && a.defMonth && a.defYear) {
        if (points == 0)
            text += ".";
        text += kel_format("%02d.%02d", a.defMonth, a.defYear);
    } else if (points < 2 || (points == 2 && endsWithPoint)) {
        if (points < 2)
            text += ".";
        text += kel_format("%02d", a.defYear);
    }
    return text;
}

std::string fmtDate(const kelqFieldAttrs &a, std::string_view value, bool *formatsBad, kel_el_estack *st)
{
    std::vector<std::string> formats;
    if (!kelq_dateFormats(a, formats, st)) {
        kel_err_push(st, -1, "%s: kel_split() fails",
                     KELQ_LOC("kelQLineEdit::fmtFieldVal"));
        *formatsBad = true;
        return std::string(value);
    }
    std::string v(value);
    for (const std::string &f : formats) {
        // After the first pass the text has a point, so every later format sees the same text.
        v = expandPoints(v);
        std::string text = v;
        // Completion applies only to the plain German format; other formats parse the text as
        // typed, with its inserted points.
        if (f == "%d.%m.%Y" && (a.defYear || a.defMonth))
            text = completeDate(a, v);
        std::string canonical;
        // A zero return means the format parsed. The first such format gives the canonical text,
        // so the list's order decides between formats that both accept a value.
        if (kel_str2time2(text, f, &canonical, nullptr, nullptr, a.yearPivot) == 0)
            return canonical;
    }
    // When no format parses, the value comes back with its inserted points.
    return v;
}

std::string fmtAmount(const kelqFieldAttrs &a, std::string_view value, bool *empty)
{
    std::string result;
    const size_t point = value.find('.');
    // Exactly two digits after the point are kept as typed. "12.50" leaves result empty, so the
    // caller keeps its text, and ".50" becomes "0.50" below.
    if (point != std::string_view::npos && value.size() - point - 1 == 2) {
        if (point == 0)
            result = value;
    } else {
        // Otherwise the value is read and rounded to cents: "12.5" gives "12.50". With centsEntry,
        // a text without a point counts in cents, so "1234" gives "12.34".
        double x = kelq_atof(value);
        if (point == std::string_view::npos && a.centsEntry)
            x *= 0.01;
        result = kel_format("%.2f", kel_amount_round(2, x));
    }
    if (!result.empty() && result[0] == '.')
        result.insert(0, "0");
    // Zero suppression also reads the value as typed, so a typed "0.00", whose result stayed
    // empty, is still shown empty.
    if (a.zeroSuppress
        && (result == "0.00" || result == "-0.00" || kel_amount_equal(kelq_atof(value), 0.0))) {
        *empty = true;
        result.clear();
    }
    return result;
}

kelqCheck fail(std::string message)
{
    return {kelqCheck::Fail, std::move(message)};
}

} // namespace

double kelq_atof(std::string_view text)
{
    // The copy gives strtod_l the null-terminated string it needs; a text without a leading number
    // reads as 0.
    const std::string s(text);
    return strtod_l(s.c_str(), nullptr, cLocale());
}

long kelq_atol(std::string_view text)
{
    const std::string s(text);
    return std::strtol(s.c_str(), nullptr, 10);
}

bool kelq_dateFormats(const kelqFieldAttrs &a, std::vector<std::string> &formats, kel_el_estack *st)
{
    const std::string list = a.dateFormats ? *a.dateFormats : kelq_defaultDateFormat;
    // A non-negative return of kel_split counts as success.
    return kel_split(list, formats, "|", 4, 0, st) >= 0;
}

kelqFmtResult kelq_fmtFieldVal(const kelqFieldAttrs &a, std::string_view value, kel_el_estack *st)
{
    kelqFmtResult r;
    // An empty value gives the default result: no text and both flags false.
    if (value.empty())
        return r;
    std::string result;
    switch (a.type) {
    case KELQ_FT_UINT:
    case KELQ_FT_INT:
        // Types 0–3 keep their text and only decide zero suppression; "000" and "-0" both read as
        // 0.
        if (a.zeroSuppress && kelq_atol(value) == 0)
            r.empty = true;
        break;
    case KELQ_FT_UDEC:
    case KELQ_FT_DEC:
        if (a.zeroSuppress && kel_amount_equal(kelq_atof(value), 0.0))
            r.empty = true;
        break;
    case KELQ_FT_UAMOUNT:
    case KELQ_FT_AMOUNT:
        result = fmtAmount(a, value, &r.empty);
        break;
    case KELQ_FT_DATE:
    case KELQ_FT_DATENUM:
        result = fmtDate(a, value, &r.formatsBad, st);
        break;
    default:
        break;
    }
    if (a.padMode != 0 && a.maxLen > 0) {
        // Padding takes the canonical text when one was made, else the value as typed. padMode 1
        // pads on the left; any other non-zero mode pads on the right.
        const std::string_view src = result.empty() ? value : std::string_view(result);
        result = a.padMode == 1 ? kel_str_pad_left(src, a.maxLen, a.padChar)
                                : kel_str_pad_right(src, a.maxLen, a.padChar);
    }
    // An empty result leaves text unset, which tells the caller to keep its own text.
    if (!result.empty())
        r.text = std::move(result);
    return r;
}

kelqCheck kelq_checkValRange(const kelqFieldAttrs &a, std::string_view text)
{
    // With no limit set, every type passes, including those the switch below does not handle.
    if (!a.minLong && !a.maxLong && !a.minDouble && !a.maxDouble)
        return {};
    switch (a.type) {
    case KELQ_FT_UINT:
    case KELQ_FT_INT: {
        const long v = kelq_atol(text);
        if (a.minLong && v < *a.minLong)
            return fail(kel_format("Feldwert darf nicht kleiner als %ld sein!", *a.minLong));
        if (a.maxLong && v > *a.maxLong)
            return fail(kel_format("Feldwert darf nicht größer als %ld sein!", *a.maxLong));
        return {};
    }
    case KELQ_FT_UDEC:
    case KELQ_FT_DEC:
    case KELQ_FT_UAMOUNT:
    case KELQ_FT_AMOUNT: {
        const double v = kelq_atof(text);
        // Six decimals, the attribute's default, print the limit with two: minDouble 1.5 gives
        // "...kleiner als 1.50 sein!". Other counts print that many decimals.
        const int n = a.decimals == 6 ? 2 : a.decimals;
        if (a.minDouble && v < *a.minDouble)
            return fail(kel_format("Feldwert darf nicht %s als %.*f sein!", "kleiner", n, *a.minDouble));
        if (a.maxDouble && v > *a.maxDouble)
            return fail(kel_format("Feldwert darf nicht %s als %.*f sein!", "größer", n, *a.maxDouble));
        return {};
    }
    default:
        return {kelqCheck::NotImplemented, {}};
    }
}

kelqCheck kelq_checkNumType(const kelqFieldAttrs &a, std::string_view text)
{
    // Integers allow no decimals, amounts two, and decimal types the field's own count.
    int decimals = 0;
    switch (a.type) {
    case KELQ_FT_UINT:
    case KELQ_FT_INT:
        break;
    case KELQ_FT_UDEC:
    case KELQ_FT_DEC:
        decimals = a.decimals;
        break;
    case KELQ_FT_UAMOUNT:
    case KELQ_FT_AMOUNT:
        decimals = 2;
        break;
    default:
        return {kelqCheck::NotImplemented, {}};
    }
    bool point = false;
    for (size_t i = 0; i < text.size();) {
        size_t len = 1;
        // The walk goes by characters rather than bytes, so a multibyte character is reported
        // whole.
        const char32_t c = decodeAt(text, i, &len);
        if (c >= '0' && c <= '9') {
            // a digit
        } else if (c == '-') {
            // '-' passes only as the first character of a signed type; anywhere else, or in an
            // unsigned type, it fails.
            if (!isSigned(a.type) || i != 0)
                return fail("Vorzeichenfehler!");
        } else if (c == '.') {
            if (point)
                return fail("Kommafehler!");
            point = true;
            // Everything after the first point counts against the decimals, whatever it is, and a
            // negative count acts as zero. The amount "1.234" fails against its maximum of 2.
            if (charCount(text.substr(i + 1)) > static_cast<size_t>(std::max(decimals, 0)))
                return fail(decimals <= 0 ? std::string("Feld erlaubt keine Dezimalstellen!")
                                          : kel_format("Feld erlaubt maximal %d Dezimalstellen!", decimals));
        } else {
            // Printable ASCII and Latin-1 characters are echoed in the message; anything else
            // shows as '.'.
            const bool printable = (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF);
            const std::string shown = printable ? std::string(text.substr(i, len)) : std::string(".");
            return fail(kel_format("Numerisches Feld enthält ungültiges Zeichen '%s'", shown.c_str()));
        }
        i += len;
    }
    return {};
}

kelqCheck kelq_checkDate(const kelqFieldAttrs &a, std::string_view text, std::string *canonical,
                         bool *formatsBad, kel_el_estack *st)
{
    std::vector<std::string> formats;
    if (!kelq_dateFormats(a, formats, st)) {
        kel_err_push(st, -1, "%s: kel_split() fails",
                     KELQ_LOC("kelQLineEdit::validateDate"));
        if (formatsBad)
            *formatsBad = true;
        // The failure carries an empty message because the error has already gone onto st.
        return fail({});
    }
    // Text with ".." fails every format, and its own error replaces the parser's.
    const bool twoPoints = text.find("..") != std::string_view::npos;
    std::string firstError;
    for (size_t i = 0; i < formats.size(); ++i) {
        std::string out, error;
        bool ok = kel_str2time2(text, formats[i], &out, &error, nullptr, a.yearPivot) == 0;
        if (twoPoints) {
            ok = false;
            error = "Unzulässige Zeichenkette \"..\"";
        }
        if (ok) {
            if (canonical)
                *canonical = out;
            return {};
        }
        // Only the first format's error reaches the message; errors from later formats are
        // dropped.
        if (i == 0)
            firstError = error;
    }
    // The sentence naming the expected format is added only when the whole list is exactly
    // "%d.%m.%Y". The message is rich text, using <br> and <i>.
    const bool german = (a.dateFormats ? *a.dateFormats : std::string(kelq_defaultDateFormat)) == "%d.%m.%Y";
    return fail(kel_format("Falsches Datumsformat.%s<br><br>(Fehler: %s)",
                           german ? " Bitte geben Sie das Datum im Format <i>Tag.Monat.Jahr (tt.mm.jjjj)</i> an."
                                  : "",
                           firstError.c_str()));
}

bool kelq_isPlainNumber(std::string_view text)
{
    // An empty text counts as a plain number; a '-' does not.
    return std::all_of(text.begin(), text.end(), [](char c) { return isDigit(c) || c == '.'; });
}

bool kelq_holdsWhole(const kelqFieldAttrs &a, std::string_view text)
{
    // A negative maxLen means no maximum, so any text fits.
    if (a.maxLen < 0)
        return true;
    // Characters, not bytes: a text field takes Latin-1 letters.
    const auto chars = std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; });
    if (chars > a.maxLen)
        return false;
    if (a.type != KELQ_FT_UAMOUNT && a.type != KELQ_FT_AMOUNT)
        return true;
    // Without a point, point is the text size and the part after it is empty. maxLen - 3 leaves
    // room for the point and two decimals, so maxLen 10 allows seven digits before the point; a
    // sign is not counted as a digit.
    const size_t point = std::min(text.find('.'), text.size());
    auto digits = [](std::string_view p) { return std::count_if(p.begin(), p.end(), isDigit); };
    return digits(text.substr(0, point)) <= a.maxLen - 3 && digits(text.substr(point)) <= 2;
}

std::string kelq_tooLongMessage(const kelqFieldAttrs &a)
{
    const bool amount = a.type == KELQ_FT_UAMOUNT || a.type == KELQ_FT_AMOUNT;
    return kel_format("Die Eingabe ist zu lang und wurde nicht übernommen: das Feld nimmt höchstens %d Zeichen "
                      "auf%s.",
                      a.maxLen, amount ? ", davon höchstens 2 nach dem Komma" : "");
}

bool kelq_latin1IsLetter(char32_t c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
        return true;
    if (c == 0xAA || c == 0xB5 || c == 0xBA)
        return true;
    return c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7;
}

char32_t kelq_latin1Upper(char32_t c)
{
    // Each case mapping moves by 0x20, the distance between the cases in both ASCII and Latin-1.
    if (c >= 'a' && c <= 'z')
        return c - 0x20;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return c - 0x20;
    return c;
}

char32_t kelq_latin1Lower(char32_t c)
{
    if (c >= 'A' && c <= 'Z')
        return c + 0x20;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 0x20;
    return c;
}
