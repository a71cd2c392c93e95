// Trimming, case folding, replacement, padding, number texts and the
// at-sign encoding. All of it independent of the process locale.
#include "base/kel_string.h"

#include "base/kel_format.h"
#include "base/kel_utf8.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstring>

namespace {

// White space is the blank and the bytes 9 to 13 (\t, \n, \v, \f, \r); a byte of 0x80 or more
// never counts, so trimming never cuts into a UTF-8 sequence.
bool is_space(unsigned char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// UTF-8 lead byte of ä ö ü and Ä Ö Ü; the second bytes differ by 0x20.
constexpr unsigned char UMLAUT_LEAD = 0xC3;

bool is_upper_umlaut_tail(unsigned char c)
{
    return c == 0x84 || c == 0x96 || c == 0x9C; // Ä Ö Ü
}

bool is_lower_umlaut_tail(unsigned char c)
{
    return c == 0xA4 || c == 0xB6 || c == 0xBC; // ä ö ü
}

// The folded byte at s[i]; folding keeps byte lengths, so texts can be
// compared and searched byte by byte. prev is the byte before s[i] (0 at
// the start of a text).
unsigned char fold(unsigned char prev, unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return static_cast<unsigned char>(c + ('a' - 'A'));
    // An umlaut's second byte folds only when the byte before it is the lead 0xC3: "Ä" (C3 84)
    // becomes C3 A4, which is "ä", while a 0x84 after any other byte stays as it is.
    if (prev == UMLAUT_LEAD && is_upper_umlaut_tail(c))
        return static_cast<unsigned char>(c + 0x20);
    return c;
}

int fold_compare(const char *a, const char *b, size_t n)
{
    // (a != NULL) - (b != NULL) gives -1 for NULL against a text, 1 the other way round, and 0 for
    // two NULLs.
    if (!a || !b)
        return (a != nullptr) - (b != nullptr);
    unsigned char pa = 0, pb = 0;
    // Each side is folded with its own previous raw byte. The loop ends at the first folded
    // difference, at a terminator both share, or after n bytes. Example: "Äb" against "äB" folds
    // to C3 A4 'b' on both sides and returns 0 at the terminator.
    for (size_t i = 0; i < n; ++i) {
        unsigned char ca = static_cast<unsigned char>(a[i]);
        unsigned char cb = static_cast<unsigned char>(b[i]);
        unsigned char fa = fold(pa, ca), fb = fold(pb, cb);
        if (fa != fb)
            return fa < fb ? -1 : 1;
        // The bytes folded equal, so when ca is 0, cb is 0 too: both texts have ended.
        if (!ca)
            return 0;
        pa = ca, pb = cb;
    }
    return 0;
}

// Maps a-z to upper case (or A-Z to lower case) and, when umlauts is set,
// the three umlauts with them.
std::string map_case(std::string_view text, bool upper, bool umlauts)
{
    // The text is copied and mapped in place. prev holds the original byte, not the mapped one, so
    // a tail is recognised only after 0xC3. Both case forms of an umlaut are two bytes, so lengths
    // never change: with upper set, "ä" (C3 A4) becomes C3 84.
    std::string out(text);
    unsigned char prev = 0;
    for (char &ch : out) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (upper && c >= 'a' && c <= 'z')
            ch = static_cast<char>(c - ('a' - 'A'));
        else if (!upper && c >= 'A' && c <= 'Z')
            ch = static_cast<char>(c + ('a' - 'A'));
        else if (umlauts && prev == UMLAUT_LEAD && upper && is_lower_umlaut_tail(c))
            ch = static_cast<char>(c - 0x20);
        else if (umlauts && prev == UMLAUT_LEAD && !upper && is_upper_umlaut_tail(c))
            ch = static_cast<char>(c + 0x20);
        prev = c;
    }
    return out;
}

std::string pad(std::string_view text, int width, char fill, bool left)
{
    // Width is counted in code points but each fill is one byte: "Ärger" (6 bytes, 5 characters)
    // padded to width 7 gets 2 fills.
    size_t len = kel_utf8_length(text);
    if (width <= 0 || len >= static_cast<size_t>(width))
        return std::string(text);
    std::string fills(static_cast<size_t>(width) - len, fill);
    return left ? fills + std::string(text) : std::string(text) + fills;
}

const char *encode_set(const char *characters)
{
    // A NULL set means the apostrophe alone.
    return characters ? characters : "'";
}

std::string encoding_of(unsigned char c)
{
    // For example, the apostrophe (byte 39) becomes "@@39@@".
    return kel_format("%s%d%s", "@@", c, "@@");
}

} // namespace

std::string &kel_ltrim(std::string &text)
{
    size_t i = 0;
    while (i < text.size() && is_space(static_cast<unsigned char>(text[i])))
        ++i;
    text.erase(0, i);
    return text;
}

std::string &kel_rtrim(std::string &text)
{
    size_t n = text.size();
    while (n > 0 && is_space(static_cast<unsigned char>(text[n - 1])))
        --n;
    text.resize(n);
    return text;
}

