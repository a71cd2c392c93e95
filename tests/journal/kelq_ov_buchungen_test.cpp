// The journal window as the main window opens it: caption, fields and
// columns with and without the modules, menus and keys, and the start on
// the journal fixture (no file, the last journal, check mode, a file that
// does not read).
#include "ov_journal_fixture.h"

#include "support/kelq_geometry_walk.h"

#include "app/kelq_ov_state.h"
#include "support/bytes.h"
#include "ui/kelq_application.h"
#include "ui/kelq_fit.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QSignalSpy>

#include <fstream>

namespace {

using ov_test::booking;
using ov_test::JournalFixture;

using Journal = JournalFixture;

// Counts a hidden widget as zero wide, so the expected column widths below add only the fields the
// journal actually shows; a hidden QWidget still reports its last width.
int width(QWidget *w)
{
    return w->isHidden() ? 0 : w->width();
}

using kelq_test::FontSize;

// The title follows the arguments after the window: 123456, 5, 0, 2015, 0 give "123456 / 05/2015",
// while 1, 12, 2015 with a last argument of 1 give "01-12/2015" and the "** Prüfung **" suffix.
TEST_F(Journal, CaptionNamesCompanyPeriodAndCheckMode)
{
    // The data must be written before the main window is built on tmp.path().
    build();
    ov_test::Window w(tmp.path());
    {
        // Each journal lives in its own block, so the first is destroyed before the second is
        // built on the same main window.
        kelqOVBuchungen j(&*w, 123456, 5, 0, 2015, 0);
        EXPECT_EQ(j.windowTitle().toStdString(), "k.e.l. Ovanta - Buchungen 123456 / 05/2015 ");
        EXPECT_TRUE(j.isOk());
        EXPECT_EQ(j.size(), QSize(990, 610));
        // Built directly rather than through the main window, no journal is chosen yet, so
        // journalText() is a null string, not just an empty one.
        EXPECT_TRUE(j.journalText().isNull());
        EXPECT_TRUE(j.uncheckedLabel()->isHidden());
    }
    {
        kelqOVBuchungen j(&*w, 123456, 1, 12, 2015, 1);
        EXPECT_EQ(j.windowTitle().toStdString(), "k.e.l. Ovanta - Buchungen 123456 / 01-12/2015 ** Prüfung **");
        // With the last argument 1 the unchecked counter is shown, and both counters start at "0".
        EXPECT_FALSE(j.uncheckedLabel()->isHidden());
        EXPECT_EQ(j.countLabel()->text(), "0");
        EXPECT_EQ(j.uncheckedLabel()->text(), "0");
    }
}

// Five cases: no modules and modules 2 and 4, each at 8 and 10 points, and module 2 alone at 12
// points; module 2 governs the sub-number fields and mark, module 4 the cost-centre field, its
// mark, head label 8 and column 10.
TEST_F(Journal, ModulesDecideSubNumbersCostCentresAndAccountColumnWidths)
{
    struct Case {
        std::vector<int> modules;
        int points;
    } cases[] = {{{}, 8}, {{2, 4}, 8}, {{}, 10}, {{2, 4}, 10}, {{2}, 12}};
    build();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.modules.size()) + " modules at " + std::to_string(c.points));
        // The FontSize object lives only for this pass of the loop, so each case lays the journal
        // out at its own size.
        FontSize font(c.points);
        modules = c.modules;
        // The config is removed before each case so modules never carry over from the one before;
        // with no modules no config file is written at all.
        std::filesystem::remove(data.path("etc/config.xml"));
        if (!modules.empty())
            data.config([this](ov_xml_config &cfg) {
                for (int m : modules) {
                    auto x = ov_xml_modul_new();
                    x->ID = std::to_string(m);
                    cfg.MODULE.push_back(std::move(x));
                }
            });
        // A fresh main window per case, initialised after the config above was written.
        ov_test::Window w(tmp.path());
        w.runInit();
        kelqOVBuchungen j(&*w, 123456, 5, 0, 2015, 0);
        const bool mod2 = std::find(modules.begin(), modules.end(), 2) != modules.end();
        const bool mod4 = std::find(modules.begin(), modules.end(), 4) != modules.end();
        EXPECT_EQ(j.entryField(OVJ_KONTO_NZ)->isHidden(), !mod2);
        EXPECT_EQ(j.entryField(OVJ_GKONTO_NZ)->isHidden(), !mod2);
        EXPECT_EQ(j.markLabel(OVJ_KONTO_NZ)->isHidden(), !mod2);
        EXPECT_EQ(j.entryField(OVJ_KST)->isHidden(), !mod4);
        EXPECT_EQ(j.markLabel(OVJ_KST)->isHidden(), !mod4);
        EXPECT_EQ(j.headLabel(8)->isHidden(), !mod4);
        if (!mod2) {
            // Without module 2 the sub-number field is collapsed to 0 x 0, not only hidden.
            EXPECT_EQ(j.entryField(OVJ_KONTO_NZ)->size(), QSize(0, 0));
        }
        // U and KST after Konto are never shown.
        EXPECT_TRUE(j.entryField(OVJ_KONTO_U)->isHidden());
        EXPECT_TRUE(j.entryField(OVJ_KONTO_KST)->isHidden());
        // Columns 4, 5, 13 and 14 stay at zero width whatever the modules.
        for (int c : {4, 5, 13, 14})
            EXPECT_EQ(j.list()->columnWidth(c), 0) << "column " << c;
        // The cost-centre column takes exactly the KST field's shown width with module 4 and zero
        // without it.
        EXPECT_EQ(j.list()->columnWidth(10), mod4 ? width(j.entryField(OVJ_KST)) : 0);
        // The account columns stand over their fields, the sub-number's
        // with module 2, and hold their titles; check mode counts the parts
        // the fields give.
        const int acct = width(j.entryField(OVJ_KONTO_VZ)) + width(j.entryField(OVJ_KONTO)) +
                         (mod2 ? width(j.entryField(OVJ_KONTO_NZ)) : 0);
        // Example: with module 2, columns 3 and 8 are prefix plus account plus sub-number field
        // widths, unless the column's title is wider, in which case the title's width wins.
        for (int col : {3, 8})
            EXPECT_EQ(j.list()->columnWidth(col), std::max(acct, j.list()->titleWidth(col))) << "column " << col;
        EXPECT_EQ(j.list()->accountParts(), mod2 ? 3 : 2);
        // Every field is its mask's width plus 10; an amount field as wide
        // as its thirteen digits need in the edit.
        const QFontMetrics fm(j.entryField(OVJ_TAG)->font());
        // The Tag field's mask is two digits, so its width is the advance of "00" in the field's
        // own font plus 10.
        EXPECT_EQ(j.entryField(OVJ_TAG)->width(), fm.horizontalAdvance("00") + 10);
        auto *soll = j.lineField(OVJ_SOLL);
        // The Soll field is sized by the same fit helpers applied to thirteen zeros, and column 6
        // then matches that field's width.
        EXPECT_EQ(soll->width(), kelq_fitLineEditWidth(soll, kelq_fitWidestFigures(soll, "0000000000000")));
        EXPECT_EQ(j.list()->columnWidth(6), j.entryField(OVJ_SOLL)->width());
        // Designed 990 x 610; wider where the totals under the wide amount
        // fields leave the counts no room.
        EXPECT_EQ(j.height(), 610);
        // Only up to 10 points is the designed width exact; at 12 points the window may grow wider
        // while its height stays 610.
        if (c.points <= 10) {
            EXPECT_EQ(j.width(), 990);
        } else {
            EXPECT_GE(j.width(), 990);
        }
    }
}

