// Splitting the lines of the text formats into fields by the rule of each
// file type's row of the format table (ov_import_formats.h: split rule,
// separator, most fields, apostrophes made blanks), shared by each type's
// preview and its importer so that both see the same fields and fail on
// the same lines: the Buchungsbeleg files and an MT940 ":86:" block by
// kel_split (white space trimmed, the apostrophe quotes, the backslash
// escapes), a semicolon file's records and a DATEV batch's booking lines by
// the quote rule below.
// Not the reading of lines (ov_import_lines.h).
#pragma once

#include "base/kel_err.h"
#include "import/core/ov_import_formats.h"
#include "import/core/ov_import_lines.h"

#include <string>
#include <string_view>
#include <vector>

// The most fields a line of the type may have.
int ov_import_split_limit(ovImportType fileType);

// Splits a line by the rule of the file type into pieces. A line split by
// kel_split may keep its line end; a DATEV line must keep it (a line
// without one is the file's last, and a quote left open there means the
// file was cut).
// Returns the number of pieces, or -1 after pushing the reason onto st (when
// given) for more pieces than the limit or an unclosed quote; why (when
// given) then says it for the user, to follow "Zeile N: "
// (ov_import_split_too_many, ov_import_split_unclosed). quoted (when given)
// is filled for a DATEV line as ov_import_datev_split fills it, and emptied
// for the other types.
int ov_import_split(ovImportType fileType, std::string_view line, std::vector<std::string> &pieces, kel_el_estack *st,
                    std::vector<bool> *quoted = nullptr, std::string *why = nullptr);

// What a refused split says to the user after "Zeile N: ": "mehr als 7
// Felder" for a line of more fields than its type allows, "Anführungszeichen
// nicht geschlossen" (or, where the apostrophe quotes, "Apostroph nicht
// geschlossen") for a quote that the line or the file ends inside.
std::string ov_import_split_too_many(ovImportType fileType);
std::string ov_import_split_unclosed(ovImportType fileType);

// The fields of a record up to its last one that holds text, or (quoted
// given) that stood in quotes where the line writes more texts than such
// quoted fields after its last text: a trailing ';' and the empty fields a
// spreadsheet pads a line with add no column, but a field someone wrote in
// quotes is one even when blank or empty (`" "`, the title of a column of
// marks). A line padded with quoted empty fields (`"Umsätze Girokonto";"";
// "";""`, as exports that quote every field write it) is padded as the
// same line bare is.
size_t ov_import_filled_width(const std::vector<std::string> &fields, const std::vector<bool> *quoted = nullptr);


// One record of a semicolon file or a DATEV batch, as its lines came (the
// file's bytes).
struct ovImportCsvRecord {
    std::vector<std::string> fields;
    std::vector<bool> quoted; // whether each field stood in quotes
    // A quoted field that never closed (the file ended inside it), or a line
    // longer than OV_IMPORT_LINE_MAX: the fields cannot be trusted.
    bool broken = false;
    // A quote stood where a well-formed file has none (inside a bare field,
    // as text inside a quoted one, or opening a field it never closed): the
    // fields are read as well as they can be, but one may hold what belongs
    // to its neighbour.
    bool odd = false;
    // A quoted field that holds such a quote took a ';': it may hold the
    // fields after it. When it stands on one line, splitFields holds the
    // record as it reads with that field's opening quote taken for a stray
    // one too (the field and the rest of its line split at every ';').
    bool oddSeparator = false;
    std::vector<std::string> splitFields;
    // A field whose opening quote never closed was read with the rest of
    // its line split at every ';', and that split tore a field in quotes
    // (`"B4;x"`) or cut a text that went on over the line end: the record
    // cannot be read for sure.
    bool torn = false;
    // A quoted field's opening quote never closed as a field: the record
    // is that fallback split, whether or not it tore anything.
    bool unclosed = false;
    // The ';' a quoted field took on the lines it ran on to: more than a
    // line break in a text, they may be records it swallowed (the reader of
    // the file judges them by its width).
    size_t ranOnSeparators = 0;
    int lineCount = 0; // the lines of the file the record took
    int cutLine = -1;  // the first of them longer than OV_IMPORT_LINE_MAX (from 0), -1 for none
    // Why a record reader refused the record, for the user after "Zeile N: "
    // with N its last line read; empty unless the reader returned -1.
    std::string refusal;
};

// The quote rule of the two ';' formats with double quotes, read field by
// field: ';' separates; a field that begins with a double quote (after
// white space) ends at the first quote that is followed, after blanks, by
// ';' or the end of a line, and runs over line ends on the way (each one
// blank); "" inside it is one quote and any other quote is text. A quote
// inside a bare field is text (a DATEV batch drops it). An inner quote written
// undoubled right before the closing one (`"Monitor 24"";`) closes the
// field when reading it as doubled would take in the next field's opening
// quote. Only a field whose opening quote never closes that way (the input
// ends first, or a quote that opens a field turns up inside it) takes no
// field across a ';': it and the rest of its line are split at every ';',
// each piece trimmed, a piece in quotes keeping what stands between them
// ("" there one quote, a single one stays: earlier DATEV batches wrote inner
// quotes undoubled), any other losing every quote; the fields before it stay
// as read and the lines after it are records of their own. So
// `"RE002;"";"";Broken quote here` reads "RE002", "", "", "Broken quote
// here", and `Testbuchung 1"` reads "Testbuchung 1".

// Reads the next record of a semicolon file by the quote rule. Every field
// is trimmed of white space and holds at most fieldMax bytes. A record whose
// file ends inside the quotes of its last line, which has no line end (a
// file cut short), or with a line longer than the limit, is broken. Returns
// 1 for a record, 0 at the end of the lines, -1 after pushing "%s: too many
// pieces (max: 99)" onto st (when given).
int ov_import_csv_record(ovImportLines &lines, ovImportCsvRecord &record, size_t fieldMax, kel_el_estack *st);

// Reads the next booking line of a DATEV batch (lines as they came) by the
// quote rule, after its apostrophes became blanks: quoted fields keep their
// inside, bare ones are trimmed; a quoted text may run over line ends as in
// a semicolon file, unless it takes more ';' there than a line may have
// fields (its line then falls back). cutLine tells of a line longer than the limit. Returns
// 1 for a record, 0 at the end of the lines, -1 after pushing "%s: too many
// pieces (max: 199)" or, for a batch that ends inside the quotes of a last
// line without line end, "%s: EOL while scan string" (code 104) onto st
// (when given).
int ov_import_datev_record(ovImportLines &lines, ovImportCsvRecord &record, kel_el_estack *st);

// The DATEV field splitter for one line without its line end, by the quote
// rule, the line alone (a quoted field does not run on). quoted (when given)
// tells for each field whether it stood in quotes. ended false says the
// line had no line end (the file's last): a quote still open at its end
// means the file was cut there, and the line fails. Returns the number of
// fields, or -1 after pushing "%s: too many pieces (max: %d)" or "%s: EOL
// while scan string" (code 104) onto st (when given).
int ov_import_datev_split(std::string_view line, std::vector<std::string> &pieces, int max, kel_el_estack *st,
                          std::vector<bool> *quoted = nullptr, bool ended = true);


// Field n (from 1) of pieces, empty when the line had fewer: the importers
// count missing fields as empty.
const std::string &ov_import_field(const std::vector<std::string> &pieces, size_t n);
