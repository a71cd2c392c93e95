// The journal's list commands as the user gives them: sorting by heading
// and by menu with the entry row last, the find bar with its marks, count
// and wrap-around, and moving a booking within its date.
#include "ov_journal_fixture.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalSpy>

#include <map>
#include <random>

namespace {

using ov_test::booking;
using ov_test::JournalFixture;

using JournalList = JournalFixture;

// Gives a null image when the action has no icon, otherwise the icon drawn at 11 by 10 pixels. Two
// marks can then be compared for equality, and a null image means the action carries no mark.
QImage iconImage(const QAction *a)
{
    return a->icon().isNull() ? QImage() : a->icon().pixmap(11, 10).toImage();
}

// Column texts of the list from the top.
std::vector<std::string> column(kelqOVBuchungen *j, int c)
{
    std::vector<std::string> out;
    // Reads only top-level rows, so the result has one entry per list row in display order,
    // including the entry row at the end.
    for (int i = 0; i < j->list()->topLevelItemCount(); ++i)
        out.push_back(j->list()->topLevelItem(i)->text(c).toStdString());
    return out;
}

// Bookings of "01200/Bank" with the amounts in Soll (SH "H") or Haben.
std::vector<std::unique_ptr<ov_xml_buchung>> bankBookings()
{
    std::vector<std::unique_ptr<ov_xml_buchung>> l;
    // Arguments run journal, running number, date, counter account, SH, amount, account. Bookings
    // 2 and 3 share 02.05 and bookings 4 and 5 share 03.05, which gives the move test its pairs on
    // one date.
    l.push_back(booking("01200", 1, "01.05.2015", "01200", "H", "50.00", "40001"));
    l.push_back(booking("01200", 2, "02.05.2015", "01200", "H", "119.00", "40001"));
    l.push_back(booking("01200", 3, "02.05.2015", "01200", "S", "7.00", "40001"));
    l.push_back(booking("01200", 4, "03.05.2015", "01200", "H", "20.00", "40001"));
    l.push_back(booking("01200", 5, "03.05.2015", "01200", "H", "30.00", "40001"));
    l.push_back(booking("01200", 6, "04.05.2015", "01200", "H", "5.00", "40001"));
    // Holds "mie" twice, at positions 0 and 11 ("Miete Büro " is 11 characters long). With the one
    // in "MIETE" below, that makes the find bar's 3 hits, matched regardless of case.
    l[0]->TEXT = "Miete Büro Miete";
    l[3]->TEXT = "MIETE";
    // The only text holding "bank", which the month view's search expects to hit exactly once.
    l[5]->TEXT = "Bankgebühr";
    return l;
}

TEST_F(JournalList, HeadingsAndTheMenuSortWithTheEntryRowLast)
{
    build();
    writeBookings(bankBookings());
    ASSERT_TRUE(open());
    ASSERT_EQ(journal->journalText(), "01200/Bank");
    QHeaderView *h = journal->list()->header();
    // Sort action 12 is marked at the start, so its icon serves as the reference "down" mark for
    // the other sort actions.
    const QImage down = iconImage(journal->sortAction(12));
    ASSERT_FALSE(down.isNull()) << "Sort aus is marked at the start";

    // A click on the heading itself, as the mouse gives it.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                      QPoint(h->sectionViewportPosition(OVJ_COL_SOLL) + h->sectionSize(OVJ_COL_SOLL) / 2, h->height() / 2));
    // Ascending by Soll: the first "" is booking 3, whose 7.00 stands in Haben, so its empty Soll
    // sorts first. The last "" is the entry row.
    EXPECT_EQ(column(journal, OVJ_COL_SOLL), (std::vector<std::string>{"", "5.00", "20.00", "30.00", "50.00", "119.00", ""}));
    EXPECT_EQ(journal->list()->topLevelItem(6)->text(OVJ_COL_KEY), "Z/99999999");
    // The mark moves to sort action 5 for Soll, and Sort aus loses its own.
    EXPECT_EQ(iconImage(journal->sortAction(5)), down);
    EXPECT_TRUE(iconImage(journal->sortAction(12)).isNull());

    // A second click on the same heading reverses the order. The empty Soll of booking 3 now comes
    // after the amounts, yet the entry row still stays below it.
    emit h->sectionClicked(OVJ_COL_SOLL);
    EXPECT_EQ(column(journal, OVJ_COL_SOLL), (std::vector<std::string>{"119.00", "50.00", "30.00", "20.00", "5.00", "", ""}));
    EXPECT_EQ(journal->list()->topLevelItem(6)->text(OVJ_COL_KEY), "Z/99999999");
    const QImage up = iconImage(journal->sortAction(5));
    EXPECT_FALSE(up.isNull());
    // The descending mark must differ from the ascending one, or the user could not tell the two
    // sorts apart.
    EXPECT_NE(up, down);

    emit h->sectionClicked(OVJ_COL_HABEN);
    EXPECT_EQ(column(journal, OVJ_COL_HABEN)[0], "");
    // Ascending Haben puts the five empty Haben cells first, so 7.00 lands at index 5 with the
    // entry row at 6.
    EXPECT_EQ(column(journal, OVJ_COL_HABEN)[5], "7.00") << "Haben ascending";
    const auto byHeading = column(journal, OVJ_COL_HABEN);
    // Switching to Soll first makes sure the menu's Haben action really re-sorts rather than
    // leaving the heading's Haben order in place.
    emit h->sectionClicked(OVJ_COL_SOLL);
    journal->sortAction(6)->trigger();
    EXPECT_EQ(column(journal, OVJ_COL_HABEN), byHeading) << "the menu's Haben is the heading's";
    EXPECT_EQ(iconImage(journal->sortAction(6)), down);

    journal->sortAction(12)->trigger();
    // Sort aus restores the running-number order of the keys, with the entry row last.
    EXPECT_EQ(column(journal, OVJ_COL_KEY),
              (std::vector<std::string>{"01200/00000001", "01200/00000002", "01200/00000003", "01200/00000004",
                                        "01200/00000005", "01200/00000006", "Z/99999999"}));
    EXPECT_EQ(iconImage(journal->sortAction(12)), down);
    EXPECT_TRUE(iconImage(journal->sortAction(6)).isNull());

    // A click on this heading leaves Sort aus marked rather than marking any other sort action.
    emit h->sectionClicked(OVJ_COL_SALDO);
    EXPECT_EQ(iconImage(journal->sortAction(12)), down) << "the date heading marks Sort aus";
    // Column 4 has no OVJ constant here; clicking its heading puts the mark on sort action 3.
    emit h->sectionClicked(4);
    EXPECT_FALSE(iconImage(journal->sortAction(3)).isNull()) << "the hidden U heading marks Konto";

    // In the year view a heading click leaves the row order unchanged, checked against the key
    // column read just before it.
    choose(QStringLiteral("Alle Buchungen (Jahr)"));
    const auto year = column(journal, OVJ_COL_KEY);
    emit h->sectionClicked(OVJ_COL_SOLL);
    EXPECT_EQ(column(journal, OVJ_COL_KEY), year) << "no sorting in the views";
}

// A long journal: sorting keeps the row the user stands on, its selection
// and the part of the list shown, with the entry row last; the dates in
// no order and many alike, so that the running numbers decide most ties.
TEST_F(JournalList, SortingKeepsTheCurrentRowAndTheScrollPosition)
{
    build();
    std::vector<std::unique_ptr<ov_xml_buchung>> l;
    // Day = 1 + (i*7)%5, so i = 1, 2, 3 give 03, 05 and 02 May. About 18 bookings share each day,
    // so the running number settles most of the order. Every third booking is S, and amounts cycle
    // through i%11.
    for (int i = 1; i <= 90; ++i)
        l.push_back(booking("01200", i, QString::asprintf("%02d.05.2015", 1 + (i * 7) % 5).toStdString(), "01200",
                            i % 3 ? "H" : "S", std::to_string(i % 11) + ".00", "40001"));
    writeBookings(std::move(l));
    ASSERT_TRUE(open());
    kelQOVListView *list = journal->list();
    QScrollBar *bar = list->verticalScrollBar();
    const auto byDate = column(journal, OVJ_COL_KEY);
    // 90 bookings plus the entry row.
    ASSERT_EQ(byDate.size(), 91u);
    ASSERT_EQ(byDate.back(), "Z/99999999");
    // Without a scroll range, the check on the scroll bar value would pass trivially.
    ASSERT_GT(bar->maximum(), 0) << "the list scrolls";
    struct Case {
        const char *name;
        int standOn; // row from the top before the sorts; -1: the entry row
    } cases[] = {{"a booking", 40}, {"the entry row", -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Index 90 is the entry row, the last of 91 rows.
        QTreeWidgetItem *row = c.standOn < 0 ? list->topLevelItem(90) : list->topLevelItem(c.standOn);
        list->selectItem(row);
        // Lets the list scroll to the selected row before the scroll position is recorded.
        QCoreApplication::processEvents();
        const int scrolled = bar->value();
        for (int action : {5, 6, 12}) { // Soll, Haben, Sort aus
            SCOPED_TRACE(action);
            journal->sortAction(action)->trigger();
            QCoreApplication::processEvents();
            EXPECT_EQ(list->currentItem(), row);
            EXPECT_EQ(list->selectedItems(), QList<QTreeWidgetItem *>{row});
            EXPECT_EQ(bar->value(), scrolled);
            EXPECT_EQ(column(journal, OVJ_COL_KEY).back(), "Z/99999999");
        }
        EXPECT_EQ(column(journal, OVJ_COL_KEY), byDate);
    }
}

// An account lists the bookings of several journals, in the file one
// journal after the other: the list shows them by date, then by key, as its
// own sort does, each row with its own booking and its own counter-booking's
// tax code; a date the list reads only as text, too.
TEST_F(JournalList, AnAccountsBookingsFromSeveralJournalsListAsItsSortOrdersThem)
{
    build();
    // Two runs: one with every date in dd.mm.yyyy form, and one where a single booking's date is
    // the shorter text "1.5.2015".
    for (const char *odd : {"", "1.5.2015"}) {
        SCOPED_TRACE(odd);
        std::vector<std::unique_ptr<ov_xml_buchung>> l;
        std::map<std::string, std::string> taxCode; // SEQ -> STKZ2 of the counter-booking
        int seq = 0;
        for (const char *jid : {"01200", "Kunden", "Umbuchungen"}) {
            for (int i = 0; i < 12; ++i) {
                // jid[0] is the character code of the journal's first letter, so each journal
                // spreads its dates differently over days 1 to 9. For '0' (48) and i = 0: 48%9 =
                // 3, giving 04.05.
                const std::string date = kel_format("%02d.05.2015", 1 + (i * 5 + jid[0]) % 9);
                const bool own = std::string(jid) == "01200";
                l.push_back(booking(jid, ++seq, date, own ? "01200" : "40001", i % 2 ? "H" : "S",
                                    std::to_string(i + 1) + ".00", own ? "40001" : "01200"));
                if (!own)
                    l.back()->GKONTO = "01200";
                // For i = 3, 7 and 11 the booking stays unlinked, so its U column must be empty.
                if (i % 4 == 3)
                    continue; // no counter-booking
                auto &b = l.back();
                // The counter-booking lives in journal 40001, is linked both ways through GID and
                // BID, and carries STKZ2 = seq%10 as the tax code the row must show.
                auto counter = booking("40001", 1000 + seq, date, "40001", "S", "1.00", "01200");
                counter->STKZ2 = std::to_string(seq % 10);
                counter->GID = b->BID;
                b->GID = counter->BID;
                taxCode[*b->SEQ] = *counter->STKZ2;
                l.push_back(std::move(counter));
            }
        }
        // l[7] is journal 01200's own booking for i = 4. Its i = 3 predecessor pushed no
        // counter-booking, so it is not index 8.
        if (*odd)
            l[7]->DATUM = odd;
        std::vector<std::pair<std::string, std::string>> byDateAndKey; // yyyymmdd, SEQ
        for (const auto &b : l)
            if (*b->JID != "40001") {
                const std::string &d = *b->DATUM;
                // Turns dd.mm.yyyy into yyyymmdd so that string order is date order. Any date of
                // another length is taken as 1 May.
                byDateAndKey.emplace_back(d.size() == 10 ? d.substr(6, 4) + d.substr(3, 2) + d.substr(0, 2)
                                                         : "20150501",
                                          *b->SEQ);
            }
        // Sorting the pairs orders by date, then by the running-number text.
        std::stable_sort(byDateAndKey.begin(), byDateAndKey.end());
        writeBookings(std::move(l));
        ASSERT_TRUE(open());
        ASSERT_EQ(journal->journalText(), "01200/Bank");

        std::vector<std::string> keys = column(journal, OVJ_COL_KEY);
        ASSERT_EQ(keys.size(), byDateAndKey.size() + 1);
        EXPECT_EQ(keys.back(), "Z/99999999");
        keys.pop_back();
        // The expected order is checked only in the run without the odd date. The record and tax
        // code checks below run in both.
        if (!*odd) {
            std::vector<std::string> expected;
            for (const auto &[date, key] : byDateAndKey)
                expected.push_back(key);
            EXPECT_EQ(keys, expected);
        }
        // Stops before the last row, the entry row, which has no booking behind it.
        for (int i = 0; i + 1 < journal->list()->topLevelItemCount(); ++i) {
            QTreeWidgetItem *row = journal->list()->topLevelItem(i);
            const ov_xml_buchung *record = journal->rowRecord(row);
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(*record->SEQ, row->text(OVJ_COL_KEY).toStdString());
            const auto code = taxCode.find(*record->SEQ);
            // The U column shows the linked counter-booking's STKZ2, or nothing when the booking
            // has no counter-booking.
            EXPECT_EQ(row->text(OVJ_COL_KONTO_U).toStdString(), code == taxCode.end() ? "" : code->second)
                << *record->SEQ;
        }
        // The list's own sort, after another, gives the same order.
        journal->sortAction(5)->trigger();
        // Sort aus after a Soll sort must give back the order in which the list first came up.
        journal->sortAction(12)->trigger();
        std::vector<std::string> sorted = column(journal, OVJ_COL_KEY);
        sorted.pop_back();
        EXPECT_EQ(sorted, keys);
    }
}

TEST_F(JournalList, TheFindBarMarksCountsAndStepsRoundTheList)
{
    build();
    writeBookings(bankBookings());
    ASSERT_TRUE(open());
    QLabel *caption = journal->findChild<QLabel *>(QStringLiteral("infoCaption"));
    auto *hits = journal->findChild<QLabel *>(QStringLiteral("findHits"));
    auto *edit = journal->findChild<kelQOVLineEdit *>(QStringLiteral("findEdit"));
    auto *next = journal->findChild<kelQPushButton *>(QStringLiteral("findNext"));
    auto *prev = journal->findChild<kelQPushButton *>(QStringLiteral("findPrev"));
    auto *done = journal->findChild<kelQPushButton *>(QStringLiteral("findDone"));
    ASSERT_TRUE(caption && hits && edit && next && prev && done);
    // Casts to the list's own item type, which holds the find marks per column.
    auto row = [this](int i) { return dynamic_cast<kelQOVListViewItem *>(journal->list()->topLevelItem(i)); };

    // Ctrl+F opens the find bar in place of the info caption and puts focus in the find field.
    press(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(caption->text(), "Suchen: ");
    EXPECT_TRUE(edit->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), edit);
    keys("mie");
    EXPECT_EQ(hits->text(), "3 Treffer");
    // Row 0 holds both hits of "Miete Büro Miete", and the second mark lies at position 11.
    EXPECT_EQ(row(0)->marks(OVJ_COL_TEXT).size(), 2u);
    EXPECT_EQ(row(0)->marks(OVJ_COL_TEXT)[1].position, 11);
    EXPECT_EQ(row(3)->marks(OVJ_COL_TEXT).size(), 1u);
    // Typing makes the first hit row current.
    EXPECT_EQ(journal->list()->currentItem(), row(0));
    EXPECT_TRUE(next->isEnabled() && prev->isEnabled());

    press(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(journal->list()->currentItem(), row(3));
    // Row 3 is the last hit, so the next step wraps round to row 0.
    press(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(journal->list()->currentItem(), row(0)) << "from the last hit to the first";
    press(Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(journal->list()->currentItem(), row(3)) << "from the first hit to the last";
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(journal->list()->currentItem(), row(0));
    EXPECT_TRUE(edit->isVisible()) << "an arrow keeps the bar open";
    EXPECT_EQ(QApplication::focusWidget(), edit);

    // Selecting all lets the typed text replace the old search instead of extending it.
    edit->selectAll();
    keys("xyz");
    EXPECT_EQ(hits->text(), "0 Treffer");
    // With no hits, both arrows are disabled and all marks are removed.
    EXPECT_FALSE(next->isEnabled() || prev->isEnabled());
    EXPECT_TRUE(row(0)->marks(OVJ_COL_TEXT).empty());

    edit->selectAll();
    keys("mie");
    // Closing the bar clears every mark and restores the "Info: " caption and the account's info
    // line.
    QTest::mouseClick(done, Qt::LeftButton);
    EXPECT_EQ(caption->text(), "Info: ");
    EXPECT_FALSE(edit->isVisible());
    EXPECT_TRUE(row(0)->marks(OVJ_COL_TEXT).empty());
    EXPECT_TRUE(row(3)->marks(OVJ_COL_TEXT).empty());
    EXPECT_FALSE(journal->infoLabel()->text().isEmpty()) << "the account's info line is back";

    journal->entryField(OVJ_TAG)->setFocus();
    // Reopening from an entry field brings back the last search text and marks its hits again at
    // once.
    press(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), "mie");
    EXPECT_EQ(hits->text(), "3 Treffer") << "the same text is marked again";
    EXPECT_EQ(row(3)->marks(OVJ_COL_TEXT).size(), 1u);

    // The shortcut is found by its object name. The spy shows whether Escape reaches it or is
    // taken by the find field.
    auto *escape = journal->findChild<QShortcut *>(QStringLiteral("accel8"));
    ASSERT_TRUE(escape);
    QSignalSpy escaped(escape, &QShortcut::activated);
    const int rows = journal->list()->topLevelItemCount();
    press(Qt::Key_Escape);
    EXPECT_EQ(escaped.size(), 0) << "Escape stays in the find field";
    EXPECT_EQ(caption->text(), "Info: ");
    EXPECT_FALSE(edit->isVisible());
    // Escape closes the bar without adding or removing rows.
    EXPECT_EQ(journal->list()->topLevelItemCount(), rows);

    // Heading rows of the views are never hits.
    choose(QStringLiteral("Alle Buchungen (Monat)"));
    press(Qt::Key_F, Qt::ControlModifier);
    edit->selectAll();
    // Only "Bankgebühr" counts as a hit. The current row must not be a heading row, even if a
    // heading contains the word.
    keys("bank");
    EXPECT_EQ(hits->text(), "1 Treffer");
    auto *current = dynamic_cast<kelQOVListViewItem *>(journal->list()->currentItem());
    ASSERT_TRUE(current);
    EXPECT_FALSE(current->heading);
}

// The marks a search of every row with text gives, row by row, and their
// count.
std::pair<std::vector<std::vector<std::pair<int, int>>>, int> searchedMarks(kelqOVBuchungen *j, const QString &text)
{
    std::vector<std::vector<std::pair<int, int>>> rows;
    int count = 0;
    for (int i = 0; i < j->list()->topLevelItemCount(); ++i) {
        auto *r = dynamic_cast<kelQOVListViewItem *>(j->list()->topLevelItem(i));
        rows.emplace_back();
        // Heading rows keep an empty entry, so indices still match list rows. Each mark is
        // (column, position) for columns 0 through OVJ_COL_TEXT.
        for (int c = 0; r && !r->heading && c <= OVJ_COL_TEXT; ++c)
            for (int at : ov_journalFindAll(r->text(c), text)) {
                rows.back().emplace_back(c, at);
                ++count;
            }
    }
    return {rows, count};
}

// The marks the rows hold, row by row.
std::vector<std::vector<std::pair<int, int>>> heldMarks(kelqOVBuchungen *j)
{
    std::vector<std::vector<std::pair<int, int>>> rows;
    for (int i = 0; i < j->list()->topLevelItemCount(); ++i) {
        auto *r = dynamic_cast<kelQOVListViewItem *>(j->list()->topLevelItem(i));
        rows.emplace_back();
        // Unlike the search above, heading rows are read too, so a mark held by a heading row
        // shows up as a mismatch.
        for (int c = 0; r && c <= OVJ_COL_TEXT; ++c)
            for (const kelQOVListViewItem::Mark &m : r->marks(c))
                rows.back().emplace_back(c, m.position);
    }
    return rows;
}

TEST_F(JournalList, TypingKeyByKeyMarksWhatASearchOfEveryRowMarks)
{
    // A fixed seed makes the random texts and keystrokes the same on every run.
    std::mt19937 rnd(815);
    // The words mix case variants, umlauts and overlapping pieces such as "RE-47", "ER-4711" and
    // "e-4", so one search text can match in several places.
    const char *words[] = {"Miete", "MIETE", "Büro", "BÜRO", "Zahlung", "RE-47", "ER-4711", "Bankgebühr", "e-4"};
    std::vector<std::unique_ptr<ov_xml_buchung>> l;
    for (int i = 1; i <= 60; ++i) {
        l.push_back(booking("01200", i, kel_format("%02d.05.2015", 1 + i % 28), "01200", i % 3 ? "H" : "S",
                            kel_format("%d.%02d", 1 + i * 7 % 500, i % 100), "40001"));
        l.back()->TEXT = std::string(words[rnd() % 9]) + " " + words[rnd() % 9];
        l.back()->BELEG = words[rnd() % 9];
    }
    build();
    writeBookings(std::move(l));
    ASSERT_TRUE(open());
    auto *hits = journal->findChild<QLabel *>(QStringLiteral("findHits"));
    auto *edit = journal->findChild<kelQOVLineEdit *>(QStringLiteral("findEdit"));
    ASSERT_TRUE(hits && edit);
    press(Qt::Key_F, Qt::ControlModifier);
    ASSERT_EQ(QApplication::focusWidget(), edit);

    const QString keysTyped = QString::fromUtf8("e-47mIEüÜbr0 zA");
    for (int step = 0; step < 40; ++step) {
        // A key, now and then Backspace or a text typed over.
        const unsigned what = rnd() % 8;
        if (what == 0 && !edit->text().isEmpty())
            press(Qt::Key_Backspace);
        else if (what == 1)
            edit->selectAll();
        if (what != 0) {
            const QChar c = keysTyped[static_cast<qsizetype>(rnd() % keysTyped.size())];
            // The key code comes from the upper-case character, while the event text keeps the
            // character as typed, lower case included.
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
        }
        const QString text = edit->text();
        SCOPED_TRACE(text.toStdString());
        if (text.isEmpty()) {
            // An empty search field shows no count at all, not "0 Treffer".
            EXPECT_EQ(hits->text(), "");
            continue;
        }
        const auto [want, count] = searchedMarks(journal, text);
        // After every keystroke, the marks the rows hold must equal a fresh search of all rows for
        // the whole text.
        EXPECT_EQ(heldMarks(journal), want);
        EXPECT_EQ(hits->text(), QStringLiteral("%1 Treffer").arg(count));
    }

    // A row that comes to hold the text between two keys is found by the
    // next one, though the one before did not find it.
    edit->selectAll();
    keys("qualm ");
    EXPECT_EQ(hits->text(), "0 Treffer");
    // Changes the row's text directly, without going through the find bar.
    journal->list()->topLevelItem(5)->setText(OVJ_COL_BELEG, "Qualm X");
    keys("x");
    EXPECT_EQ(hits->text(), "1 Treffer");
    // Comparing against a search for "qualm x" with the row's "Qualm X" shows that the marks
    // ignore case.
    EXPECT_EQ(heldMarks(journal), searchedMarks(journal, "qualm x").first);
}

TEST_F(JournalList, ABookingMovesWithinItsDateOnly)
{
    build();
    writeBookings(bankBookings());
    ASSERT_TRUE(open());
    QTreeWidget *l = journal->list();
    // Focus goes to the Tag field so the Ctrl+arrow presses that follow act on the current
    // booking.
    auto select = [&](int i) {
        l->setCurrentItem(l->topLevelItem(i));
        journal->entryField(OVJ_TAG)->setFocus();
    };
    // Row 3 is booking 4 (20.00), which shares 03.05 with booking 5 below it.
    select(3);
    ASSERT_EQ(l->currentItem()->text(OVJ_COL_SOLL), "20.00");
    press(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(column(journal, OVJ_COL_SOLL)[3], "30.00");
    EXPECT_EQ(column(journal, OVJ_COL_SOLL)[4], "20.00");
    EXPECT_EQ(l->currentItem(), l->topLevelItem(4)) << "the moved booking stays current";
    // The key column stays in order while the amounts swap: the two bookings exchange running
    // numbers, as the document check below confirms.
    EXPECT_EQ(column(journal, OVJ_COL_KEY)[3], "01200/00000004");
    EXPECT_EQ(column(journal, OVJ_COL_KEY)[4], "01200/00000005");
    EXPECT_EQ(journal->rowRecord(l->topLevelItem(4))->SEQ, "01200/00000005");
    // Finds a booking by the BID its number gives and returns its SEQ, or an empty string if none
    // matches.
    const auto seqOf = [](const ov_xml_buchungen &d, int n) {
        for (const auto &b : d.BUCHUNGEN_LIST)
            if (*b->BID == kel_format("{b0000000-0000-0000-0000-%012d}", n))
                return b->SEQ->str();
        return std::string();
    };
    EXPECT_EQ(seqOf(*journal->document(), 4), "01200/00000005");
    EXPECT_EQ(seqOf(*journal->document(), 5), "01200/00000004");
    // The swap changes the document in memory without setting the modified flag, and the file
    // keeps the old numbers.
    EXPECT_FALSE(journal->isModified());
    EXPECT_EQ(seqOf(*readBookings(), 4), "01200/00000004") << "not written before the next save";

    const auto before = column(journal, OVJ_COL_KEY);
    // Row 4 is on 03.05 and row 5 on 04.05, so no move may take place.
    select(4);
    press(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(column(journal, OVJ_COL_KEY), before) << "the next row is another day";
    select(6);
    press(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(column(journal, OVJ_COL_KEY), before) << "the entry row does not move";
    select(5);
    press(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(column(journal, OVJ_COL_KEY), before) << "nothing passes the entry row";
    // Moving booking 4 back up restores its own running number before the save.
    select(4);
    press(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(column(journal, OVJ_COL_SOLL)[3], "20.00") << "and back up";

    // A return value of 0 from the sync is required before reading the file.
    ASSERT_EQ(journal->syncXMLData(nullptr, true), 0);
    select(2);
    // Row 2 is booking 3 (7.00 in Haben) on 02.05. The context action puts it above booking 2 of
    // the same date.
    journal->contextAction(3)->trigger();
    EXPECT_EQ(column(journal, OVJ_COL_HABEN)[1], "7.00");
    ASSERT_EQ(journal->syncXMLData(nullptr, true), 0);
    auto doc = readBookings();
    ASSERT_TRUE(doc);
    EXPECT_EQ(seqOf(*doc, 2), "01200/00000003");
    EXPECT_EQ(seqOf(*doc, 3), "01200/00000002");
    // Booking 4 keeps its own number, since its earlier move was undone before the save.
    EXPECT_EQ(seqOf(*doc, 4), "01200/00000004");

    choose(QStringLiteral("Alle Buchungen (Monat)"));
    const auto view = column(journal, OVJ_COL_KEY);
    // Each row in turn has both move actions triggered on it. The view's key order must come
    // through unchanged.
    for (int i = 0; i < l->topLevelItemCount(); ++i) {
        l->setCurrentItem(l->topLevelItem(i));
        journal->contextAction(4)->trigger();
        journal->contextAction(3)->trigger();
    }
    EXPECT_EQ(column(journal, OVJ_COL_KEY), view) << "no moves in the views";
}

} // namespace
