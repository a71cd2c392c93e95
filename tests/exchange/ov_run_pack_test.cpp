// The period pack as the data centre reads it back: key, USERDATA, the
// changes against the previous period or the chart template, and the
// bookings of the partner journals turned and linked.
#include "exchange/ov_run_pack.h"

#include "base/kel_format.h"
#include "datafiles/ov_firma.h"
#include "datafiles/ov_konten.h"
#include "datafiles/ov_kostenstellen.h"
#include "support/estack.h"
#include "support/ov_data_dir_builder.h"
#include "support/shell.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Reads the whole file as raw bytes so that tests can compare files before and after a run and
// read the debug output. A path that cannot be opened gives an empty string, not an error.
std::string packSlurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Every booking gets the same date and the amount 119.00, which is why the debug line ends in
// "119.00". A null bid, gkonto, konto or sh leaves that field unset, so a test can build a booking
// without an account.
std::unique_ptr<ov_xml_buchung> booking(const char *jid, const char *bid, const char *gkonto, const char *konto,
                                        const char *sh, const char *text = "RE 1")
{
    auto b = ov_xml_buchung_new();
    b->JID = jid;
    if (bid)
        b->BID = bid;
    b->DATUM = "05.03.2015";
    if (gkonto)
        b->GKONTO = gkonto;
    if (konto)
        b->KONTO = konto;
    if (sh)
        b->SH = sh;
    b->BETRAG = "119.00";
    b->TEXT = text;
    return b;
}

// The chart templates of a new data directory.
void copySkeleton(const std::string &datHome)
{
    // Copies each chart template from the source tree into the data directory's etc folder,
    // overwriting what is there. fs::copy_file throws if datHome/etc does not exist yet.
    for (auto &e : fs::directory_iterator(std::string(OV_SOURCE_DIR) + "/share/data/etc"))
        fs::copy_file(e.path(), datHome + "/etc/" + e.path().filename().string(),
                      fs::copy_options::overwrite_existing);
}

// Only the number and the description vary between accounts built here. Two accounts with the same
// number therefore differ, if at all, only in DESC.
std::unique_ptr<ov_xml_konto> konto(const char *nr, const char *desc)
{
    auto k = ov_xml_konto_new();
    k->TYPE = "Sachkonto";
    k->KONTO = nr;
    k->KONTO_NZ = "00";
    k->DESC = desc;
    k->ATTR = "1";
    return k;
}

// Each test gets a fresh temporary data directory with a user, the chart templates and company
// 1234. key is the value data.company returns; it reads and writes the company's encrypted files
// and opens the written pack.
class RunPack : public ::testing::Test {
protected:
    ov_test::TempDir tmp;
    ov_test::DataDirBuilder data{tmp.path()};
    ov_test::Stack st;
    std::string key;

    void SetUp() override
    {
        data.user();
        copySkeleton(tmp.path());
        key = data.company(1234, "Muster GmbH");
    }

    // Builds a period with cost centres and no bookings, and returns its directory. bis 0 stands
    // for a single month.
    std::string period(int jahr, int von, int bis)
    {
        ov_test::TestPeriod p = ov_test::testPeriod(jahr, von, bis);
        p.kostenstellen = true;
        p.bookings = std::vector<ov_test::TestBooking>{};
        return data.period(1234, p);
    }

    // Overwrites the period's buchungen.xml with the list, encrypted under k. The ASSERT only
    // leaves this helper, so a failure here does not stop the calling test.
    void writeBookings(const std::string &dir, kel_xml2_list<ov_xml_buchung> list, const std::string &k)
    {
        auto b = ov_xml_buchungen_new();
        b->BUCHUNGEN_LIST = std::move(list);
        ASSERT_EQ(ov_xml_buchungen_write(b.get(), dir + "/buchungen.xml", k.c_str(), st.st), 0) << st.text();
    }

    // Reads, changes and writes back firma.xml under the company key. With no name given, the
    // address name stays as it was.
    void setKplan(const std::string &dir, const char *kplan, const char *name = nullptr)
    {
        auto f = ov_xml_firma_read(dir + "/firma.xml", key.c_str(), st.st);
        ASSERT_TRUE(f) << st.text();
        f->FIRMA->KPLAN = kplan;
        if (name)
            f->FIRMA->ADR->NAME = name;
        ASSERT_EQ(ov_xml_firma_write(f.get(), dir + "/firma.xml", key.c_str(), st.st), 0) << st.text();
    }

