// Schema, reader and writer of the company file. Not the company form.
#include "datafiles/ov_firma.h"

#include "datafiles/ov_record.h"
#include "xml/kel_xml2_file.h"

// F(f, fl) gives each field its tag from the member name plus its own flags.
#define F(f, fl) kel_xml2_d_el<&f_xml_firma::f>(#f, fl)
// FKN is the only mandatory field. I_DML_HINT is an attribute of FIRMA, not a child element.
const kel_xml2_el_desc f_xml_firma_desc[] = {
    F(FKN, KEL_XML2_EL_FL_MANDATORY | KEL_XML2_EL_FL_PRIMARY_KEY),
    F(KPLAN, 0),
    F(GJ, 0),
    F(VZ_KUNDE, 0),
    F(VZ_LIEFERANT, 0),
    F(FA_NR, 0),
    F(FA_STNR, 0),
    F(KEL_VST, 0),
    kel_xml2_d_struct<&f_xml_firma::ADR>("ADR", kel_xml2_cel_adr_desc, 0, "Adresse"),
    kel_xml2_d_attr<&f_xml_firma::I_DML_HINT>("I_DML_HINT", KEL_XML2_EL_FL_DML_HINT),
    kel_xml2_d_end(),
};
#undef F

// The encryption flag sits on FIRMA alone, so KEL_XML2_MAIN stays outside the encrypted section.
const kel_xml2_el_desc ov_xml_firma_desc[] = {
    kel_xml2_d_struct<&ov_xml_firma::FIRMA>("FIRMA", f_xml_firma_desc, KEL_XML2_EL_FL_ENCRYPT, "Firma"),
    kel_xml2_d_struct<&ov_xml_firma::KEL_XML2_MAIN>("KEL_XML2_MAIN", kel_xml2_cel_main_desc),
    kel_xml2_d_end(),
};

OV_XML_RECORD_NEW_FREE(ov_xml_firma, ov_xml_firma)
OV_XML_RECORD_NEW_FREE(f_xml_firma, f_xml_firma)

std::unique_ptr<ov_xml_firma> ov_xml_firma_read(const std::string &path, const char *key, kel_el_estack *st)
{
    // kel_xml2_read_file takes the key as given and pushes its own reasons; this adds one line on
    // top.
    auto rec = kel_xml2_read_file<ov_xml_firma>(path.c_str(), key, ov_xml_firma_desc, 0, st);
    if (!rec)
        kel_err_push(st, -1, "%s: kel_xml2_parse_crypt() fails", KEL_LOC);
    return rec;
}

int ov_xml_firma_write(const ov_xml_firma *rec, const std::string &path, const char *key, kel_el_estack *st,
                       const kel_atomic_before_rename &before)
{
    // rec is dereferenced, so it must not be NULL. KEL_XML2_WR_FL_KEPT is passed here as it is for
    // the keyring, whereas the period state passes 0.
    if (kel_xml2_write_file(*rec, path.c_str(), key, ov_xml_firma_desc, KEL_XML2_WR_FL_KEPT, st, before)) {
        kel_err_push(st, -1, "%s: kel_xml2_wr_crypt() fails", KEL_LOC);
        return 1;
    }
    return 0;
}
