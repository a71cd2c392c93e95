// The accounts object: loading the period's chart under the company key, and
// the queries the journal and the importers ask of it.
#include "masterdata/kelq_ov_konten.h"

#include "base/kel_format.h"
#include "datafiles/ov_firma.h"
#include "support/estack.h"
#include "support/ov_data_dir_builder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Hands kelqOVKonten the period directory, key, company record and error stack through its source
// interface. Tests change these fields between calls: a reload uses the new directory and key, and
// a query reads the company record on each call. kontenDataKey's pointer stays valid only until
// key is assigned again.
struct FakeOwner : kelqOVKontenSource {
    std::string dir;
    std::string key;
    kel_el_estack *st = nullptr;
    std::unique_ptr<f_xml_firma> firma;
    std::string kontenPeriodDir() const override { return dir; }
    const char *kontenDataKey() const override { return key.c_str(); }
    const f_xml_firma *kontenFirma() const override { return firma.get(); }
    kel_el_estack *kontenErrorStack() const override { return st; }
};

// One account of a test chart.
struct Acc {
    const char *type;
    const char *konto;
    std::optional<std::string> desc;
    std::optional<std::string> attr = std::nullopt;
    std::optional<std::string> ab = std::nullopt;
};

struct KontenTest : ::testing::Test {
    ov_test::TempDir tmp;
    ov_test::DataDirBuilder data{tmp.path()};
    ov_test::Stack stack;
    FakeOwner owner;
    // Only a user, company 4711 and a default period are written. owner.firma stays null until
    // setFirma is called.
    void SetUp() override
    {
        data.user();
        data.company(4711);
        owner.dir = data.period(4711, {});
        owner.key = data.keyOf(4711);
        owner.st = stack.st;
    }

    // A company record with the chart and the type digits (absent: NULL).
    void setFirma(const char *kplan, const char *vzKunde = nullptr, const char *vzLieferant = nullptr)
    {
        // Builds a fresh record on each call. A type digit not passed stays absent, not empty.
        owner.firma = f_xml_firma_new();
        owner.firma->FKN = "004711";
        if (kplan)
            owner.firma->KPLAN = kplan;
        if (vzKunde)
            owner.firma->VZ_KUNDE = vzKunde;
        if (vzLieferant)
            owner.firma->VZ_LIEFERANT = vzLieferant;
    }

    // Writes the period's chart with the company key.
    void writeChart(const std::vector<Acc> &accounts)
    {
        // Encrypts with owner.key as it stands now, so a test can change the key afterwards to
        // make the load fail.
        auto k = ov_xml_konten_new();
        for (const Acc &a : accounts) {
            auto r = ov_xml_konto_new();
            r->TYPE = a.type;
            r->KONTO = a.konto;
            r->DESC = a.desc;
            r->ATTR = a.attr;
            r->AB = a.ab;
            k->KONTEN_LIST.push_back(std::move(r));
        }
        ASSERT_EQ(ov_xml_konten_write(k.get(), owner.dir + "/konten.xml", owner.key.c_str(), stack.st), 0)
            << stack.text();
    }
};

TEST_F(KontenTest, NothingIsLoadedBeforeTheFirstLoad)
{
    kelqOVKonten k(&owner);
    // konten() stays null until loadKonten succeeds.
    EXPECT_EQ(k.konten(), nullptr);
}

TEST_F(KontenTest, LoadsTheEncryptedChartWithTheCompanyKey)
{
    kelqOVKonten k(&owner);
    // The default period already holds a two-account chart whose first description is "Kasse", and
    // a good load leaves nothing on the error stack.
    ASSERT_EQ(k.loadKonten(), 0) << stack.text();
    ASSERT_NE(k.konten(), nullptr);
    ASSERT_EQ(k.konten()->KONTEN_LIST.size(), 2u);
    EXPECT_EQ(*k.konten()->KONTEN_LIST[0]->DESC, "Kasse");
    EXPECT_EQ(stack.size(), 0);
}

TEST_F(KontenTest, FailedReloadDropsTheOldChartAndSaysWhy)
{
    const std::string goodDir = owner.dir, goodKey = owner.key;
    struct Case {
        const char *what;
        std::string dir, key;
    } cases[] = {
        {"wrong key", goodDir, ov_test::newHexKey()},
        {"no file", tmp.path(), goodKey},
        {"no key for an encrypted file", goodDir, ""},
    };
    // Each case first loads successfully with the good directory and key. This proves that a
    // failed reload drops the loaded chart rather than keeping it.
    kelqOVKonten k(&owner);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        owner.dir = goodDir;
        owner.key = goodKey;
        ASSERT_EQ(k.loadKonten(), 0);
        owner.dir = c.dir;
        owner.key = c.key;
        // A failed load returns 1 and pushes the reader's message, with loadKonten named in the
        // entry.
        EXPECT_EQ(k.loadKonten(), 1);
        EXPECT_EQ(k.konten(), nullptr);
        EXPECT_EQ(stack.top_message(), "ov_xml_konten_read() fails");
        EXPECT_NE(stack.top().find("kelqOVKonten::loadKonten()"), std::string::npos);
        // Cleared so that top_message refers to the next case only.
        kel_err_clear(stack.st);
    }
}

