// The cipher stream: the one encryption object of the program. A caller picks
// RC4, AES-128-CBC or "none" by number, sets a key (and for AES a vector) and
// pushes buffers through it; also key generation and the hex form of keys.
// Not a general crypto API: no other ciphers, no authentication (the MAC is
// built by the XML layer from SHA-256).
#pragma once

#include "base/kel_err.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum : int {
    KEL_CRYPT_STREAM_RC4 = 0,
    KEL_CRYPT_STREAM_AES = 1,
    KEL_CRYPT_STREAM_NONE = 2,
};

enum : int {
    KEL_CRYPT_STREAM_FL_KEYGEN = 1,  // keep an entropy pool (needed by kel_crypt_stream_keygen)
    KEL_CRYPT_STREAM_FL_ENCRYPT = 2, // AES: encrypt; without it AES decrypts
};

enum : int {
    KEL_CRYPT_STREAM_KEYGEN_SIZE = 16, // bytes of a generated key, of an AES key and vector
    KEL_CRYPT_STREAM_AES_BLOCK = 16,
};

struct kel_crypt_stream; // opaque

// New stream of the cipher (0 RC4, 1 AES, 2 none) with the flags above. The
// stack is required, borrowed, and receives every later failure of the
// stream. Returns NULL after pushing "%s: unknown cypher %d" or
// "%s: f_new fails"; nothing stays allocated then.
kel_crypt_stream *kel_crypt_stream_new(int cipher, int flags, kel_el_estack *st);
// Frees the stream and wipes its key material; NULL is ignored.
void kel_crypt_stream_free(kel_crypt_stream *cs);

struct kel_crypt_stream_deleter {
    void operator()(kel_crypt_stream *cs) const { kel_crypt_stream_free(cs); }
};
using kel_crypt_stream_ptr = std::unique_ptr<kel_crypt_stream, kel_crypt_stream_deleter>;

// Key set-up. A key shorter than 16 bytes (a password) is replaced by its
// MD5 digest; other keys are passed on as they are. key NULL (len ignored)
// repeats the set-up with the stored key: AES uses this after a new vector.
//   RC4: any key length; NULL pushes "%s: NULL key".
//   AES: exactly 16 bytes, else "%s: support only %d byte (%d bit) keys";
//        without a vector yet only the key is stored; with one the cipher is
//        made ready for a section.
//   none: ignores the key.
// Returns 0, or 1 after pushing onto the stream's stack.
int kel_crypt_stream_init(kel_crypt_stream *cs, const void *key, size_t len);

// AES: sets the 16-byte vector for the next section (iv NULL: 16 random
// bytes from RAND_bytes) and returns the stream's copy, valid until the
// next vector, the end of the section or the stream's free. A key set-up
// must follow before processing. len != 16 pushes "%s: IV len must be %d".
// RC4 and none have no vector: NULL without a message.
const unsigned char *kel_crypt_stream_init_iv(kel_crypt_stream *cs, const void *iv, size_t len);

// Runs the cipher over in_len bytes of in into out. *out_len is the room in
// out on entry and the number of bytes written on return.
//   RC4, none: room must be >= in_len; in and out may be the same buffer.
//   AES: room must be >= in_len + 16; in NULL ends the section: the last
//        block with its padding is written (room >= 16) and the vector is
//        dropped, so the next section needs init_iv and init again.
//        Processing without a ready section pushes "%s: out of sync (%p/%p)".
// out_len NULL pushes "%s: dest buffer size must be passed"; too little
// room pushes "%s: dest buffer size must be at least equal to source
// buffer (%ld/%ld)\n" (RC4, none) or "...at least %ld bytes..." (AES).
// With an entropy pool the written bytes are added to it.
// Returns 0, or 1 after pushing onto the stream's stack.
int kel_crypt_stream_process(kel_crypt_stream *cs, const void *in, size_t in_len, void *out,
                             size_t *out_len);

// AES: the stored 16-byte key (borrowed; valid until the next key set-up
// or the stream's free); NULL for RC4, none and before a key set-up. For
// code that runs the same key beside the caller's stream: the XML layer's
// key check, section streams and MAC, and sealing the key for a recipient.
const unsigned char *kel_crypt_stream_key(const kel_crypt_stream *cs);

// "rc4", "aes" or "none".
const char *kel_crypt_stream_name(const kel_crypt_stream *cs);
// 0, 1 or 2.
int kel_crypt_stream_cipher(const kel_crypt_stream *cs);

// Adds bytes to the entropy pool when the stream has one.
void kel_crypt_stream_keygen_add(kel_crypt_stream *cs, const void *bytes, size_t len);
// Adds the program's fixed 12-byte seed to the pool when there is one. 0.
int kel_crypt_stream_keygen_add_seed_sysdep(kel_crypt_stream *cs, kel_el_estack *st);
// Writes 16 new key bytes from the system's random generator (RAND_bytes)
// and renews the pool, which is mixed in but is not the source. The stream
// must have been made with KEL_CRYPT_STREAM_FL_KEYGEN (asserted). Returns 0,
// or 1 after pushing when the random generator fails.
int kel_crypt_stream_keygen(kel_crypt_stream *cs, unsigned char key[KEL_CRYPT_STREAM_KEYGEN_SIZE]);

// The 16 key bytes as 32 lower-case hexadecimal digits.
std::string kel_crypt_stream_key2ascii(const unsigned char key[KEL_CRYPT_STREAM_KEYGEN_SIZE]);
// The 16 bytes of a text of exactly 32 hexadecimal digits (either case).
// Anything else returns nullopt after pushing "%s: not a valid ascii key".
// The stack is required. The caller owns the bytes (wipe with
// OPENSSL_cleanse when done, where cheap).
std::optional<std::vector<unsigned char>> kel_crypt_stream_keygen_ascii2key(std::string_view text,
                                                                            kel_el_estack *st);

// Drains OpenSSL's error queue of this thread into one text ("; " between
// entries), "unknown error" when it is empty. For messages after a failed
// OpenSSL call.
std::string kel_crypt_openssl_error_text();
