// The journal list's columns that fit their texts: as wide as the widest
// cell (as the list draws it) and the title, giving the room back when that
// row changes or goes, measuring each row once however often it is sorted
// or moved; and the column that takes the free width, down to its minimum,
// with a text it cuts as the cell's tool tip.
#include "kelq_form_testutil.h"
#include "ui/kelq_ov_listview.h"

#include <QHeaderView>
#include <QScrollBar>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using kelq_test::Form;

// What the list's delegate asks for the cell, as the geometry walk measures
// it.
int cellNeed(const kelQOVListView &v, const QTreeWidgetItem *r, int column)
{
    const QModelIndex idx = v.model()->index(v.indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(r)), column);
    QStyleOptionViewItem opt;
    opt.initFrom(&v);
    opt.font = v.font();
    opt.fontMetrics = QFontMetrics(opt.font);
    return v.itemDelegateForIndex(idx)->sizeHint(opt, idx).width();
}

// The width a fitted column should have: its least, its title, and its
// widest cell with the pixel of the grid line.
int expectedWidth(const kelQOVListView &v, int column, int least)
{
    int want = std::max(least, v.titleWidth(column));
    for (int i = 0; i < v.topLevelItemCount(); ++i)
        if (!v.topLevelItem(i)->text(column).isEmpty())
            want = std::max(want, cellNeed(v, v.topLevelItem(i), column) + 1);
    return want;
}

struct FitList : Form {
    FitList()
    {
        view = new kelQOVListView(&dlg);
        view->setGeometry(5, 5, 390, 290);
        view->addColumn(QStringLiteral("Datum"), 60);
        view->addColumn(QStringLiteral("GKonto"), 20);
        view->addColumn(QStringLiteral("Beleg"), 40);
        view->setFitColumn(1, least);
        view->setFitColumn(2, least);
    }
    kelQOVListViewItem *add(const QString &konto, const QString &beleg = {})
    {
        return new kelQOVListViewItem(view, QStringLiteral("01.05.2015"), konto, beleg);
    }
    void expectFitted(const std::string &when) const
    {
        SCOPED_TRACE(when);
        EXPECT_EQ(view->columnWidth(1), expectedWidth(*view, 1, least));
        EXPECT_EQ(view->columnWidth(2), expectedWidth(*view, 2, least));
        for (int i = 0; i < view->topLevelItemCount(); ++i)
            for (int c : {1, 2})
                EXPECT_LE(cellNeed(*view, view->topLevelItem(i), c), view->columnWidth(c))
                    << view->topLevelItem(i)->text(c).toStdString();
    }
    static constexpr int least = 12;
    kelQOVListView *view;
};

TEST(OVListViewFit, ColumnsFollowTheirWidestTextAndTitle)
{
    FitList f;
    f.show();
    f.expectFitted("no rows: the titles");
    EXPECT_EQ(f.view->columnWidth(1), f.view->titleWidth(1));

    kelQOVListViewItem *plain = f.add(QStringLiteral("0   1200"), QStringLiteral("R1"));
    kelQOVListViewItem *suffix = f.add(QStringLiteral("4   0001   88"));
    f.add(QStringLiteral("*   EB  "), QStringLiteral("RE-2026-001"));
    f.expectFitted("three rows");
    const int wide = f.view->columnWidth(1);
    EXPECT_GT(wide, f.view->titleWidth(1));

    // The widest row changes: the column gives the room back, or takes
    // more.
    suffix->setText(1, QStringLiteral("4   0001"));
    f.expectFitted("the widest text made short");
    EXPECT_LT(f.view->columnWidth(1), wide);
    plain->setText(1, QStringLiteral("0   1200   00"));
    f.expectFitted("another text made long");
    EXPECT_EQ(f.view->columnWidth(1), wide);

    // Two rows equally wide: the column keeps its width until both are gone.
    kelQOVListViewItem *w1 = f.add({}, QStringLiteral("WWWWWWWWWWWWWWWWWWWW"));
    kelQOVListViewItem *w2 = f.add({}, QStringLiteral("WWWWWWWWWWWWWWWWWWWW"));
    const int belege = f.view->columnWidth(2);
    delete w1;
    EXPECT_EQ(f.view->columnWidth(2), belege);
    delete w2;
    f.expectFitted("both long Belege deleted");
    EXPECT_LT(f.view->columnWidth(2), belege);

    // A title that changes, and a font that grows.
    f.view->headerItem()->setText(1, QStringLiteral("Gegenkonto mit Unterkonto"));
    f.expectFitted("a long title");
    f.view->headerItem()->setText(1, QStringLiteral("GKonto"));
    QFont big = f.view->font();
    big.setPointSize(big.pointSize() + 4);
    f.view->setFont(big);
    f.expectFitted("a larger font");

    f.view->clear();
    f.expectFitted("emptied");
    EXPECT_EQ(f.view->columnWidth(1), std::max(FitList::least, f.view->titleWidth(1)));
}

