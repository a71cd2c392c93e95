// Period package: one document with state, company, accounts, cost centres
// and bookings; encrypted as one section with the company key, readable
// plain through both readers, refused under another company's key.
#include "datafiles/ov_pack.h"
#include "support/estack.h"
#include "support/keyed_file_check.h"
#include "support/record_equal.h"
#include "support/temp_dir.h"
#include "support/xml_children.h"

#include <gtest/gtest.h>

using namespace ov_test;

namespace {

// sample_pack fills every list with at least one element and every nested record with a value, so
// a lossy write or read shows up as a field difference. The INFO log, the FIRMA address and hint,
// two accounts, one cost centre, three bookings and a root USERDATA with a non-ASCII character are
// all set.
std::unique_ptr<ov_xml_pack> sample_pack()
{
    auto p = ov_xml_pack_new();
    p->OV_VERSION = "2.0.88";
    p->OV_OS = "Linux 6.1 (Debian GNU/Linux 12)";
    p->INFO = ov_xml_info_new();
    p->INFO->FKN = "123456";
    p->INFO->ZR_JAHR = "2024";
    p->INFO->ZR_VON = "01";
    p->INFO->ZR_BIS = "03";
    p->INFO->CREATE = "02.01.2024 09:00:00";
    p->INFO->COMPLETE = "05.04.2024 17:30:00";
    p->INFO->IS_FINAL = "1";
    auto log = ov_xml_info_log_new();
    log->ACTION = "complete";
    log->TIMESTAMP = "05.04.2024 17:30:00";
    p->INFO->LOG_LIST.push_back(std::move(log));
    p->FIRMA = f_xml_firma_new();
    p->FIRMA->FKN = "123456";
    p->FIRMA->KPLAN = "SKR03";
    p->FIRMA->ADR = kel_xml2_cel_adr_new();
    p->FIRMA->ADR->NAME = "Bäckerei Schmidt";
    p->FIRMA->I_DML_HINT = "upd";
    // The two accounts get different I_DML_HINT values, so a read-back shows that the hint is kept
    // for each list element and not just for the first one; the plain test checks "del" at index
    // 1.
    for (auto [type, nr, hint] : {std::tuple{"Sachkonto", "1200", "ins"}, {"Kunde", "4711", "del"}}) {
        auto k = ov_xml_konto_new();
        k->TYPE = type;
        k->KONTO = nr;
        k->KONTO_NZ = "00";
        k->I_DML_HINT = hint;
        p->KONTEN_LIST.push_back(std::move(k));
    }
    auto kst = ov_xml_kostenstelle_new();
    kst->KST = "001";
    kst->DESC = "Laden";
    p->KOSTENSTELLEN_LIST.push_back(std::move(kst));
    for (const char *jid : {"Umbuchungen", "1200", "Kunden"}) { // not in sort order: the file order stays
        auto b = ov_xml_buchung_new();
        b->JID = jid;
        // Every booking text starts with "Geheime Buchung", the marker handed to check_keyed_file;
        // the keyed test relies on it appearing only in booking content.
        b->TEXT = std::string("Geheime Buchung ") + jid;
        b->BETRAG = "19.99";
        p->BUCHUNGEN_LIST.push_back(std::move(b));
    }
    p->KEL_XML2_MAIN = kel_xml2_cel_main_new();
    // The ü in USERDATA lets the keyed test see how this root value is written to disk.
    p->KEL_XML2_MAIN->USERDATA = "123456;2024;01;03;Direktübertragung";
    return p;
}

// The pack goes to the data centre as it expects it: without a MAC.
const keyed_file<ov_xml_pack> PACK = {ov_xml_pack_read, ov_xml_pack_write, ov_xml_pack_desc, "kel_xml2_parse() fails",
                                      false};

} // namespace

