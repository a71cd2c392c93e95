// The plain list view and its row: who frees a row's user data, where new
// rows go with and without sorting, German key order, row colours on screen,
// and re-sorting rows by their user data.
#include "kelq_form_testutil.h"
#include "ui/kelq_listview.h"
#include "ui/kelq_msg.h"
#include "base/kel_heap.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

namespace {

using kelq_test::Form;

std::vector<std::string> column0(const QTreeWidget &view)
{
    std::vector<std::string> out;
    for (int i = 0; i < view.topLevelItemCount(); ++i)
        out.push_back(view.topLevelItem(i)->text(0).toStdString());
    return out;
}

// Records every call of the free function.
std::vector<void *> g_freed;
void recordFree(void *data)
{
    g_freed.push_back(data);
}

// Each row frees its data only through the function given with that data, and only when the row is
// deleted. Here owning's delete records &a, and bare's and detached's deletes record nothing.
// Clearing the view then deletes replaced, which records only its latest data, &c.
TEST(ListViewItem, FreeFunctionRunsOnceWithTheDataAndOnlyWhenAttached)
{
    g_freed.clear();
    // These locals only supply distinct addresses; recordFree records pointers and never frees
    // them, so stack storage is enough.
    int a = 0, b = 0, c = 0;
    kelQListView view;
    auto *owning = new kelQListViewItem(&view, "1");
    owning->setUserdata(&a, recordFree);
    auto *bare = new kelQListViewItem(&view, "2");
    bare->setUserdata(&b, nullptr);
    auto *replaced = new kelQListViewItem(&view, "3");
    replaced->setUserdata(&a, recordFree);
    // The second setUserdata replaces &a without calling recordFree for it, so the later free sees
    // &c alone.
    replaced->setUserdata(&c, recordFree);
    EXPECT_TRUE(g_freed.empty()) << "replacing the data frees nothing";
    auto *detached = new kelQListViewItem(&view, "4");
    detached->setUserdata(&b, recordFree);
    // Passing null for both the data and the free function detaches the data, so deleting this row
    // records nothing.
    detached->setUserdata(nullptr, nullptr);

    delete owning;
    EXPECT_EQ(g_freed, std::vector<void *>{&a});
    delete bare;
    delete detached;
    // The count stays at one: bare never had a free function and detached dropped its own.
    EXPECT_EQ(g_freed.size(), 1u);
    // Only replaced is left at this point, so clear() deletes it and records its current data, &c.
    view.clear();
    EXPECT_EQ(g_freed, (std::vector<void *>{&a, &c}));
}

// With sortColumn at -2, setSorting is never called, so the first two cases show the default:
// ascending by column 0, case ignored, Ä ranked with A. The third case expects Maße between Masse
// and Mast. With -1 each new row goes to the top, so 1, 2, 3 show as 3, 2, 1.
TEST(ListView, NewRowsGoToTheDefaultPlace)
{
    struct Case {
        const char *name;
        std::vector<const char *> texts;
        int sortColumn; // -2: the view's default
        std::vector<std::string> expected;
    } cases[] = {
        {"sorted by column 0, case ignored", {"b", "A", "c"}, -2, {"A", "b", "c"}},
        {"German order", {"Zins", "Bank", "Äpfel", "bar"}, -2, {"Äpfel", "Bank", "bar", "Zins"}},
        {"sharp s stays", {"Masse", "Maße", "Mast"}, 0, {"Masse", "Maße", "Mast"}},
        {"sorting off: newest first", {"1", "2", "3"}, -1, {"3", "2", "1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new view per case means no rows carry over; each view and its rows go away when the
        // loop body ends.
        kelQListView view;
        view.addColumn("Text");
        view.addColumn("Nr");
        if (c.sortColumn != -2)
            view.setSorting(c.sortColumn);
        for (const char *t : c.texts)
            new kelQListViewItem(&view, t);
        EXPECT_EQ(column0(view), c.expected);
    }
}

// Sorting is off while the rows go in. "c" goes after first, and then "b" goes after first too,
// which pushes "c" down. A null neighbour puts "z" first, giving z, a, b, c. Column 1 holds 4, 3,
// 2, 1 in that order, so sorting it descending leaves the order as it was. Ascending on column 0
// gives a, b, c, z. After the rename and an explicit sort(), "y" falls in before "z".
TEST(ListView, RowsGoAfterTheirNeighbourAndSortByChoice)
{
    kelQListView view;
    view.addColumn("Name");
    view.addColumn("Nr");
    view.setSorting(-1);
    auto *first = new kelQListViewItem(&view, "a", "3");
    auto *last = new kelQListViewItem(&view, first, "c", "1");
    new kelQListViewItem(&view, first, "b", "2");
    // The cast picks the constructor that takes a neighbour row; a null neighbour places the row
    // at the top.
    new kelQListViewItem(&view, static_cast<QTreeWidgetItem *>(nullptr), "z", "4");
    EXPECT_EQ(column0(view), (std::vector<std::string>{"z", "a", "b", "c"}));
    // Creating a row with a row as its parent makes it a child; column0 lists only top-level rows,
    // so the orders checked below are unchanged.
    auto *child = new kelQListViewItem(last, "c1");
    EXPECT_EQ(last->child(0), child);

    view.setSorting(1, false);
    EXPECT_EQ(column0(view), (std::vector<std::string>{"z", "a", "b", "c"}));
    view.setSorting(0);
    EXPECT_EQ(column0(view), (std::vector<std::string>{"a", "b", "c", "z"}));
    first->setText(0, "y");
    view.sort();
    EXPECT_EQ(column0(view), (std::vector<std::string>{"b", "c", "y", "z"}));
}

TEST(ListView, RowColourPaintsTextAndSelectedBackground)
{
    Form f;
    auto *view = new kelQListView(&f.dlg);
    view->setGeometry(10, 10, 300, 200);
    view->addColumn("Text", 280);
    const QColor red(220, 0, 0);
    auto *plain = new kelQListViewItem(view, "WWWWWW");
    auto *coloured = new kelQListViewItem(view, red, "XXXXXX");
    f.show();

    // The viewport is grabbed again on each call, so every count reflects the current selection.
    auto count = [&](QTreeWidgetItem *row, const QColor &colour) {
        return kelq_test::countLike(view->viewport()->grab().toImage(), view->visualItemRect(row), colour);
    };
    // area is the pixel count of the coloured row's rectangle, for example 280 × 20 = 5600 for a
    // row 20 pixels high. Text alone stays under a quarter of that, and a filled background covers
    // more than half.
    const int area = view->visualItemRect(coloured).width() * view->visualItemRect(coloured).height();
    // The current row and the selection are cleared first, so no row is painted highlighted when
    // the text colour is measured.
    view->setCurrentItem(nullptr);
    view->clearSelection();
    EXPECT_GT(count(coloured, red), 0) << "the text is drawn in the colour";
    EXPECT_LT(count(coloured, red), area / 4);
    EXPECT_EQ(count(plain, red), 0);

    view->setCurrentItem(coloured);
    ASSERT_TRUE(coloured->isSelected());
    EXPECT_GT(count(coloured, red), area / 2) << "the selection background is the colour";
    view->setCurrentItem(plain);
    EXPECT_LT(count(coloured, red), area / 4) << "unselected again";
    // Once the plain row is selected it uses the palette's highlight colour, so the red background
    // belongs only to the coloured row.
    EXPECT_GT(count(plain, view->palette().color(QPalette::Active, QPalette::Highlight)), area / 2);
}

// Records as user data: a number each; rows are rebuilt from them.
struct Rec {
    int n;
};
// The comparator receives pointers to elements that are themselves Rec pointers, so each side is
// dereferenced twice. It returns -1, 0 or 1; for 1 against 3 it gives 0 - 1 = -1, with no
// subtraction that could overflow.
int byNumber(const void *a, const void *b)
{
    const Rec *x = *static_cast<Rec *const *>(a);
    const Rec *y = *static_cast<Rec *const *>(b);
    return (x->n > y->n) - (x->n < y->n);
}
// The free is recorded before the delete, so a test can count frees by size and compare the
// addresses it saw.
void freeRec(void *d)
{
    g_freed.push_back(d);
    delete static_cast<Rec *>(d);
}
// makeRow has no view parameter, so the view that receives rebuilt rows comes from this global,
// which must be set before sortUserdata runs.
kelQListView *g_target = nullptr;
kelQListViewItem *makeRow(int arg, void *d)
{
    // The row text is the record's number plus arg; with arg 10, Rec{1} becomes "11".
    auto *row = new kelQListViewItem(g_target, QString::number(static_cast<Rec *>(d)->n + arg));
    // The new row takes over the data together with freeRec, so the record is freed once, when
    // that row goes.
    row->setUserdata(d, freeRec);
    return row;
}

TEST(ListView, SortUserdataRebuildsRowsInDataOrder)
{
    g_freed.clear();
    kelQListView view;
    g_target = &view;
    view.addColumn("n");
    view.setSorting(-1);
    // On an empty view sortUserdata creates no rows and never calls makeRow.
    view.sortUserdata(byNumber, 0, makeRow, nullptr);
    EXPECT_EQ(view.topLevelItemCount(), 0);

    kelQListViewItem *middle = nullptr;
    for (int n : {2, 3, 1}) {
        auto *row = new kelQListViewItem(&view, QString::number(n));
        row->setUserdata(new Rec{n}, freeRec);
        if (n == 2)
            middle = row;
    }
    // The data is sorted ascending (1, 2, 3) and each row is rebuilt through makeRow. With sorting
    // off each new row lands on top, so the view reads 13, 12, 11. The old rows are dropped
    // without their data being freed, and with a null last argument no row becomes current.
    view.sortUserdata(byNumber, 10, makeRow, nullptr);
    EXPECT_EQ(column0(view), (std::vector<std::string>{"13", "12", "11"})) << "new rows go first";
    EXPECT_EQ(view.currentItem(), nullptr);
    EXPECT_TRUE(g_freed.empty()) << "the data moves to the new rows";

    // The rows built in the loop above were replaced, so middle is fetched again. Row 1 is "12",
    // which holds Rec{2}.
    middle = dynamic_cast<kelQListViewItem *>(view.topLevelItem(1));
    // The rebuilt row that takes middle's data becomes current, and with arg 0 its text is "2".
    view.sortUserdata(byNumber, 0, makeRow, middle);
    ASSERT_NE(view.currentItem(), nullptr);
    EXPECT_EQ(view.currentItem()->text(0), "2");
    view.clear();
    // All three records are still owned, so clearing the view frees each of them once.
    EXPECT_EQ(g_freed.size(), 3u);
}

// Emptied later: the view is empty at once and tells what clear() tells (the
// lost current row and selection, a model reset, no single rows); the rows
// and what they own go on the heap's thread, after what they point to.
TEST(ListView, ClearLaterEmptiesAsClearDoesAndFreesElsewhere)
{
    // These are statics so that record can stay a lambda without captures and convert to a plain
    // free function. The mutex guards them because the later frees run on another thread.
    static std::mutex m;
    static std::vector<std::thread::id> freedOn;
    static std::vector<void *> freed;
    const auto record = [](void *data) {
        std::lock_guard lock(m);
        freed.push_back(data);
        freedOn.push_back(std::this_thread::get_id());
    };
    int owned[3] = {};
    struct Signals {
        int current = 0, selection = 0, reset = 0, removed = 0;
    };
    // Builds rows 0, 1, 2 from top to bottom, each owning one element of owned, with row 1
    // current. It counts the signals sent while the view is emptied, either at once or later.
    const auto emptied = [&](bool later) {
        kelQListView view;
        view.setSorting(-1);
        for (int i = 2; i >= 0; --i)
            new kelQListViewItem(&view, QString::number(i));
        for (int i = 0; i < 3; ++i)
            static_cast<kelQListViewItem *>(view.topLevelItem(i))->setUserdata(&owned[i], record);
        view.setCurrentItem(view.topLevelItem(1));
        Signals seen;
        QObject::connect(&view, &QTreeWidget::currentItemChanged, [&] { ++seen.current; });
        QObject::connect(&view, &QTreeWidget::itemSelectionChanged, [&] { ++seen.selection; });
        QObject::connect(view.model(), &QAbstractItemModel::modelReset, [&] { ++seen.reset; });
        QObject::connect(view.model(), &QAbstractItemModel::rowsRemoved, [&] { ++seen.removed; });
        // In the later pass kept is handed to clearLater, and the expired weak_ptr after the wait
        // shows it was released by then. In the other pass kept simply dies at the end of the
        // lambda.
        auto kept = std::make_shared<int>(7);
        std::weak_ptr<int> watch = kept;
        if (later)
            view.clearLater(std::move(kept));
        else
            view.clear();
        EXPECT_EQ(view.topLevelItemCount(), 0);
        EXPECT_EQ(view.currentItem(), nullptr);
        EXPECT_TRUE(view.selectedItems().isEmpty());
        // The checks after this call rely on the heap's pending frees having finished.
        kel_heap_free_wait();
        if (later) {
            EXPECT_TRUE(watch.expired());
        }
        return seen;
    };
    freed.clear();
    freedOn.clear();
    // The clear() pass gives the baseline signal counts and frees everything on the calling
    // thread.
    const Signals now = emptied(false);
    ASSERT_EQ(freed.size(), 3u);
    EXPECT_EQ(freedOn[0], std::this_thread::get_id());
    freed.clear();
    freedOn.clear();
    const Signals later = emptied(true);
    EXPECT_EQ(later.current, now.current);
    EXPECT_EQ(later.selection, now.selection);
    EXPECT_EQ(later.reset, now.reset);
    EXPECT_EQ(later.removed, now.removed);
    EXPECT_EQ(later.reset, 1);
    ASSERT_EQ(freed.size(), 3u);
    for (const std::thread::id &id : freedOn)
        EXPECT_NE(id, std::this_thread::get_id());
    // Frees on the other thread may come in any order, so the addresses are sorted; the array
    // elements' addresses ascend, which matches owned[0..2].
    std::sort(freed.begin(), freed.end());
    EXPECT_EQ(freed, (std::vector<void *>{&owned[0], &owned[1], &owned[2]}));
}

// The second row never gets user data, so sortUserdata's assertion fails. The hook prints the
// failure dialog's text to stderr, where the regex looks for the function, the source file, any
// number after '#' and the failed condition. The threadsafe style re-executes the test binary for
// the child, and the child must exit with code 1.
TEST(ListViewDeathTest, RowWithoutUserdataEndsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            kelq_setModalHook([](kelQDialog &d) -> std::optional<int> {
                if (auto *f = qobject_cast<FailureDialog *>(&d))
                    std::fprintf(stderr, "%s\n", f->text().toStdString().c_str());
                return 0;
            });
            kelQListView view;
            g_target = &view;
            view.addColumn("n");
            auto *row = new kelQListViewItem(&view, "1");
            row->setUserdata(new Rec{1}, freeRec);
            new kelQListViewItem(&view, "2");
            view.sortUserdata(byNumber, 0, makeRow, nullptr);
        },
        ::testing::ExitedWithCode(1), "sortUserdata\\(\\)\\[kelq_listview.cpp#[0-9]+\\]: Assertion failed: d_v\\[i\\]");
}

} // namespace
