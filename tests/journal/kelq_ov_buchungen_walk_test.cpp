// The journal window in the geometry walk: opened through the main window on
// a journal with rows, at every font size the settings offer, with and
// without the modules, no text cut and no widget on top of another: the
// information line with a long account name, a Beleg of 20 characters, a
// running balance of many millions and period totals wider than their cells
// among them; every journal and view the chooser offers, in normal and in
// check mode, with accounts of five digits and, under module 2, of six (the
// sub-number); and the columns after the row that widened them is gone.
#include "ov_journal_fixture.h"

#include "support/kelq_geometry_walk.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_widget_util.h"

#include <QAction>
#include <QHeaderView>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScrollBar>

#include <cmath>

namespace {

using ov_test::booking;
using ov_test::JournalFixture;
using ov_test::rowByKey;

// Sets the room the screen gives windows, and the screen's own back.
struct WalkScreenRoom {
    explicit WalkScreenRoom(const QRect &room) { kelq_setAvailableScreenForTests(room); }
    ~WalkScreenRoom() { kelq_setAvailableScreenForTests(QRect()); }
    WalkScreenRoom(const WalkScreenRoom &) = delete;
    WalkScreenRoom &operator=(const WalkScreenRoom &) = delete;
};

// The walk on a desktop of 1920 x 1080 (the test platform's screen is
// smaller than the journal's designed size).
struct JournalWalk : JournalFixture {
    WalkScreenRoom desktop{QRect(0, 0, 1920, 1080)};
};

// Gives the fixture's config.xml these modules (none: no file).
void walkModules(JournalFixture &t, const std::vector<int> &mods)
{
    t.modules = mods;
    if (t.dir.empty()) {
        t.build();
        return;
    }
    std::filesystem::remove(t.data.path("etc/config.xml"));
    if (mods.empty())
        return;
    t.data.config([&](ov_xml_config &c) {
        for (int m : mods) {
            auto x = ov_xml_modul_new();
            x->ID = std::to_string(m);
            c.MODULE.push_back(std::move(x));
        }
    });
}

// Every column but the text, which takes what the others leave, lies whole
// inside the list's viewport: none pushed past its right edge (where a
// right-aligned figure loses its last digits) or scrolled off.
std::vector<std::string> walkColumnsCut(const kelQOVListView &list)
{
    std::vector<std::string> out;
    const QHeaderView *h = list.header();
    const int right = list.viewport()->width();
    for (int c = 0; c < list.columnCount(); ++c) {
        if (c == OVJ_COL_TEXT || h->sectionSize(c) == 0)
            continue;
        const int x = h->sectionViewportPosition(c);
        if (x < 0 || x + h->sectionSize(c) > right)
            out.push_back("column " + list.headerItem()->text(c).toStdString() + " at " + std::to_string(x) + "+" +
                          std::to_string(h->sectionSize(c)) + " not inside the list's " + std::to_string(right) +
                          " pixels");
    }
    return out;
}

// The booking text is the column that gives way: where the other columns
// take the list's width it keeps what they leave (or a few characters, and
// the list scrolls sideways), and a text it cuts is its cell's tool tip.
bool walkTextGivesWay(const kelqOVBuchungen &j, const std::string &fault)
{
    const kelQOVListView &list = *j.list();
    const QHeaderView *h = list.header();
    int others = 0;
    for (int c = 0; c < list.columnCount(); ++c)
        if (c != OVJ_COL_TEXT)
            others += h->sectionSize(c);
    if (others + h->sectionSize(OVJ_COL_TEXT) < list.viewport()->width())
        return false;
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = list.topLevelItem(i);
        const QString text = row->text(OVJ_COL_TEXT);
        if (!text.isEmpty() &&
            fault.find('"' + text.toStdString() + "\": cell wider than its column") != std::string::npos)
            return row->data(OVJ_COL_TEXT, Qt::ToolTipRole).toString() == text;
    }
    return false;
}