TEST(OvPack, KeyedPackageIsOneSectionAndRefusesAnotherCompanysKey)
{
    TempDir dir;
    auto p = sample_pack();
    // check_keyed_file leaves its output as keyed.xml and returns that path, which is then given
    // to the keyless reader below.
    std::string path = check_keyed_file(PACK, *p, "Geheime Buchung", dir);
    std::string text = dir.read("keyed.xml");
    size_t sections = 0;
    // Starting the next search at at + 1 moves past the tag just found, so each section is counted
    // once. The trailing space keeps longer tag names that share the prefix from matching.
    for (size_t at = text.find("<KEL_XML2_CRYPT "); at != std::string::npos; at = text.find("<KEL_XML2_CRYPT ", at + 1))
        ++sections;
    EXPECT_EQ(sections, 1u); // INFO's and FIRMA's own encryption flags add nothing
    // USERDATA stays readable outside the encrypted section, with ü as the single Latin-1 byte
    // 0xFC. The literal is split because "b" is a hex digit, and "\xfcb" would be read as one
    // escape.
    EXPECT_NE(text.find("USERDATA=\"123456;2024;01;03;Direkt\xfc"
                        "bertragung\""),
              std::string::npos);
    Stack s;
    // read_open takes no key, so on a keyed file it must fail rather than return encrypted
    // content.
    EXPECT_FALSE(ov_xml_pack_read_open(path, s.st));
    EXPECT_NE(s.text().find("file contains CRYPTINFO attr but no crypt_stream handle passed"), std::string::npos);
}

TEST(OvPack, PlainPackageReadsThroughBothReaders)
{
    TempDir dir;
    auto p = sample_pack();
    Stack s;
    ASSERT_EQ(ov_xml_pack_write_open(p.get(), dir.file("p.ov2"), s.st), 0) << s.text();
    std::string text = dir.read("p.ov2");
    // write_open never encrypts, so the plain file holds no CRYPTINFO attribute at all.
    EXPECT_EQ(text.find("CRYPTINFO"), std::string::npos);
    EXPECT_EQ(child_names(text, "KEL_XML2_MAIN"),
              (std::vector<std::string>{"OV_VERSION", "OV_OS", "INFO", "FIRMA", "KONTEN_LIST", "KOSTENSTELLEN_LIST",
                                        "BUCHUNGEN_LIST"}));
    // FIRMA's child elements end at ADR and do not include I_DML_HINT, yet each read below is
    // still expected to give back "upd".
    EXPECT_EQ(child_names(text, "FIRMA"), (std::vector<std::string>{"FKN", "KPLAN", "ADR"}));

    // A plain file must be accepted by the keyless reader and also by the keyed reader, both with
    // a null key and with DATA_KEY.
    std::unique_ptr<ov_xml_pack> reads[] = {ov_xml_pack_read_open(dir.file("p.ov2"), s.st),
                                            ov_xml_pack_read(dir.file("p.ov2"), nullptr, s.st),
                                            ov_xml_pack_read(dir.file("p.ov2"), DATA_KEY, s.st)};
    for (const auto &back : reads) {
        ASSERT_TRUE(back) << s.text();
        // An empty record_diff means no field of the whole tree differs from the written pack.
        EXPECT_EQ(record_diff(p.get(), back.get(), ov_xml_pack_desc), "");
        ASSERT_TRUE(back->KEL_XML2_MAIN);
        EXPECT_EQ(back->KEL_XML2_MAIN->USERDATA, "123456;2024;01;03;Direktübertragung");
        EXPECT_EQ(back->FIRMA->I_DML_HINT, "upd");
        EXPECT_EQ(back->KONTEN_LIST[1]->I_DML_HINT, "del");
    }
}

TEST(OvPack, WriteFailuresNameTheirCallee)
{
    TempDir dir;
    auto p = sample_pack();
    Stack s;
    // The parent directory "missing" does not exist, so both writers fail with 1. The newest stack
    // entry names the keyed writer's callee first, then the plain writer's.
    EXPECT_EQ(ov_xml_pack_write(p.get(), dir.file("missing/p.ov2"), DATA_KEY, s.st), 1);
    EXPECT_EQ(s.top_message(), "kel_xml2_wr_crypt() fails");
    EXPECT_EQ(ov_xml_pack_write_open(p.get(), dir.file("missing/p.ov2"), s.st), 1);
    EXPECT_EQ(s.top_message(), "kel_xml2_wr() fails");
}