TEST_F(Journal, MenusStartWithSuggestionsOnAndTheSortMarkOnSortAus)
{
    build();
    ov_test::Window w(tmp.path());
    kelqOVBuchungen j(&*w, 123456, 5, 0, 2015, 0);
    QStringList menus;
    for (QAction *a : j.menuBar()->actions())
        menus << a->text();
    // Exactly three top-level menus, in this order.
    EXPECT_EQ(menus, (QStringList{"&Datei", "&Bearbeiten", "&Extras"}));
    EXPECT_TRUE(j.textvorschlaegeAction()->isChecked());
    // Thirteen sort actions; exactly the one whose data is 14 carries an icon, and sortAction(12)
    // is the one titled "Sort aus".
    for (int i = 0; i < 13; ++i) {
        QAction *a = j.sortAction(i);
        EXPECT_EQ(a->icon().isNull(), a->data().toInt() != 14) << a->text().toStdString();
    }
    EXPECT_EQ(j.sortAction(12)->text(), "Sort aus");
    QStringList context;
    for (int i = 0; i < 6; ++i)
        context << j.contextAction(i)->text();
    // The first six context actions, in order.
    EXPECT_EQ(context, (QStringList{"Gegenbuchung", "Buchung löschen", "Duplizieren Obig. Feld",
                                    "Nach oben verschieben", "Nach unten verschieben",
                                    "Zu Standardtexten hinzufügen"}));
    // "Zu Standardtexten hinzufügen" starts hidden while "Gegenbuchung" is visible.
    EXPECT_FALSE(j.contextAction(5)->isVisible());
    EXPECT_TRUE(j.contextAction(0)->isVisible());
}

