// UTF-8 <-> ISO-8859-1 conversion at the storage boundary.
#include "base/kel_latin1.h"

std::string kel_latin1_to_utf8(std::string_view latin1)
{
    std::string out;
    out.reserve(latin1.size() + latin1.size() / 8);
    for (unsigned char c : latin1) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

bool kel_utf8_to_latin1(std::string_view utf8, std::string &out, size_t *bad_pos)
{
    out.clear();
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        // Only the two-byte sequences C2 80..C3 BF map into ISO-8859-1.
        if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
            unsigned char d = static_cast<unsigned char>(utf8[i + 1]);
            if ((d & 0xC0) == 0x80) {
                out.push_back(static_cast<char>(((c & 0x1F) << 6) | (d & 0x3F)));
                i += 2;
                continue;
            }
        }
        if (bad_pos)
            *bad_pos = i;
        return false;
    }
    return true;
}

bool kel_utf8_is_latin1(std::string_view utf8)
{
    std::string tmp;
    return kel_utf8_to_latin1(utf8, tmp);
}

namespace {

// The form of a sequence that begins with the byte c: its length and the
// range of its first continuation byte (the shortest form, no surrogate, at
// most U+10FFFF; the later ones are 0x80-0xBF); false for a byte that
// begins none.
bool leadByte(unsigned char c, int &len, unsigned char &lo, unsigned char &hi)
{
    lo = 0x80;
    hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF)
        len = 2;
    else if (c >= 0xE0 && c <= 0xEF)
        len = 3;
    else if (c >= 0xF0 && c <= 0xF4)
        len = 4;
    else
        return false;
    if (c == 0xE0)
        lo = 0xA0;
    else if (c == 0xED)
        hi = 0x9F;
    else if (c == 0xF0)
        lo = 0x90;
    else if (c == 0xF4)
        hi = 0x8F;
    return true;
}

// The code point of the valid UTF-8 sequence at s[pos], advancing pos past
// it; false (pos advanced by one byte) for anything else.
bool decodeUtf8(std::string_view s, size_t &pos, char32_t &cp)
{
    const unsigned char c = static_cast<unsigned char>(s[pos]);
    if (c < 0x80) {
        cp = c;
        ++pos;
        return true;
    }
    int len;
    unsigned char lo, hi;
    if (!leadByte(c, len, lo, hi) || pos + len > s.size()) {
        ++pos;
        return false;
    }
    cp = c & (0x7F >> len);
    for (int i = 1; i < len; ++i) {
        const unsigned char d = static_cast<unsigned char>(s[pos + i]);
        if (d < lo || d > hi) {
            ++pos;
            return false;
        }
        lo = 0x80;
        hi = 0xBF;
        cp = (cp << 6) | (d & 0x3F);
    }
    pos += len;
    return true;
}

void appendUtf8(std::string &out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Code points of the bytes 0x80-0x9F in the Windows code page 1252; 0 for
// the five it leaves unassigned.
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The stored form of a character outside ISO-8859-1 (or a control of
// 0x7F-0x9F).
const char *storedForm(char32_t cp)
{
    switch (cp) {
    case 0x20AC: return "EUR";
    case 0x2018: case 0x2019: case 0x201A: case 0x201B: case 0x2032: return "'";
    case 0x201C: case 0x201D: case 0x201E: case 0x201F: case 0x2033: return "\"";
    case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2014: case 0x2015: case 0x2212: return "-";
    // The spaces that group digits: the thin one a blank, the narrow
    // no-break one the no-break blank.
    case 0x2009: return " ";
    case 0x202F: return "\xC2\xA0";
    default: return "?";
    }
}

} // namespace

bool kel_storable_code_point(char32_t cp)
{
    // DEL and the C1 controls show as boxes and mean nothing in a text.
    return cp <= 0xFF && (cp < 0x7F || cp > 0x9F);
}

void kelEncodingSniffer::feed(std::string_view bytes)
{
    for (unsigned char c : bytes) {
        static constexpr unsigned char bom[] = {0xEF, 0xBB, 0xBF};
        if (seen_ < 3 && c == bom[seen_] && (seen_ == 0 || bom_))
            bom_ = true;
        else if (seen_ < 3)
            bom_ = false;
        ++seen_;
        if (c >= 0x80 && c <= 0x9F)
            c1_ = true;
        if (badUtf8_)
            continue;
        if (need_ > 0) {
            if (c < lo_ || c > hi_) {
                badUtf8_ = true;
                continue;
            }
            lo_ = 0x80;
            hi_ = 0xBF;
            if (--need_ == 0)
                whole_ = true;
            continue;
        }
        if (c < 0x80)
            continue;
        int len;
        if (leadByte(c, len, lo_, hi_))
            need_ = len - 1;
        else
            badUtf8_ = true;
    }
}

kelTextEncoding kelEncodingSniffer::result() const
{
    if ((bom_ && seen_ >= 3) || (whole_ && !badUtf8_))
        return kelTextEncoding::Utf8;
    return c1_ ? kelTextEncoding::Cp1252 : kelTextEncoding::Latin1;
}

kelTextEncoding kel_detect_encoding(std::string_view bytes)
{
    kelEncodingSniffer s;
    s.feed(bytes);
    return s.result();
}

std::string kel_cp1252_to_utf8(std::string_view cp1252)
{
    std::string out;
    out.reserve(cp1252.size() + cp1252.size() / 8);
    for (unsigned char c : cp1252) {
        if (c >= 0x80 && c <= 0x9F) {
            const char32_t cp = kCp1252High[c - 0x80];
            if (cp)
                appendUtf8(out, cp);
            else
                out.push_back('?');
        } else {
            appendUtf8(out, c);
        }
    }
    return out;
}

std::string kel_utf8_to_storable(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (size_t pos = 0; pos < utf8.size();) {
        const size_t start = pos;
        char32_t cp = 0;
        if (!decodeUtf8(utf8, pos, cp)) {
            out.push_back('?');
        } else if (kel_storable_code_point(cp)) {
            out.append(utf8.substr(start, pos - start));
        } else {
            out += storedForm(cp);
        }
    }
    return out;
}

std::string kel_storable_text(std::string_view bytes, kelTextEncoding encoding)
{
    switch (encoding) {
    case kelTextEncoding::Utf8: return kel_utf8_to_storable(bytes);
    case kelTextEncoding::Cp1252: return kel_utf8_to_storable(kel_cp1252_to_utf8(bytes));
    case kelTextEncoding::Latin1: break;
    }
    return kel_utf8_to_storable(kel_latin1_to_utf8(bytes));
}

bool kel_utf8_is_storable(std::string_view utf8)
{
    for (size_t pos = 0; pos < utf8.size();) {
        char32_t cp = 0;
        if (!decodeUtf8(utf8, pos, cp) || !kel_storable_code_point(cp))
            return false;
    }
    return true;
}
