// Standard texts: always handed over sorted by text, whatever the file
// says, and a document with an unknown LIST_SORT value is refused.
#include "datafiles/ov_std_text.h"
#include "support/estack.h"
#include "support/keyed_file_check.h"
#include "support/record_equal.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace ov_test;

namespace {

std::string text_file(const std::string &root_attrs)
{
    // The four entries span three journals and are in neither text nor JID order. They include a
    // lower-case text, a Latin-1 Ä and one I_DML_HINT attribute, which the sort test relies on.
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<KEL_XML2_MAIN" + root_attrs +
           "><TEXT_LIST>"
           "<TEXT><JID>Kunden</JID><TEXT>Zahlung</TEXT></TEXT>"
           "<TEXT><JID>1200</JID><TEXT>\xc4nderung</TEXT></TEXT>" // Latin-1 Ä
           "<TEXT><JID>Lieferanten</JID><TEXT>abschlag</TEXT></TEXT>"
           "<TEXT I_DML_HINT='ins'><JID>1200</JID><TEXT>Miete</TEXT></TEXT>"
           "</TEXT_LIST></KEL_XML2_MAIN>\n";
}

std::vector<std::string> texts(const ov_xml_std_text &t)
{
    std::vector<std::string> out;
    for (const auto &x : t.TEXT_LIST)
        out.push_back(*x->TEXT);
    return out;
}

} // namespace

TEST(OvStdText, ComesBackSortedByTextAcrossJournals)
{
    // With no LIST_SORT, "alnum" or "num", the expected result is always sorted by text.
    // "abschlag" comes first and "Änderung" stays among the A words, so the order neither puts
    // capitals first nor puts Ä after Z.
    for (const char *attrs : {"", " LIST_SORT='alnum'", " LIST_SORT='num'"}) {
        SCOPED_TRACE(attrs);
        TempDir dir;
        dir.write("text.xml", text_file(attrs));
        Stack s;
        auto t = ov_xml_std_text_read(dir.file("text.xml"), nullptr, s.st);
        ASSERT_TRUE(t) << s.text();
        EXPECT_EQ(texts(*t), (std::vector<std::string>{"abschlag", "Änderung", "Miete", "Zahlung"}));
        // Miete was last in the file and is at index 2 after sorting; its hint must move with it.
        EXPECT_EQ(t->TEXT_LIST[2]->I_DML_HINT, "ins");
    }
}

TEST(OvStdText, UnknownListSortValueFails)
{
    TempDir dir;
    dir.write("text.xml", text_file(" LIST_SORT='xyz'"));
    Stack s;
    EXPECT_FALSE(ov_xml_std_text_read(dir.file("text.xml"), nullptr, s.st));
    EXPECT_EQ(s.top_message(), "kel_xml2_parse() fails");
    // The expected message is matched byte for byte, including the missing space before
    // "attribute".
    EXPECT_NE(s.text().find("unsupported value for 'list_sort'attribute 'xyz'"), std::string::npos) << s.text();
}

TEST(OvStdText, WritesWithoutListSortAndReadsBack)
{
    TempDir dir;
    dir.write("text.xml", text_file(""));
    Stack s;
    // An empty key string is passed here instead of nullptr, and the file must still read and
    // write plain.
    auto t = ov_xml_std_text_read(dir.file("text.xml"), "", s.st);
    ASSERT_TRUE(t) << s.text();
    ASSERT_EQ(ov_xml_std_text_write(t.get(), dir.file("out.xml"), "", s.st), 0) << s.text();
    EXPECT_EQ(dir.read("out.xml").find("LIST_SORT"), std::string::npos);
    auto back = ov_xml_std_text_read(dir.file("out.xml"), "", s.st);
    ASSERT_TRUE(back) << s.text();
    EXPECT_EQ(record_diff(t.get(), back.get(), ov_xml_std_text_desc), "");
}

TEST(OvStdText, KeyedFileRoundTrips)
{
    TempDir dir;
    dir.write("text.xml", text_file(""));
    Stack s;
    auto t = ov_xml_std_text_read(dir.file("text.xml"), nullptr, s.st);
    ASSERT_TRUE(t) << s.text();
    check_keyed_file<ov_xml_std_text>(
        {ov_xml_std_text_read, ov_xml_std_text_write, ov_xml_std_text_desc, "kel_xml2_parse() fails"}, *t, "Zahlung",
        dir);
}