    // email becomes INFO->RETURN_MAIL and versandart the last field of USERDATA. debug stays null
    // unless a test wants the run's notes in a file.
    ov_runPackInput input(int jahr, int von, int bis)
    {
        ov_runPackInput in;
        in.datHome = tmp.path();
        in.fkn = 1234;
        in.jahr = jahr;
        in.von = von;
        in.bis = bis;
        in.key = key;
        in.email = "fibu@example.org";
        in.versandart = "E-Mail";
        in.osName = "Linux 6.1";
        in.debug = nullptr;
        return in;
    }

    // Always writes to the same out.ov2, so a second call replaces the first pack. Failures only
    // EXPECT and return an empty pointer, so callers check it with ASSERT_TRUE.
    std::unique_ptr<ov_xml_pack> writeAndRead(const ov_runPackInput &in)
    {
        const std::string out = tmp.file("out.ov2");
        EXPECT_EQ(ov_runPackWrite(in, out, st.st), OV_RUN_PACK_OK) << st.text();
        auto pack = ov_xml_pack_read(out, key.c_str(), st.st);
        EXPECT_TRUE(pack) << st.text();
        return pack;
    }
};

TEST_F(RunPack, OnlyTheCompanyKeyOpensThePackAndItCarriesTheRunsData)
{
    period(2015, 3, 0);
    auto info = ov_xml_info_new();
    info->FKN = "001234";
    info->IS_FINAL = "1";
    ov_runPackInput in = input(2015, 3, 0);
    in.info = info.get();
    auto pack = writeAndRead(in);
    ASSERT_TRUE(pack);
    EXPECT_EQ(pack->OV_VERSION, "2.0.88");
    EXPECT_EQ(pack->OV_OS, "Linux 6.1");
    ASSERT_TRUE(pack->INFO);
    EXPECT_EQ(pack->INFO->RETURN_MAIL, "fibu@example.org");
    EXPECT_EQ(pack->INFO->IS_FINAL, "1");
    EXPECT_FALSE(pack->INFO->KEL_MSG);
    ASSERT_TRUE(pack->KEL_XML2_MAIN);
    // The fields are the company number padded to six digits (1234 gives "001234"), the year, von
    // and bis as two digits each, and the versandart.
    EXPECT_EQ(pack->KEL_XML2_MAIN->USERDATA, "001234;2015;03;00;E-Mail");
    // USERDATA stands on the second line, readable without the key.
    std::istringstream lines(packSlurp(tmp.file("out.ov2")));
    std::string line;
    // The first getline skips line one; the second leaves line two in line.
    std::getline(lines, line);
    std::getline(lines, line);
    EXPECT_NE(line.find("USERDATA=\"001234;2015;03;00;E-Mail\""), std::string::npos) << line;

    ov_test::Stack other;
    // A freshly made random key must not open the pack, and the error stack must carry
    // KEL_ERR_KEY.
    EXPECT_FALSE(ov_xml_pack_read(tmp.file("out.ov2"), ov_test::newHexKey().c_str(), other.st));
    EXPECT_EQ(kel_err_has_code(other.st, KEL_ERR_KEY), 1) << other.text();
}

TEST_F(RunPack, UserdataWritesZeroForAOneMonthPeriodHeldEitherWay)
{
    period(2015, 3, 3);
    ov_runPackInput in = input(2015, 3, 3);
    in.message = "Bitte bis Freitag";
    in.versandart = "Direktübertragung";
    auto pack = writeAndRead(in);
    ASSERT_TRUE(pack);
    EXPECT_EQ(pack->KEL_XML2_MAIN->USERDATA, "001234;2015;03;00;Direktübertragung");
    EXPECT_EQ(pack->INFO->KEL_MSG, "Bitte bis Freitag");
    EXPECT_EQ(ov_runPackUserdata(1234, 2015, 1, 3, "WebBrowser"), "001234;2015;01;03;WebBrowser");
}

TEST_F(RunPack, PreviousPeriodIsTheNextLowerEightDigitDirectory)
{
    // Only "20150100" and "20150300" are eight-digit names. The others are decoys: seven digits, a
    // letter, and a trailing character.
    for (const char *d : {"20150100", "20150300", "2015010", "2015A100", "20151200x"})
        fs::create_directories(data.companyDir(1234) + "/" + d);
    EXPECT_EQ(ov_runPreviousPeriod(tmp.path(), 1234, 2015, 3, 0), "20150100");
    EXPECT_EQ(ov_runPreviousPeriod(tmp.path(), 1234, 2015, 3, 3), "20150100");
    // Nothing lies below January, so there is no previous period.
    EXPECT_EQ(ov_runPreviousPeriod(tmp.path(), 1234, 2015, 1, 0), std::nullopt);
    EXPECT_EQ(ov_runPreviousPeriod(tmp.path(), 1234, 2015, 4, 0), std::nullopt); // not listed
}

