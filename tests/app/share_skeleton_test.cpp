// The shipped skeleton of a data directory's "etc" folder: every file reads
// with its production reader, is what the writer writes, passes xmllint,
// holds the accounts, rates and offices it must; and a data directory made
// from it by tools/make-datadir starts without prompt and without company.
#include "app/kelq_ov.h"
#include "app/kelq_ov_firma.h"

#include "datafiles/ov_config.h"
#include "datafiles/ov_famt.h"
#include "datafiles/ov_konten.h"
#include "datafiles/ov_kostenstellen.h"
#include "datafiles/ov_steuer.h"
#include "kelq_ov_fakes.h"
#include "kelq_ov_forms_testutil.h"
#include "support/estack.h"
#include "support/record_equal.h"
#include "support/temp_dir.h"
#include "ui/kelq_application.h"
#include "xml/kel_xml2_wr.h"

#include <QAction>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Folder of the shipped skeleton in the source tree; each file name read below is appended to it.
const std::string etc = std::string(OV_SOURCE_DIR) + "/share/data/etc/";

// Returns the whole file as bytes; a file that does not open gives an empty string.
std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The file without its creation time, which is the only part the writer
// takes from the clock.
std::string withoutCreated(const std::string &text)
{
    // For example, <A CREATED="t" B="1"> becomes <A B="1">. The pattern needs the leading space,
    // so an attribute whose name only ends in CREATED is left alone.
    return std::regex_replace(text, std::regex(" CREATED=\"[^\"]*\""), "");
}

// Reads the file, writes the record again and compares records and bytes.
template <class R, class Read, class Write>
void roundTrip(const std::string &name, const kel_xml2_el_desc *table, Read read, Write write)
{
    // The shipped file must read. Its record is written to a temp folder and read back, and the
    // two records must be equal per the field table. The written bytes must match the shipped file
    // apart from CREATED, and xmllint must accept the shipped file.
    SCOPED_TRACE(name);
    ov_test::Stack st;
    ov_test::TempDir tmp;
    std::unique_ptr<R> a = read(etc + name, st.st);
    ASSERT_NE(a, nullptr) << st.text();
    ASSERT_EQ(write(a.get(), tmp.file(name), st.st), 0) << st.text();
    std::unique_ptr<R> b = read(tmp.file(name), st.st);
    ASSERT_NE(b, nullptr) << st.text();
    EXPECT_EQ(ov_test::record_diff(a.get(), b.get(), table), "");
    EXPECT_EQ(withoutCreated(slurp(tmp.file(name))), withoutCreated(slurp(etc + name)));
    EXPECT_EQ(std::system(("xmllint --noout '" + etc + name + "' 2>/dev/null").c_str()), 0);
}

// On failure it records the reader's error text and returns the null pointer, leaving it to the
// caller to stop.
std::unique_ptr<ov_xml_konten> readChart(const std::string &name)
{
    ov_test::Stack st;
    auto k = ov_xml_konten_read(etc + name, nullptr, st.st);
    EXPECT_NE(k, nullptr) << name << ": " << st.text();
    return k;
}

// Maps account number to record. std::stoi throws on a KONTO that is not a number. A number that
// occurs twice keeps only its last record, which the size check in the chart test catches.
std::map<int, const ov_xml_konto *> byNumber(const ov_xml_konten &k)
{
    std::map<int, const ov_xml_konto *> out;
    for (const auto &a : k.KONTEN_LIST)
        out[std::stoi(*a->KONTO)] = a.get();
    return out;
}

int attr(const ov_xml_konto *k)
{
    // Gives 0 when there is no account or no ATTR. nr[n] on a number the chart lacks inserts a
    // null pointer, so the flag check then fails and names that number instead of crashing.
    return k && k->ATTR ? std::stoi(*k->ATTR) : 0;
}

