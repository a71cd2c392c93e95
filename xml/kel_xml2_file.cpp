// The key set-up shared by every data-file reader and writer.
// Not the reading or writing itself (kel_xml2_file.h's templates).
#include "xml/kel_xml2_file.h"

#include <openssl/crypto.h>

int kel_xml2_key_stream(const char *key_hex, kel_crypt_stream_ptr *out, kel_el_estack *st)
{
    out->reset();
    if (!key_hex || !*key_hex)
        return 0;
    auto key = kel_crypt_stream_keygen_ascii2key(key_hex, st);
    if (!key) {
        kel_err_push(st, -1, "%s: kel_crypt_stream_keygen_ascii2key() fails", KEL_LOC);
        return 1;
    }
    kel_crypt_stream_ptr cs(kel_crypt_stream_new(KEL_CRYPT_STREAM_AES, KEL_CRYPT_STREAM_FL_KEYGEN, st));
    int rc = 0;
    if (!cs) {
        kel_err_push(st, -1, "%s: kel_crypt_stream_new() fails", KEL_LOC);
        rc = 1;
    } else if (kel_crypt_stream_init(cs.get(), key->data(), KEL_CRYPT_STREAM_KEYGEN_SIZE)) {
        kel_err_push(st, -1, "%s: kel_crypt_stream_init() fails", KEL_LOC);
        rc = 1;
    }
    OPENSSL_cleanse(key->data(), key->size());
    if (rc == 0)
        *out = std::move(cs);
    return rc;
}
