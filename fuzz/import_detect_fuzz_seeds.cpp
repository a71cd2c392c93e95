// Writes the seed corpus of the recognition fuzz target: the import
// fixtures of the tests and one small file of each fixed format.
// Usage: import_detect_fuzz_seeds <directory>
#include "fuzz/import_fuzz_seeds.h"

namespace {

// Returns true only when every copy and every seed is written; the && chain stops at the first
// failure, so no seed after it is written.
bool write(const std::string &dir)
{
    using ov_fuzz::writeSeed;
    // Copies every regular fixture file unprefixed, as no extensions are given. Then come two
    // semicolon tables with title lines, a file starting with "EXTF" whose quoted text holds ';'
    // and doubled quotes, one that opens with the titles line instead, and two XML files, one with
    // F_BUCHUNG_LIST and one with BUCHUNGEN_LIST.
    return ov_fuzz::copyImportFixtures(dir) &&
           writeSeed(dir, "bb", "LA;Anzahl;Soll;Haben;Konto;Gegenkonto;Text\r\n1;1;1.234,56;;1200;8400;Miete\r\n") &&
           writeSeed(dir, "ebb",
                     "Datum;Zeitraum;Soll;Haben;Konto;Gegenkonto;Kostenstelle;Schl\xFCssel;Text\n"
                     "07.03.2015;;-50;;012009;8400;100;;'Text'\n") &&
           writeSeed(dir, "datev", "\"EXTF\";300;21\r\nUmsatz;S/H\r\n\"12,50\";\"S\";1200;\"a;\"\"b\"\"\"\r\n") &&
           writeSeed(dir, "datev-titles", "Umsatz (ohne Soll/Haben-Kz);Soll/Haben-Kennzeichen\n1,00;H\n") &&
           writeSeed(dir, "old",
                     "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<KEL_XML2_MAIN><F_BUCHUNG_LIST>"
                     "<F_BUCHUNG_LIST_EL><F_BUCHUNG_GEBUCHT>07032015</F_BUCHUNG_GEBUCHT><F_BUCHUNG_BETRAG>1999"
                     "</F_BUCHUNG_BETRAG><F_BUCHUNG_SH>S</F_BUCHUNG_SH></F_BUCHUNG_LIST_EL>"
                     "</F_BUCHUNG_LIST></KEL_XML2_MAIN>\n") &&
           writeSeed(dir, "ov2",
                     "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<KEL_XML2_MAIN><BUCHUNGEN_LIST><BUCHUNG>"
                     "<SH>S</SH><BETRAG>1.00</BETRAG></BUCHUNG></BUCHUNGEN_LIST></KEL_XML2_MAIN>\n");
}

} // namespace

// The directory is the only argument: the exit status is 2 on a wrong argument count, 1 when write
// fails, else 0.
int main(int argc, char **argv)
{
    return ov_fuzz::seedMain(argc, argv, "import_detect_fuzz_seeds", write);
}
