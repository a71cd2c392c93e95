// The DATEV booking batch as written: the golden file of one booking, the
// header's dates, pairs as one line, the letter map and the quoting, and
// every export read by an independent checker of the format.
#include "import/core/ov_datev_export.h"
#include "base/kel_cents.h"
#include "base/kel_format.h"
#include "import/core/ov_import_split.h"
#include "ov_datev_journals_testutil.h"
#include "journal/ov_journal_gegen.h"
#include "journal/ov_journal_rows.h"
#include "journal/ov_journal_skonto.h"
#include "support/shell.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Tests for the DATEV booking-batch writer. Each test builds bookings by assigning string fields
// through member pointers, passes them with a fixed header to ov_datev_export_text, and takes the
// result apart. The output is first split at CR LF into lines, then into fields with the
// importer's own splitter. Whole exports are also written to a temporary file and handed to the
// Python checker script in the test source directory. That checker must exit with status 0, and
// some tests compare the texts or account balances it prints against what the test expects.
std::unique_ptr<ov_xml_buchung> booking(std::initializer_list<std::pair<kel_xml2_str ov_xml_buchung::*, const char *>> f)
{
    auto b = ov_xml_buchung_new();
    for (const auto &[member, value] : f)
        (*b).*member = value;
    return b;
}

// The stamp and name are fixed so the golden header line stays stable. In the header the stamp
// leaves with three zeros appended. A `to` of 0 means the period is the single month `from`, as
// the date cases below show.
ovDatevExportHead head(int year, int from, int to, const char *gj = "01-12")
{
    ovDatevExportHead h;
    h.stamp = "20150401102030";
    h.name = "Muster GmbH";
    h.gj = gj;
    h.year = year;
    h.monthFrom = from;
    h.monthTo = to;
    return h;
}

// Every line must end in CR LF. Text after the last CR LF fails the expectation and is not
// returned, and empty text gives no lines.
std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t e; (e = text.find("\r\n", at)) != std::string::npos; at = e + 2)
        lines.push_back(text.substr(at, e - at));
    EXPECT_EQ(at, text.size()) << "text after the last CR LF";
    return lines;
}

// The importer's splitter is used so that a quoted field holding ';' or '"' comes back as one
// unquoted field. A negative return fails the test.
std::vector<std::string> fieldsOf(const std::string &line)
{
    std::vector<std::string> f;
    EXPECT_GE(ov_import_datev_split(line, f, 199, nullptr), 0);
    return f;
}

// What the independent checker prints for text with option; it must find
// no problem.
std::string checkerOutput(const std::string &text, const char *option)
{
    ov_test::TempDir dir;
    const std::string path = dir.path() + "/export.csv";
    // Binary mode writes the CR LF endings byte for byte, so the checker sees exactly what the
    // writer produced.
    std::ofstream(path, std::ios::binary) << text;
    int status = 0;
    // The checker's stderr is discarded, so a failure shows only through the status expectation
    // and what it printed on stdout.
    const std::string out = ov_test::shell_out(
        "python3 " + ov_test::shell_quote(std::string(OV_TEST_SOURCE_DIR) + "/datev_check.py") + " " + option + " " +
            ov_test::shell_quote(path) + " 2>/dev/null",
        &status);
    EXPECT_EQ(status, 0) << out;
    return out;
}

// Each account's balance in cents (Soll positive) as the independent
// checker reads the batch; accounts at 0 left out.
std::map<std::string, int64_t> checkerBalances(const std::string &text)
{
    std::map<std::string, int64_t> balances;
    std::istringstream in(checkerOutput(text, "--balances"));
    std::string account;
    // Reads whitespace-separated account and cents pairs until extraction fails. Zero balances are
    // dropped so the map compares equal to a journal's balance map.
    for (long long cents; in >> account >> cents;)
        if (cents != 0)
            balances[account] = cents;
    return balances;
}

