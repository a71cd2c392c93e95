// Cipher streams: RC4 (our own, OpenSSL 3 keeps it only in its legacy
// provider), AES-128-CBC through EVP, and "none", behind one operation table;
// key and vector generation from RAND_bytes; the hex form of keys.
// Not responsible for the file formats that carry the cipher text.
#include "base/kel_crypt_stream.h"

#include "base/kel_hex.h"
#include "base/kel_md5.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cassert>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>

namespace {

// One row per cipher. kel_crypt_stream_new uses the cipher number as the index into k_ciphers, so
// the row order must follow KEL_CRYPT_STREAM_RC4, _AES and _NONE (0, 1, 2).
struct cipher_ops {
    const char *name;
    void *(*f_new)();
    void (*f_free)(void *state);
    int (*f_init)(kel_crypt_stream *cs, const unsigned char *key, size_t len);
    int (*f_process)(kel_crypt_stream *cs, const unsigned char *in, size_t in_len, unsigned char *out,
                     size_t *out_len);
    const unsigned char *(*f_init_iv)(kel_crypt_stream *cs, const unsigned char *iv, size_t len);
};

// The program's own seed for the entropy pool: eleven characters and the
// terminator. Any fixed value serves; it is no secret and no key source.
const char k_sysdep_seed[12] = "ovK2pool-s1";
// Keeps the seed at the 12 bytes the header promises to kel_crypt_stream_keygen_add_seed_sysdep's
// callers.
static_assert(sizeof k_sysdep_seed == 12);

} // namespace

// state belongs to the stream and is freed through ops->f_free. md5p exists only with
// KEL_CRYPT_STREAM_FL_KEYGEN, and key only after an AES key set-up. stack is borrowed and receives
// every message of the stream.
struct kel_crypt_stream {
    void *state = nullptr;
    kel_md5_ctx *md5p = nullptr;
    int flags = 0;
    unsigned char *key = nullptr; // AES key copy, KEL_CRYPT_STREAM_KEYGEN_SIZE bytes
    const cipher_ops *ops = nullptr;
    int cipher = -1;
    kel_el_estack *stack = nullptr;
};

