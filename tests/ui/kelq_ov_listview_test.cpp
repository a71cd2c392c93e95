// The journal list view and its row: navigation keys, the date and amount
// comparison, marks and check-mode counters, the journal's paint rules seen
// on screen, grid lines, the column that takes the free width, look-up,
// and the row made current when the current row goes.
#include "base/kel_cents.h"
#include "datafiles/ov_buchungen.h"
#include "kelq_form_testutil.h"
#include "ui/kelq_ov_listview.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <tuple>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// kelq_sortAsideFrom for a stretch of a test.
struct SortAside {
    // Sets the global only after the member initialiser below has run, because default member
    // initialisers run before the constructor body. So kept holds the value from before the
    // change.
    explicit SortAside(int from) { kelq_sortAsideFrom = from; }
    // Puts the value back when the scope ends, also when a failed ASSERT returns from the test
    // early. Later tests then see the threshold they started with.
    ~SortAside() { kelq_sortAsideFrom = kept; }
    // Copies are deleted so that one change is undone exactly once. A copy would restore the same
    // saved value a second time.
    SortAside(const SortAside &) = delete;
    SortAside &operator=(const SortAside &) = delete;
    // Read during member initialisation, before the constructor body writes the new threshold, so
    // it is the value to restore.
    const int kept = kelq_sortAsideFrom;
};


using kelq_test::countLike;
using kelq_test::countPixels;
using kelq_test::Form;

// Deleter handed to setUserdata together with the booking. The row keeps only an untyped pointer,
// so the cast back to ov_xml_buchung is what lets the right destructor run.
void freeBooking(void *d)
{
    // Frees exactly the object that JournalList::add allocated for this row.
    delete static_cast<ov_xml_buchung *>(d);
}

// A row with texts by column, for any column (the constructors take eight).
kelQOVListViewItem *row(kelQListView *view, const std::map<int, QString> &texts)
{
    // Starts with no texts, so any column not named in the map stays empty. Compare cases rely on
    // this, for example an empty date or an empty figure.
    auto *r = new kelQOVListViewItem(view);
    // Only the columns given are set, in key order. A map of {{0, date}, {14, key}} fills just the
    // date and the last column.
    for (const auto &[column, text] : texts)
        r->setText(column, text);
    return r;
}

// The journal's columns: the date, the three amounts and the balance.
void journalColumns(kelQOVListView &view)
{
    // Fifteen columns, 0 to 14. Column 14 is the last one, which breaks ties between equal dates
    // in the cases below.
    for (int c = 0; c < 15; ++c)
        view.addColumn(QString::number(c));
    // The balance column is tested to sort by the row's date, not by its own amount text.
    view.setBalanceColumn(13);
    // Date sorting compares year, then month, then day. Under plain text order "31.12.2014" would
    // come after "01.01.2015".
    view.setColumnSort(0, kelqColumnSort::Date);
    // Columns 1, 6 and 7 hold amounts and sort by value.
    for (int c : {1, 6, 7})
        view.setColumnSort(c, kelqColumnSort::Figure);
}

// A row's visual rect spans every column. Narrowing it to the header section's viewport position
// and size gives one cell, in the viewport coordinates that grab() images use.
QRect cellRect(const QTreeWidget *view, QTreeWidgetItem *r, int column)
{
    // Supplies only the vertical extent of the row. The horizontal extent comes from the header
    // section.
    const QRect line = view->visualItemRect(r);
    return QRect(view->header()->sectionViewportPosition(column), line.top(), view->header()->sectionSize(column),
                 line.height());
}

TEST(OVListView, NavigationKeysAreReportedAndReachTheDialog)
{
    // Pairs each key with a member pointer to the signal it must emit, so a single QSignalSpy per
    // case checks it.
    struct Case {
        Qt::Key key;
        void (kelQOVListView::*signal)();
    } cases[] = {
        {Qt::Key_Insert, &kelQOVListView::keyNew},
        {Qt::Key_Delete, &kelQOVListView::keyDel},
        {Qt::Key_Home, &kelQOVListView::navJump},
        {Qt::Key_End, &kelQOVListView::navLeave},
    };
    Form f;
    auto *view = new kelQOVListView(&f.dlg);
    view->setGeometry(10, 10, 300, 200);
    view->addColumn("Text");
    for (const char *t : {"a", "b", "c"})
        new kelQOVListViewItem(view, t);
    f.show();
    // Focus is needed so that QTest::keyClick reaches the view's key handling.
    view->setFocus();
    // A middle row is made current, so a key that moved the current row would show up in the check
    // below.
    view->selectItem(view->topLevelItem(1));
    // Each key must emit its own signal once, pass the key on to the dialog once, and leave the
    // current row where it was.
    for (const Case &c : cases) {
        SCOPED_TRACE(QKeySequence(c.key).toString().toStdString());
        QSignalSpy spy(view, c.signal);
        // The test dialog records the keys that reach it. Clearing the record per case isolates
        // each key.
        f.dlg.keys.clear();
        QTest::keyClick(view, c.key);
        EXPECT_EQ(spy.size(), 1);
        // The dialog sees exactly this key and no other, so the key is neither swallowed nor
        // doubled.
        EXPECT_EQ(f.dlg.keys, std::vector<int>{c.key});
        EXPECT_EQ(view->currentItem(), view->topLevelItem(1));
    }
    // Movement keys keep their usual behaviour: down then up returns to row 1.
    view->down();
    EXPECT_EQ(view->currentItem(), view->topLevelItem(2)) << "other keys move as usual";
    view->up();
    EXPECT_EQ(view->currentItem(), view->topLevelItem(1));
}