// The checker's verdict on text; the booking texts it read in texts.
void expectCheckerPasses(const std::string &text, std::string *texts = nullptr)
{
    // The pass itself is the exit-status expectation inside checkerOutput. This function only
    // hands back what the checker printed.
    const std::string out = checkerOutput(text, "--texts");
    if (texts)
        *texts = out;
}

TEST(DatevExport, GoldenFileOfOneBooking)
{
    kel_xml2_list<ov_xml_buchung> list;
    list.push_back(booking({{&ov_xml_buchung::GKONTO, "01200"},
                            {&ov_xml_buchung::KONTO, "08400"},
                            {&ov_xml_buchung::SH, "S"},
                            {&ov_xml_buchung::BETRAG, "1234.50"},
                            {&ov_xml_buchung::DATUM, "07.03.2015"},
                            {&ov_xml_buchung::BELEG, "RE1"},
                            {&ov_xml_buchung::TEXT, "Miete"},
                            {&ov_xml_buchung::STAT2, "100"},
                            {&ov_xml_buchung::STKZ2, "3"}}));
    // Starting at -1 shows the writer really set the count.
    int n = -1;
    const std::string text = ov_datev_export_text(head(2015, 1, 3), list, &n);
    EXPECT_EQ(n, 1);
    const auto lines = linesOf(text);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "\"EXTF\";300;21;\"Buchungsstapel\";2;20150401102030000;;\"SV\";\"Muster GmbH\";\"\";9;9;"
                        "20150101;4;20150101;20150331;\"\";\"\";1;0;;\"EUR\";;;;");
    const auto titles = fieldsOf(lines[1]);
    ASSERT_EQ(titles.size(), 93u);
    EXPECT_EQ(titles[0], "Umsatz (ohne Soll/Haben-Kz)");
    EXPECT_EQ(titles[7], "Gegenkonto (ohne BU-Schl\xFC" "ssel)");
    EXPECT_EQ(titles[20], "Beleginfo - Art 1");
    EXPECT_EQ(titles[35], "Beleginfo - Inhalt 8");
    EXPECT_EQ(titles[36], "KOST1 - Kostenstelle");
    EXPECT_EQ(titles[43], "Funktionserg\xE4nzung L+L");
    EXPECT_EQ(titles[47], "Zusatzinformation - Art 1");
    EXPECT_EQ(titles[48], "Zusatzinformation- Inhalt 1");
    EXPECT_EQ(titles[86], "Zusatzinformation- Inhalt20");
    EXPECT_EQ(titles[87], "St\xFC" "ck");
    EXPECT_EQ(titles[92], "Zugeordnete F\xE4lligkeit");
    // The booking's KONTO and GKONTO swap places, with field 7 taking 01200 and field 8 taking
    // 08400, and SH "S" leaves as "H". The amount 1234.50 becomes 1234,50, the date 07.03.2015
    // becomes 0703, and STKZ2 3 fills the tax key field.
    EXPECT_TRUE(lines[2].starts_with("1234,50;\"H\";\"\";;;\"\";01200;08400;\"3\";0703;\"RE1\";\"\";;\"Miete\";;\"\";"))
        << lines[2];
    // Which fields are bare and which quoted, counted on the raw line.
    std::vector<std::string> raw;
    // Splitting at every ';' ignores quoting. That is sound here only because no field of this
    // booking holds a ';'.
    std::stringstream ss(lines[2]);
    for (std::string f; std::getline(ss, f, ';');)
        raw.push_back(f);
    // getline yields nothing for empty fields at the line's end, so the vector is padded back to
    // 94 empty entries.
    raw.resize(94);
    EXPECT_EQ(raw[36], "\"100\"");
    // The numbers are 1-based DATEV field positions, hence `i - 1`. Empty bare fields and empty
    // quoted fields are told apart.
    for (int i : {4, 5, 13, 15, 17, 18, 19, 40, 42, 44, 48, 89, 90, 91, 93, 94})
        EXPECT_EQ(raw[i - 1], "") << "field " << i;
    for (int i : {3, 6, 12, 16, 20, 36, 38, 39, 41, 43, 49, 88, 92})
        EXPECT_EQ(raw[i - 1], "\"\"") << "field " << i;
    EXPECT_EQ(fieldsOf(lines[2]).size(), 94u);
    expectCheckerPasses(text);
}

