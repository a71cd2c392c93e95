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

#include <QAction>
#include <QHeaderView>
#include <QMenuBar>
#include <QRegularExpression>

namespace {

using ov_test::booking;
using ov_test::JournalFixture;
using ov_test::rowByKey;

using JournalWalk = JournalFixture;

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
            EXPECT_EQ(journal->size(), QSize(990, 610));
            // The menu bar shows its three menus whole (a bar without room
            // hides them behind its extension button).
            QMenuBar *bar = journal->menuBar();
            for (QAction *a : bar->actions()) {
                const QRect r = bar->actionGeometry(a);
                EXPECT_FALSE(r.isEmpty()) << a->text().toStdString();
                EXPECT_TRUE(bar->rect().contains(r)) << a->text().toStdString();
            }
            // A Beleg of 20 "W" beside a balance of many millions takes
            // more than the list's width from 10 points on: there it scrolls
            // sideways, so only the cells are checked.
            walkExpectWhole(*journal, "", false);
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

} // namespace
