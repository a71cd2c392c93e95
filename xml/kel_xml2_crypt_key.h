// The key forms the encrypted file containers accept, shared by wrapping
// and unwrapping: 32 hexadecimal digits, a text, or "rsakey:" and the path
// of a private key that unseals the key carried in the document's DATA.
// The text form is also how the user file turns the program password into
// its key. Not the data files' hexadecimal keys (kel_xml2_file.h).
#pragma once

#include "base/kel_crypt_stream.h"
#include "base/kel_err.h"

#include <cstdio>
#include <string>

struct kel_xml2_crypt_key {
    std::string bytes;  // what the cipher stream is set up with
    bool given = false; // a key the document must prove it was made with
    kel_xml2_crypt_key() = default;
    kel_xml2_crypt_key(const kel_xml2_crypt_key &) = delete;
    kel_xml2_crypt_key &operator=(const kel_xml2_crypt_key &) = delete;
    ~kel_xml2_crypt_key();
};

// Turns the caller's key into bytes:
//   - "rsakey:" (any case) and a private-key path, when rsa_in is given:
//     the 16 bytes unsealed from rsa_in's DATA attribute (rsa_in is
//     rewound); pushes "%s: kel_xml2_decrypt_get_cryptkey_f()" on failure;
//   - key_is_hex: the 16 bytes of 32 hexadecimal digits; pushes
//     "%s: kel_crypt_stream_keygen_ascii2key() fails" on failure;
//   - else the text (NULL as empty) in ISO-8859-1.
// given is set for the first two forms and for a non-empty text.
// 0, or 1 after pushing messages.
int kel_xml2_crypt_key_parse(const char *key, int key_is_hex, FILE *rsa_in, int debug, kel_xml2_crypt_key *out,
                             kel_el_estack *st);

// A new stream of the cipher with the flags, set up with the key bytes.
// 0, or 1 after pushing "%s: kel_crypt_stream_new() fails" or
// "%s: kel_crypt_stream_init() fails".
int kel_xml2_crypt_key_stream(const kel_xml2_crypt_key &key, int cipher, int flags, kel_crypt_stream_ptr *cs,
                              kel_el_estack *st);
