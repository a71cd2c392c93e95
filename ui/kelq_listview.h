// The framework's list view and its row: rows with up to eight texts, an
// optional row colour and user data the row owns through a free function,
// sorted by upper-cased text in German order; a view that re-sorts its rows
// by their user data. Keeps the old list view's defaults (sorted by column 0,
// new rows first while sorting is off) on top of the toolkit's tree widget.
// Not the journal's rules (dates, amounts, marks, check mode): see
// kelq_ov_listview.h.
#pragma once

#include <memory>

#include "base/kel_collate.h"

#include <QColor>
#include <QString>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

class kelQListView;
class kelQListViewItem;

// Frees a row's user data.
using kelqFreeFn = void (*)(void *data);
// Orders user data for kelQListView::sortUserdata: gets pointers to two
// elements of an array of user-data pointers; negative, zero or positive.
using kelqUserdataCompare = int (*)(const void *a, const void *b);
// Makes one row for data in the view, attaches data to it with its free
// function and returns the row; arg is passed through unchanged.
using kelqMakeItem = kelQListViewItem *(*)(int arg, void *data);

// The toolkit's type numbers of our rows: a sort compares rows many times,
// and telling our rows apart by their number costs nothing where a
// dynamic_cast was a tenth of a large journal's opening.
inline constexpr int kelqRowType = QTreeWidgetItem::UserType + 0x4b4c;
inline constexpr int kelqOVRowType = kelqRowType + 1;

// Paints a cell by the toolkit's rules; handed to a row's paintCell, which
// adjusts the option's palette and font first (or paints over it after).
class kelqCellPainter : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit kelqCellPainter(kelQListView *view);

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The toolkit's own cell painting with this option.
    void paintDefault(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    // Where the toolkit puts the cell's text (margins taken off), for
    // painting over parts of it.
    QRect textRect(const QStyleOptionViewItem &option, const QModelIndex &index) const;

private:
    kelQListView *view_;
};

// A row's place under a column as numbers, so that a sort of many rows
// compares numbers held side by side instead of reaching into every row
// for every comparison. Two rows of one kind order as their numbers: by
// the major, then by the tie texts (as QString::compare orders them); or
// as their text keys. Rows of different kinds leave it to the rows'
// comparison.
struct kelqRowOrder {
    enum Kind { Major, MajorAndTie, Text } kind = Major;
    int64_t major = 0;
    const QString *tie = nullptr; // owned by the row, valid until its texts change
    // Without tie: the tie text in ASCII, where the row has it so (valid as tie).
    std::string_view tieAscii;
    kel_str_key text{};
};

// Column texts of a new row: up to eight things a QString is made from
// (text k goes to column k; a null text leaves its column unfilled). A null
// pointer is no text: it names no "after" row.
template <class... T>
concept kelqRowTexts = sizeof...(T) <= 8 && ((std::convertible_to<const T &, QString> && !std::is_null_pointer_v<T>) && ...);

class kelQListViewItem : public QTreeWidgetItem {
public:
    // At the view's default place: sorted in when the view sorts, else first.
    // A row may carry texts beyond the view's columns.
    template <class... T>
        requires kelqRowTexts<T...>
    explicit kelQListViewItem(kelQListView *parent, const T &...texts)
        : kelQListViewItem(Unplaced{}, QColor(), {QString(texts)...})
    {
        placeFirst(parent);
    }
    // Right after the row `after` (NULL or not a top-level row: first).
    template <class... T>
        requires kelqRowTexts<T...>
    kelQListViewItem(kelQListView *parent, QTreeWidgetItem *after, const T &...texts)
        : kelQListViewItem(Unplaced{}, QColor(), {QString(texts)...})
    {
        placeAfter(parent, after);
    }
    // At the default place, painted in the colour (text, and background
    // while selected). Takes a QColor only, so a text never becomes one.
    template <std::same_as<QColor> Colour, class... T>
        requires kelqRowTexts<T...>
    kelQListViewItem(kelQListView *parent, const Colour &colour, const T &...texts)
        : kelQListViewItem(Unplaced{}, colour, {QString(texts)...})
    {
        placeFirst(parent);
    }
    // As the first child of another row, without or with a colour.
    template <class... T>
        requires kelqRowTexts<T...>
    explicit kelQListViewItem(QTreeWidgetItem *parent, const T &...texts)
        : kelQListViewItem(Unplaced{}, QColor(), {QString(texts)...})
    {
        placeChild(parent);
    }
    template <std::same_as<QColor> Colour, class... T>
        requires kelqRowTexts<T...>
    kelQListViewItem(QTreeWidgetItem *parent, const Colour &colour, const T &...texts)
        : kelQListViewItem(Unplaced{}, colour, {QString(texts)...})
    {
        placeChild(parent);
    }
    // Calls the free function with the user data when both are set.
    ~kelQListViewItem() override;

