// The table of the import formats: every amount, date and Soll/Haben text
// of a generated list, read by every format's own reader, is what a second
// reading of the formats' rules (formats_check.py) makes of it; formats of
// one rule read every text alike, and where two formats read a text
// differently, the table says why.
#include "base/kel_format.h"
#include "base/kel_latin1.h"
#include "import/core/ov_import_bb.h"
#include "import/core/ov_import_date.h"
#include "import/core/ov_import_datev.h"
#include "import/core/ov_import_formats.h"
#include "import/core/ov_import_mt940.h"
#include "import/core/ov_import_old.h"
#include "import/core/ov_import_lines.h"
#include "import/core/ov_import_rules.h"
#include "import/core/ov_import_split.h"
#include "support/shell.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> formatTexts()
{
    static const char *tokens[] = {"0", "1", "5", "12", "123", "1234", "000", ".", ",", " ", "-", "+",
                                   "EUR", "(", ")", "'", "\xA0", "\"", "S", "s", "H", "h", "x", "2015",
                                   "03", "31", "29.02.", "-03-"};
    std::vector<std::string> out;
    std::mt19937 rng(77);
    for (int i = 0; i < 6000; ++i) {
        std::string s;
        const int n = 1 + static_cast<int>(rng() % 6);
        for (int k = 0; k < n; ++k)
            s += tokens[rng() % std::size(tokens)];
        out.push_back(s);
    }
    // Days written as digits alone: a DATEV Belegdatum TTMM or TMM, a
    // statement's YYMMDD, around the ends of months and of leap years.
    for (int i = 0; i < 1500; ++i) {
        const int day = static_cast<int>(rng() % 33), month = static_cast<int>(rng() % 14);
        const int year = static_cast<int>(rng() % 30);
        static const char *around[] = {"", " ", "'", "\t", "0", "x"};
        const char *pad = around[rng() % std::size(around)];
        switch (rng() % 3) {
        case 0: out.push_back(kel_format("%s%02d%02d", pad, day, month)); break;
        case 1: out.push_back(kel_format("%d%02d%s", day, month, pad)); break;
        default: out.push_back(kel_format("%02d%02d%02d", year, month, day)); break;
        }
    }
    for (const char *t : {"0.500", "0.505", "012.500", "000.001", "1234.56", "12.50", "1 234,56", "1.000", "1,000",
                          "-2,500", "+1.000,00", "1.000,-", "12,-", "12,50-", "(12,50)", "1'234.56", "1,234.56",
                          "", "100,00", "12,5", "1999", "19,99", "07.03.2015", "2015-03-07", "07.03.15", "31.02.2015",
                          "\"S\"", " h ", "Soll", "2902", "3002", "0703", "703", " 0703 ", "160229",
                          "150229", "151301", "150307"})
        out.emplace_back(t);
    return out;
}

std::string formatHex(const std::string &s)
{
    std::string out;
    for (unsigned char c : s)
        out += kel_format("%02x", c);
    return out;
}

// A text a batch's line holds as one field.
bool fieldText(const std::string &s)
{
    return s.find_first_of(";\"\r\n") == std::string::npos;
}

constexpr const char *kFormatsDatevTitles =
    "Umsatz (ohne Soll/Haben-Kz);Soll/Haben-Kennzeichen;WKZ Umsatz;Kurs;Basis-Umsatz;WKZ Basis-Umsatz;Konto;"
    "Gegenkonto (ohne BU-Schl\xFCssel);BU-Schl\xFCssel;Belegdatum;Belegfeld 1;Belegfeld 2;Skonto;Buchungstext\r\n";

bool statementAmount(const std::string &s)
{
    return !s.empty() && s.find_first_not_of("0123456789,.") == std::string::npos;
}

std::string shown(const std::optional<int64_t> &cents)
{
    return cents ? std::to_string(*cents) : "-";
}

// Each reading, as the format's own reader makes it.
struct FormatReading {
    std::string what, format;
    std::string (*read)(const std::string &latin1);
    bool (*takes)(const std::string &latin1);
};

bool any(const std::string &)
{
    return true;
}

