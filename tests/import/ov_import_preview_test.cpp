// Recognition of the eight import formats and what the assistant shows of
// each before anything is imported.
#include "base/kel_cents.h"
#include "datafiles/ov_buchungen.h"
#include "datafiles/ov_buchungen_old.h"
#include "import/core/ov_import_bb.h"
#include "import/core/ov_import_datev.h"
#include "import/core/ov_import_lines.h"
#include "import/core/ov_import_old.h"
#include "import/core/ov_import_preview.h"
#include "support/bytes.h"
#include "support/estack.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace ov_test;

namespace {

std::string oldDoc(const std::vector<std::string> &records)
{
    std::string body;
    for (const std::string &r : records)
        body += "<F_BUCHUNG_LIST_EL>" + r + "</F_BUCHUNG_LIST_EL>\n";
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<KEL_XML2_MAIN>\n<F_BUCHUNG_LIST>\n" + body +
           "</F_BUCHUNG_LIST>\n</KEL_XML2_MAIN>\n";
}

// An old record of the invoicing kind (no KREIS; GEBUCHT, BETRAG, SH) or of
// the earlier version, dated dd.mm.yy.
std::string faktura(const char *dd, const char *mm, const char *yy, const char *betrag = "1999",
                    const char *sh = "S")
{
    return std::string("<F_BUCHUNG_GEBUCHT>07032015</F_BUCHUNG_GEBUCHT><F_BUCHUNG_DD>") + dd +
           "</F_BUCHUNG_DD><F_BUCHUNG_MM>" + mm + "</F_BUCHUNG_MM><F_BUCHUNG_YY>" + yy +
           "</F_BUCHUNG_YY><F_BUCHUNG_BETRAG>" + betrag + "</F_BUCHUNG_BETRAG><F_BUCHUNG_SH>" + sh +
           "</F_BUCHUNG_SH>";
}
std::string ovOld(const char *dd, const char *mm, const char *yy, const char *soll = "12345",
                  const char *haben = "")
{
    return std::string("<F_BUCHUNG_KREIS>0</F_BUCHUNG_KREIS><F_BUCHUNG_DD>") + dd + "</F_BUCHUNG_DD><F_BUCHUNG_MM>" +
           mm + "</F_BUCHUNG_MM><F_BUCHUNG_YY>" + yy + "</F_BUCHUNG_YY><F_BUCHUNG_SOLL>" + soll +
           "</F_BUCHUNG_SOLL><F_BUCHUNG_HABEN>" + haben + "</F_BUCHUNG_HABEN>";
}

void writeBookings(const std::string &path, const char *key, const std::vector<std::pair<const char *, const char *>> &sb)
{
    auto doc = ov_xml_buchungen_new();
    for (const auto &[sh, betrag] : sb) {
        auto b = ov_xml_buchung_new();
        if (sh)
            b->SH = sh;
        b->BETRAG = betrag;
        b->DATUM = "01.03.2015";
        doc->BUCHUNGEN_LIST.push_back(std::move(b));
    }
    Stack s;
    ASSERT_EQ(ov_xml_buchungen_write(doc.get(), path, key, s.st), 0) << s.text();
}

std::string lines(const std::vector<std::string> &ls, const std::string &end = "\r\n")
{
    std::string out;
    for (const std::string &l : ls)
        out += l + end;
    return out;
}

const std::string bbHeader = "LA;Anzahl;Soll;Haben;Konto;Gegenkonto;Text";
const std::string ebbHeader = "Datum;Zeitraum;Soll;Haben;Konto;Gegenkonto;Kostenstelle;Schl\xFCssel;Text";

int detect(const TempDir &dir, const std::string &content)
{
    dir.write("in", content);
    Stack s;
    const int type = ov_import_detect(dir.file("in"), s.st);
    EXPECT_EQ(s.size(), 0) << s.text();
    return type;
}

TEST(ImportDetect, EachFormatByItsOwnTest)
{
    TempDir dir;
    const struct {
        const char *name;
        std::string content;
        int type;
    } cases[] = {
        {"invoicing first by date", oldDoc({ovOld("02", "03", "15"), faktura("01", "03", "15")}), 1},
        {"earlier version first by date", oldDoc({faktura("02", "03", "15"), ovOld("01", "03", "15")}), 2},
        {"equal dates keep file order, invoicing first", oldDoc({faktura("01", "03", "15"), ovOld("01", "03", "15")}), 1},
        {"equal dates keep file order, old first", oldDoc({ovOld("01", "03", "15"), faktura("01", "03", "15")}), 2},
        {"invoicing record without SH", oldDoc({"<F_BUCHUNG_GEBUCHT>x</F_BUCHUNG_GEBUCHT><F_BUCHUNG_BETRAG>1</F_BUCHUNG_BETRAG>"}), 2},
        {"Buchungsbeleg CR LF", lines({bbHeader, "1;1;10;;1200;8400;x"}), 3},
        {"Buchungsbeleg CR CR LF", lines({bbHeader, "1;1;10;;1200;8400;x"}, "\r\r\n"), 3},
        {"Buchungsbeleg LF", lines({bbHeader, "1;1;10;;1200;8400;x"}, "\n"), 3},
        {"Buchungsbeleg without last line end", bbHeader, 3},
        {"Buchungsbeleg header with a blank behind", bbHeader + " \r\n", 4},
        {"DATEV EXTF", "\"EXTF\";300;21;\"Buchungsstapel\"\r\nUmsatz;S/H\r\n10,00;S\r\n", 6},
        {"DATEV titles first", "Umsatz (ohne Soll/Haben-Kz);Soll/Haben-Kennzeichen;Konto\r\n10,00;S;1200\r\n", 6},
        {"Erweiterter Buchungsbeleg", lines({ebbHeader, "01.03.2015;;10;;1200;8400;;;x"}), 7},
        {"Erweiterter Buchungsbeleg in UTF-8 is a plain semicolon file",
         lines({"Datum;Zeitraum;Soll;Haben;Konto;Gegenkonto;Kostenstelle;Schl\xC3\xBCssel;Text"}), 4},
        {"four semicolons", "a;b;c;d;e\n", 4},
        {"three semicolons", "a;b;c;d\n", 0},
        {"bank lines before the header", lines({"\"Konto:\";\"DE02 1203\";", "", "\"Saldo:\";\"1,00\";", "a;b;c;d;e"}), 4},
        {"header line after thirty others", lines(std::vector<std::string>(30, "x;y")) + "a;b;c;d;e\r\n", 0},
        {"MT940", ":20:STARTUMS\r\n:25:1/2\r\n:28C:1\r\n:60F:C240101EUR0,00\r\n", 5},
        {"MT940 without opening balance", ":20:STARTUMS\r\n:61:240115D1,00NTRF\r\n", 5},
        {"MT940 reference alone", ":20:STARTUMS\r\n:25:1/2\r\n", 0},
        {"MT940 after a blank line", "\r\n:20:STARTUMS\r\n:60F:C240101EUR0,00\r\n", 5},
        {"MT940 after a SWIFT header", "{1:F01BANKDEFFAXXX0000000000}{2:I940BANKDEFFXXXXN}{4:\r\n:20:1\r\n:60F:C240101EUR0,00\r\n", 5},
        {"MT940 after bank lines", lines({"ABNANL2A", "940", "ABNANL2A", ":20:ABN", ":25:1", ":28:1/1", ":60F:C151130EUR1,00"}), 5},
        {"MT940 reference beyond the tenth line", lines(std::vector<std::string>(10, "Bank")) + ":20:X\r\n:60F:C\r\n", 0},
        {"MT940 with a byte-order mark", "\xEF\xBB\xBF:20:X\n:60F:C240101EUR0,00\n", 5},
        {"empty", "", 0},
        {"UTF-8 byte-order mark before a header", "\xEF\xBB\xBF" + lines({bbHeader}), 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detect(dir, c.content), c.type);
    }
}

TEST(ImportDetect, BanksStatementsAreRecognisedWhole)
{
    // Every statement among the fixtures, in the banks' own layouts (SWIFT
    // header blocks, bank lines before ":20:", a byte-order mark, several
    // messages in one file, a file cut in its last line).
    int seen = 0;
    for (const auto &e : std::filesystem::directory_iterator(std::string(OV_TEST_SOURCE_DIR) + "/fixtures")) {
        if (e.path().extension() != ".sta")
            continue;
        SCOPED_TRACE(e.path().filename().string());
        Stack s;
        EXPECT_EQ(ov_import_detect(e.path().string(), s.st), OV_IMPORT_MT940);
        ++seen;
    }
    EXPECT_GE(seen, 10);
}

TEST(ImportDetect, PlainBookingsAreOwnFormatButEncryptedOnesAreUnknown)
{
    TempDir dir;
    writeBookings(dir.file("plain.xml"), nullptr, {{"S", "10.00"}});
    writeBookings(dir.file("secret.xml"), "00112233445566778899aabbccddeeff", {{"S", "10.00"}});
    Stack s;
    EXPECT_EQ(ov_import_detect(dir.file("plain.xml"), s.st), 8);
    EXPECT_EQ(ov_import_detect(dir.file("secret.xml"), s.st), 0);
    EXPECT_EQ(s.size(), 0) << s.text();
}

TEST(ImportDetect, UnopenableFileGivesTheSystemsText)
{
    TempDir dir;
    Stack s;
    std::string why;
    EXPECT_EQ(ov_import_detect(dir.file("missing.csv"), s.st, &why), -1);
    EXPECT_NE(why.find("fopen() (2; "), std::string::npos) << why;
    EXPECT_EQ(s.size(), 0) << s.text();
}

TEST(ImportDetect, OddBytesNeverCrash)
{
    TempDir dir;
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("Datum;Konto;Betrag;Text;X\r\n")) {
        utf16 += c;
        utf16 += '\0';
    }
    for (const std::string &content : {binary(70000), utf16, std::string(64 << 20, 'a')}) {
        const int type = detect(dir, content);
        EXPECT_GE(type, 0);
        ovImportPreview p;
        Stack s;
        if (type > 0)
            ov_import_preview(dir.file("in"), type, p, s.st);
    }
}

