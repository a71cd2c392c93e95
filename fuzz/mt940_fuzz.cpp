// libFuzzer target: arbitrary bytes as an MT940 statement: its recognition,
// the rows of the mapping table, and every line as a transaction line.
// Every cell must be storable text, an amount cell empty (a line that does
// not follow the layout leaves it empty), a number that reads one way
// only, or one of more decimals than cents with its comma, which is no
// amount; and a purpose no longer than a block may be.
#include "base/kel_err.h"
#include "base/kel_latin1.h"
#include "import/core/ov_import_lines.h"
#include "import/core/ov_import_mt940.h"
#include "import/core/ov_import_number.h"
#include "import/core/ov_import_preview.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

void checkAmount(const std::string &cell)
{
    if (cell.empty())
        return;
    bool ok = false;
    const double value = ov_import_number(cell, &ok);
    if (ok) {
        // The cell's decimal point reads as the number it is, never two ways.
        bool twoWays = false;
        const std::optional<int64_t> cents = ov_import_amount_value(cell, ovImportAmountIn::Cell, &twoWays);
        if (twoWays || (cents && *cents != static_cast<int64_t>(value * 100 + (value < 0 ? -0.5 : 0.5))))
            std::abort();
        return;
    }
    const size_t comma = cell.find(',');
    if (comma == std::string::npos || cell.size() - comma - 1 <= 2 ||
        ov_import_amount_value(cell, ovImportAmountIn::Cell).has_value())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    kel_el_estack *st = kel_err_new();
    ovImportTextLines recognise(text);
    ov_import_mt940_recognised(recognise);
    ovImportTextLines lines(text);
    std::vector<ovImportRow> rows;
    std::string refusal;
    // A statement that cannot be read says why, for the user.
    if ((ov_import_mt940_rows(lines, rows, st, &refusal) < 0) == refusal.empty())
        std::abort();
    for (const ovImportRow &r : rows) {
        if (r.cells.size() != 5 || r.cells[4].size() > 4 * OV_IMPORT_MT940_BLOCK_MAX)
            std::abort();
        for (const std::string &c : r.cells)
            if (!kel_utf8_is_storable(c))
                std::abort();
        checkAmount(r.cells[1]);
    }
    ovImportTextLines again(text);
    std::string line;
    while (again.next(line))
        checkAmount(ov_import_mt940_transaction(ov_import_chomp(line))[1]);
    kel_err_free(st);
    return 0;
}