TEST_F(Journal, EveryKeyReachesItsIdOnceAndLineEditsKeepHomeAndEnd)
{
    ASSERT_TRUE(open());
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int id;
    } keysTable[] = {
        {Qt::Key_Up, Qt::NoModifier, 1},         {Qt::Key_Down, Qt::NoModifier, 2},
        {Qt::Key_PageUp, Qt::NoModifier, 3},     {Qt::Key_PageDown, Qt::NoModifier, 4},
        {Qt::Key_Home, Qt::NoModifier, 5},       {Qt::Key_End, Qt::NoModifier, 6},
        {Qt::Key_F2, Qt::NoModifier, 7},         {Qt::Key_Escape, Qt::NoModifier, 8},
        {Qt::Key_D, Qt::ControlModifier, 100},   {Qt::Key_S, Qt::ControlModifier, 101},
        {Qt::Key_F, Qt::ControlModifier, 102},   {Qt::Key_Up, Qt::ControlModifier, 121},
        {Qt::Key_Down, Qt::ControlModifier, 122}, {Qt::Key_N, Qt::ControlModifier, 123},
        {Qt::Key_P, Qt::ControlModifier, 124},
    };
    // Spies are keyed by the number after the first five characters of each shortcut's object
    // name, so those names must carry the table's ids; exactly 15 shortcuts, one per table row,
    // are expected.
    std::map<int, std::unique_ptr<QSignalSpy>> spies;
    for (QShortcut *s : journal->findChildren<QShortcut *>())
        spies[s->objectName().mid(5).toInt()] = std::make_unique<QSignalSpy>(s, &QShortcut::activated);
    ASSERT_EQ(spies.size(), 15u);
    // Every key is pressed twice, once with focus in the list and once in the Tag field.
    for (bool fromTag : {false, true}) {
        for (const auto &k : keysTable) {
            SCOPED_TRACE(std::to_string(k.id) + (fromTag ? " from Tag" : " from the list"));
            if (fromTag)
                journal->entryField(OVJ_TAG)->setFocus();
            else
                journal->list()->setFocus();
            // Lets the focus change take effect before the key is sent.
            QCoreApplication::processEvents();
            for (auto &[id, spy] : spies)
                spy->clear();
            press(k.key, k.mods);
            // Home and End pressed in the Tag field stay with the line edit, so ids 5 and 6 must
            // then fire no shortcut; every other press fires its own id exactly once and no other
            // id.
            const bool fieldKeeps = fromTag && (k.id == 5 || k.id == 6);
            for (auto &[id, spy] : spies)
                EXPECT_EQ(spy->count(), id == k.id && !fieldKeeps ? 1 : 0) << "id " << id;
        }
    }
    // The context menu's keys act with the menu closed.
    for (int i : {0, 1, 2}) {
        QSignalSpy spy(journal->contextAction(i), &QAction::triggered);
        // Only the key of the action's first shortcut combination is pressed, and the action must
        // trigger once although the context menu is never opened.
        press(static_cast<Qt::Key>(journal->contextAction(i)->shortcut()[0].key()));
        EXPECT_EQ(spy.count(), 1) << journal->contextAction(i)->text().toStdString();
    }
    // F1 and F6 reach nothing.
    for (Qt::Key k : {Qt::Key_F1, Qt::Key_F6}) {
        // F1 and F6 must leave all 15 shortcut spies at zero.
        for (auto &[id, spy] : spies)
            spy->clear();
        press(k);
        for (auto &[id, spy] : spies)
            EXPECT_EQ(spy->count(), 0);
    }
}

