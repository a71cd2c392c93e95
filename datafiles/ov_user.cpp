// Schema, reader and writer of the user file. Not the key chain.
#include "datafiles/ov_user.h"

#include "datafiles/ov_record.h"
#include "xml/kel_xml2_crypt_key.h"
#include "xml/kel_xml2_file.h"
#include "xml/kel_xml2_parse.h"
#include "xml/kel_xml2_wr.h"

#define U(f, fl) kel_xml2_d_el<&ov_xml_user::f>(#f, fl)
const kel_xml2_el_desc ov_xml_user_desc[] = {
    U(NAME, KEL_XML2_EL_FL_MANDATORY),
    U(INPUT_MODE, 0),
    U(LAST_FKN, 0),
    U(LAST_ZR, 0),
    U(LAST_JKONTO, 0),
    U(KEYRING_KEY, 0),
    kel_xml2_d_struct<&ov_xml_user::KEL_XML2_MAIN>("KEL_XML2_MAIN", kel_xml2_cel_main_desc),
    kel_xml2_d_end(),
};
#undef U

namespace {

// The password text as an AES key: in ISO-8859-1, MD5 when shorter than 16
// bytes. NULL after pushing a message.
kel_crypt_stream_ptr password_stream(const char *password, kel_el_estack *st)
{
    kel_xml2_crypt_key key;
    kel_crypt_stream_ptr cs;
    if (kel_xml2_crypt_key_parse(password, 0, nullptr, 0, &key, st) ||
        kel_xml2_crypt_key_stream(key, KEL_CRYPT_STREAM_AES, KEL_CRYPT_STREAM_FL_KEYGEN, &cs, st))
        return nullptr;
    return cs;
}

} // namespace

OV_XML_RECORD_NEW_FREE(ov_xml_user, ov_xml_user)

std::unique_ptr<ov_xml_user> ov_xml_user_read(const std::string &path, const char *password, int *wrong_pw,
                                              kel_el_estack *st)
{
    kel_crypt_stream_ptr cs = password_stream(password, st);
    if (!cs)
        return nullptr;
    int mark = st->n;
    auto rec = ov_xml_user_new();
    if (kel_xml2_parse_file(path.c_str(), rec.get(), ov_xml_user_desc, 0, cs.get(), st)) {
        if (kel_err_has_code_since(st, mark, KEL_ERR_KEY)) {
            // A wrong password is an answer, not an error: the caller asks
            // again and must not see this read's messages.
            kel_err_pop_to(st, mark);
            if (wrong_pw)
                *wrong_pw = 1;
            return nullptr;
        }
        kel_err_push(st, -1, "%s: kel_xml2_parse_crypt() fails", KEL_LOC);
        return nullptr;
    }
    return rec;
}

int ov_xml_user_write(const ov_xml_user *rec, const std::string &path, const char *password, kel_el_estack *st,
                      const kel_atomic_before_rename &before)
{
    kel_crypt_stream_ptr cs = password_stream(password, st);
    if (!cs)
        return 1;
    if (kel_xml2_wr_crypt(path.c_str(), rec, ov_xml_user_desc, KEL_XML2_WR_FL_KEPT, cs.get(), st, before)) {
        kel_err_push(st, -1, "%s: kel_xml2_wr_crypt() fails", KEL_LOC);
        return 1;
    }
    return 0;
}

#undef U