TEST(Skeleton, EveryFileReadsAndWritesBackAsItIs)
{
    // The chart and cost-centre readers and writers take an extra argument, passed as nullptr, so
    // lambdas fit them to roundTrip's (path, stack) and (record, path, stack) shapes.
    for (const auto &t : ov_konten_templates)
        roundTrip<ov_xml_konten>(
            t.file, ov_xml_konten_desc, [](const std::string &p, kel_el_estack *st) { return ov_xml_konten_read(p, nullptr, st); },
            [](const ov_xml_konten *r, const std::string &p, kel_el_estack *st) {
                return ov_xml_konten_write(r, p, nullptr, st);
            });
    roundTrip<ov_xml_kostenstellen>(
        OV_KOSTENSTELLEN_TEMPLATE, ov_xml_kostenstellen_desc,
        [](const std::string &p, kel_el_estack *st) { return ov_xml_kostenstellen_read(p, nullptr, st); },
        [](const ov_xml_kostenstellen *r, const std::string &p, kel_el_estack *st) {
            return ov_xml_kostenstellen_write(r, p, nullptr, st);
        });
    roundTrip<ov_xml_steuer>(OV_STEUER_FILE, ov_xml_steuer_desc, ov_xml_steuer_read, ov_xml_steuer_write);
    roundTrip<ov_xml_config>("config.xml", ov_xml_config_desc, ov_xml_config_read,
                             [](const ov_xml_config *r, const std::string &p, kel_el_estack *st) {
                                 return ov_xml_config_write(r, p, st);
                             });
    // The tax-office list has no writer of its own; its table writes it.
    roundTrip<ov_xml_famt>(OV_FAMT_FILE, ov_xml_famt_desc, ov_xml_famt_read,
                           [](const ov_xml_famt *r, const std::string &p, kel_el_estack *st) {
                               // The generic writer gets the field table and flag 0; roundTrip's
                               // byte comparison shows that its output matches the shipped file.
                               return kel_xml2_wr(p.c_str(), r, ov_xml_famt_desc, 0, st);
                           });
}

TEST(Skeleton, ChartsHoldTheirAnchorsAndFlags)
{
    // anchors are numbers that must exist with the given DESC. cashBank accounts carry ATTR 1 and
    // vatRevenue accounts ATTR 2. discounts only need to exist. min and max bound the number of
    // accounts.
    struct Case {
        const char *file;
        std::vector<std::pair<int, const char *>> anchors;
        std::vector<int> cashBank, vatRevenue;
        std::vector<int> discounts; // the chart's cash-discount accounts, both variants per side
        size_t min, max;
    } cases[] = {
        {"Konten_SK03.xml",
         {{1000, "Kasse"}, {1200, "Bank"}, {1400, "Forderungen aus Lieferungen und Leistungen"},
          {1571, "Abziehbare Vorsteuer 7 %"}, {1576, "Abziehbare Vorsteuer 19 %"},
          {1600, "Verbindlichkeiten aus Lieferungen und Leistungen"}, {1755, "Lohn- und Gehaltsverrechnung"},
          {1771, "Umsatzsteuer 7 %"}, {1776, "Umsatzsteuer 19 %"}, {1800, "Privatentnahmen allgemein"},
          {3400, "Wareneingang 19 % Vorsteuer"}, {3730, "Erhaltene Skonti"},
          {4210, "Miete (unbewegliche Wirtschaftsgüter)"}, {8300, "Erlöse 7 % USt"}, {8400, "Erlöse 19 % USt"},
          {8730, "Gewährte Skonti"}, {9000, "Saldenvorträge, Sachkonten"}},
         {1000, 1200}, {}, {8730, 8735, 3730, 3737}, 40, 60},
        {"Konten_SK04.xml",
         {{1200, "Forderungen aus Lieferungen und Leistungen"}, {1401, "Abziehbare Vorsteuer 7 %"},
          {1406, "Abziehbare Vorsteuer 19 %"}, {1600, "Kasse"}, {1800, "Bank"},
          {3300, "Verbindlichkeiten aus Lieferungen und Leistungen"}, {3790, "Lohn- und Gehaltsverrechnung"},
          {3801, "Umsatzsteuer 7 %"}, {3806, "Umsatzsteuer 19 %"}, {4300, "Erlöse 7 % USt"},
          {4400, "Erlöse 19 % USt"}, {4730, "Gewährte Skonti"}, {5400, "Wareneingang 19 % Vorsteuer"},
          {5730, "Erhaltene Skonti"}, {6310, "Miete (unbewegliche Wirtschaftsgüter)"},
          {9000, "Saldenvorträge, Sachkonten"}},
         {1600, 1800}, {}, {4730, 4735, 5730, 5737}, 40, 60},
        {"Konten_KEL.xml", {{1000, "Kasse"}, {1200, "Bank"}, {1755, "Lohn- und Gehaltsverrechnung"}},
         {1000, 1200}, {8300, 8400}, {8800, 8801, 3800, 3801}, 40, 60},
        {"Konten_GMBH.xml", {{1600, "Kasse"}, {1800, "Bank"}, {2900, "Gezeichnetes Kapital"}},
         {1600, 1800}, {4300, 4400}, {4800, 4801, 5800, 5801}, 40, 60},
        {"Konten_Eigene.xml", {{1000, "Kasse"}, {1200, "Bank"}, {8400, "Erlöse 19 % USt"}}, {1000, 1200}, {}, {},
         10, 14},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        auto k = readChart(c.file);
        ASSERT_NE(k, nullptr);
        EXPECT_GE(k->KONTEN_LIST.size(), c.min);
        EXPECT_LE(k->KONTEN_LIST.size(), c.max);
        auto nr = byNumber(*k);
        // Taken before the ATTR checks below, because their nr[n] may add null entries to the map.
        EXPECT_EQ(nr.size(), k->KONTEN_LIST.size()); // no number twice
        for (const auto &[n, desc] : c.anchors) {
            ASSERT_TRUE(nr.count(n)) << n;
            EXPECT_EQ(*nr[n]->DESC, desc);
        }
        for (int n : c.cashBank)
            EXPECT_EQ(attr(nr[n]), 1) << n;
        for (int n : c.vatRevenue)
            EXPECT_EQ(attr(nr[n]), 2) << n;
        for (int n : c.discounts)
            EXPECT_TRUE(nr.count(n)) << n;
        // Account 9000 must carry ATTR 32 in every chart, including the own chart, whose anchors
        // do not list it.
        EXPECT_EQ(attr(nr[9000]), 32);
        for (const auto &a : k->KONTEN_LIST) {
            EXPECT_EQ(*a->TYPE, "Sachkonto");
            // KONTO must be exactly four digits: "1000" passes, "100" or "01000" fails.
            EXPECT_TRUE(std::regex_match(a->KONTO->str(), std::regex("[0-9]{4}")));
            // A cash-discount flag would replace the chart's 2020 account.
            EXPECT_EQ(attr(a.get()) & (OV_KONTO_ATTR_KUNDENSKONTI | OV_KONTO_ATTR_LIEFSKONTI), 0) << *a->KONTO;
        }
    }
}

