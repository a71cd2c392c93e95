// Splitting a line into pieces at separator characters, with quoting,
// backslash escapes, trimming and an upper bound on the number of pieces.
// Used for colon- and comma-separated settings, paths and import lines.
// Not a CSV parser: quoting rules are the ones below, not RFC 4180.
#pragma once

#include "base/kel_err.h"

#include <string>
#include <string_view>
#include <vector>

// Splits source at any of the separator characters into pieces (replacing
// its content) and returns their number, or -1 on failure.
//
//  - A backslash takes the next character literally (also a separator, the
//    quote or a backslash) and drops itself; a backslash at the very end adds
//    nothing.
//  - When quote is not 0, a quote opens a quoted part that runs to the next
//    quote; inside it every character is literal, a backslash still escapes,
//    and two quotes in a row are both dropped ('ab''cd' gives abcd). The
//    piece continues after the closing quote.
//  - trim: 1 trims leading, 2 trailing, 3 both kinds of white space of each
//    piece, any other value nothing; a piece with a quoted part is never
//    trimmed.
//  - At most max pieces are allowed.
//  - An empty source gives one empty piece; a separator at the end gives an
//    empty last piece.
//
// Failures push onto st, when given, with code 104 (KEL_ERR_SPLIT), and
// leave pieces empty:
//   "<location>: EOL while scan string"          source ends inside a quote
//   "<location>: too many pieces (max: <max>)"   more than max pieces
int kel_split2(std::string_view source, std::vector<std::string> &pieces, std::string_view separators,
               int max, int trim, char quote, kel_el_estack *st);

// kel_split2 with the apostrophe as quote character.
int kel_split(std::string_view source, std::vector<std::string> &pieces, std::string_view separators,
              int max, int trim, kel_el_estack *st);
