// The quote rule of the two ';' formats with double quotes, semicolon files
// and DATEV batches: fields read one by one, so that a quote out of place
// moves no other field, a quoted line break is kept, and a row whose odd
// quotes make it wider than the file's layout books nothing.
#include "base/kel_string.h"
#include "import/core/ov_import_csv.h"
#include "import/core/ov_import_datev.h"
#include "import/core/ov_import_preview.h"
#include "import/core/ov_import_rules.h"
#include "import/core/ov_import_split.h"
#include "support/estack.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

const std::string kQuotesBankHeader = "Buchungstag;Empfaenger;Verwendungszweck;Betrag;Saldo\r\n";
const std::string kQuotesBatchHead =
    "\"EXTF\";300;21;\"Buchungsstapel\"\r\nUmsatz (ohne Soll/Haben-Kz);Soll/Haben-Kennzeichen\r\n";

ovImportTable quotesTable(const std::string &text)
{
    ovImportTextLines lines(text);
    ov_test::Stack s;
    ovImportTable t;
    EXPECT_EQ(ov_import_table(lines, OV_IMPORT_CSV, t, s.st), 0) << s.text();
    return t;
}

struct QuotesBatch {
    int rc = 0;
    std::vector<ovImportPair> pairs;
    std::string errors;
};

QuotesBatch quotesBatch(const std::string &text)
{
    ovImportTextLines lines(text);
    ov_test::Stack s;
    QuotesBatch b;
    b.rc = ov_import_datev_bookings(lines, 2025, false, b.pairs, "importDatev()", s.st);
    b.errors = s.text();
    return b;
}

// A DATEV booking line with the given fields (from 1) set, 40 fields in all.
std::string quotesBatchLine(std::initializer_list<std::pair<int, std::string>> set)
{
    std::vector<std::string> f(40);
    for (const auto &[i, v] : set)
        f[i - 1] = v;
    std::string s;
    for (size_t i = 0; i < f.size(); ++i)
        s += (i ? ";" : "") + f[i];
    return s + "\r\n";
}

// The bank account 1200 against 8400, the statement's date, texts and
// amount as mapped.
std::vector<ovImportPair> quotesBook(ovImportTable t)
{
    t.columns = {"Datum", "Text", "Text", "Betrag", ""};
    const ovImportDefaults d{"1200", "8400"};
    return ov_import_csv_bookings(t, d, 4, 6);
}

TEST(ImportQuotes, SeenLinesReadFieldByField)
{
    // A bank's export with quotes inside a name: the name stays one field,
    // the purpose keeps its ';', the amount is the statement's.
    const std::string seen = "\"01.02.2025\";\"Gaststaette \"Zur Post\" GmbH\";\"RE 4711; 250,00 EUR\";\"-50,00\";"
                             "\"1.000,00\"\r\n";
    const ovImportTable t = quotesTable(kQuotesBankHeader + seen);
    ASSERT_EQ(t.rows.size(), 2u);
    EXPECT_EQ(t.rows[1].cells, (std::vector<std::string>{"01.02.2025", "Gaststaette \"Zur Post\" GmbH",
                                                         "RE 4711; 250,00 EUR", "-50,00", "1.000,00"}));
    EXPECT_FALSE(t.rows[1].broken);
    // Booked as the same line without the inner quotes books it.
    const ovImportTable clean = quotesTable(
        kQuotesBankHeader + "01.02.2025;Gaststaette Zur Post GmbH;\"RE 4711; 250,00 EUR\";-50,00;1.000,00\r\n");
    ovImportTable rows = t, cleanRows = clean;
    rows.rows[0].ticked = cleanRows.rows[0].ticked = false;
    const auto pairs = quotesBook(rows), cleanPairs = quotesBook(cleanRows);
    ASSERT_EQ(pairs.size(), 1u);
    ASSERT_EQ(cleanPairs.size(), 1u);
    EXPECT_EQ(pairs[0].main->BETRAG, "50.00");
    EXPECT_EQ(pairs[0].main->SH, cleanPairs[0].main->SH);
    EXPECT_EQ(pairs[0].main->KONTO, cleanPairs[0].main->KONTO);
    EXPECT_EQ(pairs[0].main->TEXT, "Gaststaette \"Zur Post\" GmbH RE 4711; 250,00 EUR ");

    // A DATEV text with undoubled inner quotes beside a Beleg holding ';'.
    const QuotesBatch b = quotesBatch(kQuotesBatchHead + quotesBatchLine({{1, "1,00"},
                                                                          {2, "\"S\""},
                                                                          {7, "1200"},
                                                                          {8, "8400"},
                                                                          {10, "0101"},
                                                                          {11, "\"B4;x\""},
                                                                          {14, "\"Text \"inner\" here\""}}));
    ASSERT_EQ(b.rc, OV_IMPORT_READ_OK) << b.errors;
    ASSERT_EQ(b.pairs.size(), 1u);
    EXPECT_EQ(b.pairs[0].main->BELEG, "B4;x");
    EXPECT_EQ(b.pairs[0].main->TEXT, "Text \"inner\" here");
    EXPECT_EQ(b.pairs[0].main->BETRAG, "1.00");
}

