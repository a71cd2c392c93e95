// Tests of the settings file: round trip in file order, mode 0600 for the
// clear proxy password, an empty file, and the module switch per company.
#include "datafiles/ov_config.h"

#include "support/estack.h"
#include "support/io_fault.h"
#include "support/record_equal.h"
#include "support/temp_dir.h"
#include "support/xml_text.h"

#include <gtest/gtest.h>

namespace {

using ov_test::Stack;
using ov_test::TempDir;

// A null fkns leaves FKNS unset, which the module test treats like the empty text given by
// modul("3", "").
std::unique_ptr<ov_xml_modul> modul(const char *id, const char *fkns)
{
    auto m = ov_xml_modul_new();
    m->ID = id;
    if (fkns)
        m->FKNS = fkns;
    return m;
}

// Sets every field. The password mixes characters that XML must escape, and the second module has
// no FKNS, so the round trip also covers an absent field inside a list item.
std::unique_ptr<ov_xml_config> full_config()
{
    auto c = ov_xml_config_new();
    c->BROWSER = "/usr/bin/firefox";
    c->PDFVIEWER = "evince";
    c->TRANSART = "Direktübertragung";
    c->USRV = "https://rz.example/tz/scripts/ov_transfer.cgi";
    c->USE_PROXY = "1";
    c->PROXY_SERVER = "proxy.local";
    c->PROXY_PORT = "3128";
    c->PROXY_USER = "max";
    c->PROXY_PASSWORD = "geh<e>im&\"'";
    c->FONT_SIZE = "10";
    c->NOTE_SHOW_DONE = "1";
    c->NOTE_ONLY_CURRENT = "1";
    c->NOTE_AUTO_START = "1";
    c->AUTO_UPDATE = "1";
    c->MODULE.push_back(modul("1", "000123000124"));
    c->MODULE.push_back(modul("4", nullptr));
    return c;
}

TEST(OvConfig, RoundTripKeepsEveryFieldInFileOrderWithSecretMode)
{
    TempDir dir;
    std::string path = dir.file("config.xml");
    Stack st;
    auto c = full_config();
    ASSERT_EQ(ov_xml_config_write(c.get(), path, st.st), 0) << st.text();
    // The file holds the proxy password in clear and must have mode 0600, readable and writable by
    // the owner only.
    EXPECT_EQ(ov_test::file_mode(path), 0600);

    auto back = ov_xml_config_read(path, st.st);
    ASSERT_TRUE(back) << st.text();
    EXPECT_EQ(ov_test::record_diff(c.get(), back.get(), ov_xml_config_desc), "");

    // start_tags lists every start tag in document order. Because module 4 has no FKNS, the second
    // MODUL holds only ID.
    std::vector<std::string> want = {"KEL_XML2_MAIN", "BROWSER", "PDFVIEWER", "TRANSART", "USRV",
                                     "USE_PROXY", "PROXY_SERVER", "PROXY_PORT", "PROXY_USER", "PROXY_PASSWORD",
                                     "FONT_SIZE", "NOTE_SHOW_DONE", "NOTE_ONLY_CURRENT", "NOTE_AUTO_START",
                                     "AUTO_UPDATE", "MODULE", "MODUL", "ID", "FKNS", "MODUL", "ID"};
    EXPECT_EQ(ov_test::start_tags(dir.read("config.xml")), want);
}

TEST(OvConfig, EmptyDocumentReadsWithEveryFieldAbsent)
{
    TempDir dir;
    // A root with no children must read as a fresh record. record_diff compares it against
    // ov_xml_config_new() field by field.
    dir.write("config.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<KEL_XML2_MAIN/>\n");
    Stack st;
    auto c = ov_xml_config_read(dir.file("config.xml"), st.st);
    ASSERT_TRUE(c) << st.text();
    EXPECT_EQ(ov_test::record_diff(c.get(), ov_xml_config_new().get(), ov_xml_config_desc), "");
}

TEST(OvConfig, FailuresNameTheCallee)
{
    TempDir dir;
    Stack st;
    // A missing file fails in the parser, and the top of the stack names the failing call.
    EXPECT_FALSE(ov_xml_config_read(dir.file("missing.xml"), st.st));
    EXPECT_EQ(st.top_message(), "kel_xml2_parse() fails");

    // A failed write keeps the old settings.
    std::string path = dir.file("config.xml");
    auto c = full_config();
    ASSERT_EQ(ov_xml_config_write(c.get(), path, st.st), 0);
    std::string before = dir.read("config.xml");
    c->BROWSER = "other";
    {
        // While fault is in scope fsync fails, so the second write must return 1. The braces end
        // the fault before the old content is checked.
        ov_test::IoFault fault("fsync");
        EXPECT_EQ(ov_xml_config_write(c.get(), path, st.st), 1);
    }
    EXPECT_EQ(st.top_message(), "kel_xml2_wr() fails");
    EXPECT_EQ(dir.read("config.xml"), before);
}

TEST(OvConfig, ModuleSwitchPerCompany)
{
    auto c = ov_xml_config_new();
    c->MODULE.push_back(modul("1", "000123000124"));
    c->MODULE.push_back(modul("2", nullptr));
    c->MODULE.push_back(modul("3", ""));
    c->MODULE.push_back(modul("4", "999000123999"));
    // A second item of module 1 with another company list; the cases expect 500 to be enabled
    // through it too.
    c->MODULE.push_back(modul("1", "000500"));
    struct Case {
        // Module number, company number, and the expected result of 1 or 0.
        int modul, fkn, on;
    } cases[] = {
        {1, 123, 1},  {1, 124, 1}, {1, 125, 0}, {1, 500, 1}, // a later item of the same module counts too
        {2, 42, 1},                                          // absent FKNS: every company
        {3, 42, 1},                                          // empty FKNS: every company
        {4, 123, 1},                                         // substring of a longer digit string
        {4, 124, 0},  {5, 123, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << "modul " << k.modul << " fkn " << k.fkn);
        // Module 5 has no item and is off. A null config, or a config without modules, also gives
        // 0.
        EXPECT_EQ(ov_config_modul_enabled(c.get(), k.modul, k.fkn), k.on);
    }
    EXPECT_EQ(ov_config_modul_enabled(nullptr, 1, 123), 0);
    EXPECT_EQ(ov_config_modul_enabled(ov_xml_config_new().get(), 1, 123), 0);
}

} // namespace