TEST_F(KontenTest, WithoutAChartEveryQueryAnswersAsForAnEmptyOne)
{
    setFirma("SKR03");
    writeChart({{"Sachkonto", "1800", "Skonto", "9"}});
    // The chart was written under the old key, so reading it with a new key fails.
    owner.key = ov_test::newHexKey();
    kelqOVKonten k(&owner);
    ASSERT_EQ(k.loadKonten(), 1);
    // Every query then answers as for an empty chart. Since nothing was loaded, the discount
    // account falls back to the SKR03 default for that date rather than to the file's 1800.
    EXPECT_TRUE(k.kontoName("Sachkonto", 1800).isNull());
    EXPECT_EQ(k.kontoAB("Sachkonto", 1800), 0.0);
    EXPECT_TRUE(k.journalKonten().empty());
    EXPECT_FALSE(k.isUstKonto(1800));
    EXPECT_EQ(k.skontoKonto("Kunde", "15.08.2020"), 8735) << "the chart's default, not the unloaded 1800";
}

TEST_F(KontenTest, NamesAndOpeningBalancesOfTheFirstAccountOfThatTypeAndNumber)
{
    // Two accounts 1000: the first one found answers for name and balance. "abc" is no number, so
    // that balance reads as 0.
    writeChart({
        {"Sachkonto", "1000", "Kasse", "1", "-12.5"},
        {"Sachkonto", "1000", "Zweite Kasse", "1", "99"},
        {"Kunde", "0001", "Meier", std::nullopt, std::nullopt},
        {"Sachkonto", "1200", std::nullopt, std::nullopt, "abc"},
    });
    kelqOVKonten k(&owner);
    ASSERT_EQ(k.loadKonten(), 0) << stack.text();
    // An empty DESC is never written; the journal's new accounts may hold one.
    auto added = ov_xml_konto_new();
    added->TYPE = "Sachkonto";
    added->KONTO = "1300";
    added->DESC = "";
    added->AB = "7.25";
    k.konten()->KONTEN_LIST.push_back(std::move(added));
    EXPECT_EQ(k.kontoName("Sachkonto", 1000), "Kasse");
    EXPECT_EQ(k.kontoAB("Sachkonto", 1000), -12.5);
    // "0001" matches 1, so account numbers are compared as integers, not as text.
    EXPECT_EQ(k.kontoName("Kunde", 1), "Meier");
    EXPECT_EQ(k.kontoAB("Kunde", 1), 0.0) << "no AB";
    EXPECT_TRUE(k.kontoName("Lieferant", 1).isNull()) << "another type";
    EXPECT_EQ(k.kontoAB("Lieferant", 1), 0.0);
    EXPECT_TRUE(k.kontoName("Sachkonto", 4711).isNull()) << "missing";
    EXPECT_TRUE(k.kontoName(nullptr, 1000).isNull());
    EXPECT_TRUE(k.kontoName("Sachkonto", 1200).isNull()) << "no DESC";
    EXPECT_EQ(k.kontoAB("Sachkonto", 1200), 0.0) << "no number in AB";
    // An empty DESC gives an empty but non-null string, which sets it apart from a missing account
    // or a missing DESC; those give a null string.
    const QString empty = k.kontoName("Sachkonto", 1300);
    EXPECT_FALSE(empty.isNull());
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(k.kontoAB("Sachkonto", 1300), 7.25);
}

