// UTF-8 <-> ISO-8859-1 conversion at the storage boundary.
#include "base/kel_latin1.h"

std::string kel_latin1_to_utf8(std::string_view latin1)
{
    std::string out;
    out.reserve(latin1.size() + latin1.size() / 8);
    for (unsigned char c : latin1) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

bool kel_utf8_to_latin1(std::string_view utf8, std::string &out, size_t *bad_pos)
{
    out.clear();
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        // Only the two-byte sequences C2 80..C3 BF map into ISO-8859-1.
        if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
            unsigned char d = static_cast<unsigned char>(utf8[i + 1]);
            if ((d & 0xC0) == 0x80) {
                out.push_back(static_cast<char>(((c & 0x1F) << 6) | (d & 0x3F)));
                i += 2;
                continue;
            }
        }
        if (bad_pos)
            *bad_pos = i;
        return false;
    }
    return true;
}

bool kel_utf8_is_latin1(std::string_view utf8)
{
    std::string tmp;
    return kel_utf8_to_latin1(utf8, tmp);
}
