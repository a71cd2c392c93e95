// The writer's output, byte for byte where the layout matters, and what a
// failed write leaves behind.
#include "support/io_fault.h"
#include "support/temp_dir.h"
#include "support/xml_records.h"
#include "xml/kel_xml2_parse.h"
#include "xml/kel_xml2_wr.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace ov_test;

namespace {

std::time_t fixed_clock()
{
    return 1700000000; // 14.11.2023 23:13:20 in Europe/Berlin
}

const char *const XML_DECL = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";
const char *const ROOT = "<KEL_XML2_MAIN KEL_XML_RELEASE=\"3.0\" CREATED=\"14.11.2023 23:13:20\"";

class XmlWr : public testing::Test {
protected:
    void SetUp() override { kel_xml2_wr_set_clock(fixed_clock); }
    void TearDown() override
    {
        kel_xml2_wr_set_clock(nullptr);
        kel_err_free(st);
    }
    std::string stack() { return kel_err_format(st, "\n").value_or(""); }

    // The settings example: one browser entry, one module item.
    static t_config settings()
    {
        t_config c;
        c.BROWSER = "firefox";
        c.MODULE.push_back(std::make_unique<t_modul>());
        c.MODULE[0]->ID = "4";
        c.KEL_XML2_MAIN = std::make_unique<kel_xml2_cel_main>();
        c.KEL_XML2_MAIN->USERDATA = "u";
        c.KEL_XML2_MAIN->CRYPTINFO = "never written from the record";
        return c;
    }

