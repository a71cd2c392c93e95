// The journal's entry line typed as the user types it: the road of one
// booking from Tag to its commit, the file it leaves, the skip and
// duplicate flags, the keys between Soll and Haben, the GKonto selection
// and the check mode's comparison.
#include "ov_journal_fixture.h"
#include "ov_journal_rules_testutil.h"

#include "support/kelq_geometry_walk.h"

#include "ui/kelq_application.h"

#include <QLabel>
#include <QSignalSpy>

#include <set>

namespace {

using ov_test::booking;
using ov_test::JournalFixture;
using ov_test::typeFirstBooking;

using JournalEntryLine = JournalFixture;

// Collects the field names that bookingFields reports for a booking into a sorted set, so a test
// can compare which fields a record carries regardless of their order; the values are ignored, and
// a name reported twice counts once.
std::set<std::string> presentFields(const ov_xml_buchung &b)
{
    std::set<std::string> out;
    for (const auto &f : ov_test::bookingFields(b))
        out.insert(f.first);
    return out;
}

// Drives typeFirstBooking through the whole entry line and then checks the file: the typed booking
// in journal 01200 plus the counter-booking made with it in 40001, the sums per account, the
// settings, and the state the window returns to.
TEST_F(JournalEntryLine, TheReturnRoadCommitsOneBookingWithItsCounterBooking)
{
    ASSERT_TRUE(open());
    typeFirstBooking(*this);
    // An empty seenTexts means no message box came up while the booking was typed and committed.
    EXPECT_EQ(seenTexts(), "");
    auto doc = readBookings();
    ASSERT_TRUE(doc);
    // Two records: the booking typed in 01200 and the counter-booking that its commit wrote into
    // 40001.
    ASSERT_EQ(doc->BUCHUNGEN_LIST.size(), 2u);
    const ov_xml_buchung &r = *doc->BUCHUNGEN_LIST[0];
    const ov_xml_buchung &m = *doc->BUCHUNGEN_LIST[1];
    // The typed booking carries STKZ2 but no PRF; the counter-booking checked below carries PRF
    // but no STKZ2.
    EXPECT_EQ(presentFields(r), (std::set<std::string>{"JID", "SEQ", "BID", "GID", "DATUM", "GKONTO", "SH", "BETRAG",
                                                       "KONTO", "STKZ2", "BELEG", "TEXT"}));
    EXPECT_EQ(r.JID, "01200");
    // SEQ is the journal id, a slash and an eight-digit running number, so the counter-booking,
    // stored second, is 40001/00000002 in its own journal.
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
    // The counter-booking mirrors the booking: JID, KONTO and GKONTO swap between 01200 and 40001,
    // and SH turns from H to S, while the date, amount, Beleg and text are copied.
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
    // The pair points both ways: each record's GID holds the other's BID.
    EXPECT_EQ(r.GID, m.BID);
    EXPECT_EQ(m.GID, r.BID);
    // One sum per account, in account order: 01200 carries the 119.00 on Haben and 40001 on Soll,
    // so both totals come to 119.00.
    ASSERT_EQ(doc->SUMMEN_LIST.size(), 2u);
    EXPECT_EQ(doc->SUMMEN_LIST[0]->KONTO, "01200");
    EXPECT_EQ(doc->SUMMEN_LIST[0]->SOLL, "0.00");
    EXPECT_EQ(doc->SUMMEN_LIST[0]->HABEN, "119.00");
    EXPECT_EQ(doc->SUMMEN_LIST[1]->KONTO, "40001");
    EXPECT_EQ(doc->SUMMEN_LIST[1]->SOLL, "119.00");
    EXPECT_EQ(doc->SUMMEN_LIST[1]->HABEN, "0.00");
    EXPECT_EQ(doc->SOLL_TOTAL, "119.00");
    EXPECT_EQ(doc->HABEN_TOTAL, "119.00");
    // Seventeen settings records, all with EVL "0"; the next test shows that "2" stands for a
    // skipped field and "1" for a duplicated one.
    ASSERT_EQ(doc->EINSTELLUNGEN_LIST.size(), 17u);
    for (const auto &e : doc->EINSTELLUNGEN_LIST)
        EXPECT_EQ(e->EVL, "0");
    // The count label shows 2, matching the two stored records.
    EXPECT_EQ(journal->countLabel()->text(), "2");
    // The two views across all journals come first, then one "number/name" entry per account
    // journal, then the three fixed journals.
    EXPECT_EQ(chooserEntries(), (std::vector<std::string>{"Alle Buchungen (Monat)", "Alle Buchungen (Jahr)",
                                                          "01200/Bank", "40001/Kunde A", "Kunden", "Lieferanten",
                                                          "Umbuchungen"}));
    EXPECT_EQ(journal->journalText(), "01200/Bank");
    EXPECT_EQ(journal->journalBox()->currentText(), "01200/Bank");
    // The booking is listed with its number; the new entry row is current.
    ASSERT_EQ(journal->list()->topLevelItemCount(), 2);
    // Z/99999999 is the key of the entry row, which is listed after the stored bookings and is
    // made current after the commit.
    EXPECT_EQ(journal->list()->topLevelItem(0)->text(OVJ_COL_KEY), "01200/00000001");
    EXPECT_EQ(journal->list()->currentItem()->text(OVJ_COL_KEY), "Z/99999999");
    EXPECT_EQ(journal->list()->selectedItems(), QList<QTreeWidgetItem *>{journal->list()->currentItem()});
    // After the commit the focus goes back to Tag for the next booking.
    EXPECT_EQ(focusIndex(), OVJ_TAG);
    // Konto stays preset to the journal's own account and is shown without its type digit: 01200
    // reads 1200.
    EXPECT_EQ(journal->lineField(OVJ_KONTO)->fieldVal(), "1200");
}

// The skip and duplicate marks are set per field with Ctrl+S and Ctrl+D, mirrored in the settings'
// EVL values, written on save and read back when the journal opens again.
TEST_F(JournalEntryLine, SkipAndDuplicateFlagsToggleFillAndComeBackFromTheFile)
{
    build();
    std::vector<std::unique_ptr<ov_xml_buchung>> list;
    list.push_back(booking("01200", 1, "15.05.2015", "01200", "H", "119.00", "40001"));
    list.back()->BELEG = "R1";
    // One stored booking gives Ctrl+D a row above the entry row to copy from, here month 05 and
    // Beleg R1.
    writeBookings(std::move(list));
    ASSERT_TRUE(open());
    using M = kelqOVBuchungen::Mark;
    // Ctrl+S twice in Tag: on and off again.
    EXPECT_EQ(focusIndex(), OVJ_TAG);
    // Ctrl+S in the focused field sets Skip; the mark is drawn as a strip 8 pixels high and as
    // wide as the field.
    press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(journal->markOf(OVJ_TAG), M::Skip);
    EXPECT_EQ(journal->markLabel(OVJ_TAG)->toolTip(), "Überspringen");
    EXPECT_FALSE(journal->markLabel(OVJ_TAG)->pixmap().isNull());
    EXPECT_EQ(journal->markLabel(OVJ_TAG)->pixmap().size(), QSize(journal->entryField(OVJ_TAG)->width(), 8));
    // settings()[0] belongs to Tag; EVL "2" records the skip.
    EXPECT_EQ(journal->settings()[0]->EVL, "2");
    // A second Ctrl+S clears the mark and sets EVL back to "0"; the third press below sets Skip
    // again, so it is on when the journal is saved.
    press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(journal->markOf(OVJ_TAG), M::None);
    EXPECT_EQ(journal->settings()[0]->EVL, "0");
    press(Qt::Key_S, Qt::ControlModifier);
    // Ctrl+D in Monat on the entry row fills it from the row above at once.
    journal->entryField(OVJ_MONAT)->setFocus();
    // Ctrl+D on the entry row copies the value at once: Monat gets 05 from the 15.05.2015 of the
    // row above.
    press(Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(journal->markOf(OVJ_MONAT), M::Dup);
    EXPECT_EQ(journal->markLabel(OVJ_MONAT)->toolTip(), "Duplizieren");
    EXPECT_EQ(journal->lineField(OVJ_MONAT)->fieldVal(), "05");
    // settings()[1] belongs to Monat; EVL "1" records the duplicate.
    EXPECT_EQ(journal->settings()[1]->EVL, "1");
    // Beleg and Text keep their flags in the window: record 17 is KST2's.
    journal->entryField(OVJ_BELEG)->setFocus();
    press(Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(journal->markOf(OVJ_BELEG), M::Dup);
    // Beleg is filled from the stored booking's R1 as soon as it is marked.
    EXPECT_EQ(journal->lineField(OVJ_BELEG)->fieldVal(), "R1");
    journal->textBox()->setFocus();
    press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(journal->markOf(OVJ_TEXT), M::Skip);
    // The Text mark leaves settings()[16] at "0", so it is not among the flags written to the
    // file.
    EXPECT_EQ(journal->settings()[16]->EVL, "0");
    // The flags reach the file with the next save and come back from it.
    journal->close();
    // Closing saves; if the window stays open, the shown messages say why.
    ASSERT_FALSE(journal && journal->isVisible()) << seenTexts();
    auto doc = readBookings();
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->EINSTELLUNGEN_LIST.size(), 17u);
    EXPECT_EQ(doc->EINSTELLUNGEN_LIST[0]->EVL, "2");
    EXPECT_EQ(doc->EINSTELLUNGEN_LIST[1]->EVL, "1");
    EXPECT_EQ(doc->EINSTELLUNGEN_LIST[16]->EVL, "0");
    // The window is dropped and the journal reopened, so only what the file holds comes back.
    window.reset();
    ASSERT_TRUE(open());
    EXPECT_EQ(journal->markOf(OVJ_TAG), M::Skip);
    EXPECT_EQ(journal->markOf(OVJ_MONAT), M::Dup);
    EXPECT_EQ(journal->markOf(OVJ_BELEG), M::None);
    EXPECT_EQ(journal->markOf(OVJ_TEXT), M::None);
    // On opening, the focus passes the skipped Tag and the duplicated Monat and lands on Jahr, the
    // first field left to type.
    EXPECT_EQ(focusIndex(), OVJ_JAHR) << "Tag is skipped, Monat duplicated";
}

// Up, Down, Page Down, Home and End move the current row, and the amount typed on one side of Soll
// and Haben clears the other.
TEST_F(JournalEntryLine, KeysMoveBetweenRowsAndBetweenSollAndHaben)
{
    build();
    std::vector<std::unique_ptr<ov_xml_buchung>> list;
    list.push_back(booking("01200", 1, "15.05.2015", "01200", "H", "1.00", "40001"));
    list.push_back(booking("01200", 2, "16.05.2015", "01200", "H", "2.00", "40001"));
    writeBookings(std::move(list));
    ASSERT_TRUE(open());
    // Reads the key column of the current row, which names the booking or the entry row.
    auto keyOf = [this] { return journal->list()->currentItem()->text(OVJ_COL_KEY).toStdString(); };
    EXPECT_EQ(keyOf(), "Z/99999999");
    // The entry row is last, so Down from it changes nothing.
    press(Qt::Key_Down);
    EXPECT_EQ(keyOf(), "Z/99999999") << "Down stops at the last row";
    press(Qt::Key_Up);
    EXPECT_EQ(keyOf(), "01200/00000002");
    // Making a row current loads it into the entry fields; amounts appear in cents without a
    // separator, 2.00 as 200.
    EXPECT_EQ(journal->lineField(OVJ_SOLL)->fieldVal(), "200") << "the row in the fields";
    press(Qt::Key_Up);
    press(Qt::Key_Up);
    EXPECT_EQ(keyOf(), "01200/00000001") << "Up stops at the first row";
    // Page Down goes up to 20 rows on, stopping at the last; Home and End
    // belong to the field while one has the focus.
    press(Qt::Key_PageDown);
    // From the first of three rows, Page Down reaches the entry row, because fewer than 20 rows
    // follow.
    EXPECT_EQ(keyOf(), "Z/99999999");
    press(Qt::Key_Home);
    // With the focus in a field, Home moves within the field and leaves the current row as it is.
    EXPECT_EQ(keyOf(), "Z/99999999");
    journal->list()->setFocus();
    // With the focus on the list, Home goes to the first booking and End to the entry row.
    press(Qt::Key_Home);
    EXPECT_EQ(keyOf(), "01200/00000001");
    press(Qt::Key_End);
    EXPECT_EQ(keyOf(), "Z/99999999");

    // Typing on one side empties the other.
    journal->entryField(OVJ_HABEN)->setFocus();
    keys("300");
    journal->entryField(OVJ_SOLL)->setFocus();
    // Haben held 300 from the keys above; typing 1250 in Soll clears it.
    keys("1250");
    EXPECT_EQ(journal->lineField(OVJ_HABEN)->fieldVal(), "");
    EXPECT_EQ(journal->lineField(OVJ_SOLL)->fieldVal(), "1250");
    journal->entryField(OVJ_GKONTO)->setFocus();
    // The list column is written only when the focus leaves Soll: 1250 cents read 12.50.
    EXPECT_EQ(journal->list()->currentItem()->text(OVJ_COL_SOLL), "12.50") << "written when Soll is left";
}

// When GKonto is 0000, entering its type-digit field or its number field selects the whole
// content, so the next keys replace it; 0100 is the contrast that gets no selection.
TEST_F(JournalEntryLine, AZeroCounterAccountIsSelectedToBeTypedOver)
{
    ASSERT_TRUE(open());
    // 0000 is the case that selects; 0100 is a nonzero number and must get no selection.
    for (const char *gk : {"0000", "0100"}) {
        SCOPED_TRACE(gk);
        // The focus is moved to the list first, so that the setFocus calls below are real focus
        // changes.
        journal->list()->setFocus();
        journal->lineField(OVJ_GKONTO_VZ)->setFieldVal("4");
        journal->lineField(OVJ_GKONTO)->setFieldVal(gk);
        journal->entryField(OVJ_GKONTO_VZ)->setFocus();
        // Processes pending events before reading the selection, so any selection made after the
        // focus event is in place.
        QCoreApplication::processEvents();
        const bool zero = std::string(gk) == "0000";
        EXPECT_EQ(journal->lineField(OVJ_GKONTO_VZ)->selectedText(), zero ? "4" : "");
        journal->entryField(OVJ_GKONTO)->setFocus();
        QCoreApplication::processEvents();
        EXPECT_EQ(journal->lineField(OVJ_GKONTO)->selectedText(), zero ? "0000" : "");
    }
    // The selection goes with the first digit: 0002 can be typed over 0000.
    journal->list()->setFocus();
    journal->lineField(OVJ_GKONTO)->setFieldVal("0000");
    journal->entryField(OVJ_GKONTO)->setFocus();
    // The first 0 replaces the selected 0000 and the remaining digits follow, giving 0002 rather
    // than digits added to the old value.
    keys("0002");
    EXPECT_EQ(journal->lineField(OVJ_GKONTO)->fieldVal(), "0002");
}

// F2 moves the amount of a booking to the other side, together with its partner and the discount
// booking tied to it, and is refused on the entry row, on a discount booking and in a read-only
// view.
TEST_F(JournalEntryLine, F2MovesAPairsAmountToTheOtherSide)
{
    build();
    std::vector<std::unique_ptr<ov_xml_buchung>> list;
    list.push_back(booking("01200", 1, "15.05.2015", "01200", "H", "119.00", "40001"));
    list.push_back(booking("40001", 2, "15.05.2015", "40001", "S", "119.00", "01200"));
    // The two bookings are made a pair by pointing each GID at the other's BID.
    list[0]->GID = list[1]->BID;
    list[1]->GID = list[0]->BID;
    // The first booking carries a discount amount of 3.00.
    list[0]->SK_BETRAG = std::string("3.00");
    // Booking 3 points its SID at the first booking's BID, which ties it to that booking as its
    // discount booking.
    list.push_back(booking("Umbuchungen", 3, "15.05.2015", "40001", "S", "3.00", "08800"));
    list.back()->SID = list[0]->BID;
    // Booking 4 points its SID at an id no booking has, so it is tied to nothing and F2 must leave
    // it alone.
    list.push_back(booking("Umbuchungen", 4, "15.05.2015", "01200", "S", "3.00", "08800"));
    list.back()->SID = std::string("{unrelated}");
    writeBookings(std::move(list));
    ASSERT_TRUE(open());
    // The counter-booking stands in this journal too (a Kunden-less pair):
    // show both by listing the partner's row through the account journal.
    press(Qt::Key_Up);
    // Two Ups from the entry row pass the partner's row, listed here through its Konto 01200, and
    // reach the first booking.
    press(Qt::Key_Up);
    QTreeWidgetItem *row = journal->list()->currentItem();
    ASSERT_EQ(row->text(OVJ_COL_KEY), "01200/00000001");
    journal->entryField(OVJ_SOLL)->setFocus();
    press(Qt::Key_F2);
    // After F2 the row's 119.00 stands under Haben, and the Haben field shows it in cents, 11900.
    EXPECT_EQ(row->text(OVJ_COL_SOLL), "");
    EXPECT_EQ(row->text(OVJ_COL_HABEN), "119.00");
    EXPECT_EQ(journal->lineField(OVJ_HABEN)->fieldVal(), "11900");
    EXPECT_EQ(focusIndex(), OVJ_SOLL);
    const ov_xml_buchungen *doc = journal->document();
    // In the document the booking turns from H to S, its partner and the tied discount booking
    // from S to H, and the untied booking 4 keeps S.
    EXPECT_EQ(doc->BUCHUNGEN_LIST[0]->SH, "S");
    EXPECT_EQ(doc->BUCHUNGEN_LIST[1]->SH, "H");
    EXPECT_EQ(doc->BUCHUNGEN_LIST[2]->SH, "H") << "its cash-discount booking";
    EXPECT_EQ(doc->BUCHUNGEN_LIST[3]->SH, "S");
    // The swap exists only in memory so far; the journal is marked as modified.
    EXPECT_TRUE(journal->isModified());

    // Not on the entry row's empty amounts, not on a cash-discount booking.
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    ASSERT_EQ(journal->list()->currentItem()->text(OVJ_COL_KEY), "Z/99999999");
    // On the entry row, whose amounts are empty, F2 fills nothing in.
    press(Qt::Key_F2);
    EXPECT_EQ(journal->lineField(OVJ_SOLL)->fieldVal(), "");
    choose("Umbuchungen");
    ASSERT_GE(journal->list()->topLevelItemCount(), 2);
    // The first Umbuchungen row is a discount booking; F2 leaves its Haben as it was.
    journal->list()->selectItem(journal->list()->topLevelItem(0));
    const QString before = journal->list()->currentItem()->text(OVJ_COL_HABEN);
    press(Qt::Key_F2);
    EXPECT_EQ(journal->list()->currentItem()->text(OVJ_COL_HABEN), before);
    // Not in a view that may not be edited.
    choose("Alle Buchungen (Monat)");
    // The month view across all journals can't be edited, so F2 there must change neither column.
    ASSERT_TRUE(journal->isReadOnly());
    journal->list()->selectItem(journal->list()->topLevelItem(1));
    const QString soll = journal->list()->currentItem()->text(OVJ_COL_SOLL);
    const QString haben = journal->list()->currentItem()->text(OVJ_COL_HABEN);
    ASSERT_FALSE((soll + haben).isEmpty());
    press(Qt::Key_F2);
    EXPECT_EQ(journal->list()->currentItem()->text(OVJ_COL_SOLL), soll);
    EXPECT_EQ(journal->list()->currentItem()->text(OVJ_COL_HABEN), haben);
    // The file holds H for the partner, so the swap made earlier has been written by this point,
    // and the refused F2 in the read-only view did not turn it back.
    EXPECT_EQ(readBookings()->BUCHUNGEN_LIST[1]->SH, "H");
}

using kelq_test::FontSize;

// Check mode (open(1)) asks for the stored booking to be typed again and confirms it column by
// column; a wrong value brings a box with the expected one, and once every compared column is
// confirmed PRF becomes "2" and is saved; the loop repeats this at 8 and 10 points.
TEST_F(JournalEntryLine, CheckModeConfirmsSevenColumnsOfAnAccountJournalBooking)
{
    for (int points : {8, 10}) {
        SCOPED_TRACE(points);
        FontSize font(points);
        // The data directory is built only on the first pass; the second pass rewrites the
        // bookings into the same one.
        if (dir.empty())
            build();
        std::vector<std::unique_ptr<ov_xml_buchung>> list;
        list.push_back(booking("01200", 1, "15.05.2015", "01200", "H", "119.00", "40001"));
        list.back()->STKZ2 = "1";
        list.back()->BELEG = "R4711";
        list.back()->TEXT = "Zahlung";
        writeBookings(std::move(list));
        // Recording of message boxes starts afresh on each pass, so seenTexts holds only this
        // pass's boxes.
        dialogs.reset();
        ASSERT_TRUE(open(1));
        // Rows are kelQOVListViewItem, which holds the confirmed flag of each column.
        auto *row = dynamic_cast<kelQOVListViewItem *>(journal->list()->currentItem());
        ASSERT_TRUE(row);
        ASSERT_EQ(row->text(OVJ_COL_KEY), "01200/00000001");
        EXPECT_EQ(journal->lineField(OVJ_KONTO)->fieldVal(), "1200") << "the account is not typed again";
        EXPECT_TRUE(journal->isVisible());
        journal->entryField(OVJ_TAG)->setFocus();
        keys("15");
        EXPECT_EQ(focusIndex(), OVJ_MONAT);
        keys("05");
        // In an account journal Konto is preset, so after Monat the focus goes straight to Soll.
        EXPECT_EQ(focusIndex(), OVJ_SOLL) << "Monat goes on to Soll in an account journal";
        // Column 0, the date, is confirmed by the day and month typed; column 3 is confirmed
        // without typing because the account is preset.
        EXPECT_TRUE(row->isConfirmed(0));
        EXPECT_TRUE(row->isConfirmed(3)) << "the preset account counts at once";
        // 1999 does not match the stored 119.00, so Return brings a box with the expected value in
        // cents and leaves the focus in Soll.
        keys("1999");
        press(Qt::Key_Return);
        EXPECT_EQ(seenTexts(), "Soll= 11900\n");
        EXPECT_EQ(focusIndex(), OVJ_SOLL);
        journal->lineField(OVJ_SOLL)->clear();
        keys("11900");
        press(Qt::Key_Return);
        // The right amount moves the focus on to GKonto's type digit.
        EXPECT_EQ(focusIndex(), OVJ_GKONTO_VZ);
        keys("4");
        keys("0001");
        EXPECT_EQ(focusIndex(), OVJ_STKZ);
        keys("1");
        EXPECT_EQ(focusIndex(), OVJ_BELEG);
        keys("R4711");
        // PRF stays absent until Return in Beleg confirms the last compared column.
        EXPECT_EQ(journal->rowRecord(row)->PRF, std::nullopt);
        press(Qt::Key_Return);
        EXPECT_EQ(journal->rowRecord(row)->PRF, "2");
        EXPECT_EQ(focusIndex(), OVJ_TEXT);
        press(Qt::Key_Return);
        auto doc = readBookings();
        ASSERT_TRUE(doc);
        // Return in Text commits, and the file holds PRF "2" with the amount unchanged.
        EXPECT_EQ(doc->BUCHUNGEN_LIST[0]->PRF, "2");
        EXPECT_EQ(doc->BUCHUNGEN_LIST[0]->BETRAG, "119.00");
        // No booking is left unconfirmed.
        EXPECT_EQ(journal->uncheckedLabel()->text(), "0");
        EXPECT_EQ(seenTexts(), "Soll= 11900\n") << "no more boxes";
        // The journal is hidden and deleted before the window is reset, so the next pass opens a
        // new journal.
        journal->hide();
        delete journal.data();
        window.reset();
    }
}

// In Kunden the account is typed in check mode as type digit, number and sub-number, and column 3
// counts as confirmed only after all three match.
TEST_F(JournalEntryLine, CheckModeTypesTheAccountWithSubNumberInKunden)
{
    for (int points : {8, 10}) {
        SCOPED_TRACE(points);
        FontSize font(points);
        modules = {2};
        if (dir.empty())
            build();
        std::vector<std::unique_ptr<ov_xml_buchung>> list;
        // In Kunden the list's Konto column shows the record's GKONTO, here 40001 with sub-number
        // 03.
        list.push_back(booking("Kunden", 1, "18.05.2015", "40001", "S", "20.00", "01200"));
        list.back()->GKONTO_NZ = "03";
        list.back()->BELEG = "R4714";
        writeBookings(std::move(list));
        dialogs.reset();
        ASSERT_TRUE(open(1));
        ASSERT_EQ(journal->journalText(), "Kunden");
        auto *row = dynamic_cast<kelQOVListViewItem *>(journal->list()->currentItem());
        ASSERT_TRUE(row);
        // Column 3 is wider than 55 pixels so that the three parts fit.
        EXPECT_GT(journal->list()->columnWidth(3), 55);
        journal->entryField(OVJ_TAG)->setFocus();
        keys("18");
        keys("05");
        EXPECT_EQ(focusIndex(), OVJ_KONTO_VZ);
        keys("4");
        EXPECT_EQ(focusIndex(), OVJ_KONTO);
        keys("0001");
        EXPECT_EQ(focusIndex(), OVJ_KONTO_NZ);
        // Type digit and number match, but column 3 still waits for the sub-number.
        EXPECT_FALSE(row->isConfirmed(3)) << "three parts make the wide column";
        keys("02");
        // The wrong sub-number 02 brings a box with the expected 03.
        EXPECT_EQ(seenTexts(), "Konto-NZ= 03\n");
        journal->lineField(OVJ_KONTO_NZ)->clear();
        keys("03");
        EXPECT_TRUE(row->isConfirmed(3));
        EXPECT_EQ(focusIndex(), OVJ_SOLL);
        keys("2000");
        press(Qt::Key_Return);
        // The booking was stored on the other side, so the expected Soll is 0.00.
        EXPECT_EQ(seenTexts(), "Konto-NZ= 03\nSoll= 0.00\n");
        journal->lineField(OVJ_SOLL)->clear();
        // With Soll cleared, Return moves on to Haben, where the 2000 cents match.
        press(Qt::Key_Return);
        EXPECT_EQ(focusIndex(), OVJ_HABEN);
        keys("2000");
        press(Qt::Key_Return);
        EXPECT_EQ(focusIndex(), OVJ_GKONTO_VZ);
        keys("0");
        keys("1200");
        // The counter account 0 1200 leads to its sub-number field, which is empty in the stored
        // booking, so Return moves on.
        EXPECT_EQ(focusIndex(), OVJ_GKONTO_NZ);
        press(Qt::Key_Return);
        EXPECT_EQ(focusIndex(), OVJ_STKZ);
        press(Qt::Key_Return);
        EXPECT_EQ(focusIndex(), OVJ_BELEG);
        keys("R4714");
        press(Qt::Key_Return);
        EXPECT_EQ(journal->rowRecord(row)->PRF, "2");
        // Left without committing, a save of the whole journal keeps the mark.
        ASSERT_EQ(journal->syncXMLData(nullptr, true), 0);
        auto doc = readBookings();
        ASSERT_TRUE(doc);
        bool marked = false;
        // The record is searched for by its Beleg, since the test does not rely on its position in
        // the list.
        for (const auto &b : doc->BUCHUNGEN_LIST)
            marked = marked || (b->BELEG == "R4714" && b->PRF == "2");
        EXPECT_TRUE(marked);
        journal->hide();
        delete journal.data();
        window.reset();
    }
}

} // namespace