// The walk's faults of the window, but a booking text cut where its column
// gave way; and the columns cut by the list's edge.
void walkExpectWhole(kelqOVBuchungen &j, const std::string &where, bool columnsToo = true)
{
    for (const std::string &f : kelq_test::geometryFaults(j))
        if (!walkTextGivesWay(j, f))
            ADD_FAILURE() << where << ": " << f;
    if (columnsToo)
        for (const std::string &f : walkColumnsCut(*j.list()))
            ADD_FAILURE() << where << ": " << f;
}

void walkShoot(kelqOVBuchungen &j, const QString &name)
{
    if (const char *shots = std::getenv("KELQ_FIT_SHOTS")) {
        QString file = name;
        file.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
        j.grab().save(QStringLiteral("%1/%2.png").arg(QString::fromLocal8Bit(shots), file));
    }
}

TEST_F(JournalWalk, FitsAtEverySizeWithAndWithoutModules)
{
    chart.push_back({"Sachkonto", "8400", "Erlöse 19% USt aus Lieferungen und Leistungen im Inland", "", ""});
    for (const std::vector<int> &mods : {std::vector<int>{}, std::vector<int>{2, 4}}) {
        walkModules(*this, mods);
        const bool module2 = !mods.empty();
        // The first row is current: its counter account's long name fills
        // the information line; a Beleg of the full 20 characters; the
        // period's totals far beyond the cells' designed width.
        auto doc = ov_xml_buchungen_new();
        doc->BUCHUNGEN_LIST.push_back(booking("01200", 1, "15.05.2015", "01200", "H", "119.00", "08400"));
        doc->BUCHUNGEN_LIST.back()->BELEG = "RE-2026-001";
        doc->BUCHUNGEN_LIST.back()->TEXT = "Zahlung Kunde A";
        doc->BUCHUNGEN_LIST.back()->STKZ2 = "1";
        // A running balance of many millions, as a large period reaches.
        doc->BUCHUNGEN_LIST.push_back(booking("01200", 2, "16.05.2015", "01200", "S", "49998810.40", "40001"));
        doc->BUCHUNGEN_LIST.back()->BELEG = "WWWWWWWWWWWWWWWWWWWW";
        doc->BUCHUNGEN_LIST.back()->TEXT = "Gutschrift";
        doc->SOLL_TOTAL = "100000001666.19";
        doc->HABEN_TOTAL = "3182.40";
        ASSERT_EQ(ov_xml_buchungen_write(doc.get(), bookingsFile(), key.c_str(), stack.st), 0) << stack.text();
        for (int points : kelq_test::kFitFontSizes) {
            SCOPED_TRACE(std::to_string(points) + " pt, module 2 " + (module2 ? "on" : "off"));
            kelq_test::FontSize size(points);
            dialogs.reset();
            ASSERT_TRUE(open());
            // The first booking current: the information line names its
            // counter account.
            journal->list()->selectItem(journal->list()->topLevelItem(0));
            kelq_test::settle();
            // As wide as the columns need, on the desktop.
            EXPECT_EQ(journal->height(), 610);
            EXPECT_GE(journal->width(), 990);
            EXPECT_LE(journal->width(), 1920);
            // The menu bar shows its three menus whole (a bar without room
            // hides them behind its extension button).
            QMenuBar *bar = journal->menuBar();
            for (QAction *a : bar->actions()) {
                const QRect r = bar->actionGeometry(a);
                EXPECT_FALSE(r.isEmpty()) << a->text().toStdString();
                EXPECT_TRUE(bar->rect().contains(r)) << a->text().toStdString();
            }
            // A Beleg of 20 "W" beside a balance of many millions: the
            // window opens wide enough for every column.
            walkExpectWhole(*journal, "");
            // What the walk cannot see: the figures and the line are whole,
            // or shortened with a mark and the whole text in the tool tip.
            EXPECT_EQ(journal->totalLabel(7)->text(), "100000001666.19");
            EXPECT_EQ(journal->totalLabel(9)->text(), "99999998483.79S");
            const QString info = journal->infoLabel()->text();
            EXPECT_TRUE(info.contains(QStringLiteral("08400"))) << info.toStdString();
            if (!info.contains(QStringLiteral("Leistungen im Inland"))) {
                EXPECT_TRUE(info.contains(QStringLiteral("…")) &&
                            journal->infoLabel()->toolTip().contains(QStringLiteral("Leistungen im Inland")))
                    << info.toStdString();
            }
            walkShoot(*journal, QStringLiteral("journal-%1-%2").arg(module2 ? "modules" : "plain").arg(points));
            // The find bar open in the information line, with a count.
            press(Qt::Key_F, Qt::ControlModifier);
            keys("zahlung");
            kelq_test::settle();
            walkExpectWhole(*journal, "find bar open", false);
            walkShoot(*journal, QStringLiteral("journal-find-%1-%2").arg(module2 ? "modules" : "plain").arg(points));
            journal->hide();
            delete journal.data();
            window.reset();
        }
    }
}

