// Check mode's F7 typed as the checker types it: the field accepted without
// comparison, its column counted, the route on, an invalid value refused,
// the booking marked checked and saved, and nothing outside check mode.
#include "ov_journal_fixture.h"

#include "support/kelq_geometry_walk.h"

#include <QLabel>

#include <tuple>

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

    // Soll left empty takes the stored amount: both sides count.
    f7(*this, OVJ_SOLL);
    EXPECT_EQ(journal->lineField(OVJ_SOLL)->fieldVal(), "11900");
    EXPECT_EQ(focusIndex(), OVJ_GKONTO_VZ);
    EXPECT_EQ(row->confirmations(6), 1);
    EXPECT_EQ(row->confirmations(7), 1);
    // Soll holding the amount: Haben emptied in the row, both counted.
    putIntoRow(OVJ_HABEN, QStringLiteral("300"));
    ASSERT_EQ(row->text(OVJ_COL_HABEN), "3.00");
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

    // Both amounts empty, the booking's under Haben: Soll counts, Haben is
    // next.
    f7(*this, OVJ_SOLL);
    EXPECT_EQ(focusIndex(), OVJ_HABEN);
    EXPECT_EQ(row->confirmations(6), 1);
    EXPECT_EQ(row->confirmations(7), 0);
    EXPECT_EQ(journal->lineField(OVJ_SOLL)->fieldVal(), "");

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

// A payment with discount against customer 40001 (Beleg, tax key and the
// discount's tax key stored), its counter-booking and its discount pair,
// and a Kunden booking whose amount the journal did not write ("20").
std::vector<std::unique_ptr<ov_xml_buchung>> storedPeriod()
{
    std::vector<std::unique_ptr<ov_xml_buchung>> list;
    list.push_back(booking("01200", 1, "15.05.2015", "01200", "H", "119.00", "40001"));
    list.back()->BELEG = "R4711";
    list.push_back(booking("01200", 2, "16.05.2015", "01200", "H", "235.00", "40001"));
    ov_xml_buchung &s = *list.back();
    s.SK_BETRAG = "3.00";
    s.SK_STKZ = "1";
    s.STKZ2 = "1";
    s.BELEG = "ER-4711";
    s.TEXT = "Zahlung";
    list.push_back(booking("40001", 3, "16.05.2015", "40001", "S", "235.00", "01200"));
    list.back()->PRF = "1";
    list.back()->STKZ2 = "1";
    list.back()->TEXT = "Zahlung";
    list[1]->GID = list[2]->BID;
    list[2]->GID = list[1]->BID;
    for (const auto &[seq, gkonto, sh, konto] : {std::tuple{4, "40001", "S", "08800"}, {5, "08800", "H", "40001"}}) {
        list.push_back(booking("Umbuchungen", seq, "16.05.2015", gkonto, sh, "3.00", konto));
        list.back()->SID = list[1]->BID;
        list.back()->BELEG = "ER-4711";
        list.back()->TEXT = "Skonto/Zahlung";
        list.back()->PRF = "1";
    }
    list[3]->STKZ2 = "1";
    list.push_back(booking("Kunden", 6, "18.05.2015", "40001", "S", "20", "01200"));
    return list;
}

// The checker leaves fields empty and presses F7 in each: every column
// counts, the booking is checked, and the file keeps every stored value of
// it, of its counter-booking and of its discount pair.
TEST_F(JournalF7, AnEmptyFieldAcceptsWhatIsStored)
{
    build();
    writeBookings(storedPeriod());
    const auto before = readBookings();
    ASSERT_TRUE(before);
    ASSERT_TRUE(open(1));
    choose(QStringLiteral("01200/Bank"));
    QTreeWidgetItem *source = nullptr;
    for (int i = 0; i < journal->list()->topLevelItemCount(); ++i)
        if (journal->list()->topLevelItem(i)->text(OVJ_COL_KEY) == "01200/00000002")
            source = journal->list()->topLevelItem(i);
    ASSERT_TRUE(source);
    journal->list()->selectItem(source);
    for (int field : {OVJ_TAG, OVJ_MONAT, OVJ_SOLL, OVJ_GKONTO_VZ, OVJ_GKONTO, OVJ_STKZ, OVJ_BELEG}) {
        SCOPED_TRACE(field);
        EXPECT_EQ(journal->lineField(field)->fieldVal(), "") << "check mode empties the field";
        f7(*this, field);
        EXPECT_NE(journal->lineField(field)->fieldVal(), "") << "the field shows what is stored";
    }
    EXPECT_EQ(journal->lineField(OVJ_BELEG)->fieldVal(), "ER-4711");
    EXPECT_EQ(journal->lineField(OVJ_STKZ)->fieldVal(), "1");
    EXPECT_EQ(journal->rowRecord(source)->PRF, "2") << "every checked column confirmed";
    EXPECT_EQ(seenTexts(), "");
    ASSERT_EQ(focusIndex(), OVJ_TEXT);
    press(Qt::Key_Return);
    EXPECT_EQ(seenTexts(), "");

    // A Beleg typed differently and accepted with F7 is taken.
    QTreeWidgetItem *first = journal->list()->topLevelItem(0);
    ASSERT_EQ(first->text(OVJ_COL_KEY), "01200/00000001");
    journal->list()->selectItem(first);
    for (int field : {OVJ_TAG, OVJ_MONAT, OVJ_SOLL, OVJ_GKONTO_VZ, OVJ_GKONTO})
        f7(*this, field);
    journal->entryField(OVJ_BELEG)->setFocus();
    keys("R4712");
    f7(*this, OVJ_BELEG);
    journal->textBox()->setFocus();
    press(Qt::Key_Return);
    journal->close();

    auto after = readBookings();
    ASSERT_TRUE(after);
    ASSERT_EQ(after->BUCHUNGEN_LIST.size(), before->BUCHUNGEN_LIST.size());
    EXPECT_EQ(after->BUCHUNGEN_LIST[0]->BELEG, "R4712");
    after->BUCHUNGEN_LIST[0]->BELEG = "R4711";
    EXPECT_EQ(ov_test::bookingsDiff(*before, *after, true), "");
    EXPECT_EQ(after->BUCHUNGEN_LIST[1]->PRF, "2");
}

