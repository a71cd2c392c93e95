// Splitting the lines of the text formats into fields, one rule per file
// type, shared by each type's preview and its importer so that both see the
// same fields and fail on the same lines:
//   3 Buchungsbeleg           ';', at most 7 fields, apostrophes to blanks
//   4 semicolon file          ';', at most 99 fields, apostrophes to blanks
//   5 MT940 ":86:" block      '?', at most 99 fields, apostrophes to blanks
//   6 DATEV booking batch     ';' outside double quotes, at most 199 fields,
//                             apostrophes to blanks (ov_import_datev_split)
//   7 Erweiterter Buchungsbeleg ';', at most 10 fields, apostrophes kept
// Types 3, 4, 5 and 7 use kel_split: white space trimmed, the apostrophe
// quotes, the backslash escapes.
// Not the reading of lines (ov_import_lines.h).
#pragma once

#include "base/kel_err.h"

#include <string>
#include <string_view>
#include <vector>

// The most fields a line of the type may have.
int ov_import_split_limit(int fileType);

// Splits a line (its line end may still be there) by the rule of the file
// type into pieces. Returns their number, or -1 after pushing the reason
// onto st (when given) for more pieces than the limit or an unclosed quote.
int ov_import_split(int fileType, std::string_view line, std::vector<std::string> &pieces, kel_el_estack *st);

// The DATEV field splitter: ';' outside double quotes separates; a field
// that begins with a double quote (after white space) runs to the closing
// quote and loses both, "" inside it is one quote; text after the closing
// quote is kept; there is no escape character. Unquoted fields are trimmed
// of white space at both ends, quoted ones keep their inside. Returns the
// number of fields, or -1 after pushing "%s: too many pieces (max: %d)" or
// "%s: EOL while scan string" (code 104) onto st (when given).
int ov_import_datev_split(std::string_view line, std::vector<std::string> &pieces, int max, kel_el_estack *st);

// Field n (from 1) of pieces, empty when the line had fewer: the importers
// count missing fields as empty.
const std::string &ov_import_field(const std::vector<std::string> &pieces, size_t n);
