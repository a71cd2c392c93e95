// libFuzzer target: arbitrary bytes as a plain bookings file into the
// bookings the import takes from it.
#include "base/kel_err.h"
#include "import/core/ov_import_ov2.h"
#include "xml/kel_xml2_parse.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kel_el_estack *st = kel_err_new();
    auto doc = ov_xml_buchungen_new();
    if (kel_xml2_parse_buf(reinterpret_cast<const char *>(data), size, doc.get(), ov_xml_buchungen_desc, 0, 0, st) == 0)
        ov_import_ov2_bookings(*doc);
    kel_err_free(st);
    return 0;
}
