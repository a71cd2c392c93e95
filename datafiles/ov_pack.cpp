// Period package: table, keyed and plain readers and writers. Not the run.
#include "datafiles/ov_pack.h"

#include "datafiles/ov_record.h"
#include "xml/kel_xml2_file.h"
#include "xml/kel_xml2_parse.h"
#include "xml/kel_xml2_wr.h"

// The items use the same tables as the chart, cost-centre and booking files, so a package entry
// has the same shape as the period file's entry. Only INFO and FIRMA carry the per-element encrypt
// flag.
const kel_xml2_el_desc ov_xml_pack_desc[] = {
    kel_xml2_d_el<&ov_xml_pack::OV_VERSION>("OV_VERSION"),
    kel_xml2_d_el<&ov_xml_pack::OV_OS>("OV_OS"),
    kel_xml2_d_struct<&ov_xml_pack::INFO>("INFO", ov_xml_info_desc, KEL_XML2_EL_FL_ENCRYPT),
    kel_xml2_d_struct<&ov_xml_pack::FIRMA>("FIRMA", f_xml_firma_desc, KEL_XML2_EL_FL_ENCRYPT, "Firma"),
    kel_xml2_d_list<&ov_xml_pack::KONTEN_LIST>("KONTEN_LIST:KONTO", ov_xml_konto_desc, KEL_XML2_EL_FL_LIST_SORT),
    kel_xml2_d_list<&ov_xml_pack::KOSTENSTELLEN_LIST>("KOSTENSTELLEN_LIST:KOSTENSTELLE", ov_xml_kostenstelle_desc,
                                                      KEL_XML2_EL_FL_LIST_SORT),
    kel_xml2_d_list<&ov_xml_pack::BUCHUNGEN_LIST>("BUCHUNGEN_LIST:BUCHUNG", ov_xml_buchung_desc,
                                                  KEL_XML2_EL_FL_LIST_SORT),
    kel_xml2_d_struct<&ov_xml_pack::KEL_XML2_MAIN>("KEL_XML2_MAIN", kel_xml2_cel_main_desc),
    kel_xml2_d_end(),
};

OV_XML_RECORD_NEW_FREE(ov_xml_pack, ov_xml_pack)

int ov_xml_pack_write(const ov_xml_pack *rec, const std::string &path, const char *key, kel_el_estack *st)
{
    // Unlike the period files' writers, which pass KEL_XML2_WR_FL_KEPT, this one passes
    // KEL_XML2_WR_FL_ENCRYPT_ALL.
    if (kel_xml2_write_file(*rec, path.c_str(), key, ov_xml_pack_desc, KEL_XML2_WR_FL_ENCRYPT_ALL, st)) {
        kel_err_push(st, -1, "%s: kel_xml2_wr_crypt() fails", KEL_LOC);
        return 1;
    }
    return 0;
}

int ov_xml_pack_write_open(const ov_xml_pack *rec, const std::string &path, kel_el_estack *st)
{
    // No key and no before callback are passed; a package written this way is meant for
    // ov_xml_pack_read_open.
    if (kel_xml2_wr(path.c_str(), rec, ov_xml_pack_desc, 0, st)) {
        kel_err_push(st, -1, "%s: kel_xml2_wr() fails", KEL_LOC);
        return 1;
    }
    return 0;
}

std::unique_ptr<ov_xml_pack> ov_xml_pack_read(const std::string &path, const char *key, kel_el_estack *st)
{
    // Flags are 0, so the lists keep file order; a wrong key fails inside kel_xml2_read_file and
    // only the message below is added on top.
    auto rec = kel_xml2_read_file<ov_xml_pack>(path.c_str(), key, ov_xml_pack_desc, 0, st);
    if (!rec) {
        kel_err_push(st, -1, "%s: kel_xml2_parse() fails", KEL_LOC);
        return nullptr;
    }
    return rec;
}

std::unique_ptr<ov_xml_pack> ov_xml_pack_read_bytes(std::string_view bytes, const char *name, const char *key,
                                                    kel_el_estack *st)
{
    // Uses the same table and flags as ov_xml_pack_read. name is used only to label messages, and
    // bytes is passed in as a string_view.
    auto rec = kel_xml2_read_memory<ov_xml_pack>(bytes, name, key, ov_xml_pack_desc, 0, st);
    if (!rec) {
        kel_err_push(st, -1, "%s: kel_xml2_parse() fails", KEL_LOC);
        return nullptr;
    }
    return rec;
}

std::unique_ptr<ov_xml_pack> ov_xml_pack_read_open(const std::string &path, kel_el_estack *st)
{
    // The parse takes no key, so an encrypted package fails here rather than being decrypted.
    auto rec = ov_xml_pack_new();
    if (kel_xml2_parse(path.c_str(), rec.get(), ov_xml_pack_desc, 0, 0, st)) {
        kel_err_push(st, -1, "%s: kel_xml2_parse() fails", KEL_LOC);
        return nullptr;
    }
    return rec;
}
