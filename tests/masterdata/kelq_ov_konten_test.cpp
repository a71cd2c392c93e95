// The accounts object loads the period's chart under the company key and
// holds nothing after a failed load.
#include "masterdata/kelq_ov_konten.h"

#include "support/estack.h"
#include "support/ov_data_dir_builder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

struct FakeOwner : kelqOVKontenSource {
    std::string dir;
    std::string key;
    kel_el_estack *st = nullptr;
    std::string kontenPeriodDir() const override { return dir; }
    const char *kontenDataKey() const override { return key.c_str(); }
    const f_xml_firma *kontenFirma() const override { return nullptr; }
    kel_el_estack *kontenErrorStack() const override { return st; }
};

struct KontenTest : ::testing::Test {
    ov_test::TempDir tmp;
    ov_test::DataDirBuilder data{tmp.path()};
    ov_test::Stack stack;
    FakeOwner owner;
    void SetUp() override
    {
        data.user();
        data.company(4711);
        owner.dir = data.period(4711, {});
        owner.key = data.keyOf(4711);
        owner.st = stack.st;
    }
};

TEST_F(KontenTest, NothingIsLoadedBeforeTheFirstLoad)
{
    kelqOVKonten k(&owner);
    EXPECT_EQ(k.konten(), nullptr);
}

TEST_F(KontenTest, LoadsTheEncryptedChartWithTheCompanyKey)
{
    kelqOVKonten k(&owner);
    ASSERT_EQ(k.loadKonten(), 0) << stack.text();
    ASSERT_NE(k.konten(), nullptr);
    ASSERT_EQ(k.konten()->KONTEN_LIST.size(), 2u);
    EXPECT_EQ(*k.konten()->KONTEN_LIST[0]->DESC, "Kasse");
    EXPECT_EQ(stack.size(), 0);
}

TEST_F(KontenTest, FailedReloadDropsTheOldChartAndSaysWhy)
{
    const FakeOwner good = owner;
    struct Case {
        const char *what;
        std::string dir, key;
    } cases[] = {
        {"wrong key", good.dir, ov_test::newHexKey()},
        {"no file", tmp.path(), good.key},
        {"no key for an encrypted file", good.dir, ""},
    };
    kelqOVKonten k(&owner);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        owner = good;
        ASSERT_EQ(k.loadKonten(), 0);
        owner.dir = c.dir;
        owner.key = c.key;
        EXPECT_EQ(k.loadKonten(), 1);
        EXPECT_EQ(k.konten(), nullptr);
        EXPECT_EQ(stack.top_message(), "ov_xml_konten_read() fails");
        EXPECT_NE(stack.top().find("kelqOVKonten::loadKonten()"), std::string::npos);
        kel_err_clear(stack.st);
    }
}

} // namespace
