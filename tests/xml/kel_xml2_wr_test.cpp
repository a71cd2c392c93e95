// The writer's output, byte for byte where the layout matters, and what a
// failed write leaves behind.
#include "support/io_fault.h"
#include "support/temp_dir.h"
#include "support/xml_records.h"
#include "xml/kel_xml2_parse.h"
#include "xml/kel_xml2_file.h"
#include "xml/kel_xml2_wr.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <iterator>
#include <random>

using namespace ov_test;

namespace {

// A fixed clock makes the CREATED attribute constant, so whole files can be compared byte for
// byte.
std::time_t fixed_clock()
{
    return 1700000000; // 14.11.2023 23:13:20 in Europe/Berlin
}

const char *const XML_DECL = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";
// The root tag is left open so each test can append its root attributes before the closing '>'.
const char *const ROOT = "<KEL_XML2_MAIN KEL_XML_RELEASE=\"3.0\" CREATED=\"14.11.2023 23:13:20\"";

class XmlWr : public testing::Test {
protected:
    void SetUp() override { kel_xml2_wr_set_clock(fixed_clock); }
    // The clock and the flat-item mode are process-wide writer settings, so both are put back here
    // to keep one test from changing the next; the error stack is freed here as well.
    void TearDown() override
    {
        kel_xml2_wr_set_clock(nullptr);
        kel_xml2_wr_set_flat_items(true);
        kel_err_free(st);
    }
    // Joins the error stack with line feeds, or gives an empty text when there is none, for
    // failure output and message searches.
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
        // The expected root below carries USERDATA only, so this value must not show up in the
        // output.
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
    // The error stack is streamed only on failure, to show why the write failed.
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
    // The same path is overwritten, so this read sees the compact write alone.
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
    // The empty config is written first; with no content the root closes on the line after it.
    ASSERT_EQ(kel_xml2_wr(path.c_str(), &c, t_config_desc, 0, st), 0) << stack();
    EXPECT_EQ(dir.read("e.xml"), std::string(XML_DECL) + ROOT + ">\n</KEL_XML2_MAIN>\n");

    // Numbers are always written, also 0; the DML hint makes an address content.
    ASSERT_EQ(kel_xml2_wr(path.c_str(), &r, t_all_desc, 0, st), 0) << stack();
    // Number fields appear with their zero values, the double with six decimals, and both lists
    // keep their tags though none of their items is written; the empty NOTE and ADR do not appear.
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
    // Only the DML hint is set, which turns the otherwise empty address into written content, as
    // an attribute on an empty element.
    r.ADR->i_dml_hint = "del";
    // Items and tags are cleared so the address is the only change in the output.
    r.ITEMS.clear();
    r.TAGS.clear();
    ASSERT_EQ(kel_xml2_wr(path.c_str(), &r, t_all_desc, 0, st), 0) << stack();
    EXPECT_NE(dir.read("e.xml").find("\t<ADR i_dml_hint=\"del\">\n\t</ADR>\n"), std::string::npos);
    // With NO_DML_HINT the attribute is dropped, but the element is still written.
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
    // All five XML special characters are escaped in element text, quote and apostrophe included.
    EXPECT_NE(out.find("<TITLE>a&amp;b&lt;c&gt;d&quot;e&apos;f</TITLE>"), std::string::npos);
    // The UTF-8 input arrives as single ISO-8859-1 bytes; the literal is split so the hex escape
    // does not take in the following 'e'.
    EXPECT_NE(out.find("<NOTE>Gr\xFC\xDF" "e \xC4rger</NOTE>"), std::string::npos);
    // Attributes follow in declared order, escaped like element text, the negative integer as is
    // and the double with six decimals.
    EXPECT_NE(out.find("<ITEM i_dml_hint=\"&lt;&amp;&gt;\" NR=\"-7\" RATE=\"1.500000\">"), std::string::npos);

    // Independent readers agree on the bytes.
    std::string cmd = "xmllint --noout " + path + " && iconv -f ISO-8859-1 -t UTF-8 " + path + " | grep -q 'Grüße Ärger'";
    // xmllint checks that the file is well formed, and iconv with grep checks that its bytes
    // decode to the expected text; both tools must be on PATH.
    EXPECT_EQ(std::system(cmd.c_str()), 0);

