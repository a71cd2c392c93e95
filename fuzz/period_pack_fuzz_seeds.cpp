// Writes the seed corpus of the period pack fuzz target: plain packs as the
// data centre returns them, written by the production pack writer (a first
// period with the whole company, a later one with changes only, one without
// bookings, one without OV_IMPORT).
// Usage: period_pack_fuzz_seeds <directory>
#include "base/kel_format.h"
#include "datafiles/ov_pack.h"

#include <iostream>
#include <string>

namespace {

// Builds one pack in memory with fixed company, period and chart values. The bookings argument
// sets how many bookings are made; full chooses between a whole company with an address and a
// changes-only pack whose company and accounts carry I_DML_HINT marks.
std::unique_ptr<ov_xml_pack> pack(int bookings, bool full)
{
    auto p = ov_xml_pack_new();
    p->OV_VERSION = "2.0.88";
    p->OV_OS = "Linux";
    p->INFO = ov_xml_info_new();
    p->INFO->FKN = "004711";
    p->INFO->ZR_JAHR = "2015";
    p->INFO->ZR_VON = "01";
    p->INFO->ZR_BIS = "03";
    p->INFO->OV_IMPORT = "1";
    p->INFO->KEL_MSG = "Grüße <vom> Rechenzentrum & Co";
    auto log = ov_xml_info_log_new();
    log->ACTION = "create";
    log->TIMESTAMP = "02.02.2015 10:00:00";
    p->INFO->LOG_LIST.push_back(std::move(log));
    p->FIRMA = f_xml_firma_new();
    p->FIRMA->FKN = "004711";
    p->FIRMA->KPLAN = "SKR03";
    p->FIRMA->GJ = "01-12";
    if (full) {
        p->FIRMA->ADR = kel_xml2_cel_adr_new();
        p->FIRMA->ADR->NAME = "Müller & Söhne";
        p->FIRMA->ADR->ORT = "Köln";
    } else {
        p->FIRMA->I_DML_HINT = "upd";
    }
    // Four accounts: i = 0..3 gives the numbers 1000, 1200, 1400 and 1600. Odd i makes a "Kunde",
    // even i a "Sachkonto", and only the last has KONTO_NZ "01". Account 0 keeps an empty AB; the
    // others get "1.50", "2.50" and "3.50".
    for (int i = 0; i < 4; ++i) {
        auto k = ov_xml_konto_new();
        k->TYPE = i % 2 ? "Kunde" : "Sachkonto";
        k->KONTO = kel_format("%04d", 1000 + 200 * i);
        k->KONTO_NZ = i == 3 ? "01" : "00";
        k->DESC = kel_format("Konto %d", i);
        k->AB = i ? kel_format("%d.50", i) : "";
        if (!full)
            k->I_DML_HINT = "ins";
        p->KONTEN_LIST.push_back(std::move(k));
    }
    auto kst = ov_xml_kostenstelle_new();
    kst->KST = "001";
    kst->DESC = "Verwaltung";
    p->KOSTENSTELLEN_LIST.push_back(std::move(kst));
    const char *journals[] = {"Umbuchungen", "Kunden", "Lieferanten", "01000"};
    // Bookings cycle through the four journals. For i = 5 this gives SEQ "Kunden/00000006", a BID
    // starting with "{00000005-", SH "S" (H only when i is divisible by 3) and BETRAG "35.005".
    for (int i = 0; i < bookings; ++i) {
        auto b = ov_xml_buchung_new();
        b->JID = journals[i % 4];
        b->SEQ = kel_format("%s/%08d", journals[i % 4], i + 1);
        b->BID = kel_format("{%08x-0000-4000-8000-000000000000}", i);
        b->DATUM = "15.01.2015";
        b->GKONTO = "01200";
        b->KONTO = "04210";
        b->SH = i % 3 ? "S" : "H";
        b->BETRAG = kel_format("%d.%03d", i * 7, i);
        b->TEXT = "Miete Januar";
        b->IMP = "1";
        b->PRF = "2";
        p->BUCHUNGEN_LIST.push_back(std::move(b));
    }
    p->KEL_XML2_MAIN = kel_xml2_cel_main_new();
    p->KEL_XML2_MAIN->USERDATA = "004711;2015;01;03;E-Mail";
    return p;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::cerr << "usage: period_pack_fuzz_seeds <directory>\n";
        return 64;
    }
    const std::string dir = argv[1];
    kel_el_estack *st = kel_err_new();
    // Each seed names its output file and sets the booking count, whether the pack is whole or
    // changes-only, and whether OV_IMPORT is kept.
    struct Seed {
        const char *name;
        int bookings;
        bool full;
        bool import;
    } const seeds[] = {{"first", 12, true, true}, {"later", 5, false, true}, {"empty", 0, true, true},
                       {"run", 3, true, false}};
    int rc = 0;
    for (const Seed &s : seeds) {
        auto p = pack(s.bookings, s.full);
        // Only the "run" seed loses OV_IMPORT, after pack() has set it.
        if (!s.import)
            p->INFO->OV_IMPORT.reset();
        // When the writer fails, the error stack is printed and the exit code becomes 1. The loop
        // still goes on, so the remaining seeds are written.
        if (ov_xml_pack_write_open(p.get(), dir + "/" + s.name + ".ov2", st)) {
            kel_err_print(st, stderr);
            rc = 1;
        }
    }
    kel_err_free(st);
    return rc;
}
