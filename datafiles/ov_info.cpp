// Schema, reader and writer of the period state. Not its callers' rules.
#include "datafiles/ov_info.h"

#include "datafiles/ov_xml_io.h"

const kel_xml2_el_desc ov_xml_info_log_desc[] = {
    kel_xml2_d_el<&ov_xml_info_log::ACTION>("ACTION"),
    kel_xml2_d_el<&ov_xml_info_log::TIMESTAMP>("TIMESTAMP"),
    kel_xml2_d_end(),
};

#define I(f) kel_xml2_d_el<&ov_xml_info::f>(#f)
const kel_xml2_el_desc ov_xml_info_desc[] = {
    I(FKN),
    I(ZR_JAHR),
    I(ZR_VON),
    I(ZR_BIS),
    I(CREATE),
    I(COMPLETE),
    I(OV_IMPORT),
    I(IS_FINAL),
    I(FL_RETURN_MAIL),
    I(RETURN_MAIL),
    I(KEL_MSG),
    kel_xml2_d_list<&ov_xml_info::LOG_LIST>("LOG_LIST:LOG", ov_xml_info_log_desc),
    kel_xml2_d_struct<&ov_xml_info::KEL_XML2_MAIN>("KEL_XML2_MAIN", kel_xml2_cel_main_desc),
    kel_xml2_d_end(),
};
#undef I

std::unique_ptr<ov_xml_info> ov_xml_info_new()
{
    return std::make_unique<ov_xml_info>();
}
void ov_xml_info_free(ov_xml_info *rec)
{
    delete rec;
}
std::unique_ptr<ov_xml_info_log> ov_xml_info_log_new()
{
    return std::make_unique<ov_xml_info_log>();
}
void ov_xml_info_log_free(ov_xml_info_log *rec)
{
    delete rec;
}

std::unique_ptr<ov_xml_info> ov_xml_info_read(const std::string &path, const char *key, kel_el_estack *st)
{
    return ov_xml_read_keyed<ov_xml_info>(path, key, ov_xml_info_desc, 0, st);
}

int ov_xml_info_write(const ov_xml_info *rec, const std::string &path, const char *key, kel_el_estack *st)
{
    // No encrypted section: the key only adds the key check.
    return ov_xml_write_keyed(rec, path, key, ov_xml_info_desc, 0, st);
}