TEST_F(KontenTest, TypeDigitsAndTypeNamesFollowTheCompany)
{
    kelqOVKonten k(&owner);
    struct Num {
        const char *type;
        int noCompany, vz5, vz5only;
    } nums[] = {
        {"Sachkonto", 0, 0, 0}, {"Kunde", 4, 5, 5}, {"Lieferant", 6, 7, 6}, {"Foo", 0, 0, 0}, {nullptr, 0, 0, 0},
    };
    for (const Num &n : nums) {
        SCOPED_TRACE(n.type ? n.type : "NULL");
        owner.firma.reset();
        // Without a company, Kunde is 4 and Lieferant is 6. The company's VZ_KUNDE and
        // VZ_LIEFERANT replace these, and a digit not set keeps its default: with only VZ_KUNDE 5,
        // Lieferant stays 6. Sachkonto, an unknown type and a null type all give 0.
        EXPECT_EQ(k.typNummer(n.type), n.noCompany);
        setFirma("SKR03", "5", "7");
        EXPECT_EQ(k.typNummer(n.type), n.vz5);
        setFirma("SKR03", "5");
        EXPECT_EQ(k.typNummer(n.type), n.vz5only);
    }
    setFirma("SKR03", "5");
    struct Name {
        int digit;
        const char *name;
    } names[] = {{0, "Sachkonto"}, {5, "Kunde"}, {4, "Kunde"}, {6, "Lieferant"}, {7, "7"}, {-3, "-3"}};
    for (const Name &n : names) {
        SCOPED_TRACE(n.digit);
        EXPECT_EQ(k.typName(n.digit), n.name);
    }
    // With the digits swapped to 6 and 4, the company's own digits win over the defaults.
    setFirma("SKR03", "6", "4");
    EXPECT_EQ(k.typName(6), "Kunde") << "the company's digits come before 4 and 6";
    EXPECT_EQ(k.typName(4), "Lieferant");
}

TEST_F(KontenTest, JournalAccountsInChartOrderWithoutTheZeroAccount)
{
    setFirma("SKR03", "4", "7");
    // Only accounts whose ATTR holds bit 1 (3, 65 and 1 here) are listed, and 0000 is left out
    // although it qualifies. An empty ATTR and 2 are skipped.
    writeChart({
        {"Sachkonto", "1200", "Bank", "3"},
        {"Sachkonto", "1000", "Kasse", "2"},
        {"Sachkonto", "0000", "Null", "1"},
        {"Lieferant", "0123", "Lief", "65"},
        {"Kunde", "0001", "Kunde", "1"},
        {"Sachkonto", "1200", "Bank doppelt", "1"},
        {"Sachkonto", "1400", "Leer", ""},
    });
    kelqOVKonten k(&owner);
    ASSERT_EQ(k.loadKonten(), 0) << stack.text();
    // Numbers are type digit × 10000 + account. Supplier 0123 with digit 7 gives 70123, and
    // customer 0001 with digit 4 gives 40001. Chart order and the duplicate 1200 are kept.
    EXPECT_EQ(k.journalKonten(), (std::vector<int>{1200, 70123, 40001, 1200}));
}

TEST_F(KontenTest, JournalAccountsHaveNoUpperLimit)
{
    std::vector<Acc> many;
    std::vector<std::string> numbers;
    numbers.reserve(10001);
    // 10001 numbers that cycle through 0001 to 9999. The last one, i = 10000, gives 10000 % 9999 +
    // 1 = 2.
    for (int i = 0; i < 10001; ++i)
        numbers.push_back(kel_format("%04d", i % 9999 + 1));
    for (const std::string &n : numbers)
        many.push_back({"Sachkonto", n.c_str(), "J", "1"});
    writeChart(many);
    kelqOVKonten k(&owner);
    ASSERT_EQ(k.loadKonten(), 0) << stack.text();
    const std::vector<int> j = k.journalKonten();
    // All 10001 come back, so nothing caps the list.
    ASSERT_EQ(j.size(), 10001u);
    EXPECT_EQ(j.back(), 2);
}

TEST_F(KontenTest, VatAccountsByTheirBitElseByTheChartsRanges)
{
    writeChart({{"Sachkonto", "8400", "Erlöse", "1"}, {"Sachkonto", "1000", "Kasse", "3"},
                {"Kunde", "4100", "Kunde", "2"}});
    kelqOVKonten k(&owner);
    ASSERT_EQ(k.loadKonten(), 0) << stack.text();
    struct Case {
        const char *kplan;
        int number;
        bool ust;
    } cases[] = {
        {"Einzelfirmen", 8400, false}, {"Einzelfirmen", 1000, true},  {"Einzelfirmen", 8000, true},
        {"Einzelfirmen", 8999, true},  {"Einzelfirmen", 9000, false}, {"Einzelfirmen", 4500, false},
        {"Kapitalgesellschaften", 4000, true}, {"Kapitalgesellschaften", 4100, true},
        {"Kapitalgesellschaften", 4999, true}, {"Kapitalgesellschaften", 8500, false},
        {"SKR03", 8500, false}, {"SKR04", 4500, false}, {nullptr, 8500, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.kplan ? c.kplan : "no company") + " " + std::to_string(c.number));
        // The chart is loaded once; only the company changes between cases, and the next query
        // sees it.
        if (c.kplan)
            setFirma(c.kplan);
        else
            owner.firma.reset();
        EXPECT_EQ(k.isUstKonto(c.number), c.ust);
    }
}

