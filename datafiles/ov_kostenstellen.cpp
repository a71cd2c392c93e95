// Cost centres: table, reader, writer and lookup. Not the cost-centre form.
#include "datafiles/ov_kostenstellen.h"

#include "base/kel_string.h"
#include "datafiles/ov_record.h"
#include "xml/kel_xml2_file.h"
#include "xml/kel_xml2_wr.h"

// KST is both the primary key and marked for numeric sorting.
const kel_xml2_el_desc ov_xml_kostenstelle_desc[] = {
    kel_xml2_d_el<&ov_xml_kostenstelle::KST>("KST", KEL_XML2_EL_FL_MANDATORY | KEL_XML2_EL_FL_PRIMARY_KEY |
                                                        KEL_XML2_EL_FL_SORT_NUM),
    kel_xml2_d_el<&ov_xml_kostenstelle::DESC>("DESC"),
    kel_xml2_d_attr<&ov_xml_kostenstelle::I_DML_HINT>("I_DML_HINT", KEL_XML2_EL_FL_DML_HINT),
    kel_xml2_d_end(),
};

// The list flag makes the cost-centre list sortable by the KST rule above.
const kel_xml2_el_desc ov_xml_kostenstellen_desc[] = {
    kel_xml2_d_list<&ov_xml_kostenstellen::KOSTENSTELLE_LIST>("KOSTENSTELLE_LIST:KOSTENSTELLE",
                                                              ov_xml_kostenstelle_desc, KEL_XML2_EL_FL_LIST_SORT),
    kel_xml2_d_struct<&ov_xml_kostenstellen::KEL_XML2_MAIN>("KEL_XML2_MAIN", kel_xml2_cel_main_desc),
    kel_xml2_d_end(),
};

OV_XML_RECORD_NEW_FREE(ov_xml_kostenstellen, ov_xml_kostenstellen)
OV_XML_RECORD_NEW_FREE(ov_xml_kostenstelle, ov_xml_kostenstelle)

std::unique_ptr<ov_xml_kostenstellen> ov_xml_kostenstellen_read(const std::string &path, const char *key,
                                                                kel_el_estack *st)
{
    // Parse flags are 0 here, unlike the standard-text reader, so the list is not re-sorted while
    // reading.
    auto rec = kel_xml2_read_file<ov_xml_kostenstellen>(path.c_str(), key, ov_xml_kostenstellen_desc, 0, st);
    if (!rec) {
        kel_err_push(st, -1, "%s: kel_xml2_parse() fails", KEL_LOC);
        return nullptr;
    }
    return rec;
}

int ov_xml_kostenstellen_write(const ov_xml_kostenstellen *rec, const std::string &path, const char *key,
                               kel_el_estack *st)
{
    if (kel_xml2_write_file(*rec, path.c_str(), key, ov_xml_kostenstellen_desc, KEL_XML2_WR_FL_KEPT, st)) {
        kel_err_push(st, -1, "%s: kel_xm2_wr() fails", KEL_LOC);
        return 1;
    }
    return 0;
}

ov_xml_kostenstelle *ov_xml_kostenstelle_find(const ov_xml_kostenstellen *rec, std::string_view kst)
{
    ov_xml_kostenstelle *found = nullptr;
    // The probe copies kst because kel_strcasecmp takes NUL-terminated strings, and a string_view
    // need not end in one.
    std::string probe(kst);
    // There is no early return: found is overwritten on each match, so with duplicates such as
    // "abc" and "ABC" the later entry wins.
    for (const auto &k : rec->KOSTENSTELLE_LIST)
        if (k->KST && kel_strcasecmp(k->KST->c_str(), probe.c_str()) == 0)
            found = k.get();
    return found;
}