namespace {

// Room checks shared by the byte-for-byte ciphers.
int check_room(kel_crypt_stream *cs, const char *loc, size_t in_len, const size_t *out_len)
{
    if (!out_len) {
        kel_err_push(cs->stack, -1, "%s: dest buffer size must be passed", loc);
        return 1;
    }
    if (*out_len < in_len) {
        kel_err_push(cs->stack, -1, "%s: dest buffer size must be at least equal to source buffer (%ld/%ld)\n",
                     loc, static_cast<long>(*out_len), static_cast<long>(in_len));
        return 1;
    }
    return 0;
}

// ---- RC4 ----

struct rc4_state {
    // i and j carry over between process calls, so consecutive buffers continue one keystream.
    // keyed stays false until rc4_init, and processing is refused before that.
    uint32_t i = 0, j = 0;
    unsigned char s[256];
    bool keyed = false;
};

void *rc4_new()
{
    return new rc4_state;
}

void rc4_free(void *p)
{
    auto *s = static_cast<rc4_state *>(p);
    // The whole state, including the permutation s, is overwritten before it is deleted.
    OPENSSL_cleanse(s, sizeof *s);
    delete s;
}

int rc4_init(kel_crypt_stream *cs, const unsigned char *key, size_t len)
{
    auto *st = static_cast<rc4_state *>(cs->state);
    // The len check also keeps key[k % len] from dividing by zero.
    if (!key || len == 0) {
        kel_err_push(cs->stack, -1, "%s: NULL key", KEL_LOC);
        return 1;
    }
    for (int k = 0; k < 256; ++k)
        st->s[k] = static_cast<unsigned char>(k);
    unsigned j = 0;
    // The key repeats cyclically over the 256 steps; with a 16-byte key, step 17 uses key[1].
    for (unsigned k = 0; k < 256; ++k) {
        j = (j + st->s[k] + key[k % len]) & 0xff;
        std::swap(st->s[k], st->s[j]);
    }
    // Resetting i and j means a new key set-up restarts the keystream from its beginning.
    st->i = st->j = 0;
    st->keyed = true;
    return 0;
}

int rc4_process(kel_crypt_stream *cs, const unsigned char *in, size_t in_len, unsigned char *out,
                size_t *out_len)
{
    if (check_room(cs, KEL_LOC, in_len, out_len))
        return 1;
    auto *st = static_cast<rc4_state *>(cs->state);
    if (!st->keyed) {
        kel_err_push(cs->stack, -1, "%s: NULL key", KEL_LOC);
        return 1;
    }
    uint32_t i = st->i, j = st->j;
    unsigned char *s = st->s;
    // Encryption and decryption are the same XOR. in[k] is read before out[k] is written, so in
    // and out may be one buffer.
    for (size_t k = 0; k < in_len; ++k) {
        i = (i + 1) & 0xff;
        j = (j + s[i]) & 0xff;
        unsigned char t = s[i];
        s[i] = s[j];
        s[j] = t;
        out[k] = in[k] ^ s[(s[i] + s[j]) & 0xff];
    }
    st->i = i;
    st->j = j;
    *out_len = in_len;
    return 0;
}

// ---- none ----

void *none_new()
{
    // A dummy byte gives a non-null state, since kel_crypt_stream_new treats NULL from f_new as
    // failure.
    return new unsigned char(0);
}

void none_free(void *p)
{
    delete static_cast<unsigned char *>(p);
}

int none_init(kel_crypt_stream *, const unsigned char *, size_t)
{
    return 0;
}

int none_process(kel_crypt_stream *cs, const unsigned char *in, size_t in_len, unsigned char *out,
                 size_t *out_len)
{
    if (check_room(cs, KEL_LOC, in_len, out_len))
        return 1;
    // memmove, not memcpy, because the buffers may overlap.
    if (in_len && in != out)
        std::memmove(out, in, in_len);
    *out_len = in_len;
    return 0;
}

const unsigned char *no_iv(kel_crypt_stream *, const unsigned char *, size_t)
{
    return nullptr;
}

// ---- AES-128-CBC ----

struct aes_state {
    // ctx is created at the first key set-up after a vector. has_iv is set by aes_init_iv and
    // cleared at the end of a section. ready is true only after aes_init has run with both a key
    // and a vector.
    EVP_CIPHER_CTX *ctx = nullptr;
    unsigned char iv[KEL_CRYPT_STREAM_AES_BLOCK];
    bool has_iv = false;
    bool ready = false; // ctx prepared with the current key and vector
};

void *aes_new()
{
    return new aes_state;
}

void aes_free(void *p)
{
    auto *st = static_cast<aes_state *>(p);
    EVP_CIPHER_CTX_free(st->ctx);
    OPENSSL_cleanse(st, sizeof *st);
    delete st;
}

int aes_init(kel_crypt_stream *cs, const unsigned char *key, size_t len)
{
    auto *st = static_cast<aes_state *>(cs->state);
    if (key) {
        // kel_crypt_stream_init has already replaced shorter keys with a 16-byte MD5 digest, so
        // only longer keys reach this error; an 8-byte password passes, a 20-byte key fails.
        if (len != KEL_CRYPT_STREAM_KEYGEN_SIZE) {
            kel_err_push(cs->stack, -1, "%s: support only %d byte (%d bit) keys", KEL_LOC,
                         int(KEL_CRYPT_STREAM_KEYGEN_SIZE), int(KEL_CRYPT_STREAM_KEYGEN_SIZE * 8));
            return 1;
        }
        // The key buffer is allocated once and overwritten by later keys; kel_crypt_stream_free
        // wipes and frees it.
        if (!cs->key)
            cs->key = new unsigned char[KEL_CRYPT_STREAM_KEYGEN_SIZE];
        std::memcpy(cs->key, key, KEL_CRYPT_STREAM_KEYGEN_SIZE);
    } else if (!cs->key) {
        kel_err_push(cs->stack, -1, "%s: NULL key / NULL ctx", KEL_LOC);
        return 1;
    }
    // Cleared before the cipher is set up, so a failure below leaves the stream unready.
    st->ready = false;
    // Without a vector only the key is stored and 0 is returned unready, so the caller has to run
    // init_iv and then init again.
    if (!st->has_iv)
        return 0;
    if (!st->ctx)
        st->ctx = EVP_CIPHER_CTX_new();
    // The reset lets one ctx serve section after section. The direction comes from
    // KEL_CRYPT_STREAM_FL_ENCRYPT as given to kel_crypt_stream_new.
    if (!st->ctx || !EVP_CIPHER_CTX_reset(st->ctx) ||
        !EVP_CipherInit_ex(st->ctx, EVP_aes_128_cbc(), nullptr, cs->key, st->iv,
                           (cs->flags & KEL_CRYPT_STREAM_FL_ENCRYPT) ? 1 : 0)) {
        kel_err_push(cs->stack, -1, "%s: EVP_CipherInit_ex() fails", KEL_LOC);
        // Drops OpenSSL's queued entries so that they do not appear in later messages.
        ERR_clear_error();
        return 1;
    }
    st->ready = true;
    return 0;
}

const unsigned char *aes_init_iv(kel_crypt_stream *cs, const unsigned char *iv, size_t len)
{
    auto *st = static_cast<aes_state *>(cs->state);
    // Any vector call, even a failing one, unreadies the stream until the next key set-up.
    st->ready = false;
    st->has_iv = false;
    if (iv) {
        if (len != KEL_CRYPT_STREAM_AES_BLOCK) {
            kel_err_push(cs->stack, -1, "%s: IV len must be %d", KEL_LOC, int(KEL_CRYPT_STREAM_AES_BLOCK));
            return nullptr;
        }
        std::memcpy(st->iv, iv, KEL_CRYPT_STREAM_AES_BLOCK);
    } else if (RAND_bytes(st->iv, KEL_CRYPT_STREAM_AES_BLOCK) != 1) {
        kel_err_push(cs->stack, -1, "%s: RAND_bytes() fails: %s", KEL_LOC, kel_crypt_openssl_error_text().c_str());
        return nullptr;
    }
    st->has_iv = true;
    // Returns the stream's own copy, which is wiped at the end of the section.
    return st->iv;
}

int aes_process(kel_crypt_stream *cs, const unsigned char *in, size_t in_len, unsigned char *out,
                size_t *out_len)
{
    auto *st = static_cast<aes_state *>(cs->state);
    if (!st->ready) {
        kel_err_push(cs->stack, -1, "%s: out of sync (%p/%p)", KEL_LOC,
                     st->has_iv ? static_cast<void *>(st->iv) : nullptr, static_cast<void *>(st->ctx));
        return 1;
    }
    if (!out_len) {
        kel_err_push(cs->stack, -1, "%s: dest buffer size must be passed", KEL_LOC);
        return 1;
    }
    // The update can emit buffered bytes from earlier calls along with the new ones, so one block
    // of slack is required. With in_len 100, room must be at least 116; ending a section needs 16.
    size_t need = (in ? in_len : 0) + KEL_CRYPT_STREAM_AES_BLOCK;
    if (*out_len < need) {
        kel_err_push(cs->stack, -1, "%s: dest buffer size must be at least %ld bytes (%ld)", KEL_LOC,
                     static_cast<long>(need), static_cast<long>(*out_len));
        return 1;
    }
    // A NULL in ends the section. Encryption writes the padded last block; decryption checks and
    // strips the padding, and bad padding fails here.
    if (!in) {
        int n = 0;
        int ok = EVP_CipherFinal_ex(st->ctx, out, &n);
        // The section is over either way; the next one needs a new vector.
        st->ready = false;
        st->has_iv = false;
        OPENSSL_cleanse(st->iv, sizeof st->iv);
        if (!ok) {
            kel_err_push(cs->stack, -1, "%s: EVP_CipherFinal_ex() fails", KEL_LOC);
            ERR_clear_error();
            *out_len = 0;
            return 1;
        }
        *out_len = static_cast<size_t>(n);
        return 0;
    }
    size_t done = 0;
    size_t pos = 0;
    while (pos < in_len) {
        // EVP takes int lengths; large buffers go in slices.
        int piece = static_cast<int>(std::min<size_t>(in_len - pos, INT_MAX / 2));
        int n = 0;
        if (!EVP_CipherUpdate(st->ctx, out + done, &n, in + pos, piece)) {
            kel_err_push(cs->stack, -1, "%s: EVP_CipherUpdate() fails", KEL_LOC);
            ERR_clear_error();
            *out_len = 0;
            return 1;
        }
        // done advances out past each slice's output, which can differ from the slice length by
        // the buffered block.
        done += static_cast<size_t>(n);
        pos += static_cast<size_t>(piece);
    }
    *out_len = done;
    return 0;
}

const cipher_ops k_ciphers[] = {
    {"rc4", rc4_new, rc4_free, rc4_init, rc4_process, no_iv},
    {"aes", aes_new, aes_free, aes_init, aes_process, aes_init_iv},
    {"none", none_new, none_free, none_init, none_process, no_iv},
};

} // namespace

