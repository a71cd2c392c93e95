// Tests of the record diff: text changes and removal markers, the "off" and
// empty rules, sub-records and list items with their hints, key failures.
#include "xml/kel_xml2_diff.h"

#include "support/estack.h"
#include "xml/kel_xml2_cel.h"

#include <gtest/gtest.h>

namespace {

using ov_test::Stack;

// List member type for the diff: KEY is its mandatory primary key, MODE is an attribute, and dml
// receives the "ins", "upd" or "del" hint through the attribute flagged KEL_XML2_EL_FL_DML_HINT.
struct d_item {
    kel_xml2_str KEY, NAME, MODE, dml;
};
// Each entry binds a member pointer to its XML name and flags, and kel_xml2_d_end() closes the
// table.
const kel_xml2_el_desc d_item_desc[] = {
    kel_xml2_d_el<&d_item::KEY>("KEY", KEL_XML2_EL_FL_PRIMARY_KEY | KEL_XML2_EL_FL_MANDATORY),
    kel_xml2_d_el<&d_item::NAME>("NAME"),
    kel_xml2_d_attr<&d_item::MODE>("MODE"),
    kel_xml2_d_attr<&d_item::dml>("i_dml_hint", KEL_XML2_EL_FL_DML_HINT),
    kel_xml2_d_end(),
};

// Record under diff: FKN is the key, SWITCH and SKIPPED carry the special diff flags, ADR is a
// sub-record and ITEMS a keyed list.
struct d_rec {
    kel_xml2_str FKN, NAME, PLZ, SWITCH, SKIPPED, dml;
    kel_xml2_ptr<kel_xml2_cel_adr> ADR;
    kel_xml2_list<d_item> ITEMS;
    kel_xml2_ptr<kel_xml2_cel_main> KEL_XML2_MAIN;
};
// The list name "ITEM_LIST:ITEM" gives the wrapper and member tags. The tests show that changes to
// the KEL_XML2_MAIN container never count as a difference.
const kel_xml2_el_desc d_rec_desc[] = {
    kel_xml2_d_el<&d_rec::FKN>("FKN", KEL_XML2_EL_FL_PRIMARY_KEY | KEL_XML2_EL_FL_MANDATORY),
    kel_xml2_d_el<&d_rec::NAME>("NAME"),
    kel_xml2_d_el<&d_rec::PLZ>("PLZ"),
    kel_xml2_d_el<&d_rec::SWITCH>("SWITCH", KEL_XML2_EL_FL_DIFF_OFF),
    kel_xml2_d_el<&d_rec::SKIPPED>("SKIPPED", KEL_XML2_EL_FL_NO_DIFF),
    kel_xml2_d_struct<&d_rec::ADR>("ADR", kel_xml2_cel_adr_desc),
    kel_xml2_d_list<&d_rec::ITEMS>("ITEM_LIST:ITEM", d_item_desc),
    kel_xml2_d_attr<&d_rec::dml>("i_dml_hint", KEL_XML2_EL_FL_DML_HINT),
    kel_xml2_d_struct<&d_rec::KEL_XML2_MAIN>("KEL_XML2_MAIN", kel_xml2_cel_main_desc),
    kel_xml2_d_end(),
};

// A null name or mode stays absent rather than empty, so the tests can tell a missing field from
// an empty one.
std::unique_ptr<d_item> item(const char *key, const char *name, const char *mode = nullptr)
{
    auto it = std::make_unique<d_item>();
    it->KEY = key;
    if (name)
        it->NAME = name;
    if (mode)
        it->MODE = mode;
    return it;
}

// Each test builds two copies and alters only the second, so every expected delta follows from the
// edits alone; items are keyed "1", "2" and "3".
d_rec base_rec()
{
    d_rec r;
    r.FKN = "000123";
    r.NAME = "Muster GmbH";
    r.PLZ = "12345";
    r.ITEMS.push_back(item("1", "eins"));
    r.ITEMS.push_back(item("2", "zwei", "a"));
    r.ITEMS.push_back(item("3", "drei"));
    return r;
}

// changed and rc start at -1, so a call that leaves either unset fails the equality checks.
struct Diff {
    d_rec delta;
    int changed = -1;
    int rc = -1;
};

// Compares a (old) with b (new) into a fresh delta. marker is the text written for fields that
// lost their value. The caller's stack is used when given so its messages can be read; otherwise a
// local one collects them.
Diff diff(const d_rec &a, const d_rec &b, const char *marker = "*", unsigned flags = 0, Stack *st = nullptr)
{
    Stack own;
    Diff r;
    r.rc = kel_xml2_diff2(&r.delta, &r.changed, &a, &b, d_rec_desc, marker, flags, st ? st->st : own.st);
    return r;
}

TEST(XmlDiff, EqualRecordsLeaveTheDeltaUntouched)
{
    // The two copies differ only in the container and in the KEL_XML2_EL_FL_NO_DIFF field, so the
    // delta stays wholly empty, without even the key or hint.
    d_rec a = base_rec(), b = base_rec();
    b.KEL_XML2_MAIN = kel_xml2_cel_main_new();
    b.KEL_XML2_MAIN->USERDATA = "other container";
    b.SKIPPED = "ignored";
    Diff r = diff(a, b);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.changed, 0);
    EXPECT_FALSE(r.delta.FKN);
    EXPECT_FALSE(r.delta.NAME);
    EXPECT_FALSE(r.delta.dml);
    EXPECT_TRUE(r.delta.ITEMS.empty());
    EXPECT_FALSE(r.delta.KEL_XML2_MAIN);
}

