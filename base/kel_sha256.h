// SHA-256 through OpenSSL's EVP digest interface: the hash behind the MAC
// that the XML layer appends to encrypted files.
// Not a MAC by itself: keying and encryption of the digest live in xml/.
#pragma once

#include "base/kel_err.h"

#include <cstddef>
#include <memory>

enum : int { KEL_SHA256_DIGESTSIZE = 32 };

struct kel_sha256; // opaque: the EVP context and the stack given at creation

// New context ready for data, or NULL after pushing
// "%s: EVP_MD_CTX_create() fails" or "%s: EVP_DigestInit_ex() fails".
// The stack is borrowed and receives the failures of later calls too.
kel_sha256 *kel_sha256_new(kel_el_estack *st);
// Adds len bytes. 0, or 1 after pushing "%s: EVP_DigestUpdate() fails".
int kel_sha256_update(kel_sha256 *sha, const void *data, size_t len);
// Writes the 32-byte digest (and its length to *len when given). 0, or 1
// after pushing "%s: EVP_DigestFinal_ex() fails". The context is finished:
// further updates fail.
int kel_sha256_final(kel_sha256 *sha, unsigned char digest[KEL_SHA256_DIGESTSIZE], unsigned int *len);
// Frees the context; NULL is ignored.
void kel_sha256_free(kel_sha256 *sha);

struct kel_sha256_deleter {
    void operator()(kel_sha256 *sha) const { kel_sha256_free(sha); }
};
using kel_sha256_ptr = std::unique_ptr<kel_sha256, kel_sha256_deleter>;

// Debug aid: "<location>: " and the 32 bytes in hex, then a line feed, to stderr.
void kel_sha256_dbg(const unsigned char digest[KEL_SHA256_DIGESTSIZE]);
