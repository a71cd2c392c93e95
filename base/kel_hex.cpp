// Byte strings to lower-case hexadecimal text.
#include "base/kel_hex.h"

// Writes each byte as two digits, high half first, into a string sized len * 2 up front; for
// example 0xA7 gives "a7".
std::string kel_hex_lower(const void *bytes, size_t len)
{
    static const char digits[] = "0123456789abcdef";
    const auto *p = static_cast<const unsigned char *>(bytes);
    std::string out(len * 2, '\0');
    for (size_t i = 0; i < len; ++i) {
        out[2 * i] = digits[p[i] >> 4];
        out[2 * i + 1] = digits[p[i] & 0x0f];
    }
    return out;
}