// A booking of every journal kind, their account texts as wide as they
// come: five digits, the sub-number under module 2, the opening-balance
// and correction accounts.
std::vector<std::unique_ptr<ov_xml_buchung>> walkEveryKind()
{
    std::vector<std::unique_ptr<ov_xml_buchung>> list;
    list.push_back(booking("01200", 1, "15.05.2015", "01200", "H", "119.00", "40001"));
    list.back()->KONTO_NZ = "88";
    list.back()->STKZ2 = "1";
    list.back()->BELEG = "R4711";
    list.push_back(booking("01000", 2, "16.05.2015", "01000", "S", "88.00", "68888"));
    list.back()->KONTO_NZ = "08";
    list.push_back(booking("Kunden", 3, "17.05.2015", "48888", "S", "20.00", "08400"));
    list.back()->GKONTO_NZ = "88";
    list.push_back(booking("Lieferanten", 4, "18.05.2015", "60002", "H", "30.00", "08888"));
    list.back()->GKONTO_NZ = "03";
    list.push_back(booking("Umbuchungen", 5, "19.05.2015", "*EB  ", "S", "40.00", "01200"));
    list.push_back(booking("Korrekturen", 6, "20.05.2015", " DIV.", "S", "50.00", "08888"));
    list.back()->KONTO_NZ = "88";
    return list;
}

TEST_F(JournalWalk, AccountColumnsShowTheirTextsInEveryViewAndMode)
{
    chart.push_back({"Sachkonto", "1000", "Kasse", "1", "S A T"});
    for (const std::vector<int> &mods : {std::vector<int>{}, std::vector<int>{2}}) {
        walkModules(*this, mods);
        writeBookings(walkEveryKind());
        for (int check : {0, 1}) {
            for (int points : kelq_test::kFitFontSizes) {
                const std::string where = std::to_string(points) + " pt, module 2 " + (mods.empty() ? "off" : "on") +
                                          (check ? ", check mode" : "");
                SCOPED_TRACE(where);
                kelq_test::FontSize size(points);
                dialogs.reset();
                ASSERT_TRUE(open(check));
                const std::vector<std::string> views = chooserEntries();
                ASSERT_GE(views.size(), 6u);
                for (const std::string &v : views) {
                    choose(QString::fromStdString(v));
                    kelq_test::settle();
                    ASSERT_EQ(journal->journalText().toStdString(), v);
                    walkExpectWhole(*journal, where + ", " + v);
                    walkShoot(*journal, QStringLiteral("journal-kinds-%1-%2-%3-%4")
                                            .arg(mods.empty() ? "plain" : "module2")
                                            .arg(check ? "check" : "entry")
                                            .arg(points)
                                            .arg(QString::fromStdString(v)));
                }
                journal->hide();
                delete journal.data();
                window.reset();
            }
        }
    }
}

