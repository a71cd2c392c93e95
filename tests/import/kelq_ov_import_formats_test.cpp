// The importers behind "Importieren" for the formats with a summary: the
// older XML files, the Buchungsbeleg files, DATEV batches and plain bookings
// files, each written into the period's encrypted bookings file, and every
// bad file refused with the period's files left as they were.
#include "kelq_ov_import_testutil.h"

#include "base/kel_format.h"
#include "datafiles/ov_firma.h"
#include "datafiles/ov_konten.h"
#include "masterdata/kelq_ov_konten.h"
#include "support/io_fault.h"

#include <QCheckBox>

#include <filesystem>
#include <map>
#include <random>

namespace {

using namespace ov_test;
using Fields = std::map<std::string, std::string>;

// Each Fields map becomes one F_BUCHUNG_LIST_EL element whose children are named F_BUCHUNG_ plus
// the key. Because Fields is a std::map, the children come out sorted by key, not in the order the
// test wrote them. The values go in as they are written, inside a document that declares
// ISO-8859-1.
std::string oldXml(const std::vector<Fields> &records)
{
    std::string body;
    for (const Fields &r : records) {
        body += "<F_BUCHUNG_LIST_EL>";
        for (const auto &[name, value] : r)
            body += "<F_BUCHUNG_" + name + ">" + value + "</F_BUCHUNG_" + name + ">";
        body += "</F_BUCHUNG_LIST_EL>\n";
    }
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<KEL_XML2_MAIN>\n<F_BUCHUNG_LIST>\n" + body +
           "</F_BUCHUNG_LIST>\n</KEL_XML2_MAIN>\n";
}

// Read as the tests below expect: GEBUCHT is day, month and four-digit year (07.03.2015), and
// BETRAG is in cents, so 1999 is booked as 19.99. With the customer account 41234 and GKONTO DIV.,
// it lands in the Kunden journal with its side turned to H.
const Fields kFaktura{{"GEBUCHT", "07032015"}, {"BETRAG", "1999"}, {"SH", "S"},
                      {"KONTO", "41234"},      {"GKONTO", "DIV."}};

// Starts from a KREIS 0 record that imports as a booking pair plus two discount bookings. SOLL
// 12345 becomes 123.45 and SKONTO 250 becomes 2.50. Entries in extra overwrite or add keys through
// operator[], so group0({{"DD", "32"}}) differs from the default only by its day.
Fields group0(Fields extra = {})
{
    Fields f{{"KREIS", "0"}, {"GKONTO", "01200"}, {"KONTO", "41234"}, {"DD", "07"},       {"MM", "03"},
             {"YY", "15"},   {"SOLL", "12345"},   {"TEXT", "Miete"},  {"SKONTO", "250"}};
    for (const auto &[k, val] : extra)
        f[k] = val;
    return f;
}

// A KREIS 3 record with GKONTO *TEXT books nothing; it names an account. In the test below, 01200
// with Hausbank renames Sachkonto 1200, and 41234 with Meier adds Kunde 1234.
Fields textRecord(const char *konto, const char *text)
{
    return {{"KREIS", "3"}, {"GKONTO", "*TEXT"}, {"KONTO", konto}, {"TEXT", text}};
}

const std::string kFormatsBB = "LA;Anzahl;Soll;Haben;Konto;Gegenkonto;Text\r\n";
// The extended header adds Datum, Zeitraum, Kostenstelle and a key column; files starting with it
// are typed OV_IMPORT_EBB.
const std::string kFormatsEBB = "Datum;Zeitraum;Soll;Haben;Konto;Gegenkonto;Kostenstelle;Schl\xFCssel;Text\r\n";
// A DATEV titles row; data rows after it take the DATEV column order, with the date as DDMM in
// field 10.
const std::string kDatevTitles = "Umsatz (ohne Soll/Haben-Kz);Soll/Haben-Kennzeichen;WKZ Umsatz\r\n";

// Absent fields print as <absent>, so an expectation can tell a missing field from an empty one.
std::string formatsVal(const kel_xml2_str &s) { return s ? *s : "<absent>"; }

struct ImportFormats : ImportFixture {
    // Builds a path relative to tmp's root by cutting tmp.path() and one separator off dir, so dir
    // must lie inside tmp. It returns the raw, encrypted bytes, so a before-and-after comparison
    // catches any rewrite.
    std::string periodFile(const char *name) { return tmp.read(dir.substr(tmp.path().size() + 1) + "/" + name); }
    bool periodFileExists(const char *name) { return std::filesystem::exists(dir + "/" + name); }

