// Lenient UTF-8 decoding and encoding for character-counting string code.
#include "base/kel_utf8.h"

// Picks the sequence length from the lead byte: below 0x80 is one byte, 0xC2–0xDF starts two,
// 0xE0–0xEF three, 0xF0–0xF4 four. The bytes 0x80–0xC1 and 0xF5–0xFF leave len at 0 and fall
// through to the one-byte return.
char32_t kel_utf8_next(std::string_view s, size_t &i)
{
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i);
    size_t len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (c < 0x80) {
        ++i;
        return c;
    } else if (c >= 0xC2 && c <= 0xDF) {
        len = 2, cp = c & 0x1F, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3, cp = c & 0x0F, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4, cp = c & 0x07, min = 0x10000;
    }
    // A sequence is refused when it runs past the end, a continuation byte is missing, it is
    // overlong (E0 80 80 gives 0, below min 0x800), it is a surrogate, or it is above 0x10FFFF (F4
    // 90 80 80 gives 0x110000). Only the lead byte is then consumed, so the bytes after it are
    // read again as their own characters.
    if (len && i + len <= s.size()) {
        size_t k = 1;
        for (; k < len && (byte(i + k) & 0xC0) == 0x80; ++k)
            cp = (cp << 6) | (byte(i + k) & 0x3F);
        bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
        if (k == len && cp >= min && cp <= 0x10FFFF && !surrogate) {
            i += len;
            return cp;
        }
    }
    ++i;
    return c; // not a valid sequence: the byte as an ISO-8859-1 character
}

size_t kel_utf8_length(std::string_view s)
{
    size_t n = 0;
    // Each call consumes at least one byte, so the loop ends and n never exceeds s.size().
    for (size_t i = 0; i < s.size(); ++n)
        kel_utf8_next(s, i);
    return n;
}
