// Bookings: the file layout (element order, omitted empty lists), the
// round trip of bookings, totals and settings, and the two lookups.
#include "datafiles/ov_buchungen.h"
#include "support/estack.h"
#include "support/keyed_file_check.h"
#include "support/record_equal.h"
#include "support/temp_dir.h"
#include "support/xml_children.h"

#include <gtest/gtest.h>

using namespace ov_test;

namespace {

// The order the booking descriptor table must list its fields in and the order the writer must
// emit them inside a BUCHUNG element. The first test checks both against this one list, so the
// table and this list have to change together.
const std::vector<std::string> BUCHUNG_FILE_ORDER = {
    "JID",      "SEQ",  "BID",   "GID",   "SID",   "DATUM", "GKONTO",    "GKONTO_NZ", "STAT1", "SH",  "BETRAG", "KONTO",
    "KONTO_NZ", "STKZ", "STKZ2", "STAT2", "BELEG", "TEXT",  "SK_BETRAG", "SK_STKZ",   "IMP",   "PRF", "DEL"};

// A booking with every field set to a text naming it.
std::unique_ptr<ov_xml_buchung> full_booking(const std::string &tag)
{
    auto b = ov_xml_buchung_new();
    // Walks the descriptor table up to its entry with a null name and fills each string field
    // through kel_xml2_fld_str with "<name>-<tag>", so full_booking("a") sets BETRAG to
    // "BETRAG-a". A field added to the table is filled without touching this helper.
    for (const kel_xml2_el_desc *d = ov_xml_buchung_desc; d->name; ++d)
        *kel_xml2_fld_str(d, b.get()) = std::string(d->name) + "-" + tag;
    return b;
}

// Builds one settings item from the given EID and EVL texts.
std::unique_ptr<ov_xml_einstellung> setting(const char *eid, const char *evl)
{
    auto e = ov_xml_einstellung_new();
    e->EID = eid;
    e->EVL = evl;
    return e;
}

// A document with bookings of two journals, one deleted, totals and settings.
std::unique_ptr<ov_xml_buchungen> sample()
{
    auto doc = ov_xml_buchungen_new();
    doc->JID = "1200";
    doc->SOLL_TOTAL = "1234.50";
    doc->HABEN_TOTAL = "1234.50";
    doc->BUCHUNGEN_LIST.push_back(full_booking("a"));
    auto b = ov_xml_buchung_new();
    // The second booking carries a JID other than the document's and a TEXT with quotes, an
    // ampersand, angle brackets and a non-ASCII letter, so the round trip also covers escaping and
    // encoding.
    b->JID = "Kunden";
    b->TEXT = "Storno \"Müller\" & <Co>";
    b->BETRAG = "0.01";
    // DEL "1" marks this booking deleted. The round trip test checks that it comes back as an
    // ordinary item at index 1.
    b->DEL = "1";
    doc->BUCHUNGEN_LIST.push_back(std::move(b));
    doc->BUCHUNGEN_LIST.push_back(full_booking("c"));
    // Adds one totals line per journal, taken from the tuple list; the structured binding copies
    // the three pointers on each pass.
    for (auto [konto, soll, haben] : {std::tuple{"1200", "1000.00", "234.50"}, {"Kunden", "234.50", "1000.00"}}) {
        auto sm = ov_xml_summe_new();
        sm->KONTO = konto;
        sm->SOLL = soll;
        sm->HABEN = haben;
        doc->SUMMEN_LIST.push_back(std::move(sm));
    }
    // EID 3 is pushed before EID 1, so an equal round trip shows the list is kept in file order
    // rather than sorted.
    doc->EINSTELLUNGEN_LIST.push_back(setting("3", "1"));
    doc->EINSTELLUNGEN_LIST.push_back(setting("1", "0"));
    return doc;
}

} // namespace

