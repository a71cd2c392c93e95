// Copying the bookings of a plain bookings file; see ov_import_ov2.h.
#include "import/core/ov_import_ov2.h"

bool ov_import_deleted(const ov_xml_buchung &b)
{
    return b.DEL && !b.DEL->empty();
}

std::vector<std::unique_ptr<ov_xml_buchung>> ov_import_ov2_bookings(const ov_xml_buchungen &doc)
{
    std::vector<std::unique_ptr<ov_xml_buchung>> out;
    out.reserve(doc.BUCHUNGEN_LIST.size());
    for (const auto &b : doc.BUCHUNGEN_LIST) {
        if (ov_import_deleted(*b))
            continue;
        auto copy = ov_xml_buchung_new();
        *copy = *b;
        copy->IMP = "1";
        copy->PRF = "1";
        out.push_back(std::move(copy));
    }
    return out;
}
