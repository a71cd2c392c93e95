// Fuzz target of the PDF reader, which takes evaluation lists from outside:
// the bytes are loaded (rewritten by libqpdf first when they use object or
// cross-reference streams), the page tree is flattened, every page is taken
// out as the joiner takes it, and the file is written back to memory.
#include "base/kel_err.h"
#include "ui/kelq_pdffile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kel_el_estack *st = kel_err_new();
    {
        pdfFile file(st);
        if (file.loadPDFBytes(std::string(reinterpret_cast<const char *>(data), size)) == 0) {
            const int pages = file.countPages();
            if (file.gen_PAGE_TOC() == 0) {
                unsigned long next = 1;
                for (int i = 0; i < std::min(pages, 64); ++i)
                    if (!file.getPageObj(i, "1 0 R", &next))
                        break;
            }
            std::string out;
            file.writePDFBytes(&out);
        }
    }
    kel_err_free(st);
    return 0;
}