TEST(Skeleton, TaxRatesAnswerTheLookups)
{
    ov_test::Stack st;
    auto rates = ov_xml_steuer_read(etc + "steuer.xml", st.st);
    ASSERT_NE(rates, nullptr) << st.text();
    // kz is the tax code, date the day asked about and proz the expected PROZ; nullptr means that
    // no rate may be found for that day.
    struct {
        int kz;
        const char *date, *proz;
    } cases[] = {
        {3, "15.08.2020", "16.00"}, {3, "01.01.2021", "19.00"}, {3, "31.12.2006", "16.00"},
        {2, "01.10.2020", "5.00"},  {9, "01.01.2007", "19.00"}, {8, "30.06.2020", "7.00"},
        {3, "01.07.1968", "11.00"}, {2, "31.12.1977", "5.50"},  {3, "31.12.1967", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.kz << " " << c.date);
        const ov_xml_steuersatz *r = ov_xml_steuersatz_lookup(rates.get(), c.kz, c.date, st.st);
        // A lookup must leave the error stack empty, even when it finds no rate. The stack is
        // shared, so an entry from one case would also fail every later one.
        EXPECT_EQ(st.size(), 0) << st.text();
        if (!c.proz) {
            EXPECT_EQ(r, nullptr);
            continue;
        }
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(*r->PROZ, c.proz);
    }
    // Oldest first per code, descriptions per code.
    std::map<std::string, std::string> desc;
    std::map<std::string, time_t> last;
    for (const auto &r : rates->STEUER_LIST) {
        // The last record of each code sets its description; the comparison below then also shows
        // that exactly the codes 2, 3, 8 and 9 occur.
        desc[*r->KZ] = *r->DESC;
        std::tm tm{};
        // VALID_FROM is day.month.year; timegm reads the fields as UTC, so the order does not
        // depend on the local time zone.
        ASSERT_NE(strptime(r->VALID_FROM->c_str(), "%d.%m.%Y", &tm), nullptr);
        tm.tm_isdst = -1;
        const time_t t = timegm(&tm);
        if (last.count(*r->KZ)) {
            // Must be strictly increasing per code, so two rates of one code with the same
            // VALID_FROM also fail.
            EXPECT_LT(last[*r->KZ], t) << *r->KZ << " " << *r->VALID_FROM;
        }
        last[*r->KZ] = t;
    }
    EXPECT_EQ(desc, (std::map<std::string, std::string>{{"2", "Umsatzsteuer ermäßigt"},
                                                        {"3", "Umsatzsteuer voll"},
                                                        {"8", "Vorsteuer ermäßigt"},
                                                        {"9", "Vorsteuer voll"}}));
}