ovImportPreview preview(const TempDir &dir, const std::string &content, int *rc = nullptr,
                        std::string *failure = nullptr, Stack *stack = nullptr)
{
    dir.write("in", content);
    Stack own;
    Stack &s = stack ? *stack : own;
    const int type = ov_import_detect(dir.file("in"), s.st);
    ovImportPreview p;
    const int r = ov_import_preview(dir.file("in"), type, p, s.st, failure);
    if (rc)
        *rc = r;
    else
        EXPECT_EQ(r, 0) << s.text();
    return p;
}

std::string html(const ovImportPreview &p)
{
    return p.hasSummary ? ov_import_summary_html(p.summary) : std::string("<none>");
}

TEST(ImportPreview, SummariesOfTheFixedFormats)
{
    TempDir dir;
    EXPECT_EQ(html(preview(dir, lines({bbHeader, "1;1;1.234,56;;1200;8400;Miete", "1;1;;;1200;8400;x",
                                        "1;1;99;;;8400;kein Konto", "1;1;99;;1200;;kein Gegenkonto", "kurz"}))),
              "<table><tr><td>Datentyp:&nbsp;&nbsp;</td><td>k.e.l. Buchungsbeleg</td></tr><tr><td>Anzahl der "
              "Datensätze:&nbsp;&nbsp;</td><td>2</td></tr><tr><td>Soll / Haben:&nbsp;&nbsp;</td><td>1234.56 / "
              "0.00</td></tr><tr><td>Nicht importiert:&nbsp;&nbsp;</td><td>Zeilen 4, 5, 6</td></tr></table>");

    writeBookings(dir.file("ov2.xml"), nullptr, {{"S", "10.50"}, {"H", "2"}, {nullptr, "1"}, {"s", "4"}});
    ovImportPreview p;
    Stack s;
    ASSERT_EQ(ov_import_preview(dir.file("ov2.xml"), 8, p, s.st), 0) << s.text();
    // "s" is Soll; a booking without a side is named and not counted.
    EXPECT_EQ(html(p), "<table><tr><td>Datentyp:&nbsp;&nbsp;</td><td>Ovanta 2</td></tr><tr><td>Anzahl der "
                       "Datensätze:&nbsp;&nbsp;</td><td>3</td></tr><tr><td>Soll / Haben:&nbsp;&nbsp;</td><td>14.50 / "
                       "2.00</td></tr><tr><td>Nicht importiert:&nbsp;&nbsp;</td><td>Datensatz 3</td></tr></table>");

    EXPECT_EQ(html(preview(dir, oldDoc({faktura("01", "03", "15", "1999", "S"), faktura("02", "03", "15", "500", "H"),
                                         faktura("03", "03", "15", "1", "x")}))),
              "<table><tr><td>Datentyp:&nbsp;&nbsp;</td><td>k.e.l. Faktura</td></tr><tr><td>Anzahl der "
              "Datensätze:&nbsp;&nbsp;</td><td>2</td></tr><tr><td>Soll / Haben:&nbsp;&nbsp;</td><td>19.99 / "
              "5.00</td></tr><tr><td>Nicht importiert:&nbsp;&nbsp;</td><td>Datensatz 3</td></tr></table>");
    EXPECT_EQ(html(preview(dir, oldDoc({ovOld("01", "03", "15", "12345", ""), ovOld("02", "03", "15", "", "250")}))),
              "<table><tr><td>Datentyp:&nbsp;&nbsp;</td><td>Ovanta Alte Version</td></tr><tr><td>Anzahl der "
              "Datensätze:&nbsp;&nbsp;</td><td>2</td></tr><tr><td>Soll / Haben:&nbsp;&nbsp;</td><td>123.45 / 2.50</td></tr></table>");
}