TEST(OVListViewItem, RowsCompareByDateAmountAndText)
{
    // Rows are compared inside a view with journal columns, because the view declares what each
    // column holds.
    kelQOVListView view;
    journalColumns(view);
    struct Case {
        const char *name;
        int column;
        std::map<int, QString> a, b;
        int expected;
    } cases[] = {
        {"year decides first", 0, {{0, "31.12.2014"}}, {{0, "01.01.2015"}}, -1},
        {"then month", 0, {{0, "01.03.2015"}}, {{0, "28.02.2015"}}, 1},
        {"same date: last column", 0, {{0, "01.01.2015"}, {14, "J/00000002"}}, {{0, "01.01.2015"}, {14, "J/00000001"}}, 1},
        {"balance column sorts by date", 13, {{0, "02.01.2015"}, {13, "-5.00"}}, {{0, "03.01.2015"}, {13, "9.00"}}, -1},
        {"short date texts", 0, {{0, "1"}}, {{0, ""}}, 1},
        {"short against full", 0, {{0, "1"}}, {{0, "01.01.2015"}}, -1},
        {"a full-length date with a letter by its text", 0, {{0, "01.0X.2015"}}, {{0, "01.02.2015"}}, 1},
        {"two empty dates: last column", 0, {{0, ""}, {14, "A"}}, {{0, ""}, {14, "A"}}, 0},
        {"amounts numerically", 6, {{6, "9.50"}}, {{6, "10.00"}}, -1},
        {"amounts with equal money texts", 6, {{6, "10.00"}}, {{6, "10.000000001"}}, 0},
        {"no number counts 0", 1, {{0, ""}, {1, "abc"}}, {{0, ""}, {1, ""}}, 0},
        {"other columns by text, case ignored", 4, {{4, "b"}}, {{4, "A"}}, 1},
    };
    // Each case builds two fresh rows and deletes them afterwards, so earlier cases leave no rows
    // behind for the ordering check at the end.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kelQOVListViewItem *a = row(&view, c.a);
        kelQOVListViewItem *b = row(&view, c.b);
        // The result is -1, 0 or 1. For example "1" against "" gives 1 because both are short date
        // texts compared as text, while "10.00" against "10.000000001" gives 0 because both read
        // as the same cents.
        EXPECT_EQ(a->compare(*b, c.column, true), c.expected);
        // Swapping the rows must negate the result, so the comparison is antisymmetric in every
        // case.
        EXPECT_EQ(b->compare(*a, c.column, true), -c.expected);
        delete a;
        delete b;
    }

    // Added out of date order. The expected order below is by date, not by insertion or by text,
    // which is where "31.12.2014" would come first.
    for (const char *d : {"31.12.2014", "15.06.2014", "01.01.2015"})
        row(&view, {{0, d}});
    std::vector<std::string> order;
    for (int i = 0; i < view.topLevelItemCount(); ++i)
        order.push_back(view.topLevelItem(i)->text(0).toStdString());
    EXPECT_EQ(order, (std::vector<std::string>{"15.06.2014", "31.12.2014", "01.01.2015"}));
}

