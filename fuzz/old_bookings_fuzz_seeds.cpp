// Writes the seed corpus of the older-bookings fuzz target: a file of the
// invoicing program and one of the earlier version with every group, the
// skip rules, account names and awkward dates.
// Usage: old_bookings_fuzz_seeds <directory>
#include "fuzz/import_fuzz_seeds.h"

namespace {

// Puts records, each already ending in a line feed as rec makes it, between the ISO-8859-1 XML
// declaration and the KEL_XML2_MAIN and F_BUCHUNG_LIST elements.
std::string file(const std::string &records)
{
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<KEL_XML2_MAIN>\n<F_BUCHUNG_LIST>\n" + records +
           "</F_BUCHUNG_LIST>\n</KEL_XML2_MAIN>\n";
}

// One record: the given field elements inside F_BUCHUNG_LIST_EL, followed by a line feed.
std::string rec(const std::string &fields) { return "<F_BUCHUNG_LIST_EL>" + fields + "</F_BUCHUNG_LIST_EL>\n"; }

// True only when all three seeds are written; && stops at the first failed write.
bool write(const std::string &dir)
{
    using ov_fuzz::writeSeed;
    // Marks in either case or none, amounts that are no whole cents.
    const std::string marks =
        file(rec("<F_BUCHUNG_GEBUCHT>07032015</F_BUCHUNG_GEBUCHT><F_BUCHUNG_BETRAG>1999</F_BUCHUNG_BETRAG>"
                 "<F_BUCHUNG_SH>s</F_BUCHUNG_SH><F_BUCHUNG_KONTO>41234</F_BUCHUNG_KONTO>") +
             rec("<F_BUCHUNG_GEBUCHT>08032015</F_BUCHUNG_GEBUCHT><F_BUCHUNG_BETRAG>5</F_BUCHUNG_BETRAG>"
                 "<F_BUCHUNG_SH>X</F_BUCHUNG_SH>") +
             rec("<F_BUCHUNG_GEBUCHT>09032015</F_BUCHUNG_GEBUCHT><F_BUCHUNG_BETRAG>1.000</F_BUCHUNG_BETRAG>"
                 "<F_BUCHUNG_SH>h</F_BUCHUNG_SH>"));
    // In the faktura seed the second record's date 0703201 has seven digits, one short of the
    // 07032015 form, and it has no SH mark. The dizo records use KREIS 0, 3, 3 and 2: GKONTO
    // "*TEXT" beside a name text, " DIV." with a leading blank, day 32 with a four-digit year
    // against day 7 with year 15, a SOLL and a HABEN amount, SKONTO with SKU, and a last record
    // holding only a date.
    return writeSeed(dir, "faktura_marks", marks) && writeSeed(dir, "faktura",
                     file(rec("<F_BUCHUNG_GEBUCHT>07032015</F_BUCHUNG_GEBUCHT><F_BUCHUNG_BETRAG>1999</F_BUCHUNG_BETRAG>"
                              "<F_BUCHUNG_SH>S</F_BUCHUNG_SH><F_BUCHUNG_KONTO>41234</F_BUCHUNG_KONTO>"
                              "<F_BUCHUNG_GKONTO>DIV.</F_BUCHUNG_GKONTO>") +
                          rec("<F_BUCHUNG_GEBUCHT>0703201</F_BUCHUNG_GEBUCHT><F_BUCHUNG_BETRAG>5</F_BUCHUNG_BETRAG>"))) &&
           writeSeed(dir, "dizo",
                     file(rec("<F_BUCHUNG_KREIS>0</F_BUCHUNG_KREIS><F_BUCHUNG_GKONTO>01200</F_BUCHUNG_GKONTO>"
                              "<F_BUCHUNG_DD>7</F_BUCHUNG_DD><F_BUCHUNG_MM>03</F_BUCHUNG_MM><F_BUCHUNG_YY>15</F_BUCHUNG_YY>"
                              "<F_BUCHUNG_SOLL>12345</F_BUCHUNG_SOLL><F_BUCHUNG_KONTO>41234</F_BUCHUNG_KONTO>"
                              "<F_BUCHUNG_TEXT>Miete</F_BUCHUNG_TEXT><F_BUCHUNG_SKONTO>250</F_BUCHUNG_SKONTO>"
                              "<F_BUCHUNG_SKU>2</F_BUCHUNG_SKU>") +
                          rec("<F_BUCHUNG_KREIS>3</F_BUCHUNG_KREIS><F_BUCHUNG_GKONTO>*TEXT</F_BUCHUNG_GKONTO>"
                              "<F_BUCHUNG_KONTO>41234</F_BUCHUNG_KONTO><F_BUCHUNG_TEXT>Meier</F_BUCHUNG_TEXT>") +
                          rec("<F_BUCHUNG_KREIS>3</F_BUCHUNG_KREIS><F_BUCHUNG_GKONTO> DIV.</F_BUCHUNG_GKONTO>"
                              "<F_BUCHUNG_DD>32</F_BUCHUNG_DD><F_BUCHUNG_MM>3</F_BUCHUNG_MM><F_BUCHUNG_YY>2015</F_BUCHUNG_YY>"
                              "<F_BUCHUNG_HABEN>1</F_BUCHUNG_HABEN><F_BUCHUNG_TEXT>LohnSKTO</F_BUCHUNG_TEXT>") +
                          rec("<F_BUCHUNG_KREIS>2</F_BUCHUNG_KREIS><F_BUCHUNG_DD>01</F_BUCHUNG_DD>"
                              "<F_BUCHUNG_MM>02</F_BUCHUNG_MM><F_BUCHUNG_YY>2016</F_BUCHUNG_YY>")));
}

} // namespace

// Exits 2 unless exactly one directory argument is given, 1 when a seed cannot be written, else 0.
int main(int argc, char **argv)
{
    return ov_fuzz::seedMain(argc, argv, "old_bookings_fuzz_seeds", write);
}
