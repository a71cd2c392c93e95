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

// Splits a line by the rule of the file type into pieces. Types 3, 5 and 7
// may keep their line end; a DATEV line must keep it (a line without one is
// the file's last, and a quote left open there means the file was cut).
// Returns the number of pieces, or -1 after pushing the reason onto st (when
// given) for more pieces than the limit or an unclosed quote. quoted (when
// given) is filled for a DATEV line as ov_import_datev_split fills it, and
// emptied for the other types.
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
// runs to the quote that closes it as a field (followed by blanks and ';' or
// the line's end), over line ends (each becomes one blank), and loses both
// quotes; "" inside it is one quote; an apostrophe is text. A record whose
// quotes do not form fields that way (a quote in a bare field, text after a
// closing quote, a quote that never closes) takes no field across a ';':
// its first line alone is split at every ';' and its fields lose their
// quotes as ov_import_datev_split's second reading has it, and the lines
// after it are read as records of their own. Fields are trimmed of white
// space and hold at most fieldMax bytes each. Returns 1 for a record, 0 at
// the end of the lines, -1 after pushing "%s: too many pieces (max: 99)"
// onto st (when given).
int ov_import_csv_record(ovImportLines &lines, ovImportCsvRecord &record, size_t fieldMax, kel_el_estack *st);

// The DATEV field splitter, for a line without its line end. The line is
// read in the current form when it can be: every field bare (no double
// quote in it) or in double quotes (after white space) that close it as a
// field (followed by blanks and ';' or the line's end), "" inside them one
// quote; such a field may hold ';'. A line that cannot be read so (a quote
// in a bare field, text after a closing quote, a quote never closed) takes
// no field across a ';': it is split at every ';', each piece trimmed; a
// piece that begins and ends with a quote keeps what stands between them
// ("" there is one quote, a single one stays: earlier batches wrote inner
// quotes undoubled), any other piece loses every quote. There is no escape
// character; apostrophes are text. Quoted fields keep their inside, bare
// ones are trimmed of white space. quoted (when given) tells for each field
// whether it stood in quotes. ended false says the line had no line end
// (the file's last): a quote still open at its end means the file was cut
// there, and the line fails. Returns the number of fields, or -1 after
// pushing "%s: too many pieces (max: %d)" or "%s: EOL while scan string"
// (code 104) onto st (when given).
int ov_import_datev_split(std::string_view line, std::vector<std::string> &pieces, int max, kel_el_estack *st,
                          std::vector<bool> *quoted = nullptr, bool ended = true);

// True when DATEV field n (from 1) is given: not empty, or written as two
// quotes (a batch's reader takes such a field as given, with an empty
// value).
bool ov_import_datev_given(const std::vector<std::string> &pieces, const std::vector<bool> &quoted, size_t n);

// Field n (from 1) of pieces, empty when the line had fewer: the importers
// count missing fields as empty.
const std::string &ov_import_field(const std::vector<std::string> &pieces, size_t n);
