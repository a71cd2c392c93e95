// Check mode's F7 typed as the checker types it: the field accepted without
// comparison, its column counted, the route on, an invalid value refused,
// the booking marked checked and saved, and nothing outside check mode.
#include "ov_journal_fixture.h"

#include <QLabel>

namespace {

using ov_test::booking;
using ov_test::JournalFixture;

using JournalF7 = JournalFixture;

// One booking in "Kunden" and one in "01200/Bank", both unchecked.
void writeTwo(JournalFixture &t)
{
    std::vector<std::unique_ptr<ov_xml_buchung>> list;
    list.push_back(booking("01200", 1, "15.05.2015", "01200", "H", "119.00", "40001"));
    list.back()->STKZ2 = "1";
    list.back()->BELEG = "R4711";
    list.push_back(booking("Kunden", 2, "18.05.2015", "40001", "S", "20.00", "01200"));
    list.back()->BELEG = "R4714";
    t.writeBookings(std::move(list));
}

void f7(JournalFixture &t, int field)
{
    t.journal->entryField(field)->setFocus();
    QTest::keyClick(t.journal->entryField(field), Qt::Key_F7);
}

kelQOVListViewItem *current(JournalFixture &t)
{
    return dynamic_cast<kelQOVListViewItem *>(t.journal->list()->currentItem());
}

TEST_F(JournalF7, DoesNothingOutsideCheckModeNorWhenAllIsChecked)
{
    build();
    writeTwo(*this);
    ASSERT_TRUE(open());
    f7(*this, OVJ_TAG);
    EXPECT_EQ(focusIndex(), OVJ_TAG);
    EXPECT_EQ(current(*this)->confirmations(0), 0);
    journal->hide();
    delete journal.data();
    window.reset();

    std::vector<std::unique_ptr<ov_xml_buchung>> list;
    list.push_back(booking("01200", 1, "15.05.2015", "01200", "H", "119.00", "40001"));
    list.back()->PRF = "2";
    writeBookings(std::move(list));
    ASSERT_TRUE(open(1));
    ASSERT_EQ(journal->checkMode(), -1);
    journal->list()->setCurrentItem(journal->list()->topLevelItem(0));
    f7(*this, OVJ_TAG);
    EXPECT_EQ(focusIndex(), OVJ_TAG);
    EXPECT_EQ(current(*this)->confirmations(0), 0);
}

TEST_F(JournalF7, AcceptsFieldsAlongItsRouteAndMarksTheBookingChecked)
{
    build();
    writeTwo(*this);
    ASSERT_TRUE(open(1));
    choose(QStringLiteral("01200/Bank"));
    kelQOVListViewItem *row = current(*this);
    ASSERT_TRUE(row);
    ASSERT_EQ(row->text(OVJ_COL_KEY), "01200/00000001");
    EXPECT_EQ(journal->uncheckedLabel()->text(), "2");

    // An invalid day: its message, nothing counted, no move.
    journal->entryField(OVJ_TAG)->setFocus();
    journal->lineField(OVJ_TAG)->setFieldVal("32");
    f7(*this, OVJ_TAG);
    EXPECT_FALSE(seenTexts().empty());
    EXPECT_EQ(row->confirmations(0), 0);
    EXPECT_EQ(focusIndex(), OVJ_TAG);

    journal->lineField(OVJ_TAG)->setFieldVal("15");
    f7(*this, OVJ_TAG);
    EXPECT_EQ(focusIndex(), OVJ_MONAT);
    journal->lineField(OVJ_MONAT)->setFieldVal("05");
    f7(*this, OVJ_MONAT);
    EXPECT_EQ(focusIndex(), OVJ_SOLL) << "the account's journal has its Konto preset";
    EXPECT_TRUE(row->isConfirmed(0));

    // Both amounts empty: Soll counts, Haben is next.
    f7(*this, OVJ_SOLL);
    EXPECT_EQ(focusIndex(), OVJ_HABEN);
    EXPECT_EQ(row->confirmations(6), 1);
    EXPECT_EQ(row->confirmations(7), 0);
    // Soll holding the amount: Haben emptied in the row, both counted.
    row->setText(OVJ_COL_HABEN, QStringLiteral("3.00"));
    journal->lineField(OVJ_SOLL)->setFieldVal("11900");
    f7(*this, OVJ_SOLL);
    EXPECT_EQ(focusIndex(), OVJ_GKONTO_VZ);
    EXPECT_EQ(row->text(OVJ_COL_HABEN), "");
    EXPECT_EQ(row->text(OVJ_COL_SOLL), "119.00");
    EXPECT_TRUE(row->isConfirmed(7));

    journal->lineField(OVJ_GKONTO_VZ)->setFieldVal("4");
    f7(*this, OVJ_GKONTO_VZ);
    EXPECT_EQ(focusIndex(), OVJ_GKONTO);
    journal->lineField(OVJ_GKONTO)->setFieldVal("0001");
    f7(*this, OVJ_GKONTO);
    EXPECT_EQ(focusIndex(), OVJ_TEXT) << "without module 2 F7 goes from GKonto to the text";
    EXPECT_TRUE(row->isConfirmed(8));
    journal->lineField(OVJ_STKZ)->setFieldVal("1");
    f7(*this, OVJ_STKZ);
    EXPECT_EQ(focusIndex(), OVJ_TEXT);
    EXPECT_EQ(journal->rowRecord(row)->PRF, std::nullopt);
    journal->lineField(OVJ_BELEG)->setFieldVal("R4711");
    f7(*this, OVJ_BELEG);
    EXPECT_EQ(focusIndex(), OVJ_TEXT);
    EXPECT_EQ(journal->rowRecord(row)->PRF, "2") << "all seven columns confirmed";

    ASSERT_EQ(journal->syncXMLData(nullptr, true), 0);
    EXPECT_EQ(journal->uncheckedLabel()->text(), "1");
    auto doc = readBookings();
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->BUCHUNGEN_LIST[0]->PRF, "2");
}