const std::vector<FormatReading> &formatReadings()
{
    static const std::vector<FormatReading> r = {
        {"A", "6", [](const std::string &t) { return shown(ov_import_datev_amount(t)); }, any},
        {"A", "3", [](const std::string &t) { return shown(ov_import_bb_amount(t)); }, any},
        {"A", "7", [](const std::string &t) { return shown(ov_import_bb_amount(t)); }, any},
        {"A", "4",
         [](const std::string &t) {
             if (ov_import_amount_read(t, ovImportAmountIn::Cell).twoWays)
                 return std::string("~");
             return shown(ov_import_cell_amount(kel_latin1_to_utf8(t)));
         },
         any},
        {"A", "4,", [](const std::string &t) { return shown(ov_import_cell_amount(kel_latin1_to_utf8(t), ovImportMark::Comma)); }, any},
        {"A", "4.", [](const std::string &t) { return shown(ov_import_cell_amount(kel_latin1_to_utf8(t), ovImportMark::Point)); }, any},
        // In a file whose amounts are written with three decimals.
        {"A", "4,3",
         [](const std::string &t) { return shown(ov_import_cell_amount(kel_latin1_to_utf8(t), ovImportMark::Comma, true)); },
         any},
        {"A", "4.3",
         [](const std::string &t) { return shown(ov_import_cell_amount(kel_latin1_to_utf8(t), ovImportMark::Point, true)); },
         any},
        {"A", "5",
         [](const std::string &t) {
             const std::vector<std::string> cells = ov_import_mt940_transaction(":61:1503070307C" + t + "NTRFNONREF");
             const std::string cell = cells.size() > 1 ? cells[1] : std::string();
             return cell.empty() ? std::string("-")
                                 : shown(ov_import_cell_amount(cell, ov_import_format(OV_IMPORT_MT940).decimal));
         },
         statementAmount},
        {"A", "1", [](const std::string &t) { return shown(ov_import_old_cents(t)); }, any},
        {"D", "4",
         [](const std::string &t) {
             const std::string d = ov_import_datum(kel_latin1_to_utf8(t));
             return d.empty() ? std::string("-") : d;
         },
         any},
        {"D", "7",
         [](const std::string &t) {
             std::string d;
             return ov_import_date_read(t, OV_IMPORT_DATE_DMY, &d).empty() ? d : std::string("-");
         },
         any},
        // A batch of 2016 (a leap year) with the text as the Belegdatum of
        // its one line, read by the batch's reader.
        {"D", "6",
         [](const std::string &t) {
             const std::string batch = std::string(kFormatsDatevTitles) + "1,00;\"S\";;;;;1200;8400;;" + t + ";RE;;;\"T\"\r\n";
             ovImportTextLines lines(batch);
             std::vector<ovImportPair> pairs;
             kel_el_estack *st = kel_err_new();
             ov_import_datev_bookings(lines, 2016, false, pairs, "formats", st);
             kel_err_free(st);
             return pairs.size() == 1 && pairs[0].main->DATUM ? *pairs[0].main->DATUM : std::string("-");
         },
         fieldText},
        // A statement's transaction line with the text as its value date;
        // the day the row books is that of the cell the table shows.
        {"D", "5",
         [](const std::string &t) {
             const std::vector<std::string> cells = ov_import_mt940_transaction(":61:" + t + "0307C1,00NTRFNONREF");
             const std::string d = ov_import_datum(cells.at(0));
             return d.empty() ? std::string("-") : d;
         },
         [](const std::string &t) { return t.size() == 6; }},
        {"M", "6",
         [](const std::string &t) {
             const auto m = ov_import_sh_mark(t);
             return m ? std::string(1, *m) : std::string("-");
         },
         any},
    };
    return r;
}

TEST(ImportFormatTable, EveryTextReadsByItsFormatsRule)
{
    const std::vector<std::string> texts = formatTexts();
    std::string input;
    std::vector<std::pair<const FormatReading *, const std::string *>> asked;
    for (const std::string &t : texts)
        for (const FormatReading &r : formatReadings())
            if (r.takes(t)) {
                input += r.what + " " + r.format + " " + formatHex(t) + "\n";
                asked.emplace_back(&r, &t);
            }
    ov_test::TempDir dir;
    dir.write("in.txt", input);
    int status = 0;
    const std::string out = ov_test::shell_out(
        "python3 " + ov_test::shell_quote(std::string(OV_TEST_SOURCE_DIR) + "/formats_check.py") + " < " +
            ov_test::shell_quote(dir.file("in.txt")),
        &status);
    ASSERT_EQ(status, 0) << out;
    std::istringstream lines(out);
    std::string want;
    int mismatches = 0, read = 0;
    for (const auto &[r, t] : asked) {
        ASSERT_TRUE(std::getline(lines, want));
        const std::string got = r->read(*t);
        read += got != "-";
        if (got != want && ++mismatches <= 20)
            ADD_FAILURE() << r->what << " " << r->format << " '" << *t << "': ours " << got << ", second reading "
                          << want;
    }
    EXPECT_GT(read, 3000);
}