// Also with the rows' second half measured on a thread of its own, as a
// long list's is: the widest text in both halves, a heading among them.
// A new heading: the header has it and a fitted column grows to it, and
// the rows are not laid out again (the toolkit's own way does lay them out).
TEST(OVListViewFit, ANewHeadingWidensItsColumnAndLaysOutNoRow)
{
    struct Counting : kelQOVListView {
        using kelQOVListView::kelQOVListView;
        void doItemsLayout() override
        {
            ++layouts;
            kelQOVListView::doItemsLayout();
        }
        int layouts = 0;
    };
    Form f;
    auto *view = new Counting(&f.dlg);
    view->setGeometry(5, 5, 390, 290);
    view->addColumn(QStringLiteral("Datum"), 60);
    view->addColumn(QStringLiteral("GKonto"), 20);
    view->addColumn(QStringLiteral("Beleg"), 40);
    view->setFitColumn(1, FitList::least);
    for (int i = 0; i < 50; ++i)
        new kelQOVListViewItem(view, QStringLiteral("01.05.2015"), QStringLiteral("0   1200"), QString::number(i));
    f.show();
    QCoreApplication::processEvents();
    const QString heading = QStringLiteral("Gegenkonto der Buchung, lang");
    view->layouts = 0;
    view->setHeading(1, heading);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->model()->headerData(1, Qt::Horizontal).toString(), heading);
    EXPECT_GT(view->titleWidth(1), 60);
    EXPECT_EQ(view->columnWidth(1), view->titleWidth(1));
    EXPECT_EQ(view->layouts, 0);
    view->setHeading(1, heading);
    view->headerItem()->setText(2, QStringLiteral("Beleg-Nr."));
    QCoreApplication::processEvents();
    EXPECT_GT(view->layouts, 0) << "the count sees the toolkit's layouts";
}

