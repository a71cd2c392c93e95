// The parser against hand-written documents: where elements go, what it
// refuses and with which message, and the inputs that used to overflow.
#include "support/temp_dir.h"
#include "support/xml_records.h"
#include "xml/kel_xml2_parse.h"

#include <gtest/gtest.h>

using namespace ov_test;

namespace {

const std::string DECL = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";

// The fixture owns one error stack, shared by all parses of a test and freed in TearDown; tests
// clear it between checks so messages do not pile up.
class XmlParse : public testing::Test {
protected:
    void TearDown() override { kel_err_free(st); }

    // Parses body (placed inside the document element) into r.
    int parse(const std::string &body, unsigned flags = 0, const std::string &root_attrs = "")
    {
        doc = DECL + "<KEL_XML2_MAIN" + root_attrs + ">\n" + body + "</KEL_XML2_MAIN>\n";
        // Resetting r makes each parse start from an empty record.
        r = t_all();
        return kel_xml2_parse_buf(doc.data(), doc.size(), &r, t_all_desc, flags, 0, st);
    }
    // Joins every message on the stack with newlines and yields "" when there are none; used as
    // failure output.
    std::string stack() { return kel_err_format(st, "\n").value_or(""); }
    bool stack_has(const std::string &text) { return stack().find(text) != std::string::npos; }

