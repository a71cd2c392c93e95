// Tax rates: the lookup gives the rate that applies on the booking date in
// any file order, and a hand-edited file with a broken entry gives a
// message instead of a crash.
#include "datafiles/ov_steuer.h"
#include "support/estack.h"
#include "support/record_equal.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace ov_test;

namespace {

std::string steuer_file(const std::string &entries)
{
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<KEL_XML2_MAIN>\n<STEUER_LIST>\n" + entries +
           "</STEUER_LIST>\n</KEL_XML2_MAIN>\n";
}

std::string rate(const char *from, const char *kz, const char *proz)
{
    // Each rate gets the same DESC, so entries differ only in date, KZ and PROZ.
    return std::string("<STEUERSATZ><VALID_FROM>") + from + "</VALID_FROM><KZ>" + kz + "</KZ><DESC>USt</DESC><PROZ>" +
           proz + "</PROZ></STEUERSATZ>\n";
}

} // namespace

TEST(OvSteuer, LookupGivesTheRateOfTheBookingDateInEitherFileOrder)
{
    const std::string r98 = rate("01.01.1998", "1", "16.00"), r07 = rate("01.01.2007", "1", "19.00"),
                      other = rate("01.01.2005", "2", "7.00");
    struct {
        const char *name;
        std::string entries;
    } files[] = {
        {"date order", r98 + other + r07},
        {"reverse order", r07 + other + r98},
    };
    struct {
        const char *date;
        int kz;
        const char *proz; // NULL: no rate applies
    } cases[] = {
        {"15.03.2006", 1, "16.00"}, {"01.01.2007", 1, "19.00"}, {"31.12.1997", 1, nullptr}, {"31.12.2030", 1, "19.00"},
        {"1.1.2007", 1, "19.00"},   {"01.01.2006", 2, "7.00"},  {"01.01.2006", 3, nullptr},
    };
    for (const auto &f : files) {
        TempDir dir;
        dir.write("steuer.xml", steuer_file(f.entries));
        Stack s;
        auto rates = ov_xml_steuer_read(dir.file("steuer.xml"), s.st);
        ASSERT_TRUE(rates) << s.text();
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(f.name) + " " + c.date + " kz " + std::to_string(c.kz));
            const ov_xml_steuersatz *r = ov_xml_steuersatz_lookup(rates.get(), c.kz, c.date, s.st);
            if (!c.proz) {
                EXPECT_EQ(r, nullptr);
            } else {
                ASSERT_NE(r, nullptr);
                EXPECT_EQ(r->PROZ, c.proz);
            }
            // Finding no rate is not an error: lookups push nothing onto the stack.
            EXPECT_EQ(s.size(), 0) << s.text();
        }
    }
}

TEST(OvSteuer, SameStartDateTakesTheLaterEntry)
{
    TempDir dir;
    // Both entries start on 01.07.2020; the one later in the file must win.
    dir.write("steuer.xml", steuer_file(rate("01.07.2020", "1", "16.00") + rate("01.07.2020", "1", "5.00")));
    Stack s;
    auto rates = ov_xml_steuer_read(dir.file("steuer.xml"), s.st);
    ASSERT_TRUE(rates) << s.text();
    const ov_xml_steuersatz *r = ov_xml_steuersatz_lookup(rates.get(), 1, "01.08.2020", s.st);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->PROZ, "5.00");
}

TEST(OvSteuer, BrokenEntriesAndDatesAreReportedNotAsserted)
{
    struct {
        std::string entries;
        const char *date;
        const char *message;
    } cases[] = {
        {rate("01.01.1998", "1", "16.00") + "<STEUERSATZ><VALID_FROM>01.01.2007</VALID_FROM></STEUERSATZ>\n",
         "01.01.2008", "tax rate #2 without KZ"},
        {"<STEUERSATZ><KZ>1</KZ><PROZ>7.00</PROZ></STEUERSATZ>\n", "01.01.2008", "tax rate #1 without VALID_FROM"},
        {rate("31.02.2007", "1", "19.00"), "01.01.2008", "kel_str2time() fails: "},
        {rate("01.01.2007", "1", "19.00"), "32.01.2008", "kel_str2time() fails: "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entries);
        TempDir dir;
        dir.write("steuer.xml", steuer_file(c.entries));
        Stack s;
        auto rates = ov_xml_steuer_read(dir.file("steuer.xml"), s.st);
        // Reading must succeed despite the broken entry; only the lookup fails, with exactly one
        // message whose prefix is checked through rfind(…, 0) == 0.
        ASSERT_TRUE(rates) << s.text(); // the editor must still be able to open the file
        EXPECT_EQ(ov_xml_steuersatz_lookup(rates.get(), 1, c.date, s.st), nullptr);
        ASSERT_EQ(s.size(), 1);
        EXPECT_EQ(s.top_message().rfind(c.message, 0), 0u) << s.top_message();
    }
}

TEST(OvSteuer, WritesAndReadsBackPlain)
{
    TempDir dir;
    auto rates = ov_xml_steuer_new();
    // The rates are written in reverse date order; the diff after reading back shows the writer
    // and reader keep that order rather than sorting.
    for (auto [from, kz, proz] : {std::tuple{"01.01.2007", "1", "19.00"}, {"01.01.1998", "1", "16.00"}}) {
        auto r = ov_xml_steuersatz_new();
        r->VALID_FROM = from;
        r->KZ = kz;
        r->DESC = "Umsatzsteuer für Waren";
        r->PROZ = proz;
        rates->STEUER_LIST.push_back(std::move(r));
    }
    Stack s;
    ASSERT_EQ(ov_xml_steuer_write(rates.get(), dir.file("steuer.xml"), s.st), 0) << s.text();
    std::string text = dir.read("steuer.xml");
    EXPECT_EQ(text.find("CRYPTINFO"), std::string::npos);
    EXPECT_NE(text.find("<DESC>Umsatzsteuer f\xfcr Waren</DESC>"), std::string::npos); // ISO-8859-1 on disk
    auto back = ov_xml_steuer_read(dir.file("steuer.xml"), s.st);
    ASSERT_TRUE(back) << s.text();
    EXPECT_EQ(record_diff(rates.get(), back.get(), ov_xml_steuer_desc), ""); // file order kept
}
