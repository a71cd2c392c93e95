// Unwraps encrypted containers (kel_xml2_encrypt.h) back into the wrapped
// bytes, and rewrites an ordinary encrypted data file as its plain XML
// text. Also unseals a container's RSA-sealed key. The output is replaced
// only after the key was proven and everything was written.
// Not the wrapping, and not a general XML decryptor: it relies on the line
// layout of the writer's encrypted sections.
#pragma once

#include "base/kel_err.h"

#include <cstdio>
#include <optional>
#include <string>

// Unwraps in_path into out_path ("-" or NULL: standard input and output,
// never closed). key: "rsakey:" (any case) and the path of a PEM private
// key, which unseals the key carried in the document's DATA; 32
// hexadecimal digits when key_is_hex is non-zero; else a text (UTF-8, NULL
// as empty). Ciphers are tried in the order AES, RC4, none.
//   - A container: the wrapped bytes are written. A container of an empty
//     file (it carries USERDATA and its one encrypted section holds
//     nothing) gives 0 bytes.
//   - An ordinary data file: its plain XML text, CRYPTINFO removed and each
//     encrypted section replaced by its plain content.
// *userdata (when given) receives the document's USERDATA ("" when absent).
// With a key (hexadecimal, "rsakey:" or a non-empty text) a container that
// proves no key - cipher "none", or no CRYPTINFO at all - is refused with
// code 78 "%s: crypt key doesn't match", like a wrong key. A failure leaves
// an existing output file byte-identical (output to a file is written to a
// temporary next to it, mode 0600, and renamed on success). 0, or 1 after
// pushing messages (78 wrong key, 81 "rsakey:" without DATA).
int kel_xml2_decrypt2(const char *in_path, const char *out_path, const char *key, int key_is_hex,
                      unsigned extra_flags, std::string *userdata, int debug, kel_el_estack *st);

// kel_xml2_decrypt2 with extra parse flags 0.
int kel_xml2_decrypt(const char *in_path, const char *out_path, const char *key, int key_is_hex,
                     std::string *userdata, int debug, kel_el_estack *st);

// The 16-byte key sealed in the DATA attribute of the document on fp,
// unsealed with the PEM private key at privkey_path: its 32 hexadecimal
// digits; the bytes go to key_out when given. fp is rewound. nullopt after
// pushing messages: code 81 "%s: rsakey; XML ohne 'DATA' element" when the
// document has no DATA, "%s: kel_crypt_rsa_private_unseal() failed; '%s'"
// when the key does not unseal it.
std::optional<std::string> kel_xml2_decrypt_get_cryptkey_f(FILE *fp, const char *privkey_path,
                                                           unsigned char *key_out, int debug, kel_el_estack *st);

// The same for the file at path ("-" or NULL: standard input).
std::optional<std::string> kel_xml2_decrypt_get_cryptkey(const char *path, const char *privkey_path,
                                                         unsigned char *key_out, int debug, kel_el_estack *st);