// The chooser lists the two "Alle Buchungen" views first, yet the first account journal,
// "01200/Bank", is the one chosen.
TEST_F(Journal, StartsWithoutFileOnTheFirstJournalWithItsAccountPreset)
{
    ASSERT_TRUE(open());
    EXPECT_EQ(chooserEntries(), (std::vector<std::string>{"Alle Buchungen (Monat)", "Alle Buchungen (Jahr)",
                                                          "01200/Bank", "Kunden", "Lieferanten", "Umbuchungen"}));
    EXPECT_EQ(journal->journalText(), "01200/Bank");
    // The only row is the entry row keyed "Z/99999999", and it is the current item.
    ASSERT_EQ(journal->list()->topLevelItemCount(), 1);
    EXPECT_EQ(journal->list()->topLevelItem(0)->text(OVJ_COL_KEY), "Z/99999999");
    EXPECT_EQ(journal->list()->currentItem(), journal->list()->topLevelItem(0));
    EXPECT_EQ(journal->countLabel()->text(), "0") << "the real count of an empty period";
    // In an account journal the account fields are preset to the journal's account, prefix "0" and
    // "1200", and are read-only; the entry row shows them as "0   1200".
    EXPECT_EQ(journal->lineField(OVJ_KONTO_VZ)->fieldVal(), "0");
    EXPECT_EQ(journal->lineField(OVJ_KONTO)->fieldVal(), "1200");
    EXPECT_TRUE(journal->lineField(OVJ_KONTO_VZ)->isReadOnly());
    EXPECT_TRUE(journal->lineField(OVJ_KONTO)->isReadOnly());
    EXPECT_EQ(journal->markOf(OVJ_KONTO), kelqOVBuchungen::Mark::Dup);
    EXPECT_EQ(journal->list()->topLevelItem(0)->text(OVJ_COL_KONTO), "0   1200");
    // Focus starts in the Tag field, and the balance column is 90 wide.
    EXPECT_EQ(focusIndex(), OVJ_TAG);
    EXPECT_EQ(journal->list()->columnWidth(OVJ_COL_SALDO), 90);
    // Bank's chart entry gives the plain "Soll" header, unlike the "E A T" entry used in the next
    // test.
    EXPECT_EQ(journal->list()->headerItem()->text(6), "Soll") << "PROP S A T";
    EXPECT_TRUE(journal->infoLabel()->text().isEmpty());
    // No counter-booking button in this journal, and sorting is enabled.
    EXPECT_FALSE(journal->gegenButton()->isVisible());
    EXPECT_TRUE(journal->sortMenuAction()->isEnabled());
    EXPECT_FALSE(journal->lineField(OVJ_SKONTO)->isReadOnly()) << "Skonto is typed in account journals";
    EXPECT_EQ(seenTexts(), "");
    // Opening the journal writes nothing: no bookings file appears.
    EXPECT_FALSE(std::filesystem::exists(bookingsFile()));
    EXPECT_TRUE((*window)->menu(kelqOVMenu::Datei) != nullptr);
    // While the journal is open the main window's NeuFirma item is disabled; the unreadable-file
    // test expects it enabled again once the journal is gone.
    EXPECT_FALSE((*window)->item(kelqOVItem::NeuFirma)->isEnabled()) << "the main window's menus are reduced";
}

TEST_F(Journal, TheLastJournalIsChosenAgainWhileItExists)
{
    chart.push_back({"Sachkonto", "1000", "Kasse", "1", "E A T"});
    // lastJkonto names the journal that open() restores; it matches the chooser text of the chart
    // account added just above, whose "E A T" entry turns the amount headers and head label 4 into
    // "Eingang" and "Ausgang".
    lastJkonto = "01000/Kasse";
    ASSERT_TRUE(open());
    EXPECT_EQ(journal->journalText(), "01000/Kasse");
    EXPECT_EQ(journal->list()->headerItem()->text(6), "Eingang");
    EXPECT_EQ(journal->list()->headerItem()->text(7), "Ausgang");
    EXPECT_EQ(journal->headLabel(4)->text(), "Eingang");
}

TEST_F(Journal, AStaleLastJournalFallsBackToTheFirstJournal)
{
    // A remembered journal with no chooser entry falls back to the first account journal,
    // 01200/Bank.
    lastJkonto = "04711/Gone";
    ASSERT_TRUE(open());
    EXPECT_EQ(journal->journalText(), "01200/Bank");
}

