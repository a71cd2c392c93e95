// Key streams and the keyed write of the data files. Reading is a template
// in the header. Not any file's schema.
#include "datafiles/ov_xml_io.h"

#include "base/kel_latin1.h"
#include "xml/kel_xml2_wr.h"

#include <openssl/crypto.h>

namespace {

// The AES stream with entropy pool, set up with the key bytes.
kel_crypt_stream_ptr aes_stream(const void *key, size_t len, kel_el_estack *st)
{
    kel_crypt_stream_ptr cs(kel_crypt_stream_new(KEL_CRYPT_STREAM_AES, KEL_CRYPT_STREAM_FL_KEYGEN, st));
    if (!cs) {
        kel_err_push(st, -1, "%s: kel_crypt_stream_new() fails", KEL_LOC);
        return nullptr;
    }
    if (kel_crypt_stream_init(cs.get(), key, len)) {
        kel_err_push(st, -1, "%s: kel_crypt_stream_init() fails", KEL_LOC);
        return nullptr;
    }
    return cs;
}

} // namespace

kel_crypt_stream_ptr ov_xml_hexkey_stream(std::string_view key, kel_el_estack *st)
{
    auto bytes = kel_crypt_stream_keygen_ascii2key(key, st);
    if (!bytes) {
        kel_err_push(st, -1, "%s: kel_crypt_stream_keygen_ascii2key() fails", KEL_LOC);
        return nullptr;
    }
    kel_crypt_stream_ptr cs = aes_stream(bytes->data(), bytes->size(), st);
    // The decoded key bytes are wiped with OPENSSL_cleanse once the stream has been set up,
    // whether that succeeded or not, so the raw key does not stay in memory.
    OPENSSL_cleanse(bytes->data(), bytes->size());
    return cs;
}

int ov_xml_key_stream(const char *key, kel_crypt_stream_ptr *cs, kel_el_estack *st)
{
    // Emptied first, so a NULL or empty key (plain) and a failure both leave *cs empty rather than
    // holding a stream from an earlier call.
    cs->reset();
    if (!key || !*key)
        return 0;
    *cs = ov_xml_hexkey_stream(key, st);
    return *cs ? 0 : 1;
}

kel_crypt_stream_ptr ov_xml_password_stream(const char *password, kel_el_estack *st)
{
    std::string latin1;
    // NULL is taken as the empty password; a character outside ISO-8859-1 stops here with its own
    // message instead of reaching the stream.
    if (!kel_utf8_to_latin1(password ? password : "", latin1)) {
        kel_err_push(st, -1, "%s: password holds a character outside ISO-8859-1", KEL_LOC);
        return nullptr;
    }
    kel_crypt_stream_ptr cs = aes_stream(latin1.data(), latin1.size(), st);
    // The ISO-8859-1 copy of the password is wiped the same way as a hex key's bytes.
    OPENSSL_cleanse(latin1.data(), latin1.size());
    return cs;
}

int ov_xml_write_with(const void *rec, const std::string &path, kel_crypt_stream *cs, const kel_xml2_el_desc *table,
                      unsigned flags, kel_el_estack *st)
{
    // Without a stream the flags become 0, so the write flags only ever apply to encrypted files.
    if (kel_xml2_wr_crypt(path.c_str(), rec, table, cs ? flags : 0, cs, st)) {
        kel_err_push(st, -1, "%s: kel_xml2_wr_crypt() fails", KEL_LOC);
        return 1;
    }
    return 0;
}

int ov_xml_write_keyed(const void *rec, const std::string &path, const char *key, const kel_xml2_el_desc *table,
                       unsigned flags, kel_el_estack *st)
{
    kel_crypt_stream_ptr cs;
    // For a NULL or empty key cs stays empty and the result is 0, so the same call writes the file
    // plain.
    if (ov_xml_key_stream(key, &cs, st))
        return 1;
    return ov_xml_write_with(rec, path, cs.get(), table, flags, st);
}
