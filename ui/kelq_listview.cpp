// List view and row: placement, user data, German key order, row colours.
#include "ui/kelq_listview.h"

#include "base/kel_collate.h"
#include "base/kel_heap.h"
#include "base/kel_sort.h"
#include "base/kel_string.h"
#include "ui/kelq_application.h"
#include "ui/kelq_fit.h"
#include "ui/kelq_msg.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <thread>
#include <type_traits>

// ---------------------------------------------------------------------------
// kelqCellPainter

kelqCellPainter::kelqCellPainter(kelQListView *view) : QStyledItemDelegate(view), view_(view) {}

void kelqCellPainter::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    opt.displayAlignment = Qt::Alignment(view_->columnAlignment(index.column())) | Qt::AlignVCenter;
    if (kelQListViewItem *row = view_->rowAt(index))
        row->paintCell(p, opt, index, *this);
    else
        paintDefault(p, opt, index);
}

QSize kelqCellPainter::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    s.setHeight(std::max(s.height(), option.fontMetrics.height() + 2 * view_->itemMargin()));
    return s;
}

void kelqCellPainter::paintDefault(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyledItemDelegate::paint(p, option, index);
}

QRect kelqCellPainter::textRect(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget *w = opt.widget;
    const QStyle *style = w ? w->style() : QApplication::style();
    // The toolkit's item text stands this far inside its element rectangle.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w) + 1;
    return style->subElementRect(QStyle::SE_ItemViewItemText, &opt, w).adjusted(margin, 0, -margin, 0);
}

// ---------------------------------------------------------------------------
// kelQListViewItem

kelQListViewItem::kelQListViewItem(Unplaced, const QColor &colour, const std::vector<QString> &texts, int type)
    : QTreeWidgetItem(type), textColour_(colour), highlightColour_(colour)
{
    // Last column first: the row then sizes its columns once instead of
    // growing them text by text.
    for (size_t i = texts.size(); i-- > 0;)
        if (!texts[i].isNull())
            setText(static_cast<int>(i), texts[i]);
}

kelQListViewItem::~kelQListViewItem()
{
    if (userdata_ && free_)
        free_(userdata_);
}

void kelQListViewItem::placeFirst(kelQListView *view)
{
    if (!view)
        return;
    // A sorting view puts the row in its place whatever index it is given.
    view->insertTopLevelItem(0, this);
}

void kelQListViewItem::placeAfter(kelQListView *view, QTreeWidgetItem *after)
{
    if (!view)
        return;
    const int at = after ? view->indexOfTopLevelItem(after) + 1 : 0;
    view->insertTopLevelItem(at, this);
}

void kelQListViewItem::placeChild(QTreeWidgetItem *parent)
{
    if (parent)
        parent->insertChild(0, this);
}

void kelQListViewItem::setColours(const QColor &text, const QColor &highlight)
{
    textColour_ = text;
    highlightColour_ = highlight;
    repaint();
}

void kelQListViewItem::repaint() const
{
    if (QTreeWidget *view = treeWidget())
        view->viewport()->update();
}

QString kelQListViewItem::key(int column, bool) const
{
    return QString::fromStdString(kel_str_toupper_de(text(column).toStdString()));
}

void kelQListViewItem::setData(int column, int role, const QVariant &value)
{
    sortKeyColumn_ = -1;
    QTreeWidgetItem::setData(column, role, value);
}

const std::string &kelQListViewItem::sortKey(int column, bool ascending) const
{
    if (sortKeyColumn_ != column) {
        sortKey_ = key(column, ascending).toStdString();
        sortKeyColumn_ = column;
    }
    return sortKey_;
}

int kelQListViewItem::compare(const QTreeWidgetItem &other, int column, bool ascending) const
{
    if (const auto *row = kelq_listRow(&other))
        return kel_strcmp(sortKey(column, ascending), row->sortKey(column, ascending));
    return kel_strcmp(sortKey(column, ascending), other.text(column).toStdString());
}

bool kelQListViewItem::operator<(const QTreeWidgetItem &other) const
{
    const QTreeWidget *view = treeWidget();
    const int column = view ? view->sortColumn() : 0;
    const bool ascending = !view || view->header()->sortIndicatorOrder() == Qt::AscendingOrder;
    return compare(other, column, ascending) < 0;
}