// The summary adds amounts as the journal does: in cents, each text read
// half away from zero, so that the preview and the imported file agree.
TEST(ImportPreview, SummariesAddUpToTheCent)
{
    TempDir dir;
    writeBookings(dir.file("cents.xml"), nullptr,
                  {{"S", "1.005"}, {"S", "2.675"}, {"S", "12,50"}, {"H", "-0.005"}, {"H", "0.005"}, {"H", "abc"}});
    ovImportPreview p;
    Stack s;
    ASSERT_EQ(ov_import_preview(dir.file("cents.xml"), 8, p, s.st), 0) << s.text();
    EXPECT_EQ(p.summary.soll, 101 + 268 + 1250);
    EXPECT_EQ(p.summary.haben, 0);
    EXPECT_NE(html(p).find("<td>16.19 / 0.00</td>"), std::string::npos) << html(p);

    std::vector<std::pair<const char *, const char *>> many(1000, {"S", "12345678.91"});
    many.push_back({"H", "12345678910.00"});
    many.push_back({"S", "99999999999.99"});
    writeBookings(dir.file("many.xml"), nullptr, many);
    ASSERT_EQ(ov_import_preview(dir.file("many.xml"), 8, p = {}, s.st), 0) << s.text();
    EXPECT_EQ(p.summary.soll, 1234567891000 + 9999999999999);
    EXPECT_EQ(p.summary.haben, 1234567891000);
    EXPECT_NE(html(p).find("<td>112345678909.99 / 12345678910.00</td>"), std::string::npos) << html(p);
}

// What the importers book, in cents by the side of the main booking.
struct Booked {
    int64_t soll = 0, haben = 0;
    void add(const ov_xml_buchung &b)
    {
        const int64_t cents = b.BETRAG ? kel_cents_read(*b.BETRAG).value_or(0) : 0;
        (b.SH == "S" ? soll : haben) += cents;
    }
};