// The widths of the columns that follow their texts.
std::vector<int> walkFittedWidths(const kelqOVBuchungen &j)
{
    std::vector<int> out;
    for (int c : {OVJ_COL_SKONTO, OVJ_COL_KONTO, OVJ_COL_SOLL, OVJ_COL_HABEN, OVJ_COL_GKONTO, OVJ_COL_BELEG})
        out.push_back(j.list()->columnWidth(c));
    return out;
}

TEST_F(JournalWalk, ColumnsGiveBackTheRoomOfARowThatWidenedThem)
{
    chart.push_back({"Sachkonto", "1000", "Kasse", "1", "S A T"});
    build();
    for (int points : kelq_test::kFitFontSizes) {
        const std::string where = std::to_string(points) + " pt";
        SCOPED_TRACE(where);
        kelq_test::FontSize size(points);
        // Short rows in both journals, and one wide row in each: the
        // largest amount the entry line takes in Bank, a Beleg of the full
        // 20 characters in Kasse.
        std::vector<std::unique_ptr<ov_xml_buchung>> list;
        list.push_back(booking("01200", 1, "15.05.2015", "01200", "H", "120.00", "40001"));
        list.push_back(booking("01200", 2, "16.05.2015", "01200", "S", "1166.20", "40001"));
        list.push_back(booking("01200", 3, "17.05.2015", "01200", "H", "99999999999.99", "40001"));
        list.back()->TEXT = "Grundstück";
        list.push_back(booking("01000", 4, "15.05.2015", "01000", "S", "12.00", "40001"));
        list.back()->BELEG = "R1";
        list.push_back(booking("01000", 5, "16.05.2015", "01000", "S", "13.00", "40001"));
        list.back()->BELEG = "WWWWWWWWWWWWWWWWWWWW";
        list.push_back(booking("01000", 6, "17.05.2015", "01000", "S", "14.00", "40001"));
        list.back()->BELEG = "MMMMMMMMMMMMMMMMMMMM";
        writeBookings(std::move(list));
        dialogs.reset();
        ASSERT_TRUE(open());
        ASSERT_EQ(journal->journalText(), "01200/Bank");
        kelq_test::settle();
        walkExpectWhole(*journal, where + ", Bank with the large amount");
        walkShoot(*journal, QStringLiteral("journal-wide-amount-%1").arg(points));

        // The large amount deleted: its column and the balance give the
        // room back, every cell and the balance whole.
        journal->list()->selectItem(rowByKey(*journal, "01200/00000003"));
        dialogs->answers = {KELQ_ASK_B3};
        press(Qt::Key_F8);
        ASSERT_FALSE(rowByKey(*journal, "01200/00000003"));
        kelq_test::settle();
        walkExpectWhole(*journal, where + ", Bank after the delete");
        walkShoot(*journal, QStringLiteral("journal-wide-amount-deleted-%1").arg(points));
        const std::vector<int> bank = walkFittedWidths(*journal);

        // Kasse's long Belege widen their column, and only that one: a
        // change of journal fits what the journal lists. One deleted, the
        // other made short by an edit: Kasse's columns as wide as Bank's.
        choose(QStringLiteral("01000/Kasse"));
        kelq_test::settle();
        walkExpectWhole(*journal, where + ", Kasse with the long Belege", false);
        std::vector<int> kasse = walkFittedWidths(*journal);
        EXPECT_GT(kasse[5], bank[5]);
        kasse[5] = bank[5];
        EXPECT_EQ(kasse, bank);
        journal->list()->selectItem(rowByKey(*journal, "01000/00000005"));
        dialogs->answers = {KELQ_ASK_B3};
        press(Qt::Key_F8);
        ASSERT_FALSE(rowByKey(*journal, "01000/00000005"));
        kelq_test::settle();
        walkExpectWhole(*journal, where + ", Kasse after the delete", false);
        EXPECT_GT(journal->list()->columnWidth(OVJ_COL_BELEG), bank[5]) << "the other long Beleg is listed";
        journal->list()->selectItem(rowByKey(*journal, "01000/00000006"));
        journal->entryField(OVJ_BELEG)->setFocus();
        journal->lineField(OVJ_BELEG)->setFieldVal("R3");
        journal->textBox()->setFocus();
        kelq_test::settle();
        EXPECT_EQ(rowByKey(*journal, "01000/00000006")->text(OVJ_COL_BELEG), "R3");
        walkExpectWhole(*journal, where + ", Kasse after the edit");
        EXPECT_EQ(walkFittedWidths(*journal), bank);
        journal->hide();
        delete journal.data();
        window.reset();
    }
}

