// German dictionary order (umlauts with their base letters, ß as ss) built
// from a small table of the ISO-8859-1 letters, compared level by level.
#include "base/kel_collate.h"

#include "base/kel_utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Accent weights, level 2. Unaccented letters come first.
enum : uint8_t { PLAIN, ACUTE, GRAVE, CIRCUMFLEX, DIAERESIS, TILDE, RING, CEDILLA, STROKE, EXPANSION };

struct Letter {
    const char *base; // lower-case base letters; NULL: not a letter
    uint8_t accent;
};

// U+00C0..U+00DF; the lower-case letters U+00E0..U+00FF use the same row.
const Letter latin1_letters[32] = {
    {"a", GRAVE},  {"a", ACUTE},     {"a", CIRCUMFLEX}, {"a", TILDE},     // À Á Â Ã
    {"a", DIAERESIS}, {"a", RING},   {"ae", EXPANSION}, {"c", CEDILLA},   // Ä Å Æ Ç
    {"e", GRAVE},  {"e", ACUTE},     {"e", CIRCUMFLEX}, {"e", DIAERESIS}, // È É Ê Ë
    {"i", GRAVE},  {"i", ACUTE},     {"i", CIRCUMFLEX}, {"i", DIAERESIS}, // Ì Í Î Ï
    {"d", STROKE}, {"n", TILDE},     {"o", GRAVE},      {"o", ACUTE},     // Ð Ñ Ò Ó
    {"o", CIRCUMFLEX}, {"o", TILDE}, {"o", DIAERESIS},  {nullptr, 0},     // Ô Õ Ö ×
    {"o", STROKE}, {"u", GRAVE},     {"u", ACUTE},      {"u", CIRCUMFLEX}, // Ø Ù Ú Û
    {"u", DIAERESIS}, {"y", ACUTE},  {"th", EXPANSION}, {"ss", EXPANSION}, // Ü Ý Þ ß
};

struct Element {
    char32_t primary;
    uint8_t accent;
    uint8_t upper;
};

// Produces the collation elements of a text one by one; a letter such as ß
// yields one element per base letter.
class Elements {
public:
    explicit Elements(std::string_view s) : s_(s) {}

    bool next(Element &e)
    {
        if (pending_ && *pending_) {
            e = {static_cast<unsigned char>(*pending_++), pending_accent_, pending_upper_};
            return true;
        }
        if (i_ >= s_.size())
            return false;
        char32_t c = kel_utf8_next(s_, i_);
        if (c >= 'A' && c <= 'Z') {
            e = {c + ('a' - 'A'), PLAIN, 1};
            return true;
        }
        if (c >= 0xC0 && c <= 0xFF) {
            bool upper = c < 0xE0 && c != 0xDF;
            const Letter &l = c == 0xFF ? Letter{"y", DIAERESIS} : latin1_letters[(c - 0xC0) & 0x1F];
            if (l.base) {
                pending_ = l.base + 1;
                pending_accent_ = l.accent;
                pending_upper_ = upper;
                e = {static_cast<unsigned char>(l.base[0]), l.accent, upper};
                return true;
            }
        }
        e = {c, PLAIN, 0};
        return true;
    }

private:
    std::string_view s_;
    size_t i_ = 0;
    const char *pending_ = nullptr;
    uint8_t pending_accent_ = 0;
    uint8_t pending_upper_ = 0;
};

template <typename T>
int sign(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Compares the texts at one level; the element counts differ only at level 1.
int compare_level(std::string_view a, std::string_view b, int level)
{
    Elements ea(a), eb(b);
    Element x{}, y{};
    for (;;) {
        bool hx = ea.next(x), hy = eb.next(y);
        if (!hx || !hy)
            return sign(hx, hy);
        int r = level == 1 ? sign(x.primary, y.primary)
              : level == 2 ? sign(x.accent, y.accent)
                           : sign(x.upper, y.upper);
        if (r)
            return r;
    }
}

} // namespace

int kel_strcmp(std::string_view a, std::string_view b)
{
    // Lists sort texts that share long beginnings (keys, numbers, dates),
    // often equal ones. What both texts begin with weighs the same at every
    // level, so the comparison starts after it, at a character boundary: an
    // ASCII byte is always a character of its own, never part of another.
    const size_t n = std::min(a.size(), b.size());
    size_t same = 0;
    while (same < n && a[same] == b[same])
        ++same;
    if (same == a.size() && same == b.size())
        return 0;
    size_t start = same;
    while (start > 0 && static_cast<unsigned char>(a[start - 1]) >= 0x80)
        --start;
    if (start == same && same < n) {
        // Two ASCII characters that differ other than in case decide at
        // level 1.
        auto primary = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
        const unsigned char x = static_cast<unsigned char>(a[same]);
        const unsigned char y = static_cast<unsigned char>(b[same]);
        if (x < 0x80 && y < 0x80 && primary(x) != primary(y))
            return primary(x) < primary(y) ? -1 : 1;
    }
    a.remove_prefix(start);
    b.remove_prefix(start);
    for (int level = 1; level <= 3; ++level)
        if (int r = compare_level(a, b, level))
            return r;
    int r = a.compare(b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int kel_strcmp(const char *a, const char *b)
{
    if (!a || !b)
        return sign(a != nullptr, b != nullptr);
    return kel_strcmp(std::string_view(a), std::string_view(b));
}

bool kel_str_equal(const char *a, const char *b)
{
    if (!a || !b)
        return a == b;
    return std::strcmp(a, b) == 0;
}

bool kel_str_key_make(std::string_view text, kel_str_key &key)
{
    if (text.size() > 32)
        return false;
    kel_str_key k{};
    // Zero after the end orders a shorter text first, as running out of
    // elements does; a NUL in the text would be taken for that end.
    for (size_t i = 0; i < 32; ++i) {
        unsigned char c = i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
        if (i < text.size() && (c == 0 || c >= 0x80))
            return false;
        const bool upper = c >= 'A' && c <= 'Z';
        if (upper)
            c = static_cast<unsigned char>(c + ('a' - 'A'));
        k.primary[i / 8] = k.primary[i / 8] << 8 | c;
        k.upper = k.upper << 1 | (upper ? 1u : 0u);
    }
    key = k;
    return true;
}

int kel_str_key_cmp(const kel_str_key &a, const kel_str_key &b)
{
    // Level 1 by the characters; accents are none; level 3 by the case of
    // the first letter that differs in it. Equal keys are byte-equal texts.
    for (int i = 0; i < 4; ++i)
        if (a.primary[i] != b.primary[i])
            return a.primary[i] < b.primary[i] ? -1 : 1;
    return sign(a.upper, b.upper);
}
