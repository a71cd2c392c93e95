// libFuzzer target: arbitrary bytes as a DATEV booking batch into bookings,
// with and without counter-bookings.
#include "base/kel_err.h"
#include "import/core/ov_import_datev.h"
#include "import/core/ov_import_lines.h"

#include <cstdint>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    kel_el_estack *st = kel_err_new();
    for (bool counter : {false, true}) {
        ovImportTextLines lines(text);
        std::vector<ovImportPair> pairs;
        ov_import_datev_bookings(lines, 2016, counter, pairs, "fuzz", st);
        kel_err_clear(st);
    }
    kel_err_free(st);
    return 0;
}
