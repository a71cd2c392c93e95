// Copying the bookings of a plain bookings file; see ov_import_ov2.h.
#include "import/core/ov_import_ov2.h"

#include "base/kel_format.h"
#include "import/core/ov_import_date.h"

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

int ov_import_ov2_read_bookings(const ov_xml_buchungen &doc, std::vector<std::unique_ptr<ov_xml_buchung>> &out,
                                const char *location, kel_el_estack *st, std::string *refusal)
{
    out.clear();
    std::vector<std::string> dates;
    int record = 0;
    for (const auto &b : doc.BUCHUNGEN_LIST) {
        ++record;
        if (ov_import_deleted(*b))
            continue;
        std::string datum;
        const std::string written = b->DATUM ? *b->DATUM : std::string();
        if (!ov_import_date_read(written, OV_IMPORT_DATE_DMY, &datum).empty()) {
            std::string why = kel_format("Datensatz %d: Ungültiges Datum '%s'", record, written.c_str());
            kel_err_push(st, KEL_ERR_NOCODE, "%s: %s", location, why.c_str());
            if (refusal)
                *refusal = std::move(why);
            return 1;
        }
        dates.push_back(std::move(datum));
    }
    out = ov_import_ov2_bookings(doc);
    for (size_t i = 0; i < out.size(); ++i)
        out[i]->DATUM = std::move(dates[i]);
    return 0;
}
