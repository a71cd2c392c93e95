// Base64 after RFC 4648 (standard alphabet) in one go and as the chunked
// coder of the XML layer. Not a MIME codec: no line wrapping is produced.
#include "base/kel_base64.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>

namespace {

constexpr char k_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of each character, -1 outside the alphabet.
struct decode_table {
    int8_t v[256];
    constexpr decode_table() : v()
    {
        for (int i = 0; i < 256; ++i)
            v[i] = -1;
        for (int i = 0; i < 64; ++i)
            v[static_cast<unsigned char>(k_alphabet[i])] = static_cast<int8_t>(i);
    }
};
constexpr decode_table k_dec;

// A group of four characters at once: each character's sextet already at
// its place in the group's three bytes (the first byte lowest), or a bit
// above them for anything outside the alphabet. The large sections of the
// data files are decoded here, a hundred megabytes and more.
struct group_table {
    static constexpr uint32_t outside = uint32_t(1) << 24;
    uint32_t t[4][256];
    constexpr group_table() : t()
    {
        for (auto &column : t)
            for (uint32_t &v : column)
                v = outside;
        for (uint32_t i = 0; i < 64; ++i) {
            const auto c = static_cast<unsigned char>(k_alphabet[i]);
            t[0][c] = i << 2;
            t[1][c] = i >> 4 | (i & 0x0F) << 12;
            t[2][c] = (i >> 2) << 8 | (i & 0x03) << 22;
            t[3][c] = i << 16;
        }
    }
};
constexpr group_table k_group;

// The two characters of each twelve bits: a group of three bytes is two
// look-ups, not four. Every enciphered data file passes through here, a
// hundred megabytes at every commit of a large period.
struct pair_table {
    char p[4096][2];
    constexpr pair_table() : p()
    {
        for (int i = 0; i < 4096; ++i) {
            p[i][0] = k_alphabet[i >> 6];
            p[i][1] = k_alphabet[i & 63];
        }
    }
};
constexpr pair_table k_pairs;

// Whole groups of three bytes at o; returns the end.
char *encode_groups(char *o, const unsigned char *p, size_t groups)
{
    for (size_t g = 0; g < groups; ++g, p += 3, o += 4) {
        const uint32_t v = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        std::memcpy(o, k_pairs.p[v >> 12], 2);
        std::memcpy(o + 2, k_pairs.p[v & 0xFFF], 2);
    }
    return o;
}

// The last one or two bytes of a text as a padded group at o.
char *encode_tail(char *o, const unsigned char *p, size_t rest)
{
    uint32_t v = uint32_t(p[0]) << 16 | (rest == 2 ? uint32_t(p[1]) << 8 : 0);
    *o++ = k_alphabet[v >> 18];
    *o++ = k_alphabet[(v >> 12) & 63];
    *o++ = rest == 2 ? k_alphabet[(v >> 6) & 63] : '=';
    *o++ = '=';
    return o;
}

void encode_into(std::string &out, const unsigned char *p, size_t len)
{
    size_t start = out.size();
    out.resize(start + (len + 2) / 3 * 4);
    char *o = encode_groups(out.data() + start, p, len / 3);
    if (size_t rest = len % 3)
        encode_tail(o, p + len - rest, rest);
}

// Decodes n characters known to be in the alphabet: whole groups of four
// and a last partial group (2 or 3 characters give 1 or 2 bytes).
void decode_valid(std::string &out, const unsigned char *t, size_t n)
{
    size_t start = out.size();
    out.resize(start + n / 4 * 3 + (n % 4 == 0 ? 0 : n % 4 - 1));
    char *o = out.data() + start;
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        uint32_t v = uint32_t(k_dec.v[t[i]]) << 18 | uint32_t(k_dec.v[t[i + 1]]) << 12 |
                     uint32_t(k_dec.v[t[i + 2]]) << 6 | uint32_t(k_dec.v[t[i + 3]]);
        *o++ = static_cast<char>(v >> 16);
        *o++ = static_cast<char>(v >> 8);
        *o++ = static_cast<char>(v);
    }
    size_t rest = n - i;
    if (rest >= 2) {
        uint32_t v = uint32_t(k_dec.v[t[i]]) << 18 | uint32_t(k_dec.v[t[i + 1]]) << 12 |
                     (rest == 3 ? uint32_t(k_dec.v[t[i + 2]]) << 6 : 0);
        *o++ = static_cast<char>(v >> 16);
        if (rest == 3)
            *o++ = static_cast<char>(v >> 8);
    }
}

} // namespace

std::string kel_base64_encode(const void *bytes, size_t len)
{
    std::string out;
    encode_into(out, static_cast<const unsigned char *>(bytes), len);
    return out;
}