TEST_F(RunPack, FirstPeriodSendsAccountChangesAgainstTheChartTemplate)
{
    // The company's first period, so account changes are measured against the template of its
    // chart, SKR04 here.
    const std::string dir = period(2015, 1, 3);
    setKplan(dir, "SKR04");
    auto tpl = ov_xml_konten_new();
    tpl->KONTEN_LIST.push_back(konto("1000", "Kasse"));
    tpl->KONTEN_LIST.push_back(konto("1200", "Bank alt"));
    tpl->KONTEN_LIST.push_back(konto("1800", "Privat"));
    // Templates are written without a key, unlike the period's konten.xml.
    ASSERT_EQ(ov_xml_konten_write(tpl.get(), tmp.file("etc/Konten_SK04.xml"), nullptr, st.st), 0);
    // The period holds 1000 Kasse and 1200 Bank (DataDirBuilder) plus 4400.
    auto k = ov_xml_konten_read(dir + "/konten.xml", key.c_str(), st.st);
    ASSERT_TRUE(k);
    k->KONTEN_LIST.push_back(konto("4400", "Erlöse"));
    ASSERT_EQ(ov_xml_konten_write(k.get(), dir + "/konten.xml", key.c_str(), st.st), 0);

    auto pack = writeAndRead(input(2015, 1, 3));
    ASSERT_TRUE(pack);
    std::map<std::string, std::string> hints;
    for (const auto &a : pack->KONTEN_LIST)
        hints[a->KONTO.value_or("?")] = a->I_DML_HINT.value_or("-");
    // Traced: 1000 Kasse is the same on both sides and is left out. 1200 is "Bank alt" in the
    // template and "Bank" in the period, so it is "upd". 1800 exists only in the template, so
    // "del". 4400 exists only in the period, so "ins".
    EXPECT_EQ(hints, (std::map<std::string, std::string>{{"1200", "upd"}, {"1800", "del"}, {"4400", "ins"}}));
    // The company's first period sends the whole company record, without a hint.
    ASSERT_TRUE(pack->FIRMA);
    EXPECT_EQ(pack->FIRMA->FKN, "001234");
    EXPECT_FALSE(pack->FIRMA->I_DML_HINT);
    // Cost centres against an empty list.
    ASSERT_EQ(pack->KOSTENSTELLEN_LIST.size(), 1u);
    EXPECT_EQ(pack->KOSTENSTELLEN_LIST[0]->I_DML_HINT, "ins");

    // Without a template of its chart every account goes, without hints.
    setKplan(dir, "Eigenen");
    pack = writeAndRead(input(2015, 1, 3));
    ASSERT_TRUE(pack);
    // The three accounts are 1000, 1200 and 4400, all sent as they stand.
    ASSERT_EQ(pack->KONTEN_LIST.size(), 3u);
    for (const auto &a : pack->KONTEN_LIST)
        EXPECT_FALSE(a->I_DML_HINT) << *a->KONTO;
}

TEST_F(RunPack, LaterPeriodSendsOnlyWhatChangedSinceThePreviousOne)
{
    // January to March is the previous period of April to June. With nothing changed, the pack
    // carries no company record and empty account and cost-centre lists.
    period(2015, 1, 3);
    const std::string dir = period(2015, 4, 6);
    auto pack = writeAndRead(input(2015, 4, 6));
    ASSERT_TRUE(pack);
    EXPECT_FALSE(pack->FIRMA);
    EXPECT_TRUE(pack->KONTEN_LIST.empty());
    EXPECT_TRUE(pack->KOSTENSTELLEN_LIST.empty());

    // KPLAN is written with the value the test later expects to be left out as unchanged. Only the
    // new name counts as a change, so FIRMA comes with "upd" and its address.
    setKplan(dir, "SKR03", "Muster & Söhne GmbH");
    pack = writeAndRead(input(2015, 4, 6));
    ASSERT_TRUE(pack);
    ASSERT_TRUE(pack->FIRMA);
    EXPECT_EQ(pack->FIRMA->FKN, "001234");
    EXPECT_EQ(pack->FIRMA->I_DML_HINT, "upd");
    ASSERT_TRUE(pack->FIRMA->ADR);
    EXPECT_EQ(pack->FIRMA->ADR->NAME, "Muster & Söhne GmbH");
    EXPECT_FALSE(pack->FIRMA->KPLAN); // unchanged
}