TEST(Skeleton, CostCentresOfficesAndSettings)
{
    ov_test::Stack st;
    auto ks = ov_xml_kostenstellen_read(etc + "Kostenstellen.xml", nullptr, st.st);
    ASSERT_NE(ks, nullptr);
    std::vector<std::string> kst;
    for (const auto &k : ks->KOSTENSTELLE_LIST)
        kst.push_back(*k->KST + " " + *k->DESC);
    EXPECT_EQ(kst, (std::vector<std::string>{"001 Verwaltung", "002 Vertrieb", "003 Fertigung"}));

    auto famt = ov_xml_famt_read(etc + "famt.xml", st.st);
    ASSERT_NE(famt, nullptr);
    EXPECT_GE(famt->F_LIST.size(), 5u);
    EXPECT_LE(famt->F_LIST.size(), 10u);
    std::set<int> lands;
    for (const auto &f : famt->F_LIST) {
        SCOPED_TRACE(*f->NR);
        EXPECT_TRUE(std::regex_match(f->NR->str(), std::regex("[0-9]{4}")));
        // LAND must be a number from 1 to 16, and at least four different values must occur among
        // the 5 to 10 offices.
        const int land = std::stoi(*f->LAND);
        EXPECT_GE(land, 1);
        EXPECT_LE(land, 16);
        lands.insert(land);
        ASSERT_NE(f->ADR, nullptr);
        // rfind from position 0 can only match at the start, so this is a prefix test.
        EXPECT_EQ(f->ADR->NAME->rfind("Finanzamt ", 0), 0u);
        EXPECT_TRUE(f->ADR->STR && f->ADR->ORT && std::regex_match(f->ADR->PLZ->str(), std::regex("[0-9]{5}")));
    }
    EXPECT_GE(lands.size(), 4u);
    // Looks up an office by its numeric NR; 5214 must be present and lie in Köln.
    ASSERT_NE(ov_xml_finanzamt_find(famt.get(), 5214), nullptr);
    EXPECT_EQ(*ov_xml_finanzamt_find(famt.get(), 5214)->ADR->ORT, "Köln");

    auto cfg = ov_xml_config_read(etc + "config.xml", st.st);
    ASSERT_NE(cfg, nullptr);
    EXPECT_EQ(cfg->TRANSART, "E-Mail");
    EXPECT_EQ(cfg->FONT_SIZE, "10");
    EXPECT_FALSE(cfg->AUTO_UPDATE);
}

TEST(Skeleton, MadeDataDirectoryStartsWithoutPromptAndCompany)
{
    ov_test::TempDir tmp;
    const std::string data = tmp.file("data");
    // make-datadir gets the new directory's path and must exit with 0; the checks after it expect
    // the skeleton's files in the new etc folder.
    ASSERT_EQ(std::system((std::string(OV_TOOLS_DIR) + "/make-datadir '" + data + "'").c_str()), 0);
    for (const char *f : {"Konten_SK03.xml", "steuer.xml", "famt.xml", "config.xml"})
        EXPECT_TRUE(fs::exists(data + "/etc/" + f)) << f;

    // Set up before the window, so they are in effect during its start; dialogs.seen must stay
    // empty.
    ov_test::FakeNeighbours fakes;
    ov_test::RecordDialogs dialogs;
    // Without a company the start offers the company form; it is cancelled.
    ov_test::FormAnswers<kelqOVFirma> firmaForm([](kelqOVFirma &) { return QDialog::Rejected; });
    ov_test::Window w(data);
    // Runs the start-up sequence. The company form must be offered exactly once. No other dialog
    // may appear, the window must stay open without a company, and etc/user/ov.xml must be
    // created. Buchungen must be disabled and NeuFirma enabled.
    w.runInit();
    EXPECT_EQ(firmaForm.runs, 1);
    EXPECT_TRUE(dialogs.seen.empty());
    EXPECT_FALSE(w.gone());
    EXPECT_EQ(w->firma(), nullptr);
    EXPECT_TRUE(fs::exists(data + "/etc/user/ov.xml"));
    EXPECT_FALSE(w->item(kelqOVItem::Buchungen)->isEnabled());
    EXPECT_TRUE(w->item(kelqOVItem::NeuFirma)->isEnabled());
    // Clears entries the start left on the application's error stack, so that they do not reach
    // later tests.
    kel_err_clear(kelqApp->errorStack());
}

} // namespace
