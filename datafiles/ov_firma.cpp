// Schema, reader and writer of the company file. Not the company form.
#include "datafiles/ov_firma.h"

#include "datafiles/ov_xml_io.h"
#include "xml/kel_xml2_wr.h"

#define F(f, fl) kel_xml2_d_el<&f_xml_firma::f>(#f, fl)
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

const kel_xml2_el_desc ov_xml_firma_desc[] = {
    kel_xml2_d_struct<&ov_xml_firma::FIRMA>("FIRMA", f_xml_firma_desc, KEL_XML2_EL_FL_ENCRYPT, "Firma"),
    kel_xml2_d_struct<&ov_xml_firma::KEL_XML2_MAIN>("KEL_XML2_MAIN", kel_xml2_cel_main_desc),
    kel_xml2_d_end(),
};

std::unique_ptr<ov_xml_firma> ov_xml_firma_new()
{
    return std::make_unique<ov_xml_firma>();
}
void ov_xml_firma_free(ov_xml_firma *rec)
{
    delete rec;
}
std::unique_ptr<f_xml_firma> f_xml_firma_new()
{
    return std::make_unique<f_xml_firma>();
}
void f_xml_firma_free(f_xml_firma *rec)
{
    delete rec;
}

std::unique_ptr<ov_xml_firma> ov_xml_firma_read(const std::string &path, const char *key, kel_el_estack *st)
{
    return ov_xml_read_keyed<ov_xml_firma>(path, key, ov_xml_firma_desc, 0, st);
}

int ov_xml_firma_write(const ov_xml_firma *rec, const std::string &path, const char *key, kel_el_estack *st)
{
    return ov_xml_write_keyed(rec, path, key, ov_xml_firma_desc, KEL_XML2_WR_FL_ENCRYPT_ALL, st);
}