    TempDir dir;
    kel_el_estack *st = kel_err_new();
};

TEST_F(XmlWr, SettingsLayoutByteForByte)
{
    t_config c = settings();
    std::string path = dir.file("config.xml");
    ASSERT_EQ(kel_xml2_wr(path.c_str(), &c, t_config_desc, 0, st), 0) << stack();
    EXPECT_EQ(dir.read("config.xml"), std::string(XML_DECL) + ROOT +
                                          " USERDATA=\"u\">\n"
                                          "\t<BROWSER>firefox</BROWSER>\n"
                                          "\t<MODULE>\n"
                                          "\t\t<MODUL>\n"
                                          "\t\t\t<ID>4</ID>\n"
                                          "\t\t</MODUL>\n"
                                          "\t</MODULE>\n"
                                          "</KEL_XML2_MAIN>\n");

    // Compact: no indentation, closing tags of items and lists keep their LF.
    ASSERT_EQ(kel_xml2_wr(path.c_str(), &c, t_config_desc, KEL_XML2_WR_FL_COMPACT, st), 0) << stack();
    EXPECT_EQ(dir.read("config.xml"), std::string(XML_DECL) + ROOT +
                                          " USERDATA=\"u\">\n"
                                          "<BROWSER>firefox</BROWSER><MODULE><MODUL><ID>4</ID></MODUL>\n"
                                          "</MODULE>\n"
                                          "</KEL_XML2_MAIN>\n");
}

TEST_F(XmlWr, EmptyRecordGivesDeclarationAndRootOnly)
{
    t_all r;
    r.NOTE = "";                                        // empty texts are not written
    r.ADR = std::make_unique<kel_xml2_cel_adr>();       // a sub-record without content neither
    r.ITEMS.push_back(std::make_unique<t_item>());      // nor an item without content
    r.TAGS = {""};                                      // nor an empty text item
    t_config c;
    std::string path = dir.file("e.xml");
    ASSERT_EQ(kel_xml2_wr(path.c_str(), &c, t_config_desc, 0, st), 0) << stack();
    EXPECT_EQ(dir.read("e.xml"), std::string(XML_DECL) + ROOT + ">\n</KEL_XML2_MAIN>\n");

    // Numbers are always written, also 0; the DML hint makes an address content.
    ASSERT_EQ(kel_xml2_wr(path.c_str(), &r, t_all_desc, 0, st), 0) << stack();
    EXPECT_EQ(dir.read("e.xml"), std::string(XML_DECL) + ROOT +
                                     ">\n"
                                     "\t<AMOUNT>0.000000</AMOUNT>\n"
                                     "\t<COUNT>0</COUNT>\n"
                                     "\t<BIG>0</BIG>\n"
                                     "\t<ITEM_LIST>\n"
                                     "\t</ITEM_LIST>\n"
                                     "\t<TAG_LIST>\n"
                                     "\t</TAG_LIST>\n"
                                     "</KEL_XML2_MAIN>\n");
    r.ADR->i_dml_hint = "del";
    r.ITEMS.clear();
    r.TAGS.clear();
    ASSERT_EQ(kel_xml2_wr(path.c_str(), &r, t_all_desc, 0, st), 0) << stack();
    EXPECT_NE(dir.read("e.xml").find("\t<ADR i_dml_hint=\"del\">\n\t</ADR>\n"), std::string::npos);
    ASSERT_EQ(kel_xml2_wr(path.c_str(), &r, t_all_desc, KEL_XML2_WR_FL_NO_DML_HINT, st), 0) << stack();
    EXPECT_NE(dir.read("e.xml").find("\t<ADR>\n\t</ADR>\n"), std::string::npos);
}

TEST_F(XmlWr, EscapesEntitiesAndWritesLatin1Bytes)
{
    t_all r;
    r.TITLE = "a&b<c>d\"e'f";
    r.NOTE = "Grüße Ärger";
    r.ITEMS.push_back(std::make_unique<t_item>());
    r.ITEMS[0]->KEY = "1";
    r.ITEMS[0]->NAME = "x";
    r.ITEMS[0]->i_dml_hint = "<&>";
    r.ITEMS[0]->NR = -7;
    r.ITEMS[0]->RATE = 1.5;
    std::string path = dir.file("esc.xml");
    ASSERT_EQ(kel_xml2_wr(path.c_str(), &r, t_all_desc, 0, st), 0) << stack();
    std::string out = dir.read("esc.xml");
    EXPECT_NE(out.find("<TITLE>a&amp;b&lt;c&gt;d&quot;e&apos;f</TITLE>"), std::string::npos);
    EXPECT_NE(out.find("<NOTE>Gr\xFC\xDF" "e \xC4rger</NOTE>"), std::string::npos);
    EXPECT_NE(out.find("<ITEM i_dml_hint=\"&lt;&amp;&gt;\" NR=\"-7\" RATE=\"1.500000\">"), std::string::npos);

    // Independent readers agree on the bytes.
    std::string cmd = "xmllint --noout " + path + " && iconv -f ISO-8859-1 -t UTF-8 " + path + " | grep -q 'Grüße Ärger'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);

    t_all back;
    ASSERT_EQ(kel_xml2_parse(path.c_str(), &back, t_all_desc, 0, 0, st), 0) << stack();
    EXPECT_EQ(back.TITLE, r.TITLE);
    EXPECT_EQ(back.NOTE, r.NOTE);
    ASSERT_EQ(back.ITEMS.size(), 1u);
    EXPECT_EQ(back.ITEMS[0]->i_dml_hint, "<&>");
    EXPECT_EQ(back.ITEMS[0]->NR, -7);
    EXPECT_EQ(back.ITEMS[0]->RATE, 1.5);
}

TEST_F(XmlWr, ControlCharactersBecomeBlanksAndTheFileReadsBack)
{
    t_all r;
    r.TITLE = std::string("a\x01" "b\x08\x0B\x0C\x1F" "c\td\ne", 12);
    r.TAGS = {std::string("x\0y", 3)};
    std::string path = dir.file("ctl.xml");
    ASSERT_EQ(kel_xml2_wr(path.c_str(), &r, t_all_desc, 0, st), 0) << stack();
    EXPECT_EQ(std::system(("xmllint --noout " + path).c_str()), 0);
    t_all back;
    ASSERT_EQ(kel_xml2_parse(path.c_str(), &back, t_all_desc, 0, 0, st), 0) << stack();
    EXPECT_EQ(back.TITLE, "a b    c\td\ne");
    EXPECT_EQ(back.TAGS, (kel_xml2_strlist{"x y"}));
}

TEST_F(XmlWr, FailedWritesLeaveTheOldFileIntact)
{
    std::string path = dir.file("keep.xml");
    dir.write("keep.xml", "old content\n");

    t_config c = settings();
    // ENCRYPT_ALL without a stream.
    EXPECT_EQ(kel_xml2_wr_crypt(path.c_str(), &c, t_config_desc, KEL_XML2_WR_FL_ENCRYPT_ALL, nullptr, st), 1);
    EXPECT_NE(stack().find("_ENCRYPT_ALL set but no crypt-stream handle passed"), std::string::npos);
    EXPECT_EQ(dir.read("keep.xml"), "old content\n");

    // A text without an ISO-8859-1 form is refused, not written as '?'.
    kel_err_clear(st);
    c.BROWSER = "price in \xE2\x82\xAC";
    EXPECT_EQ(kel_xml2_wr(path.c_str(), &c, t_config_desc, 0, st), 1);
    EXPECT_NE(stack().find("'BROWSER' holds a character outside ISO-8859-1"), std::string::npos);
    EXPECT_EQ(dir.read("keep.xml"), "old content\n");

    // A disk failure half-way through a large document.
    kel_err_clear(st);
    t_buchungen big;
    for (int i = 0; i < 5000; ++i) {
        big.BUCHUNGEN.push_back(std::make_unique<t_buchung>());
        big.BUCHUNGEN.back()->TEXT = "booking text " + std::to_string(i);
    }
    {
        IoFault fault("write", 3);
        EXPECT_EQ(kel_xml2_wr(path.c_str(), &big, t_buchungen_desc, 0, st), 1);
    }
    EXPECT_EQ(dir.read("keep.xml"), "old content\n");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"keep.xml"}); // no temporary left
}