    t_all back;
    // Parsing the file back must undo the escaping and the ISO-8859-1 conversion exactly,
    // attributes included.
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
    // The literal is split so no hex escape takes in the letters after it; its 12 bytes hold five
    // control bytes, a tab and a line feed.
    r.TITLE = std::string("a\x01" "b\x08\x0B\x0C\x1F" "c\td\ne", 12);
    r.TAGS = {std::string("x\0y", 3)};
    std::string path = dir.file("ctl.xml");
    ASSERT_EQ(kel_xml2_wr(path.c_str(), &r, t_all_desc, 0, st), 0) << stack();
    EXPECT_EQ(std::system(("xmllint --noout " + path).c_str()), 0);
    t_all back;
    ASSERT_EQ(kel_xml2_parse(path.c_str(), &back, t_all_desc, 0, 0, st), 0) << stack();
    // Each of the five control bytes comes back as one blank, while tab and line feed survive
    // unchanged.
    EXPECT_EQ(back.TITLE, "a b    c\td\ne");
    // A NUL inside a list item is turned into a blank the same way.
    EXPECT_EQ(back.TAGS, (kel_xml2_strlist{"x y"}));
}

TEST_F(XmlWr, FailedWritesLeaveTheOldFileIntact)
{
    std::string path = dir.file("keep.xml");
    // This content must survive every failed write below.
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
    // 5000 bookings give a document large enough for the injected failure to land part way through
    // it.
    for (int i = 0; i < 5000; ++i) {
        big.BUCHUNGEN.push_back(std::make_unique<t_buchung>());
        big.BUCHUNGEN.back()->TEXT = "booking text " + std::to_string(i);
    }
    {
        // The block limits the fault object's lifetime to this one write call.
        IoFault fault("write", 3);
        EXPECT_EQ(kel_xml2_wr(path.c_str(), &big, t_buchungen_desc, 0, st), 1);
    }
    EXPECT_EQ(dir.read("keep.xml"), "old content\n");
    // Besides the old file being unchanged, the directory holds nothing else, so no partial output
    // file stays behind.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"keep.xml"}); // no temporary left
}

TEST_F(XmlWr, DashWritesToStandardOutputAndLeavesItOpen)
{
    t_config c = settings();
    testing::internal::CaptureStdout();
    // "-" names standard output instead of a file.
    int rc = kel_xml2_wr("-", &c, t_config_desc, 0, st);
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(rc, 0) << stack();
    EXPECT_EQ(out.rfind(XML_DECL, 0), 0u);
    EXPECT_NE(out.find("\t<BROWSER>firefox</BROWSER>\n"), std::string::npos);
    // fputs only succeeds if stdout is still usable, so the writer must not have closed it.
    EXPECT_NE(std::fputs("", stdout), EOF); // still open
    // Nothing was created in the test directory.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{});
}

TEST_F(XmlWr, FragmentsAtDepthHonourEmptyFlag)
{
    t_modul m;
    m.ID = "";
    m.FKNS = "000001";
    FILE *fp = std::tmpfile();
    ASSERT_TRUE(fp);
    // A fragment has no declaration and no root; depth 2 indents each element by two tabs, and the
    // EMPTY flag makes the empty ID appear as an open and close pair.
    ASSERT_EQ(kel_xml2_wr_f(fp, &m, t_modul_desc, 2, KEL_XML2_WR_FL_EMPTY, st), 0) << stack();
    std::rewind(fp);
    char buf[256] = {};
    size_t n = std::fread(buf, 1, sizeof buf - 1, fp);
    std::fclose(fp);
    EXPECT_EQ(std::string(buf, n), "\t\t<ID></ID>\n\t\t<FKNS>000001</FKNS>\n");
}

// The items of a list of texts alone (a period's bookings) are made in one
// piece each; the bytes are those of the general path, for random texts
// with entities, control characters, line ends, umlauts, empty and absent
// fields, in compact mode and as a fragment with the empty flag; a
// character outside ISO-8859-1 fails alike. Enciphered with its MAC, such a
// document reads back as the plain one does.
TEST_F(XmlWr, ListsOfTextsAreWrittenAsTheGeneralPathWritesThem)
{
    // Member pointers let each round fill and compare all ten text fields of a booking in one
    // loop.
    static constexpr kel_xml2_str t_buchung::*fields[] = {
        &t_buchung::JID,   &t_buchung::SEQ,   &t_buchung::BID,    &t_buchung::DATUM, &t_buchung::BETRAG,
        &t_buchung::KONTO, &t_buchung::STKZ2, &t_buchung::BELEG,  &t_buchung::TEXT,  &t_buchung::DEL};
    // Pieces cover entities, the three line-end forms, control bytes, multibyte UTF-8 and an empty
    // piece; up to five are joined per field.
    const char *pieces[] = {"a", "Zahlung ", "4711", "&", "<", ">", "\"", "'", "\t", "\n", "\r\n", "\r",
                            "\x01", "\x7f", "\xc3\xbc", "\xc3\x9f", "\xc2\xa0", ""};
    // Three ways of writing the same document, each run once per item mode so the two outputs can
    // be compared.
    struct Writer {
        const char *name;
        std::function<int(const t_buchungen &, const std::string &, kel_el_estack *)> write;
    } writers[] = {
        {"document", [](const t_buchungen &d, const std::string &path, kel_el_estack *st) {
             return kel_xml2_wr(path.c_str(), &d, t_buchungen_desc, 0, st);
         }},
        {"compact", [](const t_buchungen &d, const std::string &path, kel_el_estack *st) {
             return kel_xml2_wr(path.c_str(), &d, t_buchungen_desc, KEL_XML2_WR_FL_COMPACT, st);
         }},
        {"fragment, empty texts too", [](const t_buchungen &d, const std::string &path, kel_el_estack *st) {
             // Depth 1 writes the bookings as a fragment without declaration or root.
             FILE *fp = std::fopen(path.c_str(), "wb");
             const int rc = kel_xml2_wr_f(fp, &d, t_buchungen_desc, 1, KEL_XML2_WR_FL_EMPTY, st);
             std::fclose(fp);
             return rc;
         }},
    };
    // The fixed seed makes every round reproducible.
    std::mt19937 rng(1110);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        t_buchungen doc;
        doc.JID = "01200";
        // 0 to 29 bookings per round, so an empty list is covered too.
        for (int n = static_cast<int>(rng() % 30); n > 0; --n) {
            auto b = std::make_unique<t_buchung>();
            for (auto f : fields) {
                // About one field in three stays absent.
                if (rng() % 3 == 0)
                    continue;
                std::string text;
                for (int k = static_cast<int>(rng() % 6); k > 0; --k)
                    text += pieces[rng() % std::size(pieces)];
                (*b).*f = text;
            }
            doc.BUCHUNGEN.push_back(std::move(b));
        }
        // In rounds 9, 19, 29 and 39, when there is a booking, the last one gets a character
        // outside ISO-8859-1, so both modes must fail with the same message.
        const bool outside = round % 10 == 9 && !doc.BUCHUNGEN.empty();
        if (outside)
            doc.BUCHUNGEN.back()->TEXT = "20 \xe2\x82\xac";
        for (const Writer &w : writers) {
            SCOPED_TRACE(w.name);
            std::string out[2], errors[2];
            int rc[2];
            // Mode 0 is the general path and mode 1 the one-piece path; each writes its own file
            // so both results stay available.
            for (int flat : {0, 1}) {
                kel_xml2_wr_set_flat_items(flat);
                const std::string path = dir.file("flat" + std::to_string(flat) + ".xml");
                rc[flat] = w.write(doc, path, st);
                out[flat] = dir.read("flat" + std::to_string(flat) + ".xml");
                errors[flat] = stack();
                // Cleared so the next run's messages are not mixed with these.
                kel_err_clear(st);
            }
            // Puts back the default that TearDown also restores.
            kel_xml2_wr_set_flat_items(true);
            EXPECT_EQ(rc[1], rc[0]);
            EXPECT_EQ(rc[1], outside ? 1 : 0) << errors[1];
            EXPECT_EQ(errors[1], errors[0]);
            // On mismatch both files are printed, the one-piece output first.
            EXPECT_TRUE(out[1] == out[0]) << out[1] << "\n-- the general path --\n" << out[0];
        }
        // A document that failed to write is not enciphered.
        if (outside)
            continue;
        const std::string plain = dir.file("plain.xml"), sealed = dir.file("sealed.xml");
        const char *key = "000102030405060708090a0b0c0d0e0f";
        ASSERT_EQ(kel_xml2_wr(plain.c_str(), &doc, t_buchungen_desc, 0, st), 0) << stack();
        // With a key, the KEPT flag gives the enciphered form with its MAC; reading both files
        // back and comparing every field shows that deciphering yields the plain values.
        ASSERT_EQ(kel_xml2_write_file(doc, sealed.c_str(), key, t_buchungen_desc, KEL_XML2_WR_FL_KEPT, st), 0)
            << stack();
        // A null key reads the plain file.
        auto a = kel_xml2_read_file<t_buchungen>(plain.c_str(), nullptr, t_buchungen_desc, 0, st);
        auto b = kel_xml2_read_file<t_buchungen>(sealed.c_str(), key, t_buchungen_desc, 0, st);
        ASSERT_TRUE(a && b) << stack();
        ASSERT_EQ(b->BUCHUNGEN.size(), a->BUCHUNGEN.size());
        for (size_t i = 0; i < a->BUCHUNGEN.size(); ++i)
            for (auto f : fields)
                EXPECT_EQ((*b->BUCHUNGEN[i]).*f, (*a->BUCHUNGEN[i]).*f);
    }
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

