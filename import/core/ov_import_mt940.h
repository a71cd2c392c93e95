// The rows of an MT940 bank statement for the mapping table: one row per
// ":61:" line (value date, amount with its sign) and, from the ":86:" block
// that follows it, the name, the account and the purpose.
// Not the recognition of the file (ov_import_preview.h).
#pragma once

#include "base/kel_err.h"
#include "import/core/ov_import_lines.h"

#include <string>
#include <string_view>
#include <vector>

struct ovImportRow;

// The five cells of a ":61:" line without its line end (ISO-8859-1):
// "DD.MM.20YY" of the value date, and the amount with '.' for ',' and a
// '-' in front unless the debit/credit mark is 'D'. The entry date (MMDD
// after the value date) may be missing; the funds code 'R' is passed over;
// the amount ends before the first 'N' after it, or without one at the first
// character that is neither a digit nor ','. Offsets past the end of the
// line read as empty. Cells 3-5 stay empty; texts are ISO-8859-1.
std::vector<std::string> ov_import_mt940_transaction(std::string_view line);

// Name, account and purpose of a ":86:" block (tag and continuation lines
// joined, ISO-8859-1): apostrophes become blanks, the block is split at '?'
// into at most 99 trimmed pieces; purpose joins the pieces 2x, account the
// pieces 30 and 31 each followed by a blank, name the pieces 32 and 33 with
// UTF-8 umlauts folded into single characters. -1 after pushing the split's
// reason onto st (when given), else 0.
int ov_import_mt940_details(std::string_view block, std::string &name, std::string &account, std::string &purpose,
                            kel_el_estack *st);

// Reads every line of the statement into rows (replacing their content):
// five UTF-8 cells each, ticked. A ":86:" block fills the row of the ":61:"
// right before it; a block after another field (a statement's own
// information) or after another block is passed over. -1 after a failed split (its reason pushed onto st when
// given; rows keep what was read before), else 0.
int ov_import_mt940_rows(ovImportLines &lines, std::vector<ovImportRow> &rows, kel_el_estack *st);