TEST(XmlDiff, ChangedAndRemovedTextsCarryTheNewValueOrTheMarker)
{
    d_rec a = base_rec(), b = base_rec();
    // Two fields differ, yet changed is a flag and stays 1 rather than a count.
    b.NAME = "Muster AG";
    b.PLZ.reset();
    Diff r = diff(a, b);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.changed, 1);
    EXPECT_EQ(r.delta.NAME, "Muster AG");
    EXPECT_EQ(r.delta.PLZ, "*");
    EXPECT_EQ(r.delta.dml, "upd");
    EXPECT_EQ(r.delta.FKN, "000123"); // keys travel with the change

    // Without a marker the lost value stays absent, yet the record changed.
    Diff n = diff(a, b, nullptr);
    ASSERT_EQ(n.rc, 0);
    EXPECT_EQ(n.changed, 1);
    EXPECT_FALSE(n.delta.PLZ);
    EXPECT_EQ(n.delta.dml, "upd");
}

TEST(XmlDiff, OffAndEmptyRules)
{
    // Each row sets only SWITCH and PLZ. PLZ has no DIFF_OFF flag, so the "off" rows on PLZ show
    // KEL_XML2_DIFF_FL_OFF applying the off rule to every field. NOT_EMPTY treats empty and
    // missing as equal in both directions, but not empty and text.
    struct Case {
        const char *what;
        const char *old_switch, *new_switch; // SWITCH carries KEL_XML2_EL_FL_DIFF_OFF
        const char *old_plz, *new_plz;
        unsigned flags;
        int changed;
    } cases[] = {
        {"missing -> off on a DIFF_OFF field", nullptr, "off", "12345", "12345", 0, 0},
        {"off -> missing on a DIFF_OFF field", "off", nullptr, "12345", "12345", 0, 0},
        {"missing -> off without the flag", nullptr, nullptr, nullptr, "off", 0, 1},
        {"missing -> off with FL_OFF", nullptr, nullptr, nullptr, "off", KEL_XML2_DIFF_FL_OFF, 0},
        {"missing -> on on a DIFF_OFF field", nullptr, "on", "12345", "12345", 0, 1},
        {"empty -> missing", nullptr, nullptr, "", nullptr, 0, 1},
        {"empty -> missing with NOT_EMPTY", nullptr, nullptr, "", nullptr, KEL_XML2_DIFF_FL_NOT_EMPTY, 0},
        {"missing -> empty with NOT_EMPTY", nullptr, nullptr, nullptr, "", KEL_XML2_DIFF_FL_NOT_EMPTY, 0},
        {"empty -> text with NOT_EMPTY", nullptr, nullptr, "", "1", KEL_XML2_DIFF_FL_NOT_EMPTY, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        d_rec a = base_rec(), b = base_rec();
        // nullptr clears the field; any other value is stored, including "", which stays distinct
        // from absent.
        auto set = [](kel_xml2_str &f, const char *v) { f = v ? kel_xml2_str(v) : std::nullopt; };
        set(a.SWITCH, c.old_switch);
        set(b.SWITCH, c.new_switch);
        set(a.PLZ, c.old_plz);
        set(b.PLZ, c.new_plz);
        Diff r = diff(a, b, "*", c.flags);
        ASSERT_EQ(r.rc, 0);
        EXPECT_EQ(r.changed, c.changed);
    }
}

// Items are matched by key, so their order in b does not matter. Item 1 is removed because "1x"
// matches nothing, 2 is updated and 3 is unchanged and left out. The delta lists the removal, then
// the update, then the insertions in b's order (4, then 1x).
TEST(XmlDiff, ListItemsAreMatchedByKeyAndListedRemovedFirstThenAdded)
{
    d_rec a = base_rec(), b = base_rec();
    b.ITEMS.clear();
    b.ITEMS.push_back(item("4", "vier"));      // new
    b.ITEMS.push_back(item("3", "drei"));      // unchanged
    b.ITEMS.push_back(item("2", "zwei", "b")); // attribute-only change
    b.ITEMS.push_back(item("1x", "eins"));     // key change of item 1
    Diff r = diff(a, b);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.changed, 1);
    EXPECT_EQ(r.delta.dml, "upd");
    ASSERT_EQ(r.delta.ITEMS.size(), 4u);
    // A removal holds only its key and its hint.
    const d_item &del = *r.delta.ITEMS[0];
    EXPECT_EQ(del.KEY, "1");
    EXPECT_EQ(del.dml, "del");
    EXPECT_FALSE(del.NAME); // a removal carries only keys and attributes
    // An update holds the key and the changed attribute; the unchanged NAME stays absent.
    const d_item &upd = *r.delta.ITEMS[1];
    EXPECT_EQ(upd.KEY, "2");
    EXPECT_EQ(upd.dml, "upd");
    EXPECT_EQ(upd.MODE, "b");
    EXPECT_FALSE(upd.NAME);
    EXPECT_EQ(r.delta.ITEMS[2]->KEY, "4");
    EXPECT_EQ(r.delta.ITEMS[2]->NAME, "vier");
    EXPECT_EQ(r.delta.ITEMS[2]->dml, "ins");
    EXPECT_EQ(r.delta.ITEMS[3]->KEY, "1x");
    EXPECT_EQ(r.delta.ITEMS[3]->NAME, "eins");
    EXPECT_EQ(r.delta.ITEMS[3]->dml, "ins");
}