TEST(OVListViewFit, SortsAndMovesMeasureNoRowAgainAndADeleteNone)
{
    const int asideFrom = kelQOVListView::measureAsideFrom;
    for (const int from : {asideFrom, 2}) {
        SCOPED_TRACE("measured aside from " + std::to_string(from) + " rows");
        kelQOVListView::measureAsideFrom = from;
        FitList f;
        f.show();
        std::mt19937 random(7);
        QList<QTreeWidgetItem *> rows;
        for (int i = 0; i < 400; ++i) {
            const int digits = std::uniform_int_distribution<int>(1, 9)(random);
            QString beleg(digits, u'7');
            rows << new kelQOVListViewItem(
                f.view, std::vector<QString>{QStringLiteral("01.05.2015"),
                                             QStringLiteral("0   %1").arg(i, 4, 10, QChar(u'0')), beleg});
        }
        // The widest Beleg twice, once in each half.
        for (int at : {100, 350})
            static_cast<kelQOVListViewItem *>(rows[at])->setText(2, QStringLiteral("MMMMMMMMMMMM"));
        static_cast<kelQOVListViewItem *>(rows[300])->heading = true;
        // The widest account only in the second half.
        static_cast<kelQOVListViewItem *>(rows[380])->setText(1, QStringLiteral("0   9999   99"));
        f.view->addRows(rows);
        kelQOVListView::measureAsideFrom = asideFrom;
        f.expectFitted("400 rows added");
        const std::uint64_t measured = f.view->measuredCells();
        EXPECT_EQ(measured, 2u * 400u) << "each fitted cell once";

        f.view->sortOnce(2, true);
        f.view->sortOnce(1, false);
        QTreeWidgetItem *moved = f.view->takeTopLevelItem(10);
        f.view->insertTopLevelItem(300, moved);
        EXPECT_EQ(f.view->measuredCells(), measured) << "rows taken out and put back are not measured again";
        f.expectFitted("sorted and moved");

        // A row that is not the widest goes: nothing changes. One of the
        // widest goes: nothing changes either. The other goes: the column
        // narrows to the next widest from the widths the rows keep.
        const int wide = f.view->columnWidth(2);
        const auto widest = [&f] {
            for (int i = 0; i < f.view->topLevelItemCount(); ++i)
                if (f.view->topLevelItem(i)->text(2).startsWith(u'M'))
                    return f.view->topLevelItem(i);
            return static_cast<QTreeWidgetItem *>(nullptr);
        };
        ASSERT_TRUE(widest());
        // Neither the widest Beleg nor the widest account, wherever the
        // sorts put them.
        for (int i = 0; i < f.view->topLevelItemCount(); ++i) {
            QTreeWidgetItem *r = f.view->topLevelItem(i);
            if (!r->text(2).startsWith(u'M') && r->text(1) != QLatin1String("0   9999   99")) {
                delete r;
                break;
            }
        }
        EXPECT_EQ(f.view->columnWidth(2), wide);
        delete widest();
        EXPECT_EQ(f.view->columnWidth(2), wide);
        ASSERT_TRUE(widest());
        delete widest();
        EXPECT_LT(f.view->columnWidth(2), wide);
        EXPECT_EQ(f.view->measuredCells(), measured);
        f.expectFitted("the widest deleted");

        // One text changed: one cell measured.
        f.view->topLevelItem(5)->setText(2, QStringLiteral("R4711"));
        EXPECT_EQ(f.view->measuredCells(), measured + 1);

        // The widest account, measured in the second half only, goes: the
        // column narrows to the accounts of both halves.
        const int accounts = f.view->columnWidth(1);
        for (int i = 0; i < f.view->topLevelItemCount(); ++i)
            if (f.view->topLevelItem(i)->text(1) == QLatin1String("0   9999   99")) {
                delete f.view->topLevelItem(i);
                break;
            }
        EXPECT_LT(f.view->columnWidth(1), accounts);
        f.expectFitted("the widest account deleted");
    }
}

TEST(OVListView, TheFreeWidthColumnKeepsItsMinimumAndTipsTheTextsItCuts)
{
    Form f;
    f.dlg.resize(420, 300);
    auto *view = new kelQOVListView(&f.dlg);
    view->setGeometry(5, 5, 400, 200);
    view->addColumn(QStringLiteral("A"), 10);
    view->addColumn(QStringLiteral("B"), 10);
    view->addColumn(QStringLiteral("Text"), 10);
    view->setColumnWidth(0, 100);
    view->setColumnWidth(1, 100);
    view->setAutoResizeColumn(2, 120);
    auto *shortText = new kelQOVListViewItem(view, "a", "b", "Miete");
    auto *longText =
        new kelQOVListViewItem(view, "a", "b", "Zahlung Kunde A Rechnung 4711 vom 15.05.2015 abzüglich Skonto");
    f.show();
    QHeaderView *h = view->header();
    const int room = view->viewport()->width();
    EXPECT_EQ(h->sectionSize(2), room - 200) << "the free width";
    EXPECT_EQ(shortText->data(2, Qt::ToolTipRole).toString(), QString());
    EXPECT_EQ(longText->data(2, Qt::ToolTipRole).toString(), longText->text(2)) << "cut: the whole text as tip";
    EXPECT_EQ(longText->data(0, Qt::ToolTipRole).toString(), QString());

    view->setColumnWidth(1, room - 150);
    EXPECT_EQ(h->sectionSize(2), 120) << "the minimum; the list scrolls sideways";
    view->setColumnWidth(1, 50);
    EXPECT_EQ(h->sectionSize(2), room - 150) << "the free width again";
}

} // namespace