// The comparison names the stored amount as the field takes it, so that
// typing what it says is accepted.
TEST_F(JournalF7, TheAmountMessageNamesWhatTheFieldTakes)
{
    build();
    writeBookings(storedPeriod());
    ASSERT_TRUE(open(1));
    choose(QStringLiteral("Kunden"));
    QTreeWidgetItem *row = journal->list()->currentItem();
    ASSERT_TRUE(row);
    ASSERT_EQ(row->text(OVJ_COL_KEY), "Kunden/00000006");
    const QString storedHaben = row->text(OVJ_COL_HABEN);
    journal->entryField(OVJ_HABEN)->setFocus();
    keys("20");
    press(Qt::Key_Return);
    EXPECT_EQ(seenTexts(), "Haben= 2000\n");
    journal->lineField(OVJ_HABEN)->selectAll();
    keys("2000");
    press(Qt::Key_Return);
    EXPECT_EQ(seenTexts(), "Haben= 2000\n") << "accepted";
    EXPECT_EQ(dynamic_cast<kelQOVListViewItem *>(row)->confirmations(7), 1);
    // The amount typed equals the stored one: the row keeps it as stored.
    EXPECT_EQ(row->text(OVJ_COL_HABEN), storedHaben) << "the same amount";
    // On the other side the message still says there is none.
    journal->entryField(OVJ_SOLL)->setFocus();
    keys("2000");
    press(Qt::Key_Return);
    EXPECT_EQ(seenTexts(), "Haben= 2000\nSoll= 0.00\n");
}

TEST_F(JournalF7, AccountColumnsCountTheirPartsWhateverTheFontSize)
{
    // Without module 2 an account is type digit and number: two F7 confirm
    // it; with the sub-number, three. The list's font size, and with it the
    // columns' width, changes nothing of that.
    struct Case {
        std::vector<int> modules;
        int points;
    } cases[] = {{{}, 8}, {{}, 10}, {{}, 12}, {{2}, 8}, {{2}, 10}, {{2}, 12}};
    for (const Case &c : cases) {
        const bool module2 = !c.modules.empty();
        SCOPED_TRACE(std::to_string(c.points) + " pt, module 2 " + (module2 ? "on" : "off"));
        kelq_test::FontSize font(c.points);
        modules = c.modules;
        if (dir.empty())
            build();
        std::filesystem::remove(data.path("etc/config.xml"));
        if (module2)
            data.config([](ov_xml_config &cfg) {
                auto x = ov_xml_modul_new();
                x->ID = "2";
                cfg.MODULE.push_back(std::move(x));
            });
        writeTwo(*this);
        dialogs.reset();
        ASSERT_TRUE(open(1));
        choose(QStringLiteral("Kunden"));
        kelQOVListViewItem *row = current(*this);
        ASSERT_TRUE(row);
        ASSERT_EQ(row->text(OVJ_COL_KEY), "Kunden/00000002");
        for (auto [column, parts] : {std::pair{OVJ_COL_KONTO, std::vector<int>{OVJ_KONTO_VZ, OVJ_KONTO, OVJ_KONTO_NZ}},
                                     {OVJ_COL_GKONTO, {OVJ_GKONTO_VZ, OVJ_GKONTO, OVJ_GKONTO_NZ}}}) {
            SCOPED_TRACE(column);
            const size_t needed = module2 ? 3 : 2;
            for (size_t i = 0; i < needed; ++i) {
                EXPECT_FALSE(row->isConfirmed(column)) << i << " of " << needed;
                f7(*this, parts[i]);
            }
            EXPECT_TRUE(row->isConfirmed(column));
        }
        journal->hide();
        delete journal.data();
        window.reset();
    }
}

} // namespace