void kel_base64_encode_lines(const void *bytes, size_t len, size_t line, size_t &col, std::string &out)
{
    assert(line > 0 && line % 4 == 0 && col % 4 == 0 && col < line);
    const size_t chars = (len + 2) / 3 * 4;
    const size_t at = out.size();
    out.resize(at + chars + (col + chars) / line);
    char *o = out.data() + at;
    const auto *p = static_cast<const unsigned char *>(bytes);
    for (size_t groups = len / 3; groups > 0;) {
        const size_t n = std::min(groups, (line - col) / 4);
        o = encode_groups(o, p, n);
        p += 3 * n;
        groups -= n;
        col += 4 * n;
        if (col == line) {
            *o++ = '\n';
            col = 0;
        }
    }
    if (const size_t rest = len % 3) {
        o = encode_tail(o, p, rest);
        col += 4;
        if (col == line) {
            *o++ = '\n';
            col = 0;
        }
    }
}

std::optional<std::string> kel_base64_decode(const char *text, size_t len, kel_el_estack *st)
{
    const auto *t = reinterpret_cast<const unsigned char *>(text);
    size_t n = 0;
    for (; n < len && t[n] != '='; ++n) {
        if (k_dec.v[t[n]] < 0) {
            if (st)
                kel_err_push(st, -1, "%s: invalid base64 character 0x%02x at offset %zu", KEL_LOC, t[n], n);
            return std::nullopt;
        }
    }
    if (n < len && n % 4 < 2) {
        if (st)
            kel_err_push(st, -1, "%s: invalid base64 character 0x%02x at offset %zu", KEL_LOC, t[n], n);
        return std::nullopt;
    }
    std::string out;
    decode_valid(out, t, n);
    return out;
}

size_t kel_base64_stream_put(kel_base64_stream *s, const char *text, size_t len, unsigned char *out)
{
    const auto *t = reinterpret_cast<const unsigned char *>(text);
    unsigned char *o = out;
    uint32_t bits = s->bits;
    int count = s->count;
    size_t i = 0;
    while (i < len) {
        if (count == 0) {
            // Whole groups of four alphabet characters: the lines of a
            // section are 76 characters, so nearly everything goes here.
            for (; i + 4 <= len; i += 4) {
                const uint32_t v = k_group.t[0][t[i]] | k_group.t[1][t[i + 1]] | k_group.t[2][t[i + 2]] |
                                   k_group.t[3][t[i + 3]];
                if (v & group_table::outside)
                    break;
                o[0] = static_cast<unsigned char>(v);
                o[1] = static_cast<unsigned char>(v >> 8);
                o[2] = static_cast<unsigned char>(v >> 16);
                o += 3;
            }
            if (i == len)
                break;
        }
        int v = k_dec.v[t[i++]];
        if (v < 0)
            continue;
        bits = bits << 6 | uint32_t(v);
        if (++count == 4) {
            o[0] = static_cast<unsigned char>(bits >> 16);
            o[1] = static_cast<unsigned char>(bits >> 8);
            o[2] = static_cast<unsigned char>(bits);
            o += 3;
            bits = 0;
            count = 0;
        }
    }
    s->bits = bits;
    s->count = count;
    return static_cast<size_t>(o - out);
}

int kel_base64_stream_end(kel_base64_stream *s, unsigned char *out)
{
    int count = s->count;
    uint32_t bits = s->bits << 6 * (4 - count);
    *s = {};
    if (count == 1)
        return -1;
    if (count >= 2)
        out[0] = static_cast<unsigned char>(bits >> 16);
    if (count == 3)
        out[1] = static_cast<unsigned char>(bits >> 8);
    return count == 0 ? 0 : count - 1;
}

kel_base64 *kel_base64_new(int mode)
{
    assert(mode == KEL_BASE64_ENCODE || mode == KEL_BASE64_DECODE);
    auto *b64 = new kel_base64;
    b64->mode = mode;
    b64->len = 0;
    return b64;
}

void kel_base64_free(kel_base64 *b64)
{
    delete b64;
}

std::optional<std::string> kel_base64_push(kel_base64 *b64, unsigned char c)
{
    if (b64->mode == KEL_BASE64_ENCODE) {
        b64->buf[b64->len++] = c;
        if (b64->len < size_t(KEL_BASE64_ENC_CHUNK))
            return std::nullopt;
    } else {
        if (k_dec.v[c] < 0)
            return std::nullopt;
        b64->buf[b64->len++] = c;
        if (b64->len < size_t(KEL_BASE64_BUFSIZ))
            return std::nullopt;
    }
    return kel_base64_flush(b64);
}

std::optional<std::string> kel_base64_flush(kel_base64 *b64)
{
    if (b64->len == 0)
        return std::nullopt;
    std::string out;
    if (b64->mode == KEL_BASE64_ENCODE)
        encode_into(out, b64->buf, b64->len);
    else
        decode_valid(out, b64->buf, b64->len);
    b64->len = 0;
    return out;
}