TEST(OvBuchungen, TableAndFileKeepTheBookingFieldOrder)
{
    std::vector<std::string> table;
    // Collects the names straight from the descriptor table, stopping at the entry with a null
    // name.
    for (const kel_xml2_el_desc *d = ov_xml_buchung_desc; d->name; ++d)
        table.push_back(d->name);
    EXPECT_EQ(table, BUCHUNG_FILE_ORDER);

    TempDir dir;
    Stack s;
    auto doc = sample();
    // On failure the error stack text is printed with the assertion.
    ASSERT_EQ(ov_xml_buchungen_write(doc.get(), dir.file("buchungen.xml"), nullptr, s.st), 0) << s.text();
    std::string text = dir.read("buchungen.xml");
    // child_names lists the element children of BUCHUNG in document order, and these must match
    // the table order exactly.
    EXPECT_EQ(child_names(text, "BUCHUNG"), BUCHUNG_FILE_ORDER);
    // In the root the three lists come first and then JID and the two totals, in exactly this
    // order.
    EXPECT_EQ(child_names(text, "KEL_XML2_MAIN"),
              (std::vector<std::string>{"BUCHUNGEN_LIST", "SUMMEN_LIST", "EINSTELLUNGEN_LIST", "JID", "SOLL_TOTAL",
                                        "HABEN_TOTAL"}));
    EXPECT_EQ(child_names(text, "SUMME"), (std::vector<std::string>{"KONTO", "SOLL", "HABEN"}));
    EXPECT_EQ(child_names(text, "EINSTELLUNGEN"), (std::vector<std::string>{"EID", "EVL"}));
}

TEST(OvBuchungen, BookingsTotalsAndSettingsRoundTripInFileOrder)
{
    TempDir dir;
    Stack s;
    auto doc = sample();
    // Writes with an empty key string. The next line checks that no CRYPTINFO appears, so an empty
    // key counts as no key.
    ASSERT_EQ(ov_xml_buchungen_write(doc.get(), dir.file("buchungen.xml"), "", s.st), 0) << s.text();
    EXPECT_EQ(dir.read("buchungen.xml").find("CRYPTINFO"), std::string::npos); // no key: plain
    // A null key and an empty key must both read the plain file. record_diff returns an empty
    // string when every described field matches.
    for (const char *key : {(const char *)nullptr, ""}) {
        auto back = ov_xml_buchungen_read(dir.file("buchungen.xml"), key, s.st);
        ASSERT_TRUE(back) << s.text();
        EXPECT_EQ(record_diff(doc.get(), back.get(), ov_xml_buchungen_desc), "");
        EXPECT_EQ(back->BUCHUNGEN_LIST[1]->DEL, "1"); // a deleted booking reads like any other
    }
}

TEST(OvBuchungen, DocumentWithoutBookingsOmitsTheEmptyList)
{
    TempDir dir;
    Stack s;
    auto doc = ov_xml_buchungen_new();
    doc->SOLL_TOTAL = "0.00";
    doc->HABEN_TOTAL = "0.00";
    // No JID, bookings, totals lines or settings are set.
    ASSERT_EQ(ov_xml_buchungen_write(doc.get(), dir.file("buchungen.xml"), nullptr, s.st), 0) << s.text();
    std::string text = dir.read("buchungen.xml");
    // Only the two totals appear in the root, so empty lists and unset fields are left out of the
    // file entirely.
    EXPECT_EQ(child_names(text, "KEL_XML2_MAIN"), (std::vector<std::string>{"SOLL_TOTAL", "HABEN_TOTAL"}));
    auto back = ov_xml_buchungen_read(dir.file("buchungen.xml"), nullptr, s.st);
    ASSERT_TRUE(back) << s.text();
    // The reader returns empty lists for lists missing from the file instead of failing.
    EXPECT_TRUE(back->BUCHUNGEN_LIST.empty());
    EXPECT_TRUE(back->SUMMEN_LIST.empty());
    EXPECT_EQ(back->SOLL_TOTAL, "0.00");
}