    std::string doc;
    t_all r;
    kel_el_estack *st = kel_err_new();
};

TEST_F(XmlParse, StoresEveryElementType)
{
    // Element names match regardless of case (note fills NOTE), and the x: prefix on NR is
    // dropped. Attributes missing from the tables, such as other and unknown, are ignored.
    ASSERT_EQ(parse("<TITLE>Ti</TITLE><note>n</note><AMOUNT>12.5x</AMOUNT><COUNT>-3</COUNT>"
                    "<BIG>9000000000</BIG>"
                    "<ADR i_dml_hint='upd'><NAME>N</NAME></ADR>"
                    "<ITEM_LIST><ITEM x:NR='7' rate='2.25' other='ignored'><KEY>1</KEY><ADR><ORT>O</ORT></ADR></ITEM>"
                    "<ITEM><KEY>2</KEY></ITEM></ITEM_LIST>"
                    "<TAG_LIST><TAG>b</TAG><TAG>a</TAG></TAG_LIST>",
                    0, " TYPE='t' USERDATA='u' unknown='x'"),
              0)
        << stack();
    EXPECT_EQ(r.TITLE, "Ti");
    EXPECT_EQ(r.NOTE, "n");
    // The number stops at the first non-numeric character, so "12.5x" reads as 12.5.
    EXPECT_EQ(r.AMOUNT, 12.5);
    EXPECT_EQ(r.COUNT, -3);
    EXPECT_EQ(r.BIG, 9000000000LL);
    ASSERT_TRUE(r.ADR);
    EXPECT_EQ(r.ADR->NAME, "N");
    EXPECT_EQ(r.ADR->i_dml_hint, "upd");
    ASSERT_EQ(r.ITEMS.size(), 2u);
    EXPECT_EQ(r.ITEMS[0]->NR, 7);
    EXPECT_EQ(r.ITEMS[0]->RATE, 2.25);
    ASSERT_TRUE(r.ITEMS[0]->ADR);
    EXPECT_EQ(r.ITEMS[0]->ADR->ORT, "O");
    EXPECT_EQ(r.TAGS, (kel_xml2_strlist{"b", "a"})); // file order without LIST_SORT
    ASSERT_TRUE(r.KEL_XML2_MAIN);
    EXPECT_EQ(r.KEL_XML2_MAIN->TYPE, "t");
    EXPECT_EQ(r.KEL_XML2_MAIN->USERDATA, "u");
}

// The document element is found without regard to case or namespace prefix. Any other root, a
// nested KEL_XML2_MAIN, an empty body or a cut-off document each fail with their own message.
TEST_F(XmlParse, DocumentElementCaseAndPrefix)
{
    struct {
        std::string root;
        int rc;
        const char *msg;
    } cases[] = {
        {"<kel_xml2_main><TITLE>t</TITLE></kel_xml2_main>", 0, nullptr},
        {"<p:KEL_XML2_MAIN xmlns:p='urn:x'><p:TITLE>t</p:TITLE></p:KEL_XML2_MAIN>", 0, nullptr},
        {"\n\n<OTHER><TITLE>t</TITLE></OTHER>", 1, "enclosing element must be KEL_XML2_MAIN (found 'OTHER' at line #4)"},
        {"<KEL_XML2_MAIN><TITLE>t</TITLE><ADR><KEL_XML2_MAIN/></ADR></KEL_XML2_MAIN>", 1,
         "'KEL_XML2_MAIN' only allowed as a wrapper (found at line #2)"},
        {"", 1, "no element found at line 2"},
        {"<KEL_XML2_MAIN><TITLE>t</TITLE>", 1, "no element found"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.root);
        kel_err_clear(st);
        t_all a;
        std::string d = DECL + c.root;
        EXPECT_EQ(kel_xml2_parse_buf(d.data(), d.size(), &a, t_all_desc, 0, 0, st), c.rc);
        if (c.msg)
            EXPECT_TRUE(stack_has(c.msg)) << stack();
        else
            EXPECT_EQ(a.TITLE, "t");
    }
}

TEST_F(XmlParse, UnknownElementsFailOrAreSkippedWhole)
{
    const std::string body = "<TITLE>t</TITLE>\n<FUTURE><NOTE>inner</NOTE><ITEM_LIST/></FUTURE><NOTE>outer</NOTE>";
    // Without the flag an unknown element fails, naming the tag, its line and the path of its
    // parents.
    EXPECT_EQ(parse(body), 1);
    EXPECT_TRUE(stack_has("undefined element tag 'FUTURE'; line #4; path: 'KEL_XML2_MAIN'")) << stack();

    kel_err_clear(st);
    // With KEL_XML2_PARSE_FL_IGN_UNKNOWN, FUTURE is skipped with all its content. Its inner NOTE
    // never sets the field, so the later NOTE does not count as a repeat.
    ASSERT_EQ(parse(body, KEL_XML2_PARSE_FL_IGN_UNKNOWN), 0) << stack();
    EXPECT_EQ(r.NOTE, "outer"); // the known name inside FUTURE was skipped with it

    kel_err_clear(st);
    // Inside a list item the path shows the list name and then the item tag.
    EXPECT_EQ(parse("<TITLE>t</TITLE><ITEM_LIST><ITEM><KEY>1</KEY><ZZ/></ITEM></ITEM_LIST>"), 1);
    EXPECT_TRUE(stack_has("path: 'KEL_XML2_MAIN>ITEM_LIST:ITEM>ITEM'")) << stack();
    kel_err_clear(st);
    // A list wrapper accepts only its member tag.
    EXPECT_EQ(parse("<TITLE>t</TITLE><ITEM_LIST><OTHER/></ITEM_LIST>"), 1);
    EXPECT_TRUE(stack_has("invalid list member 'OTHER' for list 'ITEM_LIST:ITEM'")) << stack();
    kel_err_clear(st);
    EXPECT_EQ(parse("<TITLE>t<NOTE>x</NOTE></TITLE>"), 1); // text elements hold text only
    kel_err_clear(st);
    EXPECT_EQ(parse("<TITLE>t<NOTE>x</NOTE></TITLE>", KEL_XML2_PARSE_FL_IGN_UNKNOWN), 0) << stack();
    EXPECT_EQ(r.TITLE, "t");
    EXPECT_FALSE(r.NOTE);
}

// Texts and sub-records may appear once, but an empty text leaves the field absent, so a later
// element may still set it. Numbers overwrite, so the last value wins.
TEST_F(XmlParse, RepeatedElements)
{
    struct {
        std::string body;
        int rc;
        const char *msg;
    } cases[] = {
        {"<TITLE>a</TITLE><TITLE>b</TITLE>", 1, "element 'TITLE' already set; line #3"},
        {"<TITLE>a</TITLE><ADR/><ADR/>", 1, "element 'ADR' already set"},
        {"<TITLE></TITLE><TITLE>b</TITLE>", 0, nullptr},          // empty leaves NULL
        {"<TITLE>b</TITLE><COUNT>1</COUNT><COUNT>2</COUNT>", 0, nullptr}, // numbers overwrite
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.body);
        kel_err_clear(st);
        EXPECT_EQ(parse(c.body), c.rc);
        if (c.msg)
            EXPECT_TRUE(stack_has(c.msg)) << stack();
        else
            EXPECT_EQ(r.TITLE, "b");
    }
    // r still holds the last case, whose second COUNT overwrote the first.
    EXPECT_EQ(r.COUNT, 2);

    // A second wrapper of the same list replaces the first list.
    ASSERT_EQ(parse("<TITLE>t</TITLE><TAG_LIST><TAG>1</TAG></TAG_LIST><TAG_LIST><TAG>2</TAG></TAG_LIST>"
                    "<ITEM_LIST><ITEM><KEY>1</KEY></ITEM></ITEM_LIST><ITEM_LIST><ITEM><KEY>2</KEY></ITEM></ITEM_LIST>"),
              0)
        << stack();
    // A second wrapper of the same list replaces the first list rather than appending to it.
    EXPECT_EQ(r.TAGS, (kel_xml2_strlist{"2"}));
    ASSERT_EQ(r.ITEMS.size(), 1u);
    EXPECT_EQ(r.ITEMS[0]->KEY, "2");
}

