// Recognition of the eight import formats and what the assistant shows of
// each before anything is imported.
#include "datafiles/ov_buchungen.h"
#include "import/core/ov_import_lines.h"
#include "import/core/ov_import_preview.h"
#include "support/bytes.h"
#include "support/estack.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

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
        {"MT940", ":20:STARTUMS\r\n:25:1/2\r\n", 5},
        {"MT940 after a blank line", "\r\n:20:STARTUMS\r\n", 5},
        {"MT940 after a long first line", "xxxx\r\n:20:STARTUMS\r\n", 0},
        {"empty", "", 0},
        {"UTF-8 byte-order mark before a header", "\xEF\xBB\xBF" + lines({bbHeader}), 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detect(dir, c.content), c.type);
    }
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
              "<table><tr><td>Datentyp:</td><td>k.e.l. Buchungsbeleg</td></tr><tr><td>Anzahl der "
              "Datensätze:</td><td>2</td></tr><tr><td>Soll / Haben:</td><td>1234.56 / 0.00</td></tr></table>");

    writeBookings(dir.file("ov2.xml"), nullptr, {{"S", "10.50"}, {"H", "2"}, {nullptr, "1"}, {"s", "4"}});
    ovImportPreview p;
    Stack s;
    ASSERT_EQ(ov_import_preview(dir.file("ov2.xml"), 8, p, s.st), 0) << s.text();
    EXPECT_EQ(html(p), "<table><tr><td>Datentyp:</td><td>Ovanta 2</td></tr><tr><td>Anzahl der "
                       "Datensätze:</td><td>4</td></tr><tr><td>Soll / Haben:</td><td>10.50 / 7.00</td></tr></table>");

    EXPECT_EQ(html(preview(dir, oldDoc({faktura("01", "03", "15", "1999", "S"), faktura("02", "03", "15", "500", "H"),
                                         faktura("03", "03", "15", "1", "x")}))),
              "<table><tr><td>Datentyp:</td><td>k.e.l. Faktura</td></tr><tr><td>Anzahl der "
              "Datensätze:</td><td>3</td></tr><tr><td>Soll / Haben:</td><td>19.99 / 5.01</td></tr></table>");
    EXPECT_EQ(html(preview(dir, oldDoc({ovOld("01", "03", "15", "12345", ""), ovOld("02", "03", "15", "", "250")}))),
              "<table><tr><td>Datentyp:</td><td>Ovanta Alte Version</td></tr><tr><td>Anzahl der "
              "Datensätze:</td><td>2</td></tr><tr><td>Soll / Haben:</td><td>123.45 / 2.50</td></tr></table>");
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

TEST(ImportPreview, DatevSummaryFollowsTheCounterBookingsBox)
{
    TempDir dir;
    std::vector<std::string> ls = {"\"EXTF\";300;21;\"Buchungsstapel\"", "Umsatz;Soll/Haben-Kennzeichen"};
    for (int i = 0; i < 5; ++i)
        ls.push_back("20,00;\"S\";1200");
    for (int i = 0; i < 3; ++i)
        ls.push_back("10,00;H;1200");
    ls.push_back("\"1.000,00\";\"X\";1200"); // counted, added nowhere
    ls.push_back("10,00;\"H\";1200;\"Text mit ; und \"\"Zitat\"\"\"");
    ls.push_back(";S;1200");   // no amount: passed over
    ls.push_back("5,00;;1200"); // no mark: passed over
    const ovImportPreview p = preview(dir, lines(ls));
    ASSERT_EQ(p.type, 6);
    ASSERT_TRUE(p.hasSummary);
    EXPECT_EQ(ov_import_summary_html(ov_import_summary_shown(p.summary, true)),
              "<table><tr><td>Datentyp:</td><td>DATEV Schnittstelle</td></tr><tr><td>Anzahl der "
              "Datensätze:</td><td>20</td></tr><tr><td>Soll / Haben:</td><td>140.00 / 140.00</td></tr></table>");
    EXPECT_EQ(ov_import_summary_html(ov_import_summary_shown(p.summary, false)),
              "<table><tr><td>Datentyp:</td><td>DATEV Schnittstelle</td></tr><tr><td>Anzahl der "
              "Datensätze:</td><td>10</td></tr><tr><td>Soll / Haben:</td><td>100.00 / 40.00</td></tr></table>");

    // Title-first: data from the second line.
    const ovImportPreview t = preview(dir, lines({"Umsatz (ohne Soll/Haben-Kz);Soll/Haben-Kennzeichen", "7,00;S"}));
    EXPECT_EQ(t.summary.count, 1);
    EXPECT_EQ(t.summary.soll, 700);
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
    EXPECT_EQ(p.summary.soll, 2000 + 100050);
    EXPECT_EQ(p.summary.haben, 5000 + 500);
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
    EXPECT_EQ(p.table.rows[1].cells, (std::vector<std::string>{"07.03.2015", "12,50", longText}));
    EXPECT_EQ(p.table.rows[2].cells, (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(p.table.rows[3].cells, (std::vector<std::string>{"08.03.2015", "1", "it s"}));
    for (const ovImportRow &r : p.table.rows)
        EXPECT_TRUE(r.ticked);
}

TEST(ImportPreview, SemicolonCellsBecomeUtf8)
{
    TempDir dir;
    const ovImportPreview p = preview(dir, "M\xFCller;a;b;c;d\n\xC3\xBC;1;2;3;4\n");
    ASSERT_EQ(p.table.rows.size(), 2u);
    EXPECT_EQ(p.table.rows[0].cells[0], "Müller");
    EXPECT_EQ(p.table.rows[1].cells[0], "Ã¼"); // UTF-8 in the file stays two characters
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