TEST(OvBuchungen, EinstellungFindFallsBackToTheLastItem)
{
    kel_xml2_list<ov_xml_einstellung> one_to_17, only_5, empty;
    for (int i = 1; i <= 17; ++i)
        one_to_17.push_back(setting(std::to_string(i).c_str(), std::to_string(i % 10).c_str()));
    only_5.push_back(setting("5", "1"));
    // Each case gives a list, the numeric EID asked for, and the EID text of the item expected
    // back.
    struct {
        const kel_xml2_list<ov_xml_einstellung> *list;
        int eid;
        const char *found; // EID of the result, NULL: none
    } cases[] = {
        {&one_to_17, 1, "1"},   {&one_to_17, 17, "17"}, {&one_to_17, 9, "9"}, {&one_to_17, 18, "17"},
        {&one_to_17, 19, "17"}, // fields 18 and 19 share the last item
        {&only_5, 5, "5"},      {&only_5, 1, "5"},      {&only_5, 18, "5"},   {&empty, 1, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.eid);
        // The cases show an exact match when one exists and otherwise the last item. On one_to_17,
        // EIDs 18 and 19 both give "17"; on only_5, EIDs 1 and 18 give "5"; on an empty list the
        // result is null.
        ov_xml_einstellung *e = ov_xml_einstellung_find(*c.list, c.eid);
        if (!c.found)
            EXPECT_EQ(e, nullptr);
        else
            ASSERT_TRUE(e && e->EID == c.found);
    }
}

TEST(OvBuchungen, SummeFindTakesTheFirstExactJournal)
{
    auto doc = sample();
    // A second total for "Kunden" with no amounts is appended after the sample's own. The expected
    // SOLL of "234.50" therefore shows that the first match wins.
    auto dup = ov_xml_summe_new();
    dup->KONTO = "Kunden";
    doc->SUMMEN_LIST.push_back(std::move(dup));
    ov_xml_summe *sm = ov_xml_summe_find(doc->SUMMEN_LIST, "Kunden");
    ASSERT_NE(sm, nullptr);
    EXPECT_EQ(sm->SOLL, "234.50");
    // Journal names compare case-sensitively, so "kunden" finds nothing.
    EXPECT_EQ(ov_xml_summe_find(doc->SUMMEN_LIST, "kunden"), nullptr);
    EXPECT_EQ(ov_xml_summe_find(doc->SUMMEN_LIST, "Lieferanten"), nullptr);
    // An empty braced list returns null.
    EXPECT_EQ(ov_xml_summe_find({}, "1200"), nullptr);
}

TEST(OvBuchungen, SettingsDocumentHoldsOnlyTheSettings)
{
    // A settings document holding one item with EVL "1".
    auto set = ov_xml_einstellungen_new();
    set->EINSTELLUNGEN_LIST.push_back(setting("2", "1"));
    auto doc = sample();
    // The journal copies its settings into the document it writes.
    doc->EINSTELLUNGEN_LIST.clear();
    // Copies from set into doc the fields described by the settings table. The list was emptied
    // just before, so a size of one counts only the copied item, and the three bookings must stay
    // untouched.
    kel_xml2_el_desc_el_copy(doc.get(), set.get(), ov_xml_einstellungen_desc, 0);
    ASSERT_EQ(doc->EINSTELLUNGEN_LIST.size(), 1u);
    EXPECT_EQ(doc->EINSTELLUNGEN_LIST[0]->EVL, "1");
    EXPECT_EQ(doc->BUCHUNGEN_LIST.size(), 3u);
}

TEST(OvBuchungen, KeyedFileRoundTripsAndRefusesOtherKeys)
{
    TempDir dir;
    auto doc = sample();
    // The helper takes the read and write functions, the descriptor table, the top error message
    // it expects on a refused read, the document, and a text from it (the first booking's TEXT)
    // used for its content check.
    check_keyed_file<ov_xml_buchungen>(
        {ov_xml_buchungen_read, ov_xml_buchungen_write, ov_xml_buchungen_desc, "kel_xml2_parse_crypt() fails"}, *doc,
        "TEXT-a", dir);
}