// Every summary shows the figures its importer books, for the numbers a
// file may hold (half cents, signs, points and commas, what only looks like
// a number), the sides a line may name and the lines an importer passes
// over: the count is the bookings made, Soll and Haben their amounts by the
// column or side they came from, and every line passed over is named.
TEST(ImportPreview, SummariesShowWhatTheImportersBook)
{
    TempDir dir;
    Stack s;
    const std::vector<std::string> amounts = {"1.234,56", "2,670", "+5,00", ",5", "5,", "1.000", "-3,00", "0,00", "\"\""};
    // What the summary shows of the main bookings the reader made.
    auto check = [&](const ovImportPreview &p, int type, const std::string &text, const std::vector<int> &passed) {
        for (const bool counter : {false, true}) {
            SCOPED_TRACE(counter ? "with counter-bookings" : "without");
            ovImportTextLines in(text);
            std::vector<ovImportPair> pairs;
            const int rc = type == OV_IMPORT_DATEV ? ov_import_datev_bookings(in, 2016, counter, pairs, "here", s.st)
                           : type == OV_IMPORT_BB  ? ov_import_bb_bookings(in, 2016, 2, 0, pairs, "here", s.st)
                                                   : ov_import_ebb_bookings(in, counter, pairs, "here", s.st);
            ASSERT_EQ(rc, OV_IMPORT_READ_OK) << s.text();
            // Soll in the summary: a DATEV "S", a Buchungsbeleg's Soll
            // column (booked as SH "H" on the Gegenkonto's side).
            const char *sollMark = type == OV_IMPORT_DATEV ? "S" : "H";
            int64_t soll = 0, haben = 0, allS = 0, allH = 0;
            int records = 0;
            for (const auto &pair : pairs) {
                const int64_t cents = kel_cents_read(*pair.main->BETRAG).value_or(-1);
                (pair.main->SH == sollMark ? soll : haben) += cents;
                for (const ov_xml_buchung *b : {pair.main.get(), pair.counter.get()})
                    if (b)
                        ++records, (b->SH == "S" ? allS : allH) += kel_cents_read(*b->BETRAG).value_or(-1);
            }
            ASSERT_TRUE(p.hasSummary);
            EXPECT_EQ(p.summary.count, static_cast<int>(pairs.size()));
            EXPECT_EQ(p.summary.soll, soll);
            EXPECT_EQ(p.summary.haben, haben);
            EXPECT_EQ(p.summary.passedOver, passed);
            if (counter && type != OV_IMPORT_BB) {
                // What the assistant shows with the box ticked is what the
                // journal's totals gain.
                const ovImportSummary shown = ov_import_summary_shown(p.summary, true);
                EXPECT_EQ(shown.count, records);
                EXPECT_EQ(shown.soll, allS);
                EXPECT_EQ(shown.haben, allH);
            }
        }
    };

    // DATEV: every side mark a line may hold, also those that are neither S
    // nor H (named and not booked), and lines without amount or side.
    {
        std::vector<std::string> datev = {"Umsatz (ohne Soll/Haben-Kz);Soll/Haben-Kennzeichen"};
        std::vector<int> passed;
        const std::vector<std::string> marks = {"S", "H", "\"S\"", "\"H\"", "x", "s", "\"\"", "SH", "\"h\""};
        for (size_t i = 0; i < amounts.size() * marks.size(); ++i) {
            const std::string &mark = marks[i % marks.size()];
            datev.push_back(amounts[i % amounts.size()] + ";" + mark + ";;;;;1200;8400;;0101");
            // An amount of two quotes is as empty as a bare one.
            if (amounts[i % amounts.size()] == "\"\"" || mark == "x" || mark == "\"\"" || mark == "SH")
                passed.push_back(static_cast<int>(datev.size()));
            if (i % 7 == 3) {
                datev.push_back(i % 2 ? ";S;;;;;1200;8400;;0101" : "5,00;;;;;;1200;8400;;0101");
                passed.push_back(static_cast<int>(datev.size()));
            }
        }
        const std::string text = lines(datev);
        check(preview(dir, text), OV_IMPORT_DATEV, text, passed);
    }

    // The two Buchungsbeleg files: Soll, Haben or both, either negative,
    // and the accounts the importers pass over.
    for (const bool extended : {false, true}) {
        SCOPED_TRACE(extended ? "Erweiterter Buchungsbeleg" : "Buchungsbeleg");
        std::vector<std::string> bb = {extended ? ebbHeader : bbHeader};
        std::vector<int> passed;
        const std::vector<std::string> konten = extended ? std::vector<std::string>{"1200", "12/00", "120019", "", "1200"}
                                                         : std::vector<std::string>{"1200", "12345", "12/00", "12", ""};
        const std::vector<std::string> bbAmounts = {"1.234,56", "2,670", "-5,00", "", ",5", "5,", "1.000", "-0,00", "-3,00", "6"};
        int i = 0;
        for (const std::string &soll : bbAmounts)
            for (const std::string &haben : bbAmounts) {
                const std::string &konto = konten[i % konten.size()];
                const std::string gegen = i % 11 == 5 ? "" : "8400";
                bb.push_back(extended ? "01.03.2015;;" + soll + ";" + haben + ";" + konto + ";" + gegen + ";;;t"
                                      : "1;1;" + soll + ";" + haben + ";" + konto + ";" + gegen + ";t");
                const bool taken = !konto.empty() && !gegen.empty() && (extended || konto.size() <= 4);
                if (!taken)
                    passed.push_back(static_cast<int>(bb.size()));
                ++i;
            }
        bb.push_back("kurz");
        passed.push_back(static_cast<int>(bb.size()));
        const std::string text = lines(bb);
        check(preview(dir, text), extended ? OV_IMPORT_EBB : OV_IMPORT_BB, text, passed);
    }

    ovImportPreview p;
    Booked booked;
    // The invoicing program's cents.
    std::vector<std::string> records;
    for (const char *cents : {"1999", " 12 ", "+7", "-5", "0", ""})
        records.push_back(faktura("01", "03", "15", cents, "S"));
    dir.write("old.xml", oldDoc(records));
    ASSERT_EQ(ov_import_preview(dir.file("old.xml"), OV_IMPORT_FAKTURA, p = {}, s.st), 0) << s.text();
    auto old = ov_xml_buchungen_old_read(dir.file("old.xml"), s.st);
    ASSERT_TRUE(old) << s.text();
    std::vector<ovImportOldBooking> oldBookings;
    ASSERT_EQ(ov_import_faktura_bookings(*old, 4, oldBookings, "here", s.st), 0) << s.text();
    booked = {};
    for (const auto &b : oldBookings)
        booked.add(*b.main);
    EXPECT_EQ(p.summary.count, static_cast<int>(oldBookings.size()));
    EXPECT_TRUE(p.summary.passedOver.empty());
    EXPECT_EQ(p.summary.soll, booked.haben);
    EXPECT_EQ(p.summary.haben, booked.soll);
}

