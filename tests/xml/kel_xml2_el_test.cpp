// Descriptor-driven record and list operations: copy modes, key lookup,
// sort keys and their order.
#include "support/xml_records.h"
#include "xml/kel_xml2_el.h"

#include <gtest/gtest.h>

using namespace ov_test;

namespace {

// A null key leaves KEY absent, so lookups by a null key can be tested.
std::unique_ptr<t_item> make_item(const char *key, const char *name = nullptr)
{
    auto it = std::make_unique<t_item>();
    if (key)
        it->KEY = key;
    if (name)
        it->NAME = name;
    return it;
}

// Absent names show as "-" so the expected vectors can spell them.
std::vector<std::string> names(const kel_xml2_list<t_item> &l)
{
    std::vector<std::string> out;
    for (auto &i : l)
        out.push_back(i->NAME.value_or("-"));
    return out;
}

} // namespace

// Item 0 has a nested ADR and no hint, and item 1 carries "upd", so each copy mode's handling of
// hints shows at both levels.
TEST(XmlEl, CopySetsDmlHintsByMode)
{
    t_all src;
    src.TITLE = "T";
    src.ITEMS.push_back(make_item("1", "a"));
    src.ITEMS[0]->ADR = std::make_unique<kel_xml2_cel_adr>();
    src.ITEMS[0]->ADR->NAME = "Müller";
    src.ITEMS.push_back(make_item("2", "b"));
    src.ITEMS[1]->i_dml_hint = "upd";

    struct {
        int mode;
        const char *hint0, *hint1, *adr_hint;
    } cases[] = {{0, nullptr, "upd", nullptr}, {1, "ins", "ins", "ins"}, {2, nullptr, nullptr, nullptr}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.mode);
        t_all dst;
        kel_xml2_el_desc_el_copy(&dst, &src, t_all_desc, c.mode);
        ASSERT_EQ(dst.ITEMS.size(), 2u);
        EXPECT_EQ(dst.ITEMS[0]->i_dml_hint, c.hint0 ? kel_xml2_str(c.hint0) : std::nullopt);
        EXPECT_EQ(dst.ITEMS[1]->i_dml_hint, c.hint1 ? kel_xml2_str(c.hint1) : std::nullopt);
        ASSERT_TRUE(dst.ITEMS[0]->ADR);
        EXPECT_EQ(dst.ITEMS[0]->ADR->i_dml_hint, c.adr_hint ? kel_xml2_str(c.adr_hint) : std::nullopt);
        EXPECT_EQ(dst.ITEMS[0]->ADR->NAME, "Müller");
        EXPECT_NE(dst.ITEMS[0].get(), src.ITEMS[0].get()); // deep, not shared
        EXPECT_EQ(dst.TITLE, "T");
    }
}

// Record copy appends source list items and strings after those already in the target; list copy
// instead replaces the target list.
TEST(XmlEl, CopyAppendsListItemsAfterExistingOnes)
{
    t_all src, dst;
    src.ITEMS.push_back(make_item("2", "b"));
    src.TAGS = {"y"};
    dst.ITEMS.push_back(make_item("1", "a"));
    dst.TAGS = {"x"};
    dst.NOTE = "kept";
    kel_xml2_el_desc_el_copy(&dst, &src, t_all_desc, 0);
    EXPECT_EQ(names(dst.ITEMS), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(dst.TAGS, (kel_xml2_strlist{"x", "y"}));
    EXPECT_EQ(dst.NOTE, "kept"); // an absent source text leaves the target alone

    kel_xml2_el_list_copy(&dst.ITEMS, src.ITEMS, t_item_desc);
    EXPECT_EQ(names(dst.ITEMS), (std::vector<std::string>{"b"})); // list copy replaces
}

// Lookup is exact and case-sensitive and returns the first match ("first", not "second"). A null
// key matches only the null-key item, and "" matches nothing.
TEST(XmlEl, FindMatchesKeysExactlyAndNullOnlyNull)
{
    kel_xml2_list<t_item> l;
    l.push_back(make_item("a", "first"));
    l.push_back(make_item(nullptr, "nullkey"));
    l.push_back(make_item("A", "upper"));
    l.push_back(make_item("a", "second"));

    struct {
        const char *key;
        const char *found;
    } cases[] = {{"a", "first"}, {nullptr, "nullkey"}, {"A", "upper"}, {"b", nullptr}, {"", nullptr}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.key ? c.key : "(null)");
        auto probe = make_item(c.key);
        t_item *hit = kel_xml2_el_list_find(l, probe.get(), t_item_desc);
        if (c.found) {
            ASSERT_TRUE(hit);
            EXPECT_EQ(hit->NAME, c.found);
        } else {
            EXPECT_FALSE(hit);
        }
    }
    auto probe = make_item("a");
    // Removal drops every item with a matching key and returns how many it removed, here both "a"
    // items.
    EXPECT_EQ(kel_xml2_el_list_remove(&l, probe.get(), t_item_desc), 2);
    EXPECT_EQ(names(l), (std::vector<std::string>{"nullkey", "upper"}));
}