bool kelQListViewItem::orderKey(int column, kelqRowOrder &order) const
{
    if (!kel_str_key_make(sortKey(column, true), order.text))
        return false;
    order.kind = kelqRowOrder::Text;
    return true;
}

namespace {

// One row in a sort: its numbers side by side with the others', so that
// most comparisons touch no row. Small, since the sort moves every entry
// many times; what only a few comparisons read stays beside the entries,
// in the rows' order (SortTie, the text keys). Only plain fields: the
// entries' memory is first written where their keys are made, on two
// threads.
struct SortEntry {
    int64_t major;
    // Four UTF-16 units of the tie text after what all tie texts begin
    // with, in their order as one number (0 beyond its end).
    uint64_t tiePart;
    // The row's place in the list given, and of its tie and text key.
    uint32_t at;
    unsigned char kind; // kelqRowOrder::Kind
    bool keyed;
    // tiePart orders as the tie texts do (no surrogate in its units).
    bool packed;
};
static_assert(std::is_trivially_default_constructible_v<SortEntry>);
static_assert(sizeof(SortEntry) <= 24);

// A row's tie text: the row's own, or without it in ASCII.
struct SortTie {
    const QString *tie;
    const char *asciiData;
    uint32_t asciiSize;

    std::string_view ascii() const { return {asciiData, asciiSize}; }
    qsizetype size() const { return tie ? tie->size() : static_cast<qsizetype>(asciiSize); }
    char16_t unit(qsizetype k) const
    {
        return tie ? (*tie)[k].unicode() : static_cast<unsigned char>(asciiData[k]);
    }
};
static_assert(std::is_trivially_default_constructible_v<SortTie>);

constexpr int compareRows = INT_MIN; // the numbers cannot tell

// a against b by their numbers, or compareRows.
int compareKeys(const SortEntry &a, const SortEntry &b, const kel_str_key *texts, const SortTie *ties)
{
    if (!a.keyed || !b.keyed || a.kind != b.kind)
        return compareRows;
    if (a.kind == kelqRowOrder::Text)
        return kel_str_key_cmp(texts[a.at], texts[b.at]);
    if (a.major != b.major)
        return a.major < b.major ? -1 : 1;
    if (a.kind == kelqRowOrder::Major)
        return 0;
    if (a.packed && b.packed && a.tiePart != b.tiePart)
        return a.tiePart < b.tiePart ? -1 : 1;
    const SortTie &ta = ties[a.at], &tb = ties[b.at];
    int c = 0;
    if (ta.tie && tb.tie)
        c = ta.tie->compare(*tb.tie);
    else if (!ta.tie && !tb.tie)
        c = ta.ascii().compare(tb.ascii());
    else if (ta.tie)
        c = ta.tie->compare(QLatin1String(tb.asciiData, static_cast<qsizetype>(tb.asciiSize)));
    else
        c = -tb.tie->compare(QLatin1String(ta.asciiData, static_cast<qsizetype>(ta.asciiSize)));
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Packs the tie texts' units for the sort. The tie texts of a large list
// mostly begin alike (a journal's keys): the units that tell them apart
// are packed, not the first ones.
void packTies(kel_huge_buffer<SortEntry> &entries, const SortTie *ties)
{
    const SortTie *first = nullptr;
    qsizetype common = 0;
    for (const SortEntry &e : entries) {
        if (!e.keyed || e.kind != kelqRowOrder::MajorAndTie)
            continue;
        const SortTie &t = ties[e.at];
        if (!first) {
            first = &t;
            common = t.size();
        }
        const qsizetype n = std::min(common, t.size());
        qsizetype same = 0;
        while (same < n && t.unit(same) == first->unit(same))
            ++same;
        common = same;
    }
    for (SortEntry &e : entries) {
        if (!e.keyed || e.kind != kelqRowOrder::MajorAndTie)
            continue;
        const SortTie &t = ties[e.at];
        e.packed = true;
        const qsizetype size = t.size();
        for (qsizetype k = common; k < common + 4; ++k) {
            const char16_t unit = k < size ? t.unit(k) : u'\0';
            e.packed = e.packed && (unit < 0xd800 || unit > 0xdfff);
            e.tiePart = e.tiePart << 16 | unit;
        }
    }
}

} // namespace

int kelq_sortAsideFrom = 20000;

bool kelq_sortRows(QList<QTreeWidgetItem *> &rows, int column, bool ascending)
{
    const size_t n = static_cast<size_t>(rows.size());
    // Some megabytes each for a long list, filled by the threads that make
    // the keys.
    kel_huge_buffer<SortEntry> entries(n);
    kel_huge_buffer<SortTie> ties(n);
    // A text key for each entry in its own place, so that two threads can
    // make them; never written where the column's keys are numbers.
    kel_huge_buffer<kel_str_key> texts(n);
    const auto makeKeys = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            SortEntry &e = entries[i];
            QTreeWidgetItem *row = rows[static_cast<qsizetype>(i)];
            if (i + kelq_prefetchAhead < to)
                kelq_prefetchRow(rows[static_cast<qsizetype>(i + kelq_prefetchAhead)]);
            kelqRowOrder order;
            e.keyed = kelq_listRow(row)->orderKey(column, order);
            e.packed = false;
            e.kind = static_cast<unsigned char>(order.kind);
            e.major = order.major;
            e.tiePart = 0;
            e.at = static_cast<uint32_t>(i);
            ties[i] = SortTie{order.tie, order.tieAscii.data(), static_cast<uint32_t>(order.tieAscii.size())};
            if (e.keyed && order.kind == kelqRowOrder::Text)
                texts[i] = order.text;
        }
    };
    // Making a key reads a row and often its record: in a long list that is
    // a jump into memory for each row, most of the time a check takes. The
    // second core makes the second half's.
    if (n >= static_cast<size_t>(std::max(kelq_sortAsideFrom, 2)) && std::thread::hardware_concurrency() > 1) {
        std::thread aside(makeKeys, n / 2, n);
        makeKeys(0, n / 2);
        aside.join();
    } else {
        makeKeys(0, n);
    }
    // As the toolkit's sort asks: a < b ascending, b < a descending, each
    // with the view's compare in that direction.
    QTreeWidgetItem *const *given = rows.constData();
    const auto less = [column, ascending, keys = texts.data(), ties = ties.data(),
                       given](const SortEntry &a, const SortEntry &b) {
        const SortEntry &x = ascending ? a : b;
        const SortEntry &y = ascending ? b : a;
        const int byKeys = compareKeys(x, y, keys, ties);
        if (byKeys != compareRows)
            return byKeys < 0;
        return kelq_listRow(given[x.at])->compare(*given[y.at], column, ascending) < 0;
    };
    // Most sorts meet a list in order (a journal sorts again after every
    // change of view): one pass says so.
    if (std::is_sorted(entries.begin(), entries.end(), less))
        return false;
    packTies(entries, ties.data());
    // Half of a long list on each core: the sort moves every entry many
    // times, and its compares read rows only where the numbers cannot tell.
    kel_stable_sort_two(entries, less, static_cast<size_t>(std::max(kelq_sortAsideFrom, 2)));
    const QList<QTreeWidgetItem *> before = rows;
    for (qsizetype i = 0; i < rows.size(); ++i)
        rows[i] = before[entries[static_cast<size_t>(i)].at];
    return true;
}