// A record of the earlier version's file from its fields (name without
// "F_BUCHUNG_", value), dated 07.03.2015 unless given.
std::string oldRecord(const std::vector<std::pair<std::string, std::string>> &fields)
{
    std::string r = "<F_BUCHUNG_DD>07</F_BUCHUNG_DD><F_BUCHUNG_MM>03</F_BUCHUNG_MM><F_BUCHUNG_YY>2015</F_BUCHUNG_YY>";
    for (const auto &[name, value] : fields)
        r += "<F_BUCHUNG_" + name + ">" + value + "</F_BUCHUNG_" + name + ">";
    return r;
}

// The earlier version's file: a record with both Soll and Haben is booked
// by its Soll only, records of no group, of a group past 3 and the totals
// the earlier version wrote beside its records are passed over, and a name
// is taken into the chart, not booked.
TEST(ImportPreview, OldVersionSummaryCountsTheRecordsBookedFrom)
{
    TempDir dir;
    const std::string doc = oldDoc({
        oldRecord({{"KREIS", "0"}, {"KONTO", "01200"}, {"GKONTO", "08400"}, {"SOLL", "1000"}, {"HABEN", "600"}}),
        oldRecord({{"KONTO", "01200"}, {"GKONTO", "08400"}, {"SOLL", "500"}}),
        oldRecord({{"KREIS", "4"}, {"KONTO", "01200"}, {"GKONTO", "08400"}, {"HABEN", "700"}}),
        oldRecord({{"KREIS", "3"}, {"KONTO", "01200"}, {"GKONTO", " DIV."}, {"TEXT", "EINGANG"}, {"SOLL", "900"}}),
        oldRecord({{"KREIS", "3"}, {"KONTO", "41234"}, {"GKONTO", "*TEXT"}, {"TEXT", "Meier"}, {"SOLL", "100"}}),
        oldRecord({{"KREIS", "1"}, {"KONTO", "41234"}, {"GKONTO", "08400"}, {"HABEN", "250"}}),
        oldRecord({{"KREIS", "0"}, {"KONTO", "41234"}, {"GKONTO", "01200"}, {"SOLL", "1000"}, {"SKONTO", "30"}}),
    });
    const ovImportPreview p = preview(dir, doc);
    EXPECT_EQ(p.type, OV_IMPORT_OV_OLD);
    EXPECT_EQ(html(p), "<table><tr><td>Datentyp:&nbsp;&nbsp;</td><td>Ovanta Alte Version</td></tr><tr><td>Anzahl der "
                       "Datensätze:&nbsp;&nbsp;</td><td>3</td></tr><tr><td>Soll / Haben:&nbsp;&nbsp;</td><td>20.00 / "
                       "2.50</td></tr><tr><td>Nicht importiert:&nbsp;&nbsp;</td><td>Datensätze 2, 3, 4</td></tr></table>");
}

// Over generated files of the earlier version: the summary counts the
// records the importer books from and adds their amounts by the column
// they came from, whatever the chart's class digits, and names every other
// record that is no name for the chart.
TEST(ImportPreview, OldVersionSummaryIsWhatTheImporterBooks)
{
    TempDir dir;
    Stack s;
    const std::vector<std::string> kreise = {"0", "1", "2", "3", "4", "-1", "x", ""};
    const std::vector<std::string> amounts = {"1999", " 125 ", "10000", "-500", "", "1", "+7", "0"};
    const std::vector<std::string> konten = {"01200", "41234", "61234", "", "4"};
    const std::vector<std::pair<std::string, std::string>> gegenTexte = {
        {"08400", "Miete"}, {" DIV.", "EINGANG"}, {" DIV.", "AUSGANG"}, {" DIV.", "Lohn"}, {"01000", "ZahlSKTO"},
        {"4DIV.", "Skonto"}, {"6DIV.", "Skonto"},  {"*TEXT", "Name"},    {"DIV.", "x"}};
    std::vector<std::string> records;
    // The first record is of a group, so that the file is of this kind.
    records.push_back(oldRecord({{"KREIS", "0"}, {"KONTO", "01200"}, {"GKONTO", "08400"}, {"SOLL", "100"}}));
    for (size_t i = 0; i < 300; ++i) {
        std::vector<std::pair<std::string, std::string>> f;
        const std::string &kreis = kreise[i % kreise.size()];
        if (!kreis.empty() || i % 16 == 7)
            f.push_back({"KREIS", kreis});
        f.push_back({"KONTO", konten[(i / 3) % konten.size()]});
        const auto &[gegen, text] = gegenTexte[(i / 5) % gegenTexte.size()];
        f.push_back({"GKONTO", gegen});
        f.push_back({"TEXT", text});
        if (i % 3 != 1)
            f.push_back({"SOLL", amounts[i % amounts.size()]});
        if (i % 3 != 0)
            f.push_back({"HABEN", amounts[(i / 2) % amounts.size()]});
        if (i % 4 == 0)
            f.push_back({"SKONTO", "30"});
        records.push_back(oldRecord(f));
    }
    dir.write("old.xml", oldDoc(records));
    auto doc = ov_xml_buchungen_old_read(dir.file("old.xml"), s.st);
    ASSERT_TRUE(doc) << s.text();
    for (const auto &[kunde, lieferant] : {std::pair{4, 6}, std::pair{1, 8}}) {
        SCOPED_TRACE(kunde);
        ovImportPeriod period;
        period.kunde = kunde;
        period.lieferant = lieferant;
        ovImportPreview p;
        ASSERT_EQ(ov_import_preview(dir.file("old.xml"), OV_IMPORT_OV_OLD, p, s.st, nullptr, period), 0) << s.text();
        // The importer as the assistant sets it up, discount account and all.
        ovImportOldAccounts accounts;
        accounts.kunde = kunde;
        accounts.lieferant = lieferant;
        accounts.skonto = [](bool, const std::string &) { return 8736; };
        accounts.typName = [](int) { return std::string("Sachkonto"); };
        ovImportOldResult result;
        ASSERT_EQ(ov_import_dizo_old_bookings(*doc, accounts, result, "here", s.st), 0) << s.text();
        Booked booked;
        for (const auto &one : result.bookings)
            booked.add(*one.main);
        EXPECT_EQ(p.summary.count, static_cast<int>(result.bookings.size()));
        // A Soll amount is booked as SH "H".
        EXPECT_EQ(p.summary.soll, booked.haben);
        EXPECT_EQ(p.summary.haben, booked.soll);
        EXPECT_EQ(p.summary.passedOver, result.passedOver);
        EXPECT_EQ(result.bookings.size() + result.names.size() + result.passedOver.size(), records.size());
        EXPECT_TRUE(std::is_sorted(result.passedOver.begin(), result.passedOver.end()));
    }
}

