// Key forms of the encrypted file containers. Not the data files' keys.
#include "xml/kel_xml2_crypt_key.h"

#include "base/kel_latin1.h"
#include "base/kel_string.h"
#include "xml/kel_xml2_decrypt.h"

#include <cstring>
#include <openssl/crypto.h>

// Overwrites the key bytes before the string releases its storage, so key material does not stay
// in freed memory.
kel_xml2_crypt_key::~kel_xml2_crypt_key()
{
    OPENSSL_cleanse(bytes.data(), bytes.size());
}

int kel_xml2_crypt_key_parse(const char *key, int key_is_hex, FILE *rsa_in, int debug, kel_xml2_crypt_key *out,
                             kel_el_estack *st)
{
    static const char RSA_PREFIX[] = "rsakey:";
    const size_t prefix_len = sizeof RSA_PREFIX - 1;
    // The rsakey form needs both rsa_in and a key whose first 7 characters match "rsakey:" in any
    // case. Without rsa_in, such a key falls through to the hex or text form.
    if (rsa_in && key && kel_strncasecmp(key, RSA_PREFIX, prefix_len) == 0) {
        unsigned char k[KEL_CRYPT_STREAM_KEYGEN_SIZE];
        if (!kel_xml2_decrypt_get_cryptkey_f(rsa_in, key + prefix_len, k, debug, st)) {
            kel_err_push(st, -1, "%s: kel_xml2_decrypt_get_cryptkey_f()", KEL_LOC);
            return 1;
        }
        out->bytes.assign(reinterpret_cast<const char *>(k), sizeof k);
        // The stack copy is wiped once its bytes sit in out.
        OPENSSL_cleanse(k, sizeof k);
        out->given = true;
        return 0;
    }
    if (key_is_hex) {
        // A null key is parsed as an empty string, and ascii2key decides whether that is valid.
        auto k = kel_crypt_stream_keygen_ascii2key(key ? key : "", st);
        if (!k) {
            kel_err_push(st, -1, "%s: kel_crypt_stream_keygen_ascii2key() fails", KEL_LOC);
            return 1;
        }
        out->bytes.assign(k->begin(), k->end());
        OPENSSL_cleanse(k->data(), k->size());
        out->given = true;
        return 0;
    }
    if (!kel_utf8_to_latin1(key ? key : "", out->bytes)) {
        kel_err_push(st, -1, "%s: key text holds a character outside ISO-8859-1", KEL_LOC);
        return 1;
    }
    // An empty text gives given == false, so callers then demand no key check from the document.
    out->given = !out->bytes.empty();
    return 0;
}

int kel_xml2_crypt_key_stream(const kel_xml2_crypt_key &key, int cipher, int flags, kel_crypt_stream_ptr *cs,
                              kel_el_estack *st)
{
    cs->reset(kel_crypt_stream_new(cipher, flags, st));
    if (!*cs) {
        kel_err_push(st, -1, "%s: kel_crypt_stream_new() fails", KEL_LOC);
        return 1;
    }
    if (kel_crypt_stream_init(cs->get(), key.bytes.data(), key.bytes.size())) {
        kel_err_push(st, -1, "%s: kel_crypt_stream_init() fails", KEL_LOC);
        // The stream is dropped on failure, so the caller never holds a half set-up stream.
        cs->reset();
        return 1;
    }
    return 0;
}