// Formats of one amount rule read every text alike; those of different
// rules part ways only where the table says so.
TEST(ImportFormatTable, FormatsOfOneRuleReadAlike)
{
    for (ovImportType a : {OV_IMPORT_BB, OV_IMPORT_DATEV, OV_IMPORT_EBB})
        EXPECT_EQ(ov_import_format(a).amount, ovImportAmountRule::Field);
    EXPECT_EQ(ov_import_format(OV_IMPORT_CSV).amount, ovImportAmountRule::Cell);
    EXPECT_EQ(ov_import_format(OV_IMPORT_CSV).decimal, ovImportMark::None);
    EXPECT_EQ(ov_import_format(OV_IMPORT_MT940).decimal, ovImportMark::Comma);
    for (const std::string &t : formatTexts()) {
        SCOPED_TRACE(t);
        // An empty Buchungsbeleg column is 0, an empty DATEV amount none.
        const bool blank = t.find_first_not_of(" \t\xA0") == std::string::npos;
        if (!blank) {
            EXPECT_EQ(ov_import_datev_amount(t), ov_import_bb_amount(t));
        }
    }
    // Where a field and a cell part ways on purpose: a lone '.' before three
    // digits (a field reads it by its digits, a cell by its file), a group
    // that begins with 0, and the cell's own forms.
    EXPECT_EQ(ov_import_format_amount(OV_IMPORT_DATEV, "1.000"), 100000);
    EXPECT_EQ(ov_import_format_amount(OV_IMPORT_CSV, "1.000"), std::nullopt);
    // A '.' before three digits in a file whose decimal mark it is: three
    // decimals, read so only where the file's amounts have three.
    EXPECT_EQ(ov_import_format_amount(OV_IMPORT_CSV, "1.000", ovImportMark::Point), std::nullopt);
    EXPECT_EQ(ov_import_format_amount(OV_IMPORT_CSV, "1.000", ovImportMark::Point, true), 100);
    EXPECT_EQ(ov_import_format_amount(OV_IMPORT_CSV, "1.000", ovImportMark::Comma), 100000);
    EXPECT_EQ(ov_import_format_amount(OV_IMPORT_DATEV, "012.500"), std::nullopt);
    EXPECT_EQ(ov_import_format_amount(OV_IMPORT_CSV, "012.500"), 1250);
    EXPECT_EQ(ov_import_format_amount(OV_IMPORT_DATEV, "12,50-"), std::nullopt);
    EXPECT_EQ(ov_import_format_amount(OV_IMPORT_CSV, "12,50-"), -1250);
}

} // namespace

namespace {

// Each file type has one row, found by its type (never by its place in the
// table), and the row says what recognises the file, which reader books
// it, what the assistant shows and how its lines split; a number no type
// has finds the empty row.
TEST(ImportFormatTable, EachFileTypeHasOneRowFoundByItsType)
{
    std::set<int> ranks;
    for (int n = -1; n <= 10; ++n) {
        SCOPED_TRACE(n);
        const ovImportType t = ov_import_type(n);
        EXPECT_EQ(static_cast<int>(t), n >= 1 && n <= 8 ? n : 0);
        const ovImportFormat &f = ov_import_format(t);
        EXPECT_EQ(f.type, t);
        if (t == OV_IMPORT_NONE) {
            EXPECT_EQ(f.reader, ovImportReader::None);
            continue;
        }
        EXPECT_NE(f.reader, ovImportReader::None);
        EXPECT_NE(f.recognise, ovImportRecognise::None);
        EXPECT_GT(f.rank, 0);
        EXPECT_NE(f.shown, ovImportShown::None);
        EXPECT_TRUE(std::string(f.importer).ends_with("()")) << f.importer;
        // A format of lines splits them; an XML file has none.
        EXPECT_EQ(f.split == ovImportSplitRule::Xml, f.recognise == ovImportRecognise::OldXml ||
                                                        f.recognise == ovImportRecognise::OwnXml);
        EXPECT_EQ(f.shown == ovImportShown::Table, !f.meanings.empty());
        // Only the two older XML formats share their test.
        if (!ranks.insert(f.rank).second) {
            EXPECT_EQ(f.recognise, ovImportRecognise::OldXml);
        }
    }
    EXPECT_EQ(ov_import_formats().size(), 9u);
    // Each split follows its row: a Buchungsbeleg's apostrophe is a blank,
    // an Erweiterter Buchungsbeleg's quotes, a statement's block parts at
    // '?', and each refusal names its own quote.
    std::vector<std::string> pieces;
    ASSERT_EQ(ov_import_split(OV_IMPORT_BB, "a'b;c", pieces, nullptr), 2);
    EXPECT_EQ(pieces[0], "a b");
    ASSERT_EQ(ov_import_split(OV_IMPORT_EBB, "'a;b';c", pieces, nullptr), 2);
    EXPECT_EQ(pieces[0], "a;b");
    ASSERT_EQ(ov_import_split(OV_IMPORT_MT940, ":86:?20a;b?30c", pieces, nullptr), 3);
    EXPECT_EQ(pieces[1], "20a;b");
    std::string why;
    EXPECT_EQ(ov_import_split(OV_IMPORT_EBB, "'a;b", pieces, nullptr, nullptr, &why), -1);
    EXPECT_EQ(why, "Apostroph nicht geschlossen");
    EXPECT_EQ(ov_import_split(OV_IMPORT_DATEV, "1,00;\"S", pieces, nullptr, nullptr, &why), -1);
    EXPECT_EQ(why, "Anführungszeichen nicht geschlossen");
    EXPECT_EQ(ov_import_split(OV_IMPORT_OV2, "a;b", pieces, nullptr), -1);
}

} // namespace
