// Tax-office list: tables, reader and lookup by number. Not the forms.
#include "datafiles/ov_famt.h"

#include "base/kel_string.h"
#include "datafiles/ov_record.h"
#include "xml/kel_xml2_parse.h"

// NR is mandatory and the primary key, so every parsed office has an NR. ADR and BANK reuse the
// shared address and bank descriptions.
const kel_xml2_el_desc ov_xml_finanzamt_desc[] = {
    kel_xml2_d_el<&ov_xml_finanzamt::NR>("NR", KEL_XML2_EL_FL_MANDATORY | KEL_XML2_EL_FL_PRIMARY_KEY),
    kel_xml2_d_el<&ov_xml_finanzamt::LAND>("LAND"),
    kel_xml2_d_struct<&ov_xml_finanzamt::ADR>("ADR", kel_xml2_cel_adr_desc, 0, "Adresse"),
    kel_xml2_d_struct<&ov_xml_finanzamt::BANK>("BANK", kel_xml2_cel_bank_desc, 0, "Bankverbindung"),
    kel_xml2_d_end(),
};

// Offices sit in "F_LIST:F": container F_LIST, one F element per office.
const kel_xml2_el_desc ov_xml_famt_desc[] = {
    kel_xml2_d_el<&ov_xml_famt::VERSION>("VERSION"),
    kel_xml2_d_list<&ov_xml_famt::F_LIST>("F_LIST:F", ov_xml_finanzamt_desc, KEL_XML2_EL_FL_LIST_SORT),
    kel_xml2_d_struct<&ov_xml_famt::KEL_XML2_MAIN>("KEL_XML2_MAIN", kel_xml2_cel_main_desc),
    kel_xml2_d_end(),
};

// Defines the new and free functions for the list and one office.
OV_XML_RECORD_NEW_FREE(ov_xml_famt, ov_xml_famt)
OV_XML_RECORD_NEW_FREE(ov_xml_finanzamt, ov_xml_finanzamt)

std::unique_ptr<ov_xml_famt> ov_xml_famt_read(const std::string &path, kel_el_estack *st)
{
    auto rec = ov_xml_famt_new();
    // Parsed plain with flags 0; the list never takes a key.
    if (kel_xml2_parse(path.c_str(), rec.get(), ov_xml_famt_desc, 0, 0, st)) {
        kel_err_push(st, -1, "%s: kel_xml2_parse() fails", KEL_LOC);
        return nullptr;
    }
    return rec;
}

// famt is dereferenced without a check, so it must not be NULL.
ov_xml_finanzamt *ov_xml_finanzamt_find(const ov_xml_famt *famt, int nr)
{
    // The scan runs in list order and the first match wins, so a duplicate number later in the
    // list is never returned. An office without NR is passed over.
    for (const auto &f : famt->F_LIST)
        if (f->NR && kel_atoll(*f->NR) == nr)
            return f.get();
    return nullptr;
}