TEST_F(KontenTest, CashDiscountAccountByChartDateAndMarkedAccount)
{
    struct Case {
        const char *kplan;
        const char *type;
        const char *date;
        int expected;
    } defaults[] = {
        {"SKR03", "Kunde", "30.06.2020", 8730},
        {"SKR03", "Kunde", "01.07.2020", 8735},
        {"SKR03", "Kunde", "31.12.2020", 8735},
        {"SKR03", "Kunde", "01.01.2021", 8730},
        {"SKR03", "Kunde", "1.7.2020", 8730},
        {"SKR03", "Kunde", nullptr, 8730},
        {"SKR03", "Lieferant", "15.08.2020", 3737},
        {"SKR03", "Sachkonto", "15.08.2020", 3737},
        {"SKR03", "Lieferant", "15.08.2021", 3730},
        {"Einzelfirmen", "Kunde", "15.01.2020", 8800},
        {"Einzelfirmen", "Kunde", "15.08.2020", 8801},
        {"Einzelfirmen", "Lieferant", "15.01.2020", 3800},
        {"Einzelfirmen", "Lieferant", "15.08.2020", 3801},
        {"Kapitalgesellschaften", "Kunde", "15.01.2020", 4800},
        {"Kapitalgesellschaften", "Kunde", "15.08.2020", 4801},
        {"Kapitalgesellschaften", "Lieferant", "15.01.2020", 5800},
        {"Kapitalgesellschaften", "Lieferant", "15.08.2020", 5801},
        {"SKR04", "Kunde", "15.01.2020", 4730},
        {"SKR04", "Kunde", "15.08.2020", 4735},
        {"SKR04", "Lieferant", "15.01.2020", 5730},
        {"SKR04", "Lieferant", "15.08.2020", 5737},
        {"Eigenen", "Kunde", "15.08.2020", 0},
        {nullptr, "Kunde", "15.08.2020", 0},
    };
    writeChart({{"Sachkonto", "1000", "Kasse", "1"}});
    kelqOVKonten k(&owner);
    ASSERT_EQ(k.loadKonten(), 0) << stack.text();
    for (const Case &c : defaults) {
        SCOPED_TRACE(std::string(c.kplan ? c.kplan : "no company") + " " + c.type + " " + (c.date ? c.date : "NULL"));
        if (c.kplan)
            setFirma(c.kplan);
        else
            owner.firma.reset();
        EXPECT_EQ(k.skontoKonto(c.type, c.date), c.expected);
    }

    // The first marked account overrides; customers look for bit 8 only,
    // every other type for bit 16.
    setFirma("SKR03", "4", "6");
    // The loader reads the file again into the same object, replacing the first chart.
    writeChart({{"Sachkonto", "1000", "Kasse", "1"},
                {"Lieferant", "0123", "Lieferantenskonto", "17"},
                {"Sachkonto", "8736", "Kundenskonto", "8"},
                {"Lieferant", "0200", "Zweites", "16"}});
    ASSERT_EQ(k.loadKonten(), 0) << stack.text();
    // The first supplier carrying bit 16 is 0123. With digit 6 it is 60123, and inside the half
    // year the answer is one higher, 60124. The later 0200 is never reached.
    EXPECT_EQ(k.skontoKonto("Lieferant", "15.08.2020"), 60124);
    EXPECT_EQ(k.skontoKonto("Lieferant", "15.08.2021"), 60123);
    EXPECT_EQ(k.skontoKonto("Sachkonto", "15.08.2021"), 60123);
    // For customers, the Sachkonto 8736 carrying bit 8 is used. Inside the half year it becomes
    // 8737, outside it stays 8736.
    EXPECT_EQ(k.skontoKonto("Kunde", "15.08.2020"), 8737);
    EXPECT_EQ(k.skontoKonto("Kunde", "15.08.2021"), 8736);
    setFirma("Eigenen");
    EXPECT_EQ(k.skontoKonto("Lieferant", "15.08.2021"), 60123) << "a marked account needs no chart default";
}

TEST_F(KontenTest, WageClearingAccountByChart)
{
    kelqOVKonten k(&owner);
    struct Case {
        const char *kplan;
        int expected;
    } cases[] = {{"Kapitalgesellschaften", 3790}, {"SKR04", 3790}, {"SKR03", 1755},
                 {"Einzelfirmen", 1755},          {"Eigenen", 1755}, {nullptr, 1755}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kplan ? c.kplan : "no company");
        if (c.kplan)
            setFirma(c.kplan);
        else
            owner.firma.reset();
        // Kapitalgesellschaften and SKR04 give 3790. Every other chart, and no company, gives
        // 1755. No chart needs to be loaded.
        EXPECT_EQ(k.lohnVerrechnungsKonto(), c.expected);
    }
}

} // namespace
