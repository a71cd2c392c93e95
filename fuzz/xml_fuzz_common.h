// What the XML parser fuzz targets and their seed writers agree on: how the
// first input byte selects flags and key, the key itself, and what a read
// gave.
// Not used by the program.
#pragma once

#include "base/kel_crypt_stream.h"
#include "support/xml_records.h"
#include "xml/kel_xml2_parse.h"
#include "xml/kel_xml2_wr.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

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

// What a read of the document with a new stream of the mode's key gave:
// its result, its messages and the record as the writer writes it back.
// The sections are read in one piece by expat, or whole and in two halves
// on two threads, with or without the reader of plain markup.
inline std::string read_outcome(std::string_view doc, unsigned flags, uint8_t key_mode, bool halves, bool fast = true)
{
    kel_xml2_parse_split_from(halves ? 0 : SIZE_MAX);
    kel_xml2_parse_fast(fast);
    kel_el_estack *st = kel_err_new();
    kel_crypt_stream_ptr cs = key_stream(key_mode, st);
    ov_test::t_all rec;
    const int rc =
        kel_xml2_parse_f2(nullptr, doc.data(), doc.size(), &rec, ov_test::t_all_desc, flags, cs.get(), 0, st);
    std::string out = std::to_string(rc) + "\n" + kel_err_format(st, "\n").value_or("") + "\n";
    char *buf = nullptr;
    size_t len = 0;
    FILE *mem = open_memstream(&buf, &len);
    kel_xml2_wr_f(mem, &rec, ov_test::t_all_desc, 0, 0, st);
    std::fclose(mem);
    out.append(buf, len);
    std::free(buf);
    kel_err_free(st);
    return out;
}

// Reads the document both ways and ends the run when they differ.
inline void read_both_ways(std::string_view doc, unsigned flags, uint8_t key_mode)
{
    // The writer's CREATED stamp, the same in both reads.
    kel_xml2_wr_set_clock([]() -> std::time_t { return 1700000000; });
    const std::string whole = read_outcome(doc, flags, key_mode, false),
                      halves = read_outcome(doc, flags, key_mode, true),
                      expat = read_outcome(doc, flags, key_mode, true, false);
    if (whole != halves || whole != expat) {
        std::fprintf(stderr, "read in one piece:\n%s\nread in two halves:\n%s\nin two halves by expat alone:\n%s\n",
                     whole.c_str(), halves.c_str(), expat.c_str());
        std::abort();
    }
}

} // namespace ov_fuzz