// The largest amount the entry line takes (12345678901.23, its thirteen
// digits in cents) typed key by key into each amount field of every journal
// kind: every digit in sight while it is typed and after the field is
// left, a fourteenth key taken and refused by the check; the booking,
// stored and shown again, shows every digit, and the file holds the amount
// typed.
TEST_F(JournalWalk, AmountFieldsShowAndStoreEveryDigit)
{
    chart.push_back({"Sachkonto", "1000", "Kasse", "1", "S A T"});
    build();
    const QString typed = QStringLiteral("1234567890123");
    for (int points : {8, 10, 12}) {
        const std::string where = std::to_string(points) + " pt";
        SCOPED_TRACE(where);
        kelq_test::FontSize size(points);
        writeBookings({});
        dialogs.reset();
        ASSERT_TRUE(open());
        int typedInto = 0;
        for (const std::string &v : chooserEntries()) {
            choose(QString::fromStdString(v));
            kelq_test::settle();
            for (int field : {int(OVJ_SKONTO), int(OVJ_SOLL), int(OVJ_HABEN)}) {
                kelQOVLineEdit *f = journal->lineField(field);
                if (!f->isVisible() || f->isReadOnly() || !f->isEnabled())
                    continue;
                const std::string at = where + ", " + v + ", field " + f->objectName().toStdString();
                f->setFocus();
                if (!f->hasFocus())
                    continue;
                ++typedInto;
                f->clear();
                for (const std::string &fault : kelq_test::typeShowingWhole(*f, typed))
                    ADD_FAILURE() << at << ": " << fault;
                // A digit more is taken, never dropped: the line's check
                // refuses the value whole until it is mended.
                QTest::keyClick(f, '4');
                EXPECT_EQ(f->text(), typed + "4") << at;
                EXPECT_FALSE(f->holdsWhole()) << at;
                EXPECT_EQ(QApplication::focusWidget(), f) << at << ": the key went on";
                QTest::keyClick(f, Qt::Key_Backspace);
                EXPECT_EQ(f->text(), typed) << at;
                journal->textBox()->setFocus();
                kelq_test::settle();
                if (const std::optional<std::string> cut = kelq_test::textCutInEdit(*f))
                    ADD_FAILURE() << at << ", left: " << *cut;
                f->clear();
            }
        }
        EXPECT_GE(typedInto, 6) << "amount fields typed into";

        // Stored in Kasse and in Bank, and shown again.
        for (const char *kind : {"01000/Kasse", "01200/Bank"}) {
            choose(QString::fromLatin1(kind));
            kelq_test::settle();
            typeBooking("15", typed, "0001", "Barverkauf Zeta");
            auto doc = readBookings();
            ASSERT_TRUE(doc);
            const std::string jid = std::string(kind).substr(0, 5);
            const ov_xml_buchung *stored = nullptr;
            for (const auto &b : doc->BUCHUNGEN_LIST)
                if (b->JID == jid)
                    stored = b.get();
            ASSERT_TRUE(stored) << kind;
            EXPECT_EQ(stored->BETRAG, "12345678901.23") << kind;
            QTreeWidgetItem *row = nullptr;
            for (int i = 0; i < journal->list()->topLevelItemCount() && !row; ++i)
                if (journal->list()->topLevelItem(i)->text(OVJ_COL_KEY) == QString::fromStdString(*stored->SEQ))
                    row = journal->list()->topLevelItem(i);
            ASSERT_TRUE(row) << kind;
            journal->list()->selectItem(row);
            kelq_test::settle();
            kelQOVLineEdit *soll = journal->lineField(OVJ_SOLL);
            EXPECT_EQ(soll->text(), typed) << kind;
            if (const std::optional<std::string> cut = kelq_test::textCutInEdit(*soll))
                ADD_FAILURE() << kind << ", shown again: " << *cut;
            soll->setCursorPosition(0);
            if (const std::optional<std::string> cut = kelq_test::textCutInEdit(*soll))
                ADD_FAILURE() << kind << ", shown again from its start: " << *cut;
        }
        journal->hide();
        delete journal.data();
        window.reset();
    }
}