// Bookings 1 and 3 carry PRF "2", bookings 2 and 4 carry none; the unchecked count is 2 of 4 and
// the current row is booking 4, the last one without PRF, so its journal Kunden is chosen.
TEST_F(Journal, CheckModeOpensTheJournalOfTheLastUncheckedBookingWithItsFieldsEmptied)
{
    build();
    std::vector<std::unique_ptr<ov_xml_buchung>> list;
    list.push_back(booking("01200", 1, "15.05.2015", "01200", "H", "119.00", "40001"));
    list.back()->PRF = "2";
    list.push_back(booking("01200", 2, "16.05.2015", "01200", "H", "20.00", "40001"));
    list.push_back(booking("Kunden", 3, "17.05.2015", "40001", "S", "30.00", "01200"));
    list.back()->PRF = "2";
    list.push_back(booking("Kunden", 4, "18.05.2015", "40001", "S", "40.00", "01200"));
    list.back()->BELEG = "R1";
    writeBookings(std::move(list));
    ASSERT_TRUE(open(1));
    EXPECT_EQ(journal->checkMode(), 1);
    EXPECT_EQ(journal->journalText(), "Kunden");
    // In check mode the chooser drops the two "Alle Buchungen" views.
    EXPECT_EQ(chooserEntries(),
              (std::vector<std::string>{"01200/Bank", "Kunden", "Lieferanten", "Umbuchungen"}));
    QTreeWidgetItem *current = journal->list()->currentItem();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->text(OVJ_COL_KEY), "Kunden/00000004");
    // Every entry field except the year is emptied; the year keeps 2015.
    for (int i : {OVJ_TAG, OVJ_MONAT, OVJ_KONTO_VZ, OVJ_KONTO, OVJ_SOLL, OVJ_HABEN, OVJ_GKONTO_VZ, OVJ_GKONTO,
                  OVJ_STKZ, OVJ_BELEG})
        EXPECT_TRUE(journal->lineField(i)->fieldVal().isEmpty()) << "field " << i;
    EXPECT_EQ(journal->lineField(OVJ_JAHR)->fieldVal(), "2015");
    EXPECT_EQ(journal->uncheckedLabel()->text(), "2");
    EXPECT_EQ(journal->countLabel()->text(), "4");
    EXPECT_TRUE(journal->infoLabel()->text().isEmpty()) << "no account info while checking";
}

// With both bookings carrying PRF, check mode ends: checkMode() turns -1, the message appears
// once, and the title loses its check-mode suffix.
TEST_F(Journal, CheckModeWithEverythingCheckedSaysSoOnceAndGoesOn)
{
    build();
    std::vector<std::unique_ptr<ov_xml_buchung>> list;
    list.push_back(booking("01200", 1, "15.05.2015", "01200", "H", "119.00", "40001"));
    list.back()->PRF = "2";
    list.push_back(booking("40001", 2, "15.05.2015", "40001", "S", "119.00", "01200"));
    list.back()->PRF = "1";
    writeBookings(std::move(list));
    ASSERT_TRUE(open(1));
    EXPECT_EQ(journal->checkMode(), -1);
    EXPECT_EQ(seenTexts(), "Alle Buchungen sind schon geprüft!\n");
    EXPECT_EQ(journal->windowTitle().toStdString(), "k.e.l. Ovanta - Buchungen 123456 / 05/2015");
    // Once check mode has ended the chooser includes "40001/Kunde A" and the Alle views are still
    // left out.
    EXPECT_EQ(chooserEntries(), (std::vector<std::string>{"01200/Bank", "40001/Kunde A", "Kunden", "Lieferanten",
                                                          "Umbuchungen"}));
    EXPECT_EQ(journal->journalText(), "01200/Bank");
    EXPECT_EQ(journal->list()->currentItem()->text(OVJ_COL_KEY), "Z/99999999") << "no row preselected";
    // A booking typed now is written as checked, without comparison.
    typeBooking("17", "500", "0001");
    EXPECT_EQ(seenTexts(), "Alle Buchungen sind schon geprüft!\n");
    auto doc = readBookings();
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->BUCHUNGEN_LIST.size(), 4u);
    EXPECT_EQ(doc->BUCHUNGEN_LIST[2]->PRF, "2");
    EXPECT_EQ(doc->BUCHUNGEN_LIST[3]->PRF, "1");
}

