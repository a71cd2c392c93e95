// Lists of texts: building, comparing and joining them, splitting a text
// into its lines, and wrapping a text into lines of a given width for
// printed sheets and message boxes.
// Not for splitting at arbitrary separators (base/kel_split.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

using kel_strlist = std::vector<std::string>;

// Number of entries.
inline size_t kel_strlist_count(const kel_strlist &list) { return list.size(); }

// Appends a copy of text.
void kel_strlist_add(kel_strlist &list, std::string_view text);

// Deep copy.
inline kel_strlist kel_strlist_dup(const kel_strlist &list) { return list; }

// 0 when both lists hold byte-equal texts in the same order, else 1.
int kel_strlist_cmp(const kel_strlist &a, const kel_strlist &b);

// The entries separated by "\n"; no newline is put while the text built so
// far is empty (leading empty entries vanish).
std::string kel_strlist_join(const kel_strlist &list);

// The lines of text without their "\n". A last line without newline is
// included when it is not empty; an empty line between two newlines gives
// an empty entry; an empty text gives an empty list.
kel_strlist kel_str_split_lines(std::string_view text);

// Flags of kel_str_wrap.
enum : int {
    KEL_WRAP_NEWLINE_IS_BLANK = 1, // without it a newline ends the line
    KEL_WRAP_NO_TRIM = 2,          // without it every line is trimmed
};

// Wraps text into lines of at most width characters (width below 1 counts
// as 1). When a line is full and another character follows, the line ends
// before its last blank if that blank is not the first character and width
// minus its position is at most tolerance (the blank is dropped); otherwise
// the line is cut at width. A text that ends exactly at a full line gives no
// further empty line; an empty text gives one empty line; a newline at the
// very end adds no empty line.
kel_strlist kel_str_wrap(std::string_view text, int width, int tolerance, int flags);

// Number of wrapped lines.
inline size_t kel_str_wrap_count(const kel_strlist &lines) { return lines.size(); }
