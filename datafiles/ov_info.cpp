// Schema, reader and writer of the period state. Not its callers' rules.
#include "datafiles/ov_info.h"

#include "datafiles/ov_record.h"
#include "xml/kel_xml2_file.h"

// Neither history field is mandatory, so an entry with no ACTION or TIMESTAMP still reads.
const kel_xml2_el_desc ov_xml_info_log_desc[] = {
    kel_xml2_d_el<&ov_xml_info_log::ACTION>("ACTION"),
    kel_xml2_d_el<&ov_xml_info_log::TIMESTAMP>("TIMESTAMP"),
    kel_xml2_d_end(),
};

#define I(f) kel_xml2_d_el<&ov_xml_info::f>(#f)
// No field carries a mandatory or encrypt flag, so a read accepts an info file with any field
// absent.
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

// Defines the new and free functions for the state and one history entry.
OV_XML_RECORD_NEW_FREE(ov_xml_info, ov_xml_info)
OV_XML_RECORD_NEW_FREE(ov_xml_info_log, ov_xml_info_log)

std::unique_ptr<ov_xml_info> ov_xml_info_read(const std::string &path, const char *key, kel_el_estack *st)
{
    // The key is passed on unchanged; with CRYPTINFO in the file, kel_xml2_read_file needs a
    // matching key.
    auto rec = kel_xml2_read_file<ov_xml_info>(path.c_str(), key, ov_xml_info_desc, 0, st);
    if (!rec)
        kel_err_push(st, -1, "%s: kel_xml2_parse_crypt() fails", KEL_LOC);
    return rec;
}

// rec is dereferenced, so it must not be NULL.
int ov_xml_info_write(const ov_xml_info *rec, const std::string &path, const char *key, kel_el_estack *st,
                      const kel_atomic_before_rename &before)
{
    // No encrypted section: the key only adds the key check.
    if (kel_xml2_write_file(*rec, path.c_str(), key, ov_xml_info_desc, 0, st, before)) {
        kel_err_push(st, -1, "%s: kel_xml2_wr_crypt() fails", KEL_LOC);
        return 1;
    }
    return 0;
}
