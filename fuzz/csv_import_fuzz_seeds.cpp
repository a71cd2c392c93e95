// Writes the seed corpus of the semicolon-file fuzz target: the bank
// exports among the fixtures and a few tables (quoted fields over lines,
// lines before the header, a quote never closed, quotes that do not close
// as fields, quotes inside quoted names beside a purpose holding ';', a
// stray quote opening a field, amounts that are no numbers, dates with a
// quote or text in them, a mark column titled blank in quotes below lines
// of keys and values padded to the table's width), each behind the mode
// byte.
// Usage: csv_import_fuzz_seeds <directory>
#include "fuzz/import_fuzz_seeds.h"

namespace {

bool write(const std::string &dir)
{
    using ov_fuzz::writeSeed;
    const std::string table = "Datum;Betrag;Konto;GKonto;S/H;Text\r\n07.03.2015;\"1.234,56\";1200;8400;S;Miete\r\n"
                              "2015-03-08;-3,00;12/00;40001;H;'it''s'\r\n07.03.15;\x80 5;00000;1/1000;s;\"\"\r\n";
    const std::string quoted = "x;1\r\n\"Datum\";\"Betrag\";\"Text\";\"a\";\"b\"\r\n"
                               "\"07.03.2015\";\"-1.143,41\";\"Miete; \"\"Nebenkosten\"\"\r\nJanuar\";;\r\n"
                               "\"08.03.2015\";\"-11";
    // Quotes that do not close as fields, amounts that are no numbers, DEL.
    const std::string stray = "Datum;Betrag;Beleg;x;Text\r\n07.03.2015;1e3;\"RE002;\"\";\"\";Broken quote here\r\n"
                              "08.03.2015;0x10;RE1;\"\";Testbuchung 1\"\r\n09.03.2015;\"12-\"x;a\"b;\"c\r\nd\"e;f\r\n"
                              "10.03.2015;+5,;\x7F;;\"a\x7F" "b\"\r\n";
    // A bank's export with quotes inside a name, then lines whose stray
    // quotes make them wider than the header or open a field.
    const std::string inner = "Buchungstag;Empfaenger;Verwendungszweck;Betrag;Saldo\r\n"
                              "\"01.02.2025\";\"Gaststaette \"Zur Post\" GmbH\";\"RE 4711; 250,00 EUR\";\"-50,00\";"
                              "\"1.000,00\"\r\n"
                              "\"02.02.2025;\"Gaststaette\";\"RE 4712; 9,00 EUR\";\"-5,00\";\"995,00\"\r\n"
                              "03.02.2025;\"a;b\"\";\"Monitor 24\"\";\"-1,00\";\"\"\"\"\r\n"
                              "04.02.2025;\"Zeile 1\r\nZeile \"2\"\";x;-2,00;1\r\n";
    // Amounts that would be booked as another number: beyond the journal's
    // digits, or rounding to 0.00.
    const std::string amounts = "Datum;Konto;Betrag;Text;Beleg\r\n01.02.2025;1200;99999999999999999999,99;a;R\r\n"
                                "01.02.2025;1200;0,004;b;R\r\n01.02.2025;1200;99.999.999.999,99;c;R\r\n";
    // Dates with a quote or text in them and amounts that read as another
    // number, as bank exports wrote them.
    const std::string seen = "Buchungstag;Empfaenger;Verwendungszweck;Betrag;Saldo\r\n"
                             "\"14.03.2025\"\";\"Telekom Deutschland\";\"Rechnung Z3\";\"-467,88\";\"917,48\"\r\n"
                             "09.04.2\"025;A;x;-1,00;1\r\n24.06.\"2025;B;x;-1,00;1\r\n06.12.20\"25\";C;x;-1,00;1\r\n"
                             "\"16.11.2025;Versicherung AG\";D;x;-1,00;1\r\n01.03.2025;E;x;1.00,00;1\r\n"
                             "01.03.2025;F;x;1..000,00;1\r\n01.03.2025;G;x;5 00;1\r\n01.03.2025;H;x;0,005;1\r\n"
                             "01.03.2025;I;x;12,345;1\r\n01.03.2025;J;x;.5;1\r\n01.03.2025;K;x;1e3;1\r\n"
                             "01.03.2025;L;x;12-;1\r\n01.03.2025;M;x;0,004;1\r\n01.03.2025;N;x;abc;1\r\n"
                             "01.03.2025;O;x;12345678901234567890;1\r\n01.03.2025;P;x;9223372036854775807;1\r\n"
                             "01.03.2025;Q;x;100000000000,00;1\r\n2025-03-01;R;x;- 1 234,50 EUR;1\r\n";
    // Rows one field short or long, a quote inside a bare field, a ';'
    // ending the header alone.
    const std::string widths = "Buchungstag;Empfaenger;Verwendungszweck;Betrag;Saldo;\r\n"
                               "04.08.2025;B\xC3\xA4" "ckerei Gro\xC3\x9F;\"Gehalt 02/2025 Z4;6,23\";328.685,94\r\n"
                               "\"02.06.2025\";\"Amazon EU S.a.r.l.;Abschlag Gas Z7112\";-6,76;5.925.608,17\r\n"
                               "02.02.2025;Monitor 24\" Shop;Kauf;-60,00;1,00\r\n"
                               "05.08.2025;Shop;Kauf;-5,00;100,00;EUR\r\n05.08.2025;Shop;;-5,00;\r\n";
    // A bank's export whose padded lines come before its header, amounts
    // with one '.' before three digits, no-break blanks, an S/H column.
    const std::string preamble = "Ums\xE4tze Girokonto;;;;\r\nKontonummer;DE12 3456 7890 1234 5678 90;;;\r\n\r\n"
                                 "Buchungstag;Valuta;Auftraggeber/Empf\xE4nger;Verwendungszweck;Betrag;W\xE4hrung;S/H\r\n"
                                 "03.02.2015;03.02.2015;Stadtwerke;Abschlag;-1.234,56;EUR;S\r\n"
                                 "04.02.2015;04.02.2015;Kunde;RE 1;1.000;EUR;h\r\n"
                                 "05.02.2015;05.02.2015;Miete;Februar;-250.000;EUR;H\r\n"
                                 "06.02.2015;06.02.2015;Kunde;RE 2;1.000.000;EUR;x\r\n"
                                 "07.02.2015;07.02.2015;Kunde;RE 3;1\xA0" "000,00\xA0;EUR;s\r\n"
                                 "08.02.2015;08.02.2015;Kunde;RE 4;12.5;EUR;S;\r\n";
    const std::string blankTitle = "\"Umsatzanzeige\";;;;;;;\r\n\"BLZ:\";\"12345678\";;\"Datum:\";\"01.04.2015\";;;\r\n"
                                   "\"Konto:\";\"1234567\";;\"Uhrzeit:\";\"10:20:30\";;;\r\n;;;;;;;\r\n"
                                   "\"Buchungstag\";\"Valuta\";\"Name\";\"Vorgang/Verwendungszweck\";"
                                   "\"Kundenreferenz\";\"W\xE4hrung\";\"Umsatz\";\" \"\r\n"
                                   "\"27.03.2015\";\"27.03.2015\";\"Kunde\";\"Gutschrift\r\nRE 51\";;\"EUR\";"
                                   "\"1.500,50\";\"H\"\r\n"
                                   "\"25.03.2015\";\"25.03.2015\";\"Kanzlei\";\"Honorar\";;\"EUR\";\"1.190,00\"\r\n"
                                   ";;;;;;;\r\n\"31.03.2015\";;;\"Endsaldo\";;\"EUR\";\"310,50\";\"H\"\r\n";
    return ov_fuzz::copyImportFixtures(dir, {".csv"}, std::string(1, '\x12')) &&
           writeSeed(dir, "blank_mark_title", std::string(1, '\x01') + blankTitle) &&
           writeSeed(dir, "preamble_points", std::string(1, '\x01') + preamble) &&
           writeSeed(dir, "preamble_points-2", std::string(1, '\x33') + preamble) &&
           writeSeed(dir, "row_widths", std::string(1, '\x01') + widths) &&
           writeSeed(dir, "seen_dates_amounts", std::string(1, '\x01') + seen) &&
           writeSeed(dir, "seen_dates_amounts-2", std::string(1, '\x4a') + seen) &&
           writeSeed(dir, "inner_quotes", std::string(1, '\x03') + inner) &&
           writeSeed(dir, "unreadable_amounts", std::string(1, '\x01') + amounts) &&
           writeSeed(dir, "quoted", std::string(1, '\x05') + quoted) &&
           writeSeed(dir, "stray_quotes", std::string(1, '\x01') + stray) &&
           writeSeed(dir, "table-1", std::string(1, '\x01') + table) &&
           writeSeed(dir, "table-2", std::string(1, '\x1a') + table) &&
           writeSeed(dir, "table-3", std::string(1, '\xf3') + table) &&
           writeSeed(dir, "wide", std::string(1, '\0') + "a;b;c;d;e;f;g;h;i;j;k;l;m;n;o;p;q;r\n;;;;;;;;;;;;;;;;;x\n");
}

} // namespace

int main(int argc, char **argv)
{
    return ov_fuzz::seedMain(argc, argv, "csv_import_fuzz_seeds", write);
}
