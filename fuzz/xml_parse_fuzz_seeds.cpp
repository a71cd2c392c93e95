// Writes the seed corpus of the XML parser fuzz target: documents made by
// the program's own writer in every layout, plain and encrypted, each
// prefixed with the mode byte that reads it (xml_fuzz_common.h).
// Usage: xml_parse_fuzz_seeds <directory>
#include "fuzz/xml_fuzz_common.h"
#include "support/xml_records.h"
#include "xml/kel_xml2_wr.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

// The one record every seed carries: a title with markup characters and non-ASCII letters, a
// negative COUNT, a BIG beyond 32 bits, an ADR sub-record, three ITEMS with KEY 15, 10, 5 and NR
// 3, 2, 1 in that order, and TAGS b before a, so both lists go in out of ascending order.
ov_test::t_all sample()
{
    ov_test::t_all r;
    r.TITLE = "Grüße & <Titel>";
    r.NOTE = "note";
    r.AMOUNT = 12.5;
    r.COUNT = -3;
    r.BIG = 9000000000LL;
    r.ADR = std::make_unique<kel_xml2_cel_adr>();
    r.ADR->NAME = "Müller";
    r.ADR->ORT = "Köln";
    for (int i = 3; i > 0; --i) {
        auto it = std::make_unique<ov_test::t_item>();
        it->KEY = std::to_string(i * 5);
        it->NAME = "item " + std::to_string(i);
        it->i_dml_hint = "ins";
        it->NR = i;
        it->RATE = 0.5 * i;
        r.ITEMS.push_back(std::move(it));
    }
    r.TAGS = {"b", "a"};
    r.KEL_XML2_MAIN = std::make_unique<kel_xml2_cel_main>();
    r.KEL_XML2_MAIN->LIST_SORT = "num";
    r.KEL_XML2_MAIN->TYPE = "seed";
    return r;
}

// Writes r through the encrypting writer into memory with the writer flags and stream given (null
// for plain); an empty string stands for a failed write, and the reasons are left on st.
std::string write(const ov_test::t_all &r, unsigned flags, kel_crypt_stream *cs, kel_el_estack *st)
{
    char *buf = nullptr;
    size_t len = 0;
    // open_memstream sets buf and len only once the stream is flushed or closed, so the copy into
    // out waits for fclose.
    FILE *fp = open_memstream(&buf, &len);
    int rc = kel_xml2_wr_crypt_f(fp, &r, ov_test::t_all_desc, 0, flags, cs, st);
    std::fclose(fp);
    std::string out(buf, len);
    std::free(buf);
    return rc ? std::string() : out;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::cerr << "usage: xml_parse_fuzz_seeds <directory>\n";
        return 2;
    }
    kel_el_estack *st = kel_err_new();
    ov_test::t_all r = sample();
    // mode is both the byte put before the document and what the read-back takes its flags and key
    // from; flags go to the writer only; keyed gives the writer a key even when mode has no
    // MODE_KEY, as in no-crypt, whose encrypted document is then read without one.
    struct seed {
        const char *name;
        uint8_t mode;
        unsigned flags;
        bool keyed;
    } seeds[] = {
        {"plain", 0, 0, false},
        {"plain-sorted", ov_fuzz::MODE_LIST_SORT, 0, false},
        {"compact-ign", ov_fuzz::MODE_IGN_UNKNOWN, KEL_XML2_WR_FL_COMPACT, false},
        {"ns", ov_fuzz::MODE_RTRIM, KEL_XML2_WR_FL_NS, false},
        {"ns-dtd", 0, KEL_XML2_WR_FL_NS | KEL_XML2_WR_FL_DTD, false},
        {"aes-all", ov_fuzz::MODE_KEY, KEL_XML2_WR_FL_ENCRYPT_ALL, true},
        {"aes-sections", ov_fuzz::MODE_KEY | ov_fuzz::MODE_LIST_SORT, 0, true},
        {"aes-mac", ov_fuzz::MODE_KEY | ov_fuzz::MODE_MAC, KEL_XML2_WR_FL_MAC_ALL, true},
        {"aes-mac-sections", ov_fuzz::MODE_KEY | ov_fuzz::MODE_MAC, KEL_XML2_WR_FL_MAC_ALL | KEL_XML2_WR_FL_ENCRYPT_ALL,
         true},
        {"rc4-sections", ov_fuzz::MODE_KEY | ov_fuzz::MODE_MAC_IGN_MISSING, 0, true},
        {"no-crypt", ov_fuzz::MODE_NO_CRYPT | ov_fuzz::MODE_NO_MANDATORY, 0, true},
    };
    int written = 0;
    for (const seed &s : seeds) {
        // The writer's stream type follows the same bits as the reader's: aes-mac gets AES, and
        // rc4-sections, with MODE_MAC_IGN_MISSING and no MODE_MAC, gets RC4.
        kel_crypt_stream_ptr cs =
            ov_fuzz::key_stream(s.keyed ? static_cast<uint8_t>(s.mode | ov_fuzz::MODE_KEY) : 0, st);
        std::string doc = write(r, s.flags, cs.get(), st);
        if (doc.empty()) {
            kel_err_print(st, stderr);
            return 1;
        }
        // A seed that its own mode cannot read would only test the error paths.
        ov_test::t_all back;
        kel_crypt_stream_ptr rd = ov_fuzz::key_stream(s.mode, st);
        if (kel_xml2_parse_f2(nullptr, doc.data(), doc.size(), &back, ov_test::t_all_desc, ov_fuzz::parse_flags(s.mode),
                              rd.get(), 0, st)) {
            std::cerr << "seed " << s.name << " does not read back:\n";
            kel_err_print(st, stderr);
            return 1;
        }
        // Each seed file in the given directory holds the mode byte and then the document, the
        // split that LLVMFuzzerTestOneInput makes.
        std::ofstream(std::string(argv[1]) + "/" + s.name, std::ios::binary) << static_cast<char>(s.mode) << doc;
        ++written;
    }
    kel_err_free(st);
    std::cout << written << " seeds\n";
    return 0;
}