kel_crypt_stream *kel_crypt_stream_new(int cipher, int flags, kel_el_estack *st)
{
    // The stack is required because every later message of the stream goes there.
    assert(st);
    if (cipher < 0 || cipher >= int(std::size(k_ciphers))) {
        kel_err_push(st, -1, "%s: unknown cypher %d", KEL_LOC, cipher);
        return nullptr;
    }
    // Held in kel_crypt_stream_ptr so every early return frees the state and the pool through
    // kel_crypt_stream_free.
    kel_crypt_stream_ptr cs(new kel_crypt_stream());
    cs->cipher = cipher;
    cs->stack = st;
    cs->ops = &k_ciphers[cipher];
    cs->state = cs->ops->f_new();
    if (!cs->state) {
        kel_err_push(st, -1, "%s: f_new fails", KEL_LOC);
        return nullptr;
    }
    cs->flags = flags;
    // The pool is seeded with the time, the stream's own bytes, the cipher name and the fixed
    // seed.
    if (flags & KEL_CRYPT_STREAM_FL_KEYGEN) {
        cs->md5p = kel_md5_new();
        std::time_t now = std::time(nullptr);
        if (now == static_cast<std::time_t>(-1)) {
            kel_err_push(st, -1, "%s: %s", KEL_LOC, kel_errno_text("time()").c_str());
            return nullptr;
        }
        int64_t t = now;
        kel_md5_update(cs->md5p, &t, sizeof t);
        // Hashing the record's bytes mixes in its pointers and flags, which differ from stream to
        // stream.
        kel_md5_update(cs->md5p, cs.get(), sizeof *cs);
        kel_md5_update(cs->md5p, cs->ops->name, std::strlen(cs->ops->name));
        if (kel_crypt_stream_keygen_add_seed_sysdep(cs.get(), st) != 0) {
            kel_err_push(st, -1, "%s: kel_crypt_stream_keygen_add_seed_sysdep() fails", KEL_LOC);
            return nullptr;
        }
    }
    return cs.release();
}

