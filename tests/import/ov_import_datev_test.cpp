// DATEV booking batches read into bookings: the two first-line forms, the
// fields taken, lines passed over, dates refused before anything is handed
// on, and a batch of our own export read back as the same postings.
#include "import/core/ov_datev_export.h"
#include "import/core/ov_import_datev.h"
#include "support/estack.h"

#include <gtest/gtest.h>

#include "base/kel_format.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

const std::string kExtf = "\"EXTF\";300;21;\"Buchungsstapel\";2;20150401102030000;;\"SV\";\"\";\"\";9;9;20150101;4;"
                          "20150101;20150331;\"\";\"\";1;0;;\"EUR\";;;;\r\n";
const std::string kTitles = "Umsatz (ohne Soll/Haben-Kz);Soll/Haben-Kennzeichen;WKZ Umsatz\r\n";

// A booking line with the given fields (1-based) set, n fields in all;
// fields beyond n are left out.
std::string line(std::initializer_list<std::pair<int, std::string>> set, int n = 94)
{
    std::vector<std::string> f(n);
    for (const auto &[i, v] : set)
        if (i <= n)
            f[i - 1] = v;
    std::string s;
    for (int i = 0; i < n; ++i)
        s += (i ? ";" : "") + f[i];
    return s + "\r\n";
}

struct Read {
    int rc = 0;
    std::vector<ovImportPair> pairs;
    std::string errors;
};

Read read(const std::string &text, bool counter = false, int year = 2015)
{
    ovImportTextLines lines(text);
    ov_test::Stack s;
    Read r;
    r.rc = ov_import_datev_bookings(lines, year, counter, r.pairs, "importDatev()", s.st);
    r.errors = s.text();
    return r;
}

TEST(DatevImport, ReadsTheFieldsOfABookingLine)
{
    const std::string text =
        kExtf + kTitles +
        line({{1, "\"1.234,50\""}, {2, "\"S\""}, {7, "01/200"}, {8, "\"8400\""}, {9, "\"3\""}, {10, "703"},
              {11, "\"RE1\""}, {14, "\"Gr\x81\xE1" "e \"\"x\"\"; y\""}, {37, "\"100\""}});
    const Read r = read(text);
    ASSERT_EQ(r.rc, OV_IMPORT_READ_OK) << r.errors;
    ASSERT_EQ(r.pairs.size(), 1u);
    const ov_xml_buchung &b = *r.pairs[0].main;
    EXPECT_EQ(b.JID, "Umbuchungen");
    EXPECT_EQ(b.DATUM, "07.03.2015");
    EXPECT_EQ(b.KONTO, "01200");
    EXPECT_EQ(b.GKONTO, "08400");
    EXPECT_EQ(b.SH, "S");
    EXPECT_EQ(b.BETRAG, "1234.50");
    EXPECT_EQ(b.BELEG, "RE1");
    EXPECT_EQ(b.TEXT, "Gr\xC3\xBC\xC3\x9F" "e \"x\"; y");
    EXPECT_EQ(b.STAT2, "100");
    EXPECT_EQ(b.STKZ2, "3");
    EXPECT_EQ(b.IMP, "1");
    EXPECT_EQ(b.PRF, "1");
    EXPECT_FALSE(b.SEQ || b.BID || b.GID);
    EXPECT_EQ(r.pairs[0].counter, nullptr);
}