// The box comes while the main window is still in front; once it is gone
// the journal is the window in front, not the main window it went back to.
TEST_F(Journal, AfterTheAllCheckedBoxTheJournalStaysInFront)
{
    build();
    std::vector<std::unique_ptr<ov_xml_buchung>> list;
    list.push_back(booking("01200", 1, "15.05.2015", "01200", "H", "119.00", "40001"));
    list.back()->PRF = "2";
    writeBookings(std::move(list));
    dialogs = std::make_unique<ov_test::RecordDialogs>();
    // The main window is brought to the front before the journal is triggered, so the message box
    // appears while it is still the active window.
    window = std::make_unique<ov_test::Window>(tmp.path(), 0, 1);
    window->runInit();
    ASSERT_TRUE(kelq_test::showActive(**window));
    (*window)->item(kelqOVItem::Buchungen)->trigger();
    journal = qobject_cast<kelqOVBuchungen *>((*window)->journal());
    ASSERT_TRUE(journal);
    ASSERT_TRUE(kelq_test::showActive(**window)) << "the main window in front as the journal starts";
    QWidget *front = nullptr;
    // Polls the active window every 20 ms, at most 50 times, stopping as soon as the journal is in
    // front.
    for (int i = 0; i < 50 && front != journal.data(); ++i) {
        QTest::qWait(20);
        front = QApplication::activeWindow();
    }
    EXPECT_EQ(seenTexts(), "Alle Buchungen sind schon geprüft!\n");
    EXPECT_EQ(journal->checkMode(), -1);
    EXPECT_EQ(front, journal.data());
    EXPECT_TRUE(journal->isVisible());
}

TEST_F(Journal, AFileThatDoesNotReadClosesTheWindowAndKeepsTheFile)
{
    // Four kinds of damage, each on a freshly built fixture: random bytes, an empty file, a file
    // written under a newly generated key, and real bookings with one bit of their encrypted text
    // flipped.
    for (const char *what : {"random", "other key", "empty", "one bit of the cipher text flipped"}) {
        SCOPED_TRACE(what);
        build();
        if (std::string(what) == "random") {
            tmp.write(bookingsFile().substr(tmp.path().size() + 1), ov_test::binary(4000));
        } else if (std::string(what) == "empty") {
            tmp.write(bookingsFile().substr(tmp.path().size() + 1), "");
        } else if (std::string(what) == "one bit of the cipher text flipped") {
            // Damage that could decrypt and parse to other bookings: it is
            // refused, never opened and written back as good.
            std::vector<std::unique_ptr<ov_xml_buchung>> list;
            for (int i = 1; i <= 8; ++i)
                list.push_back(booking("01200", i, "15.05.2015", "08400", "S", "119.00", "01000"));
            writeBookings(std::move(list));
            std::string bytes = ov_test::fileBytes(bookingsFile());
            const size_t cipher = bytes.find("<![CDATA[");
            ASSERT_NE(cipher, std::string::npos);
            // The flipped bit sits 300 bytes past the start of the CDATA content; 9 is the length
            // of "<![CDATA[".
            bytes[cipher + 9 + 300] ^= 0x02;
            tmp.write(bookingsFile().substr(tmp.path().size() + 1), bytes);
        } else {
            auto doc = ov_xml_buchungen_new();
            doc->BUCHUNGEN_LIST.push_back(booking("01200", 1, "15.05.2015", "01200", "H", "1.00", "40001"));
            ASSERT_EQ(ov_xml_buchungen_write(doc.get(), bookingsFile(), ov_test::newHexKey().c_str(), stack.st), 0);
        }
        // The exact bytes are kept to prove the failed open leaves the file untouched.
        const std::string before = ov_test::fileBytes(bookingsFile());
        std::unique_ptr<QSignalSpy> closed;
        // The old recorder goes first: it puts back the hook it found.
        dialogs.reset();
        // The spy is attached in open()'s callback because the window closes during open, and
        // closed must then have fired exactly once.
        open(0, [&](kelqOVBuchungen &j) { closed = std::make_unique<QSignalSpy>(&j, &kelQDialog::closed); });
        ASSERT_TRUE(closed);
        EXPECT_EQ(closed->count(), 1);
        ASSERT_EQ(dialogs->seen.size(), 1u) << seenTexts();
        // Exactly one dialog: the internal error text, with a stack naming
        // ov_xml_buchungen_read().
        EXPECT_NE(dialogs->seen[0].text.find("Ooops! Interner Fehler bei:"), std::string::npos);
        EXPECT_NE(dialogs->seen[0].stack.find("ov_xml_buchungen_read() fails"), std::string::npos)
            << dialogs->seen[0].stack;
        // Deferred deletes are flushed so the closed journal is really destroyed before journal()
        // is checked for null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ((*window)->journal(), nullptr);
        EXPECT_TRUE((*window)->item(kelqOVItem::NeuFirma)->isEnabled()) << "menus back";
        // After the failure the file's bytes are unchanged, no backup directory exists and no last
        // journal is remembered.
        EXPECT_EQ(ov_test::fileBytes(bookingsFile()), before);
        EXPECT_FALSE(std::filesystem::exists(dir + "/backup"));
        EXPECT_FALSE((*window)->user()->LAST_JKONTO);
        // The main window and the file are removed at the end of each pass so the next kind of
        // damage starts again from build().
        window.reset();
        std::filesystem::remove(bookingsFile());
    }
}

