// Update index: tables and reader. Not the program update.
#include "datafiles/ov_update.h"

#include "datafiles/ov_record.h"
#include "xml/kel_xml2_parse.h"

// U(f) names each element after its field, so FNAME, SIZE, MD5, FL_DEL and FL_EXE match
// FILE_LIST_EL's children by name; mark and local_path get no entry and are never read from the
// file.
#define U(f) kel_xml2_d_el<&ov_xml_update_file::f>(#f)
const kel_xml2_el_desc ov_xml_update_file_desc[] = {
    U(FNAME), U(SIZE), U(MD5), U(FL_DEL), U(FL_EXE), kel_xml2_d_end(),
};
#undef U

const kel_xml2_el_desc ov_xml_update_desc[] = {
    kel_xml2_d_el<&ov_xml_update::VERSION>("VERSION"),
    kel_xml2_d_list<&ov_xml_update::FILE_LIST>("FILE_LIST:FILE_LIST_EL", ov_xml_update_file_desc),
    kel_xml2_d_end(),
};

OV_XML_RECORD_NEW_FREE(ov_xml_update, ov_xml_update)
OV_XML_RECORD_NEW_FREE(ov_xml_update_file, ov_xml_update_file)

std::unique_ptr<ov_xml_update> ov_xml_update_read(const std::string &path, kel_el_estack *st)
{
    auto rec = ov_xml_update_new();
    // Flags 0 and no cipher stream (nullptr), so the index is read as plain XML.
    if (kel_xml2_parse_crypt(path.c_str(), rec.get(), ov_xml_update_desc, 0, nullptr, 0, st)) {
        kel_err_push(st, -1, "%s: kel_xml2_parse_crypt() fails", KEL_LOC);
        return nullptr;
    }
    return rec;
}

#undef U
