// Writes the seed corpus of the plain bookings import fuzz target: a small
// bookings file with a pair and a deleted booking.
// Usage: ov2_import_fuzz_seeds <directory>
#include "datafiles/ov_buchungen.h"
#include "fuzz/import_fuzz_seeds.h"

namespace {

bool write(const std::string &dir)
{
    auto doc = ov_xml_buchungen_new();
    doc->SOLL_TOTAL = "1.00";
    for (const char *bid : {"{a}", "{b}"}) {
        auto b = ov_xml_buchung_new();
        b->JID = "Umbuchungen";
        b->BID = bid;
        b->GID = bid[1] == 'a' ? "{b}" : "{a}";
        b->DATUM = "29.02.2016";
        b->BETRAG = "1.00";
        b->TEXT = "\xC3\xA4<&>";
        b->DEL = bid[1] == 'b' ? "1" : "0";
        doc->BUCHUNGEN_LIST.push_back(std::move(b));
    }
    kel_el_estack *st = kel_err_new();
    const bool ok = ov_xml_buchungen_write(doc.get(), dir + "/plain.xml", nullptr, st) == 0;
    kel_err_free(st);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    return ov_fuzz::seedMain(argc, argv, "ov2_import_fuzz_seeds", write);
}
