// Writes the seed corpus of the Buchungsbeleg fuzz target: a few lines of
// each file with the awkward amounts, accounts and dates.
// Usage: buchungsbeleg_fuzz_seeds <directory>
#include "fuzz/import_fuzz_seeds.h"

namespace {

bool write(const std::string &dir)
{
    using ov_fuzz::writeSeed;
    return writeSeed(dir, "bb",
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