TEST(DatevExport, HeaderDatesAndFileNames)
{
    // `fiscal` is header field 13 (start of the fiscal year), and `start` and `end` are fields 15
    // and 16. The dates show how a non-January fiscal year reaches back: with gj "07-06", months
    // 1-3 of 2015 fall in the year begun 20140701, while month 10 falls in the one begun 20150701.
    // An empty or unreadable gj starts the year in January. February ends on 29 in 2016 and 2000
    // but on 28 in 2100.
    struct Case {
        const char *gj;
        int year, from, to;
        const char *fiscal, *start, *end;
    } cases[] = {
        {"07-06", 2015, 10, 0, "20150701", "20151001", "20151031"},
        {"01-12", 2015, 10, 0, "20150101", "20151001", "20151031"},
        {"07-06", 2015, 1, 3, "20140701", "20150101", "20150331"},
        {"", 2015, 1, 3, "20150101", "20150101", "20150331"},
        {"xx", 2015, 4, 6, "20150101", "20150401", "20150630"},
        {"01", 2016, 2, 0, "20160101", "20160201", "20160229"},
        {"01", 2100, 2, 0, "21000101", "21000201", "21000228"},
        {"01", 2000, 2, 0, "20000101", "20000201", "20000229"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.gj) + " " + std::to_string(c.from) + "-" + std::to_string(c.to));
        const auto h = fieldsOf(linesOf(ov_datev_export_text(head(c.year, c.from, c.to, c.gj), {}, nullptr))[0]);
        ASSERT_EQ(h.size(), 26u);
        EXPECT_EQ(h[12], c.fiscal);
        EXPECT_EQ(h[14], c.start);
        EXPECT_EQ(h[15], c.end);
    }
    // The number is zero-padded to six digits and months to two. A `to` of 0 leaves a single month
    // in the name.
    EXPECT_EQ(ov_datev_export_name("/d", 4711, 2015, 1, 3), "/d/export_004711_2015_01-03.csv");
    EXPECT_EQ(ov_datev_export_name("/d", 4711, 2016, 2, 0), "/d/export_004711_2016_02.csv");
}