// A column sorts by what its list says it holds: a list that declares
// nothing sorts every column as text, whatever its place; a figure by its
// value, never by its first characters.
TEST(OVListViewItem, ColumnsSortByTheKindTheirListDeclares)
{
    // Only column 3 is declared, as a figure. Columns 0 to 2 fall back to text sorting.
    kelQOVListView view;
    for (int c = 0; c < 4; ++c)
        view.addColumn(QString::number(c));
    view.setColumnSort(3, kelqColumnSort::Figure);
    struct Case {
        const char *name;
        int column;
        const char *a, *b;
        int expected;
    } cases[] = {
        {"names in column 1 by text", 1, "Lager Nord", "Lager Süd", -1},
        {"a leading number is part of the name", 1, "2 Lager", "10 Lager", 1},
        {"German order, case ignored", 1, "äpfel", "Birnen", -1},
        {"column 0 undeclared is text", 0, "10 Lager", "9 Lager", -1},
        {"percent by value", 3, "5.00", "10.00", -1},
        {"percent by value, not by text", 3, "19.00", "7.00", 1},
        {"equal values", 3, "7", "7.00", 0},
        {"an empty figure counts 0", 3, "", "0.50", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row holds a text only in the compared column.
        kelQOVListViewItem *a = row(&view, {{c.column, QString::fromUtf8(c.a)}});
        kelQOVListViewItem *b = row(&view, {{c.column, QString::fromUtf8(c.b)}});
        // Reduces the comparison to its sign, because only the direction is checked here. For
        // example, "19.00" against "7.00" must be positive even though "1" sorts before "7" as
        // text.
        EXPECT_EQ(a->compare(*b, c.column, true) < 0 ? -1 : a->compare(*b, c.column, true) > 0 ? 1 : 0,
                  c.expected);
        // columnSort reports Text for every column that setColumnSort never named, column 0
        // included.
        EXPECT_EQ(view.columnSort(c.column), c.column == 3 ? kelqColumnSort::Figure : kelqColumnSort::Text);
        delete a;
        delete b;
    }

    // A sort of many rows orders as the comparison does.
    std::vector<QString> names = {"10 Lager", "2 Lager", "Büro", "ablage", "Zentrale", "1 Lager"};
    std::vector<QString> percents = {"10.00", "5.00", "19.00", "7.00", "", "0.50"};
    // Rows carry both a name and a percent, so one set of rows serves both sorts.
    for (size_t i = 0; i < names.size(); ++i)
        row(&view, {{1, names[i]}, {3, percents[i]}});
    auto column = [&view](int c) {
        std::vector<std::string> out;
        for (int i = 0; i < view.topLevelItemCount(); ++i)
            out.push_back(view.topLevelItem(i)->text(c).toStdString());
        return out;
    };
    // sortOnce reorders the rows once by the given column and direction.
    view.sortOnce(1, true);
    EXPECT_EQ(column(1),
              (std::vector<std::string>{"1 Lager", "10 Lager", "2 Lager", "ablage", "Büro", "Zentrale"}));
    view.sortOnce(3, true);
    // An empty figure counts as 0 and so comes first ascending and last descending.
    EXPECT_EQ(column(3), (std::vector<std::string>{"", "0.50", "5.00", "7.00", "10.00", "19.00"}));
    view.sortOnce(3, false);
    EXPECT_EQ(column(3), (std::vector<std::string>{"19.00", "10.00", "7.00", "5.00", "0.50", ""}));
}

TEST(OVListViewItem, MarksAndCountersKeepTheirLimits)
{
    kelQOVListView view;
    view.addColumn("x");
    auto *r = new kelQOVListViewItem(&view, "x");
    // Sixty-five marks are added at positions 0 to 64 in column 4. Only 64 are kept, the last at
    // 63, so the 65th is dropped rather than replacing an earlier one.
    for (int i = 0; i < 65; ++i)
        r->addMark(4, i, 1);
    // A mark keeps its length: position 7, length 3.
    r->addMark(2, 7, 3);
    r->addMark(19, 0, 1);
    EXPECT_EQ(r->marks(4).size(), 64u);
    EXPECT_EQ(r->marks(4).back().position, 63);
    ASSERT_EQ(r->marks(2).size(), 1u);
    EXPECT_EQ(r->marks(2)[0].length, 3);
    // A column that received no mark has none.
    EXPECT_TRUE(r->marks(5).empty());
    // clearMarks removes the marks of all columns.
    r->clearMarks();
    EXPECT_TRUE(r->marks(4).empty());

    // Each case applies confirm (true) or unconfirm (false) steps to one column and states the
    // resulting counter.
    struct Case {
        int column;
        std::vector<bool> steps;
        int expected;
    } cases[] = {
        {0, {true, true, true}, 2},
        {0, {false}, 0},
        {3, {true, true, true, true}, 3},
        {8, {true, true, false}, 1},
        {5, {true, true}, 1},
        {18, {true}, 1},
        {19, {true}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.column);
        // A stack row per case, so every case starts from a zero counter. It leaves the view when
        // it is destroyed at the end of the iteration.
        kelQOVListViewItem fresh(&view, "y");
        for (bool up : c.steps)
            fresh.addConfirm(c.column, up);
        EXPECT_EQ(fresh.confirmations(c.column), c.expected);
    }
}

TEST(OVListViewItem, CheckModeShowsCellsOnceConfirmed)
{
    // counter is the confirmation count, accountParts the number of account parts the view uses,
    // and balanceWidth the width of the balance column.
    struct Case {
        int column, counter, accountParts, balanceWidth;
        bool visible, confirmed;
    } cases[] = {
        {0, 1, 3, 0, false, false}, {0, 2, 3, 0, true, true},   {3, 1, 2, 0, false, false},
        {3, 2, 2, 0, true, true},   {3, 2, 3, 0, false, false}, {3, 3, 3, 0, true, true},
        {3, 0, 3, 90, true, true},  {8, 2, 2, 0, true, true},   {8, 2, 3, 0, false, false},
        {8, 3, 3, 0, true, true},   {8, 0, 3, 90, false, false}, {6, 0, 2, 0, false, false},
        {6, 1, 2, 0, true, true},   {11, 0, 3, 0, false, false}, {11, 1, 3, 0, true, true},
        {4, 0, 2, 0, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "column " << c.column << " counter " << c.counter << " parts "
                                        << c.accountParts << " balance " << c.balanceWidth);
        // Visibility and confirmation are checked separately, since column 4 shows what is not
        // confirmed.
        EXPECT_EQ(kelq_cellVisible(c.column, c.counter, c.accountParts, c.balanceWidth), c.visible);
        EXPECT_EQ(kelq_cellConfirmed(c.column, c.counter, c.accountParts, c.balanceWidth), c.confirmed);
    }

    // A row built with no view counts confirmations but can report none as confirmed, because the
    // view supplies the limits.
    kelQOVListViewItem outside(static_cast<kelQListView *>(nullptr), "x");
    outside.addConfirm(0, true);
    outside.addConfirm(0, true);
    EXPECT_FALSE(outside.isConfirmed(0)) << "a row in no view counts nothing as confirmed";
}

// Account columns take their required count from the view's account parts alone, not from how wide
// the columns are.
TEST(OVListViewItem, AccountColumnsCountTheViewsPartsWhateverTheirWidth)
{
    kelQOVListView view;
    for (int c = 0; c < 9; ++c)
        view.addColumn(QString::number(c));
    auto *r = new kelQOVListViewItem(&view, "01.05.2015");
    r->addConfirm(3, true);
    r->addConfirm(3, true);
    r->addConfirm(8, true);
    r->addConfirm(8, true);
    // Without setAccountParts the view reports 3 parts.
    EXPECT_EQ(view.accountParts(), 3);
    // Widths below, at and above 56 give the same result each time.
    for (int width : {40, 55, 56, 120}) {
        SCOPED_TRACE(width);
        view.setColumnWidth(3, width);
        view.setColumnWidth(8, width);
        // With 2 parts, the two confirmations made above confirm and show both account columns.
        // With 3 parts, the same counters fall short.
        view.setAccountParts(2);
        EXPECT_TRUE(r->isConfirmed(3));
        EXPECT_TRUE(r->isConfirmed(8));
        EXPECT_TRUE(r->cellVisible(8));
        view.setAccountParts(3);
        EXPECT_FALSE(r->isConfirmed(3));
        EXPECT_FALSE(r->isConfirmed(8));
        EXPECT_FALSE(r->cellVisible(8));
    }
}

// A shown journal-like list: Datum, Betrag, Saldo (balance), Konto (split),
// Text (takes the free width), grid and check mode on.
struct JournalList : Form {
    JournalList()
    {
        view = new kelQOVListView(&dlg);
        view->setGeometry(10, 10, 520, 240);
        // Keeps focus off the list, so focus drawing does not enter the pixels compared below.
        view->setFocusPolicy(Qt::NoFocus);
        // Exact pixel widths (not the font-scaled designed ones), so that
        // the grid lines stand where the checks look.
        for (auto [title, width] : {std::pair{"Datum", 80}, {"Betrag", 70}, {"Saldo", 70}, {"Konto", 56}, {"Text", 100}})
            view->setColumnWidth(view->addColumn(title, width), width);
        // Column 2 is the balance, which turns red when negative.
        view->setBalanceColumn(2);
        // Column 3 is drawn split, with its inner lines at the offsets set below.
        view->setSplitColumn1(3);
        view->setGrid(true, 0);
        view->setAutoResizeColumn(4);
        view->bookingRows = true;
        view->setCheckMode(true);
        // The split offsets are static and shared by every list, so the destructor puts them back
        // to 0 for the tests that follow.
        kelQOVListView::splitOffset1 = 5;
        kelQOVListView::splitOffset2 = 9;
    }
    ~JournalList()
    {
        kelQOVListView::splitOffset1 = 0;
        kelQOVListView::splitOffset2 = 0;
    }
    // Columns are date, amount "12.00", balance, account "1200" and text. IMP and PRF are set only
    // when given, and a null pointer leaves the booking field unset.
    kelQOVListViewItem *add(const char *date, const char *saldo, const char *text, const char *imp, const char *prf)
    {
        auto *r = new kelQOVListViewItem(view, date, "12.00", saldo, "1200", text);
        auto *b = new ov_xml_buchung;
        if (imp)
            b->IMP = imp;
        if (prf)
            b->PRF = prf;
        // The row owns the booking from here, and freeBooking deletes it when the row goes.
        r->setUserdata(b, freeBooking);
        return r;
    }
    // Grabs only the viewport, so pixel positions match those from cellRect and
    // sectionViewportPosition.
    QImage grab() const { return view->viewport()->grab().toImage(); }
    kelQOVListView *view;
};

// (255, 254, 225) is the background of an unchecked row, as the check of an unchecked text cell
// below shows. Any other colour means something was drawn.
bool notBase(const QColor &px)
{
    return px != QColor(255, 254, 225);
}
// Text pixels: colours with a value below 100 on the 0 to 255 scale.
bool dark(const QColor &px)
{
    return px.value() < 100;
}

TEST(OVListView, CheckModeHidesUncheckedValuesUntilConfirmed)
{
    JournalList j;
    // No PRF makes the row unchecked. The row below sets PRF and counts as checked.
    kelQOVListViewItem *unchecked = j.add("01.02.2015", "0.00", "Miete", nullptr, nullptr);
    kelQOVListViewItem *checked = j.add("02.02.2015", "0.00", "Miete", nullptr, "2");
    j.show();
    // Insets the cell by 2 pixels at the sides and 1 at top and bottom, to leave the grid lines
    // and cell edges out of the counts.
    auto inside = [&](QTreeWidgetItem *r, int column) { return cellRect(j.view, r, column).adjusted(2, 1, -2, -1); };

    QImage img = j.grab();
    // An unconfirmed date in check mode leaves its cell entirely in the base colour, so not even a
    // faint trace is drawn.
    EXPECT_EQ(countPixels(img, inside(unchecked, 0), notBase), 0) << "the date is unreadable";
    EXPECT_GT(countPixels(img, inside(unchecked, 4), dark), 0) << "the text stays readable";
    // Unchecked rows keep the base background, while checked rows paint white.
    EXPECT_EQ(QColor(img.pixel(inside(unchecked, 4).topRight())), QColor(255, 254, 225));
    EXPECT_GT(countPixels(img, inside(checked, 0), dark), 0);
    EXPECT_EQ(QColor(img.pixel(inside(checked, 4).topRight())), QColor(Qt::white));

    // One confirmation is below the date's requirement of 2, so the cell stays blank.
    unchecked->addConfirm(0, true);
    EXPECT_EQ(countPixels(j.grab(), inside(unchecked, 0), notBase), 0);
    unchecked->addConfirm(0, true);
    EXPECT_GT(countPixels(j.grab(), inside(unchecked, 0), dark), 0) << "two confirmations show the date";

    // With check mode off, the unconfirmed amount in column 1 is drawn.
    j.view->setCheckMode(false);
    EXPECT_GT(countPixels(j.grab(), inside(unchecked, 1), dark), 0);
}

TEST(OVListView, ImportedBlueNegativeRedHeadingsGreyAndBold)
{
    JournalList j;
    // Check mode is off so that every cell draws and only the colour rules decide.
    j.view->setCheckMode(false);
    kelQOVListViewItem *imported = j.add("01.02.2015", "0.00", "Import", "1", "2");
    kelQOVListViewItem *negative = j.add("02.02.2015", "-5.00", "Miete", nullptr, "2");
    kelQOVListViewItem *plain = j.add("03.02.2015", "5.00", "Januar", nullptr, "2");
    // A heading row has no amounts, and its text matches the plain row's "Januar". Its dark-pixel
    // count can then be compared like for like.
    auto *heading = new kelQOVListViewItem(j.view, "04.02.2015", "", "", "", "Januar");
    heading->heading = true;
    j.show();
    const QImage img = j.grab();
    const QColor blue(0, 0, 255), red(255, 0, 0);

    // IMP set marks the row as imported, and its text is drawn in pure blue.
    EXPECT_GT(countLike(img, cellRect(j.view, imported, 4), blue), 0);
    EXPECT_TRUE(imported->imported());
    EXPECT_EQ(countLike(img, cellRect(j.view, plain, 4), blue), 0);
    // A negative balance text is red, but only in the balance column. The amount in column 1 of
    // the same row is not red.
    EXPECT_GT(countLike(img, cellRect(j.view, negative, 2), red), 0);
    EXPECT_EQ(countLike(img, cellRect(j.view, negative, 1), red), 0) << "only the balance column";
    EXPECT_EQ(countLike(img, cellRect(j.view, plain, 2), red), 0);

    const QRect h = cellRect(j.view, heading, 4);
    // The heading fills its cell with grey (200, 200, 200), checked just inside two opposite
    // corners.
    EXPECT_EQ(QColor(img.pixel(h.topLeft() + QPoint(1, 1))), QColor(200, 200, 200));
    EXPECT_EQ(QColor(img.pixel(h.bottomRight() - QPoint(1, 1))), QColor(200, 200, 200));
    // The same text drawn bold covers more dark pixels than the plain row's.
    EXPECT_GT(countPixels(img, h, dark), countPixels(img, cellRect(j.view, plain, 4), dark)) << "bold";
}

TEST(OVListView, FindMarksLieUnderTheirCharacters)
{
    JournalList j;
    j.view->setCheckMode(false);
    // Two equal words, so a mark on the second can be told apart by its x position.
    kelQOVListViewItem *r = j.add("01.02.2015", "0.00", "Miete Miete", nullptr, "2");
    j.show();
    const QRect cell = cellRect(j.view, r, 4);
    const QColor mark(242, 201, 56);
    // Returns the first and last x in the cell where any pixel of that column passes the test, and
    // -1 for both when none does.
    auto xs = [&](const std::function<bool(const QColor &)> &test) {
        const QImage img = j.grab();
        int first = -1, last = -1;
        for (int x = cell.left(); x <= cell.right(); ++x)
            if (countPixels(img, QRect(x, cell.top(), 1, cell.height()), test) > 0) {
                first = first < 0 ? x : first;
                last = x;
            }
        return std::pair{first, last};
    };
    // The text must start right of the cell's left edge, so a mark left of it would be detected.
    const auto [textFrom, textTo] = xs(dark);
    ASSERT_GT(textFrom, cell.left());
    // Position 6, length 5 covers the second "Miete" of "Miete Miete".
    r->addMark(4, 6, 5);
    const auto [markFrom, markTo] = xs([&](const QColor &px) { return px == mark; });
    // The highlight starts past the middle of the drawn text, so it lies under the second word and
    // not the first.
    EXPECT_GT(markFrom, (textFrom + textTo) / 2) << "the second word is marked";
    // Within 2 pixels, because the mark and the glyphs end at the same character.
    EXPECT_LE(std::abs(markTo - textTo), 2);
    r->clearMarks();
    // After clearMarks no pixel has the mark colour.
    EXPECT_EQ(xs([&](const QColor &px) { return px == mark; }).first, -1);
}

TEST(OVListView, GridLinesFollowColumnsAndTheLastColumnFillsTheViewport)
{
    JournalList j;
    j.add("01.02.2015", "0.00", "Miete", nullptr, "2");
    j.show();
    QHeaderView *h = j.view->header();
    const int width = j.view->viewport()->width();
    // The text column receives the viewport width minus the 276 pixels of the fixed columns (80 +
    // 70 + 70 + 56). It therefore ends exactly at the viewport's right edge.
    EXPECT_EQ(h->sectionSize(4), width - (80 + 70 + 70 + 56));
    EXPECT_EQ(h->sectionViewportPosition(4) + h->sectionSize(4), width);

    const QImage img = j.grab();
    // Below the last row, only the grid lines differ from the white background.
    const int y = img.height() - 5; // below the rows
    const QColor grid(200, 200, 200);
    // Lines at the borders 80, 150 and 220, at the split offsets 220 + 5 and 220 + 9 inside the
    // account column, and at 276, the account column's end.
    for (int x : {80, 150, 220, 225, 229, 276}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(QColor(img.pixel(x, y)), grid);
    }
    // Lines are one pixel wide. No line is drawn at the right edge where the free-width column
    // ends.
    for (int x : {79, 81, 222, width - 1}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(QColor(img.pixel(x, y)), QColor(Qt::white));
    }

    // With an offset of 3, the line of the first border is found at 83.
    j.view->setGrid(true, 3);
    EXPECT_EQ(QColor(j.grab().pixel(83, y)), grid);
    j.view->setGrid(false, 0);
    // Grid off: no line at the first border.
    EXPECT_EQ(QColor(j.grab().pixel(80, y)), QColor(Qt::white));
}

TEST(OVListView, LookupGreysMisses)
{
    kelQOVListView view;
    view.addColumn("Name");
    view.addColumn("Ort");
    auto *bank = new kelQOVListViewItem(&view, "Bank", "Essen");
    auto *kasse = new kelQOVListViewItem(&view, "Kasse", "Bonn");
    auto *post = new kelQOVListViewItem(&view, "Post", "Kassel");
    QSignalSpy changed(&view, &QTreeWidget::currentItemChanged);
    const QColor gray("gray");

    // The search ignores case and looks in every column. "A" matches all three rows, and the first
    // row becomes current and selected.
    view.lookup("A");
    EXPECT_EQ(view.currentItem(), bank) << "the earlier row wins a tie";
    EXPECT_TRUE(bank->isSelected());
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_EQ(changed.last()[0].value<QTreeWidgetItem *>(), bank);
    // An invalid colour means the row keeps its normal text colour. Post matches through "Kassel"
    // in column 1.
    EXPECT_FALSE(kasse->textColour().isValid());
    EXPECT_FALSE(post->textColour().isValid()) << "found in a later column";

    // "ost" is found only in Post. Bank, which lacks it, is drawn gray.
    view.lookup("ost");
    EXPECT_EQ(view.currentItem(), post);
    EXPECT_EQ(bank->textColour(), gray);

    changed.clear();
    // With no match every row is gray, the selection is cleared, and one currentItemChanged
    // reports no current row.
    view.lookup("zzz");
    for (auto *r : {bank, kasse, post})
        EXPECT_EQ(r->textColour(), gray);
    EXPECT_TRUE(view.selectedItems().isEmpty());
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].value<QTreeWidgetItem *>(), nullptr);

    // findItem removes the gray from the rows that match "ass" (Kasse and Kassel) and leaves Bank
    // gray.
    view.findItem("ass");
    EXPECT_FALSE(kasse->textColour().isValid());
    EXPECT_FALSE(post->textColour().isValid());
    EXPECT_EQ(bank->textColour(), gray);

    view.selectItem(kasse);
    // Selecting null changes nothing: the current row and the selection stay on Kasse.
    view.selectItem(nullptr);
    EXPECT_EQ(view.currentItem(), kasse);
    EXPECT_EQ(view.selectedItems(), QList<QTreeWidgetItem *>{kasse});
}

