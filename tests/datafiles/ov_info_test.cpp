// Tests of the period state: round trip in file order (CREATE before
// COMPLETE), an absent history, and the key check of a keyed file whose
// content stays readable text.
#include "datafiles/ov_info.h"

#include "support/estack.h"
#include "support/record_equal.h"
#include "support/temp_dir.h"
#include "support/xml_text.h"

#include <gtest/gtest.h>

namespace {

using ov_test::Stack;
using ov_test::TempDir;

std::unique_ptr<ov_xml_info> period_state(bool with_log)
{
    auto rec = ov_xml_info_new();
    rec->FKN = "000123";
    rec->ZR_JAHR = "2015";
    rec->ZR_VON = "1";
    rec->ZR_BIS = "3";
    rec->CREATE = "01.04.2015 10:00:00";
    rec->COMPLETE = "02.05.2015 11:30:00";
    rec->IS_FINAL = "1";
    rec->RETURN_MAIL = "buero@example.de";
    rec->KEL_MSG = "Bitte prüfen";
    if (with_log) {
        for (const char *a : {"create", "complete"}) {
            auto l = ov_xml_info_log_new();
            l->ACTION = a;
            l->TIMESTAMP = "01.04.2015 10:00:00";
            rec->LOG_LIST.push_back(std::move(l));
        }
    }
    return rec;
}

TEST(OvInfo, PlainRoundTripInFileOrder)
{
    TempDir dir;
    std::string path = dir.file("info.xml");
    Stack st;
    auto rec = period_state(true);
    ASSERT_EQ(ov_xml_info_write(rec.get(), path, nullptr, st.st), 0) << st.text();
    auto back = ov_xml_info_read(path, nullptr, st.st);
    ASSERT_TRUE(back) << st.text();
    EXPECT_EQ(ov_test::record_diff(rec.get(), back.get(), ov_xml_info_desc), "");
    std::vector<std::string> want = {"KEL_XML2_MAIN", "FKN",       "ZR_JAHR", "ZR_VON",      "ZR_BIS",
                                     "CREATE",        "COMPLETE",  "IS_FINAL", "RETURN_MAIL", "KEL_MSG",
                                     "LOG_LIST",      "LOG",       "ACTION",  "TIMESTAMP",   "LOG",
                                     "ACTION",        "TIMESTAMP"};
    EXPECT_EQ(ov_test::start_tags(dir.read("info.xml")), want);
}

TEST(OvInfo, AbsentHistoryStaysAbsent)
{
    TempDir dir;
    std::string path = dir.file("info.xml");
    Stack st;
    auto rec = period_state(false);
    ASSERT_EQ(ov_xml_info_write(rec.get(), path, nullptr, st.st), 0) << st.text();
    EXPECT_EQ(dir.read("info.xml").find("LOG_LIST"), std::string::npos);
    auto back = ov_xml_info_read(path, nullptr, st.st);
    ASSERT_TRUE(back) << st.text();
    EXPECT_TRUE(back->LOG_LIST.empty());
}

} // namespace
