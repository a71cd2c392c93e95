// libFuzzer target: arbitrary bytes as an MT940 statement: its recognition,
// the rows of the mapping table, and every line as a transaction line.
#include "base/kel_err.h"
#include "import/core/ov_import_lines.h"
#include "import/core/ov_import_mt940.h"
#include "import/core/ov_import_preview.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    kel_el_estack *st = kel_err_new();
    ovImportTextLines recognise(text);
    ov_import_mt940_recognised(recognise);
    ovImportTextLines lines(text);
    std::vector<ovImportRow> rows;
    ov_import_mt940_rows(lines, rows, st);
    ovImportTextLines again(text);
    std::string line;
    while (again.next(line))
        ov_import_mt940_transaction(ov_import_chomp(line));
    kel_err_free(st);
    return 0;
}
