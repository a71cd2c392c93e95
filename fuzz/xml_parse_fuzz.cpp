// libFuzzer target: arbitrary bytes into the XML parser, with and without a
// key, and whatever it read back out through the writer. The first byte
// chooses flags and key (xml_fuzz_common.h), the rest is the document.
// Each document is read twice, its sections in one piece and in two halves
// on two threads: the records and messages must be the same.
#include "fuzz/xml_fuzz_common.h"
#include "support/xml_records.h"
#include "xml/kel_xml2_parse.h"
#include "xml/kel_xml2_wr.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// The messages and the records as the writer gives them back.
std::string read_once(const uint8_t *data, size_t size, bool halves)
{
    kel_xml2_parse_split_from(halves ? 0 : SIZE_MAX);
    uint8_t mode = data[0];
    kel_el_estack *st = kel_err_new();
    kel_crypt_stream_ptr cs = ov_fuzz::key_stream(mode, st);
    ov_test::t_all rec;
    const int rc = kel_xml2_parse_f2(nullptr, reinterpret_cast<const char *>(data + 1), size - 1, &rec,
                                     ov_test::t_all_desc, ov_fuzz::parse_flags(mode), cs.get(), 0, st);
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // The writer's CREATED stamp, the same in both reads.
    kel_xml2_wr_set_clock([]() -> std::time_t { return 1700000000; });
    const std::string whole = read_once(data, size, false), halves = read_once(data, size, true);
    if (whole != halves) {
        std::fprintf(stderr, "read in one piece:\n%s\nread in two halves:\n%s\n", whole.c_str(), halves.c_str());
        std::abort();
    }
    return 0;
}