TEST_F(RunPack, PartnerJournalsAreTurnedLinkedAndGiveTheirKeysToThePartner)
{
    const std::string dir = period(2015, 3, 0);
    kel_xml2_list<ov_xml_buchung> list;
    // b1 and b2 are counterparts in the Kunden journal: accounts swapped and SH opposite. b3
    // repeats b1 but has no partner left. other belongs to journal 01200.
    auto b1 = booking("Kunden", "{b1}", "40001", "08400", "H");
    b1->STKZ2 = "3";
    b1->STAT2 = "100";
    auto b2 = booking("Kunden", "{b2}", "08400", "40001", "S");
    b2->STAT2 = "200";
    auto b3 = booking("Kunden", "{b3}", "40001", "08400", "H");
    auto other = booking("01200", "{x}", "01200", "08400", "S");
    list.push_back(std::move(b1));
    list.push_back(std::move(b2));
    list.push_back(std::move(b3));
    list.push_back(std::move(other));
    writeBookings(dir, std::move(list), key);
    // Kept so the test can show that building the pack leaves the period's buchungen.xml byte for
    // byte as it was.
    const std::string before = packSlurp(dir + "/buchungen.xml");

    ov_test::TempDir dbg;
    // The run writes its note about the unlinked booking here. The file is closed before it is
    // read, so the note is flushed.
    FILE *debug = std::fopen(dbg.file("stderr").c_str(), "w");
    ov_runPackInput in = input(2015, 3, 0);
    in.debug = debug;
    auto pack = writeAndRead(in);
    std::fclose(debug);
    ASSERT_TRUE(pack);
    ASSERT_EQ(pack->BUCHUNGEN_LIST.size(), 4u);
    // Traced: p1 is b1 turned (KONTO and GKONTO swapped, H becomes S), linked through GID to b2,
    // and carries b2's STAT2 200. p2 is b2 turned, linked to b1, and carries b1's STKZ2 3 and
    // STAT2 100. Neither keeps its own keys.
    const ov_xml_buchung &p1 = *pack->BUCHUNGEN_LIST[0];
    const ov_xml_buchung &p2 = *pack->BUCHUNGEN_LIST[1];
    const ov_xml_buchung &p3 = *pack->BUCHUNGEN_LIST[2];
    EXPECT_EQ(p1.GID, "{b2}");
    EXPECT_EQ(p1.KONTO, "40001");
    EXPECT_EQ(p1.GKONTO, "08400");
    EXPECT_EQ(p1.SH, "S");
    EXPECT_EQ(p1.STAT2, "200");
    EXPECT_FALSE(p1.STKZ);
    EXPECT_FALSE(p1.STKZ2);
    EXPECT_FALSE(p1.STAT1);
    EXPECT_EQ(p2.GID, "{b1}");
    EXPECT_EQ(p2.KONTO, "08400");
    EXPECT_EQ(p2.GKONTO, "40001");
    EXPECT_EQ(p2.SH, "H");
    EXPECT_EQ(p2.STKZ2, "3");
    EXPECT_EQ(p2.STAT2, "100");
    EXPECT_FALSE(p2.STKZ);
    EXPECT_FALSE(p2.STAT1);
    // b3 is turned to S but finds no partner, so it gets no GID.
    EXPECT_FALSE(p3.GID);
    EXPECT_EQ(p3.SH, "S");
    // Another journal's booking goes unchanged and, unlinked, is noted.
    EXPECT_EQ(pack->BUCHUNGEN_LIST[3]->KONTO, "08400");
    EXPECT_EQ(packSlurp(dbg.file("stderr")), "DEBUG: 01200 08400 119.00\n");
    EXPECT_EQ(packSlurp(dir + "/buchungen.xml"), before);
}

TEST_F(RunPack, CashDiscountPartnerTakesTheTaxKeyAndPass4MovesItBack)
{
    kel_xml2_list<ov_xml_buchung> source, pack;
    // a sits in the Lieferanten journal, b in journal 03400. They are counterparts with the same
    // SID and different tax keys, 9 and 7.
    auto a = booking("Lieferanten", "{a}", "70001", "03400", "S");
    a->SID = "{src}";
    a->STKZ2 = "9";
    auto b = booking("03400", "{b}", "03400", "70001", "H");
    b->SID = "{src}";
    b->STKZ2 = "7";
    source.push_back(std::move(a));
    source.push_back(std::move(b));
    // Called directly on the lists, with no debug output.
    ASSERT_EQ(ov_runPackBookings(source, pack, nullptr), OV_RUN_PACK_OK);
    // The partner of another journal keeps the key in STKZ.
    EXPECT_EQ(pack[1]->STKZ, "9");
    EXPECT_FALSE(pack[1]->STKZ2);
    // The Lieferanten booking takes its partner's key 7 in STKZ2. The partner in the other journal
    // gets key 9 in STKZ instead.
    EXPECT_EQ(pack[0]->STKZ2, "7");
    EXPECT_FALSE(pack[0]->STKZ);
}

