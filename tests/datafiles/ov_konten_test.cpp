// Chart of accounts and cost centres: the KONTO_NZ default, the lookups,
// the element order of the file and the mandatory keys.
#include "datafiles/ov_konten.h"
#include "datafiles/ov_kostenstellen.h"
#include "datafiles/ov_notes.h"
#include "support/estack.h"
#include "support/keyed_file_check.h"
#include "support/record_equal.h"
#include "support/temp_dir.h"
#include "support/xml_children.h"
#include "support/xml_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

using namespace ov_test;

namespace {

// The XML declaration with ISO-8859-1 encoding, put in front of the hand-written test files.
const std::string DECL = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";

// Wraps the given account items in the root and a KONTEN_LIST element.
std::string konten_file(const std::string &items)
{
    return DECL + "<KEL_XML2_MAIN>\n<KONTEN_LIST>\n" + items + "</KONTEN_LIST>\n</KEL_XML2_MAIN>\n";
}

// A null nz leaves KONTO_NZ unset.
std::unique_ptr<ov_xml_konto> konto(const char *type, const char *nr, const char *nz, const char *desc)
{
    auto k = ov_xml_konto_new();
    k->TYPE = type;
    k->KONTO = nr;
    if (nz)
        k->KONTO_NZ = nz;
    k->DESC = desc;
    return k;
}

} // namespace

TEST(OvKonten, MissingSuffixReadsAsZeroZeroAndIsWrittenBack)
{
    TempDir dir;
    // The first account has no KONTO_NZ; the second gives "07".
    dir.write("konten.xml",
              konten_file("<KONTO><TYPE>Sachkonto</TYPE><KONTO>1200</KONTO><DESC>Bank</DESC></KONTO>\n"
                          "<KONTO><TYPE>Kunde</TYPE><KONTO>4711</KONTO><KONTO_NZ>07</KONTO_NZ></KONTO>\n"));
    Stack s;
    auto chart = ov_xml_konten_read(dir.file("konten.xml"), nullptr, s.st);
    ASSERT_TRUE(chart) << s.text();
    ASSERT_EQ(chart->KONTEN_LIST.size(), 2u);
    // The missing suffix reads as "00", while a given suffix is kept.
    EXPECT_EQ(chart->KONTEN_LIST[0]->KONTO_NZ, "00");
    EXPECT_EQ(chart->KONTEN_LIST[1]->KONTO_NZ, "07");

    // Written back with an empty key, the default "00" appears as a real element right after
    // KONTO.
    ASSERT_EQ(ov_xml_konten_write(chart.get(), dir.file("out.xml"), "", s.st), 0) << s.text();
    EXPECT_EQ(child_names(dir.read("out.xml"), "KONTO"),
              (std::vector<std::string>{"TYPE", "KONTO", "KONTO_NZ", "DESC"}));
    EXPECT_NE(dir.read("out.xml").find("<KONTO_NZ>00</KONTO_NZ>"), std::string::npos);
}

TEST(OvKonten, FindMatchesTypeAndNumberAsInteger)
{
    auto chart = ov_xml_konten_new();
    // "0100" and "100" have the same number under two items of type Kunde, and the lookup below
    // expects the first of them.
    chart->KONTEN_LIST.push_back(konto("Sachkonto", "1200", "00", "Bank"));
    chart->KONTEN_LIST.push_back(konto("Kunde", "0100", "00", "Meier"));
    chart->KONTEN_LIST.push_back(konto("Kunde", "100", "01", "Meier 2"));
    struct {
        const char *type;
        int nr;
        const char *desc; // NULL: not found
    } cases[] = {
        {"Sachkonto", 1200, "Bank"},  {"Kunde", 100, "Meier"}, // "0100" is 100; the first of two wins
        {"Lieferant", 1200, nullptr},                          // the number exists only with another TYPE
        {"sachkonto", 1200, nullptr},                          // TYPE compares exactly
        {"Sachkonto", 1201, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.nr));
        // TYPE must match exactly and the number as an integer. A number known only under another
        // TYPE finds nothing.
        ov_xml_konto *k = ov_xml_konto_find(chart.get(), c.type, c.nr);
        if (!c.desc)
            EXPECT_EQ(k, nullptr);
        else
            ASSERT_TRUE(k && k->DESC == c.desc);
    }
}

