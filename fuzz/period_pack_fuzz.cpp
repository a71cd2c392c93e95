// libFuzzer target: arbitrary bytes as a plain period pack from the data
// centre, through what the import does with it in memory: the checks, the
// period text and its reading, the account merge into a chart and the
// bookings copy with its sums.
// fuzz-max-len: 262144
#include "datafiles/ov_pack.h"
#include "import/ov_pack_import.h"
#include "xml/kel_xml2_parse.h"

#include <cstdint>
#include <cstdlib>

namespace {

std::unique_ptr<ov_xml_konten> chart()
{
    auto c = ov_xml_konten_new();
    for (const char *nr : {"1000", "1200", "8400"}) {
        auto k = ov_xml_konto_new();
        k->TYPE = "Sachkonto";
        k->KONTO = nr;
        k->KONTO_NZ = "00";
        k->DESC = "Konto";
        k->AB = "1.00";
        c->KONTEN_LIST.push_back(std::move(k));
    }
    return c;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kel_el_estack *st = kel_err_new();
    auto pack = ov_xml_pack_new();
    if (kel_xml2_parse_buf(reinterpret_cast<const char *>(data), size, pack.get(), ov_xml_pack_desc, 0, 0, st) == 0) {
        if (std::optional<ov_pack_period> p = ov_pack_check(*pack)) {
            for (bool zeroBis : {true, false}) {
                const ov_pack_zr zr = ov_pack_parsePeriodText(ov_pack_periodText(*p, zeroBis));
                // The text must read back as the period the pack names.
                if (zr.von != p->von || zr.bis != p->bis || zr.jahr != p->jahr)
                    std::abort();
            }
            if (p->fkn < 0 || p->fkn > 999999 || p->von < 1 || p->von > 12 || p->jahr < 0 || p->jahr > 9999)
                std::abort();
        }
        for (bool fromTemplate : {true, false}) {
            auto c = chart();
            ov_pack_mergeKonten(*c, *pack, fromTemplate);
            if (c->KONTEN_LIST.size() < 3)
                std::abort();
        }
        auto bookings = ov_pack_buchungen(*pack);
        if (bookings->BUCHUNGEN_LIST.size() != pack->BUCHUNGEN_LIST.size())
            std::abort();
    }
    kel_err_free(st);
    return 0;
}
