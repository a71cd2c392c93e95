// Ordering of texts for lookups, lists and sorts: a German collation of our
// own that does not depend on installed locales. Equality of keys is never
// decided here: kel_str_equal compares bytes.
// Not a general Unicode collation: letters outside ISO-8859-1 sort by code.
#pragma once

#include <cstdint>
#include <string_view>

// Compares two UTF-8 texts in German dictionary order:
//   1. letters by their base letter, ignoring case and accents (Ä and à sort
//      with a, ß as ss, æ as ae); other characters by their code point;
//   2. then unaccented before accented (a < ä, ss < ß);
//   3. then lower case before upper case (a < A);
//   4. then by bytes, so the result is 0 only for byte-equal texts.
// NULL sorts before every text; two NULLs are equal. Returns -1, 0 or 1.
int kel_strcmp(const char *a, const char *b);
int kel_strcmp(std::string_view a, std::string_view b);

// Byte equality; NULL equals only NULL.
bool kel_str_equal(const char *a, const char *b);

// Strict weak ordering by kel_strcmp, for std::sort and ordered containers.
struct kel_str_less {
    bool operator()(std::string_view a, std::string_view b) const { return kel_strcmp(a, b) < 0; }
};

// kel_strcmp's order of a short plain text as numbers, for sorting many
// keys (journal, date) without walking their bytes at every comparison:
// the keys of two texts of at most 32 ASCII characters without NUL compare
// as kel_strcmp compares the texts.
struct kel_str_key {
    uint64_t primary[4]; // the characters, letters in lower case, the first one highest
    uint32_t upper;      // a bit per character, set for an upper-case letter, the first one highest
};
// False for a longer text or one with other characters (key unchanged).
bool kel_str_key_make(std::string_view text, kel_str_key &key);
// -1, 0 or 1.
int kel_str_key_cmp(const kel_str_key &a, const kel_str_key &b);
