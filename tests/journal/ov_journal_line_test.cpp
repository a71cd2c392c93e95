// The entry line without a window: the digits typed into an amount field
// are the cents the booking stores, the values a row takes go into its
// record (and nothing it did not take), whether a field was typed, and the
// booking and counter-booking a commit makes.
#include "base/kel_cents.h"
#include "journal/ov_journal_document.h"
#include "journal/ov_journal_line.h"

#include "ov_journal_rules_testutil.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <random>

namespace {

using ov_test::bookingFields;

// Booking ids "{n}" counted from 1 for the scope.
struct CountedBids {
    CountedBids()
        : old(ov_journalSetBidSource([this] { return "{" + std::to_string(++n) + "}"; }))
    {
    }
    ~CountedBids() { ov_journalSetBidSource(std::move(old)); }
    int n = 0;
    ovJournalBidSource old;
};

ovJournalKind kindOf(const char *text)
{
    return ovJournalKind::of(QString::fromUtf8(text), '4', '6');
}

// A line of journal text, showing the row of record (NULL: a new one), its
// fields typed as given and each taken into the row as leaving it does.
ovJournalLine typedLine(const char *journal, bool module2, const ov_xml_buchung *record,
                        const std::vector<std::pair<int, const char *>> &typed, int checkMode = 0)
{
    ovJournalLine line;
    line.setJournal(kindOf(journal), module2, checkMode);
    const ovJournalFields shown = line.enter(record);
    for (int i = 0; i < OVJ_FIELDS; ++i)
        line.setField(i, shown[static_cast<size_t>(i)]);
    line.noteShown();
    for (const auto &[field, text] : typed) {
        line.setField(field, QString::fromUtf8(text));
        line.take(field);
    }
    return line;
}

// The Seen of the walk: digits typed into Soll, Haben or Skonto are cents,
// and the booking takes them as the program writes amounts; an amount under
// Soll books KONTO on the Haben side (SH "H"), under Haben SH "S".
TEST(JournalLine, TypedDigitsAreTheCentsTheBookingStores)
{
    std::mt19937 rng(8601);
    for (int n = 0; n < 200; ++n) {
        const int len = 1 + static_cast<int>(rng() % 13);
        std::string digits(static_cast<size_t>(len), '0');
        for (char &c : digits)
            c = static_cast<char>('0' + rng() % 10);
        if (std::stoll(digits) == 0)
            digits[0] = '7';
        const int field = std::array{int(OVJ_SOLL), int(OVJ_HABEN), int(OVJ_SKONTO)}[n % 3];
        SCOPED_TRACE(digits + " in field " + std::to_string(field));
        ovJournalLine line = typedLine("01200/Bank", false, nullptr,
                                       {{OVJ_TAG, "15"}, {OVJ_MONAT, "05"}, {OVJ_JAHR, "2015"}, {field, digits.c_str()}});
        const int64_t cents = std::stoll(digits);
        EXPECT_EQ(line.cents(field), cents);
        const auto b = line.commit(nullptr, nullptr, 1, false).booking;
        const std::string stored = kel_cents_text(cents);
        if (field == OVJ_SKONTO) {
            EXPECT_EQ(b->SK_BETRAG, stored);
            EXPECT_FALSE(b->BETRAG);
        } else {
            EXPECT_EQ(b->BETRAG, stored);
            EXPECT_EQ(b->SH, field == OVJ_SOLL ? "H" : "S");
        }
        EXPECT_EQ(b->DATUM, "15.05.2015");
        // And back into the field as the same cents.
        EXPECT_EQ(line.fieldsOf(nullptr)[static_cast<size_t>(field)].toLongLong(), cents);
    }
    // What is no amount of 1 to 18 digits gives none.
    for (const char *bad : {"", "1234567890123456789", "12a"}) {
        ovJournalLine line = typedLine("Kunden", false, nullptr, {{OVJ_SOLL, bad}});
        EXPECT_FALSE(line.cents(OVJ_SOLL)) << bad;
        EXPECT_FALSE(line.commit(nullptr, nullptr, 1, false).booking->BETRAG) << bad;
    }
}

// Formerly the record was filled back from the row's texts: now from the
// values the row took, and a column it left empty is an absent field.
TEST(JournalLine, TheRowsValuesGoIntoItsRecordWithEmptyColumnsAbsent)
{
    auto b = ov_xml_buchung_new();
    b->BID = "{b}";
    b->STKZ = "7";
    b->SK_BETRAG = "3.00";
    b->BELEG = "R1";
    ovJournalLine line = typedLine("01200/Bank", true, b.get(),
                                   {{OVJ_TAG, "15"},
                                    {OVJ_MONAT, "05"},
                                    {OVJ_JAHR, "2015"},
                                    {OVJ_SKONTO, ""},
                                    {OVJ_KONTO_VZ, "0"},
                                    {OVJ_KONTO, "1200"},
                                    {OVJ_SOLL, "11900"},
                                    {OVJ_GKONTO_VZ, "4"},
                                    {OVJ_GKONTO, "1"},
                                    {OVJ_GKONTO_NZ, "3"},
                                    {OVJ_STKZ, "1"},
                                    {OVJ_BELEG, ""},
                                    {OVJ_TEXT, "Zahlung"}});
    auto r = line.commit(b.get(), nullptr, 0, false).booking;
    EXPECT_EQ(r->DATUM, "15.05.2015");
    EXPECT_EQ(r->GKONTO, "01200");
    EXPECT_FALSE(r->GKONTO_NZ);
    EXPECT_EQ(r->SH, "H");
    EXPECT_EQ(r->BETRAG, "119.00");
    EXPECT_EQ(r->KONTO, "40001");
    EXPECT_EQ(r->KONTO_NZ, "03");
    EXPECT_EQ(r->STKZ2, "1");
    EXPECT_EQ(r->TEXT, "Zahlung");
    EXPECT_FALSE(r->SK_BETRAG) << "an emptied Skonto is no cash discount";
    EXPECT_FALSE(r->BELEG);
    EXPECT_EQ(r->STKZ, "7") << "STKZ is not the line's";

    line.setField(OVJ_SOLL, QString());
    line.take(OVJ_SOLL);
    line.setField(OVJ_HABEN, QStringLiteral("500"));
    line.take(OVJ_HABEN);
    r = line.commit(b.get(), nullptr, 0, false).booking;
    EXPECT_EQ(r->SH, "S");
    EXPECT_EQ(r->BETRAG, "5.00");
}

// A field of a stored booking that nobody changed keeps what the booking
// holds. Read back from the row's texts, a commit of any edit rewrote them:
// a sub-number dropped without module 2, the blank of " DIV." lost, an empty
// field made absent, the side of a booking without amount turned.
TEST(JournalLine, WhatTheRowDidNotTakeStaysAsStored)
{
    struct Case {
        const char *what;
        std::function<void(ov_xml_buchung &)> set;
        bool module2;
        const char *journal;
    } cases[] = {
        {"sub-numbers without module 2", [](ov_xml_buchung &b) { b.GKONTO_NZ = "03", b.KONTO_NZ = "07"; }, false,
         "01200/Bank"},
        {"an account with a blank", [](ov_xml_buchung &b) { b.KONTO = " DIV."; }, false, "Umbuchungen"},
        {"an account of six characters", [](ov_xml_buchung &b) { b.KONTO = "401234"; }, true, "Kunden"},
        {"an empty Beleg", [](ov_xml_buchung &b) { b.BELEG = ""; }, false, "Kunden"},
        {"a side without amount", [](ov_xml_buchung &b) { b.SH = "H", b.BETRAG.reset(); }, false, "Kunden"},
        {"no side", [](ov_xml_buchung &b) { b.SH.reset(); }, false, "Kunden"},
        {"an amount as another program wrote it", [](ov_xml_buchung &b) { b.BETRAG = "20"; }, false, "Kunden"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto b = ov_xml_buchung_new();
        b->BID = "{b}";
        b->DATUM = "15.05.2015";
        b->GKONTO = "01200";
        b->SH = "S";
        b->BETRAG = "12.50";
        b->KONTO = "40001";
        c.set(*b);
        ovJournalLine line = typedLine(c.journal, c.module2, b.get(), {{OVJ_TEXT, "Neuer Text"}});
        auto r = line.commit(b.get(), nullptr, 0, false).booking;
        auto want = bookingFields(*b);
        want["TEXT"] = "Neuer Text";
        EXPECT_EQ(bookingFields(*r), want);
    }
}

// Whether a field was typed: against what the program put there when the
// row was shown (its booking, a field duplicated from above), not whether it
// holds anything.
TEST(JournalLine, ATypedFieldIsOneThatHoldsWhatTheProgramDidNotPutThere)
{
    auto b = ov_xml_buchung_new();
    b->DATUM = "15.05.2015";
    b->BELEG = "R1";
    ovJournalLine line = typedLine("Kunden", false, b.get(), {});
    for (int i = 0; i < OVJ_FIELDS; ++i)
        EXPECT_FALSE(line.typed(i)) << i;
    line.setField(OVJ_BELEG, QStringLiteral("R2"));
    EXPECT_TRUE(line.typed(OVJ_BELEG));
    line.setField(OVJ_BELEG, QStringLiteral("R1"));
    EXPECT_FALSE(line.typed(OVJ_BELEG)) << "typed back to what was shown";
    line.setField(OVJ_TAG, QString());
    EXPECT_FALSE(line.typed(OVJ_TAG)) << "an emptied field holds nothing typed";
    line.setField(OVJ_TEXT, QStringLiteral("x"));
    line.noteShown(OVJ_TEXT);
    EXPECT_FALSE(line.typed(OVJ_TEXT)) << "put there by the program";
}

// A new booking and its counter-booking, made from the line's values in the
// journal the line belongs to: numbered, linked both ways, the mirror in the
// journal of its own account where the journal files it there.
TEST(JournalLine, ACommitMakesTheBookingAndItsCounterBookingInTheLinesJournal)
{
    struct Case {
        const char *journal;
        int checkMode;
        const char *mirrorJid;
    } cases[] = {{"01200/Bank", 0, "40001"}, {"Kunden", 1, "Kunden"}, {"40001/Kunde A", 0, "01200"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.journal);
        CountedBids bids;
        ovJournalLine line = typedLine(c.journal, false, nullptr,
                                       {{OVJ_TAG, "15"},
                                        {OVJ_MONAT, "05"},
                                        {OVJ_JAHR, "2015"},
                                        {OVJ_KONTO_VZ, c.journal[0] == '4' ? "4" : "0"},
                                        {OVJ_KONTO, c.journal[0] == '4' ? "0001" : "1200"},
                                        {OVJ_HABEN, "2050"},
                                        {OVJ_GKONTO_VZ, c.journal[0] == '4' ? "0" : "4"},
                                        {OVJ_GKONTO, c.journal[0] == '4' ? "1200" : "0001"},
                                        {OVJ_TEXT, "Miete"}},
                                       c.checkMode);
        line.setCounterKeys(1, -1);
        const ovJournalCommit made = line.commit(nullptr, nullptr, 7, true);
        const ov_xml_buchung &b = *made.booking;
        ASSERT_TRUE(made.mirror);
        const ov_xml_buchung &m = *made.mirror;
        const std::string jid = ov_journalKey(QString::fromUtf8(c.journal)).toStdString();
        EXPECT_EQ(b.JID, jid);
        EXPECT_EQ(b.SEQ, jid + "/00000007");
        EXPECT_EQ(b.BID, "{1}");
        EXPECT_EQ(m.BID, "{2}");
        EXPECT_EQ(b.GID, m.BID);
        EXPECT_EQ(m.GID, b.BID);
        EXPECT_EQ(b.PRF, c.checkMode ? std::optional<std::string>("2") : std::nullopt);
        EXPECT_EQ(m.PRF, "1");
        EXPECT_EQ(m.JID, c.mirrorJid);
        EXPECT_EQ(m.SEQ, std::string(c.mirrorJid) + "/00000008");
        EXPECT_EQ(b.SH, "S");
        EXPECT_EQ(m.SH, "H");
        EXPECT_EQ(b.BETRAG, "20.50");
        EXPECT_EQ(m.BETRAG, "20.50");
        EXPECT_EQ(m.KONTO, b.GKONTO);
        EXPECT_EQ(m.GKONTO, b.KONTO);
        EXPECT_EQ(m.STKZ2, c.journal[0] == '0' ? std::nullopt : std::optional<std::string>("1"))
            << "the dialog's tax key outside account journals";
    }
}

} // namespace