TEST_F(Journal, RegistrationLeavesTheOtherPartsEntriesAlone)
{
    // The neighbour table is swapped for the interim one and restored at the end; after
    // registering, newKontenDialog is still empty while writeFakt, newBuchungen and journalAccount
    // are set.
    kelqOVNeighbours old = kelq_ovSetNeighbours(kelq_ovInterimNeighbours());
    ov_journalRegister();
    EXPECT_FALSE(kelq_ovNeighbours().newKontenDialog);
    EXPECT_TRUE(kelq_ovNeighbours().writeFakt);
    EXPECT_TRUE(kelq_ovNeighbours().newBuchungen);
    EXPECT_TRUE(kelq_ovNeighbours().journalAccount);
    kelq_ovSetNeighbours(std::move(old));
}

} // namespace

namespace {

// For a person trying the journal by hand: with OV_JOURNAL_FIXTURE_DIR set,
// writes the journal fixture (and a few bookings) there as a data
// directory and keeps it; the program starts on it with -O <dir>.
TEST_F(Journal, WritesTheFixtureForAManualRunWhenAsked)
{
    // Without the variable the test is skipped, so ordinary runs write nothing outside the
    // temporary directory.
    const char *where = std::getenv("OV_JOURNAL_FIXTURE_DIR");
    if (!where)
        GTEST_SKIP() << "OV_JOURNAL_FIXTURE_DIR not set";
    // A long account name to test how the window lays it out.
    chart.push_back({"Sachkonto", "8400", "Erlöse 19% USt aus Lieferungen und Leistungen im Inland", "", ""});
    build();
    std::vector<std::unique_ptr<ov_xml_buchung>> list;
    list.push_back(booking("01200", 1, "15.05.2015", "01200", "H", "119.00", "40001"));
    list.push_back(booking("40001", 2, "15.05.2015", "40001", "S", "119.00", "01200"));
    // Each record's GID points at the other's BID, linking the payment with its counter-booking;
    // only the second carries PRF.
    list[0]->GID = list[1]->BID;
    list[1]->GID = list[0]->BID;
    list[0]->TEXT = list[1]->TEXT = "Zahlung Kunde A";
    list[0]->BELEG = list[1]->BELEG = "R4711";
    list[0]->STKZ2 = "1";
    list[1]->PRF = "1";
    // A payment with discount and a long Beleg, a sale on the long-named
    // account, and a large amount for the totals.
    list.push_back(booking("01200", 3, "16.05.2015", "01200", "H", "1190.00", "40001"));
    list.back()->SK_BETRAG = "23.80";
    list.back()->SK_STKZ = "1";
    list.back()->BELEG = "RE-2026-001";
    list.back()->TEXT = "Zahlung mit Skonto";
    list.push_back(booking("01200", 4, "28.05.2015", "01200", "H", "99999999.99", "08400"));
    list.back()->BELEG = "RE-2026-001-ABCDEFGH";
    list.back()->TEXT = "Barverkauf Waren";
    writeBookings(std::move(list));
    // OV_JOURNAL_FIXTURE_FONT, when set, goes into the config's FONT_SIZE before the copy.
    if (const char *size = std::getenv("OV_JOURNAL_FIXTURE_FONT"))
        data.config([size](ov_xml_config &c) { c.FONT_SIZE = size; });
    // The target is wiped first, then the whole temporary data directory is copied in recursively.
    std::filesystem::remove_all(where);
    std::filesystem::copy(tmp.path(), where, std::filesystem::copy_options::recursive);
}

} // namespace
