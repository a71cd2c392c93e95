// What a pack must hold to be imported, how its period reads, how files are
// told apart from packs waiting for a key, and what the new period's chart,
// bookings and files are made of.
#include "import/ov_pack_import.h"

#include "ov_import_testutil.h"
#include "support/bytes.h"
#include "support/estack.h"
#include "support/keyed_file_check.h"
#include "support/py_decrypt.h"
#include "support/record_equal.h"
#include "support/temp_dir.h"
#include "support/tree_snapshot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace {

using ov_test::DATA_KEY;
using ov_test::OTHER_KEY;

TEST(PackCheck, RefusesEverythingButAnImportPackWithASoundPeriod)
{
    // Each case changes a fresh importPack(4711, 1, 3, 2015) and states whether ov_pack_check
    // still returns a period.
    struct Case {
        const char *what;
        std::function<void(ov_xml_pack &)> change;
        bool taken;
    } const cases[] = {
        {"complete", [](ov_xml_pack &) {}, true},
        {"no INFO", [](ov_xml_pack &p) { p.INFO.reset(); }, false},
        {"no OV_IMPORT", [](ov_xml_pack &p) { p.INFO->OV_IMPORT.reset(); }, false},
        {"empty OV_IMPORT", [](ov_xml_pack &p) { p.INFO->OV_IMPORT = ""; }, false},
        {"no ZR_VON", [](ov_xml_pack &p) { p.INFO->ZR_VON.reset(); }, false},
        {"no ZR_JAHR", [](ov_xml_pack &p) { p.INFO->ZR_JAHR.reset(); }, false},
        {"no FIRMA", [](ov_xml_pack &p) { p.FIRMA.reset(); }, false},
        {"no FKN", [](ov_xml_pack &p) { p.FIRMA->FKN.reset(); }, false},
        {"FKN 12ab", [](ov_xml_pack &p) { p.FIRMA->FKN = "12ab"; }, false},
        {"FKN -5", [](ov_xml_pack &p) { p.FIRMA->FKN = "-5"; }, false},
        {"FKN of 7 digits", [](ov_xml_pack &p) { p.FIRMA->FKN = "1234567"; }, false},
        {"FKN unpadded", [](ov_xml_pack &p) { p.FIRMA->FKN = "4711"; }, true},
        {"ZR_JAHR 15", [](ov_xml_pack &p) { p.INFO->ZR_JAHR = "15"; }, false},
        {"ZR_JAHR 2O15", [](ov_xml_pack &p) { p.INFO->ZR_JAHR = "2O15"; }, false},
        {"ZR_VON 13", [](ov_xml_pack &p) { p.INFO->ZR_VON = "13"; }, false},
        {"ZR_VON 0", [](ov_xml_pack &p) { p.INFO->ZR_VON = "0"; }, false},
        {"ZR_VON 03/15", [](ov_xml_pack &p) { p.INFO->ZR_VON = "03/15"; }, false},
        {"ZR_VON 3", [](ov_xml_pack &p) { p.INFO->ZR_VON = "3"; }, true},
        {"ZR_BIS 2 after ZR_VON 3",
         [](ov_xml_pack &p) {
             p.INFO->ZR_VON = "3";
             p.INFO->ZR_BIS = "2";
         },
         false},
        {"ZR_BIS 13", [](ov_xml_pack &p) { p.INFO->ZR_BIS = "13"; }, false},
        {"ZR_BIS empty", [](ov_xml_pack &p) { p.INFO->ZR_BIS = ""; }, false},
        {"ZR_BIS absent", [](ov_xml_pack &p) { p.INFO->ZR_BIS.reset(); }, true},
        {"ZR_BIS 00", [](ov_xml_pack &p) { p.INFO->ZR_BIS = "00"; }, true},
        {"ZR_BIS equal to ZR_VON", [](ov_xml_pack &p) { p.INFO->ZR_BIS = "01"; }, true},
        {"no ADR", [](ov_xml_pack &p) { p.FIRMA->ADR.reset(); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto p = ov_test::importPack(4711, 1, 3, 2015);
        c.change(*p);
        // Only whether a value comes back is checked here. The fields of one taken pack are
        // checked below.
        EXPECT_EQ(ov_pack_check(*p).has_value(), c.taken);
    }

    // A name with umlauts and "&" must come through unchanged.
    auto p = ov_test::importPack(4711, 1, 3, 2015, "Müller & Söhne");
    std::optional<ov_pack_period> got = ov_pack_check(*p);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->fkn, 4711);
    // The FKN is kept both as a number and as the six-digit padded text.
    EXPECT_EQ(got->fknText, "004711");
    EXPECT_EQ(got->name, "Müller & Söhne");
    EXPECT_EQ(std::tie(got->von, got->bis, got->jahr), std::tuple(1, 3, 2015));
    p->FIRMA->ADR.reset();
    // A pack without ADR is still taken, with an empty name.
    EXPECT_EQ(ov_pack_check(*p)->name, "");
}

TEST(PackCheck, PeriodTextsAndTheirReadingGiveOneDirectory)
{
    struct Case {
        const char *bis; // nullptr: absent
        const char *opened, *typed;
        ov_pack_zr zr;
    } const cases[] = {
        {"03", "01-03/2015", "01-03/2015", {1, 3, 2015}},
        {"00", "01-00/2015", "01/2015", {1, 0, 2015}},
        {"01", "01-01/2015", "01-01/2015", {1, 1, 2015}},
        {nullptr, "01/2015", "01/2015", {1, 0, 2015}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.opened);
        auto p = ov_test::importPack(4711, 1, 3, 2015);
        if (c.bis)
            p->INFO->ZR_BIS = c.bis;
        else
            p->INFO->ZR_BIS.reset();
        const ov_pack_period period = *ov_pack_check(*p);
        EXPECT_EQ(ov_pack_periodText(period, true), c.opened);
        EXPECT_EQ(ov_pack_periodText(period, false), c.typed);
        // Both texts must read back as the same period, so either may be typed or shown.
        for (const std::string &text : {std::string(c.opened), std::string(c.typed)}) {
            const ov_pack_zr zr = ov_pack_parsePeriodText(text);
            // The expected name treats an end month equal to the start month as 0, as the USERDATA
            // of importPack does.
            EXPECT_EQ(ov_test::periodName(zr.jahr, zr.von, zr.bis),
                      ov_test::periodName(c.zr.jahr, c.zr.von, c.zr.bis == c.zr.von ? 0 : c.zr.bis))
                << text;
        }
    }
    // Text that cannot be read yields year 0.
    EXPECT_EQ(ov_pack_parsePeriodText("").jahr, 0);
}

TEST(PackMerge, AccountsAreReplacedKeptOrAppendedByTheRules)
{
    auto chart = ov_xml_konten_new();
    chart->KONTEN_LIST.push_back(ov_test::packKonto("Sachkonto", "1000", "00", "Kasse", "5.00"));
    chart->KONTEN_LIST.push_back(ov_test::packKonto("Sachkonto", "1200", "00", "Bank", "6.00"));
    chart->KONTEN_LIST.push_back(ov_test::packKonto("Kunde", "1000", "00", "Kunde 1000", "1.00"));
    chart->KONTEN_LIST.push_back(ov_test::packKonto(nullptr, "0800", "00", "Ohne Typ"));
    // ATTR 3 on the typeless account lets the test see that a match keeps fields the merge does
    // not take from the pack.
    chart->KONTEN_LIST.back()->ATTR = "3";

    auto pack = ov_test::importPack(4711, 1, 3, 2015);
    pack->KONTEN_LIST.clear();
    // Found, with name and opening balance.
    pack->KONTEN_LIST.push_back(ov_test::packKonto("Sachkonto", "01000", nullptr, "Kasse neu", "7.00"));
    // Found, with empty name and balance: both kept.
    pack->KONTEN_LIST.push_back(ov_test::packKonto("Sachkonto", "1200", "0", "", ""));
    // Both without TYPE: the same account.
    pack->KONTEN_LIST.push_back(ov_test::packKonto(nullptr, "800", "00", "Typlos neu"));
    // Missing, with a suffix and values of its own.
    pack->KONTEN_LIST.push_back(ov_test::packKonto("Sachkonto", "1300", "01", "Neu", "9.00"));
    // These values are all set on the account to be appended. The expectations below show which of
    // them the merge takes over.
    ov_xml_konto &added = *pack->KONTEN_LIST.back();
    added.ATTR = "5";
    added.UST = "1 019 ";
    added.PROP = "E P N";
    added.AUFT = " 001/100";
    added.I_DML_HINT = "ins";
    // Missing: same number, another type.
    pack->KONTEN_LIST.push_back(ov_test::packKonto("Lieferant", "1000", "00", "Lieferant 1000"));

    for (bool fromTemplate : {true, false}) {
        SCOPED_TRACE(fromTemplate ? "first period" : "later period");
        auto c = ov_xml_konten_new();
        // Each round merges into a fresh deep copy of the chart, so the first round's changes
        // cannot reach the second.
        kel_xml2_el_desc_el_copy(c.get(), chart.get(), ov_xml_konten_desc, 0);
        ov_pack_mergeKonten(*c, *pack, fromTemplate);
        // Four accounts plus two appended ones: 1300, which is missing, and Lieferant 1000, whose
        // number exists only under other types.
        ASSERT_EQ(c->KONTEN_LIST.size(), 6u);
        const auto &k = c->KONTEN_LIST;
        EXPECT_EQ(k[0]->DESC, "Kasse neu");
        // The pack's opening balance replaces the chart's only when the chart comes from the
        // template.
        EXPECT_EQ(k[0]->AB, fromTemplate ? "7.00" : "5.00");
        EXPECT_EQ(k[1]->DESC, "Bank");
        EXPECT_EQ(k[1]->AB, "6.00");
        EXPECT_EQ(k[2]->DESC, "Kunde 1000");
        EXPECT_EQ(k[3]->DESC, "Typlos neu");
        EXPECT_EQ(k[3]->ATTR, "3");
        EXPECT_EQ(k[4]->KONTO, "1300");
        EXPECT_EQ(k[4]->DESC, "Neu");
        EXPECT_EQ(k[4]->KONTO_NZ, "00");
        EXPECT_EQ(k[4]->ATTR, "0");
        // The appended account gets defaults for NZ, ATTR, AB, UST and PROP instead of the pack's
        // values. AUFT is kept, and I_DML_HINT is dropped.
        EXPECT_EQ(k[4]->AB, "0.00");
        EXPECT_EQ(k[4]->UST, "9 000 ");
        EXPECT_EQ(k[4]->PROP, "S A T");
        EXPECT_EQ(k[4]->AUFT, " 001/100");
        EXPECT_FALSE(k[4]->I_DML_HINT);
        EXPECT_EQ(k[5]->TYPE, "Lieferant");
    }
}

TEST(PackMerge, ChartTemplateFollowsKplan)
{
    struct Case {
        const char *kplan;
        const char *file;
    } const cases[] = {{"Einzelfirmen", "Konten_KEL.xml"}, {"Kapitalgesellschaften", "Konten_GMBH.xml"},
                       {"SKR03", "Konten_SK03.xml"},       {"SKR04", "Konten_SK04.xml"},
                       {"Eigenen", "Konten_Eigene.xml"},   {nullptr, "Konten_Eigene.xml"}};
    // A KPLAN the test does not give, here an absent one, leads to the same file as "Eigenen".
    for (const Case &c : cases)
        EXPECT_STREQ(ov_pack_chartTemplate(c.kplan ? kel_xml2_str(c.kplan) : kel_xml2_str()), c.file);
}

TEST(PackBookings, CopiesInPackOrderWithSumsRoundedPerAdditionAndTotalsOnce)
{
    auto pack = ov_test::importPack(4711, 1, 3, 2015);
    pack->BUCHUNGEN_LIST.clear();
    for (int i = 1; i <= 3; ++i)
        pack->BUCHUNGEN_LIST.push_back(ov_test::packBooking("Umbuchungen", "S", "0.004", i));
    pack->BUCHUNGEN_LIST.push_back(ov_test::packBooking("Kunden", "H", "10.50", 4));
    // "Soll" spelt out is expected to count as a debit, as the Kunden sum 2.25 shows.
    pack->BUCHUNGEN_LIST.push_back(ov_test::packBooking("Kunden", "Soll", "2.25", 5));
    // A booking without BETRAG still gets a sum entry, but adds zero.
    pack->BUCHUNGEN_LIST.push_back(ov_test::packBooking("Lieferanten", "S", std::nullopt, 6));
    pack->BUCHUNGEN_LIST.push_back(ov_test::packBooking("Kasse", "X", "99.00", 7));
    // The side X and DEL together still leave Kasse with a sum entry of zeros.
    pack->BUCHUNGEN_LIST.back()->DEL = "1";
    pack->BUCHUNGEN_LIST.back()->GID = "{gid}";

    auto doc = ov_pack_buchungen(*pack);
    ASSERT_EQ(doc->BUCHUNGEN_LIST.size(), pack->BUCHUNGEN_LIST.size());
    // Each booking is copied field for field, in pack order.
    for (size_t i = 0; i < doc->BUCHUNGEN_LIST.size(); ++i)
        EXPECT_EQ(ov_test::record_diff(doc->BUCHUNGEN_LIST[i].get(), pack->BUCHUNGEN_LIST[i].get(), ov_xml_buchung_desc),
                  "")
            << i;
    struct Sum {
        const char *konto, *soll, *haben;
    } const sums[] = {{"Umbuchungen", "0.00", "0.00"},
                      {"Kunden", "2.25", "10.50"},
                      {"Lieferanten", "0.00", "0.00"},
                      {"Kasse", "0.00", "0.00"}};
    ASSERT_EQ(doc->SUMMEN_LIST.size(), std::size(sums));
    for (size_t i = 0; i < std::size(sums); ++i) {
        EXPECT_EQ(doc->SUMMEN_LIST[i]->KONTO, sums[i].konto);
        EXPECT_EQ(doc->SUMMEN_LIST[i]->SOLL, sums[i].soll) << sums[i].konto;
        EXPECT_EQ(doc->SUMMEN_LIST[i]->HABEN, sums[i].haben) << sums[i].konto;
    }
    EXPECT_EQ(doc->SOLL_TOTAL, "2.26"); // 0.012 + 2.25, formatted once
    EXPECT_EQ(doc->HABEN_TOTAL, "10.50");
    // The result has no JID and no EINSTELLUNGEN of its own.
    EXPECT_FALSE(doc->JID);
    EXPECT_TRUE(doc->EINSTELLUNGEN_LIST.empty());

    pack->BUCHUNGEN_LIST.clear();
    // An empty pack gives zero totals and no sum entries, not absent fields.
    auto empty = ov_pack_buchungen(*pack);
    EXPECT_EQ(empty->SOLL_TOTAL, "0.00");
    EXPECT_EQ(empty->HABEN_TOTAL, "0.00");
    EXPECT_TRUE(empty->SUMMEN_LIST.empty());
    EXPECT_TRUE(empty->BUCHUNGEN_LIST.empty());
}

TEST(PackBookings, ThreeTinyDebitsRoundToNothingPerJournalButCountInTheTotal)
{
    auto pack = ov_test::importPack(4711, 1, 3, 2015);
    pack->BUCHUNGEN_LIST.clear();
    for (int i = 1; i <= 3; ++i)
        pack->BUCHUNGEN_LIST.push_back(ov_test::packBooking("Umbuchungen", "S", "0.004", i));
    auto doc = ov_pack_buchungen(*pack);
    ASSERT_EQ(doc->SUMMEN_LIST.size(), 1u);
    EXPECT_EQ(doc->SUMMEN_LIST[0]->SOLL, "0.00");
    // The total adds the unrounded amounts first: 3 × 0.004 = 0.012, which formats as 0.01.
    EXPECT_EQ(doc->SOLL_TOTAL, "0.01");
}

// Files as they come to the import: each is refused at once, passed over
// for another key, or read.
struct PackFiles : ::testing::Test {
    ov_test::TempDir dir;

    // Writes the pack under the key, where "" means plain, and returns the path for the read
    // calls.
    std::string keyed(const std::string &name, const ov_xml_pack &p, const char *key = DATA_KEY)
    {
        ov_test::writePack(p, dir.file(name), key);
        return dir.file(name);
    }
};

TEST_F(PackFiles, BadFilesAreRefusedWhateverTheKey)
{
    auto pack = ov_test::importPack(4711, 1, 3, 2015);
    const std::string good = keyed("good.ov2", *pack);
    const std::string bytes = dir.read("good.ov2");
    dir.write("empty.ov2", "");
    dir.write("random.ov2", ov_test::binary(5000));
    dir.write("cut.ov2", bytes.substr(0, bytes.size() * 2 / 3));
    {
        std::ofstream big(dir.file("big.ov2"), std::ios::binary);
        // 64 blocks of one MiB make a 64 MiB file, which must be rejected without being taken as a
        // pack.
        const std::string block(1 << 20, 'x');
        for (int i = 0; i < 64; ++i)
            big << block;
    }
    // The same pack as UTF-16: a byte-order mark and two bytes a character.
    std::string utf16 = "\xff\xfe";
    // Only the first 4000 bytes of the real pack are used, each followed by a zero byte.
    for (char c : bytes.substr(0, 4000)) {
        utf16 += c;
        utf16 += '\0';
    }
    dir.write("utf16.ov2", utf16);
    dir.write("other.xml", "<?xml version=\"1.0\"?>\n<OTHER/>\n");

    // "none" names no file at all; a missing file is also judged no pack.
    for (const char *name : {"empty.ov2", "random.ov2", "cut.ov2", "big.ov2", "utf16.ov2", "other.xml", "none"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ov_pack_form_of(dir.file(name)), ov_pack_form::none);
    }
    // A cut pack read with its own key fails for another reason than the
    // key: it is no pack to wait for.
    ov_pack_period p;
    EXPECT_EQ(ov_pack_try_read(dir.file("cut.ov2"), DATA_KEY, &p), ov_pack_try::refused);
    EXPECT_EQ(ov_pack_try_read(dir.file("random.ov2"), DATA_KEY, &p), ov_pack_try::refused);
    EXPECT_EQ(ov_pack_form_of(good), ov_pack_form::keyed);
}

TEST_F(PackFiles, KeyedPacksWaitForTheirKeyAndPlainOnesReadWithout)
{
    auto pack = ov_test::importPack(4711, 1, 3, 2015);
    const std::string file = keyed("p.ov2", *pack);
    ov_pack_period p;
    EXPECT_EQ(ov_pack_try_read(file, OTHER_KEY, &p), ov_pack_try::wrongKey);
    // A key of 16 digits and one with non-hex characters also count as the wrong key, so the pack
    // waits for another one rather than being refused.
    EXPECT_EQ(ov_pack_try_read(file, "0011223344556677", &p), ov_pack_try::wrongKey);
    EXPECT_EQ(ov_pack_try_read(file, "zz112233445566778899aabbccddeeff", &p), ov_pack_try::wrongKey);
    std::unique_ptr<ov_xml_pack> read;
    // Only with the right key is the pack taken. The period is filled in, and the read pack must
    // equal the written one field for field.
    ASSERT_EQ(ov_pack_try_read(file, DATA_KEY, &p, &read), ov_pack_try::taken);
    EXPECT_EQ(p.fknText, "004711");
    EXPECT_EQ(ov_test::record_diff(read.get(), pack.get(), ov_xml_pack_desc), "");

    const std::string plain = keyed("plain.ov2", *pack, "");
    EXPECT_EQ(ov_pack_form_of(plain), ov_pack_form::plain);
    // A plain pack is read with a null key.
    EXPECT_EQ(ov_pack_try_read(plain, nullptr, &p), ov_pack_try::taken);

    // Without OV_IMPORT the file is refused, plain or with its key.
    pack->INFO->OV_IMPORT.reset();
    EXPECT_EQ(ov_pack_try_read(keyed("run.ov2", *pack), DATA_KEY, &p), ov_pack_try::refused);
    EXPECT_EQ(ov_pack_try_read(keyed("run-plain.ov2", *pack, ""), nullptr, &p), ov_pack_try::refused);
}

// The new period's files, written into a directory of their own.
struct PeriodFiles : ::testing::Test {
    ov_test::TempDir tmp;
    // The data directory is the temporary one, so the templates and periods stay inside it.
    ov_test::DataDirBuilder data{tmp.path()};
    ov_test::Stack s;
    // The new period is written into "new", which SetUp creates empty.
    std::string dir = tmp.file("new");

    void SetUp() override
    {
        ov_test::copySkeleton(data);
        fs::create_directories(dir);
    }
};

TEST_F(PeriodFiles, FirstPeriodTakesTheTemplatesAndTheCompanyKeyOnly)
{
    auto pack = ov_test::importPack(4711, 1, 3, 2015);
    // The templates are made readable by all, so the check below shows that the copies are private
    // anyway.
    for (const char *t : {"etc/Konten_SK03.xml", "etc/Kostenstellen.xml"})
        fs::permissions(data.path(t), fs::perms(0644));
    // An empty earlier-period path makes this the first period, which is built from the templates
    // in etc.
    ASSERT_EQ(ov_pack_writePeriod(*pack, {dir, "", data.path("etc"), DATA_KEY}, s.st), 0) << s.text();

    // The cost-centre template is copied byte for byte under a lower-case name.
    EXPECT_EQ(tmp.read("new/kostenstellen.xml"), tmp.read("etc/Kostenstellen.xml"));
    // The templates are readable by all; the company's copies are not.
    fs::permissions(dir, fs::perms::owner_all);
    EXPECT_EQ(ov_test::not_private(dir), std::vector<std::string>{});
    auto info = ov_xml_info_read(dir + "/info.xml", DATA_KEY, s.st);
    ASSERT_TRUE(info) << s.text();
    EXPECT_EQ(ov_test::record_diff(info.get(), pack->INFO.get(), ov_xml_info_desc), "");
    auto firma = ov_xml_firma_read(dir + "/firma.xml", DATA_KEY, s.st);
    ASSERT_TRUE(firma) << s.text();
    EXPECT_EQ(ov_test::record_diff(firma->FIRMA.get(), pack->FIRMA.get(), f_xml_firma_desc), "");

    auto chart = ov_xml_konten_read(dir + "/konten.xml", DATA_KEY, s.st);
    auto tmpl = ov_xml_konten_read(data.path("etc/Konten_SK03.xml"), nullptr, s.st);
    ASSERT_TRUE(chart && tmpl) << s.text();
    // The template's accounts plus the appended 1300; the pack's 1000 merges into the template's
    // Kasse.
    EXPECT_EQ(chart->KONTEN_LIST.size(), tmpl->KONTEN_LIST.size() + 1);
    const ov_xml_konto *kasse = ov_xml_konto_find(chart.get(), "Sachkonto", 1000);
    ASSERT_TRUE(kasse);
    EXPECT_EQ(kasse->DESC, "Kasse DC");
    // In a first period, the pack's name and opening balance win over the template's.
    EXPECT_EQ(kasse->AB, "150.00");

    auto bookings = ov_xml_buchungen_read(dir + "/buchungen.xml", DATA_KEY, s.st);
    ASSERT_TRUE(bookings) << s.text();
    EXPECT_EQ(bookings->BUCHUNGEN_LIST.size(), 2u);
    EXPECT_EQ(bookings->SOLL_TOTAL, "100.00");
    EXPECT_EQ(bookings->HABEN_TOTAL, "40.50");

    // Only the company key opens them; the independent script agrees.
    for (const char *file : {"info.xml", "firma.xml", "konten.xml", "buchungen.xml"})
        EXPECT_EQ(tmp.read(std::string("new/") + file).find("Muster GmbH"), std::string::npos) << file;
    // Runs one read with a fresh stack and is true only when the read fails and the stack carries
    // code 78.
    auto refusedWithCode78 = [](auto read) {
        ov_test::Stack other;
        return !read(other.st) && kel_err_has_code(other.st, 78);
    };
    EXPECT_TRUE(refusedWithCode78([&](kel_el_estack *st) { return ov_xml_info_read(dir + "/info.xml", OTHER_KEY, st) != nullptr; }));
    EXPECT_TRUE(refusedWithCode78([&](kel_el_estack *st) { return ov_xml_firma_read(dir + "/firma.xml", OTHER_KEY, st) != nullptr; }));
    EXPECT_TRUE(refusedWithCode78([&](kel_el_estack *st) { return ov_xml_konten_read(dir + "/konten.xml", OTHER_KEY, st) != nullptr; }));
    EXPECT_TRUE(refusedWithCode78([&](kel_el_estack *st) { return ov_xml_buchungen_read(dir + "/buchungen.xml", OTHER_KEY, st) != nullptr; }));
    int status = 1;
    // An external decryption of firma.xml with the company key must succeed and show the name in
    // clear.
    const std::string clear = ov_test::py_decrypt(dir + "/firma.xml", DATA_KEY, &status);
    EXPECT_EQ(status, 0) << clear;
    EXPECT_NE(clear.find("Muster GmbH"), std::string::npos) << clear;
}

TEST_F(PeriodFiles, LaterPeriodTakesTheEarlierPeriodsFilesAndKeepsBalances)
{
    data.company(4711);
    const std::string earlier = data.period(4711, [] {
        ov_test::TestPeriod p = ov_test::testPeriod(2015, 4, 6);
        p.kostenstellen = true;
        return p;
    }());
    const std::string key = data.keyOf(4711);
    auto pack = ov_test::importPack(4711, 1, 3, 2015);
    ASSERT_EQ(ov_pack_writePeriod(*pack, {dir, earlier, data.path("etc"), key.c_str()}, s.st), 0) << s.text();
    // Cost centres come from the earlier period's file, not from the template.
    EXPECT_EQ(tmp.read("new/kostenstellen.xml"), tmp.read(fs::relative(earlier, tmp.path()).string() + "/kostenstellen.xml"));
    auto chart = ov_xml_konten_read(dir + "/konten.xml", key.c_str(), s.st);
    ASSERT_TRUE(chart) << s.text();
    ASSERT_EQ(chart->KONTEN_LIST.size(), 3u); // Kasse, Bank and the appended one

    // An earlier period without cost centres passes none on.
    fs::remove(earlier + "/kostenstellen.xml");
    const std::string again = tmp.file("again");
    fs::create_directories(again);
    // The same pack is written again after the cost-centre file is removed. The second write gets
    // its own directory so the first one's files cannot hide the result.
    ASSERT_EQ(ov_pack_writePeriod(*pack, {again, earlier, data.path("etc"), key.c_str()}, s.st), 0) << s.text();
    EXPECT_FALSE(fs::exists(again + "/kostenstellen.xml"));
    // These checks still read the chart of the first write. The pack's name is taken, but its
    // opening balance 150.00 is not.
    EXPECT_EQ(chart->KONTEN_LIST[0]->DESC, "Kasse DC");
    EXPECT_FALSE(chart->KONTEN_LIST[0]->AB);
    EXPECT_EQ(chart->KONTEN_LIST[2]->KONTO, "1300");
    // The appended account again gets NZ "00", not the pack's "01".
    EXPECT_EQ(chart->KONTEN_LIST[2]->KONTO_NZ, "00");
}

TEST_F(PeriodFiles, EachStepNamesItsFailure)
{
    auto pack = ov_test::importPack(4711, 1, 3, 2015);
    fs::remove(data.path("etc/Kostenstellen.xml"));
    // With the cost-centre template missing, the write fails at the copy step and returns 1.
    EXPECT_EQ(ov_pack_writePeriod(*pack, {dir, "", data.path("etc"), DATA_KEY}, s.st), 1);
    EXPECT_EQ(s.top_message(), "kel_cp() fails");

    // The templates are restored so that only the chart template is missing in the second case.
    ov_test::copySkeleton(data);
    fs::remove(data.path("etc/Konten_SK03.xml"));
    // A fresh stack keeps the first failure's messages out of this check.
    ov_test::Stack t;
    EXPECT_EQ(ov_pack_writePeriod(*pack, {dir, "", data.path("etc"), DATA_KEY}, t.st), 1);
    EXPECT_EQ(t.top_message(), "kel_cp() fails");
    // The stack also names the import action through which the failure is reported.
    EXPECT_NE(t.top().find("kelqOV::onDatenImport()"), std::string::npos) << t.text();
}

} // namespace
