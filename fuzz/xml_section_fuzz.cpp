// libFuzzer target: arbitrary bytes as the plain text of an encrypted
// section, sealed as the writer seals it, read in one piece and in two
// halves on two threads: the records and messages must be the same. The
// first byte chooses the parse flags (xml_fuzz_common.h; the key and MAC
// bits are ignored), the rest is the section's content.
#include "fuzz/xml_fuzz_common.h"
#include "support/xml_records.h"
#include "xml/kel_xml2_parse.h"
#include "xml/kel_xml2_sect.h"
#include "xml/kel_xml2_wr.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

std::string read_once(const std::string &doc, unsigned flags, bool halves)
{
    kel_xml2_parse_split_from(halves ? 0 : SIZE_MAX);
    kel_el_estack *st = kel_err_new();
    kel_crypt_stream_ptr cs = ov_fuzz::key_stream(ov_fuzz::MODE_KEY, st);
    ov_test::t_all rec;
    const int rc = kel_xml2_parse_f2(nullptr, doc.data(), doc.size(), &rec, ov_test::t_all_desc, flags, cs.get(), 0, st);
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
    const unsigned flags = ov_fuzz::parse_flags(data[0] & ~(ov_fuzz::MODE_KEY | ov_fuzz::MODE_MAC |
                                                            ov_fuzz::MODE_MAC_IGN_MISSING | ov_fuzz::MODE_NO_CRYPT));
    kel_xml2_wr_set_clock([]() -> std::time_t { return 1700000000; });
    kel_el_estack *st = kel_err_new();
    kel_crypt_stream_ptr cs = ov_fuzz::key_stream(ov_fuzz::MODE_KEY, st);
    kel_xml2_sect_writer w;
    std::string attrs;
    std::string doc = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<KEL_XML2_MAIN";
    if (w.begin(cs.get(), nullptr, attrs, st) == 0) {
        doc += attrs + ">\n\t<TITLE>T</TITLE>\n";
        const std::string plain(reinterpret_cast<const char *>(data + 1), size - 1);
        if (w.section_begin("\t", doc, st) == 0 && w.section_put(plain, doc, st) == 0 && w.section_end(doc, st) == 0) {
            doc += "</KEL_XML2_MAIN>\n";
            const std::string whole = read_once(doc, flags, false), halves = read_once(doc, flags, true);
            if (whole != halves) {
                std::fprintf(stderr, "read in one piece:\n%s\nread in two halves:\n%s\n", whole.c_str(),
                             halves.c_str());
                std::abort();
            }
        }
    }
    kel_err_free(st);
    return 0;
}
