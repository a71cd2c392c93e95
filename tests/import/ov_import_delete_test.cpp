// Taking the imported bookings out of a bookings document: what stays, the
// journal sums corrected by subtraction, the totals computed anew.
#include "import/core/ov_import_delete.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Prints an absent optional string as "<absent>", so an expectation can tell a missing field apart
// from an empty one.
std::string deleteVal(const kel_xml2_str &s) { return s ? *s : "<absent>"; }

// Appends one booking. BETRAG and IMP are optional: nullopt leaves the field absent, while any
// value given for IMP, even "", is treated as imported.
void add(ov_xml_buchungen &doc, const char *jid, const char *sh, std::optional<std::string> betrag,
         std::optional<std::string> imp, const char *text)
{
    auto b = ov_xml_buchung_new();
    b->JID = jid;
    b->SH = sh;
    b->BETRAG = std::move(betrag);
    b->IMP = std::move(imp);
    b->TEXT = text;
    // PRF is set on every booking so the test can check that a kept booking still carries its
    // other fields.
    b->PRF = "2";
    doc.BUCHUNGEN_LIST.push_back(std::move(b));
}

// Appends one journal sum per KONTO, which the function under test corrects.
void sum(ov_xml_buchungen &doc, const char *konto, const char *soll, const char *haben)
{
    auto s = ov_xml_summe_new();
    s->KONTO = konto;
    s->SOLL = soll;
    s->HABEN = haben;
    doc.SUMMEN_LIST.push_back(std::move(s));
}

TEST(ImportDelete, KeepsTheRestAndCorrectsTheSums)
{
    auto doc = ov_xml_buchungen_new();
    doc->JID = "Kunden";
    doc->SOLL_TOTAL = "999.00";
    doc->HABEN_TOTAL = "999.00";
    sum(*doc, "Kunden", "150.00", "20.00");
    sum(*doc, "01200", "0.00", "0.00");         // never held its imported booking
    sum(*doc, "Umbuchungen", "30.00", "30.00"); // only imported bookings
    auto e = ov_xml_einstellung_new();
    e->EID = "3";
    e->EVL = "1";
    doc->EINSTELLUNGEN_LIST.push_back(std::move(e));
    // Only the two bookings without IMP survive. Each imported one is subtracted from its
    // journal's sum on its own side.
    add(*doc, "Kunden", "S", "100.00", std::nullopt, "kept 1");
    add(*doc, "Kunden", "S", "50.00", "1", "imported");
    add(*doc, "Kunden", "H", "20.00", "", "imported, any IMP");
    add(*doc, "01200", "H", "7.50", "1", "imported");
    add(*doc, "Umbuchungen", "S", "30.00", "1", "imported");
    add(*doc, "Umbuchungen", "H", "30.00", "1", "imported");
    add(*doc, "Lieferanten", "S", "5.00", "1", "imported, no sum");
    add(*doc, "08400", "H", "12.25", std::nullopt, "kept 2");
    // An imported booking without an amount is dropped and subtracts nothing.
    add(*doc, "Kunden", "S", std::nullopt, "1", "imported, no amount");

    auto out = ov_import_without_imported(*doc);
    ASSERT_EQ(out->BUCHUNGEN_LIST.size(), 2u);
    EXPECT_EQ(deleteVal(out->BUCHUNGEN_LIST[0]->TEXT), "kept 1");
    EXPECT_EQ(deleteVal(out->BUCHUNGEN_LIST[0]->PRF), "2");
    EXPECT_EQ(deleteVal(out->BUCHUNGEN_LIST[1]->TEXT), "kept 2");
    // The stale 999.00 totals are replaced by totals of the kept bookings: S 100.00 and H 12.25.
    EXPECT_EQ(deleteVal(out->SOLL_TOTAL) + " " + deleteVal(out->HABEN_TOTAL), "100.00 12.25");
    ASSERT_EQ(out->SUMMEN_LIST.size(), 3u);
    std::string sums;
    for (const auto &s : out->SUMMEN_LIST)
        sums += deleteVal(s->KONTO) + " " + deleteVal(s->SOLL) + " " + deleteVal(s->HABEN) + "|";
    // Kunden works out as 150.00 − 50.00 = 100.00 and 20.00 − 20.00 = 0.00. 01200 falls to −7.50.
    // Lieferanten had no sum, so none is added.
    EXPECT_EQ(sums, "Kunden 100.00 0.00|01200 0.00 -7.50|Umbuchungen 0.00 0.00|");
    ASSERT_EQ(out->EINSTELLUNGEN_LIST.size(), 1u);
    EXPECT_EQ(deleteVal(out->EINSTELLUNGEN_LIST[0]->EVL), "1");
    // The document's JID is not carried over, though its settings are.
    EXPECT_FALSE(out->JID);
}

TEST(ImportDelete, WithoutImportedBookingsTheTotalsAreComputedAnew)
{
    auto doc = ov_xml_buchungen_new();
    doc->SOLL_TOTAL = "1.00";
    add(*doc, "Kunden", "S", "10.10", std::nullopt, "a");
    add(*doc, "Kunden", "H", "0.20", std::nullopt, "b");
    auto out = ov_import_without_imported(*doc);
    EXPECT_EQ(out->BUCHUNGEN_LIST.size(), 2u);
    // The old SOLL_TOTAL of 1.00 is replaced, and the absent HABEN_TOTAL is filled in.
    EXPECT_EQ(deleteVal(out->SOLL_TOTAL) + " " + deleteVal(out->HABEN_TOTAL), "10.10 0.20");
}

} // namespace
