// RSA sealing of file keys: a 16-byte key is encrypted with a recipient's
// PEM public key (OAEP, OpenSSL's defaults SHA-1/MGF1-SHA-1, so sealed keys
// stay compatible) and unsealed with the matching private key.
// Not for bulk data and not a key store: key files are read, never written.
#pragma once

#include "base/kel_err.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

enum : int { KEL_CRYPT_RSA_PRIVATE = 1, KEL_CRYPT_RSA_PUBLIC = 2 };

// The operation's record, filled by the caller. in_len and out_len of the
// old record are in.size() and out.size(). Destroying the record or
// kel_crypt_rsa_free wipes in and out.
struct kel_crypt_rsa {
    std::string key_file;           // path of a PEM key file
    int key_type = 0;               // KEL_CRYPT_RSA_PRIVATE or KEL_CRYPT_RSA_PUBLIC
    std::vector<unsigned char> in;  // input bytes
    std::vector<unsigned char> out; // output bytes, set by the operation

    kel_crypt_rsa() = default;
    kel_crypt_rsa(const kel_crypt_rsa &) = default;
    kel_crypt_rsa &operator=(const kel_crypt_rsa &) = default;
    ~kel_crypt_rsa();
};

// Encrypts in with the key of key_file (public key for KEL_CRYPT_RSA_PUBLIC,
// else a private key, which holds the public part) into out, whose size is
// the key's size in bytes. key_file and key_type are required (asserted).
// Returns 0, or 1 after pushing: "%s: container.in is empty",
// "%s: Failed to open RSA key file: %s", "%s: Failed to read %s key: %s",
// "%s: Loading RSA key failed", "%s: Failed to allocate memory: %s",
// "%s: Failed to encrypt byte stream: %s"; out is empty then.
int kel_crypt_rsa_public_seal(kel_crypt_rsa *rsa, kel_el_estack *st);

// Decrypts in with the private key of key_file into out (the plain bytes).
// Same requirements and key messages as sealing; a public key file fails
// with "%s: Failed to read private key: %s", then "%s: Loading RSA key
// failed". A wrong key or damaged input pushes "%s: Failed to decrypt byte
// stream: %s". Returns 0, or 1 with out empty.
int kel_crypt_rsa_private_unseal(kel_crypt_rsa *rsa, kel_el_estack *st);

// Wipes and empties key_file, in and out; the record stays the caller's.
void kel_crypt_rsa_free(kel_crypt_rsa *rsa);

// The Base64 text of out.
std::string kel_crypt_rsa_container_to_base64(const kel_crypt_rsa *rsa, kel_el_estack *st);
// New record whose in holds the decoded text; NULL after pushing the
// decoder's message and "%s: kel_base64_decode() fails" for invalid Base64.
std::unique_ptr<kel_crypt_rsa> kel_crypt_rsa_base64_to_container(std::string_view text, kel_el_estack *st);
// The bytes in lower-case hexadecimal.
std::string kel_crypt_rsa_hex(const void *bytes, size_t len);
