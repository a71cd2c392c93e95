// libFuzzer target: arbitrary bytes as the plain text of an encrypted
// section, sealed as the writer seals it, read in one piece and in two
// halves on two threads: the records and messages must be the same. The
// first byte chooses the parse flags (xml_fuzz_common.h; the key and MAC
// bits are ignored), the rest is the section's content.
#include "fuzz/xml_fuzz_common.h"
#include "xml/kel_xml2_sect.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const unsigned flags = ov_fuzz::parse_flags(data[0] & ~(ov_fuzz::MODE_KEY | ov_fuzz::MODE_MAC |
                                                            ov_fuzz::MODE_MAC_IGN_MISSING | ov_fuzz::MODE_NO_CRYPT));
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
            ov_fuzz::read_both_ways(doc, flags, ov_fuzz::MODE_KEY);
        }
    }
    kel_err_free(st);
    return 0;
}