// On a screen with the room, at every size, Belege of 20 characters and
// amounts of eleven digits before the point: the journal opens as wide as
// its columns need, every column but the text whole inside the list with no
// sideways scroll bar, the text column showing a few characters and "…"
// with the whole text as its tool tip.
TEST_F(JournalWalk, OpensShowingTheTextAndTheBalanceWhole)
{
    chart.push_back({"Sachkonto", "1000", "Kasse", "1", "S A T"});
    chart.push_back({"Sachkonto", "8400", "Erlöse", "", ""});
    const QString text = QStringLiteral("Barverkauf Zeta korrigiert");
    struct Kind {
        const char *journal;
        std::string jid;
        std::string konto;
        std::string beleg;
    };
    const Kind kinds[] = {
        {"01000/Kasse", "01000", "01000", "RE-2026-000000000001"},
        {"Kunden", "Kunden", "40001", "WWWWWWWWWWWWWWWWWWWW"},
    };
    for (const Kind &k : kinds) {
        lastJkonto = k.journal;
        build();
        std::vector<std::unique_ptr<ov_xml_buchung>> list;
        list.push_back(booking(k.jid, 1, "15.05.2015", k.konto, "S", "12345678901.23", "08400"));
        list.back()->BELEG = k.beleg;
        list.back()->TEXT = text.toStdString();
        writeBookings(std::move(list));
        for (int points : kelq_test::kFitFontSizes) {
            {
                const std::string where = std::string(k.journal) + ", " + std::to_string(points) + " pt";
                SCOPED_TRACE(where);
                kelq_test::FontSize size(points);
                dialogs.reset();
                ASSERT_TRUE(open());
                ASSERT_EQ(journal->journalText().toStdString(), k.journal);
                kelq_test::settle();
                EXPECT_LE(journal->width(), 1920);
                EXPECT_GE(journal->width(), 990);
                walkExpectWhole(*journal, where);
                const kelQOVListView &view = *journal->list();
                EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0) << "scrolls sideways";
                // The text column shows at least five characters and the
                // mark, the whole text in the tool tip.
                const QFontMetrics fm = view.fontMetrics();
                const int five = fm.horizontalAdvance(text.left(5) + QStringLiteral("…")) + view.cellMargin();
                EXPECT_GE(view.columnWidth(OVJ_COL_TEXT), five);
                QTreeWidgetItem *row = nullptr;
                for (int i = 0; i < view.topLevelItemCount() && !row; ++i)
                    if (view.topLevelItem(i)->text(OVJ_COL_TEXT) == text)
                        row = view.topLevelItem(i);
                ASSERT_TRUE(row);
                if (fm.horizontalAdvance(text) + view.cellMargin() > view.columnWidth(OVJ_COL_TEXT)) {
                    EXPECT_EQ(row->data(OVJ_COL_TEXT, Qt::ToolTipRole).toString(), text);
                }
                walkShoot(*journal, QStringLiteral("journal-opens-wide-%1-%2").arg(QString::fromLatin1(k.journal)).arg(points));
                journal->hide();
                delete journal.data();
                window.reset();
            }
        }
    }
}