    // Decrypts konten.xml with the fixture's key. On failure it records a non-fatal failure with
    // the error stack and returns the null result, so callers must check it before use.
    std::unique_ptr<ov_xml_konten> readChart()
    {
        Stack s;
        auto c = ov_xml_konten_read(dir + "/konten.xml", key.c_str(), s.st);
        EXPECT_TRUE(c) << s.text();
        return c;
    }

    // Chooses the file, checks its type and presses Importieren.
    void run(kelqOVImportAssistent &a, const std::string &name, const std::string &content, int type)
    {
        // An ASSERT inside a void helper returns only from the helper. On a wrong type nothing is
        // clicked, and the caller's checks on the recorded boxes then fail.
        choose(a, name, content);
        ASSERT_EQ(a.fileType(), type);
        button(a, "import")->click();
    }

    // A period with two bookings, so that an unchanged file shows.
    void openWithBookings() { open(std::vector<TestBooking>{TestBooking{}, TestBooking{}}); }
};

TEST_F(ImportFormats, FakturaRecordBecomesACustomerBooking)
{
    openWithBookings();
    auto a = assistant();
    RecordDialogs rec;
    // This second record uses a general-ledger pair (01200 against 08400) instead of a customer
    // account, so it lands in Umbuchungen (index 3) rather than Kunden.
    Fields second = kFaktura;
    second["GEBUCHT"] = "08032015";
    second["KONTO"] = "01200";
    second["GKONTO"] = "08400";
    run(*a, "f.xml", oldXml({kFaktura, second}), OV_IMPORT_FAKTURA);
    ASSERT_EQ(rec.seen.size(), 1u) << shown(rec);
    EXPECT_EQ(rec.seen[0].text, "2 Buchungen importiert.");
    EXPECT_EQ(a->result(), QDialog::Accepted);
    auto doc = readBookings();
    // 2 existing plus 2 imported.
    ASSERT_EQ(doc->BUCHUNGEN_LIST.size(), 4u);
    const ov_xml_buchung &b = *doc->BUCHUNGEN_LIST[2];
    EXPECT_EQ(formatsVal(b.JID), "Kunden");
    EXPECT_EQ(formatsVal(b.DATUM), "07.03.2015");
    EXPECT_EQ(formatsVal(b.SH) + " " + formatsVal(b.BETRAG), "H 19.99");
    // The customer number 41234 goes to GKONTO, and KONTO takes 09980 in place of DIV.
    EXPECT_EQ(formatsVal(b.KONTO) + " " + formatsVal(b.GKONTO), "09980 41234");
    EXPECT_EQ(formatsVal(b.IMP), "1");
    EXPECT_FALSE(b.PRF);
    // A single booking, not a pair: it has no GID.
    EXPECT_FALSE(b.GID);
    EXPECT_EQ(formatsVal(doc->BUCHUNGEN_LIST[3]->JID), "Umbuchungen");
}

TEST_F(ImportFormats, EarlierVersionBooksPairsDiscountsAndNames)
{
    openWithBookings();
    auto a = assistant();
    RecordDialogs rec;
    run(*a, "d.xml",
        oldXml({group0(), textRecord("01200", "Hausbank"), textRecord("41234", "Meier"),
                {{"KREIS", "1"}, {"GKONTO", "08400"}, {"KONTO", "41234"}, {"DD", "9"}, {"MM", "3"}, {"YY", "2015"}}}),
        OV_IMPORT_OV_OLD);
    ASSERT_EQ(rec.seen.size(), 1u) << shown(rec);
    EXPECT_EQ(rec.seen[0].text, "5 Buchungen importiert.");
    auto doc = readBookings();
    ASSERT_EQ(doc->BUCHUNGEN_LIST.size(), 7u);
    const ov_xml_buchung &m = *doc->BUCHUNGEN_LIST[2], &c = *doc->BUCHUNGEN_LIST[3];
    const ov_xml_buchung &s1 = *doc->BUCHUNGEN_LIST[4], &s2 = *doc->BUCHUNGEN_LIST[5];
    EXPECT_EQ(formatsVal(m.JID) + " " + formatsVal(m.SH) + " " + formatsVal(m.BETRAG) + " " + formatsVal(m.DATUM), "01200 H 123.45 07.03.2015");
    EXPECT_EQ(formatsVal(c.JID) + " " + formatsVal(c.SH), "41234 S");
    // The pair points at each other: each one's GID is the other's BID.
    EXPECT_EQ(formatsVal(m.GID), formatsVal(c.BID));
    EXPECT_EQ(formatsVal(c.GID), formatsVal(m.BID));
    for (const ov_xml_buchung *s : {&s1, &s2}) {
        EXPECT_EQ(formatsVal(s->JID) + " " + formatsVal(s->BETRAG) + " " + formatsVal(s->TEXT), "Umbuchungen 2.50 Skonto/Miete");
        EXPECT_EQ(formatsVal(s->SID), formatsVal(m.BID));
        EXPECT_FALSE(s->GID);
    }
    EXPECT_EQ(formatsVal(s1.GKONTO), "08730");
    EXPECT_EQ(formatsVal(s2.KONTO), "08730");
    EXPECT_EQ(formatsVal(doc->BUCHUNGEN_LIST[6]->JID), "Kunden");

    // The names: 1200 renamed, customer 1234 added, in the loaded chart and
    // in the file, which stays encrypted.
    auto file = readChart();
    const ov_xml_konten *loaded = (*w)->konten()->konten();
    // The window's loaded chart and a fresh read of the file must agree, both with 3 accounts.
    for (const ov_xml_konten *chart : {loaded, static_cast<const ov_xml_konten *>(file.get())}) {
        ASSERT_TRUE(chart);
        ASSERT_EQ(chart->KONTEN_LIST.size(), 3u);
        EXPECT_EQ(formatsVal(ov_xml_konto_find(chart, "Sachkonto", 1200)->DESC), "Hausbank");
        const ov_xml_konto *added = ov_xml_konto_find(chart, "Kunde", 1234);
        ASSERT_TRUE(added);
        EXPECT_EQ(formatsVal(added->DESC) + "|" + formatsVal(added->KONTO_NZ) + "|" + formatsVal(added->ATTR), "Meier|00|0");
    }
}

TEST_F(ImportFormats, BadDateStopsBeforeBookingsAndNames)
{
    struct Case {
        const char *name;
        std::string content;
        int type;
        const char *message;
    } cases[] = {
        {"f.xml", oldXml({{{"GEBUCHT", "0703201"}, {"BETRAG", "1"}, {"SH", "S"}}}), OV_IMPORT_FAKTURA,
         "Datensatz 1: Ungültiges Datum"},
        {"d.xml", oldXml({textRecord("01200", "Neu"), group0({{"DD", "32"}})}), OV_IMPORT_OV_OLD,
         "Datensatz 2: Ungültiges Datum '32.03.2015'"},
        {"e.csv", kFormatsEBB + "31.02.2015;;1;;1200;8400;;;t\r\n", OV_IMPORT_EBB, "Zeile 2: Ungültiges Datum '31.02.2015'"},
        {"x.csv", kDatevTitles + "1,00;\"S\";;;;;1200;8400;;3102;;;;t\r\n", OV_IMPORT_DATEV,
         "Zeile 2: Ungültiges Datum '31.02.2015'"},
    };
    openWithBookings();
    // Raw bytes are taken once, before every case, so each case is checked against the period as
    // it was opened.
    const std::string bookings = periodFile("buchungen.xml"), chart = periodFile("konten.xml");
    for (const Case &c : cases) {
        auto a = assistant();
        RecordDialogs rec;
        // The preview reads as the import does: the file is refused there,
        // plainly, and nothing is left to import.
        choose(*a, c.name, c.content);
        EXPECT_EQ(a->fileType(), OV_IMPORT_NONE);
        ASSERT_EQ(rec.seen.size(), 1u) << shown(rec);
        // rfind with position 0 only matches at the start, so this is a starts-with check; the
        // message may carry more text after it.
        EXPECT_EQ(rec.seen[0].text.rfind(std::string("Die Datei wird nicht importiert:<br>") + c.message, 0), 0u)
            << shown(rec);
        // An empty stack means the box shows the plain sentence without error details.
        EXPECT_EQ(rec.seen[0].stack, "");
        EXPECT_NE(a->result(), QDialog::Accepted);
        EXPECT_EQ(periodFile("buchungen.xml"), bookings) << c.name;
        EXPECT_EQ(periodFile("konten.xml"), chart) << c.name;
    }
    EXPECT_EQ(formatsVal(ov_xml_konto_find((*w)->konten()->konten(), "Sachkonto", 1200)->DESC), "Bank");
}

TEST_F(ImportFormats, ChartWithoutDiscountAccountSaysSoOnce)
{
    open();
    Stack s;
    auto firma = ov_xml_firma_read(dir + "/firma.xml", key.c_str(), s.st);
    ASSERT_TRUE(firma) << s.text();
    // Eigenen is a chart name with no discount account. The company is written back and reloaded,
    // so the window sees the change.
    firma->FIRMA->KPLAN = "Eigenen";
    ASSERT_EQ(ov_xml_firma_write(firma.get(), dir + "/firma.xml", key.c_str(), s.st), 0) << s.text();
    ASSERT_EQ((*w)->loadFirma((dir + "/firma.xml").c_str(), "004711", periodName(2015, 1, 3).c_str()), 0);
    auto a = assistant();
    RecordDialogs rec;
    // Two records, each with a discount: the missing-account box shows once, not once per record.
    // Only the two pairs are booked (4), with no discount bookings, into a period that starts
    // empty.
    run(*a, "d.xml", oldXml({group0(), group0({{"DD", "08"}})}), OV_IMPORT_OV_OLD);
    ASSERT_EQ(rec.seen.size(), 2u) << shown(rec);
    EXPECT_EQ(rec.seen[0].text, "Kein Skontokonto für Kontenrahmen Eigenen gefunden");
    EXPECT_EQ(rec.seen[1].text, "4 Buchungen importiert.");
    EXPECT_EQ(readBookings()->BUCHUNGEN_LIST.size(), 4u);
}

TEST_F(ImportFormats, FailedChartWriteLeavesTheBookingsImported)
{
    openWithBookings();
    auto a = assistant();
    RecordDialogs rec;
    // An empty SKONTO gives a plain pair, so exactly 2 bookings follow the two existing ones.
    choose(*a, "d.xml", oldXml({group0({{"SKONTO", ""}}), textRecord("01200", "Hausbank")}));
    // konten.xml cannot be replaced by a directory's rename target.
    std::filesystem::remove(dir + "/konten.xml");
    std::filesystem::create_directory(dir + "/konten.xml");
    button(*a, "import")->click();
    // The bookings are in; the sentence says so, and the import is done.
    ASSERT_EQ(rec.seen.size(), 1u) << shown(rec);
    // toldBox splits the box text into its sentence and its details; the writer's failure is
    // looked for in the details.
    const ToldBox told = toldBox(rec.seen[0].text);
    EXPECT_EQ(told.sentence.rfind("Die Kontobezeichnungen aus der Datei wurden nicht in den Kontenplan übernommen, "
                                  "weil ein Systemfehler aufgetreten ist (21: ",
                                  0),
              0u)
        << told.sentence;
    EXPECT_NE(told.sentence.find("; die 2 Buchungen sind importiert."), std::string::npos) << told.sentence;
    EXPECT_NE(told.details.find("ov_xml_konten_write() fails"), std::string::npos) << shown(rec);
    EXPECT_EQ(a->result(), QDialog::Accepted);
    EXPECT_EQ(readBookings()->BUCHUNGEN_LIST.size(), 4u);
}

TEST_F(ImportFormats, BuchungsbelegOnThePeriodsLastDay)
{
    openWithBookings();
    auto a = assistant();
    RecordDialogs rec;
    // The first row's 84/00 is read as 08400 and its apostrophe becomes a space. The second row's
    // five-digit Konto 12345 is passed over, so only 1 booking is counted.
    run(*a, "b.csv", kFormatsBB + "1;1;1.234,56;;1200;84/00;it's\r\n1;1;5;;12345;8400;passed over\r\n", OV_IMPORT_BB);
    ASSERT_EQ(rec.seen.size(), 1u) << shown(rec);
    EXPECT_EQ(rec.seen[0].text, "1 Buchungen importiert.");
    auto doc = readBookings();
    ASSERT_EQ(doc->BUCHUNGEN_LIST.size(), 3u);
    const ov_xml_buchung &b = *doc->BUCHUNGEN_LIST[2];
    // The file has no date column; the booking gets the period's last day.
    EXPECT_EQ(formatsVal(b.JID) + " " + formatsVal(b.DATUM) + " " + formatsVal(b.SH) + " " + formatsVal(b.BETRAG), "Umbuchungen 31.03.2015 H 1234.56");
    // The file's Konto 1200 lands in GKONTO and its Gegenkonto in KONTO, both padded to five
    // digits.
    EXPECT_EQ(formatsVal(b.GKONTO) + " " + formatsVal(b.KONTO) + " " + formatsVal(b.TEXT), "01200 08400 it s");
    // The sequence counts on from the two existing bookings: the third in the journal.
    EXPECT_EQ(formatsVal(b.SEQ), "Umbuchungen/00000003");
}

TEST_F(ImportFormats, ExtendedBuchungsbelegWithCounterBookings)
{
    open();
    // The key 9 names a rate, as in the list every data directory has.
    loadRates();
    auto a = assistant();
    RecordDialogs rec;
    choose(*a, "e.csv", kFormatsEBB + "07.03.2015;;1.234,56;;012009;84/00;;;Ware\r\n");
    ASSERT_EQ(a->fileType(), OV_IMPORT_EBB);
    ASSERT_TRUE(a->counterBookings());
    button(*a, "import")->click();
    ASSERT_EQ(rec.seen.size(), 1u) << shown(rec);
    EXPECT_EQ(rec.seen[0].text, "2 Buchungen importiert.");
    auto doc = readBookings();
    ASSERT_EQ(doc->BUCHUNGEN_LIST.size(), 2u);
    const ov_xml_buchung &m = *doc->BUCHUNGEN_LIST[0], &c = *doc->BUCHUNGEN_LIST[1];
    // The key 9 goes with the Konto 01200: the counter-booking's KONTO.
    EXPECT_EQ(formatsVal(m.GKONTO) + " " + formatsVal(m.STKZ2) + " " + formatsVal(m.BETRAG), "01200 <absent> 1234.56");
    EXPECT_EQ(formatsVal(c.KONTO) + " " + formatsVal(c.STKZ2), "01200 9");
    EXPECT_EQ(formatsVal(m.GID), formatsVal(c.BID));
    EXPECT_EQ(formatsVal(c.GID), formatsVal(m.BID));
}

TEST_F(ImportFormats, DatevBatchIntoTransfers)
{
    // The tax-rate list a new data directory has: BU 3 is its "Umsatzsteuer
    // voll".
    std::filesystem::copy_file(std::string(OV_SOURCE_DIR) + "/share/data/etc/steuer.xml", data.path("etc/steuer.xml"));
    open();
    ASSERT_EQ((**w).loadSteuer(), 0);
    auto a = assistant();
    RecordDialogs rec;
    // The quoted BU field 3 becomes STKZ2. The quoted text a;b keeps its separator, and the
    // trailing empty field is accepted.
    choose(*a, "x.csv", kDatevTitles + "1.234,50;\"S\";;;;;01200;08400;\"3\";0703;RE1;;;\"a;b\";\r\n");
    ASSERT_EQ(a->fileType(), OV_IMPORT_DATEV);
    a->findChild<QCheckBox *>("ggb")->setChecked(false);
    button(*a, "import")->click();
    ASSERT_EQ(rec.seen.size(), 1u) << shown(rec);
    EXPECT_EQ(rec.seen[0].text, "1 Buchungen importiert.");
    auto doc = readBookings();
    ASSERT_EQ(doc->BUCHUNGEN_LIST.size(), 1u);
    const ov_xml_buchung &b = *doc->BUCHUNGEN_LIST[0];
    EXPECT_EQ(formatsVal(b.JID) + " " + formatsVal(b.DATUM) + " " + formatsVal(b.SH) + " " + formatsVal(b.BETRAG), "Umbuchungen 07.03.2015 S 1234.50");
    // The Umsatz row's Konto 01200 becomes KONTO and its Gegenkonto 08400 becomes GKONTO, while S
    // stays S.
    EXPECT_EQ(formatsVal(b.GKONTO) + " " + formatsVal(b.KONTO) + " " + formatsVal(b.STKZ2) + " " + formatsVal(b.TEXT), "08400 01200 3 a;b");
}

// The first import keeps the file's identifiers; the second finds them in
// the period and gives its copies new ones, their pair linked anew.
TEST_F(ImportFormats, PlainBookingsFileTwiceKeepsItsPairsApart)
{
    openWithBookings();
    auto own = ov_xml_buchungen_new();
    for (const char *bid : {"{b1}", "{b2}", "{gone}"}) {
        auto b = ov_xml_buchung_new();
        b->JID = "08400";
        b->SEQ = "08400/00000777";
        b->BID = bid;
        // bid is a const char *, so it is compared through std::string. b1 and b2 name each other
        // as pair; the deleted one points at b1.
        b->GID = bid == std::string("{b1}") ? "{b2}" : "{b1}";
        b->SH = "S";
        b->BETRAG = "2.00";
        b->DATUM = "07.03.2015";
        // A booking deleted in the file is neither counted nor imported.
        if (bid == std::string("{gone}")) {
            b->DEL = "1";
            b->BETRAG = "50.00";
        }
        own->BUCHUNGEN_LIST.push_back(std::move(b));
    }
    Stack s;
    // Written with a null key, unlike the period's files, which use the fixture's key.
    ASSERT_EQ(ov_xml_buchungen_write(own.get(), files.file("o.xml"), nullptr, s.st), 0) << s.text();
    for (int round = 0; round < 2; ++round) {
        auto a = assistant();
        RecordDialogs rec;
        chooseFile(*a, files.file("o.xml"));
        ASSERT_EQ(a->fileType(), OV_IMPORT_OV2);
        const QString summary = a->findChild<QLabel *>("summary")->text();
        EXPECT_NE(summary.indexOf("<td>2</td>"), -1) << summary.toStdString();
        // The totals cover only the two live 2.00 bookings; the deleted 50.00 is left out.
        EXPECT_NE(summary.indexOf("4.00 / 0.00"), -1) << summary.toStdString();
        button(*a, "import")->click();
        ASSERT_EQ(rec.seen.size(), 1u) << shown(rec);
        EXPECT_EQ(rec.seen[0].text, "2 Buchungen importiert.");
    }
    auto doc = readBookings();
    // 2 existing plus 2 per round.
    ASSERT_EQ(doc->BUCHUNGEN_LIST.size(), 6u);
    for (int i = 2; i < 6; ++i) {
        const ov_xml_buchung &b = *doc->BUCHUNGEN_LIST[i];
        if (i < 4) {
            // Round one keeps the file's identifiers: index 2 is {b1}, index 3 is {b2}.
            EXPECT_EQ(formatsVal(b.BID), i % 2 ? "{b2}" : "{b1}");
        } else {
            EXPECT_TRUE(formatsVal(b.BID) != "{b1}" && formatsVal(b.BID) != "{b2}") << formatsVal(b.BID);
        }
        // Odd indices pair with the one before, even with the one after, so (2,3) and (4,5) are
        // pairs.
        EXPECT_EQ(formatsVal(b.GID), formatsVal(doc->BUCHUNGEN_LIST[i % 2 ? i - 1 : i + 1]->BID));
        // The sequence is renumbered in the period, not taken from the file's 00000777: index 2
        // gets 08400/00000003.
        EXPECT_EQ(formatsVal(b.SEQ), kel_format("08400/%08d", i + 1));
        EXPECT_EQ(formatsVal(b.IMP) + formatsVal(b.PRF), "11");
        EXPECT_FALSE(b.DEL);
    }
}

// Every importer, its file recognised and then replaced before Importieren:
// its error, the assistant open, the period's files unchanged.
TEST_F(ImportFormats, BadFilesLeaveThePeriodAlone)
{
    struct Format {
        const char *name;
        std::string good;
        int type;
        const char *failure; // the importer, named by the error it tells
    } formats[] = {
        {"f.xml", oldXml({kFaktura, kFaktura}), OV_IMPORT_FAKTURA, "kelqOVImportAssistent::Importfaktura()"},
        {"d.xml", oldXml({group0(), textRecord("01200", "Neu")}), OV_IMPORT_OV_OLD, "kelqOVImportAssistent::ImportDizoOld()"},
        {"b.csv", kFormatsBB + "1;1;5;;1200;8400;t\r\n", OV_IMPORT_BB, "kelqOVImportAssistent::ImportBB()"},
        {"e.csv", kFormatsEBB + "07.03.2015;;5;;1200;8400;;;t\r\n", OV_IMPORT_EBB, "kelqOVImportAssistent::ImportEBB()"},
        {"x.csv", kDatevTitles + "1,00;\"S\";;;;;1200;8400;;0703\r\n", OV_IMPORT_DATEV, "kelqOVImportAssistent::importDatev()"},
        {"o.xml", "", OV_IMPORT_OV2, "kelqOVImportAssistent::ImportOV2()"},
    };
    {
        auto own = ov_xml_buchungen_new();
        own->BUCHUNGEN_LIST.push_back(ov_xml_buchung_new());
        own->BUCHUNGEN_LIST.back()->JID = "08400";
        own->BUCHUNGEN_LIST.back()->DATUM = "07.03.2015";
        Stack s;
        ASSERT_EQ(ov_xml_buchungen_write(own.get(), files.file("o.xml"), nullptr, s.st), 0) << s.text();
        // The written bytes become the good OV2 content; index 5 must stay the o.xml entry.
        formats[5].good = files.read("o.xml");
    }
    // A fixed seed makes the noise the same on every run.
    std::mt19937 gen(26);
    std::string noise(4096, '\0');
    for (char &c : noise)
        c = static_cast<char>(gen());
    // Words, not one endless token, which the XML parser would rescan as
    // it grows.
    std::string huge;
    // 64u << 20 is 67,108,864 bytes; reserving first spares regrowth while the words are appended.
    huge.reserve(64u << 20);
    while (huge.size() < (64u << 20))
        huge += "Soll;Haben ";
    openWithBookings();
    const std::string bookings = periodFile("buchungen.xml"), chart = periodFile("konten.xml");
    for (const Format &f : formats) {
        // A UTF-16LE byte-order mark, then each byte followed by a zero, which matches UTF-16LE
        // only for single-byte characters.
        std::string utf16 = "\xFF\xFE";
        for (char c : f.good)
            utf16 += std::string{c, '\0'};
        struct Bad {
            const char *what;
            std::optional<std::string> bytes; // none: the file is gone
        } bads[] = {
            {"empty", std::string()},
            {"noise", noise},
            {"UTF-16", utf16},
            {"64 MB in one line", huge},
            {"gone", std::nullopt},
            {"cut in half", f.good.substr(0, f.good.size() / 2)},
            {"header changed", "X" + f.good},
        };
        for (const Bad &bad : bads) {
            // Half a text file is a shorter one; half an XML file no file.
            const bool xml = std::string(f.name).ends_with(".xml");
            if (!xml && std::string(bad.what) == "cut in half")
                continue;
            auto a = assistant();
            RecordDialogs rec;
            // The good content is chosen first so that the type is recognised. The bad bytes
            // replace it only afterwards, so the importer itself must refuse them.
            choose(*a, f.name, f.good);
            ASSERT_EQ(a->fileType(), f.type) << f.name;
            if (bad.bytes)
                files.write(f.name, *bad.bytes);
            else
                std::filesystem::remove(files.file(f.name));
            button(*a, "import")->click();
            const std::string where = std::string(f.name) + ", " + bad.what + ":\n" + shown(rec);
            ASSERT_FALSE(rec.seen.empty()) << where;
            // The importer tells its own failure: named in the details, or,
            // for a table it cannot read, the plain sentence that says so.
            const std::string told = rec.seen.back().stack + ov_test::toldBox(rec.seen.back().text).details;
            const bool table = std::string(f.name).ends_with(".csv");
            // A table importer may refuse with the plain unknown-format sentence instead of naming
            // itself.
            EXPECT_TRUE(told.find(f.failure) != std::string::npos ||
                        (table && rec.seen.back().text.find("Dateiformat unbekannt!") != std::string::npos))
                << where;
            EXPECT_NE(a->result(), QDialog::Accepted) << where;
            EXPECT_EQ(periodFile("buchungen.xml"), bookings) << where;
            EXPECT_EQ(periodFile("konten.xml"), chart) << where;
        }
    }
}

} // namespace
