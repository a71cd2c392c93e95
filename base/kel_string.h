// The text functions the whole program uses: trimming, case-insensitive
// comparison and search, replacement, German case mapping, padding, number
// texts in German notation, digit checks and the at-sign encoding.
// Texts are UTF-8; functions that count "characters" count code points.
// Not for ordering texts (base/kel_collate.h), splitting (base/kel_split.h)
// or string lists and word wrap (base/kel_strlist.h); this header includes
// them so that callers need only this one.
#pragma once

#include "base/kel_collate.h"
#include "base/kel_err.h"
#include "base/kel_split.h"
#include "base/kel_strlist.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// ---- Trimming (white space: blank, \t, \n, \v, \f, \r; never a byte >= 0x80)

// Remove leading, trailing or both kinds of white space in place; return text.
std::string &kel_ltrim(std::string &text);
std::string &kel_rtrim(std::string &text);
std::string &kel_trim(std::string &text);

// ---- Case-insensitive comparison and search
// Case folding maps A-Z to a-z and Ä Ö Ü to ä ö ü, nothing else.

// Compare after folding; NULL sorts before every text, two NULLs are equal.
// Return -1, 0 or 1. kel_strncasecmp looks at no more than n bytes.
int kel_strcasecmp(const char *a, const char *b);
int kel_strncasecmp(const char *a, const char *b, size_t n);

// First position in text whose byte equals c after folding, or NULL.
// NULL text gives NULL.
const char *kel_strcasechr(const char *text, int c);

// First position in text where word occurs ignoring case, or NULL; an empty
// word gives text itself. NULL text or word gives NULL. kel_stristr is the
// same function under its other name.
const char *kel_strcasestr(const char *text, const char *word);
const char *kel_stristr(const char *text, const char *word);

// ---- Formatting into a caller-owned string (no length limit, "C" locale)

// Replace buffer's content with the formatted text.
void kel_sprintf(std::string &buffer, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// Append the formatted text to buffer.
void kel_sprintf_app(std::string &buffer, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// ---- Replacing and converting

// Copy of text with every occurrence of from replaced by to, left to right
// without overlap. An empty from gives a plain copy. kel_strreplace is the
// same function under its other name.
std::string kel_strrep(std::string_view text, std::string_view from, std::string_view to);
std::string kel_strreplace(std::string_view text, std::string_view from, std::string_view to);

// Copy of text with a-z/A-Z mapped to the other case and ä ö ü / Ä Ö Ü mapped
// onto each other; every other character (ß, é, ...) stays as it is.
std::string kel_str_toupper_de(std::string_view text);
std::string kel_str_tolower_de(std::string_view text);
// Copy of text with only a-z mapped to A-Z.
std::string kel_str_toupper(std::string_view text);

// text followed by (right) or preceded by (left) fill characters up to width
// characters; a text of width characters or more is returned unchanged.
std::string kel_str_pad_right(std::string_view text, int width, char fill);
std::string kel_str_pad_left(std::string_view text, int width, char fill);

// Decimal text of value, "-" in front of negative values (every int,
// including the smallest).
std::string kel_itoa(int value);

// The part of path after the last "/", or path itself when it has none.
std::string kel_basename(std::string_view path);

// Remove every carriage return and line feed in place; return text.
std::string &kel_chomp(std::string &text);

// Reverse the characters of text in place (a UTF-8 character keeps its
// byte order); return text.
std::string &kel_str_reverse(std::string &text);

// Copy of text in which each TAB is replaced by blanks up to the next column
// that is a multiple of width (width below 1 counts as 1).
std::string kel_str_expand_tabs(std::string_view text, int width);

// Copy of text for a message or a log line: every control byte (below 0x20,
// and DEL) as "\xNN" with two lower-case hexadecimal digits, so that a NUL
// or a line break in outside input stays visible and ends nothing.
std::string kel_str_shown(std::string_view text);

// Copy destination <- source of at most n characters, stopping after the
// terminator of source. When n characters were copied without meeting it,
// a terminator is written behind them: destination must hold n + 1 bytes.
// Returns destination.
char *kel_strncpy0(char *destination, const char *source, size_t n);

// ---- Number texts

// Copy of text (NULL counts as empty) with its first "." replaced by ",".
std::string kel_str_decimal_comma(const char *text);

// A number text such as "-12345.67" in German notation: "-12.345,67". The
// first "." becomes ","; the digits of the integer part (after an optional
// "-") get a "." before every group of three counted from the comma.
// NULL counts as empty.
std::string kel_str_num_de(const char *text);

// 1 when text is not empty and every byte is a decimal digit, else 0;
// NULL gives 0.
int kel_str_isdigit(const char *text);
int kel_str_isdigit(std::string_view text);

// 64-bit integer of an optional "-" followed by decimal digits; reading stops
// at the first other character. NULL or no digits give 0; values beyond the
// 64-bit range saturate.
long long kel_atoll(const char *text);
long long kel_atoll(std::string_view text);

// ---- At-sign encoding of characters
// A character of the set (NULL: the apostrophe) is written as "@@<code>@@"
// with its byte value in decimal.

// New text with every character of the set encoded, or nullopt after pushing
// onto st (when given), code -1, when a character of the set that occurs in
// text is "@" (the fence itself), or when text already contains the encoding
// of a character of the set.
std::optional<std::string> kel_str_encode(const char *characters, std::string_view text,
                                          kel_el_estack *st);
// New text with the encoding of every character of the set turned back.
std::string kel_str_decode(const char *characters, std::string_view text);
