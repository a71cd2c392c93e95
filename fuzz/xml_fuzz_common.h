// What the XML parser fuzz target and its seed writer agree on: how the
// first input byte selects flags and key, and the key itself.
// Not used by the program.
#pragma once

#include "base/kel_crypt_stream.h"
#include "xml/kel_xml2_parse.h"

#include <cstdint>

namespace ov_fuzz {

// Key of the keyed runs (16 bytes; the seeds are encrypted with it).
inline constexpr unsigned char KEY[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                          0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};

enum : uint8_t {
    MODE_IGN_UNKNOWN = 0x01,
    MODE_LIST_SORT = 0x02,
    MODE_RTRIM = 0x04,
    MODE_NO_MANDATORY = 0x08,
    MODE_KEY = 0x10,
    MODE_MAC = 0x20,
    MODE_MAC_IGN_MISSING = 0x40,
    MODE_NO_CRYPT = 0x80,
    // with MODE_KEY, MODE_MAC_IGN_MISSING without MODE_MAC selects RC4
};

inline unsigned parse_flags(uint8_t mode)
{
    unsigned f = 0;
    if (mode & MODE_IGN_UNKNOWN)
        f |= KEL_XML2_PARSE_FL_IGN_UNKNOWN;
    if (mode & MODE_LIST_SORT)
        f |= KEL_XML2_PARSE_FL_LIST_SORT;
    if (mode & MODE_RTRIM)
        f |= KEL_XML2_PARSE_FL_RTRIM;
    if (mode & MODE_NO_MANDATORY)
        f |= KEL_XML2_PARSE_FL_NO_MANDATORY;
    if ((mode & MODE_KEY) && (mode & MODE_MAC))
        f |= KEL_XML2_PARSE_FL_MAC_ALL;
    if ((mode & MODE_KEY) && (mode & MODE_MAC) && (mode & MODE_MAC_IGN_MISSING))
        f |= KEL_XML2_PARSE_FL_IGN_MISSING_MAC;
    if (mode & MODE_NO_CRYPT)
        f |= KEL_XML2_PARSE_FL_NO_CRYPT;
    return f;
}

// The stream of a keyed mode (AES, or RC4 for MODE_MAC_IGN_MISSING without
// MODE_MAC), keyed with KEY; empty without MODE_KEY.
inline kel_crypt_stream_ptr key_stream(uint8_t mode, kel_el_estack *st)
{
    if (!(mode & MODE_KEY))
        return nullptr;
    bool rc4 = (mode & MODE_MAC_IGN_MISSING) && !(mode & MODE_MAC);
    kel_crypt_stream_ptr cs(kel_crypt_stream_new(rc4 ? KEL_CRYPT_STREAM_RC4 : KEL_CRYPT_STREAM_AES, 0, st));
    kel_crypt_stream_init(cs.get(), KEY, sizeof KEY);
    return cs;
}

} // namespace ov_fuzz