// An emptied list yields a "del" entry for every old item. A sub-record that appears is copied
// whole with hint "ins".
TEST(XmlDiff, WholeListsAndSubRecordsThatAppearOrVanish)
{
    d_rec a = base_rec(), b = base_rec();
    b.ITEMS.clear();
    b.ADR = kel_xml2_cel_adr_new();
    b.ADR->ORT = "Berlin";
    Diff r = diff(a, b);
    ASSERT_EQ(r.rc, 0);
    ASSERT_EQ(r.delta.ITEMS.size(), 3u);
    for (const auto &it : r.delta.ITEMS)
        EXPECT_EQ(it->dml, "del");
    ASSERT_TRUE(r.delta.ADR);
    EXPECT_EQ(r.delta.ADR->ORT, "Berlin");
    EXPECT_EQ(r.delta.ADR->i_dml_hint, "ins");

    // Reversed, the items come back as full "ins" copies, and the vanished ADR holds only its
    // "del" hint and no content fields.
    Diff back = diff(b, a);
    ASSERT_EQ(back.rc, 0);
    ASSERT_EQ(back.delta.ITEMS.size(), 3u);
    EXPECT_EQ(back.delta.ITEMS[0]->dml, "ins");
    EXPECT_EQ(back.delta.ITEMS[0]->NAME, "eins");
    ASSERT_TRUE(back.delta.ADR);
    EXPECT_EQ(back.delta.ADR->i_dml_hint, "del");
    EXPECT_FALSE(back.delta.ADR->ORT);
}

// Only the differing STR enters the sub-record delta; the equal ORT stays absent.
TEST(XmlDiff, ChangedSubRecordHoldsOnlyItsChanges)
{
    d_rec a = base_rec(), b = base_rec();
    a.ADR = kel_xml2_cel_adr_new();
    a.ADR->ORT = "Berlin";
    a.ADR->STR = "Weg 1";
    b.ADR = kel_xml2_cel_adr_new();
    b.ADR->ORT = "Berlin";
    b.ADR->STR = "Weg 2";
    Diff r = diff(a, b);
    ASSERT_EQ(r.rc, 0);
    ASSERT_TRUE(r.delta.ADR);
    EXPECT_EQ(r.delta.ADR->STR, "Weg 2");
    EXPECT_FALSE(r.delta.ADR->ORT);
    EXPECT_EQ(r.delta.ADR->i_dml_hint, "upd");

    // With both addresses equal again, no ADR is created in the delta and nothing counts as
    // changed.
    b.ADR->STR = "Weg 1";
    Diff same = diff(a, b);
    ASSERT_EQ(same.rc, 0);
    EXPECT_EQ(same.changed, 0);
    EXPECT_FALSE(same.delta.ADR);
}