TEST(OvKonten, WritesEveryFieldInFileOrderAndReadsItBack)
{
    auto chart = ov_xml_konten_new();
    // DESC holds an ampersand, angle brackets and non-ASCII letters to test escaping and encoding.
    auto k = konto("Lieferant", "7001", "00", "Müller & Söhne <GmbH>");
    k->ATTR = "65";
    k->AB = "-12.50";
    k->UST = "1";
    k->PROP = "S A T";
    k->AUFT = " 001/050 002/050";
    k->ADR = kel_xml2_cel_adr_new();
    k->ADR->NAME = "Müller";
    k->ADR->ORT = "Köln";
    k->BIC = "BICDEFF";
    k->IBAN = "DE02120300000000202051";
    // I_DML_HINT must be written as an attribute of KONTO, not as a child element, as the checks
    // below show.
    k->I_DML_HINT = "upd";
    chart->KONTEN_LIST.push_back(std::move(k));
    auto empty_adr = konto("Sachkonto", "1000", "00", "Kasse");
    empty_adr->ADR = kel_xml2_cel_adr_new(); // no content: not written
    chart->KONTEN_LIST.push_back(std::move(empty_adr));

    TempDir dir;
    Stack s;
    ASSERT_EQ(ov_xml_konten_write(chart.get(), dir.file("konten.xml"), nullptr, s.st), 0) << s.text();
    std::string text = dir.read("konten.xml");
    EXPECT_EQ(child_names(text, "KONTO"), (std::vector<std::string>{"TYPE", "KONTO", "KONTO_NZ", "DESC", "ATTR", "AB",
                                                                    "UST", "PROP", "AUFT", "ADR", "BIC", "IBAN"}));
    EXPECT_NE(text.find("<KONTO I_DML_HINT=\"upd\">"), std::string::npos);
    // The expected bytes are ISO-8859-1 (ü as 0xFC, ö as 0xF6), and the special characters are
    // written as entities.
    EXPECT_NE(text.find("M\xfcller &amp; S\xf6hne &lt;GmbH&gt;"), std::string::npos);

    auto back = ov_xml_konten_read(dir.file("konten.xml"), nullptr, s.st);
    ASSERT_TRUE(back) << s.text();
    EXPECT_EQ(record_diff(chart.get(), back.get(), ov_xml_konten_desc), "");
    // The address without content was not written, so the second account reads back with no ADR.
    EXPECT_FALSE(back->KONTEN_LIST[1]->ADR);
}

TEST(OvKonten, AccountWithoutTypeOrNumberFailsToRead)
{
    struct {
        const char *item;
        const char *missing;
    } cases[] = {
        {"<KONTO><KONTO>1200</KONTO></KONTO>", "TYPE"},
        {"<KONTO><TYPE>Sachkonto</TYPE></KONTO>", "KONTO"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.item);
        TempDir dir;
        dir.write("konten.xml", konten_file(c.item));
        Stack s;
        EXPECT_FALSE(ov_xml_konten_read(dir.file("konten.xml"), nullptr, s.st));
        // A plain chart read that fails reports kel_xml2_parse as the top message. The company
        // file reported kel_xml2_parse_crypt instead.
        EXPECT_EQ(s.top_message(), "kel_xml2_parse() fails");
        EXPECT_NE(s.text().find(std::string("missing mandatory element '") + c.missing + "' in 'KONTO'"),
                  std::string::npos)
            << s.text();
    }
}