TEST_F(XmlParse, MandatoryMessageNamesElementAndParent)
{
    EXPECT_EQ(parse("<NOTE>n</NOTE>\n"), 1);
    EXPECT_TRUE(stack_has("missing mandatory element 'TITLE' in 'KEL_XML2_MAIN'; near line #4; path: ''")) << stack();
    kel_err_clear(st);
    EXPECT_EQ(parse("<TITLE>t</TITLE><ITEM_LIST><ITEM><NAME>x</NAME></ITEM></ITEM_LIST>"), 1);
    EXPECT_TRUE(stack_has("missing mandatory element 'KEY' in 'ITEM'; near line #3; path: 'KEL_XML2_MAIN>ITEM_LIST:ITEM'"))
        << stack();
    kel_err_clear(st);
    // KEL_XML2_PARSE_FL_NO_MANDATORY skips the mandatory check.
    EXPECT_EQ(parse("<NOTE>n</NOTE>", KEL_XML2_PARSE_FL_NO_MANDATORY), 0) << stack();
}

TEST_F(XmlParse, CharactersOutsideLatin1FailNamingElementAndLine)
{
    // &#8364; lies above 255, so it cannot be stored as Latin-1; in element text the message names
    // the element and its line.
    EXPECT_EQ(parse("<TITLE>t</TITLE>\n<NOTE>10 &#8364;</NOTE>"), 1);
    EXPECT_TRUE(stack_has("kel_xml_utf8_2_iso8859() fails; element 'NOTE'; line #4")) << stack();
    kel_err_clear(st);
    // In an attribute value the same character fails with a different message.
    EXPECT_EQ(parse("<TITLE>t</TITLE>", 0, " USERDATA='&#8364;'"), 1);
    EXPECT_TRUE(stack_has("I_kel_xml2_utf8_2_iso8859() fails")) << stack();
    kel_err_clear(st);
    // Character references up to 255 and a raw Latin-1 byte are all accepted as characters.
    ASSERT_EQ(parse("<TITLE>&#255;&#228;\xE4</TITLE>"), 0) << stack();
    EXPECT_EQ(r.TITLE, "ÿää");
}

TEST_F(XmlParse, LfAndCrLfFilesReadTheSame)
{
    TempDir dir;
    // Line breaks appear inside an attribute value and inside text, so the CRLF copy tests both
    // places.
    std::string lf = DECL + "<KEL_XML2_MAIN USERDATA='a\nb'>\n\t<TITLE>x\ny</TITLE>\n\t<TAG_LIST>\n\t\t<TAG>t</TAG>\n"
                            "\t</TAG_LIST>\n</KEL_XML2_MAIN>\n";
    std::string crlf;
    for (char ch : lf)
        crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    dir.write("lf.xml", lf);
    dir.write("crlf.xml", crlf);
    t_all a, b;
    ASSERT_EQ(kel_xml2_parse(dir.file("lf.xml").c_str(), &a, t_all_desc, 0, 0, st), 0) << stack();
    ASSERT_EQ(kel_xml2_parse(dir.file("crlf.xml").c_str(), &b, t_all_desc, 0, 0, st), 0) << stack();
    EXPECT_EQ(a.TITLE, "x\ny");
    EXPECT_EQ(b.TITLE, a.TITLE);
    EXPECT_EQ(b.TAGS, a.TAGS);
    EXPECT_EQ(b.KEL_XML2_MAIN->USERDATA, a.KEL_XML2_MAIN->USERDATA);
}