// A field as a well-formed file writes it: in quotes (inner quotes
// doubled) when it must be or when the writer likes, else bare.
std::string quotesWritten(const std::string &text, bool quote)
{
    const bool must = text.find_first_of(";\"\r\n") != std::string::npos || text.starts_with(' ');
    return must || quote ? "\"" + kel_strrep(text, "\"", "\"\"") + "\"" : text;
}

// The offsets of written where a stray quote may be put without making it
// another field by the rule itself: inside a quoted field, but not next to
// one of its ';' or line ends, nor before quotes that stand before one (a
// quote there closes the field or opens one)
// nor, when it holds a ';', right before its closing quote (`"a;b"";` is a
// field that never closes); in a bare field anywhere after its first
// character (a quote in front opens a quoted field).
std::vector<size_t> quotesStrayPlaces(const std::string &written)
{
    std::vector<size_t> at;
    const bool quoted = written.starts_with('"');
    if (!quoted) {
        for (size_t p = 1; p <= written.size(); ++p)
            if (written.find_first_not_of(' ') < p)
                at.push_back(p);
        return at;
    }
    const bool holdsSeparator = written.find(';') != std::string::npos;
    auto edge = [](char c) { return c == ';' || c == '\r' || c == '\n'; };
    for (size_t p = 1; p < written.size(); ++p) {
        size_t b = p, a = p;
        while (b > 1 && written[b - 1] == ' ')
            --b;
        while (a + 1 < written.size() && (written[a] == ' ' || written[a] == '"'))
            ++a;
        if ((b > 1 && edge(written[b - 1])) || edge(written[a]))
            continue;
        if (holdsSeparator && p == written.size() - 1)
            continue;
        at.push_back(p);
    }
    return at;
}

// written with one or two stray quotes put in at places chosen by rng.
std::string quotesWithStrays(std::string written, std::mt19937 &rng)
{
    const std::vector<size_t> at = quotesStrayPlaces(written);
    if (at.empty())
        return written;
    std::vector<size_t> chosen{at[rng() % at.size()]};
    if (rng() % 2)
        chosen.push_back(at[rng() % at.size()]);
    std::sort(chosen.rbegin(), chosen.rend());
    for (size_t p : chosen)
        written.insert(p, "\"");
    return written;
}

// A DATEV booking read from a line with stray quotes in its Beleg (0),
// text (1) or KOST1 (2) against the same line well-formed: everything but
// the field with the strays alike.
void quotesExpectAlike(const ov_xml_buchung &g, const ov_xml_buchung &w, int strayField)
{
    EXPECT_EQ(g.BETRAG, w.BETRAG);
    EXPECT_EQ(g.SH, w.SH);
    EXPECT_EQ(g.KONTO, w.KONTO);
    EXPECT_EQ(g.GKONTO, w.GKONTO);
    EXPECT_EQ(g.DATUM, w.DATUM);
    if (strayField != 0) {
        EXPECT_EQ(g.BELEG, w.BELEG);
    }
    if (strayField != 1) {
        EXPECT_EQ(g.TEXT, w.TEXT);
    }
    if (strayField != 2) {
        EXPECT_EQ(g.STAT2, w.STAT2);
    }
}

