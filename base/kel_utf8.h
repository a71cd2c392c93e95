// Walking UTF-8 text character by character for the string functions that
// count, pad, wrap and collate characters rather than bytes.
// Not the storage boundary (that is base/kel_latin1.h) and not a validator:
// a byte that does not start a valid sequence is read as the ISO-8859-1
// character of the same value, so stray Latin-1 text still counts sensibly.
#pragma once

#include <cstddef>
#include <string_view>

// The character starting at s[i]; advances i past it. i must be < s.size().
char32_t kel_utf8_next(std::string_view s, size_t &i);

// Number of characters (as kel_utf8_next reads them) in the text.
size_t kel_utf8_length(std::string_view s);
