// Writes the seed corpus of the DATEV import fuzz target: a batch of our own
// export with awkward texts, a batch of the earlier form (inner quotes not
// doubled), a title-first file, a few broken lines, lines whose quotes do
// not close as fields, with amounts that are no numbers or were read as
// another number, undoubled inner quotes beside a Beleg holding ';', and
// texts over line ends.
// Usage: datev_import_fuzz_seeds <directory>
#include "fuzz/import_fuzz_seeds.h"
#include "import/core/ov_datev_export.h"

namespace {

std::string ownExport()
{
    kel_xml2_list<ov_xml_buchung> list;
    const char *texts[] = {"Miete \"x\"; y", "a;b \"c\"\r\nd", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F Monitor 24\""};
    for (int i = 0; i < 3; ++i) {
        auto b = ov_xml_buchung_new();
        b->BID = i == 0 ? "a" : "b";
        b->GID = i == 1 ? "a" : "";
        b->GKONTO = "01200";
        b->KONTO = "08400";
        b->SH = i % 2 ? "H" : "S";
        b->BETRAG = "1234.50";
        b->DATUM = "29.02.2016";
        b->TEXT = texts[i];
        b->STKZ2 = i == 2 ? "3" : "";
        list.push_back(std::move(b));
    }
    ovDatevExportHead h;
    h.stamp = "20160401102030";
    h.gj = "07-06";
    h.year = 2016;
    h.monthFrom = 2;
    return ov_datev_export_text(h, list, nullptr);
}

bool write(const std::string &dir)
{
    using ov_fuzz::writeSeed;
    // Amounts that are none: each refuses the batch at its line.
    // Amounts that were read as another number, an amount of two quotes, a
    // Belegdatum with blanks in its quotes.
    const std::string seen = "Umsatz (ohne Soll/Haben-Kz);Soll/Haben-Kennzeichen\r\n"
                             ".5;S;;;;;1200;8400;;0101\r\n\"\";S;;;;;1200;8400;;0101\r\n"
                             "1,00;H;;;;;1200;8400;;\" 0101\"\r\n12,500;S;;;;;1200;8400;;0101\r\n";
    const char *amounts[] = {"1.00,00", "1..000,00", "5 00", "0,005", "12,345", "1e3", "12-", "0,004", "abc",
                             "12345678901234567890", "9223372036854775807", "100000000000,00"};
    bool ok = writeSeed(dir, "seen_amounts", seen);
    for (size_t i = 0; i < std::size(amounts); ++i)
        ok = ok && writeSeed(dir, "seen_amount_" + std::to_string(i),
                             "Umsatz (ohne Soll/Haben-Kz);Soll/Haben-Kennzeichen\r\n1,00;S;;;;;1200;8400;;0101\r\n" +
                                 std::string(amounts[i]) + ";H;;;;;1200;8400;;0101\r\n");
    // '.' between thousands, and the marks a batch may hold.
    ok = ok && writeSeed(dir, "thousands_and_marks",
                         "\"EXTF\";700;21\r\nT\r\n1.000;\"S\";;;;;1200;8400;;0102\r\n12.500;\"H\";;;;;1200;8400;;0202\r\n"
                         "1.000.000;\"s\";;;;;1200;8400;;0302\r\n1.234,56;h;;;;;1200;8400;;0402\r\n"
                         "2,00;\"X\";;;;;1200;8400;;0502\r\n3,00;\"\";;;;;1200;8400;;0602\r\n"
                         "\xA0" "4,00\xA0;\" s \";;;;;1200;8400;;0702\r\n12.50;S;;;;;1200;8400;;0802\r\n");
    return ok && writeSeed(dir, "unreadable_amounts",
                     "Umsatz (ohne Soll/Haben-Kz);Soll/Haben-Kennzeichen\r\n1,00;S;;;;;1200;8400;;0101\r\n"
                     "99999999999999999999,99;S;;;;;1200;8400;;0101\r\n0,004;H;;;;;1200;8400;;0101\r\n"
                     "inf;S;;;;;1;2;;0101\r\nnan;H;;;;;1;2;;0101\r\n") &&
           writeSeed(dir, "own_export", ownExport()) &&
           writeSeed(dir, "titles_first",
                     "Umsatz (ohne Soll/Haben-Kz);Soll/Haben-Kennzeichen;x\n\"5,00\";S;;;;;1/2;\"3\";3;703\n;H\n") &&
           writeSeed(dir, "earlier_form",
                     "\"EXTF\";300;21\r\nT\r\n1,00;\"S\";\"\";;;\"\";1200;8400;\"\";0101;\"RE1\";\"\";;\"Monitor 24\"\";;\"\"\r\n"
                     "2,00;\"\";\"\";;;\"\";1200;8400;\"\";0201;\"R\"E\";\"\";;\"Testbuchung 1\" ;;\"K\"\r\n") &&
           writeSeed(dir, "utf8", "\xEF\xBB\xBF\"EXTF\";300\r\nT\r\n1,00;S;;;;;1;2;;0101;\"\xE2\x82\xAC\";;;\"Gr\xC3\xBC\xC3\x9F\"\r\n") &&
           writeSeed(dir, "broken", "\"EXTF\";300\r\nT\r\n1,00;S;;;;;1;2;9;3102\r\n1;S;\"open\r\n1;H;;;;;;;;0101;'x'\n") &&
           // Quotes that do not close as fields, numbers that are none, DEL.
           writeSeed(dir, "stray_quotes",
                     "\"EXTF\";300\r\nT\r\n1,00;\"S\";;;;;1200;8400;;0101;\"RE002;\"\";\"\";Broken quote here\r\n"
                     "2,00;\"H\";;;;;1200;8400;;0101;\"RE1\";\"\";\"\";Testbuchung 1\"\r\n"
                     "1e3;S;;;;;1;2;\"3e0\";0101;R\"E;;;\"a\"x;\"K\r\n"
                     "0x10;H;;;;;1;2;;0101;\"\x7F\";;;\"a\x7F" "b\";;\"\"\r\n"
                     "+5,;S;;;;;1;2;;0101;;;;\"Monitor 24\"\" breit\"\r\n"
                     "12-;S;;;;;1;2;;0101;;;;\"cut") &&
           writeSeed(dir, "inner_quotes",
                     "\"EXTF\";300\r\nT\r\n1,00;\"S\";;;;;1200;8400;;0101;\"B4;x\";;;\"Text \"inner\" here\"\r\n"
                     "2,00;\"H\";;;;;1200;8400;;0101;\"\"\"\";;;\"Monitor 24\"\";;\"K1\"\r\n") &&
           // Texts over line ends with a ';': booked whole with the
           // batch's number of fields, else every line named.
           writeSeed(dir, "texts_over_lines",
                     "\"EXTF\";300\r\nT\r\n1,00;S;;;;;1200;8400;;0101;B0;;;\"davor\"\r\n"
                     "100,00;S;;;;;1200;8400;;0101;B1;;;\"Teil 1\r\n;Teil 2\"\r\n"
                     "100,00;S;;;;;1200;8400;;0101;B1;;;\"Teil 1\r\nTeil 2; Teil 3\"\r\n"
                     "100,00;S;;;;;1200;8400;;0101;B1;;;\"Teil 1\r\n;Teil 2\";x\r\n"
                     "2,00;H;;;;;1200;8400;;0201;B2;;;\"danach\"\r\n") &&
           writeSeed(dir, "line_breaks",
                     "\"EXTF\";300\r\nT\r\n1,00;S;;;;;1200;8400;;0101;\"RE1\";;;\"Zeile 1\r\nZeile 2\";;\"K1\"\r\n"
                     "2,00;H;;;;;1200;8400;;0201;;;;\"Zeile 1\nZeile 2\nZeile 3\"\r\n"
                     "3,00;S;;;;;1200;8400;;0301;\"open;;;x\r\n4,00;\"H\";;;;;1;2;;0401;;;;\"y\"\r\n") &&
           // Lines whose quotes gave them more fields than the batch's others.
           writeSeed(dir, "moved_fields",
                     "\"EXTF\";300\r\nT\r\n1,00;S;;;;;1200;8400;;0101;;;;\"a\";;;K1\r\n"
                     "2,00;S;;;;;1200;8400;;0101;;;;\"Miete; Mai;;;K2\r\n"
                     "3,00;H;;;;;1200;8400;;0101;\"B4\";x\";;;\"t\";;;K3\r\n");
}

} // namespace

int main(int argc, char **argv)
{
    return ov_fuzz::seedMain(argc, argv, "datev_import_fuzz_seeds", write);
}