// A journal opened empty (a new company's Kasse) at every size: the first
// booking with a Beleg of 20 characters and an amount of eleven digits
// before the point widens its columns; the window grows with them, so that
// the balance stays whole and the text column keeps its few characters.
TEST_F(JournalWalk, ACommitThatWidensTheColumnsKeepsTheTextAndTheBalanceWhole)
{
    chart.push_back({"Sachkonto", "1000", "Kasse", "1", "S A T"});
    build();
    const QString text = QStringLiteral("Barverkauf Zeta korrigiert");
    for (int points : kelq_test::kFitFontSizes) {
        const std::string where = std::to_string(points) + " pt";
        SCOPED_TRACE(where);
        kelq_test::FontSize size(points);
        writeBookings({});
        dialogs.reset();
        ASSERT_TRUE(open());
        choose(QStringLiteral("01000/Kasse"));
        kelq_test::settle();
        typeBooking("15", QStringLiteral("1234567890123"), "0001", QString(), false);
        journal->entryField(OVJ_BELEG)->setFocus();
        keys("RE-2026-000000000001");
        journal->textBox()->setFocus();
        keys(text);
        press(Qt::Key_Return);
        kelq_test::settle();
        const kelQOVListView &view = *journal->list();
        ASSERT_GE(view.topLevelItemCount(), 1);
        EXPECT_LE(journal->width(), 1920);
        EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0) << "scrolls sideways";
        const QFontMetrics fm = view.fontMetrics();
        EXPECT_GE(view.columnWidth(OVJ_COL_TEXT),
                  fm.averageCharWidth() * 5 + fm.horizontalAdvance(QStringLiteral("…")) + view.cellMargin());
        walkExpectWhole(*journal, where);
        journal->hide();
        delete journal.data();
        window.reset();
    }
}

// Every figure of the list whole in its column by the list's font, every
// column but the text inside the list with no sideways scroll bar, the
// Beleg column no wider than its widest Beleg shown, and the text column
// with at least five characters and the mark, or all the screen's room.
void walkExpectFitted(kelqOVBuchungen &j, const QRect &room, const std::string &where)
{
    const kelQOVListView &view = *j.list();
    const QFontMetrics fm = view.fontMetrics();
    const int margin = view.cellMargin();
    int widestBeleg = 0;
    for (int i = 0; i < view.topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = view.topLevelItem(i);
        for (int c : {OVJ_COL_SKONTO, OVJ_COL_SOLL, OVJ_COL_HABEN, OVJ_COL_SALDO}) {
            const QString figure = row->text(c);
            if (!figure.isEmpty() && view.columnWidth(c) > 0) {
                EXPECT_GE(view.columnWidth(c), fm.horizontalAdvance(figure) + margin)
                    << where << ": \"" << figure.toStdString() << "\" cut in column " << c;
            }
        }
        const qreal beleg = QFontMetricsF(view.font()).horizontalAdvance(row->text(OVJ_COL_BELEG));
        widestBeleg = std::max(widestBeleg, static_cast<int>(std::ceil(beleg)) + margin);
    }
    EXPECT_GT(view.columnWidth(OVJ_COL_SALDO), 0) << where;
    EXPECT_LE(view.columnWidth(OVJ_COL_BELEG), std::max(widestBeleg, view.titleWidth(OVJ_COL_BELEG))) << where;
    for (const std::string &f : walkColumnsCut(view))
        ADD_FAILURE() << where << ": " << f;
    EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0) << where << ": scrolls sideways";
    EXPECT_FALSE(view.header()->isHidden()) << where;
    const int five = fm.averageCharWidth() * 5 + fm.horizontalAdvance(QStringLiteral("…")) + margin;
    EXPECT_GE(view.columnWidth(OVJ_COL_TEXT), five) << where;
    EXPECT_LE(j.frameGeometry().width(), room.width()) << where;
    // A text cut while the screen has room beside the window: the window
    // takes it.
    int widestText = 0;
    for (int i = 0; i < view.topLevelItemCount(); ++i)
        widestText = std::max(widestText, fm.horizontalAdvance(view.topLevelItem(i)->text(OVJ_COL_TEXT)) + margin);
    if (widestText > view.columnWidth(OVJ_COL_TEXT)) {
        EXPECT_TRUE(view.columnWidth(OVJ_COL_TEXT) >= 40 * fm.averageCharWidth() + margin ||
                    j.frameGeometry().width() >= room.width())
            << where << ": the text cut in " << view.columnWidth(OVJ_COL_TEXT) << " pixels, the window "
            << j.frameGeometry().width() << " of the screen's " << room.width();
    }
}