TEST(ImportPreview, DatevSummaryFollowsTheCounterBookingsBox)
{
    TempDir dir;
    std::vector<std::string> ls = {"\"EXTF\";300;21;\"Buchungsstapel\"", "Umsatz;Soll/Haben-Kennzeichen"};
    // Lines of 14 fields, as a batch writes the same number on every line.
    for (int i = 0; i < 5; ++i)
        ls.push_back("20,00;\"S\";;;;;1200;8400;;0101;;;;");
    for (int i = 0; i < 3; ++i)
        ls.push_back("10,00;H;;;;;1200;8400;;0101;;;;");
    ls.push_back("\"1.000,00\";\"h\";;;;;1200;8400;;0101;;;;"); // Haben in either case
    ls.push_back("10,00;\"H\";;;;;1200;8400;;0101;;;;\"Text mit ; und \"\"Zitat\"\"\"");
    ls.push_back(";S;;;;;1200;8400;;0101;;;;");   // no amount: passed over
    ls.push_back("5,00;;;;;;1200;8400;;0101;;;;"); // no mark: passed over
    ovImportPreview p = preview(dir, lines(ls));
    ASSERT_EQ(p.type, 6);
    ASSERT_TRUE(p.hasSummary);
    EXPECT_EQ(p.summary.passedOver, (std::vector<int>{13, 14}));
    p.summary.passedOver.clear();
    EXPECT_EQ(ov_import_summary_html(ov_import_summary_shown(p.summary, true)),
              "<table><tr><td>Datentyp:&nbsp;&nbsp;</td><td>DATEV Schnittstelle</td></tr><tr><td>Anzahl der "
              "Datensätze:&nbsp;&nbsp;</td><td>20</td></tr><tr><td>Soll / Haben:&nbsp;&nbsp;</td><td>1140.00 / 1140.00</td></tr></table>");
    EXPECT_EQ(ov_import_summary_html(ov_import_summary_shown(p.summary, false)),
              "<table><tr><td>Datentyp:&nbsp;&nbsp;</td><td>DATEV Schnittstelle</td></tr><tr><td>Anzahl der "
              "Datensätze:&nbsp;&nbsp;</td><td>10</td></tr><tr><td>Soll / Haben:&nbsp;&nbsp;</td><td>100.00 / 1040.00</td></tr></table>");

    // Title-first: data from the second line. A side written as two quotes
    // is no side: its line is named and books nothing.
    const ovImportPreview t = preview(dir, lines({"Umsatz (ohne Soll/Haben-Kz);Soll/Haben-Kennzeichen",
                                                  "7,00;S;;;;;;;;0101", "3,00;\"\";;;;;1200;;;0101"}));
    EXPECT_EQ(t.summary.count, 1);
    EXPECT_EQ(t.summary.soll, 700);
    EXPECT_EQ(t.summary.haben, 0);
    EXPECT_EQ(t.summary.passedOver, (std::vector<int>{3}));
}

TEST(ImportPreview, ExtendedVoucherMovesNegativeSides)
{
    TempDir dir;
    const ovImportPreview p =
        preview(dir, lines({ebbHeader, "01.03.2015;;-50;;1200;8400;;;a", "01.03.2015;;;-20;1200;8400;;;b",
                            "01.03.2015;;1.000,50;5;1200;8400;;;c", "01.03.2015;;1;1;;8400;;;kein Konto"}));
    ASSERT_TRUE(p.hasSummary);
    EXPECT_EQ(p.summary.typeName, "k.e.l. Erweiterter Buchungsbeleg");
    EXPECT_EQ(p.summary.count, 3);
    // A Haben beside a Soll is not booked, so it is not added either.
    EXPECT_EQ(p.summary.soll, 2000 + 100050);
    EXPECT_EQ(p.summary.haben, 5000);
    EXPECT_EQ(p.summary.passedOver, std::vector<int>{5});
}