void kel_crypt_stream_free(kel_crypt_stream *cs)
{
    if (!cs)
        return;
    if (cs->state)
        cs->ops->f_free(cs->state);
    kel_md5_free(cs->md5p);
    if (cs->key) {
        OPENSSL_cleanse(cs->key, KEL_CRYPT_STREAM_KEYGEN_SIZE);
        delete[] cs->key;
    }
    delete cs;
}

int kel_crypt_stream_init(kel_crypt_stream *cs, const void *key, size_t len)
{
    const auto *k = static_cast<const unsigned char *>(key);
    // Keys shorter than 16 bytes are treated as passwords: MD5 turns, for example, an 8-byte
    // password into a 16-byte key. Keys of 16 bytes or more pass unchanged.
    if (k && len < KEL_CRYPT_STREAM_KEYGEN_SIZE) {
        unsigned char digest[KEL_MD5_DIGESTSIZE];
        kel_md5_ctx ctx;
        kel_md5_init(&ctx);
        kel_md5_update(&ctx, k, len);
        kel_md5_final(digest, &ctx);
        int rc = cs->ops->f_init(cs, digest, sizeof digest);
        OPENSSL_cleanse(digest, sizeof digest);
        return rc;
    }
    // A NULL key reaches f_init unchanged, which AES uses to reuse its stored key.
    return cs->ops->f_init(cs, k, len);
}

const unsigned char *kel_crypt_stream_init_iv(kel_crypt_stream *cs, const void *iv, size_t len)
{
    return cs->ops->f_init_iv(cs, static_cast<const unsigned char *>(iv), len);
}

