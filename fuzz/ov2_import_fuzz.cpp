// libFuzzer target: arbitrary bytes as a plain bookings file into the
// bookings the import takes from it. A refused file says why and gives no
// booking; every booking taken has a day in the journal's form.
#include "base/kel_err.h"
#include "base/kel_time.h"
#include "import/core/ov_import_ov2.h"
#include "xml/kel_xml2_parse.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kel_el_estack *st = kel_err_new();
    auto doc = ov_xml_buchungen_new();
    if (kel_xml2_parse_buf(reinterpret_cast<const char *>(data), size, doc.get(), ov_xml_buchungen_desc, 0, 0, st) == 0) {
        ov_import_ov2_bookings(*doc);
        std::vector<std::unique_ptr<ov_xml_buchung>> taken;
        std::string refusal;
        const int rc = ov_import_ov2_read_bookings(*doc, taken, "fuzz", st, &refusal);
        if ((rc != 0) == refusal.empty() || (rc != 0 && !taken.empty()))
            std::abort();
        for (const auto &b : taken)
            if (!b->DATUM || !kel_date_text_valid(*b->DATUM))
                std::abort();
    }
    kel_err_free(st);
    return 0;
}