void kelQListViewItem::paintCell(QPainter *p, QStyleOptionViewItem &option, const QModelIndex &index,
                                 const kelqCellPainter &painter) const
{
    if (textColour_.isValid())
        option.palette.setColor(QPalette::Text, textColour_);
    if (highlightColour_.isValid())
        option.palette.setColor(QPalette::Highlight, highlightColour_);
    painter.paintDefault(p, option, index);
}

// ---------------------------------------------------------------------------
// kelQListView

kelQListView::kelQListView(QWidget *parent, const char *name)
    : QTreeWidget(parent), painter_(new kelqCellPainter(this))
{
    if (name)
        setObjectName(QString::fromUtf8(name));
    setItemDelegate(painter_);
    setRootIsDecorated(false);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformRowHeights(true);
    setColumnCount(0);
    connect(header(), &QHeaderView::sortIndicatorChanged, this, [this](int column, Qt::SortOrder order) {
        sortColumn_ = column;
        sortOrder_ = order;
    });
    connect(header(), &QHeaderView::sectionCountChanged, this, &kelQListView::keepSortColumn);
    setSorting(0);
}

kelQListView::~kelQListView() = default;

void kelQListView::setSorting(int column, bool ascending)
{
    if (column < 0) {
        setSortingEnabled(false);
        header()->setSortIndicatorShown(false);
        // The headings still report clicks, so that an owner can sort once
        // on its own terms (the toolkit makes them inert with sorting off).
        header()->setSectionsClickable(true);
        return;
    }
    header()->setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    setSortingEnabled(true);
}