TEST_F(RunPack, PartnerBookingWithoutAccountWritesNothing)
{
    const std::string dir = period(2015, 3, 0);
    kel_xml2_list<ov_xml_buchung> list;
    // An Umbuchungen booking with no GKONTO.
    list.push_back(booking("Umbuchungen", "{u}", nullptr, "08400", "S"));
    writeBookings(dir, std::move(list), key);
    // Records each file of the period, keyed by path, to show that the failed run changed nothing.
    std::map<std::string, std::string> before;
    for (auto &e : fs::directory_iterator(dir))
        before[e.path().string()] = packSlurp(e.path().string());

    EXPECT_EQ(ov_runPackWrite(input(2015, 3, 0), tmp.file("out.ov2"), st.st), OV_RUN_PACK_NO_ACCOUNT);
    EXPECT_FALSE(fs::exists(tmp.file("out.ov2")));
    // This outcome leaves the error stack empty.
    EXPECT_EQ(st.size(), 0) << st.text();
    std::map<std::string, std::string> after;
    for (auto &e : fs::directory_iterator(dir))
        after[e.path().string()] = packSlurp(e.path().string());
    EXPECT_EQ(after, before);
}

TEST_F(RunPack, MissingOrForeignFilesFailWithTheirName)
{
    const std::string dir = period(2015, 3, 0);
    struct Case {
        const char *file;
        const char *message;
    } cases[] = {
        {"buchungen.xml", "ov_xml_buchungen_read() fails"},
        {"kostenstellen.xml", "read kostenstellen.xml fails"},
        {"konten.xml", "read konten.xml fails"},
        {"firma.xml", "read firma.xml fails"},
    };
    // Files removed in earlier cases are not put back. Each case therefore runs with every earlier
    // file also missing, and still expects the message of the file it has just removed.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        fs::remove(dir + "/" + c.file);
        ov_test::Stack s;
        EXPECT_EQ(ov_runPackWrite(input(2015, 3, 0), tmp.file("out.ov2"), s.st), OV_RUN_PACK_FAILED);
        EXPECT_EQ(s.top_message(), std::string(c.message)) << s.text();
        EXPECT_FALSE(fs::exists(tmp.file("out.ov2")));
    }
}

TEST_F(RunPack, EwModusWritesAPlainPack)
{
    ov_test::TempDir ewTmp;
    ov_test::DataDirBuilder ew(ewTmp.path());
    copySkeleton(ewTmp.path());
    // The third argument makes 4711 an EW company. Clearing the key below makes the run write a
    // pack that opens without one.
    ew.company(4711, "EW Firma", true);
    ov_test::TestPeriod p = ov_test::testPeriod(2015, 1, 12);
    p.kostenstellen = true;
    // One default booking, so the pack must hold exactly one.
    p.bookings = std::vector<ov_test::TestBooking>{ov_test::TestBooking{}};
    ew.period(4711, p);
    ov_runPackInput in = input(2015, 1, 12);
    in.datHome = ewTmp.path();
    in.fkn = 4711;
    in.key.clear();
    ASSERT_EQ(ov_runPackWrite(in, ewTmp.file("x.ov2"), st.st), OV_RUN_PACK_OK) << st.text();
    auto pack = ov_xml_pack_read_open(ewTmp.file("x.ov2"), st.st);
    ASSERT_TRUE(pack) << st.text();
    ASSERT_EQ(pack->BUCHUNGEN_LIST.size(), 1u);
    EXPECT_EQ(pack->BUCHUNGEN_LIST[0]->SH, "H"); // Umbuchungen: turned
    EXPECT_EQ(pack->KEL_XML2_MAIN->USERDATA, "004711;2015;01;12;E-Mail");
    int status = -1;
    // xmllint must accept the plain pack as well-formed XML.
    ov_test::shell_out("xmllint --noout " + ov_test::shell_quote(ewTmp.file("x.ov2")) + " 2>&1", &status);
    EXPECT_EQ(status, 0);
}

} // namespace