TEST(DatevImport, LinesPassedOverAndShortLines)
{
    const std::string text = kTitles + line({{2, "H"}, {10, "0101"}}) + line({{1, "5,00"}, {10, "0101"}}) + "\r\n" +
                             line({{1, "2,00"}, {2, "H"}, {10, "3101"}, {37, "x"}}, 30) +
                             line({{1, "0,00"}, {2, "H"}, {10, "0101"}, {14, "it's"}}, 14);
    const Read r = read(text);
    ASSERT_EQ(r.rc, OV_IMPORT_READ_OK) << r.errors;
    ASSERT_EQ(r.pairs.size(), 2u);
    EXPECT_EQ(r.pairs[0].main->SH, "H");
    EXPECT_EQ(r.pairs[0].main->STAT2, "");
    EXPECT_EQ(r.pairs[0].main->DATUM, "31.01.2015");
    EXPECT_EQ(r.pairs[1].main->BETRAG, "0.00");
    EXPECT_EQ(r.pairs[1].main->TEXT, "it s");

    // The lines passed over are named (the blank one is no booking line).
    ovImportTextLines lines(text);
    std::vector<ovImportPair> pairs;
    ovImportReadNotes notes;
    ov_test::Stack s;
    ASSERT_EQ(ov_import_datev_bookings(lines, 2015, false, pairs, "here", s.st, &notes), OV_IMPORT_READ_OK);
    EXPECT_EQ(notes.passedOver, (std::vector<int>{2, 3}));
    EXPECT_EQ(notes.refusal, "");

    // Written with every field, the same lines book, a Belegdatum TMM
    // with its leading zero and apostrophes made blanks.
    const Read full = read(kTitles + line({{1, "2,00"}, {2, "H"}, {10, "3101"}, {37, "x"}}) +
                           line({{1, "0,00"}, {2, "H"}, {10, "101"}, {14, "it's"}}));
    ASSERT_EQ(full.rc, OV_IMPORT_READ_OK) << full.errors;
    ASSERT_EQ(full.pairs.size(), 2u);
    EXPECT_EQ(full.pairs[0].main->SH, "H");
    EXPECT_EQ(full.pairs[0].main->STAT2, "x");
    EXPECT_EQ(full.pairs[0].main->DATUM, "31.01.2015");
    EXPECT_EQ(full.pairs[1].main->BETRAG, "0.00");
    EXPECT_EQ(full.pairs[1].main->DATUM, "01.01.2015");
    EXPECT_EQ(full.pairs[1].main->TEXT, "it s");
}

// An amount that is no amount to book refuses the whole batch with its
// line, as a date does: it would be booked as another number ("1e3" and
// "99999999999999999999,99" both came out as 0.00).
TEST(DatevImport, AmountsThatAreNoneRefuseTheBatch)
{
    const std::string good = line({{1, "1,00"}, {2, "S"}, {10, "0101"}});
    for (const char *amount : {"1e3", "0x10", "12-", "inf", "nan", "99999999999999999999,99", "0,004", "-0,001",
                               "100.000.000.000,00", "\"1e3\"", "x", "1,5 EUR", "0,005"}) {
        SCOPED_TRACE(amount);
        for (const bool counter : {false, true}) {
            const std::string text = kExtf + kTitles + good + line({{1, amount}, {2, "H"}, {10, "0101"}}) + good;
            ovImportTextLines lines(text);
            std::vector<ovImportPair> pairs;
            ovImportReadNotes notes;
            ov_test::Stack s;
            EXPECT_EQ(ov_import_datev_bookings(lines, 2015, counter, pairs, "importDatev()", s.st, &notes),
                      OV_IMPORT_READ_FAILED);
            EXPECT_TRUE(pairs.empty());
            const std::string shown = std::string(amount).starts_with('"') ? "1e3" : amount;
            EXPECT_EQ(notes.refusal, "Zeile 4: Ungültiger Betrag '" + shown + "'");
            EXPECT_NE(s.text().find("importDatev(): Zeile 4: Ungültiger Betrag"), std::string::npos) << s.text();
        }
    }
    // What does read as an amount books as it reads, up to the journal's
    // 13 digits; a zero stays a zero.
    const struct {
        const char *amount;
        const char *betrag;
        const char *sh;
    } readable[] = {{"1.234,56", "1234.56", "S"}, {"0,00", "0.00", "S"}, {"0", "0.00", "S"},
                    {"-3,00", "3.00", "H"},       {"+5,", "5.00", "S"}, {"99.999.999.999,99", "99999999999.99", "S"}};
    for (const auto &c : readable) {
        const Read r = read(kTitles + line({{1, c.amount}, {2, "S"}, {10, "0101"}}));
        ASSERT_EQ(r.rc, OV_IMPORT_READ_OK) << c.amount << r.errors;
        ASSERT_EQ(r.pairs.size(), 1u);
        EXPECT_EQ(r.pairs[0].main->BETRAG, c.betrag) << c.amount;
        EXPECT_EQ(r.pairs[0].main->SH, c.sh) << c.amount;
    }
}