TEST(ImportQuotes, StrayQuotesInOneFieldMoveNoOtherField)
{
    std::mt19937 rng(59);
    const std::vector<std::string> names = {"Gaststaette Zur Post GmbH", "Versicherung \"Sicher\" AG",
                                            "M\xC3\xBCller & S\xC3\xB6hne", "  Stadtwerke  ", "a;b;c"};
    const std::vector<std::string> purposes = {"RE 4711; 250,00 EUR", "Abschlag Januar\r\nKd-Nr. 4711", "Miete",
                                               "Police \"1\"; Police 2", "\"\""};
    const std::vector<std::string> amounts = {"-50,00", "1.000,00", "12,5"};
    for (int n = 0; n < 2000; ++n) {
        std::vector<std::string> fields = {"01.02.2025", names[rng() % names.size()], purposes[rng() % purposes.size()],
                                           amounts[rng() % amounts.size()], amounts[rng() % amounts.size()]};
        std::vector<std::string> written;
        for (const std::string &f : fields)
            written.push_back(quotesWritten(f, rng() % 2));
        const size_t j = rng() % written.size();
        std::vector<std::string> odd = written;
        odd[j] = quotesWithStrays(odd[j], rng);
        auto record = [](const std::vector<std::string> &w) {
            std::string s;
            for (size_t i = 0; i < w.size(); ++i)
                s += (i ? ";" : "") + w[i];
            return s + "\r\n";
        };
        // The next record must read as it did, too.
        const std::string next = "02.02.2025;\"x;y\";z;\"-1,00\";0\r\n";
        const ovImportTable want = quotesTable(kQuotesBankHeader + record(written) + next);
        const ovImportTable got = quotesTable(kQuotesBankHeader + record(odd) + next);
        SCOPED_TRACE(record(odd));
        ASSERT_EQ(want.rows.size(), 3u);
        ASSERT_EQ(got.rows.size(), 3u);
        ASSERT_EQ(got.rows[1].cells.size(), want.rows[1].cells.size());
        EXPECT_FALSE(got.rows[1].broken);
        EXPECT_EQ(got.rows[2].cells, want.rows[2].cells);
        for (size_t c = 0; c < want.rows[1].cells.size(); ++c)
            if (c != j) {
                EXPECT_EQ(got.rows[1].cells[c], want.rows[1].cells[c]) << "column " << c;
            }
        // Quotes in the amount itself make it no amount, never another one.
        if (j == 3 && got.rows[1].cells[3] != want.rows[1].cells[3]) {
            EXPECT_FALSE(ov_import_check_amount(got.rows[1].cells[3]).empty()) << got.rows[1].cells[3];
        }
        if (HasFailure())
            return;
    }

    // A DATEV booking line: the texts of Beleg, Buchungstext and KOST1 with
    // stray quotes in one of them.
    const std::vector<std::string> texts = {"RE 4711; 250,00 EUR", "Text \"inner\" here", "B4;x", "Gr\xFC\xDF" "e",
                                            "  blanks  ", "Miete", ""};
    for (int n = 0; n < 2000; ++n) {
        std::string written[3];
        for (std::string &w : written)
            w = quotesWritten(texts[rng() % texts.size()], rng() % 4 != 0);
        const int j = static_cast<int>(rng() % 3);
        std::string odd[3] = {written[0], written[1], written[2]};
        odd[j] = quotesWithStrays(odd[j], rng);
        const std::string amount = rng() % 2 ? "\"2,50\"" : "2,50";
        auto line = [&](const std::string (&w)[3]) {
            return quotesBatchLine({{1, amount},
                                    {2, "\"H\""},
                                    {7, "1200"},
                                    {8, "\"8400\""},
                                    {10, "0101"},
                                    {11, w[0]},
                                    {12, "\"\""},
                                    {14, w[1]},
                                    {37, w[2]}});
        };
        const std::string next = quotesBatchLine({{1, "1,00"}, {2, "S"}, {10, "0201"}, {11, "\"a;b\""}, {14, "\"c\""}});
        const QuotesBatch want = quotesBatch(kQuotesBatchHead + line(written) + next);
        const std::string oddLine = line(odd);
        const QuotesBatch got = quotesBatch(kQuotesBatchHead + oddLine + next);
        SCOPED_TRACE(oddLine);
        ASSERT_EQ(want.rc, OV_IMPORT_READ_OK) << want.errors;
        ASSERT_EQ(got.rc, OV_IMPORT_READ_OK) << got.errors;
        ASSERT_EQ(want.pairs.size(), 2u);
        ASSERT_EQ(got.pairs.size(), 2u);
        quotesExpectAlike(*got.pairs[0].main, *want.pairs[0].main, j);
        EXPECT_EQ(got.pairs[1].main->BELEG, "a;b");
        EXPECT_EQ(got.pairs[1].main->TEXT, "c");
        if (HasFailure())
            return;
    }
}