TEST(XmlDiff, FirstStopsEarlyAndNoHintLeavesHintsUnset)
{
    d_rec a = base_rec(), b = base_rec();
    b.NAME = "neu";
    b.ITEMS.clear();
    // KEL_XML2_DIFF_FL_FIRST stops at the first difference (NAME), so the item removals are never
    // produced, though changed is still 1.
    Diff first = diff(a, b, "*", KEL_XML2_DIFF_FL_FIRST);
    ASSERT_EQ(first.rc, 0);
    EXPECT_EQ(first.changed, 1);
    EXPECT_TRUE(first.delta.ITEMS.empty());

    // KEL_XML2_DIFF_FL_NO_DML_HINT keeps the content but sets no hint at any level; a removed item
    // still carries its key.
    Diff plain = diff(a, b, "*", KEL_XML2_DIFF_FL_NO_DML_HINT);
    ASSERT_EQ(plain.rc, 0);
    EXPECT_FALSE(plain.delta.dml);
    ASSERT_EQ(plain.delta.ITEMS.size(), 3u);
    EXPECT_FALSE(plain.delta.ITEMS[0]->dml);
    EXPECT_EQ(plain.delta.ITEMS[0]->KEY, "1");
}

TEST(XmlDiff, FailuresNameTheirCause)
{
    {
        // Differing primary keys fail the whole diff with rc 1, and the message quotes both
        // values.
        d_rec a = base_rec(), b = base_rec();
        b.FKN = "000124";
        Stack st;
        Diff r = diff(a, b, "*", 0, &st);
        EXPECT_EQ(r.rc, 1);
        EXPECT_EQ(st.top_message(), "primary key 'FKN' failure ('000123'/'000124')");
    }
    {
        // Both keys absent also fail, since FKN is mandatory; absent values print as empty quotes.
        d_rec a = base_rec(), b = base_rec();
        a.FKN.reset();
        b.FKN.reset();
        Stack st;
        Diff r = diff(a, b, "*", 0, &st);
        EXPECT_EQ(r.rc, 1); // FKN is mandatory
        EXPECT_EQ(st.top_message(), "primary key 'FKN' failure (''/'')");
    }
    {
        // Items without a key cannot be matched.
        struct nokey_item {
            kel_xml2_str NAME;
        };
        // The item table has no primary key, so list items cannot be matched. The stack holds the
        // inner cause below the list-level message on top.
        static const kel_xml2_el_desc nokey_desc[] = {kel_xml2_d_el<&nokey_item::NAME>("NAME"), kel_xml2_d_end()};
        struct nokey_rec {
            kel_xml2_list<nokey_item> L;
        };
        static const kel_xml2_el_desc rec_desc[] = {kel_xml2_d_list<&nokey_rec::L>("L:I", nokey_desc),
                                                     kel_xml2_d_end()};
        nokey_rec a, b, delta;
        a.L.push_back(std::make_unique<nokey_item>());
        b.L.push_back(std::make_unique<nokey_item>());
        Stack st;
        int ch = 0;
        EXPECT_EQ(kel_xml2_diff2(&delta, &ch, &a, &b, rec_desc, "*", 0, st.st), 1);
        EXPECT_NE(st.text().find("at least on _FL_PRIMARY_KEY field must be defined"), std::string::npos);
        EXPECT_EQ(st.top_message(), "kel_xml2_diff_list() fails ('L:I')");
    }
    {
        // An int32 field and a string list are types the diff rejects; each call returns 1 and its
        // message is on top of the shared stack.
        struct num_rec {
            int32_t N = 0;
            kel_xml2_strlist S;
        };
        static const kel_xml2_el_desc num_desc[] = {kel_xml2_d_el<&num_rec::N>("N"), kel_xml2_d_end()};
        static const kel_xml2_el_desc list_desc[] = {kel_xml2_d_list<&num_rec::S>("S:T"), kel_xml2_d_end()};
        num_rec a, b, delta;
        Stack st;
        int ch = 0;
        EXPECT_EQ(kel_xml2_diff2(&delta, &ch, &a, &b, num_desc, "*", 0, st.st), 1);
        EXPECT_EQ(st.top_message(), "not yet implemented for this type");
        EXPECT_EQ(kel_xml2_diff2(&delta, &ch, &a, &b, list_desc, "*", 0, st.st), 1);
        EXPECT_EQ(st.top_message(), "_TYPE_LIST_STRING isn't supported ('S:T')");
    }
}

TEST(XmlDiff, RemovalNeedsAHintField)
{
    Stack st;
    kel_xml2_cel_main m;
    // "upd" succeeds on a table without a DML_HINT field, but "del" fails there with rc 1.
    EXPECT_EQ(kel_xml2_diff_set_dml_hint(&m, "upd", kel_xml2_cel_main_desc, st.st), 0);
    EXPECT_EQ(kel_xml2_diff_set_dml_hint(&m, "del", kel_xml2_cel_main_desc, st.st), 1);
    EXPECT_EQ(st.top_message(), "no _FL_DML_HINT element found for _DML_HINT_DEL");
}

} // namespace