// A Kasse of large figures (a balance of 14691358267.67) on the screens
// users have, at every size: the journal fits its columns when it opens,
// when the journal shown changes (typed into "Konto:"), and after a commit.
TEST_F(JournalWalk, FitsItsColumnsToTheScreenOnOpeningSwitchingAndCommitting)
{
    chart.push_back({"Sachkonto", "1000", "Kasse", "1", "S A T"});
    chart.push_back({"Sachkonto", "8400", "Erlöse", "", ""});
    lastJkonto = "01200/Bank";
    build();
    std::vector<std::unique_ptr<ov_xml_buchung>> list;
    list.push_back(booking("01200", 1, "15.05.2015", "01200", "S", "12.00", "08400"));
    list.back()->TEXT = "Zins";
    list.push_back(booking("01000", 2, "15.05.2015", "01000", "S", "12345678901.23", "08400"));
    list.back()->BELEG = "RE-2026-000000000001";
    list.back()->TEXT = "Barverkauf Zeta korrigiert nach Rückfrage beim Kunden";
    list.push_back(booking("01000", 3, "16.05.2015", "01000", "S", "2345679366.44", "08400"));
    list.back()->BELEG = "B8";
    list.back()->TEXT = "Miete Januar";
    writeBookings(std::move(list));
    for (const QRect &screen : {QRect(0, 0, 1280, 800), QRect(0, 0, 1600, 1000)}) {
        WalkScreenRoom room(screen);
        for (int points : kelq_test::kFitFontSizes) {
            const std::string where = std::to_string(screen.width()) + "x" + std::to_string(screen.height()) + ", " +
                                      std::to_string(points) + " pt";
            SCOPED_TRACE(where);
            kelq_test::FontSize size(points);
            dialogs.reset();
            ASSERT_TRUE(open());
            kelq_test::settle();
            ASSERT_EQ(journal->journalText(), "01200/Bank");
            walkExpectFitted(*journal, screen, where + ", Bank opened");
            // "Konto: 1000" and Return: the Kasse with its large figures.
            journal->journalFind()->setFocus();
            keys("1000");
            press(Qt::Key_Return);
            kelq_test::settle();
            ASSERT_EQ(journal->journalText(), "01000/Kasse");
            QTreeWidgetItem *last = rowByKey(*journal, "01000/00000003");
            ASSERT_TRUE(last);
            EXPECT_TRUE(last->text(OVJ_COL_SALDO).endsWith(QStringLiteral("14691358267.67")))
                << last->text(OVJ_COL_SALDO).toStdString();
            walkExpectFitted(*journal, screen, where + ", Kasse chosen");
            walkShoot(*journal, QStringLiteral("journal-screen-%1-%2-kasse").arg(screen.width()).arg(points));
            // A commit of a wider Beleg.
            typeBooking("17", QStringLiteral("100"), "0001", QString(), false);
            journal->entryField(OVJ_BELEG)->setFocus();
            keys("LS-2026-00047");
            journal->textBox()->setFocus();
            keys("Speed Lief 2");
            press(Qt::Key_Return);
            kelq_test::settle();
            walkExpectFitted(*journal, screen, where + ", Kasse after a commit");
            walkExpectWhole(*journal, where + ", Kasse after a commit");
            journal->hide();
            delete journal.data();
            window.reset();
        }
    }
}

} // namespace
