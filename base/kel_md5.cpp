// MD5 message digest after RFC 1321, kept in the program so that the context
// layout and the zeroing on final are ours. Not used for new integrity
// checks; those take SHA-256.
#include "base/kel_md5.h"

#include "base/kel_hex.h"

#include <openssl/crypto.h>

#include <cstring>

namespace {

// n must be from 1 to 31, because n of 0 would shift right by 32, which is undefined; the table S
// holds only values from 4 to 23.
inline uint32_t rotl(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

// Reads the bytes least significant first, whatever the host's byte order; the bytes 01 02 03 04
// give 0x04030201.
inline uint32_t load_le32(const unsigned char *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void store_le32(unsigned char *p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// Per-round shift amounts and the sine-derived constants T[1..64].
const int S[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                   5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                   4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                   6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

const uint32_t T[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Mixes one 64-byte block into the four-word state in 64 steps, four rounds of 16, each round with
// its own function f and word order g; the result is added to the state, not put in its place.
void transform(uint32_t state[4], const unsigned char block[64])
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = load_le32(block + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        switch (i / 16) {
        case 0: f = (b & c) | (~b & d); g = i; break;
        // In round two, step 17 takes word (5 * 17 + 1) % 16 = 6.
        case 1: f = (b & d) | (c & ~d); g = (5 * i + 1) % 16; break;
        case 2: f = b ^ c ^ d; g = (3 * i + 5) % 16; break;
        default: f = c ^ (b | ~d); g = (7 * i) % 16; break;
        }
        // Moves the registers along: the old d becomes the new a, and only b takes the mixed
        // value.
        uint32_t tmp = d;
        d = c;
        c = b;
        b = b + rotl(a + f + T[i] + x[g], S[i]);
        a = tmp;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    // Wipes the copied message words from the stack.
    OPENSSL_cleanse(x, sizeof x);
}

} // namespace

// A context made here is released with kel_md5_free.
kel_md5_ctx *kel_md5_new()
{
    auto *ctx = new kel_md5_ctx;
    kel_md5_init(ctx);
    return ctx;
}

void kel_md5_init(kel_md5_ctx *ctx)
{
    // count is the message length in bits, low word first.
    ctx->count[0] = ctx->count[1] = 0;
    ctx->state[0] = 0x67452301;
    ctx->state[1] = 0xefcdab89;
    ctx->state[2] = 0x98badcfe;
    ctx->state[3] = 0x10325476;
    std::memset(ctx->buffer, 0, sizeof ctx->buffer);
}

void kel_md5_update(kel_md5_ctx *ctx, const void *data, size_t len)
{
    const auto *in = static_cast<const unsigned char *>(data);
    // The bytes already waiting in buffer are the bit count / 8, modulo 64; after 100 bytes, 800
    // >> 3 = 100 and 100 & 0x3f = 36.
    size_t have = (ctx->count[0] >> 3) & 0x3f;
    // Adds the new length as one 64-bit sum, so a carry out of the low word reaches the high word.
    uint64_t bits = (uint64_t(ctx->count[1]) << 32 | ctx->count[0]) + (uint64_t(len) << 3);
    ctx->count[0] = static_cast<uint32_t>(bits);
    ctx->count[1] = static_cast<uint32_t>(bits >> 32);

    if (have) {
        size_t take = 64 - have;
        // Too little to fill the block, so it waits in the buffer for more input.
        if (len < take) {
            std::memcpy(ctx->buffer + have, in, len);
            return;
        }
        std::memcpy(ctx->buffer + have, in, take);
        transform(ctx->state, ctx->buffer);
        in += take;
        len -= take;
    }
    // Whole blocks are hashed straight from the input; the tail of fewer than 64 bytes is kept for
    // later.
    for (; len >= 64; in += 64, len -= 64)
        transform(ctx->state, in);
    if (len)
        std::memcpy(ctx->buffer, in, len);
}

void kel_md5_final(unsigned char digest[KEL_MD5_DIGESTSIZE], kel_md5_ctx *ctx)
{
    // Takes the length before padding, because the padding updates change count.
    unsigned char bits[8];
    store_le32(bits, ctx->count[0]);
    store_le32(bits + 4, ctx->count[1]);
    static const unsigned char padding[64] = {0x80};
    size_t have = (ctx->count[0] >> 3) & 0x3f;
    // Pads up to 56 bytes into a block, leaving 8 for the length; with 36 waiting, pad is 20; with
    // 60, pad is 60, reaching byte 56 of the next block. pad is never 0.
    size_t pad = have < 56 ? 56 - have : 120 - have;
    kel_md5_update(ctx, padding, pad);
    kel_md5_update(ctx, bits, 8);
    for (int i = 0; i < 4; ++i)
        store_le32(digest + 4 * i, ctx->state[i]);
    // The whole context is wiped, so it needs kel_md5_init before it is used again.
    OPENSSL_cleanse(ctx, sizeof *ctx);
}

void kel_md5_free(kel_md5_ctx *ctx)
{
    if (!ctx)
        return;
    OPENSSL_cleanse(ctx, sizeof *ctx);
    delete ctx;
}

std::string kel_md5_hex_str(std::string_view text)
{
    // A context on the stack, with the binary digest wiped once the hex text is made.
    kel_md5_ctx ctx;
    kel_md5_init(&ctx);
    kel_md5_update(&ctx, text.data(), text.size());
    unsigned char digest[KEL_MD5_DIGESTSIZE];
    kel_md5_final(digest, &ctx);
    std::string hex = kel_hex_lower(digest, sizeof digest);
    OPENSSL_cleanse(digest, sizeof digest);
    return hex;
}
