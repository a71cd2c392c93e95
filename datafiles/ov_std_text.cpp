// Standard texts: tables of the file and of the in-memory suggestions,
// reader (sorted by text) and writer. Not the suggestion building.
#include "datafiles/ov_std_text.h"

#include "datafiles/ov_record.h"
#include "xml/kel_xml2_file.h"
#include "xml/kel_xml2_parse.h"
#include "xml/kel_xml2_wr.h"

// Only TEXT carries a sort flag, so sorting ignores JID and texts of different journals
// interleave.
const kel_xml2_el_desc ov_xml_text_desc[] = {
    kel_xml2_d_el<&ov_xml_text::JID>("JID"),
    kel_xml2_d_el<&ov_xml_text::TEXT>("TEXT", KEL_XML2_EL_FL_SORT_ALNUM),
    kel_xml2_d_attr<&ov_xml_text::I_DML_HINT>("I_DML_HINT", KEL_XML2_EL_FL_DML_HINT),
    kel_xml2_d_end(),
};

const kel_xml2_el_desc ov_xml_std_text_desc[] = {
    kel_xml2_d_list<&ov_xml_std_text::TEXT_LIST>("TEXT_LIST:TEXT", ov_xml_text_desc, KEL_XML2_EL_FL_LIST_SORT),
    kel_xml2_d_struct<&ov_xml_std_text::KEL_XML2_MAIN>("KEL_XML2_MAIN", kel_xml2_cel_main_desc),
    kel_xml2_d_end(),
};

// TEXT sorts alphanumerically and CNT numerically. Only the in-memory suggestion list uses this
// table; neither the reader nor the writer below touches it.
const kel_xml2_el_desc ov_xml_tv_text_desc[] = {
    kel_xml2_d_el<&ov_xml_tv_text::JID>("JID"),
    kel_xml2_d_el<&ov_xml_tv_text::TEXT>("TEXT", KEL_XML2_EL_FL_SORT_ALNUM),
    kel_xml2_d_el<&ov_xml_tv_text::CNT>("CNT", KEL_XML2_EL_FL_SORT_NUM),
    kel_xml2_d_end(),
};

const kel_xml2_el_desc ov_xml_tv_desc[] = {
    kel_xml2_d_list<&ov_xml_tv::TV_LIST>("TV_LIST:TEXT", ov_xml_tv_text_desc, KEL_XML2_EL_FL_LIST_SORT),
    kel_xml2_d_struct<&ov_xml_tv::KEL_XML2_MAIN>("KEL_XML2_MAIN", kel_xml2_cel_main_desc),
    kel_xml2_d_end(),
};

OV_XML_RECORD_NEW_FREE(ov_xml_std_text, ov_xml_std_text)
OV_XML_RECORD_NEW_FREE(ov_xml_text, ov_xml_text)
OV_XML_RECORD_NEW_FREE(ov_xml_tv, ov_xml_tv)
OV_XML_RECORD_NEW_FREE(ov_xml_tv_text, ov_xml_tv_text)

std::unique_ptr<ov_xml_std_text> ov_xml_std_text_read(const std::string &path, const char *key, kel_el_estack *st)
{
    // KEL_XML2_PARSE_FL_LIST_SORT makes the parser honour the document's LIST_SORT attribute,
    // which is the source of the failure on bad values.
    auto rec =
        kel_xml2_read_file<ov_xml_std_text>(path.c_str(), key, ov_xml_std_text_desc, KEL_XML2_PARSE_FL_LIST_SORT, st);
    if (!rec) {
        kel_err_push(st, -1, "%s: kel_xml2_parse() fails", KEL_LOC);
        return nullptr;
    }
    // Sorting again after parsing puts the list in TEXT order whatever the attribute asked for, so
    // callers can rely on one order.
    kel_xml2_el_list_sort(rec->TEXT_LIST, 0, ov_xml_text_desc);
    return rec;
}

int ov_xml_std_text_write(const ov_xml_std_text *rec, const std::string &path, const char *key, kel_el_estack *st)
{
    // The list is written in its current order without re-sorting; a caller that appended texts
    // leaves the file unsorted until the next read.
    if (kel_xml2_write_file(*rec, path.c_str(), key, ov_xml_std_text_desc, KEL_XML2_WR_FL_KEPT, st)) {
        kel_err_push(st, -1, "%s: kel_xm2_wr() fails", KEL_LOC);
        return 1;
    }
    return 0;
}
