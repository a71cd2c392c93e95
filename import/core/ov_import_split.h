// Splitting the lines of the text formats into fields, one rule per file
// type, shared by each type's preview and its importer so that both see the
// same fields and fail on the same lines:
//   3 Buchungsbeleg           ';', at most 7 fields, apostrophes to blanks
//   4 semicolon file          ';' outside double quotes, at most 99 fields;
//                             a record may span lines (ov_import_csv_record)
//   5 MT940 ":86:" block      '?', at most 99 fields, apostrophes to blanks
//   6 DATEV booking batch     ';' outside double quotes, at most 199 fields,
//                             apostrophes to blanks (ov_import_datev_split)
//   7 Erweiterter Buchungsbeleg ';', at most 10 fields, apostrophes kept
// Types 3, 5 and 7 use kel_split: white space trimmed, the apostrophe
// quotes, the backslash escapes.
// Not the reading of lines (ov_import_lines.h).
#pragma once

#include "base/kel_err.h"
#include "import/core/ov_import_lines.h"

#include <string>
#include <string_view>
#include <vector>

// The most fields a line of the type may have.
int ov_import_split_limit(int fileType);

// Splits a line (its line end may still be there; a DATEV line must have
// lost it) by the rule of the file type into pieces. Returns their number,
// or -1 after pushing the reason onto st (when given) for more pieces than
// the limit or an unclosed quote. quoted (when given) is filled for a DATEV
// line as ov_import_datev_split fills it, and emptied for the other types.
int ov_import_split(int fileType, std::string_view line, std::vector<std::string> &pieces, kel_el_estack *st,
                    std::vector<bool> *quoted = nullptr);

// One record of a semicolon file, as its lines came (the file's bytes).
struct ovImportCsvRecord {
    std::vector<std::string> fields;
    // A quoted field that never closed (the file ended inside it), or a line
    // longer than OV_IMPORT_LINE_MAX: the fields cannot be trusted.
    bool broken = false;
};

// Reads the next record of a semicolon file: ';' outside double quotes
// separates; a field that begins with a double quote (after white space)
// runs to the closing quote, over line ends (each becomes one blank), and
// loses both quotes; "" inside it is one quote; text after the closing
// quote is kept; an apostrophe is text. Fields are trimmed of white space
// and hold at most fieldMax bytes each. Returns 1 for a record, 0 at the end
// of the lines, -1 after pushing "%s: too many pieces (max: 99)" onto st
// (when given).
int ov_import_csv_record(ovImportLines &lines, ovImportCsvRecord &record, size_t fieldMax, kel_el_estack *st);

// The DATEV field splitter: ';' outside double quotes separates; a field
// that begins with a double quote (after white space) runs to its closing
// quote and loses both. A line is read in the current form when it can be
// ("" inside a quoted field is one quote, a quote before ';' or the line end
// closes it, no other quote stands alone); otherwise in the earlier form,
// which wrote inner quotes undoubled: a quote closes the field only before
// ';' or the line end (after blanks), "" right before them is a quote of the
// text and the closing one, and any other quote is text. There is no
// escape character. Unquoted fields are trimmed of white space at both
// ends, quoted ones keep their inside. quoted (when given) tells for each
// field whether it stood in quotes. Returns the number of fields, or -1
// after pushing "%s: too many pieces (max: %d)" or "%s: EOL while scan
// string" (code 104) onto st (when given).
int ov_import_datev_split(std::string_view line, std::vector<std::string> &pieces, int max, kel_el_estack *st,
                          std::vector<bool> *quoted = nullptr);

// True when DATEV field n (from 1) is given: not empty, or written as two
// quotes (a batch's reader takes such a field as given, with an empty
// value).
bool ov_import_datev_given(const std::vector<std::string> &pieces, const std::vector<bool> &quoted, size_t n);

// Field n (from 1) of pieces, empty when the line had fewer: the importers
// count missing fields as empty.
const std::string &ov_import_field(const std::vector<std::string> &pieces, size_t n);