int kel_crypt_stream_process(kel_crypt_stream *cs, const void *in, size_t in_len, void *out, size_t *out_len)
{
    int rc = cs->ops->f_process(cs, static_cast<const unsigned char *>(in), in_len,
                                static_cast<unsigned char *>(out), out_len);
    // Only successful output is added to the pool, since *out_len is meaningful only then.
    if (rc == 0 && cs->md5p)
        kel_md5_update(cs->md5p, out, *out_len);
    return rc;
}

const unsigned char *kel_crypt_stream_key(const kel_crypt_stream *cs)
{
    return cs->cipher == KEL_CRYPT_STREAM_AES ? cs->key : nullptr;
}

const char *kel_crypt_stream_name(const kel_crypt_stream *cs)
{
    return cs->ops->name;
}

int kel_crypt_stream_cipher(const kel_crypt_stream *cs)
{
    return cs->cipher;
}

void kel_crypt_stream_keygen_add(kel_crypt_stream *cs, const void *bytes, size_t len)
{
    if (cs->md5p)
        kel_md5_update(cs->md5p, bytes, len);
}

// The stack is unused, and the call always returns 0.
int kel_crypt_stream_keygen_add_seed_sysdep(kel_crypt_stream *cs, kel_el_estack *)
{
    kel_crypt_stream_keygen_add(cs, k_sysdep_seed, sizeof k_sysdep_seed);
    return 0;
}

int kel_crypt_stream_keygen(kel_crypt_stream *cs, unsigned char key[KEL_CRYPT_STREAM_KEYGEN_SIZE])
{
    assert(cs->md5p);
    // The pool is kept for its callers, but keys come from the system's
    // generator: a pool of time and constants alone can be searched.
    unsigned char digest[KEL_MD5_DIGESTSIZE];
    // The digest is finalised and the pool restarted from it, so the pool carries over. RAND_add
    // with entropy 0.0 mixes the digest in without crediting any entropy.
    kel_md5_final(digest, cs->md5p);
    kel_md5_init(cs->md5p);
    kel_md5_update(cs->md5p, digest, sizeof digest);
    RAND_add(digest, sizeof digest, 0.0);
    OPENSSL_cleanse(digest, sizeof digest);
    if (RAND_bytes(key, KEL_CRYPT_STREAM_KEYGEN_SIZE) != 1) {
        kel_err_push(cs->stack, -1, "%s: RAND_bytes() fails: %s", KEL_LOC, kel_crypt_openssl_error_text().c_str());
        return 1;
    }
    return 0;
}

std::string kel_crypt_stream_key2ascii(const unsigned char key[KEL_CRYPT_STREAM_KEYGEN_SIZE])
{
    return kel_hex_lower(key, KEL_CRYPT_STREAM_KEYGEN_SIZE);
}

std::optional<std::vector<unsigned char>> kel_crypt_stream_keygen_ascii2key(std::string_view text,
                                                                            kel_el_estack *st)
{
    assert(st);
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::vector<unsigned char> key(KEL_CRYPT_STREAM_KEYGEN_SIZE);
    // The length is checked first, and the loop stops at the first non-hex digit; for example "0A"
    // gives the byte 0x0A.
    bool ok = text.size() == 2 * KEL_CRYPT_STREAM_KEYGEN_SIZE;
    for (size_t i = 0; ok && i < key.size(); ++i) {
        int hi = nibble(text[2 * i]), lo = nibble(text[2 * i + 1]);
        ok = hi >= 0 && lo >= 0;
        key[i] = static_cast<unsigned char>(hi << 4 | lo);
    }
    if (!ok) {
        // Wipes the partly filled key before reporting.
        OPENSSL_cleanse(key.data(), key.size());
        kel_err_push(st, -1, "%s: not a valid ascii key", KEL_LOC);
        return std::nullopt;
    }
    return key;
}

std::string kel_crypt_openssl_error_text()
{
    std::string text;
    char buf[256];
    // ERR_get_error removes entries oldest first and returns 0 once the queue is empty, which ends
    // the loop.
    while (unsigned long e = ERR_get_error()) {
        ERR_error_string_n(e, buf, sizeof buf);
        if (!text.empty())
            text += "; ";
        text += buf;
    }
    return text.empty() ? "unknown error" : text;
}
