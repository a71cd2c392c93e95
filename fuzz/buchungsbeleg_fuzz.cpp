// libFuzzer target: arbitrary bytes as a Buchungsbeleg and as an Erweiterter
// Buchungsbeleg into bookings, each also behind its own header line. A file
// the reader refuses must say why, for the user.
#include "base/kel_err.h"
#include "import/core/ov_import_bb.h"
#include "import/core/ov_import_lines.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string body(reinterpret_cast<const char *>(data), size);
    kel_el_estack *st = kel_err_new();
    std::vector<ovImportPair> pairs;
    for (const std::string &text : {body, "LA;Anzahl;Soll;Haben;Konto;Gegenkonto;Text\r\n" + body}) {
        ovImportTextLines lines(text);
        ovImportReadNotes notes;
        if ((ov_import_bb_bookings(lines, 2016, 2, 0, pairs, "fuzz", st, &notes) == OV_IMPORT_READ_FAILED) ==
            notes.refusal.empty())
            std::abort();
        kel_err_clear(st);
    }
    for (const std::string &text :
         {body, "Datum;Zeitraum;Soll;Haben;Konto;Gegenkonto;Kostenstelle;Schl\xFCssel;Text\r\n" + body}) {
        for (bool counter : {false, true}) {
            ovImportTextLines lines(text);
            ovImportReadNotes notes;
            if ((ov_import_ebb_bookings(lines, counter, pairs, "fuzz", st, &notes) == OV_IMPORT_READ_FAILED) ==
                notes.refusal.empty())
                std::abort();
            kel_err_clear(st);
        }
    }
    kel_err_free(st);
    return 0;
}
