// MD5 (RFC 1321): turns short passwords into 16-byte cipher keys, gathers
// entropy for the cipher streams and checks downloaded files and backups.
// Not for anything that needs collision resistance: use SHA-256 there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

enum : int { KEL_MD5_DIGESTSIZE = 16 };

// The RFC 1321 context: state words, 64-bit bit count (low word first) and
// the partial input block.
struct kel_md5_ctx {
    uint32_t state[4];
    uint32_t count[2];
    unsigned char buffer[64];
};

// New context, initialised. Free with kel_md5_free (or hold in kel_md5_ptr).
kel_md5_ctx *kel_md5_new();
// (Re)starts a digest.
void kel_md5_init(kel_md5_ctx *ctx);
// Adds len bytes; any length, any number of calls.
void kel_md5_update(kel_md5_ctx *ctx, const void *data, size_t len);
// Writes the 16-byte digest, then sets every byte of the context to zero:
// call kel_md5_init before using the context again.
void kel_md5_final(unsigned char digest[KEL_MD5_DIGESTSIZE], kel_md5_ctx *ctx);
// Zeroes and frees the context; NULL is ignored.
void kel_md5_free(kel_md5_ctx *ctx);

struct kel_md5_deleter {
    void operator()(kel_md5_ctx *ctx) const { kel_md5_free(ctx); }
};
using kel_md5_ptr = std::unique_ptr<kel_md5_ctx, kel_md5_deleter>;

// MD5 of the text's bytes (no terminator) as 32 lower-case hex digits.
std::string kel_md5_hex_str(std::string_view text);
