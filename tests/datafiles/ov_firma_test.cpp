// Tests of the company file: round trip plain and keyed, the file order
// with ADR after KEL_VST, the mandatory FKN and an address without content.
#include "datafiles/ov_firma.h"

#include "support/estack.h"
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

TEST(OvFirma, PlainRoundTripInFileOrder)
{
    TempDir dir;
    std::string path = dir.file("firma.xml");
    Stack st;
    auto rec = company();
    ASSERT_EQ(ov_xml_firma_write(rec.get(), path, nullptr, st.st), 0) << st.text();
    auto back = ov_xml_firma_read(path, "", st.st);
    ASSERT_TRUE(back) << st.text();
    EXPECT_EQ(ov_test::record_diff(rec.get(), back.get(), ov_xml_firma_desc), "");
    std::vector<std::string> want = {"KEL_XML2_MAIN", "FIRMA",   "FKN",     "KPLAN", "GJ",   "VZ_KUNDE",
                                     "VZ_LIEFERANT",  "FA_NR",   "FA_STNR", "KEL_VST", "ADR", "NAME",
                                     "ORT"};
    EXPECT_EQ(ov_test::start_tags(dir.read("firma.xml")), want);
}

TEST(OvFirma, AddressWithoutContentIsNotWritten)
{
    TempDir dir;
    Stack st;
    auto rec = company();
    rec->FIRMA->ADR = kel_xml2_cel_adr_new();
    rec->FIRMA->ADR->NAME = "";
    ASSERT_EQ(ov_xml_firma_write(rec.get(), dir.file("firma.xml"), nullptr, st.st), 0) << st.text();
    EXPECT_EQ(dir.read("firma.xml").find("ADR"), std::string::npos);
}

TEST(OvFirma, MissingFknNamesElementAndEnclosing)
{
    TempDir dir;
    dir.write("firma.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                           "<KEL_XML2_MAIN>\n\t<FIRMA>\n\t\t<KPLAN>SKR03</KPLAN>\n\t</FIRMA>\n</KEL_XML2_MAIN>\n");
    Stack st;
    EXPECT_FALSE(ov_xml_firma_read(dir.file("firma.xml"), nullptr, st.st));
    EXPECT_NE(st.text().find("missing mandatory element 'FKN' in 'FIRMA'"), std::string::npos) << st.text();
    EXPECT_EQ(st.top_message(), "kel_xml2_parse_crypt() fails");
}

} // namespace