TEST(ImportPreview, FixedFormatsWithoutACountedLineShowNoSummary)
{
    TempDir dir;
    EXPECT_FALSE(preview(dir, lines({ebbHeader, "01.03.2015;;1;1;;;;;x"})).hasSummary);
    EXPECT_FALSE(preview(dir, lines({"\"EXTF\";300", "Umsatz;S/H"})).hasSummary);
}

TEST(ImportPreview, SemicolonTableColumnsAndCells)
{
    TempDir dir;
    const std::string longText(3000, 'x');
    const ovImportPreview p = preview(dir, lines({"Datum;;Betrag;\"\";Text", "07.03.2015;;\"12,50\";\"\";" + longText,
                                                  "", "08.03.2015;;1;;it's"}));
    ASSERT_EQ(p.type, 4);
    EXPECT_FALSE(p.hasSummary);
    EXPECT_EQ(p.table.columns, (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(p.table.meanings, ov_import_csv_meanings());
    ASSERT_EQ(p.table.rows.size(), 4u);
    EXPECT_EQ(p.table.rows[0].cells, (std::vector<std::string>{"Datum", "Betrag", "Text"}));
    // A cell holds at most as much as a booking text may.
    EXPECT_EQ(p.table.rows[1].cells, (std::vector<std::string>{"07.03.2015", "12,50", longText.substr(0, 2013)}));
    EXPECT_EQ(p.table.rows[2].cells, (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(p.table.rows[3].cells, (std::vector<std::string>{"08.03.2015", "1", "it's"}));
    for (const ovImportRow &r : p.table.rows) {
        EXPECT_TRUE(r.ticked);
        EXPECT_FALSE(r.broken);
    }
}

TEST(ImportPreview, QuotedFieldsAreOneField)
{
    TempDir dir;
    using Row = std::vector<std::string>;
    const struct {
        const char *name;
        std::string records;
        std::vector<Row> rows;
        std::vector<bool> broken = {}; // each row's, none when empty
    } cases[] = {
        {"separators inside quotes", "a;\"Police 1; Police 2; Police 3\";-150,00;\"+13.300,00\";e",
         {{"a", "Police 1; Police 2; Police 3", "-150,00", "+13.300,00", "e"}}},
        {"doubled quote", "a;\"Versicherung \"\"Sicher\"\" AG\";c;d;e", {{"a", "Versicherung \"Sicher\" AG", "c", "d", "e"}}},
        {"apostrophes are text", "'a';it's;'c;d';e", {{"'a'", "it's", "'c", "d'", "e"}}},
        {"blanks around quotes", "a; \"b\" ;c;d;e", {{"a", "b", "c", "d", "e"}}},
        {"line breaks inside quotes", "a;\"Abschlag Januar\r\nKd-Nr. 4711\r\n\";c;d;e",
         {{"a", "Abschlag Januar Kd-Nr. 4711", "c", "d", "e"}}},
        // A quote inside a bare field is text.
        {"quote inside an unquoted field", "a;b\"c;c;d;e", {{"a", "b\"c", "c", "d", "e"}}},
        // Quotes that do not form fields take no separator and no line end:
        // the line splits at every ';', a field in quotes keeps what stands
        // between them, any other field loses every quote, and the next
        // line is a record of its own; a row that is then not as wide as
        // its table is broken.
        {"text after the closing quote", "a;\"b\"x;c;d;e", {{"a", "bx", "c", "d", "e"}}},
        {"quote opened and not closed as a field", "a;\"RE002;\"\";\"\";Broken quote here\r\n07.03.2015;1;2;3;4",
         {{"a", "RE002", "", "", "Broken quote here"}, {"07.03.2015", "1", "2", "3", "4"}}},
        {"quote never closed, over lines", "a;\"b;c\r\nd;e\r\nf;g",
         {{"a", "b", "c", "", ""}, {"d", "e", "", "", ""}, {"f", "g", "", "", ""}}, {true, true, true}},
        {"stray quote on a continued line", "a;\"x\r\ny\"z;c;d;e\r\n1;2;3;4;5",
         {{"a", "x", "", "", ""}, {"y\"z", "c", "d", "e", ""}, {"1", "2", "3", "4", "5"}}, {true, true, false}},
        {"quoted field of a broken line", "a;\"say \"hi\"\";\"x;y\r\n", {{"a", "say \"hi\"", "x", "y", ""}}, {true}},
        // The file ends inside the quotes of its last line: cut short.
        {"quote never closed", "a;b;c;d;\"-11", {{"a", "b", "c", "d", "-11"}}, {true}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ovImportPreview p = preview(dir, "h1;h2;h3;h4;h5\r\n" + c.records);
        ASSERT_EQ(p.table.rows.size(), c.rows.size() + 1);
        EXPECT_FALSE(p.table.rows[0].broken);
        for (size_t i = 0; i < c.rows.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(p.table.rows[i + 1].cells, c.rows[i]);
            EXPECT_EQ(p.table.rows[i + 1].broken, !c.broken.empty() && c.broken[i]);
        }
    }
}

TEST(ImportPreview, BankExportsInTheirOwnLayouts)
{
    const std::string fixtures = std::string(OV_TEST_SOURCE_DIR) + "/fixtures/";
    const struct {
        const char *file;
        size_t header;   // columns of the header line
        int amountCol;   // the amount's column (from 0)
        int purposeCol;  // the purpose's column
        int nameCol;     // the name's column
        size_t preamble; // lines before the header
    } cases[] = {
        {"bank_camt.csv", 17, 14, 4, 11, 0},
        {"bank_preamble.csv", 11, 7, 4, 3, 6},
        {"bank_saldo.csv", 10, 7, 4, 3, 3},
    };
    const std::vector<std::string> amounts[] = {
        {"50990,05", "-233,15", "-1143,41", "12,50"},
        {"50.990,05", "-233,15", "-1.143,41", "12,50"},
        {"50.990,05", "-233,15", "-150,00", "12,50"},
    };
    const std::vector<std::string> purposes[] = {
        {"Rechnung 2023-117", "Abschlag Januar Kd-Nr. 4711", "Miete Januar; Nebenkosten", "Erstattung Porto"},
        {"Rechnung 2023-117", "Abschlag Januar Kd-Nr. 4711", "Miete Januar; Nebenkosten", "Erstattung Porto"},
        {"Rechnung 2023-117", "Abschlag Januar Kd-Nr. 4711", "Police 1; Police 2; Police 3",
         "Erstattung Porto - 12,50 EUR"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(c.file);
        Stack s;
        ASSERT_EQ(ov_import_detect(fixtures + c.file, s.st), OV_IMPORT_CSV);
        ovImportPreview p;
        ASSERT_EQ(ov_import_preview(fixtures + c.file, OV_IMPORT_CSV, p, s.st), 0) << s.text();
        // One row per record: the lines before the header shown and not
        // ticked, then the header and the bookings.
        ASSERT_EQ(p.table.rows.size(), c.preamble + 5);
        ASSERT_EQ(p.table.columns.size(), c.header);
        for (size_t r = 0; r < p.table.rows.size(); ++r) {
            EXPECT_EQ(p.table.rows[r].cells.size(), c.header);
            EXPECT_FALSE(p.table.rows[r].broken);
            EXPECT_EQ(p.table.rows[r].ticked, r >= c.preamble);
        }
        const std::vector<ovImportRow> rows(p.table.rows.begin() + static_cast<long>(c.preamble), p.table.rows.end());
        EXPECT_NE(rows[0].cells[c.nameCol].find("Beg"), std::string::npos) << rows[0].cells[c.nameCol];
        for (size_t r = 0; r < 4; ++r) {
            EXPECT_EQ(rows[r + 1].cells[c.amountCol], amounts[i][r]);
            EXPECT_EQ(rows[r + 1].cells[c.purposeCol], purposes[i][r]);
        }
    }
}

TEST(ImportPreview, SemicolonCellsInTheFilesEncoding)
{
    TempDir dir;
    // ISO-8859-1 (0xFC is no UTF-8): the UTF-8 pair stays two characters.
    ovImportPreview p = preview(dir, "M\xFCller;a;b;c;d\n\xC3\xBC;1;2;3;4\n");
    ASSERT_EQ(p.table.rows.size(), 2u);
    EXPECT_EQ(p.table.rows[0].cells[0], "Müller");
    EXPECT_EQ(p.table.rows[1].cells[0], "Ã¼");
    // UTF-8 with a byte-order mark, and the Windows code page with its euro
    // sign: as the data files keep them.
    p = preview(dir, "\xEF\xBB\xBFM\xC3\xBCller;a;b;c;d\n\xE2\x80\x9E\xC3\xBC\xE2\x80\x9C;\xE2\x82\xAC;2;3;4\n");
    ASSERT_EQ(p.table.rows.size(), 2u);
    EXPECT_EQ(p.table.rows[0].cells[0], "Müller");
    EXPECT_EQ(p.table.rows[1].cells[0], "\"ü\"");
    EXPECT_EQ(p.table.rows[1].cells[1], "EUR");
    p = preview(dir, "M\xFCller;a;b;c;d\n\x84\xFC\x93;\x80;\x81;3;4\n");
    EXPECT_EQ(p.table.rows[0].cells[0], "Müller");
    EXPECT_EQ(p.table.rows[1].cells, (std::vector<std::string>{"\"ü\"", "EUR", "?", "3", "4"}));
}

TEST(ImportPreview, HugeLinesAreCutAtOnce)
{
    TempDir dir;
    // 64 MB without a line end after the header: held neither whole nor in
    // a cell, and the row cannot be booked.
    const ovImportPreview p = preview(dir, "a;b;c;d;e\n1;2;" + std::string(64 << 20, 'x'));
    ASSERT_EQ(p.table.rows.size(), 2u);
    EXPECT_TRUE(p.table.rows[1].broken);
    EXPECT_EQ(p.table.rows[1].cells[2].size(), 2013u);
}

TEST(ImportPreview, TooManyPiecesFailTheWholePreview)
{
    TempDir dir;
    std::string line = "a";
    for (int i = 1; i < 100; ++i)
        line += ";x";
    int rc = 0;
    std::string failure;
    Stack s;
    preview(dir, lines({"a;b;c;d;e", line}), &rc, &failure, &s);
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(failure, "kel_split() fails");
    EXPECT_TRUE(s.has("too many pieces (max: 99)")) << s.text();
}

TEST(ImportPreview, UnreadableFileAfterRecognition)
{
    TempDir dir;
    ovImportPreview p;
    Stack s;
    std::string failure;
    EXPECT_EQ(ov_import_preview(dir.file("gone"), 3, p, s.st, &failure), 1);
    EXPECT_EQ(failure.rfind(dir.file("gone") + "; fopen() (2; ", 0), 0u) << failure;
}

} // namespace
