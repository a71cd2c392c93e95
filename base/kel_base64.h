// Base64 (standard alphabet, "=" padding, no line breaks): cipher text inside
// the XML data files and containers, in one go or through an incremental
// coder that hands out chunks as bytes or characters are pushed.
// Not for URL-safe output; lines only through kel_base64_encode_lines.
#pragma once

#include "base/kel_err.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// Size of the coder's buffer: characters per decoded chunk.
enum : int { KEL_BASE64_BUFSIZ = 2048 };
// Bytes per encoded chunk (a multiple of 3, so no padding inside a stream)
// and the characters they give.
enum : int { KEL_BASE64_ENC_CHUNK = 2046, KEL_BASE64_ENC_CHUNK_TEXT = 2728 };

enum : int { KEL_BASE64_ENCODE = 0, KEL_BASE64_DECODE = 1 };

// The Base64 text of len bytes (any length), padded with "=".
std::string kel_base64_encode(const void *bytes, size_t len);

// Appends the Base64 text of len bytes to out in lines of line characters
// (a multiple of 4), the first one already col characters long (a multiple
// of 4, below line): a line feed after each full line, col updated. Bytes
// that are not a whole group of three come last in a text (they are
// padded).
void kel_base64_encode_lines(const void *bytes, size_t len, size_t line, size_t &col, std::string &out);

// The bytes of a Base64 text (any length). Decoding stops at the first "=";
// a last group of 2 or 3 characters gives its whole bytes, a lone character
// gives none. Any character outside the alphabet before the first "=" (line
// breaks included) and "=" in the first two places of a group make it fail:
// nullopt, after pushing "%s: invalid base64 character 0x%02x at offset %zu"
// when st is given.
std::optional<std::string> kel_base64_decode(const char *text, size_t len, kel_el_estack *st = nullptr);
inline std::optional<std::string> kel_base64_decode(std::string_view text, kel_el_estack *st = nullptr)
{
    return kel_base64_decode(text.data(), text.size(), st);
}

// Decoder for wrapped Base64 arriving in pieces of any size (the encrypted
// sections of large data files): characters outside the alphabet (line
// breaks, blanks, "=") are dropped, the alphabet characters decode as one
// continuous text. Same result as kel_base64_push/flush, without a call per
// character. The state's fields are private to kel_base64.cpp.
struct kel_base64_stream {
    uint32_t bits = 0; // sextets of the open group
    int count = 0;     // how many (0 to 3)
};
// Room that kel_base64_stream_put may need for len characters.
constexpr size_t kel_base64_stream_room(size_t len)
{
    return len / 4 * 3 + 3;
}
// Decodes text into out (kel_base64_stream_room(len) bytes of room); returns
// the number of bytes written. An open group waits for the next piece.
size_t kel_base64_stream_put(kel_base64_stream *s, const char *text, size_t len, unsigned char *out);
// Ends the text: writes the bytes of an open group of 2 or 3 characters to
// out (room for 2) and returns their number; -1 when a single character is
// left over. The state is empty afterwards.
int kel_base64_stream_end(kel_base64_stream *s, unsigned char *out);

// The incremental coder. Its fields are private to kel_base64.cpp.
struct kel_base64 {
    unsigned char buf[KEL_BASE64_BUFSIZ];
    int mode;   // KEL_BASE64_ENCODE or KEL_BASE64_DECODE
    size_t len; // bytes or characters in buf
};

// New coder in mode 0 (encode) or 1 (decode); any other mode is asserted.
kel_base64 *kel_base64_new(int mode);
// Frees the coder; NULL is ignored.
void kel_base64_free(kel_base64 *b64);

struct kel_base64_deleter {
    void operator()(kel_base64 *b64) const { kel_base64_free(b64); }
};
using kel_base64_ptr = std::unique_ptr<kel_base64, kel_base64_deleter>;

// Pushes one byte (encode) or character (decode).
//   encode: at the 2046th buffered byte returns their 2728 characters;
//   decode: only alphabet characters are buffered (line breaks, blanks, "="
//           and everything else are dropped); at the 2048th returns their
//           1536 bytes.
// Otherwise nullopt. The concatenated chunks plus the flush are the whole
// conversion.
std::optional<std::string> kel_base64_push(kel_base64 *b64, unsigned char c);
// Converts what is buffered (encoding with its padding) and empties the
// buffer; nullopt when it is empty.
std::optional<std::string> kel_base64_flush(kel_base64 *b64);