void kelQListView::keepSortColumn()
{
    if (isSortingEnabled() && header()->sortIndicatorSection() != sortColumn_)
        header()->setSortIndicator(sortColumn_, sortOrder_);
}

void kelQListView::sort()
{
    if (!isSortingEnabled())
        return;
    // A list in order already (the usual case after one row was put in its
    // place) is left alone: the check is one comparison per row, a sort
    // many, and a stable sort of rows in order changes nothing.
    const Qt::SortOrder order = header()->sortIndicatorOrder();
    if (!inOrder(order))
        sortItems(sortColumn(), order);
}

void kelQListView::markSorted(int column, bool ascending)
{
    // Turning sorting on would sort the whole list at once, even a list in
    // order: with sorting off the indicator only names the column the rows
    // compare by.
    setSorting(-1);
    header()->setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void kelQListView::sortOnce(int column, bool ascending)
{
    const Qt::SortOrder order = ascending ? Qt::AscendingOrder : Qt::DescendingOrder;
    markSorted(column, ascending);
    if (!sortFlat(column, ascending) && !inOrder(order))
        sortItems(column, order);
}

bool kelQListView::sortFlat(int column, bool ascending)
{
    QTreeWidgetItem *root = invisibleRootItem();
    QList<QTreeWidgetItem *> rows;
    rows.reserve(root->childCount());
    for (int i = 0; i < root->childCount(); ++i) {
        QTreeWidgetItem *row = root->child(i);
        if (!kelq_listRow(row) || row->childCount() > 0)
            return false;
        rows.append(row);
    }
    if (!kelq_sortRows(rows, column, ascending))
        return true;
    // The toolkit's sort compares through a virtual call per pair into rows
    // spread over the heap and then looks up every moved cell among the
    // kept indexes: at 100,000 rows and more that grew faster than the
    // rows. The rows are put back in their order instead, and what the
    // toolkit's sort keeps is kept by hand.
    const QModelIndex current = currentIndex();
    QTreeWidgetItem *currentRow = itemFromIndex(current);
    const QList<QTreeWidgetItem *> selected = selectedItems();
    const int scrolledV = verticalScrollBar()->value();
    const int scrolledH = horizontalScrollBar()->value();
    {
        const QSignalBlocker block(this);
        root->takeChildren();
        root->addChildren(rows);
        if (currentRow)
            selectionModel()->setCurrentIndex(indexFromItem(currentRow, current.column()),
                                              QItemSelectionModel::NoUpdate);
        for (QTreeWidgetItem *row : selected)
            row->setSelected(true);
    }
    verticalScrollBar()->setValue(scrolledV);
    horizontalScrollBar()->setValue(scrolledH);
    return true;
}

bool kelQListView::inOrder(Qt::SortOrder order) const
{
    const int count = topLevelItemCount();
    const int column = sortColumn();
    const bool ascending = header()->sortIndicatorOrder() == Qt::AscendingOrder;
    // a < b as the sort asks it (our rows' compare without the look-ups of
    // operator< per pair).
    const auto less = [column, ascending](const QTreeWidgetItem *a, const QTreeWidgetItem *b) {
        if (const auto *row = kelq_listRow(a))
            return row->compare(*b, column, ascending) < 0;
        return *a < *b;
    };
    for (int i = 0; i < count; ++i) {
        const QTreeWidgetItem *row = topLevelItem(i);
        // Rows below rows are sorted too: only a flat list is checked.
        if (row->childCount() > 0)
            return false;
        if (i + 1 == count)
            break;
        const QTreeWidgetItem *next = topLevelItem(i + 1);
        if (order == Qt::AscendingOrder ? less(next, row) : less(row, next))
            return false;
    }
    return true;
}

void kelQListView::addRows(const QList<QTreeWidgetItem *> &rows)
{
    const bool sorting = isSortingEnabled();
    if (sorting)
        setSortingEnabled(false);
    addTopLevelItems(rows);
    if (sorting)
        setSortingEnabled(true);
}

int kelQListView::addColumn(const QString &label, int width)
{
    const int column = columnCount();
    setColumnCount(column + 1);
    headerItem()->setText(column, label);
    headerItem()->setTextAlignment(column, Qt::Alignment(columnAlignment(column)) | Qt::AlignVCenter);
    if (width > 0) {
        // A designed width in the font's pixels, and never less than the
        // header text with room for the sort mark.
        setColumnWidth(column, std::max(kelq_fitX(this, width), titleWidth(column)));
    } else if (width == 0) {
        setColumnWidth(column, 0);
    }
    return column;
}

int kelQListView::titleWidth(int column) const
{
    const QString label = headerItem()->text(column);
    if (label.isEmpty())
        return 0;
    const QStyle *st = header()->style();
    const int margin = st->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header());
    const int mark = st->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header());
    return header()->fontMetrics().horizontalAdvance(label) + 3 * margin + mark;
}