TEST_F(XmlWr, DashWritesToStandardOutputAndLeavesItOpen)
{
    t_config c = settings();
    testing::internal::CaptureStdout();
    int rc = kel_xml2_wr("-", &c, t_config_desc, 0, st);
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(rc, 0) << stack();
    EXPECT_EQ(out.rfind(XML_DECL, 0), 0u);
    EXPECT_NE(out.find("\t<BROWSER>firefox</BROWSER>\n"), std::string::npos);
    EXPECT_NE(std::fputs("", stdout), EOF); // still open
    EXPECT_EQ(dir.entries(), std::vector<std::string>{});
}

TEST_F(XmlWr, FragmentsAtDepthHonourEmptyFlag)
{
    t_modul m;
    m.ID = "";
    m.FKNS = "000001";
    FILE *fp = std::tmpfile();
    ASSERT_TRUE(fp);
    ASSERT_EQ(kel_xml2_wr_f(fp, &m, t_modul_desc, 2, KEL_XML2_WR_FL_EMPTY, st), 0) << stack();
    std::rewind(fp);
    char buf[256] = {};
    size_t n = std::fread(buf, 1, sizeof buf - 1, fp);
    std::fclose(fp);
    EXPECT_EQ(std::string(buf, n), "\t\t<ID></ID>\n\t\t<FKNS>000001</FKNS>\n");
}

TEST_F(XmlWr, NamespaceModeAndDtdsSatisfyXmllint)
{
    t_all r;
    r.TITLE = "T";
    r.ADR = std::make_unique<kel_xml2_cel_adr>();
    r.ADR->NAME = "N";
    r.ITEMS.push_back(std::make_unique<t_item>());
    r.ITEMS[0]->KEY = "1";
    r.ITEMS[0]->i_dml_hint = "ins";
    r.ITEMS[0]->ADR = std::make_unique<kel_xml2_cel_adr>();
    r.ITEMS[0]->ADR->ORT = "O";
    r.TAGS = {"a"};
    r.KEL_XML2_MAIN = std::make_unique<kel_xml2_cel_main>();
    r.KEL_XML2_MAIN->TYPE = "test";
    std::string path = dir.file("ns.xml");

    ASSERT_EQ(kel_xml2_wr(path.c_str(), &r, t_all_desc, KEL_XML2_WR_FL_NS | KEL_XML2_WR_FL_DTD, st), 0) << stack();
    std::string out = dir.read("ns.xml");
    EXPECT_NE(out.find("standalone=\"yes\""), std::string::npos);
    EXPECT_NE(out.find("<t_all:KEL_XML2_MAIN KEL_XML_RELEASE=\"3.0;NS\""), std::string::npos);
    EXPECT_NE(out.find("<t_all_ITEM_LIST:ITEM xmlns:t_item=\"urn:kel:xml2\" t_item:i_dml_hint=\"ins\""),
              std::string::npos);
    EXPECT_EQ(std::system(("xmllint --valid --noout " + path).c_str()), 0) << out;

    t_all back; // prefixes are removed on reading
    ASSERT_EQ(kel_xml2_parse(path.c_str(), &back, t_all_desc, 0, 0, st), 0) << stack();
    EXPECT_EQ(back.ITEMS[0]->ADR->ORT, "O");
    EXPECT_EQ(back.ITEMS[0]->i_dml_hint, "ins");
    EXPECT_EQ(back.TAGS, r.TAGS);

    // A DTD file of its own, named by the document.
    std::string dtd = dir.file("t_all.dtd");
    ASSERT_EQ(kel_xml2_wr_dtd(dtd.c_str(), nullptr, t_all_desc, 1, st), 0) << stack();
    EXPECT_EQ(dir.read("t_all.dtd").rfind("<!-- kel_xml2 3.0 14.11.2023 23:13 -->\n", 0), 0u);
    r.KEL_XML2_MAIN->EXTERNAL_DTD_URI = dtd;
    ASSERT_EQ(kel_xml2_wr(path.c_str(), &r, t_all_desc, KEL_XML2_WR_FL_NS | KEL_XML2_WR_FL_EXTERNAL_DTD, st), 0)
        << stack();
    EXPECT_NE(dir.read("ns.xml").find("<!DOCTYPE t_all:KEL_XML2_MAIN SYSTEM \"" + dtd + "\">"), std::string::npos);
    EXPECT_EQ(std::system(("xmllint --valid --noout " + path).c_str()), 0) << dir.read("ns.xml");

    r.KEL_XML2_MAIN->EXTERNAL_DTD_URI.reset();
    EXPECT_EQ(kel_xml2_wr(path.c_str(), &r, t_all_desc, KEL_XML2_WR_FL_NS | KEL_XML2_WR_FL_EXTERNAL_DTD, st), 1);
    EXPECT_NE(stack().find("flag _EXTERNAL_DTD set but KEL_XML2_MAIN.external_dtd_uri not avail"), std::string::npos);
    t_config c = settings();
    EXPECT_EQ(kel_xml2_wr(path.c_str(), &c, t_config_desc, KEL_XML2_WR_FL_NS | KEL_XML2_WR_FL_NS_DESC, st), 1);
    EXPECT_NE(stack().find("missing NS description"), std::string::npos);
}

} // namespace
