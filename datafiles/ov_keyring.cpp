// Schema, reader, writer and lookup of the keyring. Not the key chain.
#include "datafiles/ov_keyring.h"

#include "base/kel_string.h"
#include "datafiles/ov_xml_io.h"
#include "xml/kel_xml2_wr.h"

#include <cassert>

const kel_xml2_el_desc ov_xml_key_firma_desc[] = {
    kel_xml2_d_el<&ov_xml_key_firma::FKN>("FKN", KEL_XML2_EL_FL_MANDATORY | KEL_XML2_EL_FL_PRIMARY_KEY |
                                                     KEL_XML2_EL_FL_SORT_NUM_ALWAYS),
    kel_xml2_d_el<&ov_xml_key_firma::DATA_KEY>("DATA_KEY", KEL_XML2_EL_FL_MANDATORY),
    kel_xml2_d_el<&ov_xml_key_firma::NAME>("NAME"),
    kel_xml2_d_end(),
};

const kel_xml2_el_desc ov_xml_keyring_desc[] = {
    kel_xml2_d_list<&ov_xml_keyring::FIRMA_LIST>("FIRMA_LIST:FIRMA", ov_xml_key_firma_desc,
                                                 KEL_XML2_EL_FL_LIST_SORT | KEL_XML2_EL_FL_ENCRYPT),
    kel_xml2_d_struct<&ov_xml_keyring::KEL_XML2_MAIN>("KEL_XML2_MAIN", kel_xml2_cel_main_desc),
    kel_xml2_d_end(),
};

std::unique_ptr<ov_xml_keyring> ov_xml_keyring_new()
{
    return std::make_unique<ov_xml_keyring>();
}
void ov_xml_keyring_free(ov_xml_keyring *rec)
{
    delete rec;
}
std::unique_ptr<ov_xml_key_firma> ov_xml_key_firma_new()
{
    return std::make_unique<ov_xml_key_firma>();
}
void ov_xml_key_firma_free(ov_xml_key_firma *rec)
{
    delete rec;
}

// The keyring has no plain form: an empty key fails like a malformed one.
std::unique_ptr<ov_xml_keyring> ov_xml_keyring_read(const std::string &path, const char *key, kel_el_estack *st)
{
    kel_crypt_stream_ptr cs = ov_xml_hexkey_stream(key ? key : "", st);
    if (!cs)
        return nullptr;
    return ov_xml_read_with<ov_xml_keyring>(path, cs.get(), ov_xml_keyring_desc, 0, st);
}

int ov_xml_keyring_write(const ov_xml_keyring *rec, const std::string &path, const char *key, kel_el_estack *st)
{
    kel_crypt_stream_ptr cs = ov_xml_hexkey_stream(key ? key : "", st);
    if (!cs)
        return 1;
    return ov_xml_write_with(rec, path, cs.get(), ov_xml_keyring_desc, KEL_XML2_WR_FL_ENCRYPT_ALL, st);
}

ov_xml_key_firma *ov_xml_keyring_find(const ov_xml_keyring *rec, int fkn)
{
    if (!rec)
        return nullptr;
    for (const auto &f : rec->FIRMA_LIST) {
        assert(f->FKN);
        if (kel_atoll(f->FKN->c_str()) == fkn)
            return f.get();
    }
    return nullptr;
}
