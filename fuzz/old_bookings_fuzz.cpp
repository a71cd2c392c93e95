// libFuzzer target: arbitrary bytes as an older XML bookings file, through
// the reader and the assistant's type decision into the bookings of both
// old formats and the account names against a small chart.
#include "base/kel_err.h"
#include "datafiles/ov_buchungen_old.h"
#include "fuzz/fuzz_dirs.h"
#include "import/core/ov_import_old.h"
#include "import/core/ov_import_preview.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// The reader takes a path: one scratch file for the whole run.
const std::string &scratch()
{
    return ov_fuzz::runFile("old_bookings_fuzz");
}

std::unique_ptr<ov_xml_konten> chart()
{
    auto c = ov_xml_konten_new();
    for (const char *type : {"Sachkonto", "Kunde"}) {
        auto k = ov_xml_konto_new();
        k->TYPE = type;
        k->KONTO = "1200";
        k->KONTO_NZ = "00";
        c->KONTEN_LIST.push_back(std::move(k));
    }
    return c;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FILE *fp = fopen(scratch().c_str(), "wb");
    if (!fp)
        abort();
    fwrite(data, 1, size, fp);
    fclose(fp);

    kel_el_estack *st = kel_err_new();
    ov_import_detect(scratch(), st);
    kel_err_clear(st);
    if (auto doc = ov_xml_buchungen_old_read(scratch(), st)) {
        std::vector<ovImportOldBooking> faktura;
        ov_import_faktura_bookings(*doc, 4, faktura, "fuzz", st);
        kel_err_clear(st);
        ovImportOldAccounts a;
        a.vzKunde = "4";
        a.skonto = [](bool kunde, const std::string &) { return kunde ? 8730 : 0; };
        a.typName = [](int digit) { return digit == 4 ? std::string("Kunde") : std::to_string(digit); };
        ovImportOldResult out;
        if (ov_import_dizo_old_bookings(*doc, a, out, "fuzz", st) == 0) {
            auto c = chart();
            ov_import_old_apply_names(*c, out.names);
        }
    }
    kel_err_free(st);
    return 0;
}