// Seen: "-100,00" was booked as -100.00 on the side its mark names. A
// batch's amount has no sign of its own (DATEV writes it unsigned, the mark
// gives the side), and the journal, its sums and our own export hold a
// posting's amount unsigned on its side: minus 100 on Soll is 100 on Haben,
// booked so, with its counter-booking on the side the line named.
TEST(DatevImport, ANegativeAmountBooksItsSizeOnTheOtherSide)
{
    const struct {
        const char *amount, *mark;
        const char *sh, *betrag;
    } cases[] = {
        {"-100,00", "S", "H", "100.00"},       {"-100,00", "\"H\"", "S", "100.00"},
        {"\"-1.234,56\"", "s", "H", "1234.56"}, {"-5,00", "H", "S", "5.00"},
        {"-0,00", "S", "S", "0.00"},           {"100,00", "S", "S", "100.00"},
    };
    for (const auto &c : cases) {
        for (bool counter : {false, true}) {
            SCOPED_TRACE(std::string(c.amount) + " " + c.mark + (counter ? " with counter-bookings" : ""));
            const Read r = read(kExtf + kTitles + line({{1, c.amount}, {2, c.mark}, {7, "1200"}, {8, "8400"}, {10, "0101"}}),
                                counter);
            ASSERT_EQ(r.rc, OV_IMPORT_READ_OK) << r.errors;
            ASSERT_EQ(r.pairs.size(), 1u);
            EXPECT_EQ(r.pairs[0].main->SH, c.sh);
            EXPECT_EQ(r.pairs[0].main->BETRAG, c.betrag);
            if (counter) {
                EXPECT_EQ(r.pairs[0].counter->SH, *c.sh == 'S' ? "H" : "S");
                EXPECT_EQ(r.pairs[0].counter->BETRAG, c.betrag);
            }
        }
    }
}

// A batch is refused for every line that refuses it, each named: a date
// that is no day, an amount that is none, a key without a rate; after ten
// the rest are counted.
TEST(DatevImport, EveryLineThatRefusesTheBatchIsNamed)
{
    const std::string good = line({{1, "1,00"}, {2, "S"}, {10, "0101"}});
    std::string text = kExtf + kTitles + good + line({{1, "1,00"}, {2, "S"}, {10, "3102"}}) + good +
                       line({{1, "1e3"}, {2, "H"}, {10, "0101"}}) + line({{1, "2,00"}, {2, "S"}, {9, "5"}, {10, "0101"}});
    ovImportReadNotes notes;
    auto refused = [&](const std::string &batch) {
        ovImportTextLines lines(batch);
        std::vector<ovImportPair> pairs;
        ov_test::Stack s;
        EXPECT_EQ(ov_import_datev_bookings(lines, 2015, false, pairs, "importDatev()", s.st, &notes), OV_IMPORT_READ_FAILED);
        EXPECT_TRUE(pairs.empty());
        return s.text();
    };
    const std::string errors = refused(text);
    EXPECT_EQ(notes.refusal, "Zeile 4: Ungültiges Datum '31.02.2015'\n"
                             "Zeile 6: Ungültiger Betrag '1e3'\n"
                             "Zeile 7: BU-Schlüssel '5' ohne Steuersatz in der Steuerliste");
    for (const char *each : {"Zeile 4: Ungültiges Datum", "Zeile 6: Ungültiger Betrag", "Zeile 7: BU-Schlüssel"})
        EXPECT_NE(errors.find(std::string("importDatev(): ") + each), std::string::npos) << errors;
    for (int i = 0; i < 9; ++i)
        text += line({{1, "1,00"}, {2, "S"}, {10, "3202"}});
    refused(text);
    EXPECT_EQ(std::count(notes.refusal.begin(), notes.refusal.end(), '\n'), 10);
    EXPECT_TRUE(notes.refusal.ends_with("\nund 2 weitere Zeilen")) << notes.refusal;
}