std::string &kel_trim(std::string &text)
{
    // Both steps only remove bytes, so the order does not change the result.
    return kel_ltrim(kel_rtrim(text));
}

int kel_strcasecmp(const char *a, const char *b)
{
    // With SIZE_MAX as the limit, only a terminator ends the comparison.
    return fold_compare(a, b, SIZE_MAX);
}

int kel_strncasecmp(const char *a, const char *b, size_t n)
{
    return fold_compare(a, b, n);
}

const char *kel_strcasechr(const char *text, int c)
{
    if (!text)
        return nullptr;
    // c is folded with no byte before it, so only A-Z fold here, while each byte of text folds
    // with its own neighbour.
    unsigned char want = fold(0, static_cast<unsigned char>(c));
    unsigned char prev = 0;
    for (const char *p = text; *p; ++p) {
        unsigned char cur = static_cast<unsigned char>(*p);
        if (fold(prev, cur) == want)
            return p;
        prev = cur;
    }
    return nullptr;
}

const char *kel_strcasestr(const char *text, const char *word)
{
    if (!text || !word)
        return nullptr;
    size_t n = std::strlen(word);
    unsigned char prev = 0;
    // Each start p is tried in turn. The candidate is folded with the byte before p (prev) and the
    // word with 0 at its start, so an umlaut tail in text is seen as a tail.
    for (const char *p = text;; ++p) {
        // Fold the candidate with its own left neighbour, the word with its.
        size_t k = 0;
        unsigned char pt = prev, pw = 0;
        for (; k < n && p[k]; ++k) {
            unsigned char ct = static_cast<unsigned char>(p[k]);
            unsigned char cw = static_cast<unsigned char>(word[k]);
            if (fold(pt, ct) != fold(pw, cw))
                break;
            pt = ct, pw = cw;
        }
        // An empty word has n = 0 and matches at the first p, so it gives text itself.
        if (k == n)
            return p;
        // This check follows the match attempt so that an empty word still matches an empty text.
        // Only after that does reaching the terminator mean failure.
        if (!*p)
            return nullptr;
        prev = static_cast<unsigned char>(*p);
    }
}

const char *kel_stristr(const char *text, const char *word)
{
    return kel_strcasestr(text, word);
}

void kel_sprintf(std::string &buffer, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    buffer = kel_vformat(fmt, ap);
    va_end(ap);
}

void kel_sprintf_app(std::string &buffer, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    buffer += kel_vformat(fmt, ap);
    va_end(ap);
}

std::string kel_strrep(std::string_view text, std::string_view from, std::string_view to)
{
    if (from.empty())
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    // The search resumes after each replaced match, so the inserted `to` is never searched again
    // and matches never overlap: "aaa" with "aa" replaced by "b" gives "ba".
    for (size_t hit; (hit = text.find(from, pos)) != std::string_view::npos; pos = hit + from.size()) {
        out.append(text, pos, hit - pos);
        out.append(to);
    }
    // The tail after the last match, or the whole text when there was none.
    out.append(text, pos);
    return out;
}

std::string kel_strreplace(std::string_view text, std::string_view from, std::string_view to)
{
    return kel_strrep(text, from, to);
}

std::string kel_str_toupper_de(std::string_view text)
{
    return map_case(text, true, true);
}

std::string kel_str_tolower_de(std::string_view text)
{
    return map_case(text, false, true);
}

std::string kel_str_toupper(std::string_view text)
{
    return map_case(text, true, false);
}

std::string kel_str_pad_right(std::string_view text, int width, char fill)
{
    return pad(text, width, fill, false);
}

std::string kel_str_pad_left(std::string_view text, int width, char fill)
{
    return pad(text, width, fill, true);
}

std::string kel_itoa(int value)
{
    // std::to_string also handles INT_MIN, since it never negates the value.
    return std::to_string(value);
}

std::string kel_basename(std::string_view path)
{
    // Only '/' separates. A path ending in "/" gives an empty name.
    size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string &kel_chomp(std::string &text)
{
    // Every CR and LF anywhere in the text is removed, not only those at its end.
    std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
    return text;
}

std::string &kel_str_reverse(std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t end = text.size(); end > 0;) {
        // Find the start of the last character before end.
        size_t start = end - 1;
        // Steps back over continuation bytes (10xxxxxx) to the character's lead byte, or to byte
        // 0.
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        size_t next = start;
        kel_utf8_next(text, next);
        if (next != end) // not one valid character: take the last byte alone
            start = end - 1;
        out.append(text, start, end - start);
        end = start;
    }
    text = std::move(out);
    return text;
}

std::string kel_str_shown(std::string_view text)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        // Only bytes below 0x20 and DEL are escaped; bytes of 0x80 or more pass through, so UTF-8
        // text stays readable. A line feed becomes "\x0a".
        if (c < 0x20 || c == 0x7f) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string kel_str_expand_tabs(std::string_view text, int width)
{
    size_t w = width < 1 ? 1 : static_cast<size_t>(width);
    std::string out;
    size_t column = 0;
    for (size_t i = 0; i < text.size();) {
        size_t start = i;
        // Advances i by one whole character, so column counts characters, not bytes.
        char32_t c = kel_utf8_next(text, i);
        if (c == '\t') {
            // Blanks up to the next multiple of w: at column 5 with width 4 the tab gives 3 blanks
            // and column 8. A tab already at a multiple gives a full w blanks.
            size_t blanks = w - column % w;
            out.append(blanks, ' ');
            column += blanks;
        } else {
            out.append(text, start, i - start);
            // A line feed starts a new line at column 0.
            column = c == '\n' ? 0 : column + 1;
        }
    }
    return out;
}

