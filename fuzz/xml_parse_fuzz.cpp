// libFuzzer target: arbitrary bytes into the XML parser, with and without a
// key, and whatever it read back out through the writer. The first byte
// chooses flags and key (xml_fuzz_common.h), the rest is the document.
#include "fuzz/xml_fuzz_common.h"
#include "support/xml_records.h"
#include "xml/kel_xml2_wr.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static FILE *devnull = std::fopen("/dev/null", "w");
    uint8_t mode = data[0];
    kel_el_estack *st = kel_err_new();
    kel_crypt_stream_ptr cs = ov_fuzz::key_stream(mode, st);
    ov_test::t_all rec;
    kel_xml2_parse_f2(nullptr, reinterpret_cast<const char *>(data + 1), size - 1, &rec, ov_test::t_all_desc,
                      ov_fuzz::parse_flags(mode), cs.get(), 0, st);
    kel_xml2_wr_f(devnull, &rec, ov_test::t_all_desc, 0, 0, st);
    kel_err_free(st);
    return 0;
}