// A row whose text comes from what it owns, as the journal's booking rows
// make theirs from their bookings: gone with its derived part.
class OwningRow : public kelQOVListViewItem {
public:
    // Starts with no texts. Column 0 is then derived from name_, so the row's text lives only as
    // long as the row.
    OwningRow(kelQOVListView *view, QString name)
        : kelQOVListViewItem(view, std::vector<QString>()), name_(std::move(name))
    {
    }

protected:
    // Every column other than 0 derives an empty text.
    QString derivedText(int column) const override { return column == 0 ? name_ : QString(); }

private:
    QString name_;
};

TEST(OVListView, ACurrentRowThatGoesHandsOverOnlyOnceItIsOut)
{
    struct Case {
        int going;
        // going is the index of the deleted current row, and hidden is a row hidden beforehand.
        int hidden;         // a row hidden before, passed over (-1: none)
        const char *seen;   // what the new current row's followers see
    } cases[] = {
        {0, -1, "b under - of 3"},
        {1, -1, "c under a of 3"},
        {3, -1, "c under b of 3"},
        {1, 2, "d under c of 3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.going);
        kelQOVListView view;
        view.addColumn("Name");
        // setSorting(-1) keeps the rows in the order they were added, so the indices in the cases
        // hold.
        view.setSorting(-1);
        QList<QTreeWidgetItem *> rows;
        for (const char *name : {"a", "b", "c", "d"})
            rows.append(new OwningRow(&view, QString::fromLatin1(name)));
        view.addRows(rows);
        if (c.hidden >= 0)
            rows[c.hidden]->setHidden(true);
        view.selectItem(rows[c.going]);
        // The current row, the one above it and how many rows are listed,
        // as those who follow the current row read them.
        std::vector<std::string> seen;
        auto look = [&] {
            QTreeWidgetItem *now = view.currentItem();
            if (!now)
                return;
            // Read from the view at the moment of the signal, so it shows whether the deleted row
            // is already gone.
            const int at = view.indexOfTopLevelItem(now);
            const QString above = at > 0 ? view.topLevelItem(at - 1)->text(0) : QStringLiteral("-");
            seen.push_back((now->text(0) + " under " + above + " of " + QString::number(view.topLevelItemCount()))
                               .toStdString());
        };
        // Both signals are watched, so any announcement made while the row was still listed would
        // record a count of 4.
        QObject::connect(&view, &QTreeWidget::currentItemChanged, &view, look);
        QObject::connect(&view, &QTreeWidget::itemSelectionChanged, &view, look);
        // Deleting the item removes it from the view, and that removal triggers the hand-over.
        delete rows[c.going];
        ASSERT_FALSE(seen.empty()) << "the new current row is announced";
        // Every announcement must see three rows with the old row already out.
        for (const std::string &s : seen)
            EXPECT_EQ(s, c.seen);
        ASSERT_TRUE(view.currentItem());
        // Afterwards exactly the new current row is selected.
        EXPECT_EQ(view.selectedItems(), QList<QTreeWidgetItem *>{view.currentItem()});
    }
}

// What the view shows of a sorted list: the rows (by the number they were
// made with), the current row, the selected and the hidden ones, where it
// is scrolled to and the header's sort mark.
struct Shown {
    // Rows are given by the index they were created with, so two views holding different item
    // objects can be compared.
    std::vector<int> rows;
    int current = -1;
    std::vector<int> selected;
    std::vector<int> hidden;
    int scrolled = 0;
    int markColumn = -1;
    Qt::SortOrder markOrder = Qt::AscendingOrder;
    bool sorting = true;
    // The defaulted comparison covers every field, so a difference in scroll position or sort mark
    // fails the test.
    bool operator==(const Shown &) const = default;
};

// made maps both views' items to creation indices. at() throws for an item missing from the map.
Shown shown(const kelQOVListView &view, const std::map<const QTreeWidgetItem *, int> &made)
{
    Shown s;
    for (int i = 0; i < view.topLevelItemCount(); ++i) {
        const QTreeWidgetItem *r = view.topLevelItem(i);
        s.rows.push_back(made.at(r));
        if (r->isSelected())
            s.selected.push_back(made.at(r));
        if (r->isHidden())
            s.hidden.push_back(made.at(r));
    }
    // -1 when the view has no current row.
    s.current = view.currentItem() ? made.at(view.currentItem()) : -1;
    // The scroll value is taken after sorting, so sortOnce must leave the view scrolled where the
    // toolkit's sort does.
    s.scrolled = view.verticalScrollBar()->value();
    s.markColumn = view.header()->sortIndicatorSection();
    s.markOrder = view.header()->sortIndicatorOrder();
    s.sorting = view.isSortingEnabled();
    return s;
}

// gtest uses this to print a Shown in failure messages instead of raw bytes.
void PrintTo(const Shown &s, std::ostream *os)
{
    *os << "current " << s.current << ", scrolled " << s.scrolled << ", mark " << s.markColumn << "/"
        << s.markOrder << ", rows";
    for (int r : s.rows)
        *os << ' ' << r;
}

TEST(OVListView, SortOnceOrdersAndKeepsTheViewAsTheToolkitsSort)
{
    // Few distinct values, so that most rows tie on the sorted column and
    // the later columns and the rows' first order decide.
    const std::vector<QString> dates = {"01.05.2015", "02.05.2015", "02.05.2015", "31.12.2014", "",
                                        "1",          "01.0X.2015", "15.06.2015", "01.05.2015"};
    // Keys of different lengths and with non-ASCII characters, so ties on the date are decided by
    // text order in column 14.
    const std::vector<QString> keys = {"J/00000001", "J/00000002", "J/00000010", "J/0000001", "",
                                       "J/00000002", "K/00000001", "J/0000000ä", "J/00000001"};
    // Includes an unreadable figure ("abc") and two values that are equal in cents, so value ties
    // are common.
    const std::vector<QString> amounts = {"", "5.00", "10.00", "10.000000001", "abc", "-3.00", "119.00", "5.00"};
    const std::vector<QString> texts = {"a", "B", "ä", "Z", "", "b", "Miete", "MIETE"};
    struct Case {
        const char *name;
        int column;
        bool ascending;
        bool withHidden;
    } cases[] = {
        {"by date", 0, true, false},
        {"by date, descending", 0, false, false},
        {"the balance column by date", 13, true, true},
        {"Skonto", 1, true, false},
        {"Soll", 6, true, true},
        {"Haben, descending", 7, false, false},
        {"a text column", 4, true, false},
        {"a text column, descending", 5, false, true},
        {"the last column", 14, true, false},
    };
    // A fixed seed keeps every run the same, so a failure repeats.
    std::mt19937 random(33);
    const auto pick = [&random](const std::vector<QString> &from) {
        return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(random)];
    };
    Form f;
    f.dlg.resize(500, 400);
    // Two views with identical rows: the first is sorted by the toolkit, the second by sortOnce.
    kelQOVListView *views[2] = {new kelQOVListView(&f.dlg), new kelQOVListView(&f.dlg)};
    for (kelQOVListView *v : views) {
        journalColumns(*v);
        v->setGeometry(0, 0, 240, 200);
    }
    f.show();
    for (const Case &c : cases) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
            // Counts of 2, 40 and 400 rows. Only the last, with its threshold of 2, also takes the
            // path that prepares keys aside.
            const int count = round == 0 ? 2 : round == 1 ? 40 : 400;
            // The longest list as a long one is sorted: the second half's
            // keys made on a thread of their own.
            const SortAside aside(round == 2 ? 2 : kelq_sortAsideFrom);
            std::vector<std::map<int, QString>> rowTexts;
            for (int i = 0; i < count; ++i)
                rowTexts.push_back({{0, pick(dates)},
                                    {1, pick(amounts)},
                                    {4, pick(texts)},
                                    {5, pick(texts)},
                                    {6, pick(amounts)},
                                    {7, pick(amounts)},
                                    {14, pick(keys)}});
            // The current row is never hidden, because the hide rule below skips it.
            const int current = std::uniform_int_distribution<int>(0, count - 1)(random);
            std::vector<bool> hide;
            for (int i = 0; i < count; ++i)
                hide.push_back(c.withHidden && i != current && random() % 8 == 0);
            std::map<const QTreeWidgetItem *, int> made;
            for (kelQOVListView *v : views) {
                v->clear();
                // Sorting off while adding, so both views start in creation order.
                v->setSorting(-1);
                for (int i = 0; i < count; ++i) {
                    kelQOVListViewItem *r = row(v, rowTexts[static_cast<size_t>(i)]);
                    r->setHidden(hide[static_cast<size_t>(i)]);
                    made[r] = i;
                }
                v->selectItem(v->topLevelItem(current));
                // Scrolled to a third of the range, so a sort that lost the scroll position would
                // differ from the toolkit's.
                v->verticalScrollBar()->setValue(v->verticalScrollBar()->maximum() / 3);
            }
            // Lets pending layouts finish before sorting, so scroll values are comparable.
            QCoreApplication::processEvents();
            // The toolkit's own sort, with sorting left off as sortOnce leaves it.
            const Qt::SortOrder order = c.ascending ? Qt::AscendingOrder : Qt::DescendingOrder;
            // The header mark is set by hand, because sortItems alone does not move it and
            // sortOnce is expected to show it.
            views[0]->header()->setSortIndicator(c.column, order);
            views[0]->sortItems(c.column, order);
            views[1]->sortOnce(c.column, c.ascending);
            QCoreApplication::processEvents();
            const Shown expected = shown(*views[0], made);
            // After the toolkit's sort, sorting stays disabled, and sortOnce must match that as
            // well.
            ASSERT_FALSE(expected.sorting);
            EXPECT_EQ(shown(*views[1], made), expected);
        }
    }
}

