// The working state: choosing and loading a company and period, the
// caption, the loaders of the optional files and the queries that the menus
// and forms ask.
#include "kelq_ov_state_testutil.h"

#include "app/kelq_ov_deploy.h"
#include "app/kelq_ov_dirs.h"

#include <gtest/gtest.h>

#include "base/kel_string.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

using ov_test::StateFixture;
using ov_test::TestBooking;
using ov_test::TestPeriod;

// Reuses StateFixture's data directory, error stack and recorded caption and boxes for the
// company-loading tests.
struct LoadFirma : StateFixture {};

TEST_F(LoadFirma, ChoosesCompanyAndPeriod)
{
    // Each row gives the LAST_FKN and LAST_ZR written to the user file, and the company and period
    // that loadFirma must open.
    struct Case {
        const char *what;
        std::optional<std::string> lastFkn, lastZr;
        int fkn;
        const char *zr; // "" no company
    } cases[] = {
        {"LAST_FKN and LAST_ZR", "000100", "20150100", 100, "20150100"},
        {"LAST_ZR without firma.xml: newest period of LAST_FKN", "000100", "20150400", 100, "20150300"},
        {"LAST_FKN alone: its newest period", "100", std::nullopt, 100, "20150300"},
        {"no user entries: the last company with a period", std::nullopt, std::nullopt, 200, "20140112"},
    };
    // Company 100 has periods 1/2015, 3/2015 and 4/2015, but 4/2015 has no firma.xml. Company 200
    // has only 1-12/2014.
    data.company(100);
    data.company(200);
    data.period(100, ov_test::testPeriod(2015, 1, 1));
    data.period(100, ov_test::testPeriod(2015, 3, 3));
    TestPeriod noFirma = ov_test::testPeriod(2015, 4, 4);
    noFirma.firma = false;
    data.period(100, noFirma);
    data.period(200, ov_test::testPeriod(2014, 1, 12));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The user file is rewritten for each row, so every openState starts from that row's
        // entries alone.
        data.user("xj", c.lastFkn, c.lastZr);
        auto s = openState();
        ASSERT_EQ(s->loadFirma(nullptr, nullptr, nullptr), 0) << stack.text();
        ASSERT_NE(s->firma(), nullptr);
        EXPECT_EQ(s->fkn(), c.fkn);
        // Period names are the year, the from-month and the end month, with 00 for a single month.
        // testPeriod(2015, 3, 3) is named "20150300", and 1 to 12 of 2014 is "20140112".
        EXPECT_EQ(kelq_ov_periodName(s->zrJahr(), s->zrVon(), s->zrBis()), c.zr);
        // LAST_FKN "100" is given without padding, yet the loaded company number is always six
        // digits.
        EXPECT_EQ(*s->firma()->FKN, kel_format("%06d", c.fkn));
    }
}