void kelQListView::setHeading(int column, const QString &text)
{
    if (column < 0 || column >= columnCount() || headerItem()->text(column) == text)
        return;
    {
        const QSignalBlocker block(model());
        headerItem()->setText(column, text);
    }
    header()->headerDataChanged(Qt::Horizontal, column, column);
    headingChanged(column);
}

void kelQListView::setColumnAlignment(int column, int align)
{
    if (column < 0)
        return;
    if (alignments_.size() <= static_cast<size_t>(column))
        alignments_.resize(static_cast<size_t>(column) + 1, Qt::AlignLeft);
    alignments_[static_cast<size_t>(column)] = align;
    if (column < columnCount())
        headerItem()->setTextAlignment(column, Qt::Alignment(align) | Qt::AlignVCenter);
    viewport()->update();
}

int kelQListView::columnAlignment(int column) const
{
    if (column < 0 || static_cast<size_t>(column) >= alignments_.size())
        return Qt::AlignLeft;
    return alignments_[static_cast<size_t>(column)] & Qt::AlignHorizontal_Mask;
}

void kelQListView::setItemMargin(int margin)
{
    itemMargin_ = margin;
    scheduleDelayedItemsLayout();
}

kelQListViewItem *kelQListView::rowAt(const QModelIndex &index) const
{
    return kelq_listRow(itemFromIndex(index));
}

void kelQListView::setWhatsThis(const QString &key)
{
    kelqApp->setWhatsThis(this, key);
}

void kelQListView::clearLater(std::shared_ptr<void> keep)
{
    // clear() tells the selection first, then resets the model: so here,
    // with the rows taken out between the two without a word of their own.
    selectionModel()->clear();
    QList<QTreeWidgetItem *> rows;
    {
        const QSignalBlocker quiet(model());
        rows = invisibleRootItem()->takeChildren();
    }
    clear();
    if (rows.isEmpty() && !keep)
        return;
    kel_heap_free_later([rows, keep]() mutable {
        qDeleteAll(rows);
        keep.reset();
    });
}

void kelQListView::sortUserdata(kelqUserdataCompare compare, int arg, kelqMakeItem makeItem,
                                kelQListViewItem *current)
{
    const int n_d = topLevelItemCount();
    if (n_d == 0)
        return;
    std::vector<void *> d_v(static_cast<size_t>(n_d), nullptr);
    void *d_highlight = nullptr;
    if (current) {
        d_highlight = current->userdata();
        if (!d_highlight)
            kelq_assert("d_highlight");
    }
    for (int i = 0; i < topLevelItemCount(); ++i) {
        if (!(i < n_d))
            kelq_assert("i < n_d");
        auto *row = dynamic_cast<kelQListViewItem *>(topLevelItem(i));
        if (!row || !row->userdata())
            kelq_assert("d_v[i]");
        d_v[static_cast<size_t>(i)] = row->userdata();
        row->setUserdata(nullptr, nullptr);
    }
    std::qsort(d_v.data(), d_v.size(), sizeof(void *), compare);
    clear();
    kelQListViewItem *highlight = nullptr;
    for (void *d : d_v) {
        kelQListViewItem *made = makeItem(arg, d);
        if (d_highlight && d == d_highlight)
            highlight = made;
    }
    if (highlight) {
        setCurrentItem(highlight);
        scrollToItem(highlight);
    }
}