char *kel_strncpy0(char *destination, const char *source, size_t n)
{
    size_t i = 0;
    for (; i < n; ++i) {
        destination[i] = source[i];
        if (!source[i])
            return destination;
    }
    // Reached only when n bytes were copied without a terminator, so this writes destination[n].
    destination[i] = '\0';
    return destination;
}

std::string kel_str_decimal_comma(const char *text)
{
    std::string out = text ? text : "";
    // Only the first '.' changes; any later one stays.
    size_t point = out.find('.');
    if (point != std::string::npos)
        out[point] = ',';
    return out;
}

std::string kel_str_num_de(const char *text)
{
    std::string s = kel_str_decimal_comma(text);
    size_t begin = (!s.empty() && s[0] == '-') ? 1 : 0;
    size_t end = s.find(',');
    if (end == std::string::npos)
        end = s.size();
    std::string out(s, 0, begin);
    for (size_t i = begin; i < end; ++i) {
        // A dot goes before digit i when the digits left up to the comma are a multiple of three,
        // never before the first digit. For "-12345.67": begin 1, end 6, and at i = 3 end - i is
        // 3, which gives "-12.345,67".
        if (i > begin && (end - i) % 3 == 0)
            out.push_back('.');
        out.push_back(s[i]);
    }
    // The comma and the fraction are copied unchanged.
    out.append(s, end);
    return out;
}

int kel_str_isdigit(std::string_view text)
{
    if (text.empty())
        return 0;
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int kel_str_isdigit(const char *text)
{
    return text ? kel_str_isdigit(std::string_view(text)) : 0;
}

long long kel_atoll(std::string_view text)
{
    bool negative = !text.empty() && text[0] == '-';
    // The negative limit LLONG_MAX + 1 is formed in unsigned arithmetic, where it fits.
    unsigned long long limit = negative ? static_cast<unsigned long long>(LLONG_MAX) + 1 : LLONG_MAX;
    unsigned long long v = 0;
    // Reading stops at the first non-digit: "12ab" gives 12, and "-" or "" gives 0.
    for (size_t i = negative ? 1 : 0; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        unsigned digit = static_cast<unsigned>(text[i] - '0');
        // This tests v * 10 + digit > limit without overflowing. When the value would pass the
        // limit, it is clamped to the limit and reading stops.
        if (v > (limit - digit) / 10) {
            v = limit;
            break;
        }
        v = v * 10 + digit;
    }
    if (!negative)
        return static_cast<long long>(v);
    // The magnitude LLONG_MAX + 1 cannot be negated as a signed value, so that case returns
    // LLONG_MIN directly.
    return v == limit ? LLONG_MIN : -static_cast<long long>(v);
}

long long kel_atoll(const char *text)
{
    return text ? kel_atoll(std::string_view(text)) : 0;
}

std::optional<std::string> kel_str_encode(const char *characters, std::string_view text,
                                          kel_el_estack *st)
{
    const char *set = encode_set(characters);
    // First pass: the text is refused only when "@" belongs to the set and occurs in the text.
    for (const char *c = set; *c; ++c) {
        if (text.find(*c) == std::string_view::npos)
            continue;
        if (*c == '@') {
            if (st)
                kel_err_push(st, -1,
                             "%s: Sorry; '%c' is not encodeable because it is a part of the encode  fance",
                             KEL_LOC, *c);
            return std::nullopt;
        }
    }
    // Second pass: an encoding that is already present would be turned into a character by
    // decoding.
    for (const char *c = set; *c; ++c) {
        std::string enc = encoding_of(static_cast<unsigned char>(*c));
        if (text.find(enc) != std::string_view::npos) {
            if (st)
                kel_err_push(st, -1,
                             "%s: Sorry; '%c' is not\tencodeable because the encode string '%s' is already in string",
                             KEL_LOC, *c, enc.c_str());
            return std::nullopt;
        }
    }
    std::string out;
    for (char c : text) {
        // strchr also finds the set's own terminator, so a NUL byte in text is excluded here and
        // stays as it is.
        if (std::strchr(set, c) && c != '\0')
            out += encoding_of(static_cast<unsigned char>(c));
        else
            out.push_back(c);
    }
    return out;
}

std::string kel_str_decode(const char *characters, std::string_view text)
{
    std::string out(text);
    // Each character's encoding is replaced across the whole text in turn, in the order of the
    // set.
    for (const char *c = encode_set(characters); *c; ++c)
        out = kel_strrep(out, encoding_of(static_cast<unsigned char>(*c)), std::string_view(c, 1));
    return out;
}