TEST(DatevExport, NoBookingsGivesTheTwoFirstLines)
{
    int n = -1;
    // An empty list still yields the header and the title line, and the checker accepts that.
    const std::string text = ov_datev_export_text(head(2015, 1, 3), {}, &n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(linesOf(text).size(), 2u);
    expectCheckerPasses(text);
}

TEST(DatevExport, CounterBookingPairIsOneLine)
{
    using B = ov_xml_buchung;
    kel_xml2_list<ov_xml_buchung> list;
    // A pair where only the partner carries the tax key, then a pair where
    // both do (the first one's own wins), then two bookings without ids.
    list.push_back(booking({{&B::BID, "a"}, {&B::KONTO, "00001"}, {&B::SH, "S"}, {&B::BETRAG, "1.00"},
                            {&B::DATUM, "01.03.2015"}}));
    // GID "a" links this booking to the one whose BID is "a". Together they leave as a single line
    // built from the first, carrying this one's tax key 9 because the first has none.
    list.push_back(booking({{&B::GID, "a"}, {&B::KONTO, "00002"}, {&B::SH, "H"}, {&B::BETRAG, "1.00"},
                            {&B::DATUM, "01.03.2015"}, {&B::STKZ2, "9"}}));
    list.push_back(booking({{&B::BID, "b"}, {&B::KONTO, "00003"}, {&B::SH, "H"}, {&B::BETRAG, "2.00"},
                            {&B::DATUM, "02.03.2015"}, {&B::STKZ2, "5"}}));
    // No SH here. The pair still takes its sign from the first half, whose "H" becomes "S".
    list.push_back(booking({{&B::GID, "b"}, {&B::KONTO, "00004"}, {&B::BETRAG, "2.00"}, {&B::DATUM, "02.03.2015"},
                            {&B::STKZ2, "9"}}));
    list.push_back(booking({{&B::KONTO, "00005"}, {&B::BETRAG, "3.00"}, {&B::DATUM, "03.03.2015"}}));
    list.push_back(booking({{&B::KONTO, "00006"}, {&B::BETRAG, "-4.00"}, {&B::DATUM, "31.03.2015"}}));
    int n = 0;
    const std::string text = ov_datev_export_text(head(2015, 1, 3), list, &n);
    // Six bookings give four lines: two pairs plus two unpaired bookings.
    EXPECT_EQ(n, 4);
    const auto lines = linesOf(text);
    ASSERT_EQ(lines.size(), 6u);
    struct Want {
        const char *konto, *sh, *bu, *betrag;
    } want[] = {{"00001", "H", "9", "1,00"}, {"00003", "S", "5", "2,00"}, {"00005", "S", "", "3,00"},
                {"00006", "S", "", "-4,00"}};
    for (int i = 0; i < 4; ++i) {
        const auto f = fieldsOf(lines[2 + i]);
        ASSERT_EQ(f.size(), 94u);
        EXPECT_EQ(f[7], want[i].konto);
        EXPECT_EQ(f[1], want[i].sh);
        EXPECT_EQ(f[8], want[i].bu);
        EXPECT_EQ(f[0], want[i].betrag);
    }
    expectCheckerPasses(text);
}

TEST(DatevExport, TextsAreMappedAndQuotedSoTheyReadBackWhole)
{
    using B = ov_xml_buchung;
    kel_xml2_list<ov_xml_buchung> list;
    list.push_back(booking({{&B::KONTO, "08400"}, {&B::BETRAG, "1.00"}, {&B::DATUM, "07.03.2015"},
                            {&B::TEXT, "Gr\xC3\xBC\xC3\x9F" "e \xC3\xA4\xC3\xB6\xC3\x84\xC3\x96\xC3\x9C"},
                            {&B::BELEG, "\xC3\xBC" "1"}}));
    list.push_back(booking({{&B::KONTO, "08400"}, {&B::BETRAG, "1.00"}, {&B::DATUM, "07.03.2015"},
                            {&B::TEXT, "a;b \"c\"\r\nd\te"}, {&B::STAT2, "x\"y"}}));
    auto h = head(2015, 1, 3);
    h.name = "M\xC3\xBCller & \"S\xC3\xB6hne\"";
    const std::string text = ov_datev_export_text(h, list, nullptr);
    const auto lines = linesOf(text);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(fieldsOf(lines[0])[8], "M\xFCller & \"S\xF6hne\"");
    auto f = fieldsOf(lines[2]);
    ASSERT_EQ(f.size(), 94u);
    // Only the booking text (field 14) is mapped to the letter table. The header name and the
    // Belegfeld (field 11) keep a different single byte per letter.
    EXPECT_EQ(f[13], "Gr\x81\xE1" "e \x84\x80\x8E\x99\x9A");
    EXPECT_EQ(f[10], "\xFC" "1");
    f = fieldsOf(lines[3]);
    ASSERT_EQ(f.size(), 94u);
    // CR LF becomes two spaces and the tab one space, while ';' and '"' survive inside the quoted
    // field.
    EXPECT_EQ(f[13], "a;b \"c\"  d e");
    EXPECT_EQ(f[36], "x\"y");
    std::string texts;
    expectCheckerPasses(text, &texts);
    // The checker prints one booking text per line, so finding the text followed by "\n" shows it
    // read the field whole.
    EXPECT_NE(texts.find("a;b \"c\"  d e\n"), std::string::npos) << texts;
}

// Every byte of a booking text is ASCII or one of the letter table's.
void expectOnlyAsciiAndLetterTable(const std::string &field)
{
    // The same letter bytes the text test expects, so a byte outside ASCII and this set means an
    // unmapped character leaked through.
    static const std::string letters = "\x81\xE1\x84\x80\x8E\x9A\x99";
    for (unsigned char c : field)
        EXPECT_TRUE((c >= 0x20 && c < 0x7F) || letters.find(static_cast<char>(c)) != std::string::npos)
            << std::hex << int(c) << " in " << field;
}

TEST(DatevExport, NoControlCharacterOfTheWindowsCodePageLeaves)
{
    using B = ov_xml_buchung;
    kel_xml2_list<ov_xml_buchung> list;
    // Texts as older files may hold them: a C1 control (that a reader
    // would take for the letter table's ö), DEL, a euro sign, typographic
    // quotes and dashes, a character beyond ISO-8859-1. DEL leaves as the
    // importers store it.
    list.push_back(booking({{&B::KONTO, "08400"}, {&B::GKONTO, "012\x7F" "0"}, {&B::BETRAG, "1.00"},
                            {&B::DATUM, "07.03.2015"},
                            {&B::TEXT, "10 \xC2\x80 \x7F \xE2\x82\xAC \xE2\x80\x9Eja\xE2\x80\x9C \xE2\x80\x93 \xC5\x81\xC3\xBC"},
                            {&B::BELEG, "\xC2\x9C" "1\x7F"}, {&B::STAT2, "\xE2\x82\xAC"}}));
    const std::string text = ov_datev_export_text(head(2015, 1, 3), list, nullptr);
    const auto lines = linesOf(text);
    ASSERT_EQ(lines.size(), 3u);
    const auto f = fieldsOf(lines[2]);
    ASSERT_EQ(f.size(), 94u);
    // The C1 control, DEL and the character beyond ISO-8859-1 become '?'. The euro sign becomes
    // "EUR", the typographic quotes '"', the dash '-', and ü its letter-table byte.
    EXPECT_EQ(f[13], "10 ? ? EUR \"ja\" - ?\x81");
    expectOnlyAsciiAndLetterTable(f[13]);
    EXPECT_EQ(f[10], "?1?");
    // DEL is replaced in account fields too, not only in texts.
    EXPECT_EQ(f[6], "012?0");
    EXPECT_EQ(f[36], "EUR");
    // Scans from the second CR LF onward, i.e. the booking lines only, since the title line holds
    // its own non-ASCII letters. Byte 0x81 is allowed because the letter table uses it.
    for (unsigned char c : text.substr(text.find("\r\n", text.find("\r\n") + 2)))
        EXPECT_FALSE(c >= 0x7F && c <= 0x9F && c != 0x81) << std::hex << int(c);
    expectCheckerPasses(text);
}

TEST(DatevExport, DeletedBookingsAreNotExported)
{
    using B = ov_xml_buchung;
    kel_xml2_list<ov_xml_buchung> list;
    // A deleted booking alone, a pair whose first partner is deleted (the
    // other stands alone then), and a booking that stays.
    list.push_back(booking({{&B::KONTO, "00001"}, {&B::BETRAG, "1.00"}, {&B::DATUM, "01.03.2015"}, {&B::DEL, "1"}}));
    list.push_back(booking({{&B::BID, "a"}, {&B::KONTO, "00002"}, {&B::BETRAG, "2.00"}, {&B::DATUM, "02.03.2015"},
                            {&B::STKZ2, "9"}, {&B::DEL, "1"}}));
    list.push_back(booking({{&B::GID, "a"}, {&B::KONTO, "00003"}, {&B::BETRAG, "2.00"}, {&B::DATUM, "02.03.2015"}}));
    list.push_back(booking({{&B::KONTO, "00004"}, {&B::BETRAG, "4.00"}, {&B::DATUM, "04.03.2015"}}));
    int n = 0;
    const std::string text = ov_datev_export_text(head(2015, 1, 3), list, &n);
    // Only the kept partner and the last booking leave. The lone deleted booking and the deleted
    // first half do not.
    EXPECT_EQ(n, 2);
    const auto lines = linesOf(text);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(fieldsOf(lines[2])[7], "00003");
    // The kept partner stands alone, so it carries only its own (empty) tax key.
    EXPECT_EQ(fieldsOf(lines[2])[8], ""); // the deleted partner's key left with it
    EXPECT_EQ(fieldsOf(lines[3])[7], "00004");
    expectCheckerPasses(text);
}

using ov_test::SkontoEnv;

// A payment entered in the bank's journal with a cash discount, as the
// journal stores it: the bank in GKONTO, the customer in KONTO, "Eingang"
// in the Soll column (SH "H").
std::unique_ptr<ov_xml_buchung> bankPaymentWithSkonto(SkontoEnv &ids)
{
    using B = ov_xml_buchung;
    auto s = booking({{&B::JID, "01200"}, {&B::SEQ, "01200/00000001"}, {&B::DATUM, "20.01.2026"},
                      {&B::GKONTO, "01200"}, {&B::KONTO, "40001"}, {&B::SH, "H"}, {&B::BETRAG, "1166.20"},
                      {&B::SK_BETRAG, "23.80"}, {&B::SK_STKZ, "3"}, {&B::BELEG, "RE26001"},
                      {&B::TEXT, "Zahlung RE26001"}, {&B::PRF, "1"}});
    // A fresh BID from the environment gives the discount run an id to which it can link the
    // bookings it adds.
    s->BID = ids.newBid();
    return s;
}

TEST(DatevExport, SkontoPairIsOneLine)
{
    SkontoEnv ids;
    auto doc = ov_xml_buchungen_new();
    doc->BUCHUNGEN_LIST.push_back(bankPaymentWithSkonto(ids));
    ov_journalSkontoRun(*doc, 2, ids.env());
    // The run adds two bookings to the payment, which give the discount pair.
    ASSERT_EQ(doc->BUCHUNGEN_LIST.size(), 3u);

    int n = 0;
    const std::string text = ov_datev_export_text(head(2026, 1, 0), doc->BUCHUNGEN_LIST, &n);
    // Two lines: the payment, and one line for the discount pair.
    EXPECT_EQ(n, 2);
    const auto lines = linesOf(text);
    ASSERT_EQ(lines.size(), 4u);
    // The pair's line is its first half, with the discount's tax key.
    const auto f = fieldsOf(lines[3]);
    ASSERT_EQ(f.size(), 94u);
    EXPECT_EQ(f[0], "23,80");
    EXPECT_EQ(f[1], "H");
    EXPECT_EQ(f[6], "40001");
    EXPECT_EQ(f[7], "08730");
    EXPECT_EQ(f[8], "3");
    // The customer loses the full 1190.00. The bank gains 1166.20 and the discount account 23.80,
    // and 116620 + 2380 = 119000.
    EXPECT_EQ(checkerBalances(text),
              (std::map<std::string, int64_t>{{"01200", 116620}, {"08730", 2380}, {"40001", -119000}}));
}

// Generated journals (ov_datev_journals_testutil.h): the batch, read by
// the independent checker, posts to every account what the journal holds:
// each booking once, a pair (counter-booking or discount) once.
TEST(DatevExport, BatchOfGeneratedJournalsPostsTheJournalsBalances)
{
    // Thirty fixed seeds keep failures reproducible. Each journal is exported for March only, and
    // its posting count must match the export's line count.
    for (unsigned seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const ov_test::GeneratedJournal j = ov_test::generateJournal(seed);
        int n = 0;
        const std::string text = ov_datev_export_text(head(2015, 3, 0), j.doc->BUCHUNGEN_LIST, &n);
        EXPECT_EQ(n, j.postings);
        EXPECT_EQ(checkerBalances(text), j.balances);
    }
}

} // namespace