TEST_F(LoadFirma, NothingFoundLeavesNoCompany)
{
    data.user();
    auto s = openState();
    // Finding nothing is not an error: the call returns 0, no company is open and no error entry
    // is added.
    EXPECT_EQ(s->loadFirma(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(s->firma(), nullptr);
    EXPECT_EQ(stack.size(), 0);
}

TEST_F(LoadFirma, RecordsTheChoiceInTheUserFileOutsideTheEwModus)
{
    data.company(4711);
    data.period(4711, ov_test::testPeriod(2015, 1, 12));
    data.user();
    auto s = openState();
    ASSERT_EQ(s->loadFirma(nullptr, nullptr, nullptr), 0) << stack.text();
    int wrong = 0;
    // Outside ew mode the chosen company and period are written to the user file, so the next
    // start opens them again.
    auto u = ov_xml_user_read(data.userPath(), "xj", &wrong, stack.st);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->LAST_FKN, "004711");
    EXPECT_EQ(u->LAST_ZR, "20150112");
    ASSERT_NE(s->konten()->konten(), nullptr);
    // The builder's chart has two accounts.
    EXPECT_EQ(s->konten()->konten()->KONTEN_LIST.size(), 2u);
}

TEST_F(LoadFirma, EwModusReadsPlainFilesAndLeavesTheUserFile)
{
    // The third argument is true, so the company files are written for the ew start.
    data.company(4711, "Muster GmbH", /*plain=*/true);
    data.period(4711, ov_test::testPeriod(2015, 1, 12));
    data.period(4711, ov_test::testPeriod(2016, 1, 3));
    TestPeriod noFirma = ov_test::testPeriod(2016, 4, 6);
    noFirma.firma = false;
    data.period(4711, noFirma);
    // The user file remembers another company, which ew mode must ignore.
    data.user("xj", std::string("000815"), std::string("20150112"));
    const std::string before = data.path("etc/user/ov.xml");
    // The timestamp and bytes are taken before loading, so the test can show that the user file
    // was neither written nor touched.
    const auto stamp = fs::last_write_time(before);
    const std::string bytes = tmp.read("etc/user/ov.xml");
    kelqOVStateArgs args;
    args.ewModus = 1;
    args.ewFkn = 4711;
    // The requested period is 7 to 9 of 2016, which has no directory. Of the existing periods, 4
    // to 6 of 2016 has no company file, so 1 to 3 of 2016 is opened.
    args.ewVon = 7;
    args.ewBis = 9;
    args.ewJahr = 2016;
    auto s = openState(args);
    // In ew mode no data key is held.
    EXPECT_EQ(s->dataKey(), nullptr);
    // The -z period has no directory yet: the newest period with a company
    // file is opened, whatever the user file remembers.
    ASSERT_EQ(s->loadFirma(nullptr, nullptr, nullptr), 0) << stack.text();
    ASSERT_NE(s->firma(), nullptr);
    EXPECT_EQ(s->fkn(), 4711);
    EXPECT_EQ(s->zrJahr(), 2016);
    EXPECT_EQ(s->zrBis(), 3);
    ASSERT_EQ(s->loadInfo(), 0) << stack.text();
    EXPECT_EQ(tmp.read("etc/user/ov.xml"), bytes);
    EXPECT_EQ(fs::last_write_time(before), stamp);
}

TEST_F(LoadFirma, FailedLoadKeepsThePreviousCompanyCurrent)
{
    data.company(100, "Erste");
    data.company(200, "Zweite");
    data.period(100, ov_test::testPeriod(2015, 1, 12));
    const std::string dir200 = data.period(200, ov_test::testPeriod(2015, 1, 12));
    data.user();
    auto s = openState();
    ASSERT_EQ(s->loadFirma(nullptr, nullptr, "20150112") , 0); // no file given: nothing happens
    ASSERT_EQ(s->loadFirma((data.periodDir(100, 2015, 1, 12) + "/firma.xml").c_str(), "000100", "20150112"), 0)
        << stack.text();
    // A copy of the key, because the pointer's target may change on a later load.
    const std::string key100 = s->dataKey();

    // tmp.write takes a path below the temporary directory, so the directory and the slash after
    // it are cut off dir200.
    tmp.write(dir200.substr(tmp.path().size() + 1) + "/firma.xml", "<broken");
    // The failed load returns 1 and must leave company 100 current, with the same key, the chart
    // still loaded and the user file still naming 000100.
    EXPECT_EQ(s->loadFirma((dir200 + "/firma.xml").c_str(), "000200", "20150112"), 1);
    EXPECT_EQ(stack.top_message(), "ov_xml_firma_read() fails");
    EXPECT_EQ(s->fkn(), 100);
    ASSERT_NE(s->firma(), nullptr);
    EXPECT_EQ(*s->firma()->FKN, "000100");
    EXPECT_EQ(s->dataKey(), key100);
    ASSERT_NE(s->konten()->konten(), nullptr);
    int wrong = 0;
    auto u = ov_xml_user_read(data.userPath(), "xj", &wrong, stack.st);
    EXPECT_EQ(u->LAST_FKN, "000100");

    // A company without a keyring entry.
    EXPECT_EQ(s->loadFirma((dir200 + "/firma.xml").c_str(), "000300", "20150112"), 1);
    EXPECT_EQ(stack.top_message(), "Kein OV Schlüssel für FKN 000300 gefunden");
    EXPECT_EQ(s->fkn(), 100);
}

TEST_F(LoadFirma, FailedFirstLoadLeavesNoCompany)
{
    data.company(100);
    const std::string dir = data.period(100, ov_test::testPeriod(2015, 1, 12));
    // Without its chart, the only company cannot be loaded.
    fs::remove(dir + "/konten.xml");
    data.user();
    auto s = openState();
    EXPECT_EQ(s->loadFirma(nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(stack.top_message(), "konten::loadKonten() fails");
    EXPECT_EQ(s->firma(), nullptr);
    // A failed first load resets everything: no company, no key entry, company number 0 and the
    // bare caption.
    EXPECT_EQ(s->keyEntry(), nullptr);
    EXPECT_EQ(s->fkn(), 0);
    EXPECT_EQ(caption, "k.e.l. Ovanta");
}

TEST_F(LoadFirma, WithoutPeriodShowsABoxAndLoadsNothing)
{
    data.user();
    auto s = openState();
    // A company number with no period shows a box and returns 0 without loading anything.
    EXPECT_EQ(s->loadFirma("x/firma.xml", "000100", nullptr), 0);
    EXPECT_EQ(boxes, std::vector<std::string>{"Es ist kein Zeitraum für die Firma angelegt"});
    EXPECT_EQ(s->firma(), nullptr);
}

TEST_F(StateFixture, CaptionNamesCompanyPeriodAndCheckMode)
{
    // Each row gives the company name, the months of 2015, whether check mode is on, and the
    // expected caption. Check mode appends the marker after two spaces, a single month prints as
    // 03.2015, an empty name leaves nothing between "/ " and the period, and a 300-character name
    // is kept whole.
    struct Case {
        const char *what;
        std::optional<std::string> name;
        int von, bis;
        bool check;
        std::string caption;
    } cases[] = {
        {"check mode", "Muster GmbH", 1, 12, true, "k.e.l. Ovanta - 004711 / Muster GmbH 01-12.2015  ** Prüfung ** "},
        {"one month", "Muster GmbH", 3, 3, false, "k.e.l. Ovanta - 004711 / Muster GmbH 03.2015 "},
        {"no name", std::nullopt, 1, 3, false, "k.e.l. Ovanta - 004711 /  01-03.2015 "},
        {"long name", std::string(300, 'N'), 1, 3, false,
         "k.e.l. Ovanta - 004711 / " + std::string(300, 'N') + " 01-03.2015 "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ov_test::TempDir dir;
        ov_test::DataDirBuilder d(dir.path());
        d.company(4711, c.name.value_or(""));
        d.period(4711, ov_test::testPeriod(2015, c.von, c.bis));
        d.user();
        kelqOVStateArgs args;
        args.checkMode = c.check;
        // Opens the state directly on company 4711 and the row's period.
        auto s = openOn(d, 4711, 2015, c.von, c.bis, args);
        ASSERT_EQ(s->loadInfo(), 0) << stack.text();
        EXPECT_EQ(caption.toStdString(), c.caption);
    }
}

// The period's texts repeat "Miete" in the same journal with different case and spacing, and also
// in another journal. A cost-centre file is written too.
struct Loaders : StateFixture {
    std::unique_ptr<kelqOVState> s;
    void SetUp() override
    {
        data.company(4711);
        TestPeriod p = ov_test::testPeriod(2015, 1, 12);
        p.texts = {{"Umbuchungen", "Miete"}, {"Umbuchungen", "  miete "}, {"01200", "Miete"}, {"Umbuchungen", "Strom"}};
        p.kostenstellen = true;
        data.period(4711, p);
        data.user();
        s = openState();
        ASSERT_EQ(s->loadFirma(nullptr, nullptr, nullptr), 0) << stack.text();
    }
};

TEST_F(Loaders, MissingOptionalFilesLoadEmpty)
{
    // No settings or tax file is written by this fixture, so with these two removed all four
    // optional files are missing.
    fs::remove(data.periodDir(4711, 2015, 1, 12) + "/text.xml");
    fs::remove(data.periodDir(4711, 2015, 1, 12) + "/kostenstellen.xml");
    EXPECT_EQ(s->loadConfig(), 0);
    EXPECT_EQ(s->loadSteuer(), 0);
    EXPECT_EQ(s->loadKostenstellen(), 0);
    EXPECT_EQ(s->loadStdText(), 0);
    EXPECT_EQ(s->config(), nullptr);
    EXPECT_EQ(s->steuer(), nullptr);
    EXPECT_EQ(s->kostenstellen(), nullptr);
    EXPECT_EQ(s->stdText(), nullptr);
    // Missing optional files load as null without any error entry.
    EXPECT_EQ(stack.size(), 0);
}

TEST_F(Loaders, BrokenOptionalFilesFailWithTheirMessage)
{
    struct Case {
        const char *file;
        // A pointer to the loader under test, so one loop can call each loader.
        int (kelqOVState::*load)();
        const char *msg;
    } cases[] = {
        {"etc/config.xml", &kelqOVState::loadConfig, "ov_xml_config_read() fails"},
        {"etc/steuer.xml", &kelqOVState::loadSteuer, "ov_xml_steuer_read() fails"},
        {"spool/004711/20150112/kostenstellen.xml", &kelqOVState::loadKostenstellen,
         "ov_xml_kostenstellen_read() fails"},
        {"spool/004711/20150112/text.xml", &kelqOVState::loadStdText, "ov_xml_std_text_read() fails"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        // Text that cannot be parsed, so each loader fails on its own file.
        tmp.write(c.file, "<KEL_XML2_MAIN><oops");
        EXPECT_EQ(((*s).*c.load)(), 1);
        EXPECT_EQ(stack.top_message(), c.msg);
        // Cleared after each row, so top_message refers to the loader just called.
        kel_err_clear(stack.st);
    }
}

TEST_F(Loaders, KeyedPeriodFilesLoadWithTheCompanyKey)
{
    ASSERT_EQ(s->loadKostenstellen(), 0) << stack.text();
    ASSERT_EQ(s->loadStdText(), 0) << stack.text();
    ASSERT_NE(s->kostenstellen(), nullptr);
    EXPECT_EQ(s->kostenstellen()->KOSTENSTELLE_LIST.size(), 1u);
    ASSERT_NE(s->stdText(), nullptr);
    // The text file keeps all four entries, duplicates included.
    EXPECT_EQ(s->stdText()->TEXT_LIST.size(), 4u);
}

TEST_F(Loaders, UsageListCountsRepetitionsPerJournal)
{
    ASSERT_EQ(s->loadStdText(), 0);
    // Counts are kept per journal and text, with case and surrounding spaces ignored. One
    // occurrence gives 999 and two give 998: the two "Miete" spellings in Umbuchungen merge, while
    // "Miete" in 01200 is counted apart.
    s->mergeStdTextUsage(true);
    std::map<std::string, std::string> cnt;
    for (const auto &u : s->stdTextUsage()->TV_LIST)
        cnt[*u->JID + "/" + kel_str_tolower_de(*u->TEXT)] = *u->CNT;
    EXPECT_EQ(cnt, (std::map<std::string, std::string>{
                       {"Umbuchungen/miete", "998"}, {"01200/miete", "999"}, {"Umbuchungen/strom", "999"}}));
    // Passing false empties the usage list.
    s->mergeStdTextUsage(false);
    EXPECT_TRUE(s->stdTextUsage()->TV_LIST.empty());
}

TEST_F(Loaders, UsageCountNeverDropsBelowOne)
{
    auto t = ov_xml_std_text_new();
    // 1005 identical entries in one journal. If each repeat lowered the count by one from 999, it
    // would fall to -5. It stays at 1.
    for (int i = 0; i < 1005; ++i) {
        auto x = ov_xml_text_new();
        x->JID = "Kunden";
        x->TEXT = "Zahlung";
        t->TEXT_LIST.push_back(std::move(x));
    }
    // Written with the company's data key, the key loadStdText uses to read it.
    ASSERT_EQ(ov_xml_std_text_write(t.get(), s->zrDir() + "/text.xml", s->dataKey(), stack.st), 0);
    ASSERT_EQ(s->loadStdText(), 0);
    s->mergeStdTextUsage(true);
    ASSERT_EQ(s->stdTextUsage()->TV_LIST.size(), 1u);
    EXPECT_EQ(s->stdTextUsage()->TV_LIST[0]->CNT, "1");
}

TEST_F(Loaders, OldTransferAddressIsReplacedOnce)
{
    data.config([](ov_xml_config &c) {
        // The old transfer address is replaced in memory and in the file. TRANSART is kept, and
        // the second load finds nothing to replace and does not rewrite the file.
        c.USRV = kelq_ovOldTransferUrl;
        c.TRANSART = "E-Mail";
    });
    ASSERT_EQ(s->loadConfig(), 0) << stack.text();
    EXPECT_EQ(s->config()->USRV, kelq_ovDefaultTransferUrl);
    auto onDisk = ov_xml_config_read(data.path("etc/config.xml"), stack.st);
    EXPECT_EQ(onDisk->USRV, kelq_ovDefaultTransferUrl);
    EXPECT_EQ(onDisk->TRANSART, "E-Mail");
    const auto stamp = fs::last_write_time(data.path("etc/config.xml"));
    const std::string bytes = tmp.read("etc/config.xml");
    ASSERT_EQ(s->loadConfig(), 0);
    EXPECT_EQ(tmp.read("etc/config.xml"), bytes);
    EXPECT_EQ(fs::last_write_time(data.path("etc/config.xml")), stamp);
}

struct Queries : StateFixture {};

TEST_F(Queries, ReadyForNewPeriodAndImportedLookAtTheCurrentPeriod)
{
    // Each row shapes the 2015 period: final, imported, present, or with an unreadable info.xml.
    // An unreadable info.xml can also be given to the 2014 period. The row then names the two
    // query answers and the number of dialogs expected.
    struct Case {
        const char *what;
        bool final, imported, exists, brokenCurrent, brokenOld;
        bool ready, isImported;
        size_t dialogs;
    } cases[] = {
        {"open period", false, false, true, false, false, false, false, 0},
        {"final period", true, false, true, false, false, true, false, 0},
        {"imported period", false, true, true, false, false, true, true, 0},
        {"no period directory", false, false, false, false, false, true, false, 0},
        {"unreadable old period does not block", false, false, true, false, true, false, false, 0},
        {"unreadable current period", false, false, true, true, false, false, false, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ov_test::TempDir dir;
        ov_test::DataDirBuilder d(dir.path());
        d.company(4711);
        d.period(4711, ov_test::testPeriod(2014, 1, 12));
        if (c.exists) {
            TestPeriod p = ov_test::testPeriod(2015, 1, 12);
            p.final = c.final;
            p.imported = c.imported;
            d.period(4711, p);
        }
        d.user();
        dialogs.clear();
        // The state is opened on 2014 and then switched to 2015, so the queries look at the period
        // that is current, not at the one that was loaded.
        auto s = openOn(d, 4711, 2014, 1, 12);
        s->setZR(4711, 1, 12, 2015);
        if (c.brokenCurrent)
            dir.write("spool/004711/20150112/info.xml", "<KEL_XML2_MAIN");
        if (c.brokenOld)
            dir.write("spool/004711/20140112/info.xml", "<KEL_XML2_MAIN");
        EXPECT_EQ(s->isReadyForNewZR(4711), c.ready);
        EXPECT_EQ(s->isImported(4711), c.isImported);
        EXPECT_EQ(dialogs.size(), c.dialogs);
        // A company with no directories is always ready for a new period.
        EXPECT_TRUE(s->isReadyForNewZR(815)); // a company without directories
    }
}

TEST_F(Queries, FirmaUnusedTable)
{
    // A company is unused only with one period and no bookings. An empty bookings file counts as
    // none, and an unreadable one counts as used.
    struct Case {
        const char *what;
        int periods;
        std::optional<std::vector<TestBooking>> bookings;
        bool brokenBookings;
        bool unused;
    } cases[] = {
        {"one empty period", 1, std::nullopt, false, true},
        {"one period, empty bookings file", 1, std::vector<TestBooking>{}, false, true},
        {"two periods", 2, std::nullopt, false, false},
        {"bookings", 1, std::vector<TestBooking>{TestBooking{}}, false, false},
        {"unreadable bookings count as used", 1, std::nullopt, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ov_test::TempDir dir;
        ov_test::DataDirBuilder d(dir.path());
        d.company(4711);
        TestPeriod p = ov_test::testPeriod(2015, 1, 12);
        p.bookings = c.bookings;
        d.period(4711, p);
        if (c.periods > 1)
            d.period(4711, ov_test::testPeriod(2016, 1, 12));
        if (c.brokenBookings)
            dir.write("spool/004711/20150112/buchungen.xml", "garbage");
        d.user();
        auto s = openOn(d, 4711, 2015, 1, 12);
        // An unrelated entry is pushed first. The stack must read exactly that afterwards, so the
        // query neither adds nor clears entries.
        kel_err_push(stack.st, -1, "unrelated");
        EXPECT_EQ(s->isFirmaUnused(), c.unused);
        EXPECT_EQ(stack.text(), "unrelated\n");
        kel_err_clear(stack.st);
    }
    ov_test::TempDir dir;
    kelqOVStateArgs args;
    args.datHome = dir.path();
    // A state over an empty data directory, with no company directory at all.
    kelqOVState s(args, stack.st);
    s.setZR(4711, 1, 12, 2015);
    EXPECT_TRUE(s.isFirmaUnused()); // no company directory
}

TEST_F(Queries, BookingQueriesTable)
{
    // Bookings with PRF missing or "0" count as unchecked, and those with "1" or "2" as checked.
    // IMP "1" marks an import, and an empty IMP does not.
    struct Case {
        const char *what;
        std::optional<std::vector<TestBooking>> bookings;
        bool broken;
        bool has, imported;
        int unchecked;
    } cases[] = {
        {"no bookings file", std::nullopt, false, false, false, 0},
        {"unreadable file", std::nullopt, true, false, false, 0},
        {"empty file", std::vector<TestBooking>{}, false, false, false, 0},
        {"checked and unchecked",
         std::vector<TestBooking>{{std::nullopt, std::nullopt}, {std::nullopt, "0"}, {std::nullopt, "1"},
                                  {std::nullopt, "2"}},
         false, true, false, 2},
        {"imported", std::vector<TestBooking>{{"1", "1"}, {std::nullopt, "1"}}, false, true, true, 0},
        {"empty IMP is no import", std::vector<TestBooking>{{"", "1"}}, false, true, false, 0},
        // Marked deleted, a booking is still in the file until the journal saves.
        {"deleted bookings count like others",
         std::vector<TestBooking>{{.imp = "1", .prf = "2", .del = "1"}, {.del = "1"}}, false, true, true, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ov_test::TempDir dir;
        ov_test::DataDirBuilder d(dir.path());
        d.company(4711);
        TestPeriod p = ov_test::testPeriod(2015, 3, 3);
        p.bookings = c.bookings;
        d.period(4711, p);
        if (c.broken)
            dir.write("spool/004711/20150300/buchungen.xml", "garbage");
        d.user();
        auto s = openOn(d, 4711, 2015, 3, 3);
        s->setZR(4711, 3, 3, 2015); // a one-month period held with equal months
        kel_err_push(stack.st, -1, "unrelated");
        EXPECT_EQ(s->hasBuchungen(), c.has);
        EXPECT_EQ(s->hasImportedBuchungen(), c.imported);
        EXPECT_EQ(s->countUncheckedBuchungen(), c.unchecked);
        EXPECT_EQ(stack.text(), "unrelated\n");
        kel_err_clear(stack.st);
    }
}

TEST_F(Queries, BookingFactsOutliveTheRun)
{
    ov_test::TempDir dir;
    ov_test::DataDirBuilder d(dir.path());
    d.company(4711);
    TestPeriod p = ov_test::testPeriod(2015, 3, 3);
    p.bookings = std::vector<TestBooking>{{.imp = "1"}, {.prf = "2", .del = "1"}};
    d.period(4711, p);
    d.user();
    kelqOVStateArgs args;
    args.factsStore = dir.file("cache/facts");
    const std::string bookings = d.periodDir(4711, 2015, 3, 3) + "/buchungen.xml";
    // Empties the in-memory facts, so the first state must read the file.
    ov_buchungen_facts_forget();
    {
        auto s = openOn(d, 4711, 2015, 3, 3, args);
        EXPECT_TRUE(s->hasImportedBuchungen());
    }
    // Once the state is destroyed, the store file exists.
    ASSERT_TRUE(fs::exists(args.factsStore));
    // The next run knows the file without reading it.
    ov_buchungen_facts_forget();
    auto s = openOn(d, 4711, 2015, 3, 3, args);
    // The two-booking file is known with the numbers {2, 1, 1}, and the queries answer from them.
    EXPECT_EQ(ov_buchungen_facts_known(*ov_buchungen_file_id(bookings)), (ov_buchungen_facts{2, 1, 1}));
    EXPECT_TRUE(s->hasBuchungen());
    EXPECT_EQ(s->countUncheckedBuchungen(), 1);
    EXPECT_EQ(stack.text(), "");
}

TEST_F(Queries, BookingQueriesFollowTheFile)
{
    // Each step changes the file, then the answers must equal those of a
    // run that knows nothing of it yet (a full read).
    ov_test::TempDir dir;
    ov_test::DataDirBuilder d(dir.path());
    const std::string key = d.company(4711);
    TestPeriod p = ov_test::testPeriod(2015, 3, 3);
    p.bookings = std::vector<TestBooking>{{.prf = "2"}};
    const std::string pd = d.period(4711, p);
    d.user();
    const std::string file = pd + "/buchungen.xml";
    auto s = openOn(d, 4711, 2015, 3, 3);
    struct Answers {
        bool has, imported;
        int unchecked;
        bool operator==(const Answers &) const = default;
    };
    auto answers = [&s] { return Answers{s->hasBuchungen(), s->hasImportedBuchungen(), s->countUncheckedBuchungen()}; };
    // The answers are taken twice: once with whatever is remembered, and once after forgetting.
    // Both must equal want, and neither may add an error.
    auto check = [&](const char *what, Answers want) {
        SCOPED_TRACE(what);
        const Answers cached = answers();
        ov_buchungen_facts_forget();
        const Answers fresh = answers();
        EXPECT_TRUE(cached == want);
        EXPECT_TRUE(fresh == want);
        EXPECT_EQ(stack.text(), "");
    };
    check("as made", {true, false, 0});
    // Saved by the program (the journal's save), then asked without a read.
    d.bookings(pd, key.c_str(), {{.imp = "1"}, {.prf = "0"}});
    check("saved by the program", {true, true, 2});
    // Replaced behind the program's back by a file of the same size.
    answers();
    ov_test::TempDir other;
    d.bookings(other.path(), key.c_str(), {{.prf = "1"}, {.prf = "2"}});
    // The same size rules out file size as the only sign of a change.
    ASSERT_EQ(fs::file_size(other.file("buchungen.xml")), fs::file_size(file));
    fs::copy_file(other.file("buchungen.xml"), file, fs::copy_options::overwrite_existing);
    check("copied over", {true, false, 0});
    d.bookings(pd, key.c_str(), {});
    check("emptied", {false, false, 0});
    // Fills the cache again before the file is removed.
    answers();
    fs::remove(file);
    check("removed", {false, false, 0});
}

TEST_F(Queries, FirmaAndPeriodExistence)
{
    data.company(4711);
    data.period(4711, ov_test::testPeriod(2015, 1, 12));
    data.keyringEntry("000815");
    data.user();
    auto s = openState();
    EXPECT_TRUE(s->firmaExists(4711));
    EXPECT_TRUE(s->firmaExists(815)); // keyring entry only
    EXPECT_FALSE(s->firmaExists(816));
    EXPECT_TRUE(s->zrExists(4711, "20150112"));
    EXPECT_FALSE(s->zrExists(4711, "20160112"));
    kelqOVStateArgs ew;
    ew.ewModus = 1;
    ew.ewFkn = 4711;
    // In ew mode company 4711 does not count as existing, although its directory does.
    EXPECT_FALSE(openState(ew)->firmaExists(4711));
}

} // namespace