TEST(DatevImport, RefusalsLeaveNothing)
{
    struct Case {
        std::string text;
        int rc;
        const char *error;
    } cases[] = {
        {"", OV_IMPORT_READ_UNKNOWN, ""},
        {"Umsatz;Soll\r\n", OV_IMPORT_READ_UNKNOWN, ""},
        {"\xFF\xFE\"\0E\0X\0T\0F\0\"\0"s, OV_IMPORT_READ_UNKNOWN, ""},
        {kExtf + kTitles + line({{1, "1,00"}, {2, "S"}, {10, "0101"}}) + line({{1, "1,00"}}, 200), OV_IMPORT_READ_FAILED,
         "importDatev(): kel_split() fails"},
        {kExtf + kTitles + line({{1, "1,00"}, {2, "S"}, {10, "3102"}}), OV_IMPORT_READ_FAILED,
         "importDatev(): Zeile 3: Ungültiges Datum '31.02.2015'"},
        {kTitles + line({{1, "1,00"}, {2, "S"}, {10, "0101"}}) + line({{1, "1,00"}, {2, "S"}, {10, "x1"}}),
         OV_IMPORT_READ_FAILED, "Zeile 3: Ungültiges Datum 'x1'"},
        {kTitles + line({{1, "1,00"}, {2, "S"}}), OV_IMPORT_READ_FAILED, "Zeile 2: Ungültiges Datum ''"},
        {kExtf + kTitles + line({{1, "1,00"}, {2, "S"}, {10, "0101"}, {14, std::string(70000, 'x')}}),
         OV_IMPORT_READ_FAILED, "Zeile 3: länger als 65536 Bytes"},
        // A batch cut inside a quoted text.
        {kExtf + kTitles + line({{1, "1,00"}, {2, "S"}, {10, "0101"}}) + "1,00;\"S\";;;;;1200;8400;;0101;\"RE\";;;\"Monitor",
         OV_IMPORT_READ_FAILED, "kel_split() fails"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        const Read r = read(c.text);
        EXPECT_EQ(r.rc, c.rc);
        EXPECT_TRUE(r.pairs.empty());
        if (*c.error) {
            EXPECT_NE(r.errors.find(c.error), std::string::npos) << r.errors;
        }
    }
}

TEST(DatevImport, TextsInBothQuoteForms)
{
    // Field 14 as current producers write it (inner quotes doubled) and as
    // earlier batches did (inner quotes as they are), with field 37 behind.
    const struct {
        const char *name;
        std::string field14;
        const char *text;
    } cases[] = {
        {"doubled, quote at the end", "\"Monitor 24\"\"\"", "Monitor 24\""},
        {"undoubled, quote at the end", "\"Monitor 24\"\"", "Monitor 24\""},
        {"doubled, quotes and separator inside", "\"a \"\"b\"\"; c\"", "a \"b\"; c"},
        {"doubled, quote before a separator", "\"a\"\"; c\"", "a\"; c"},
        {"undoubled, quotes inside", "\"say \"hi\" now\"", "say \"hi\" now"},
        {"undoubled, separator inside", "\"a;b\"", "a;b"},
        {"blank between the closing quote and the separator", "\"Testbuchung 1\" ", "Testbuchung 1"},
        {"only a quote, doubled", "\"\"\"\"", "\""},
        {"only a quote, undoubled", "\"\"\"", "\""},
        {"empty", "\"\"", ""},
        {"unquoted", "Testbuchung 2", "Testbuchung 2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Read r =
            read(kExtf + kTitles + line({{1, "1,00"}, {2, "\"S\""}, {10, "0101"}, {14, c.field14}, {37, "\"K1\""}}));
        ASSERT_EQ(r.rc, OV_IMPORT_READ_OK) << r.errors;
        ASSERT_EQ(r.pairs.size(), 1u);
        EXPECT_EQ(r.pairs[0].main->TEXT, c.text);
        EXPECT_EQ(r.pairs[0].main->STAT2, "K1");
    }
}

TEST(DatevImport, QuotesThatDoNotCloseAsAFieldNeverTakeASeparator)
{
    // Lines whose quotes do not form fields are split at every ';' and lose
    // their quotes: a field in quotes keeps what stands between them, any
    // other loses every quote. The line's other fields read as they stand.
    const struct {
        const char *name;
        std::string f11, f12, f13, f14;
        const char *beleg, *text;
    } cases[] = {
        {"a quote opened and not closed as a field", "\"RE002", "\"\"", "\"\"", "Broken quote here", "RE002",
         "Broken quote here"},
        {"a closing quote without an opening one", "\"RE1\"", "\"\"", "\"\"", "Testbuchung 1\"", "RE1",
         "Testbuchung 1"},
        {"a quote opened at the last field read", "\"RE1\"", "\"\"", "", "\"open", "RE1", "open"},
        {"a quote inside a bare field", "R\"E", "\"\"", "", "\"Monitor 24\" breit\"", "RE", "Monitor 24\" breit"},
        {"text after a closing quote", "\"RE\"1", "\"\"", "", "\"a \"\"b\"\"\"", "RE1", "a \"b\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Read r = read(kExtf + kTitles +
                            line({{1, "1,00"}, {2, "\"S\""}, {7, "1200"}, {8, "8400"}, {10, "0101"}, {11, c.f11},
                                  {12, c.f12}, {13, c.f13}, {14, c.f14}, {37, "\"K1\""}}));
        ASSERT_EQ(r.rc, OV_IMPORT_READ_OK) << r.errors;
        ASSERT_EQ(r.pairs.size(), 1u);
        const ov_xml_buchung &b = *r.pairs[0].main;
        EXPECT_EQ(b.BELEG, c.beleg);
        EXPECT_EQ(b.TEXT, c.text);
        EXPECT_EQ(b.STAT2, "K1");
        EXPECT_EQ(b.BETRAG, "1.00");
        EXPECT_EQ(b.SH, "S");
        EXPECT_EQ(b.KONTO, "01200");
        EXPECT_EQ(b.GKONTO, "08400");
    }
    // The line as it came: its open quote runs to the line end.
    const Read r = read(kExtf + kTitles + "1,00;\"S\";;;;;1200;8400;;0101;\"RE002;\"\";\"\";Broken quote here\r\n");
    ASSERT_EQ(r.rc, OV_IMPORT_READ_OK) << r.errors;
    ASSERT_EQ(r.pairs.size(), 1u);
    EXPECT_EQ(r.pairs[0].main->BELEG, "RE002");
    EXPECT_EQ(r.pairs[0].main->TEXT, "Broken quote here");
}

TEST(DatevImport, FieldsOfTwoQuotesAreEmpty)
{
    // A side or an amount of two quotes is as empty as a bare one: it passes
    // the line over, named.
    const std::string text = kTitles + line({{1, "5,00"}, {2, "\"\""}, {10, "0101"}}) +
                             line({{1, "\"\""}, {2, "S"}, {10, "0101"}}) + line({{1, "7,00"}, {2, ""}, {10, "0101"}}) +
                             line({{1, "\" \""}, {2, "S"}, {10, "0101"}}) + line({{1, "6,00"}, {2, "H"}, {10, "0101"}});
    const Read r = read(text);
    ASSERT_EQ(r.rc, OV_IMPORT_READ_OK) << r.errors;
    ASSERT_EQ(r.pairs.size(), 1u);
    EXPECT_EQ(r.pairs[0].main->SH, "H");
    EXPECT_EQ(r.pairs[0].main->BETRAG, "6.00");
    ovImportTextLines lines(text);
    std::vector<ovImportPair> pairs;
    ovImportReadNotes notes;
    ov_test::Stack s;
    ASSERT_EQ(ov_import_datev_bookings(lines, 2015, true, pairs, "here", s.st, &notes), OV_IMPORT_READ_OK);
    EXPECT_EQ(notes.passedOver, (std::vector<int>{2, 3, 4, 5}));
}

TEST(DatevImport, TextsInTheBatchsEncoding)
{
    const struct {
        const char *name;
        std::string field14, field11;
        const char *text, *beleg;
    } cases[] = {
        // The letter table in a batch of single bytes, before the Windows
        // code page, whose other characters are kept as the data files
        // keep them.
        {"letter table", "\"Gr\x81\xE1" "e \x84\x80\x8E\x99\x9A\"", "\"B\xFC\"", "Grüße äöÄÖÜ", "Bü"},
        {"Windows code page", "\"\x84Gr\x81n\x93 \x96 \x85\"", "\"10 \x80\"", "äGrün\" - ?", "10 EUR"},
        // A UTF-8 batch has no letter table.
        {"UTF-8", "\"Gr\xC3\xBC\xC3\x9F" "e \xE2\x80\x93 \xE2\x82\xAC\"", "\"B\xC3\xBC\"", "Grüße - EUR", "Bü"},
        // DEL is a control character like the C1 ones.
        {"DEL", "\"a\x7F" "b\"", "R\x7F", "a?b", "R?"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Read r = read(kExtf + kTitles + line({{1, "1,00"}, {2, "S"}, {10, "0101"}, {11, c.field11}, {14, c.field14}}));
        ASSERT_EQ(r.rc, OV_IMPORT_READ_OK) << r.errors;
        ASSERT_EQ(r.pairs.size(), 1u);
        EXPECT_EQ(r.pairs[0].main->TEXT, c.text);
        EXPECT_EQ(r.pairs[0].main->BELEG, c.beleg);
    }
}

// With counter-bookings the BU key goes with the counter-booking, whose
// KONTO is the batch's Gegenkonto; the booking itself has none.
TEST(DatevImport, CounterBookingsTakeTheirTaxKeyFromTheBuKey)
{
    const std::string text = kTitles + line({{1, "1,00"}, {2, "S"}, {7, "1"}, {8, "2"}, {9, "3"}, {10, "0101"}}) +
                             line({{1, "1,00"}, {2, "H"}, {9, "9"}, {10, "0101"}, {14, "t"}}) +
                             line({{1, "1,00"}, {2, "H"}, {9, "\"2\""}, {10, "0101"}}) +
                             line({{1, "1,00"}, {2, "H"}, {10, "0101"}});
    const Read r = read(text, true);
    ASSERT_EQ(r.rc, OV_IMPORT_READ_OK) << r.errors;
    ASSERT_EQ(r.pairs.size(), 4u);
    const char *mainKey[] = {nullptr, nullptr, nullptr, nullptr};
    const char *counterKey[] = {"3", "9", "2", nullptr};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const auto &p = r.pairs[i];
        ASSERT_NE(p.counter, nullptr);
        EXPECT_EQ(p.main->STKZ2, mainKey[i] ? kel_xml2_str(mainKey[i]) : std::nullopt);
        EXPECT_EQ(p.counter->STKZ2, counterKey[i] ? kel_xml2_str(counterKey[i]) : std::nullopt);
        EXPECT_EQ(p.counter->JID, "Umbuchungen");
        EXPECT_EQ(p.counter->KONTO, p.main->GKONTO);
        EXPECT_EQ(p.counter->GKONTO, p.main->KONTO);
        EXPECT_NE(p.counter->SH, p.main->SH);
        EXPECT_EQ(p.counter->TEXT, p.main->TEXT);
        EXPECT_EQ(p.counter->IMP, "1");
        EXPECT_EQ(p.counter->PRF, "1");
    }
}

std::string apostrophesAsBlanks(std::string s)
{
    std::replace(s.begin(), s.end(), '\'', ' ');
    return s;
}

TEST(DatevImport, OwnExportReadsBackAsTheSamePostings)
{
    kel_xml2_list<ov_xml_buchung> list;
    const char *texts[] = {"Miete", "a;b \"c\" M\xC3\xBCll", "\xC3\x84\xC3\x96\xC3\x9C\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F",
                           "Monitor 24\"", "x\"; y", "\"", "O'Neil's", " Miete ", "'a;b'", "\";\"", ""};
    const int n = static_cast<int>(std::size(texts));
    for (int i = 0; i < n; ++i) {
        auto b = ov_xml_buchung_new();
        b->GKONTO = kel_format("%05d", 1200 + i);
        b->KONTO = "08400";
        b->SH = i % 2 ? "H" : "S";
        b->BETRAG = i == 2 ? "-0.05" : "1234.50";
        b->DATUM = kel_format("%02d.03.2015", 7 + i);
        b->BELEG = texts[(i + 1) % n];
        b->TEXT = texts[i];
        b->STAT2 = texts[(i + 2) % n];
        if (i == 0)
            b->STKZ2 = "3";
        list.push_back(std::move(b));
    }
    ovDatevExportHead h;
    h.stamp = "20150401102030";
    h.gj = "01";
    h.year = 2015;
    h.monthFrom = 1;
    h.monthTo = 3;
    const Read r = read(ov_datev_export_text(h, list, nullptr));
    ASSERT_EQ(r.rc, OV_IMPORT_READ_OK) << r.errors;
    ASSERT_EQ(r.pairs.size(), static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        const ov_xml_buchung &in = *r.pairs[i].main, &out = *list[i];
        EXPECT_EQ(in.KONTO, out.GKONTO);
        EXPECT_EQ(in.GKONTO, out.KONTO);
        // A negative amount comes back as its size on the other side: the
        // same posting.
        const bool negative = out.BETRAG->starts_with('-');
        EXPECT_EQ(in.SH, (*out.SH == "S") != negative ? "H" : "S");
        EXPECT_EQ(in.BETRAG, negative ? out.BETRAG->substr(1) : *out.BETRAG);
        EXPECT_EQ(in.DATUM, out.DATUM);
        // A batch's apostrophes are read as blanks; everything else comes back.
        EXPECT_EQ(in.BELEG, apostrophesAsBlanks(*out.BELEG));
        EXPECT_EQ(in.TEXT, apostrophesAsBlanks(*out.TEXT));
        EXPECT_EQ(in.STAT2, apostrophesAsBlanks(*out.STAT2));
        EXPECT_EQ(in.STKZ2, i == 0 ? kel_xml2_str("3") : std::nullopt);
    }
}

} // namespace