    // NS with DTD must give a standalone declaration, a prefixed root whose release carries ";NS",
    // and list items prefixed by the list's name with the item type's namespace declared; xmllint
    // then validates against the inline DTD.
    ASSERT_EQ(kel_xml2_wr(path.c_str(), &r, t_all_desc, KEL_XML2_WR_FL_NS | KEL_XML2_WR_FL_DTD, st), 0) << stack();
    std::string out = dir.read("ns.xml");
    EXPECT_NE(out.find("standalone=\"yes\""), std::string::npos);
    EXPECT_NE(out.find("<t_all:KEL_XML2_MAIN KEL_XML_RELEASE=\"3.0;NS\""), std::string::npos);
    EXPECT_NE(out.find("<t_all_ITEM_LIST:ITEM xmlns:t_item=\"urn:kel:xml2\" t_item:i_dml_hint=\"ins\""),
              std::string::npos);
    EXPECT_EQ(std::system(("xmllint --valid --noout " + path).c_str()), 0) << out;

    t_all back; // prefixes are removed on reading
    // Parsing without flags accepts the prefixed file.
    ASSERT_EQ(kel_xml2_parse(path.c_str(), &back, t_all_desc, 0, 0, st), 0) << stack();
    EXPECT_EQ(back.ITEMS[0]->ADR->ORT, "O");
    EXPECT_EQ(back.ITEMS[0]->i_dml_hint, "ins");
    EXPECT_EQ(back.TAGS, r.TAGS);