TEST(OvBuchungen, DamagedFileIsRefusedOrReadsUnchanged)
{
    // A flipped bit at every byte: without the MAC some flips in the cipher
    // text read as other bookings (a changed GID, a lost GKONTO).
    TempDir dir;
    Stack s;
    auto doc = ov_xml_buchungen_new();
    // A single booking with ordinary values, written with the data key.
    auto b = ov_xml_buchung_new();
    b->JID = "01200";
    b->GID = "17";
    b->DATUM = "15.01.2015";
    b->GKONTO = "01000";
    b->SH = "S";
    b->BETRAG = "119.00";
    b->KONTO = "08400";
    b->TEXT = "Miete Januar";
    doc->BUCHUNGEN_LIST.push_back(std::move(b));
    ASSERT_EQ(ov_xml_buchungen_write(doc.get(), dir.file("buchungen.xml"), DATA_KEY, s.st), 0) << s.text();
    const std::string good = dir.read("buchungen.xml");
    // The keyed file must contain a KEL_XML2_CRYPT_MAC element. The later part of this test
    // removes that element again.
    ASSERT_NE(good.find("<KEL_XML2_CRYPT_MAC "), std::string::npos);

    // One flip per byte, the bit turning with the position.
    int changed = 0;
    for (size_t at = 0; at < good.size(); ++at) {
        // The flipped bit cycles 0 to 7 with the position; byte 10, for example, gets bit 2 (mask
        // 4). Every bit position is hit across the file with one read per byte.
        const int bit = static_cast<int>(at % 8);
        std::string bad = good;
        bad[at] = static_cast<char>(bad[at] ^ (1 << bit));
        dir.write("damaged.xml", bad);
        // A fresh stack for each attempt keeps the errors of one damaged read out of the next.
        Stack t;
        auto back = ov_xml_buchungen_read(dir.file("damaged.xml"), DATA_KEY, t.st);
        // A damaged file may fail to read or read unchanged. Only a successful read with differing
        // content counts. Short-circuiting means changed is incremented only in that case, and
        // only the first three are reported in detail.
        if (back && record_diff(doc.get(), back.get(), ov_xml_buchungen_desc) != "" && ++changed <= 3)
            ADD_FAILURE() << "byte " << at << " bit " << bit << " reads as "
                          << record_diff(doc.get(), back.get(), ov_xml_buchungen_desc);
    }
    EXPECT_EQ(changed, 0);

    // A file written before the MAC was kept still reads.
    const size_t mac = good.find("\t<KEL_XML2_CRYPT_MAC ");
    dir.write("old.xml", good.substr(0, mac) + good.substr(good.find('\n', mac) + 1));
    auto old = ov_xml_buchungen_read(dir.file("old.xml"), DATA_KEY, s.st);
    ASSERT_TRUE(old) << s.text();
    EXPECT_EQ(record_diff(doc.get(), old.get(), ov_xml_buchungen_desc), "");
}

TEST(OvBuchungen, FailedWriteKeepsTheOldFile)
{
    TempDir dir;
    Stack s;
    auto doc = sample();
    ASSERT_EQ(ov_xml_buchungen_write(doc.get(), dir.file("buchungen.xml"), DATA_KEY, s.st), 0) << s.text();
    const std::string before = dir.read("buchungen.xml");
    // The key "0011" makes the keyed write return 1 with the given top message, after a good file
    // was written with the data key.
    EXPECT_EQ(ov_xml_buchungen_write(doc.get(), dir.file("buchungen.xml"), "0011", s.st), 1);
    EXPECT_EQ(s.top_message(), "kel_xm2_wr_crypt() fails");
    doc->BUCHUNGEN_LIST[1]->TEXT = "\xe2\x82\xac"; // the euro sign has no ISO-8859-1 form
    // A TEXT that cannot be encoded makes the write fail with 1 as well.
    EXPECT_EQ(ov_xml_buchungen_write(doc.get(), dir.file("buchungen.xml"), DATA_KEY, s.st), 1);
    // After both failed writes the file still holds the first content, and no other file is left
    // in the directory.
    EXPECT_EQ(dir.read("buchungen.xml"), before);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"buchungen.xml"}));
}