TEST_F(JournalF7, AnEmptySideAcceptedKeepsTheAmountOfTheOther)
{
    build();
    writeTwo(*this);
    ASSERT_TRUE(open(1));
    ASSERT_EQ(journal->journalText(), "Kunden");
    kelQOVListViewItem *row = current(*this);
    ASSERT_TRUE(row);
    journal->lineField(OVJ_MONAT)->setFieldVal("05");
    f7(*this, OVJ_MONAT);
    EXPECT_EQ(focusIndex(), OVJ_KONTO_VZ) << "Kunden types the account";
    journal->lineField(OVJ_KONTO_VZ)->setFieldVal("4");
    f7(*this, OVJ_KONTO_VZ);
    EXPECT_EQ(focusIndex(), OVJ_KONTO);
    journal->lineField(OVJ_KONTO)->setFieldVal("0001");
    f7(*this, OVJ_KONTO);
    EXPECT_EQ(focusIndex(), OVJ_SOLL) << "without module 2 Konto goes on to Soll";

    // The amount typed under Haben, then F7 in the empty Soll.
    journal->entryField(OVJ_HABEN)->setFocus();
    keys("11900");
    f7(*this, OVJ_SOLL);
    EXPECT_EQ(focusIndex(), OVJ_GKONTO_VZ);
    EXPECT_TRUE(row->isConfirmed(6));
    EXPECT_TRUE(row->isConfirmed(7));
    EXPECT_EQ(row->text(OVJ_COL_HABEN), "119.00") << "the amount typed under Haben";
    EXPECT_EQ(row->text(OVJ_COL_SOLL), "");
    ASSERT_EQ(journal->syncXMLData(row, true), 0);
    auto doc = readBookings();
    ASSERT_TRUE(doc);
    const ov_xml_buchung *saved = nullptr;
    for (const auto &b : doc->BUCHUNGEN_LIST)
        if (b->JID == "Kunden")
            saved = b.get();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->BETRAG, "119.00") << "the amount is kept";
}

} // namespace