    // A DTD file of its own, named by the document.
    std::string dtd = dir.file("t_all.dtd");
    // The DTD alone goes to its own file, headed by the writer's release and the fixed clock's
    // time to the minute.
    ASSERT_EQ(kel_xml2_wr_dtd(dtd.c_str(), nullptr, t_all_desc, 1, st), 0) << stack();
    EXPECT_EQ(dir.read("t_all.dtd").rfind("<!-- kel_xml2 3.0 14.11.2023 23:13 -->\n", 0), 0u);
    // The document then names this file in its DOCTYPE, and xmllint validates against it.
    r.KEL_XML2_MAIN->EXTERNAL_DTD_URI = dtd;
    ASSERT_EQ(kel_xml2_wr(path.c_str(), &r, t_all_desc, KEL_XML2_WR_FL_NS | KEL_XML2_WR_FL_EXTERNAL_DTD, st), 0)
        << stack();
    EXPECT_NE(dir.read("ns.xml").find("<!DOCTYPE t_all:KEL_XML2_MAIN SYSTEM \"" + dtd + "\">"), std::string::npos);
    EXPECT_EQ(std::system(("xmllint --valid --noout " + path).c_str()), 0) << dir.read("ns.xml");

    // Without a URI the EXTERNAL_DTD flag is refused with the message below.
    r.KEL_XML2_MAIN->EXTERNAL_DTD_URI.reset();
    EXPECT_EQ(kel_xml2_wr(path.c_str(), &r, t_all_desc, KEL_XML2_WR_FL_NS | KEL_XML2_WR_FL_EXTERNAL_DTD, st), 1);
    EXPECT_NE(stack().find("flag _EXTERNAL_DTD set but KEL_XML2_MAIN.external_dtd_uri not avail"), std::string::npos);
    t_config c = settings();
    // The config record has no namespace description, so NS_DESC fails.
    EXPECT_EQ(kel_xml2_wr(path.c_str(), &c, t_config_desc, KEL_XML2_WR_FL_NS | KEL_XML2_WR_FL_NS_DESC, st), 1);
    EXPECT_NE(stack().find("missing NS description"), std::string::npos);
}

} // namespace