    void *userdata() const { return userdata_; }
    // Stores both; the old data is not freed (whoever replaces it does).
    // Two NULLs detach the data, so destroying the row no longer frees it.
    void setUserdata(void *data, kelqFreeFn freeFn)
    {
        userdata_ = data;
        free_ = freeFn;
    }

    // The column's text upper-cased by the base library ('ß' stays); the
    // ascending flag is not used.
    virtual QString key(int column, bool ascending) const;
    // Negative, zero or positive as this row sorts before, with or after
    // other in the column: keys in German order.
    virtual int compare(const QTreeWidgetItem &other, int column, bool ascending) const;
    bool operator<(const QTreeWidgetItem &other) const override;
    // The row's place under the column as kelqRowOrder gives it, in the
    // order compare() gives whatever the ascending flag; false where only
    // compare() can tell. Here the text key of key() where it has one; a
    // row that overrides compare() overrides this too.
    virtual bool orderKey(int column, kelqRowOrder &order) const;
    // Asks for the memory of what the row shows beyond itself (a record it
    // makes its texts from), a few rows before a pass over many rows reads
    // it: a long list may show its records in another order than theirs in
    // memory, and each first read would otherwise wait for memory alone.
    // Here nothing.
    virtual void prefetch() const {}

    // Paints the cell: the text colour replaces the Text role, the highlight
    // colour the Highlight role; unset colours leave the view's palette.
    virtual void paintCell(QPainter *p, QStyleOptionViewItem &option, const QModelIndex &index,
                           const kelqCellPainter &painter) const;

    const QColor &textColour() const { return textColour_; }
    const QColor &highlightColour() const { return highlightColour_; }

    // Drops the cached sort key whenever a text changes.
    void setData(int column, int role, const QVariant &value) override;

protected:
    // Sets texts and colour only. A subclass whose compare reads its own
    // fields places the row after setting them: the view sorts it in at once.
    struct Unplaced {};
    kelQListViewItem(Unplaced, const QColor &colour, const std::vector<QString> &texts, int type = kelqRowType);
    void placeFirst(kelQListView *view);
    void placeAfter(kelQListView *view, QTreeWidgetItem *after);
    void placeChild(QTreeWidgetItem *parent);
    void setColours(const QColor &text, const QColor &highlight);
    // Repaints the row's cells, if it is shown.
    void repaint() const;
    // Forgets the sort key kept from the row's texts: texts the row makes
    // from its data changed with the data.
    void dropSortKey() { sortKeyColumn_ = -1; }

private:
    // key() of the column sorted by last, kept until a text changes: a sort
    // of many rows asks each row for its key many times.
    const std::string &sortKey(int column, bool ascending) const;

    QColor textColour_;
    QColor highlightColour_;
    void *userdata_ = nullptr;
    kelqFreeFn free_ = nullptr;
    mutable std::string sortKey_;
    mutable int sortKeyColumn_ = -1;
};

// The row as one of ours, or NULL.
inline const kelQListViewItem *kelq_listRow(const QTreeWidgetItem *row)
{
    return row && (row->type() == kelqRowType || row->type() == kelqOVRowType)
               ? static_cast<const kelQListViewItem *>(row)
               : nullptr;
}
inline kelQListViewItem *kelq_listRow(QTreeWidgetItem *row)
{
    return const_cast<kelQListViewItem *>(kelq_listRow(static_cast<const QTreeWidgetItem *>(row)));
}

// How many rows ahead a pass over a long list asks for their memory: enough
// for the wait of one read to pass while the rows before are worked on.
inline constexpr size_t kelq_prefetchAhead = 8;
// The row's prefetch(), where the row is one of ours.
inline void kelq_prefetchRow(const QTreeWidgetItem *row)
{
    if (const kelQListViewItem *r = kelq_listRow(row))
        r->prefetch();
}

