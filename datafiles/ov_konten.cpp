// Chart of accounts: table, reader (with the KONTO_NZ default), writer and
// the account lookup. Not the accounts object or the chart form.
#include "datafiles/ov_konten.h"

#include "base/kel_collate.h"
#include "base/kel_string.h"
#include "datafiles/ov_record.h"
#include "xml/kel_xml2_file.h"
#include "xml/kel_xml2_wr.h"

#include <cassert>

// The K macro turns one member name into both the member pointer and the element name, so a field
// and its tag cannot drift apart.
#define K(f, fl) kel_xml2_d_el<&ov_xml_konto::f>(#f, fl)
// KONTO_NZ is the only part of the three-part key not marked mandatory, which is why the reader
// fills it in after parsing instead of relying on the parser.
const kel_xml2_el_desc ov_xml_konto_desc[] = {
    K(TYPE, KEL_XML2_EL_FL_MANDATORY | KEL_XML2_EL_FL_PRIMARY_KEY),
    K(KONTO, KEL_XML2_EL_FL_MANDATORY | KEL_XML2_EL_FL_PRIMARY_KEY),
    K(KONTO_NZ, KEL_XML2_EL_FL_PRIMARY_KEY),
    K(DESC, 0),
    K(ATTR, 0),
    K(AB, 0),
    K(UST, 0),
    K(PROP, 0),
    K(AUFT, 0),
    kel_xml2_d_struct<&ov_xml_konto::ADR>("ADR", kel_xml2_cel_adr_desc, 0, "Adresse"),
    K(BIC, 0),
    K(IBAN, 0),
    kel_xml2_d_attr<&ov_xml_konto::I_DML_HINT>("I_DML_HINT", KEL_XML2_EL_FL_DML_HINT),
    kel_xml2_d_end(),
};
#undef K

const kel_xml2_el_desc ov_xml_konten_desc[] = {
    kel_xml2_d_list<&ov_xml_konten::KONTEN_LIST>("KONTEN_LIST:KONTO", ov_xml_konto_desc, KEL_XML2_EL_FL_LIST_SORT),
    kel_xml2_d_struct<&ov_xml_konten::KEL_XML2_MAIN>("KEL_XML2_MAIN", kel_xml2_cel_main_desc),
    kel_xml2_d_end(),
};

// Both record types get the shared new/free pair; the chart owns its accounts through KONTEN_LIST.
OV_XML_RECORD_NEW_FREE(ov_xml_konten, ov_xml_konten)
OV_XML_RECORD_NEW_FREE(ov_xml_konto, ov_xml_konto)

std::unique_ptr<ov_xml_konten> ov_xml_konten_read(const std::string &path, const char *key, kel_el_estack *st)
{
    auto rec = kel_xml2_read_file<ov_xml_konten>(path.c_str(), key, ov_xml_konten_desc, 0, st);
    if (!rec) {
        kel_err_push(st, -1, "%s: kel_xml2_parse() fails", KEL_LOC);
        return nullptr;
    }
    // This default gives every account in memory a complete key, so 1200 without a suffix compares
    // like 1200/00.
    for (auto &konto : rec->KONTEN_LIST)
        if (!konto->KONTO_NZ)
            konto->KONTO_NZ = "00";
    return rec;
}

int ov_xml_konten_write(const ov_xml_konten *rec, const std::string &path, const char *key, kel_el_estack *st)
{
    if (kel_xml2_write_file(*rec, path.c_str(), key, ov_xml_konten_desc, KEL_XML2_WR_FL_KEPT, st)) {
        kel_err_push(st, -1, "%s: kel_xm2_wr() fails", KEL_LOC);
        return 1;
    }
    return 0;
}

// A linear scan in list order; there is no index, so each call costs one pass over the chart.
ov_xml_konto *ov_xml_konto_find(const ov_xml_konten *chart, std::string_view type, int konto)
{
    for (const auto &k : chart->KONTEN_LIST) {
        // The assert only guards debug builds; an account built in memory with ov_xml_konto_new
        // must have TYPE and KONTO set before any lookup.
        assert(k->TYPE && k->KONTO);
        // KONTO_NZ is not compared, so for two accounts 1200/00 and 1200/01 of the same TYPE, the
        // one earlier in the list is returned.
        if (kel_strcmp(*k->TYPE, type) == 0 && kel_atoll(*k->KONTO) == konto)
            return k.get();
    }
    return nullptr;
}
