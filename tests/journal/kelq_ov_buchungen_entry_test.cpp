// The journal's entry line typed as the user types it: the road of one
// booking from Tag to its commit, the file it leaves, the skip and
// duplicate flags, the keys between Soll and Haben, the GKonto selection
// and the check mode's comparison.
#include "ov_journal_fixture.h"

#include <QLabel>
#include <QSignalSpy>

#include <set>

namespace {

using ov_test::booking;
using ov_test::JournalFixture;

using JournalEntryLine = JournalFixture;

// Types the first booking of the fixture's "01200/Bank": 15.05.2015, 119.00
// against customer 0001 with tax code 1, Beleg R4711.
void typeFirstBooking(JournalFixture &t, const QString &text = QStringLiteral("Zahlung Kunde A"))
{
    t.keys("15");
    t.keys("05");
    t.keys("2015");
    t.press(Qt::Key_Return);
    t.press(Qt::Key_Return);
    EXPECT_EQ(t.focusIndex(), OVJ_SOLL);
    t.keys("11900");
    t.press(Qt::Key_Return);
    EXPECT_EQ(t.focusIndex(), OVJ_GKONTO_VZ) << "Haben is passed over with Soll typed";
    t.keys("4");
    t.keys("0001");
    t.keys("1");
    EXPECT_EQ(t.focusIndex(), OVJ_BELEG);
    t.keys("R4711");
    t.press(Qt::Key_Return);
    EXPECT_EQ(t.focusIndex(), OVJ_TEXT);
    t.keys(text);
    t.press(Qt::Key_Return);
}

std::set<std::string> presentFields(const ov_xml_buchung &b)
{
    std::set<std::string> out;
    const std::pair<const char *, const kel_xml2_str *> fields[] = {
        {"JID", &b.JID},       {"SEQ", &b.SEQ},     {"BID", &b.BID},           {"GID", &b.GID},
        {"SID", &b.SID},       {"DATUM", &b.DATUM}, {"SK_BETRAG", &b.SK_BETRAG}, {"SK_STKZ", &b.SK_STKZ},
        {"GKONTO", &b.GKONTO}, {"GKONTO_NZ", &b.GKONTO_NZ}, {"STAT1", &b.STAT1}, {"SH", &b.SH},
        {"BETRAG", &b.BETRAG}, {"KONTO", &b.KONTO}, {"KONTO_NZ", &b.KONTO_NZ}, {"STKZ", &b.STKZ},
        {"STKZ2", &b.STKZ2},   {"STAT2", &b.STAT2}, {"BELEG", &b.BELEG},       {"TEXT", &b.TEXT},
        {"IMP", &b.IMP},       {"PRF", &b.PRF},     {"DEL", &b.DEL},
    };
    for (const auto &[name, v] : fields)
        if (*v)
            out.insert(name);
    return out;
}

TEST_F(JournalEntryLine, TheReturnRoadCommitsOneBookingWithItsCounterBooking)
{
    ASSERT_TRUE(open());
    typeFirstBooking(*this);
    EXPECT_EQ(seenTexts(), "");
    auto doc = readBookings();
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->BUCHUNGEN_LIST.size(), 2u);
    const ov_xml_buchung &r = *doc->BUCHUNGEN_LIST[0];
    const ov_xml_buchung &m = *doc->BUCHUNGEN_LIST[1];
    EXPECT_EQ(presentFields(r), (std::set<std::string>{"JID", "SEQ", "BID", "GID", "DATUM", "GKONTO", "SH", "BETRAG",
                                                       "KONTO", "STKZ2", "BELEG", "TEXT"}));
    EXPECT_EQ(r.JID, "01200");
    EXPECT_EQ(r.SEQ, "01200/00000001");
    EXPECT_EQ(r.DATUM, "15.05.2015");
    EXPECT_EQ(r.GKONTO, "01200");
    EXPECT_EQ(r.SH, "H");
    EXPECT_EQ(r.BETRAG, "119.00");
    EXPECT_EQ(r.KONTO, "40001");
    EXPECT_EQ(r.STKZ2, "1");
    EXPECT_EQ(r.BELEG, "R4711");
    EXPECT_EQ(r.TEXT, "Zahlung Kunde A");
    EXPECT_EQ(presentFields(m), (std::set<std::string>{"JID", "SEQ", "BID", "GID", "DATUM", "GKONTO", "SH", "BETRAG",
                                                       "KONTO", "BELEG", "TEXT", "PRF"}));
    EXPECT_EQ(m.JID, "40001");
    EXPECT_EQ(m.SEQ, "40001/00000002");
    EXPECT_EQ(m.GKONTO, "40001");
    EXPECT_EQ(m.KONTO, "01200");
    EXPECT_EQ(m.SH, "S");
    EXPECT_EQ(m.PRF, "1");
    EXPECT_EQ(m.DATUM, r.DATUM);
    EXPECT_EQ(m.BETRAG, r.BETRAG);
    EXPECT_EQ(m.BELEG, r.BELEG);
    EXPECT_EQ(m.TEXT, r.TEXT);
    EXPECT_EQ(r.GID, m.BID);
    EXPECT_EQ(m.GID, r.BID);
    ASSERT_EQ(doc->SUMMEN_LIST.size(), 2u);
    EXPECT_EQ(doc->SUMMEN_LIST[0]->KONTO, "01200");
    EXPECT_EQ(doc->SUMMEN_LIST[0]->SOLL, "0.00");
    EXPECT_EQ(doc->SUMMEN_LIST[0]->HABEN, "119.00");
    EXPECT_EQ(doc->SUMMEN_LIST[1]->KONTO, "40001");
    EXPECT_EQ(doc->SUMMEN_LIST[1]->SOLL, "119.00");
    EXPECT_EQ(doc->SUMMEN_LIST[1]->HABEN, "0.00");
    EXPECT_EQ(doc->SOLL_TOTAL, "119.00");
    EXPECT_EQ(doc->HABEN_TOTAL, "119.00");
    ASSERT_EQ(doc->EINSTELLUNGEN_LIST.size(), 17u);
    for (const auto &e : doc->EINSTELLUNGEN_LIST)
        EXPECT_EQ(e->EVL, "0");
    EXPECT_EQ(journal->countLabel()->text(), "2");
    EXPECT_EQ(chooserEntries(), (std::vector<std::string>{"Alle Buchungen (Monat)", "Alle Buchungen (Jahr)",
                                                          "01200/Bank", "40001/Kunde A", "Kunden", "Lieferanten",
                                                          "Umbuchungen"}));
    EXPECT_EQ(journal->journalText(), "01200/Bank");
    EXPECT_EQ(journal->journalBox()->currentText(), "01200/Bank");
    // The booking is listed with its number; the new entry row is current.
    ASSERT_EQ(journal->list()->topLevelItemCount(), 2);
    EXPECT_EQ(journal->list()->topLevelItem(0)->text(OVJ_COL_KEY), "01200/00000001");
    EXPECT_EQ(journal->list()->currentItem()->text(OVJ_COL_KEY), "Z/99999999");
    EXPECT_EQ(focusIndex(), OVJ_TAG);
    EXPECT_EQ(journal->lineField(OVJ_KONTO)->fieldVal(), "1200");
}

} // namespace