// Orders rows that have no rows below them stably, as a view's sort by the
// column in that order puts its rows (each of ours: kelq_listRow), comparing
// kelqRowOrder numbers where both rows give them. Whether any row moved.
// From kelq_sortAsideFrom rows on, the second half's order keys are made on
// a thread of its own (orderKey() may be asked there: it reads its row and
// keeps at most what it made in the row itself).
bool kelq_sortRows(QList<QTreeWidgetItem *> &rows, int column, bool ascending);
extern int kelq_sortAsideFrom; // lowered by tests

class kelQListView : public QTreeWidget {
    Q_OBJECT
public:
    // No root decoration, focus over all columns, one selected row, rows of
    // one height; sorted by column 0 ascending. name: object name (NULL:
    // none).
    explicit kelQListView(QWidget *parent = nullptr, const char *name = nullptr);
    ~kelQListView() override;

    // Re-sorts the top-level rows by their user data: detaches every row's
    // data, orders the data with compare (not stable), clears the view and
    // has makeItem(arg, data) build one row per data in that order. current,
    // when given, is the row whose data's new row becomes current and is
    // scrolled to; without it no row is made current. A row without user
    // data ends the program (kelq_assert "d_v[i]", "d_highlight").
    void sortUserdata(kelqUserdataCompare compare, int arg, kelqMakeItem makeItem, kelQListViewItem *current);
    void setWhatsThis(const QString &key);

    // Sorting by a column (-1: off; the rows keep their places and new rows
    // go first) and sorting again by the current column and order.
    void setSorting(int column, bool ascending = true);
    void sort();
    // Sorts by the column once (a list in order is left as it stands) and
    // leaves sorting off, as setSorting(-1) does. The current row, the
    // selection and the scroll position stay as the toolkit's sort keeps
    // them.
    void sortOnce(int column, bool ascending = true);
    // What sortOnce leaves of a list whose rows stand in that order already
    // (kelq_sortRows put them so): sorting off and the indicator on the
    // column, without the rows read again to tell.
    void markSorted(int column, bool ascending = true);

    // Adds rows made without a place, in one step; a sorting view sorts
    // once afterwards.
    void addRows(const QList<QTreeWidgetItem *> &rows);
    // Empties the view as clear() does, with the same signals, and frees
    // its rows on the heap's own thread (kel_heap_free_later) after keep,
    // which that thread drops then: for a view of many rows, whose frees
    // would otherwise be waited for. The rows must not be used any more, and
    // must own nothing the program still uses; what they point to without
    // owning it may go in keep.
    void clearLater(std::shared_ptr<void> keep = nullptr);

    // Adds a column with its header label (width -1: the toolkit's default);
    // returns its number.
    int addColumn(const QString &label, int width = -1);
    // The width a column's header text needs with room for the sort mark;
    // 0 for an empty title.
    int titleWidth(int column) const;
    // A new header text for a column. Only the header and headingChanged
    // hear of it: the toolkit would lay out every row again, though no row
    // changes, and a list may hold a hundred thousand.
    void setHeading(int column, const QString &text);
    // Alignment of a column's texts and header (Qt::Alignment flags;
    // default left).
    void setColumnAlignment(int column, int align);
    int columnAlignment(int column) const;
    // Extra pixels above and below a row's text (default 1).
    void setItemMargin(int margin);
    int itemMargin() const { return itemMargin_; }

    // The row behind a model index (NULL when none or not one of ours).
    kelQListViewItem *rowAt(const QModelIndex &index) const;

    // Whether the top-level rows stand as sort() would put them (no row has
    // rows below it).
    bool inOrder(Qt::SortOrder order) const;

protected:
    // After setHeading changed a column's header text.
    virtual void headingChanged(int) {}

private:
    void keepSortColumn();
    // sortOnce of a list of our rows without rows below them, in
    // kelq_sortRows's order; false (and nothing done) for any other list.
    bool sortFlat(int column, bool ascending);

    kelqCellPainter *painter_;
    // The sort column and order asked for: the header moves its indicator
    // when columns are inserted before it.
    int sortColumn_ = 0;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    std::vector<int> alignments_;
    int itemMargin_ = 1;
};
