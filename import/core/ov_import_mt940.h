// MT940 bank statements: whether a file is one, and the rows of the
// mapping table, one per ":61:" line (value date, amount with its sign:
// money in positive, money out negative, as in a bank's semicolon file)
// with the name, the account and the purpose from the ":86:" block that
// follows it.
// Not the other formats' recognition (ov_import_preview.h).
#pragma once

#include "base/kel_err.h"
#include "import/core/ov_import_lines.h"

#include <string>
#include <string_view>
#include <vector>

struct ovImportRow;

// The most characters of a ":86:" block (tag included) that are read; the
// rest of a longer block is dropped.
inline constexpr size_t OV_IMPORT_MT940_BLOCK_MAX = 1023;

// True when the lines are an MT940 statement: a line beginning with ":20:"
// stands within the first ten lines after the SWIFT header block (leading
// lines beginning with '{'), and a line beginning with ":61:" or ":60F:"
// follows it.
bool ov_import_mt940_recognised(ovImportLines &lines);

// The five cells of a ":61:" line without its line end: "DD.MM.20YY" of the
// value date (offsets past the end of the line read as empty), and the
// amount. The line is read by its published layout: value date (six
// digits), optional entry date (four digits), mark C, D, RC or RD, optional
// funds code (one letter), amount (digits with one decimal comma, at most
// 15 characters), transaction type (N, F or S and three letters or
// digits). The amount cell is the amount with '.' for ',' and a '-' in
// front for money out (D and RC), without zeros beyond its cents ("1,000"
// is "1.00", which reads one way only; one of more decimals keeps its ',');
// it is empty when the line does not follow the layout, so the row fails
// the amount check. Cells 3-5 stay empty.
std::vector<std::string> ov_import_mt940_transaction(std::string_view line);

// Name, account and purpose of a ":86:" block (tag and continuation lines
// joined, the file's bytes). A block with subfields (a '?' and two digits)
// has its apostrophes made blanks and is split at '?' into at most 99
// trimmed pieces: purpose joins the pieces 2x, account the pieces 30 and 31
// each followed by a blank, name the pieces 32 and 33, with UTF-8 umlauts
// folded into single characters unless foldUmlauts is false (a UTF-8 file).
// A block without subfields is the purpose as it stands, tag removed and
// trimmed. -1 after pushing the split's reason onto st (when given), else 0.
int ov_import_mt940_details(std::string_view block, std::string &name, std::string &account, std::string &purpose,
                            kel_el_estack *st, bool foldUmlauts = true);

// Reads every line of the statement into rows (replacing their content):
// five storable UTF-8 cells each, ticked. A ":86:" block fills the row of
// the ":61:" right before it; a block after another field (a statement's
// own information) or after another block is passed over. A block ends at
// the next field tag, at a line beginning with '-' or '{' (the end of a
// message and the header of the next) and at the end of the file; at most
// OV_IMPORT_MT940_BLOCK_MAX characters of it count. -1 after a failed split
// (its reason pushed onto st when given and said for the user in *refusal,
// "Zeile 7: mehr als 99 Felder" with the block's first line; rows keep what
// was read before), else 0.
int ov_import_mt940_rows(ovImportLines &lines, std::vector<ovImportRow> &rows, kel_el_estack *st,
                         std::string *refusal = nullptr);
