// Tests of the company file: round trip plain and keyed, the file order
// with ADR after KEL_VST, the mandatory FKN and an address without content.
#include "datafiles/ov_firma.h"

#include "support/estack.h"
#include "support/keyed_file_check.h"
#include "support/py_decrypt.h"
#include "xml/kel_xml2_decrypt.h"
#include "support/record_equal.h"
#include "support/temp_dir.h"
#include "support/xml_text.h"

#include <gtest/gtest.h>

namespace {

using ov_test::Stack;
using ov_test::TempDir;

std::unique_ptr<ov_xml_firma> company()
{
    auto rec = ov_xml_firma_new();
    // FIRMA is a nested record that must exist before its fields are set. ADR is a nested address
    // created the same way.
    rec->FIRMA = f_xml_firma_new();
    f_xml_firma &f = *rec->FIRMA;
    f.FKN = "000123";
    f.KPLAN = "SKR03";
    f.GJ = "01-12";
    f.VZ_KUNDE = "4";
    f.VZ_LIEFERANT = "6";
    f.FA_NR = "1116";
    f.FA_STNR = "27/123/45678";
    f.KEL_VST = "100";
    f.ADR = kel_xml2_cel_adr_new();
    f.ADR->NAME = "Müller & Söhne";
    f.ADR->ORT = "Köln";
    return rec;
}

// The start tags expected in the plain text, with ADR and its children after KEL_VST.
const std::vector<std::string> FILE_ORDER = {"KEL_XML2_MAIN", "FIRMA",   "FKN",     "KPLAN",   "GJ",  "VZ_KUNDE",
                                             "VZ_LIEFERANT",  "FA_NR",   "FA_STNR", "KEL_VST", "ADR", "NAME",
                                             "ORT"};

TEST(OvFirma, PlainRoundTripInFileOrder)
{
    TempDir dir;
    std::string path = dir.file("firma.xml");
    Stack st;
    auto rec = company();
    // Written with a null key and read with an empty one; both must mean plain for the round trip
    // to succeed.
    ASSERT_EQ(ov_xml_firma_write(rec.get(), path, nullptr, st.st), 0) << st.text();
    auto back = ov_xml_firma_read(path, "", st.st);
    ASSERT_TRUE(back) << st.text();
    EXPECT_EQ(ov_test::record_diff(rec.get(), back.get(), ov_xml_firma_desc), "");
    EXPECT_EQ(ov_test::start_tags(dir.read("firma.xml")), FILE_ORDER);
}

TEST(OvFirma, KeyedRoundTripHidesTheContent)
{
    TempDir dir;
    auto rec = company();
    // check_keyed_file returns the path of the keyed file it wrote. The write goes through a
    // lambda so the helper receives a callable of exactly the form (record, path, key, stack).
    // "27/123/45678" is the sample text from the record.
    std::string path = ov_test::check_keyed_file<ov_xml_firma>(
        {ov_xml_firma_read,
         [](const ov_xml_firma *r, const std::string &p, const char *key, kel_el_estack *st) {
             return ov_xml_firma_write(r, p, key, st);
         },
         ov_xml_firma_desc, "kel_xml2_parse_crypt() fails"},
        *rec,
        "27/123/45678", dir);
    EXPECT_EQ(ov_test::file_mode(path), 0600);
    int rc = -1;
    // py_decrypt returns the decrypted text and sets rc, which starts at -1 so that a missing code
    // fails. The decrypted tags must follow the plain file order.
    std::string plain = ov_test::py_decrypt(path, ov_test::DATA_KEY, &rc);
    ASSERT_EQ(rc, 0) << plain;
    EXPECT_EQ(ov_test::start_tags(plain), FILE_ORDER);
}

TEST(OvFirma, PlainRewriteOfTheKeyedFileIsWellFormed)
{
    TempDir dir;
    Stack st;
    auto rec = company();
    ASSERT_EQ(ov_xml_firma_write(rec.get(), dir.file("firma.xml"), ov_test::DATA_KEY, st.st), 0) << st.text();
    // Writes a plain copy to plain.xml. That copy must carry no CRYPTINFO, pass xmllint, and read
    // back with a null key to the same record.
    ASSERT_EQ(kel_xml2_decrypt(dir.file("firma.xml").c_str(), dir.file("plain.xml").c_str(), ov_test::DATA_KEY, 1, nullptr, 0,
                               st.st),
              0)
        << st.text();
    std::string plain = dir.read("plain.xml");
    EXPECT_EQ(plain.find("CRYPTINFO"), std::string::npos) << plain;
    EXPECT_EQ(ov_test::start_tags(plain), FILE_ORDER);
    int rc = -1;
    // The path is shell-quoted, and stderr is merged so that xmllint's complaint shows in the
    // failure output.
    std::string out = ov_test::shell_out("xmllint --noout " + ov_test::shell_quote(dir.file("plain.xml")) + " 2>&1",
                                         &rc);
    EXPECT_EQ(rc, 0) << out << plain;
    auto back = ov_xml_firma_read(dir.file("plain.xml"), nullptr, st.st);
    ASSERT_TRUE(back) << st.text();
    EXPECT_EQ(ov_test::record_diff(rec.get(), back.get(), ov_xml_firma_desc), "");
}

TEST(OvFirma, AddressWithoutContentIsNotWritten)
{
    TempDir dir;
    Stack st;
    auto rec = company();
    // A fresh address whose only field is an empty NAME has no content, so not even the ADR tag
    // may appear.
    rec->FIRMA->ADR = kel_xml2_cel_adr_new();
    rec->FIRMA->ADR->NAME = "";
    ASSERT_EQ(ov_xml_firma_write(rec.get(), dir.file("firma.xml"), nullptr, st.st), 0) << st.text();
    EXPECT_EQ(dir.read("firma.xml").find("ADR"), std::string::npos);
}

TEST(OvFirma, MissingFknNamesElementAndEnclosing)
{
    TempDir dir;
    // A FIRMA element without FKN. The read must fail, and the stack must name both the missing
    // element and its parent.
    dir.write("firma.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                           "<KEL_XML2_MAIN>\n\t<FIRMA>\n\t\t<KPLAN>SKR03</KPLAN>\n\t</FIRMA>\n</KEL_XML2_MAIN>\n");
    Stack st;
    EXPECT_FALSE(ov_xml_firma_read(dir.file("firma.xml"), nullptr, st.st));
    EXPECT_NE(st.text().find("missing mandatory element 'FKN' in 'FIRMA'"), std::string::npos) << st.text();
    // Even for this plain file the top message names the key-aware parser.
    EXPECT_EQ(st.top_message(), "kel_xml2_parse_crypt() fails");
}

} // namespace
