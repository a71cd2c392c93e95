// One keyring entry per company number, and the side file that keeps the
// entries taken out.
#include "app/kelq_ov_keyring.h"

#include "support/estack.h"
#include "support/io_fault.h"
#include "support/ov_data_dir_builder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Builds a keyring whose FIRMA_LIST holds one entry per pair, in the given order, with the first
// string as FKN and the second as DATA_KEY. For example, {{"123", "a"}} gives one entry with FKN
// "123" and DATA_KEY "a".
std::unique_ptr<ov_xml_keyring> ring(std::initializer_list<std::pair<const char *, const char *>> entries)
{
    auto r = ov_xml_keyring_new();
    for (auto [fkn, key] : entries) {
        auto f = ov_xml_key_firma_new();
        f->FKN = fkn;
        f->DATA_KEY = key;
        r->FIRMA_LIST.push_back(std::move(f));
    }
    return r;
}

// Flattens a list into "FKN=DATA_KEY " pieces, each followed by a space, so an empty list gives ""
// and a comparison also checks order. Both fields are dereferenced, so every entry must have them
// set.
std::string keys(const kel_xml2_list<ov_xml_key_firma> &list)
{
    std::string out;
    for (const auto &f : list)
        out += *f->FKN + "=" + *f->DATA_KEY + " ";
    return out;
}

// Company numbers match by value, not text, so "7", "07" and "007" are one company. Where several
// entries share a number, the one whose key opens the company file stays; if none opens it, the
// first stays. In the numeric case the kept 000123=b comes before 004711=c, so the survivor takes
// the place of the first entry with its number.
TEST(OvKeyring, DedupeKeepsOneEntryPerCompanyNumber)
{
    struct Case {
        const char *what;
        std::initializer_list<std::pair<const char *, const char *>> in;
        const char *opens; // the key that opens the company file, "" none
        const char *kept;
        const char *dropped;
    } cases[] = {
        {"no duplicates", {{"000123", "a"}, {"004711", "b"}}, "", "000123=a 004711=b ", ""},
        {"same text twice, first stays", {{"000123", "a"}, {"000123", "b"}}, "", "000123=a ", "000123=b "},
        {"numeric match, the opening key stays",
         {{"123", "a"}, {"004711", "c"}, {"000123", "b"}},
         "b",
         "000123=b 004711=c ",
         "123=a "},
        {"none opens: the first stays", {{"123", "a"}, {"000123", "b"}}, "x", "123=a ", "000123=b "},
        {"three of one number", {{"7", "a"}, {"07", "b"}, {"007", "c"}}, "c", "007=c ", "7=a 07=b "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto r = ring(c.in);
        // An entry "opens" the company file when its DATA_KEY equals c.opens. "" and "x" match no
        // key here, so those rows test the fall-back to the first entry.
        auto dropped = kelq_ov_keyringDedupe(
            *r, [&](const ov_xml_key_firma &f) { return *f.DATA_KEY == c.opens; });
        EXPECT_EQ(keys(r->FIRMA_LIST), c.kept);
        EXPECT_EQ(keys(dropped), c.dropped);
    }
}

// Two calls each add one entry, and the side file keeps both in call order. It is created with
// mode 0600, and its raw bytes do not hold the key in plain text.
TEST(OvKeyring, RetireAppendsToTheEncryptedSideFile)
{
    ov_test::TempDir tmp;
    ov_test::DataDirBuilder data(tmp.path());
    data.user();
    ov_test::Stack st;
    auto r = ring({{"000123", "11111111111111111111111111111111"}, {"4711", "22222222222222222222222222222222"}});
    // The same key writes the side file on retire and reads it back below.
    const char *key = data.keyringKey().c_str();
    ASSERT_EQ(kelq_ov_keyringRetire(tmp.path(), key, {r->FIRMA_LIST[0].get()}, st.st), 0) << st.text();
    ASSERT_EQ(kelq_ov_keyringRetire(tmp.path(), key, {r->FIRMA_LIST[1].get()}, st.st), 0) << st.text();

    const std::string path = kelq_ov_keyringRetiredPath(tmp.path());
    auto side = ov_xml_keyring_read(path, key, st.st);
    ASSERT_NE(side, nullptr) << st.text();
    EXPECT_EQ(keys(side->FIRMA_LIST), "000123=11111111111111111111111111111111 4711=22222222222222222222222222222222 ");
    struct stat sb;
    ASSERT_EQ(stat(path.c_str(), &sb), 0);
    EXPECT_EQ(sb.st_mode & 0777, 0600u);
    // The raw file is read by its path under the data dir, and no run of the first key's digits
    // may appear in it. This shows the entries are stored encrypted.
    EXPECT_EQ(tmp.read("etc/user/keyring_retired.xml").find("1111111111"), std::string::npos);
}

// There are two failures, and each returns 1. An existing side file that does not read stops the
// call before anything is written, so "garbage" stays as it was. In a fresh directory, a failing
// rename makes the write step fail instead.
TEST(OvKeyring, RetireLeavesAnUnreadableSideFileAndFails)
{
    ov_test::TempDir tmp;
    ov_test::DataDirBuilder data(tmp.path());
    data.user();
    tmp.write("etc/user/keyring_retired.xml", "garbage");
    ov_test::Stack st;
    auto r = ring({{"1", "11111111111111111111111111111111"}});
    EXPECT_EQ(kelq_ov_keyringRetire(tmp.path(), data.keyringKey().c_str(), {r->FIRMA_LIST[0].get()}, st.st), 1);
    EXPECT_EQ(st.top_message(), "ov_xml_keyring_read() fails");
    EXPECT_EQ(tmp.read("etc/user/keyring_retired.xml"), "garbage");

    ov_test::TempDir tmp2;
    ov_test::DataDirBuilder data2(tmp2.path());
    data2.user();
    // While this fault object lives, renames fail, so the side file cannot be put in place and the
    // write step reports the failure.
    ov_test::IoFault fault("rename");
    EXPECT_EQ(kelq_ov_keyringRetire(tmp2.path(), data2.keyringKey().c_str(), {r->FIRMA_LIST[0].get()}, st.st), 1);
    EXPECT_EQ(st.top_message(), "ov_xml_keyring_write() fails");
}

} // namespace