// A row that makes its date and key from fields of its own, as a journal's
// booking row does from its record, and gives them as ASCII text for the
// sorts where they are.
class FieldRow : public kelQOVListViewItem {
public:
    FieldRow(kelQOVListView *view, std::string date, std::string key)
        : kelQOVListViewItem(view, std::vector<QString>()), date_(std::move(date)), key_(std::move(key))
    {
    }

protected:
    QString derivedText(int column) const override
    {
        // Texts for columns 0 and 14 come from the fields. Every other column is empty.
        return QString::fromStdString(column == 0 ? date_ : column == 14 ? key_ : std::string());
    }
    // The returned views point into the row's own strings and stay valid while the row lives.
    bool plainDateAndTie(int tieColumn, std::string_view &date, std::string_view &tie) const override
    {
        // A key holding any byte of 0x80 or above, such as the UTF-8 "ä" below, is not offered in
        // this plain form.
        const bool ascii =
            std::all_of(key_.begin(), key_.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        // Declines unless the tie column is 14, the key is ASCII, and neither text has been typed
        // over. The sort then falls back to the texts.
        if (tieColumn != 14 || !ascii || !textDerived(0) || !textDerived(14))
            return false;
        date = date_;
        tie = key_;
        return true;
    }

private:
    std::string date_, key_;
};

TEST(OVListView, RowsWithPlainDatesAndKeysSortAsTheirTexts)
{
    // Rows that order by their fields sort, check their order and compare
    // as rows holding the same texts: mixed with dates and keys of other
    // forms, keys beyond what a row keeps beside it, and texts typed over.
    const std::vector<std::string> dates = {"01.05.2015", "02.05.2015", "02.05.2015", "31.12.2014", "",
                                            "1",          "01.0X.2015", "15.06.2015", "01.05.2015"};
    // Includes a non-ASCII key, which takes the fallback, and two long keys that differ only near
    // their end.
    const std::vector<std::string> keys = {"J/00000001", "J/00000002", "J/00000010", "J/0000001",
                                           "",           "J/0000000\xC3\xA4", "K/00000001",
                                           "J/00000001/0000000000000000002", "J/00000001/0000000000000000001"};
    std::mt19937 random(7);
    const auto pick = [&random](const std::vector<std::string> &from) {
        return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(random)];
    };
    Form f;
    kelQOVListView *views[2] = {new kelQOVListView(&f.dlg), new kelQOVListView(&f.dlg)};
    for (kelQOVListView *v : views)
        journalColumns(*v);
    // Also with the second half's keys made on a thread of their own, as a
    // long list's are.
    const int asideFrom = kelq_sortAsideFrom;
    // Dates in column 0 and the balance column 13, both directions, with the usual threshold and
    // with 2 for two of them.
    for (const auto &[column, ascending, from] : {std::tuple{0, true, asideFrom}, std::tuple{0, false, asideFrom},
                                                 std::tuple{13, true, asideFrom}, std::tuple{13, false, asideFrom},
                                                 std::tuple{0, true, 2}, std::tuple{13, false, 2}}) {
        {
            SCOPED_TRACE(std::to_string(column) + (ascending ? " ascending" : " descending") + ", keys aside from " +
                         std::to_string(from));
            const SortAside aside(from);
            const int count = 300;
            std::vector<std::string> rowDates, rowKeys;
            // A null QString marks a row that is not typed over, and about one row in ten is.
            std::vector<QString> typed(static_cast<size_t>(count));
            std::map<const QTreeWidgetItem *, int> made;
            for (int i = 0; i < count; ++i) {
                rowDates.push_back(pick(dates));
                rowKeys.push_back(pick(keys));
                if (random() % 10 == 0)
                    typed[static_cast<size_t>(i)] = QString::fromStdString(pick(random() % 2 ? dates : keys));
            }
            QList<QTreeWidgetItem *> textRows, fieldRows;
            for (kelQOVListView *v : views)
                v->clear();
            for (int i = 0; i < count; ++i) {
                const size_t k = static_cast<size_t>(i);
                std::vector<QString> texts(15);
                texts[0] = QString::fromStdString(rowDates[k]);
                texts[14] = QString::fromStdString(rowKeys[k]);
                // The same texts in both views. The text row stores them directly, while the field
                // row derives them.
                auto *text = new kelQOVListViewItem(views[0], texts);
                auto *field = new FieldRow(views[1], rowDates[k], rowKeys[k]);
                textRows << text;
                fieldRows << field;
                // Typed over: the date for some rows, the key for others.
                if (!typed[k].isNull()) {
                    // Odd rows have their date typed over, even rows their key, so both fallbacks
                    // in plainDateAndTie occur.
                    const int at = i % 2 ? 0 : 14;
                    text->setText(at, typed[k]);
                    field->setText(at, typed[k]);
                }
                made[text] = i;
                made[field] = i;
            }
            // Both views receive their rows in one batch, in the same order.
            views[0]->addRows(textRows);
            views[1]->addRows(fieldRows);
            views[0]->sortOnce(column, ascending);
            views[1]->sortOnce(column, ascending);
            std::vector<int> expected, got;
            for (int i = 0; i < count; ++i) {
                expected.push_back(made.at(views[0]->topLevelItem(i)));
                got.push_back(made.at(views[1]->topLevelItem(i)));
            }
            EXPECT_EQ(got, expected);
            const Qt::SortOrder order = ascending ? Qt::AscendingOrder : Qt::DescendingOrder;
            // inOrder must confirm the order that sortOnce produced.
            EXPECT_TRUE(views[1]->inOrder(order));
            // Each pair compares as the pair of rows with the texts.
            for (int i = 0; i + 1 < count; ++i) {
                const auto *a = static_cast<const kelQOVListViewItem *>(views[1]->topLevelItem(i));
                const auto *b = static_cast<const kelQOVListViewItem *>(views[1]->topLevelItem(i + 1));
                const auto *ta = static_cast<const kelQOVListViewItem *>(views[0]->topLevelItem(i));
                const auto *tb = static_cast<const kelQOVListViewItem *>(views[0]->topLevelItem(i + 1));
                ASSERT_EQ(a->compare(*b, column, ascending), ta->compare(*tb, column, ascending)) << i;
                ASSERT_EQ(b->compare(*a, column, ascending), tb->compare(*ta, column, ascending)) << i;
            }
        }
    }
}