// Mode 1 compares keys as numbers: "10" follows "9", "12abc" counts by its leading 12, and "abc"
// sorts between -1 and 0.5 as a 0 would. Keys equal to 8 decimals compare equal and keep their
// input order, while "1.00000001" differs at the 8th and sorts after "1".
TEST(XmlEl, NumericSortKeys)
{
    struct {
        std::vector<const char *> keys;
        std::vector<std::string> order; // names after sorting, name = key
    } cases[] = {
        {{"10", "9"}, {"9", "10"}},
        {{"12abc", "13", "11"}, {"11", "12abc", "13"}},
        {{"abc", "-1", "0.5"}, {"-1", "abc", "0.5"}},
        {{"1.000000001", "1.000000002", "1"}, {"1.000000001", "1.000000002", "1"}}, // equal to 8 decimals
        {{"1.00000001", "1"}, {"1", "1.00000001"}},
        {{"7"}, {"7"}},
        {{}, {}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.order));
        kel_xml2_list<t_item> l;
        for (const char *k : c.keys)
            l.push_back(make_item(k, k));
        kel_xml2_el_list_sort(l, 1, t_item_desc);
        EXPECT_EQ(names(l), c.order);
    }
}

// 50 items with alternating keys "1" and "2" sort to the even indices and then the odd ones, each
// in input order, so the sort is stable.
TEST(XmlEl, EqualKeysKeepTheirOrder)
{
    kel_xml2_list<t_item> l;
    for (int i = 0; i < 50; ++i)
        l.push_back(make_item(i % 2 ? "2" : "1", std::to_string(i).c_str()));
    kel_xml2_el_list_sort(l, 1, t_item_desc);
    std::vector<std::string> expect;
    for (int i = 0; i < 50; i += 2)
        expect.push_back(std::to_string(i));
    for (int i = 1; i < 50; i += 2)
        expect.push_back(std::to_string(i));
    EXPECT_EQ(names(l), expect);

    // Alphanumeric mode: KEY then NAME; NAME decides among equal keys.
    kel_xml2_list<t_item> m;
    m.push_back(make_item("b", "2"));
    m.push_back(make_item("a", "9"));
    m.push_back(make_item("b", "1"));
    // Keys a, b, b: "a" comes first, and between the two "b" items NAME "1" sorts before "2".
    kel_xml2_el_list_sort(m, 0, t_item_desc);
    EXPECT_EQ(names(m), (std::vector<std::string>{"9", "1", "2"}));

    // A comparator that reports every pair equal leaves the order unchanged.
    kel_xml2_el_list_sort_cmp(m, [](const t_item *a, const t_item *b) { return 0; });
    EXPECT_EQ(names(m), (std::vector<std::string>{"9", "1", "2"}));
}

// Names match the part of a list name before the colon, case-insensitively, so "item_list" finds
// "ITEM_LIST:ITEM" and the member name "ITEM" finds nothing. attr 1 searches attributes only and
// attr 0 elements only.
TEST(XmlEl, FindDescriptorByName)
{
    struct {
        const char *name;
        int attr;
        const char *found;
    } cases[] = {
        {"ITEM_LIST", 0, "ITEM_LIST:ITEM"}, {"item_list", 0, "ITEM_LIST:ITEM"}, {"title", 0, "TITLE"},
        {"ITEM", 0, nullptr},               {"KEL_XML2_MAIN", 0, "KEL_XML2_MAIN"}, {"TITLE", 1, nullptr},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        const kel_xml2_el_desc *d = kel_xml2_el_desc_find(c.name, t_all_desc, c.attr);
        if (c.found) {
            ASSERT_TRUE(d);
            EXPECT_STREQ(d->name, c.found);
        } else {
            EXPECT_FALSE(d);
        }
    }
    const kel_xml2_el_desc *d = kel_xml2_el_desc_find("I_DML_HINT", t_item_desc, 1);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->type, KEL_XML2_ATTR_STRING);
    EXPECT_FALSE(kel_xml2_el_desc_find("i_dml_hint", t_item_desc, 0));
}

TEST(XmlEl, InitFreeAndStrlen)
{
    t_all r;
    r.TITLE = "abc";
    r.COUNT = 5;
    r.TAGS = {"xy"};
    r.ITEMS.push_back(make_item("k", "name"));
    r.ITEMS[0]->i_dml_hint = "ins"; // hints are not counted
    // Lengths of texts, list strings and nested texts: TITLE 3 + "xy" 2 + KEY 1 + NAME 4 = 10.
    // COUNT and the hint add nothing.
    EXPECT_EQ(kel_xml2_el_desc_el_strlen(&r, t_all_desc, 0), 3u + 2u + 1u + 4u);
    // Free clears texts and lists but leaves numbers; init then zeroes them.
    kel_xml2_el_desc_el_free(&r, t_all_desc);
    EXPECT_FALSE(r.TITLE);
    EXPECT_TRUE(r.ITEMS.empty());
    EXPECT_EQ(r.COUNT, 5); // numbers are not freed
    kel_xml2_el_desc_el_init(&r, t_all_desc);
    EXPECT_EQ(r.COUNT, 0);
    // The table is accepted for t_all and rejected for t_item.
    EXPECT_TRUE(kel_xml2_table_is_for<t_all>(t_all_desc));
    EXPECT_FALSE(kel_xml2_table_is_for<t_item>(t_all_desc));
}
