// libFuzzer target: arbitrary bytes as a semicolon file into the mapping
// table, a fixed meaning for each column, the row checks and the bookings
// of the ticked rows. The first byte unticks rows and chooses the meanings'
// order; the rest is the file.
#include "base/kel_err.h"
#include "import/core/ov_import_csv.h"
#include "import/core/ov_import_lines.h"
#include "import/core/ov_import_preview.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    ovImportTextLines lines(std::string_view(reinterpret_cast<const char *>(data + 1), size - 1));
    kel_el_estack *st = kel_err_new();
    ovImportTable t;
    if (ov_import_table(lines, OV_IMPORT_CSV, t, st) == 0) {
        const auto &meanings = ov_import_csv_meanings();
        for (size_t c = 0; c < t.columns.size(); ++c)
            t.columns[c] = meanings[(c + mode) % meanings.size()];
        for (size_t r = 0; r < t.rows.size(); ++r)
            t.rows[r].ticked = ((mode >> 4) & (1u << (r % 4))) == 0;
        const ovImportDefaults d{(mode & 8) ? "1200" : "", (mode & 8) ? "" : "8400"};
        ov_import_check_table(t, d);
        ov_import_csv_bookings(t, d, 4, 6);
    }
    kel_err_free(st);
    return 0;
}