// A long list's amounts kept at once, half of them on a thread of their
// own, are the amounts its texts hold, as each row gives them when asked,
// and their sums are those added row after row, also where the running sum
// meets the end of the range on the way and comes back.
TEST(OVListView, AmountsKeptAtOnceAreTheTextsAmounts)
{
    const std::vector<QString> amounts = {"", "5.00", "10.00", "10.000000001", "abc", "-3.00", "119.00", "0.01"};
    // 92233720368547758.00 is 9223372036854775800 cents, just under the int64 maximum of
    // 9223372036854775807. Two of them carry the running sum past that end.
    const QString nearEnd = "92233720368547758.00";
    // 2 and 1000 set the threshold below and above the 400 rows, so both ways of keeping amounts
    // are compared.
    for (const bool pastTheEnd : {false, true})
    for (const int asideFrom : {2, 1000}) {
        SCOPED_TRACE(std::to_string(pastTheEnd) + " " + std::to_string(asideFrom));
        std::mt19937 random(11);
        Form f;
        auto *view = new kelQOVListView(&f.dlg);
        for (int c = 0; c < 8; ++c)
            view->addColumn(QString::number(c));
        QList<QTreeWidgetItem *> rows;
        for (int i = 0; i < 400; ++i) {
            std::vector<QString> texts(8);
            for (int c : {6, 7})
                texts[static_cast<size_t>(c)] =
                    amounts[std::uniform_int_distribution<size_t>(0, amounts.size() - 1)(random)];
            // Up past the end in one half, back down in the other.
            if (pastTheEnd && (i == 10 || i == 20))
                texts[6] = nearEnd;
            if (pastTheEnd && i == 300)
                texts[6] = u'-' + nearEnd;
            rows << new kelQOVListViewItem(view, texts);
        }
        // Rows are added in one batch before keepAmounts reads them.
        view->addRows(rows);
        const int before = kelQOVListView::measureAsideFrom;
        // The threshold is changed only around this call and restored right after.
        kelQOVListView::measureAsideFrom = asideFrom;
        // Returns one sum per given column, in the given order: index 0 for column 6, index 1 for
        // column 7.
        const std::vector<int64_t> sums = view->keepAmounts({6, 7});
        kelQOVListView::measureAsideFrom = before;
        std::vector<int64_t> expected(2, 0);
        for (int i = 0; i < view->topLevelItemCount(); ++i) {
            // kelq_ovRow must return the row for every item in this view.
            const auto *row = kelq_ovRow(view->topLevelItem(i));
            ASSERT_TRUE(row);
            for (int c : {6, 7}) {
                const std::string text = row->text(c).toStdString();
                // An empty text counts as 0, and so does an unreadable one such as "abc", through
                // value_or.
                const int64_t cents = text.empty() ? 0 : kel_cents_read(text).value_or(0);
                EXPECT_EQ(row->amountCents(c), cents) << i << " " << text;
                // Sums are added with kel_cents_add in row order. Whatever it does at the int64
                // limit, the kept sums must equal this row-by-row result.
                expected[c == 6 ? 0 : 1] = kel_cents_add(expected[c == 6 ? 0 : 1], cents);
            }
        }
        EXPECT_EQ(sums, expected);
    }
}

} // namespace
