// libFuzzer target: arbitrary bytes as a file handed to the import
// assistant's recognition, then the preview of whatever type it found
// (summary figures or the mapping table).
#include "base/kel_err.h"
#include "fuzz/fuzz_dirs.h"
#include "import/core/ov_import_preview.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// One file per process, rewritten for every input.
const std::string &inputPath()
{
    return ov_fuzz::runFile("import_detect_fuzz");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string &path = inputPath();
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    if (size && std::fwrite(data, 1, size, f) != size)
        std::abort();
    std::fclose(f);

    kel_el_estack *st = kel_err_new();
    const int type = ov_import_detect(path, st);
    if (type > 0) {
        ovImportPreview p;
        if (ov_import_preview(path, type, p, st) == 0 && p.hasSummary) {
            ov_import_summary_html(ov_import_summary_shown(p.summary, true));
        }
    }
    kel_err_free(st);
    return 0;
}
