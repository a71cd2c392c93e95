// Schema, reader, writer and lookup of the keyring. Not the key chain.
#include "datafiles/ov_keyring.h"

#include "datafiles/ov_record.h"
#include "base/kel_string.h"
#include "xml/kel_xml2_file.h"

#include <cassert>

// FKN is mandatory, the primary key and sorted numerically; DATA_KEY is mandatory too. Every entry
// read from the file therefore has both, which ov_xml_keyring_find relies on.
const kel_xml2_el_desc ov_xml_key_firma_desc[] = {
    kel_xml2_d_el<&ov_xml_key_firma::FKN>("FKN", KEL_XML2_EL_FL_MANDATORY | KEL_XML2_EL_FL_PRIMARY_KEY |
                                                     KEL_XML2_EL_FL_SORT_NUM_ALWAYS),
    kel_xml2_d_el<&ov_xml_key_firma::DATA_KEY>("DATA_KEY", KEL_XML2_EL_FL_MANDATORY),
    kel_xml2_d_el<&ov_xml_key_firma::NAME>("NAME"),
    kel_xml2_d_end(),
};

// FIRMA_LIST is both sorted and encrypted as a whole; only KEL_XML2_MAIN lies outside it.
const kel_xml2_el_desc ov_xml_keyring_desc[] = {
    kel_xml2_d_list<&ov_xml_keyring::FIRMA_LIST>("FIRMA_LIST:FIRMA", ov_xml_key_firma_desc,
                                                 KEL_XML2_EL_FL_LIST_SORT | KEL_XML2_EL_FL_ENCRYPT),
    kel_xml2_d_struct<&ov_xml_keyring::KEL_XML2_MAIN>("KEL_XML2_MAIN", kel_xml2_cel_main_desc),
    kel_xml2_d_end(),
};

OV_XML_RECORD_NEW_FREE(ov_xml_keyring, ov_xml_keyring)
OV_XML_RECORD_NEW_FREE(ov_xml_key_firma, ov_xml_key_firma)

namespace {

// The keyring has no plain form: a missing key is refused, not taken for
// "plain".
int need_key(const char *key, kel_el_estack *st)
{
    // NULL and empty are both refused, the same test as ov_datafile_has_key.
    if (key && *key)
        return 0;
    // Two messages are pushed, the second on top; the caller's read or write then returns without
    // touching the file.
    kel_err_push(st, -1, "%s: the keyring needs its key", KEL_LOC);
    kel_err_push(st, -1, "%s: kel_crypt_stream_keygen_ascii2key() fails", KEL_LOC);
    return 1;
}

} // namespace

std::unique_ptr<ov_xml_keyring> ov_xml_keyring_read(const std::string &path, const char *key, kel_el_estack *st)
{
    // The key check comes first, so a missing key fails before the file is opened.
    if (need_key(key, st))
        return nullptr;
    auto rec = kel_xml2_read_file<ov_xml_keyring>(path.c_str(), key, ov_xml_keyring_desc, 0, st);
    if (!rec)
        kel_err_push(st, -1, "%s: kel_xml2_parse_crypt() fails", KEL_LOC);
    return rec;
}

int ov_xml_keyring_write(const ov_xml_keyring *rec, const std::string &path, const char *key, kel_el_estack *st,
                         const kel_atomic_before_rename &before)
{
    // A write without key is refused before anything is written, so the existing keyring file is
    // left as it was.
    if (need_key(key, st))
        return 1;
    if (kel_xml2_write_file(*rec, path.c_str(), key, ov_xml_keyring_desc, KEL_XML2_WR_FL_KEPT, st, before)) {
        kel_err_push(st, -1, "%s: kel_xml2_wr_crypt() fails", KEL_LOC);
        return 1;
    }
    return 0;
}

ov_xml_key_firma *ov_xml_keyring_find(const ov_xml_keyring *rec, int fkn)
{
    // A NULL keyring finds nothing instead of failing.
    if (!rec)
        return nullptr;
    for (const auto &f : rec->FIRMA_LIST) {
        // Holds for every parsed entry, since FKN is mandatory in the table. An entry built in
        // memory without FKN trips it, and with NDEBUG the check is gone.
        assert(f->FKN);
        // FKN is read as an integer, so "000012" matches fkn 12. The first such entry in list
        // order is returned and stays owned by rec.
        if (kel_atoll(f->FKN->c_str()) == fkn)
            return f.get();
    }
    return nullptr;
}
