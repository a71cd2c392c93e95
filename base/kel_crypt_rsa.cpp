// RSA-OAEP sealing and unsealing of short keys with PEM key files, through
// OpenSSL 3's EVP_PKEY interface. Not for signatures or key generation.
#include "base/kel_crypt_rsa.h"

#include "base/kel_base64.h"
#include "base/kel_crypt_stream.h"
#include "base/kel_hex.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cassert>
#include <cstdio>

namespace {

// Deleter objects let pkey_ptr and pkey_ctx_ptr free the key and the context on every early return
// of load_key and rsa_run.
struct pkey_deleter {
    void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
using pkey_ptr = std::unique_ptr<EVP_PKEY, pkey_deleter>;

struct pkey_ctx_deleter {
    void operator()(EVP_PKEY_CTX *c) const { EVP_PKEY_CTX_free(c); }
};
using pkey_ctx_ptr = std::unique_ptr<EVP_PKEY_CTX, pkey_ctx_deleter>;

// Key files carry no pass phrase; never prompt on a terminal.
int no_passphrase(char *, int, int, void *)
{
    // As a PEM pass-phrase callback, returning a length of 0 makes any encrypted PEM fail to read
    // instead of asking for a phrase on the terminal.
    return 0;
}

// OPENSSL_cleanse overwrites the bytes before clear, because clear alone leaves them in the freed
// capacity. The empty check skips the cleanse for a vector that holds nothing.
void wipe(std::vector<unsigned char> &v)
{
    if (!v.empty())
        OPENSSL_cleanse(v.data(), v.size());
    v.clear();
}

// The type picks the reader: PEM_read_PUBKEY for KEL_CRYPT_RSA_PUBLIC, PEM_read_PrivateKey for
// anything else. Returns NULL after one pushed message, and rsa_run then adds "Loading RSA key
// failed" above it.
pkey_ptr load_key(const std::string &file, int type, kel_el_estack *st)
{
    FILE *fp = std::fopen(file.c_str(), "rb");
    if (!fp) {
        kel_err_push(st, -1, "%s: Failed to open RSA key file: %s", KEL_LOC, kel_errno_text("fopen()").c_str());
        return nullptr;
    }
    const char *what = type == KEL_CRYPT_RSA_PUBLIC ? "public" : "private";
    // Clearing the queue first means the error text pushed after a failed read holds only this
    // read's entries.
    ERR_clear_error();
    pkey_ptr key(type == KEL_CRYPT_RSA_PUBLIC ? PEM_read_PUBKEY(fp, nullptr, no_passphrase, nullptr)
                                              : PEM_read_PrivateKey(fp, nullptr, no_passphrase, nullptr));
    // The file is closed before the result is checked, so every path closes it exactly once.
    std::fclose(fp);
    if (!key) {
        kel_err_push(st, -1, "%s: Failed to read %s key: %s", KEL_LOC, what, kel_crypt_openssl_error_text().c_str());
        return nullptr;
    }
    // A valid PEM key of another algorithm reads without error, so it is rejected here; the OAEP
    // padding set in rsa_run applies only to RSA keys.
    if (!EVP_PKEY_is_a(key.get(), "RSA")) {
        kel_err_push(st, -1, "%s: Failed to read %s key: %s", KEL_LOC, what, "not an RSA key");
        return nullptr;
    }
    return key;
}

// Shared frame of both directions: load the key, set OAEP, run the
// operation into out. decrypt selects the direction and its messages.
int rsa_run(kel_crypt_rsa *rsa, bool decrypt, kel_el_estack *st)
{
    assert(!rsa->key_file.empty() && rsa->key_type != 0);
    // Emptying out first means every later failure return leaves out empty, as the header
    // promises.
    wipe(rsa->out);
    if (rsa->in.empty()) {
        kel_err_push(st, -1, "%s: container.in is empty", KEL_LOC);
        return 1;
    }
    // Unsealing always reads a private key whatever key_type says. Sealing with
    // KEL_CRYPT_RSA_PRIVATE reads a private key, whose public part then encrypts.
    pkey_ptr key = load_key(rsa->key_file, decrypt ? KEL_CRYPT_RSA_PRIVATE : rsa->key_type, st);
    if (!key) {
        kel_err_push(st, -1, "%s: Loading RSA key failed", KEL_LOC);
        return 1;
    }
    pkey_ctx_ptr ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
    if (!ctx) {
        kel_err_push(st, -1, "%s: Failed to allocate memory: %s", KEL_LOC, kel_crypt_openssl_error_text().c_str());
        return 1;
    }
    // The key size in bytes bounds the output both ways, for example 256 for a 2048-bit key.
    // Decryption then lowers len to the plain length, for example 16 for a file key.
    size_t len = static_cast<size_t>(EVP_PKEY_get_size(key.get()));
    rsa->out.resize(len);
    // The && chain stops at the first failing step. The padding can only be set after the init
    // call, and OAEP's digests stay at OpenSSL's defaults.
    int ok = (decrypt ? EVP_PKEY_decrypt_init(ctx.get()) : EVP_PKEY_encrypt_init(ctx.get())) > 0 &&
             EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) > 0 &&
             (decrypt ? EVP_PKEY_decrypt(ctx.get(), rsa->out.data(), &len, rsa->in.data(), rsa->in.size())
                      : EVP_PKEY_encrypt(ctx.get(), rsa->out.data(), &len, rsa->in.data(), rsa->in.size())) > 0;
    if (!ok) {
        wipe(rsa->out);
        kel_err_push(st, -1, decrypt ? "%s: Failed to decrypt byte stream: %s" : "%s: Failed to encrypt byte stream: %s",
                     KEL_LOC, kel_crypt_openssl_error_text().c_str());
        return 1;
    }
    // Shrinks out from the key size to the length OpenSSL reported.
    rsa->out.resize(len);
    return 0;
}

} // namespace

kel_crypt_rsa::~kel_crypt_rsa()
{
    wipe(in);
    wipe(out);
}

int kel_crypt_rsa_public_seal(kel_crypt_rsa *rsa, kel_el_estack *st)
{
    return rsa_run(rsa, false, st);
}

int kel_crypt_rsa_private_unseal(kel_crypt_rsa *rsa, kel_el_estack *st)
{
    return rsa_run(rsa, true, st);
}

void kel_crypt_rsa_free(kel_crypt_rsa *rsa)
{
    // key_type is left as it is; only the path and the byte buffers are cleared.
    rsa->key_file.clear();
    wipe(rsa->in);
    wipe(rsa->out);
}

// Encodes out, the result of sealing, not in. The stack parameter is unused.
std::string kel_crypt_rsa_container_to_base64(const kel_crypt_rsa *rsa, kel_el_estack *)
{
    return kel_base64_encode(rsa->out.data(), rsa->out.size());
}

std::unique_ptr<kel_crypt_rsa> kel_crypt_rsa_base64_to_container(std::string_view text, kel_el_estack *st)
{
    auto bytes = kel_base64_decode(text, st);
    if (!bytes) {
        kel_err_push(st, -1, "%s: kel_base64_decode() fails", KEL_LOC);
        return nullptr;
    }
    auto rsa = std::make_unique<kel_crypt_rsa>();
    // The decoded bytes are copied into the new record's in, ready for
    // kel_crypt_rsa_private_unseal, and the decoder's buffer is wiped.
    rsa->in.assign(bytes->begin(), bytes->end());
    OPENSSL_cleanse(bytes->data(), bytes->size());
    return rsa;
}

std::string kel_crypt_rsa_hex(const void *bytes, size_t len)
{
    return kel_hex_lower(bytes, len);
}
