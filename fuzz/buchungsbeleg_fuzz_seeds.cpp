// Writes the seed corpus of the Buchungsbeleg fuzz target: a few lines of
// each file with the awkward amounts, accounts and dates, and the amounts
// and dates that were booked as something else.
// Usage: buchungsbeleg_fuzz_seeds <directory>
#include "fuzz/import_fuzz_seeds.h"

namespace {

bool write(const std::string &dir)
{
    using ov_fuzz::writeSeed;
    // Amounts that were booked as another number, and dates with a quote or
    // text in them.
    const char *amounts[] = {"1e3", "12-", "0,004", "abc", "12345678901234567890", "9223372036854775807",
                             "100000000000,00", ".5", "12,500", "1.00,00", "5 00", "1.000", "12.500",
                             "1.000.000", "12.50", "\xA0" "1.234,56\xA0"};
    std::string bb = "LA;Anzahl;Soll;Haben;Konto;Gegenkonto;Text\r\n";
    std::string ebb = "Datum;Zeitraum;Soll;Haben;Konto;Gegenkonto;Kostenstelle;Schl\xFC" "ssel;Text\r\n";
    bool ok = true;
    for (size_t i = 0; i < std::size(amounts); ++i) {
        const std::string a = amounts[i];
        ok = ok && writeSeed(dir, "seen_bb_" + std::to_string(i), bb + "1;1;" + a + ";;1200;8400;t\r\n") &&
             writeSeed(dir, "seen_ebb_" + std::to_string(i), ebb + "14.03.2025;;;" + a + ";1200;8400;;;t\r\n");
    }
    ok = ok && writeSeed(dir, "seen_ebb_dates",
                         ebb + "14.03.2025\";;1;;1200;8400;;;t\r\n09.04.2\"025;;1;;1200;8400;;;t\r\n"
                               "14.03.2025 ;;1;;1200;8400;;;t\r\n");
    return ok && writeSeed(dir, "bb",
                     "LA;Anzahl;Soll;Haben;Konto;Gegenkonto;Text\r\n1;1;-50;;1200;12/00;it's\r\n"
                     "1;1;1.234,56;5;12345;1;x\r\n1;1\r\n") &&
           writeSeed(dir, "ebb",
                     "Datum;Zeitraum;Soll;Haben;Konto;Gegenkonto;Kostenstelle;Schl\xFC" "ssel;Text\r\n"
                     "07.03.2015;x;1.234,56;;012009;8400;;;'a;b'\r\n29.02.2016;;;-5;12/00;1;;;T\r\n"
                     "31.02.2015;;1;;1;2;;;t\r\n");
}

} // namespace

int main(int argc, char **argv)
{
    return ov_fuzz::seedMain(argc, argv, "buchungsbeleg_fuzz_seeds", write);
}