TEST(ImportQuotes, RowsWhoseOddQuotesMovedTheirFieldsAreBroken)
{
    using Cells = std::vector<std::string>;
    const struct {
        const char *name;
        std::string record;
        Cells cells;
        bool broken;
    } cases[] = {
        // A stray quote opening the first field: the line falls back to a
        // split at every ';' and the purpose's ';' makes a sixth field.
        {"stray opening quote", "\"01.02.2025;\"Gaststaette\";\"RE 4711; 250,00 EUR\";\"-50,00\";\"1.000,00\"",
         {"01.02.2025", "Gaststaette", "RE 4711", "250,00 EUR", "-50,00", "1.000,00"}, true},
        {"quote never closed as a field", "01.02.2025;\"RE002;\"\";\"\";Broken quote here;x",
         {"01.02.2025", "RE002", "", "", "Broken quote here", "x"}, true},
        // A stray quote opening the first field and another inside it: the
        // field would take the name, and the balance would be the amount.
        // Read with its opening quote a stray one, the line fits the layout;
        // where even that does not fit, the row is broken.
        {"field with a stray quote over a ';'", "\"01.02.2025;Gast \"Zur Post\";RE 4711;-50,00;1.000,00",
         {"01.02.2025", "Gast Zur Post", "RE 4711", "-50,00", "1.000,00"}, false},
        {"field with a stray quote over three ';'", "\"01.02.2025;Gast;Zur;Post \"x\";-50,00;1.000,00",
         {"01.02.2025;Gast;Zur;Post \"x", "-50,00", "1.000,00", "", ""}, true},
        // Short or long, a row is broken; a quote in a bare field is text.
        {"short row with a quote in a bare field", "Summe \"alle\";1.000,00",
         {"Summe \"alle\"", "1.000,00", "", "", ""}, true},
        {"fallback a field short", "a;\"RE002;\"\";Broken quote here", {"a", "RE002", "", "Broken quote here", ""},
         true},
        // As wide as the layout: read as well as it can be, and bookable.
        {"fallback within the layout", "a;\"RE002;\"\";\"\";Broken quote here",
         {"a", "RE002", "", "", "Broken quote here"}, false},
        {"quote in a bare field", "a;b\"c;c;d;e", {"a", "b\"c", "c", "d", "e"}, false},
        // Well-formed lines as wide as the header are whole; one wider,
        // even by a ';' ending it alone, is not.
        {"as wide as the header", "a;b;c;d;", {"a", "b", "c", "d", ""}, false},
        {"trailing ';'", "a;b;c;d;e;", {"a", "b", "c", "d", "e"}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ovImportTable t = quotesTable(kQuotesBankHeader + c.record + "\r\n01.02.2025;x;y;-1,00;0\r\n");
        ASSERT_EQ(t.rows.size(), 3u);
        Cells cells = t.rows[1].cells;
        cells.resize(c.cells.size());
        EXPECT_EQ(cells, c.cells);
        EXPECT_EQ(t.rows[1].broken, c.broken);
        EXPECT_FALSE(t.rows[2].broken);
        // A broken row, ticked, is named for why at its first checked cell,
        // whatever its cells hold, and books nothing.
        ovImportTable mapped = t;
        mapped.rows[0].ticked = false;
        mapped.columns.assign(t.columns.size(), "");
        mapped.columns[0] = "Datum";
        mapped.columns[3] = "Betrag";
        const auto failure = ov_import_check_table(mapped, ovImportDefaults{"1200", "8400"});
        EXPECT_EQ(failure.has_value(), c.broken || !ov_import_check_amount(mapped.rows[1].cells[3]).empty() ||
                                           !ov_import_check_date(mapped.rows[1].cells[0]).empty());
        if (c.broken) {
            ASSERT_TRUE(failure.has_value());
            EXPECT_EQ(failure->message, t.rows[1].why);
            EXPECT_TRUE(failure->message == "Falsche Anzahl Felder" || failure->message == "Felder nicht sicher lesbar")
                << failure->message;
            EXPECT_EQ(failure->row, 2);
            EXPECT_EQ(failure->col, 1);
            EXPECT_EQ(ov_import_csv_bookings(mapped, ovImportDefaults{"1200", "8400"}, 4, 6).size(), 1u);
        }
    }
    // A wider well-formed line does not widen the layout: its header's is
    // the table's.
    const ovImportTable t =
        quotesTable(kQuotesBankHeader + "a;b;c;d;e;f\r\na;\"RE002;\"\";\"\";Broken quote here;x\r\n");
    ASSERT_EQ(t.rows.size(), 3u);
    EXPECT_TRUE(t.rows[1].broken);
    EXPECT_TRUE(t.rows[2].broken);
}

TEST(ImportQuotes, DatevTextOverALineEndIsKept)
{
    const std::string twoLines = quotesBatchLine({{1, "1,00"}, {2, "S"}, {10, "0101"}, {11, "\"RE1\""},
                                                  {14, "\"Zeile 1\r\nZeile 2\""}, {37, "\"K1\""}});
    const std::string after = quotesBatchLine({{1, "2,00"}, {2, "H"}, {10, "0201"}, {14, "\"danach\""}});
    const QuotesBatch b = quotesBatch(kQuotesBatchHead + twoLines + after);
    ASSERT_EQ(b.rc, OV_IMPORT_READ_OK) << b.errors;
    ASSERT_EQ(b.pairs.size(), 2u);
    EXPECT_EQ(b.pairs[0].main->TEXT, "Zeile 1 Zeile 2");
    EXPECT_EQ(b.pairs[0].main->STAT2, "K1");
    EXPECT_EQ(b.pairs[1].main->TEXT, "danach");
    EXPECT_EQ(b.pairs[1].main->BETRAG, "2.00");

    // Lines keep their numbers in the file: the bad date after a booking
    // over two lines is on line 5.
    const QuotesBatch bad =
        quotesBatch(kQuotesBatchHead + twoLines + quotesBatchLine({{1, "2,00"}, {2, "H"}, {10, "3102"}}));
    EXPECT_EQ(bad.rc, OV_IMPORT_READ_FAILED);
    EXPECT_TRUE(bad.pairs.empty());
    EXPECT_NE(bad.errors.find("Zeile 5: Ungültiges Datum '31.02.2025'"), std::string::npos) << bad.errors;

    // The preview counts and sums the booking once.
    ov_test::TempDir dir;
    dir.write("batch.csv", kQuotesBatchHead + twoLines + after);
    ovImportPreview p;
    ov_test::Stack s;
    ASSERT_EQ(ov_import_preview(dir.file("batch.csv"), OV_IMPORT_DATEV, p, s.st), 0) << s.text();
    EXPECT_EQ(p.summary.count, 2);
    EXPECT_EQ(p.summary.soll, 100);
    EXPECT_EQ(p.summary.haben, 200);

    // A quote that never closes still reads its own line as before, and
    // the lines after it as lines of their own; read so, its line is not as
    // wide as the batch's and books nothing.
    const QuotesBatch open =
        quotesBatch(kQuotesBatchHead + "1,00;S;;;;;;;;0101;\"RE002;\"\";\"\";Broken quote here\r\n" + after);
    ASSERT_EQ(open.rc, OV_IMPORT_READ_OK) << open.errors;
    ASSERT_EQ(open.pairs.size(), 1u);
    EXPECT_EQ(open.pairs[0].main->TEXT, "danach");
}

TEST(ImportQuotes, FourQuotesReadAlikeInBothReaders)
{
    // A field of four quotes is one quote in both readers, on a line of
    // well-formed fields and on one whose earlier field never closes.
    const struct {
        const char *name;
        std::string before;
    } cases[] = {
        {"well-formed line", "\"a;b\""},
        {"after a field that never closes", "\"RE002;\"\";\"\";x"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ovImportTable t = quotesTable("h1;h2;h3;h4;h5;h6\r\n1;" + c.before + ";\"\"\"\";z\r\n");
        ASSERT_EQ(t.rows.size(), 2u);
        const std::vector<std::string> &cells = t.rows[1].cells;
        const QuotesBatch b = quotesBatch(kQuotesBatchHead + "1,00;S;;;;;;;;0101;" + c.before + ";\"\"\"\";z\r\n");
        ASSERT_EQ(b.rc, OV_IMPORT_READ_OK) << b.errors;
        ASSERT_EQ(b.pairs.size(), 1u);
        // Beleg is field 11: the four quotes come right after the fields
        // the context fills.
        const size_t at = c.before.find("RE002") != std::string::npos ? 4 : 1;
        ASSERT_GT(cells.size(), at + 1);
        EXPECT_EQ(cells[at + 1], "\"");
        std::vector<std::string> f;
        std::vector<bool> quoted;
        ASSERT_GT(ov_import_datev_split("1,00;S;;;;;;;;0101;" + c.before + ";\"\"\"\";z", f, 199, nullptr, &quoted),
                  0);
        ASSERT_GT(f.size(), 10 + at);
        EXPECT_EQ(f[10 + at], "\"");
    }
}

// A DATEV line whose odd quotes gave it more fields than the batch's other
// lines has fields that moved (a text cut at its ';', the rest of it taken
// for KOST1): it is passed over and named, never booked with what belongs
// to its neighbour. Before, such a line was booked, its text cut and its
// KOST1 gone.
TEST(ImportQuotes, DatevLinesWhoseQuotesMovedTheirFieldsBookNothing)
{
    const std::string before = quotesBatchLine({{1, "1,00"}, {2, "S"}, {10, "0101"}, {14, "\"davor\""}});
    const std::string after = quotesBatchLine({{1, "2,00"}, {2, "H"}, {10, "0201"}, {14, "\"danach\""}});
    const std::string earlier = "3,00;\"S\";;;;;1200;8400;;0101;\"RE002;\"\";\"\";Broken quote here" +
                                std::string(26, ';') + "\r\n";
    const struct {
        const char *name;
        std::string line;
        bool booked;
        const char *beleg = "", *text = "", *kost = "";
    } cases[] = {
        {"text never closed, its ';' splits it", quotesBatchLine({{1, "3,00"}, {2, "S"}, {10, "0101"},
                                                                  {14, "\"Miete; Mai"}, {37, "K1"}}),
         false},
        {"text closed at its inner quote before a ';'",
         quotesBatchLine({{1, "3,00"}, {2, "S"}, {10, "0101"}, {14, "\"Text \"inner\"; here\""}, {37, "K1"}}), false},
        {"Beleg closed at a stray quote", quotesBatchLine({{1, "3,00"}, {2, "S"}, {10, "0101"}, {11, "\"B4\";x\""},
                                                           {14, "\"t\""}, {37, "K1"}}),
         false},
        // As wide as the batch: read as well as it can be, and booked.
        {"text never closed, no ';' in it",
         quotesBatchLine({{1, "3,00"}, {2, "S"}, {10, "0101"}, {14, "\"Testbuchung 1"}, {37, "K1"}}), true, "",
         "Testbuchung 1", "K1"},
        {"inner quotes not doubled",
         quotesBatchLine({{1, "3,00"}, {2, "S"}, {10, "0101"}, {11, "\"B4;x\""}, {14, "\"Text \"inner\" here\""},
                          {37, "K1"}}),
         true, "B4;x", "Text \"inner\" here", "K1"},
        {"the earlier form, its fields split at every ';'", earlier, true, "RE002", "Broken quote here", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string batch = kQuotesBatchHead + before + c.line + after;
        ovImportTextLines lines(batch);
        ov_test::Stack s;
        std::vector<ovImportPair> pairs;
        ovImportReadNotes notes;
        ASSERT_EQ(ov_import_datev_bookings(lines, 2025, false, pairs, "importDatev()", s.st, &notes),
                  OV_IMPORT_READ_OK)
            << s.text();
        ASSERT_EQ(pairs.size(), c.booked ? 3u : 2u);
        EXPECT_EQ(pairs.front().main->TEXT, "davor");
        EXPECT_EQ(pairs.back().main->TEXT, "danach");
        EXPECT_EQ(notes.unreadable, notes.passedOver);
        if (c.booked) {
            EXPECT_TRUE(notes.passedOver.empty());
            EXPECT_EQ(pairs[1].main->BETRAG, "3.00");
            EXPECT_EQ(pairs[1].main->BELEG, c.beleg);
            EXPECT_EQ(pairs[1].main->TEXT, c.text);
            EXPECT_EQ(pairs[1].main->STAT2, c.kost);
        } else {
            EXPECT_EQ(notes.passedOver, std::vector<int>{4});
        }

        // The preview names the line and sums what is booked.
        ov_test::TempDir dir;
        dir.write("batch.csv", batch);
        ovImportPreview p;
        ASSERT_EQ(ov_import_preview(dir.file("batch.csv"), OV_IMPORT_DATEV, p, s.st), 0) << s.text();
        EXPECT_EQ(p.summary.count, c.booked ? 3 : 2);
        EXPECT_EQ(p.summary.soll, c.booked ? 400 : 100);
        EXPECT_EQ(p.summary.passedOver, c.booked ? std::vector<int>{} : std::vector<int>{4});
        EXPECT_EQ(p.summary.unreadable, p.summary.passedOver);
    }

    // A batch whose every line has odd quotes shows no width: its lines are
    // read as they come, as before.
    const QuotesBatch alone = quotesBatch(
        kQuotesBatchHead + quotesBatchLine({{1, "3,00"}, {2, "S"}, {10, "0101"}, {14, "\"Miete; Mai"}, {37, "K1"}}));
    ASSERT_EQ(alone.rc, OV_IMPORT_READ_OK) << alone.errors;
    ASSERT_EQ(alone.pairs.size(), 1u);
    EXPECT_EQ(alone.pairs[0].main->TEXT, "Miete");
}

// The rule over generated batches: a stray quote anywhere in Beleg, text or
// KOST1 (a field's first and last place and beside its ';' too) either
// leaves every other field as the well-formed line reads it or has the line
// passed over; the lines around it always read as they did. Half of the
// batches write every field bare that can be, so that nothing but the
// stray quotes stops a quoted field running on.
TEST(ImportQuotes, DatevStrayQuotesAnywhereMoveNoBookedField)
{
    std::mt19937 rng(5959);
    const std::vector<std::string> texts = {"RE 4711; 250,00 EUR", "Text \"inner\" here", "B4;x", "a;b;c",
                                            "Miete", "  blanks  ", ""};
    int passed = 0, booked = 0;
    for (int n = 0; n < 2000; ++n) {
        const bool bare = rng() % 2;
        std::string written[3];
        for (std::string &w : written)
            w = quotesWritten(texts[rng() % texts.size()], !bare && rng() % 3 != 0);
        const int j = static_cast<int>(rng() % 3);
        std::string odd[3] = {written[0], written[1], written[2]};
        for (int k = 1 + static_cast<int>(rng() % 2); k > 0; --k)
            odd[j].insert(rng() % (odd[j].size() + 1), "\"");
        auto line = [&](const std::string (&w)[3], const char *amount) {
            return quotesBatchLine({{1, amount}, {2, bare ? "S" : "\"S\""}, {7, "1200"}, {8, "8400"}, {10, "0101"},
                                    {11, w[0]}, {14, w[1]}, {37, w[2]}});
        };
        const std::string around[2] = {line(written, "1,00"), line(written, "2,00")};
        const QuotesBatch want = quotesBatch(kQuotesBatchHead + around[0] + line(written, "3,00") + around[1]);
        const std::string oddLine = line(odd, "3,00");
        {
            // Quotes put where a well-formed line has them (`"a";b;"c"` of
            // `"a;b;c"`) make another well-formed line: nothing tells.
            ovImportTextLines one(oddLine);
            ovImportCsvRecord record;
            if (ov_import_datev_record(one, record, nullptr) > 0 && !record.odd)
                continue;
        }
        const std::string batch = kQuotesBatchHead + around[0] + oddLine + around[1];
        ovImportTextLines lines(batch);
        ov_test::Stack s;
        std::vector<ovImportPair> pairs;
        ovImportReadNotes notes;
        SCOPED_TRACE(oddLine);
        ASSERT_EQ(want.pairs.size(), 3u);
        const int rc = ov_import_datev_bookings(lines, 2025, false, pairs, "importDatev()", s.st, &notes);
        // A quote the file ends inside is no booking either.
        if (rc == OV_IMPORT_READ_FAILED) {
            EXPECT_TRUE(pairs.empty());
            continue;
        }
        ASSERT_EQ(rc, OV_IMPORT_READ_OK) << s.text();
        ASSERT_GE(pairs.size(), 2u);
        for (size_t k : {size_t{0}, pairs.size() - 1}) {
            const ov_xml_buchung &g = *pairs[k].main, &w = *want.pairs[k ? 2 : 0].main;
            EXPECT_EQ(g.BETRAG, w.BETRAG);
            EXPECT_EQ(g.BELEG, w.BELEG);
            EXPECT_EQ(g.TEXT, w.TEXT);
            EXPECT_EQ(g.STAT2, w.STAT2);
        }
        if (pairs.size() == 2) {
            EXPECT_EQ(notes.passedOver, std::vector<int>{4});
            ++passed;
        } else {
            ASSERT_EQ(pairs.size(), 3u);
            EXPECT_TRUE(notes.passedOver.empty());
            quotesExpectAlike(*pairs[1].main, *want.pairs[1].main, j);
            ++booked;
        }
        if (HasFailure())
            return;
    }
    // Both kinds of line came up.
    EXPECT_GT(passed, 50);
    EXPECT_GT(booked, 50);
}

// A quoted field whose opening quote finds no closing one on its line ran on
// over the lines after it until a stray quote lines later closed it: the
// lines it swallowed were lost without a word (DATEV) or their amount came
// from another line (a semicolon file). A record whose field took a
// record's worth of ';', or whose fields are not as many as its table's or
// batch's, books nothing and every line it spans is named. A text over a
// line end that holds a ';' still reads as one field.
TEST(ImportQuotes, AFieldRunningOnOverLinesSwallowsNoRecords)
{
    auto bareLine = [](const char *amount, const char *text) {
        return std::string(amount) + ";S;;;;;1200;8400;;0101;;;;" + text + ";x\r\n";
    };
    const std::string batch = "Umsatz (ohne Soll/Haben-Kz);Soll/Haben-Kennzeichen\r\n" + bareLine("5,00", "\"Text open") +
                              bareLine("6,00", "Text") + bareLine("6,10", "Text") + bareLine("6,20", "Text") +
                              bareLine("7,00", "Zimmer 5\"");
    // The text closes with the batch's number of fields, but took a line's
    // worth of ';' on the lines it ran on to: each line it spans is named.
    // Lines after it read as they come.
    for (const std::string &afterIt : {std::string(), bareLine("8,00", "Text")}) {
        const std::string text = batch + afterIt;
        ovImportTextLines lines(text);
        ov_test::Stack s;
        std::vector<ovImportPair> pairs;
        ovImportReadNotes notes;
        ASSERT_EQ(ov_import_datev_bookings(lines, 2025, false, pairs, "importDatev()", s.st, &notes),
                  OV_IMPORT_READ_OK)
            << s.text();
        std::vector<std::string> amounts;
        for (const ovImportPair &p : pairs)
            amounts.push_back(*p.main->BETRAG);
        EXPECT_EQ(amounts, afterIt.empty() ? std::vector<std::string>{} : std::vector<std::string>{"8.00"});
        EXPECT_EQ(notes.passedOver, (std::vector<int>{2, 3, 4, 5, 6}));
        EXPECT_EQ(notes.unreadable, notes.passedOver);
    }

    std::string lines;
    for (int i = 2; i <= 6; ++i)
        lines += "0" + std::to_string(i) + ".02.2025;Name;RE " + std::to_string(i) + ";-1,00;99,00\r\n";
    const struct {
        const char *name;
        std::string records;
        size_t rows;
        bool broken;
    } cases[] = {
        {"fields as many as a line", "01.02.2025;\"Zur Post;RE 4711;-50,00;1.000,00\r\n" + lines +
                                         "09.02.2025;Testbuchung 1\";RE 9;-5,00;3,00\r\n",
         1, true},
        {"fewer fields", "01.02.2025;\"Zur Post GmbH;RE 4711;-50,00;1.000,00\r\n" + lines +
                             "09.02.2025;Testbuchung 1\";-5,00;3,00\r\n",
         1, true},
        {"a text with a line break and a ';'", "01.02.2025;\"Abschlag Januar\r\nKd-Nr. 4711; Mai\";x;-5,00;3,00\r\n", 1,
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ovImportTable t = quotesTable(kQuotesBankHeader + c.records + "10.02.2025;x;y;-1,00;0\r\n");
        ASSERT_EQ(t.rows.size(), c.rows + 2);
        EXPECT_EQ(t.rows[1].broken, c.broken) << t.rows[1].cells[1];
        EXPECT_FALSE(t.rows.back().broken);
    }
}

// An odd DATEV line waits for the batch's width: when it refuses the batch,
// it is still named before any later line that refuses, whatever that later
// line's fault, and the later one is named after it.
TEST(ImportQuotes, ARefusalNamesTheFirstLineThatRefusesFirst)
{
    const std::string clean = quotesBatchLine({{1, "1,00"}, {2, "S"}, {10, "0101"}, {14, "\"a\""}});
    const std::string oddBadDate = quotesBatchLine({{1, "2,00"}, {2, "S"}, {10, "3102"}, {14, "\"Text \"inner\" here\""}});
    std::string wide = "1,00;S;;;;;1200;8400;;0101";
    for (int i = 10; i < 200; ++i)
        wide += ";x";
    const struct {
        const char *name;
        std::string later;
        const char *named; // the later line's refusal
    } cases[] = {
        {"a date", quotesBatchLine({{1, "3,00"}, {2, "S"}, {10, "3202"}}), "Zeile 5: Ungültiges Datum '32.02.2025'"},
        {"a line too long", "3,00;S;;;;;1200;8400;;0101;;;;" + std::string(70000, 'x') + "\r\n",
         "Zeile 5: länger als 65536 Bytes"},
        {"too many fields", wide + "\r\n", "Zeile 5: mehr als 199 Felder"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string batch = kQuotesBatchHead + clean + oddBadDate + c.later;
        ovImportTextLines lines(batch);
        ov_test::Stack s;
        std::vector<ovImportPair> pairs;
        ovImportReadNotes notes;
        EXPECT_EQ(ov_import_datev_bookings(lines, 2025, false, pairs, "importDatev()", s.st, &notes),
                  OV_IMPORT_READ_FAILED);
        EXPECT_TRUE(pairs.empty());
        EXPECT_EQ(notes.refusal, "Zeile 4: Ungültiges Datum '31.02.2025'\n" + std::string(c.named));
    }
}

} // namespace