TEST(OvKostenstellen, FindIgnoresCaseAndTakesTheLastMatch)
{
    TempDir dir;
    // "00a" and "00A" differ only in case. "001" carries I_DML_HINT written with single quotes.
    dir.write("k.xml", DECL + "<KEL_XML2_MAIN><KOSTENSTELLE_LIST>"
                              "<KOSTENSTELLE><KST>00a</KST><DESC>first</DESC></KOSTENSTELLE>"
                              "<KOSTENSTELLE I_DML_HINT='ins'><KST>001</KST><DESC>Werk</DESC></KOSTENSTELLE>"
                              "<KOSTENSTELLE><KST>00A</KST><DESC>last</DESC></KOSTENSTELLE>"
                              "</KOSTENSTELLE_LIST></KEL_XML2_MAIN>");
    Stack s;
    auto kst = ov_xml_kostenstellen_read(dir.file("k.xml"), "", s.st);
    ASSERT_TRUE(kst) << s.text();
    ASSERT_EQ(kst->KOSTENSTELLE_LIST.size(), 3u); // file order
    EXPECT_EQ(kst->KOSTENSTELLE_LIST[1]->I_DML_HINT, "ins");
    // The lookup ignores case and returns the last match, so the result is "last" and not "first".
    ov_xml_kostenstelle *k = ov_xml_kostenstelle_find(kst.get(), "00a");
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->DESC, "last");
    EXPECT_EQ(ov_xml_kostenstelle_find(kst.get(), "002"), nullptr);

    // Rewriting and reading again must keep all three items, including the hint.
    ASSERT_EQ(ov_xml_kostenstellen_write(kst.get(), dir.file("out.xml"), nullptr, s.st), 0) << s.text();
    auto back = ov_xml_kostenstellen_read(dir.file("out.xml"), nullptr, s.st);
    ASSERT_TRUE(back) << s.text();
    EXPECT_EQ(record_diff(kst.get(), back.get(), ov_xml_kostenstellen_desc), "");
}

TEST(OvKonten, KeyedChartAndCostCentres)
{
    TempDir dir;
    auto chart = ov_xml_konten_new();
    auto k = konto("Kunde", "4711", "00", "Geheimkunde");
    k->ADR = kel_xml2_cel_adr_new();
    k->ADR->ORT = "Köln";
    chart->KONTEN_LIST.push_back(std::move(k));
    chart->KONTEN_LIST.push_back(konto("Sachkonto", "1200", "00", "Bank"));
    {
        SCOPED_TRACE("konten");
        // For charts the expected top message on a refused read is kel_xml2_parse, and the
        // customer description serves as the sample text.
        check_keyed_file<ov_xml_konten>(
            {ov_xml_konten_read, ov_xml_konten_write, ov_xml_konten_desc, "kel_xml2_parse() fails"}, *chart,
            "Geheimkunde", dir);
    }
    auto kst = ov_xml_kostenstellen_new();
    auto k1 = ov_xml_kostenstelle_new();
    k1->KST = "001";
    k1->DESC = "Werkstatt";
    kst->KOSTENSTELLE_LIST.push_back(std::move(k1));
    {
        SCOPED_TRACE("kostenstellen");
        check_keyed_file<ov_xml_kostenstellen>({ov_xml_kostenstellen_read, ov_xml_kostenstellen_write,
                                                ov_xml_kostenstellen_desc, "kel_xml2_parse() fails"},
                                               *kst, "Werkstatt", dir);
    }
}

// Written plain (no company key), accounts, cost centres and notes are the
// user's alone like the encrypted files, whatever the process's umask lets.
TEST(PlainCompanyFiles, AreWrittenForTheUserAlone)
{
    ov_test::TempDir dir;
    ov_test::Stack st;
    // With the umask at 0 the process removes no permission bits, so a mode of 0600 can only come
    // from the writer itself. The old mask is restored at the end.
    const mode_t umaskBefore = ::umask(0);
    struct Case {
        const char *file;
        std::function<int(const std::string &)> write;
    } const cases[] = {
        {"konten.xml",
         [&](const std::string &p) { return ov_xml_konten_write(ov_xml_konten_new().get(), p, nullptr, st.st); }},
        {"kostenstellen.xml",
         [&](const std::string &p) {
             return ov_xml_kostenstellen_write(ov_xml_kostenstellen_new().get(), p, nullptr, st.st);
         }},
        {"notes.xml", [&](const std::string &p) { return ov_xml_notes_write(ov_xml_notes_new().get(), p, st.st); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(c.write(dir.file(c.file)), 0) << st.text();
        // Each of the three plainly written files must end up with mode 0600.
        EXPECT_EQ(ov_test::file_mode(dir.file(c.file)), 0600);
    }
    ::umask(umaskBefore);
}
