// SHA-256 over OpenSSL's EVP digests. Nothing else: no HMAC, no other hashes.
#include "base/kel_sha256.h"

#include "base/kel_hex.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <cstdio>

// Holds the EVP context, the stack that this and every later call pushes failures onto, and
// whether the digest was already taken out.
struct kel_sha256 {
    EVP_MD_CTX *ctx = nullptr;
    kel_el_estack *stack = nullptr;
    bool finished = false;
};

kel_sha256 *kel_sha256_new(kel_el_estack *st)
{
    // Owned through kel_sha256_ptr until returned, so either failure below frees the context on
    // the way out.
    kel_sha256_ptr sha(new kel_sha256);
    sha->stack = st;
    sha->ctx = EVP_MD_CTX_new();
    if (!sha->ctx) {
        kel_err_push(st, -1, "%s: EVP_MD_CTX_create() fails", KEL_LOC);
        return nullptr;
    }
    if (!EVP_DigestInit_ex(sha->ctx, EVP_sha256(), nullptr)) {
        // Clears OpenSSL's error queue for this thread so the failure does not linger into later
        // OpenSSL calls.
        ERR_clear_error();
        kel_err_push(st, -1, "%s: EVP_DigestInit_ex() fails", KEL_LOC);
        return nullptr;
    }
    return sha.release();
}

int kel_sha256_update(kel_sha256 *sha, const void *data, size_t len)
{
    // A finished context is refused before EVP sees it, so no data is added after final.
    if (sha->finished || !EVP_DigestUpdate(sha->ctx, data, len)) {
        ERR_clear_error();
        kel_err_push(sha->stack, -1, "%s: EVP_DigestUpdate() fails", KEL_LOC);
        return 1;
    }
    return 0;
}

int kel_sha256_final(kel_sha256 *sha, unsigned char digest[KEL_SHA256_DIGESTSIZE], unsigned int *len)
{
    unsigned int n = 0;
    if (sha->finished || !EVP_DigestFinal_ex(sha->ctx, digest, &n)) {
        ERR_clear_error();
        kel_err_push(sha->stack, -1, "%s: EVP_DigestFinal_ex() fails", KEL_LOC);
        return 1;
    }
    // Set only on success: after a failed final, a retry still reaches EVP.
    sha->finished = true;
    if (len)
        *len = n;
    return 0;
}

void kel_sha256_free(kel_sha256 *sha)
{
    if (!sha)
        return;
    EVP_MD_CTX_free(sha->ctx);
    delete sha;
}

void kel_sha256_dbg(const unsigned char digest[KEL_SHA256_DIGESTSIZE])
{
    std::fprintf(stderr, "%s: %s\n", KEL_LOC, kel_hex_lower(digest, KEL_SHA256_DIGESTSIZE).c_str());
}