TEST_F(XmlParse, ListSortOnlyWithTheFlag)
{
    // Keys 10, 9 and 10 with names b, c and a make the sort mode visible in the order of names.
    const std::string body = "<TITLE>t</TITLE><ITEM_LIST><ITEM><KEY>10</KEY><NAME>b</NAME></ITEM>"
                             "<ITEM><KEY>9</KEY><NAME>c</NAME></ITEM><ITEM><KEY>10</KEY><NAME>a</NAME></ITEM></ITEM_LIST>"
                             "<TAG_LIST><TAG>b</TAG><TAG>a</TAG></TAG_LIST>";
    auto keys = [&] {
        std::string s;
        for (auto &i : r.ITEMS)
            s += *i->NAME;
        return s;
    };
    // Lists are sorted only when the root has LIST_SORT and the flag is passed. In "num" mode
    // equal keys keep file order (b before a); in "alnum" mode "10" sorts before "9" and NAME
    // orders the two "10" items.
    struct {
        std::string attrs;
        unsigned flags;
        std::string order;
        kel_xml2_strlist tags;
    } cases[] = {
        {" LIST_SORT='num'", 0, "bca", {"b", "a"}},
        {"", KEL_XML2_PARSE_FL_LIST_SORT, "bca", {"b", "a"}},
        {" LIST_SORT='num'", KEL_XML2_PARSE_FL_LIST_SORT, "cba", {"a", "b"}}, // 9 < 10, equal keys stay
        {" LIST_SORT='alnum'", KEL_XML2_PARSE_FL_LIST_SORT, "abc", {"a", "b"}}, // "10" < "9" as text
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.attrs + std::to_string(c.flags));
        ASSERT_EQ(parse(body, c.flags, c.attrs), 0) << stack();
        EXPECT_EQ(keys(), c.order);
        EXPECT_EQ(r.TAGS, c.tags);
    }
    // An unknown LIST_SORT value fails only when the flag asks for sorting.
    EXPECT_EQ(parse(body, KEL_XML2_PARSE_FL_LIST_SORT, " LIST_SORT='date'"), 1);
    EXPECT_TRUE(stack_has("unsupported value for 'list_sort'attribute 'date'")) << stack();
}

TEST_F(XmlParse, LongAttributesDeepNestingAndTrimming)
{
    // 100 KiB attribute values with a Latin-1 byte at position 5000 test long attributes and
    // character handling in the middle of a value.
    std::string big(100 * 1024, 'x');
    big[5000] = '\xE4'; // a Latin-1 umlaut inside
    std::string deep;
    // 5000 nested unknown elements, all skipped under KEL_XML2_PARSE_FL_IGN_UNKNOWN.
    for (int i = 0; i < 5000; ++i)
        deep += "<X a='" + std::to_string(i) + "'>";
    for (int i = 0; i < 5000; ++i)
        deep += "</X>";
    ASSERT_EQ(parse("<TITLE>t  \n</TITLE><ITEM_LIST><ITEM i_dml_hint='" + big + "'><KEY>1</KEY></ITEM></ITEM_LIST>" +
                        deep,
                    KEL_XML2_PARSE_FL_IGN_UNKNOWN | KEL_XML2_PARSE_FL_RTRIM, " USERDATA='" + big + "'"),
              0)
        << stack();
    // KEL_XML2_PARSE_FL_RTRIM strips the trailing spaces and newline from "t  \n".
    EXPECT_EQ(r.TITLE, "t");
    // The expected value replaces the single byte at 5000 with the literal "ä".
    std::string utf8 = big.substr(0, 5000) + "ä" + big.substr(5001);
    EXPECT_EQ(r.KEL_XML2_MAIN->USERDATA, utf8);
    EXPECT_EQ(r.ITEMS[0]->i_dml_hint, utf8);
}

TEST_F(XmlParse, NeverLoadsExternalEntities)
{
    TempDir dir;
    dir.write("secret.txt", "SECRET");
    // Both a general and a parameter entity point at a local file, and the test only checks that
    // its text never reaches TITLE; the return code of this parse is not checked.
    std::string d = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<!DOCTYPE KEL_XML2_MAIN [\n"
                    "<!ENTITY ext SYSTEM \"file://" + dir.file("secret.txt") + "\">\n"
                    "<!ENTITY % pe SYSTEM \"file://" + dir.file("secret.txt") + "\">\n%pe;\n]>\n"
                    "<KEL_XML2_MAIN><TITLE>a&ext;b</TITLE></KEL_XML2_MAIN>\n";
    t_all a;
    kel_xml2_parse_buf(d.data(), d.size(), &a, t_all_desc, 0, 0, st);
    EXPECT_EQ(a.TITLE.value_or("").find("SECRET"), std::string::npos);

    // a holds 16 characters and each entity from b to k holds ten references to the one before, so
    // &k; would expand to 16 × 10^10 characters; the parse must fail instead.
    std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE KEL_XML2_MAIN [\n<!ENTITY a \"aaaaaaaaaaaaaaaa\">\n";
    for (char e = 'b'; e <= 'k'; ++e) {
        std::string refs;
        for (int i = 0; i < 10; ++i)
            refs += std::string("&") + static_cast<char>(e - 1) + ";";
        laughs += std::string("<!ENTITY ") + e + " \"" + refs + "\">\n";
    }
    laughs += "]>\n<KEL_XML2_MAIN><TITLE>&k;</TITLE></KEL_XML2_MAIN>\n";
    t_all b;
    EXPECT_EQ(kel_xml2_parse_buf(laughs.data(), laughs.size(), &b, t_all_desc, 0, 0, st), 1);
}

} // namespace
