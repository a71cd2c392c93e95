// Journal list view and row: comparison, marks, counters, paint rules, grid,
// auto-resize, navigation keys and look-up.
#include "ui/kelq_ov_listview.h"

#include "base/kel_cents.h"
#include "datafiles/ov_buchungen.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

namespace {

const QColor gridColour(200, 200, 200);
const QColor uncheckedBase(255, 254, 225);
const QColor markColour(242, 201, 56);
const QColor importedColour(0, 0, 255);
const QColor negativeColour(255, 0, 0);

int maxConfirmations(int column)
{
    if (column == 0)
        return 2;
    if (column == 3 || column == 8)
        return 3;
    return 1;
}

bool validColumn(int column)
{
    return column >= 0 && column < kelQOVListViewItem::markColumns;
}

// The place of an amount column in a row's kept cents; -1 for others.
int amountSlot(int column)
{
    return column == 1 ? 0 : column == 6 ? 1 : column == 7 ? 2 : -1;
}

int sign(int v)
{
    return (v > 0) - (v < 0);
}

// Where the text occurs first, ignoring case, in the first of the row's
// columns 0..columns-1 that holds it; -1 when none does.
int matchPosition(const QTreeWidgetItem *row, const QString &text, int columns)
{
    for (int c = 0; c < columns; ++c) {
        const int pos = row->text(c).indexOf(text, 0, Qt::CaseInsensitive);
        if (pos >= 0)
            return pos;
    }
    return -1;
}

// The row the toolkit's single-selection list makes current when the
// current row goes: the next shown and enabled row below it among its
// siblings, else the nearest such row above it, else its parent; NULL for
// the only row of the view.
QTreeWidgetItem *successorOf(QTreeWidgetItem &row)
{
    QTreeWidgetItem *parent = row.parent();
    QTreeWidget *view = row.treeWidget();
    const int count = parent ? parent->childCount() : view->topLevelItemCount();
    const int at = parent ? parent->indexOfChild(&row) : view->indexOfTopLevelItem(&row);
    auto sibling = [&](int i) { return parent ? parent->child(i) : view->topLevelItem(i); };
    auto takes = [](const QTreeWidgetItem *r) { return !r->isHidden() && (r->flags() & Qt::ItemIsEnabled); };
    for (int i = at + 1; i < count; ++i)
        if (takes(sibling(i)))
            return sibling(i);
    for (int i = at - 1; i >= 0; --i)
        if (takes(sibling(i)))
            return sibling(i);
    return parent;
}

} // namespace

bool kelq_cellConfirmed(int column, int counter, int accountParts, int balanceWidth)
{
    switch (column) {
    case 0:
        return counter >= 2;
    case 3:
        if (balanceWidth > 0)
            return true;
        [[fallthrough]];
    case 8:
        return counter >= accountParts;
    default:
        return counter >= 1;
    }
}

bool kelq_cellVisible(int column, int counter, int accountParts, int balanceWidth)
{
    switch (column) {
    case 0:
    case 3:
    case 8:
    case 6:
    case 7:
    case 9:
    case 11:
        return kelq_cellConfirmed(column, counter, accountParts, balanceWidth);
    default:
        return true;
    }
}

QString kelq_dateSortKey(const QString &date)
{
    if (date.size() < 5)
        return date;
    return date.right(4) + u'.' + date.mid(3, 2) + u'.' + date.left(2);
}

// ---------------------------------------------------------------------------
// kelQOVListViewItem

kelQOVListViewItem::kelQOVListViewItem(kelQOVListView *view, const std::vector<QString> &texts)
    : kelQListViewItem(Unplaced{}, QColor(), texts, kelqOVRowType)
{
    copyViewSettings(view);
}

kelQOVListViewItem::~kelQOVListViewItem()
{
    kelQOVListView *view = ovView();
    if (!view)
        return;
    // Out of the view while still a row of ours, its rows below it first,
    // so that a column's widest text is looked for again without it. A row
    // taken out before it goes stays counted until the view is emptied.
    qDeleteAll(takeChildren());
    view->rowGone(*this);
    // The toolkit makes the next row current while the going row is still
    // listed, and whoever follows the current row reads the rows around it
    // (the journal copies the row above into its entry line): there they
    // would meet this row, whose derived part, and with it every text made
    // from its data, is already gone. So the going current row hands over
    // only once it is out, unheard until then.
    QTreeWidgetItem *next = view->currentItem() == this ? successorOf(*this) : nullptr;
    if (next) {
        const QSignalBlocker quiet(view->selectionModel());
        view->selectionModel()->clear();
    }
    if (QTreeWidgetItem *above = parent())
        above->removeChild(this);
    else
        view->takeTopLevelItem(view->indexOfTopLevelItem(this));
    if (next)
        view->setCurrentItem(next);
}

kelQOVListView *kelQOVListViewItem::ovView() const
{
    return qobject_cast<kelQOVListView *>(treeWidget());
}

void kelQOVListViewItem::copyViewSettings(kelQListView *parent)
{
    if (auto *ov = qobject_cast<kelQOVListView *>(parent)) {
        rowLines_ = ov->rowLines();
        balanceColumn_ = ov->balanceColumn();
        lastColumn_ = ov->columnCount() - 1;
    }
}

void kelQOVListViewItem::addMark(int column, int position, int length)
{
    if (!validColumn(column))
        return;
    const auto inColumn =
        std::count_if(marks_.begin(), marks_.end(), [column](const ColumnMark &m) { return m.column == column; });
    if (inColumn >= maxMarks)
        return;
    marks_.push_back({column, {position, length}});
    repaint();
}

void kelQOVListViewItem::clearMarks()
{
    // A search clears every row of the list first, most of them unmarked.
    if (marks_.empty())
        return;
    marks_.clear();
    marks_.shrink_to_fit();
    repaint();
}

std::vector<kelQOVListViewItem::Mark> kelQOVListViewItem::marks(int column) const
{
    std::vector<Mark> out;
    for (const ColumnMark &m : marks_)
        if (m.column == column)
            out.push_back(m.mark);
    return out;
}

void kelQOVListViewItem::addConfirm(int column, bool up)
{
    if (!validColumn(column))
        return;
    unsigned char &c = confirm_[static_cast<size_t>(column)];
    c = static_cast<unsigned char>(std::clamp(c + (up ? 1 : -1), 0, maxConfirmations(column)));
    repaint();
}

int kelQOVListViewItem::confirmations(int column) const
{
    return validColumn(column) ? confirm_[static_cast<size_t>(column)] : 0;
}

int kelQOVListViewItem::widthOf(int column) const
{
    const QTreeWidget *view = treeWidget();
    return view && column >= 0 ? view->columnWidth(column) : 0;
}

bool kelQOVListViewItem::isConfirmed(int column) const
{
    if (!treeWidget())
        return false;
    const kelQOVListView *view = ovView();
    return kelq_cellConfirmed(column, confirmations(column), view ? view->accountParts() : 3,
                              widthOf(balanceColumn_));
}

bool kelQOVListViewItem::cellVisible(int column) const
{
    const kelQOVListView *view = ovView();
    return kelq_cellVisible(column, confirmations(column), view ? view->accountParts() : 3,
                            widthOf(balanceColumn_));
}

void kelQOVListViewItem::setData(int column, int role, const QVariant &value)
{
    if (column == 0)
        dateKeyValid_ = false;
    // The running balance changes often and is never a tie-break.
    if (column != balanceColumn_) {
        tieKeyValid_ = false;
        plainTieLength_ = -1;
    } else {
        balanceCents_.reset();
    }
    if (const int slot = amountSlot(column); slot >= 0)
        amountsValid_ &= static_cast<unsigned char>(~(1u << slot));
    kelQListViewItem::setData(column, role, value);
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        if (kelQOVListView *view = ovView())
            view->cellChanged(*this, column);
}

void kelQOVListViewItem::derivedTextsChanged()
{
    dateKeyValid_ = false;
    tieKeyValid_ = false;
    plainTieLength_ = -1;
    amountsValid_ = 0;
    dropSortKey();
    kelQOVListView *view = ovView();
    if (!view)
        return;
    for (int column = 0; column < view->columnCount(); ++column)
        if (textDerived(column))
            view->cellChanged(*this, column);
    emitDataChanged();
}

int64_t kelQOVListViewItem::amountCents(int column) const
{
    const int slot = amountSlot(column);
    if (slot < 0)
        return kel_cents_read(textUtf8(column)).value_or(0);
    if (!(amountsValid_ & (1u << slot))) {
        const std::string t = textUtf8(column);
        amounts_[static_cast<size_t>(slot)] = t.empty() ? 0 : kel_cents_read(t).value_or(0);
        amountsValid_ |= static_cast<unsigned char>(1u << slot);
    }
    return amounts_[static_cast<size_t>(slot)];
}

void kelQOVListViewItem::setBalance(int64_t cents)
{
    if (balanceColumn_ < 0)
        return;
    // Kept beside the row's texts rather than set as one: the toolkit looks
    // a row up in its list for every text set, which after a sort is a
    // search through the rows, and a commit gives many rows a new balance.
    if (QTreeWidgetItem::data(balanceColumn_, Qt::DisplayRole).isValid())
        kelQListViewItem::setData(balanceColumn_, Qt::DisplayRole, QVariant());
    balanceCents_ = cents;
}

QVariant kelQOVListViewItem::data(int column, int role) const
{
    // A heading is the list's own font in bold: it grows with the font
    // size, and the list measures it as it is drawn.
    if (role == Qt::FontRole && heading && treeWidget()) {
        QFont f = treeWidget()->font();
        f.setBold(true);
        return f;
    }
    QVariant v = kelQListViewItem::data(column, role);
    if (role == Qt::ToolTipRole && !v.isValid()) {
        // Asked only when the pointer rests on the cell.
        kelQOVListView *view = ovView();
        if (view && column >= 0 &&
            (column == view->autoResizeColumn() || (view->fitTextWidth(column) > 0 &&
                                                     view->fitTextWidth(column) + view->cellMargin() > view->columnWidth(column)))) {
            const QString t = text(column);
            if (!t.isEmpty() && view->textWidth(*this, column) + view->cellMargin() > view->columnWidth(column))
                return t;
        }
        return v;
    }
    if ((role == Qt::DisplayRole || role == Qt::EditRole) && !v.isValid()) {
        if (column == balanceColumn_ && balanceCents_) {
            char balance[KEL_CENTS_TEXT_MAX];
            return QString::fromLatin1(balance, static_cast<qsizetype>(kel_cents_put(*balanceCents_, balance)));
        }
        QString derived = derivedText(column);
        if (!derived.isEmpty())
            return derived;
    }
    return v;
}

QString kelQOVListViewItem::derivedText(int) const
{
    return QString();
}

QString kelQOVListViewItem::shownText(int column) const
{
    return text(column);
}

int kelQOVListViewItem::measureText(int column, kelqTextWidths &widths) const
{
    return widths.width(text(column));
}

std::string kelQOVListViewItem::textUtf8(int column) const
{
    return text(column).toStdString();
}

bool kelQOVListViewItem::textDerived(int column) const
{
    return !QTreeWidgetItem::data(column, Qt::DisplayRole).isValid() && !(column == balanceColumn_ && balanceCents_);
}

namespace {

char16_t unitOf(QChar c)
{
    return c.unicode();
}
char16_t unitOf(char c)
{
    return static_cast<unsigned char>(c);
}

// A date written "dd.mm.yyyy" as the number yyyymmdd, which orders as
// kelq_dateSortKey does; -1 for any other text. Text: a QString or the
// ASCII bytes of one.
template <class Text> int plainDateNumber(const Text &date)
{
    if (date.size() != 10 || unitOf(date[2]) != u'.' || unitOf(date[5]) != u'.')
        return -1;
    int v = 0;
    for (int i : {6, 7, 8, 9, 3, 4, 0, 1}) {
        const char16_t c = unitOf(date[static_cast<size_t>(i)]);
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + (c - u'0');
    }
    return v;
}

} // namespace

int kelq_plainDateNumber(std::string_view date)
{
    return plainDateNumber(date);
}

void kelQOVListViewItem::makeDateKey() const
{
    if (dateKeyValid_)
        return;
    const QString date = text(0);
    dateNumber_ = plainDateNumber(date);
    // The text key only where the number does not order the date.
    dateKey_ = dateNumber_ < 0 ? kelq_dateSortKey(date) : QString();
    dateKeyValid_ = true;
}

int kelQOVListViewItem::compareDates(const kelQOVListViewItem &other) const
{
    makeDateKey();
    other.makeDateKey();
    if (dateNumber_ >= 0 && other.dateNumber_ >= 0)
        return dateNumber_ < other.dateNumber_ ? -1 : dateNumber_ > other.dateNumber_ ? 1 : 0;
    const QString mine = dateNumber_ < 0 ? dateKey_ : kelq_dateSortKey(text(0));
    const QString theirs = other.dateNumber_ < 0 ? other.dateKey_ : kelq_dateSortKey(other.text(0));
    return sign(mine.compare(theirs));
}

int kelQOVListViewItem::tieColumn() const
{
    // Out of a view, the view's the row was made for; without one there is
    // no last column to keep.
    const QTreeWidget *view = treeWidget();
    return view ? view->columnCount() - 1 : lastColumn_;
}

const QString &kelQOVListViewItem::tieKey() const
{
    if (!tieKeyValid_) {
        const int last = tieColumn();
        tieKey_ = text(std::max(last, 0));
        tieKeyValid_ = last >= 0;
    }
    return tieKey_;
}

bool kelQOVListViewItem::plainDateAndTie(int, std::string_view &, std::string_view &) const
{
    return false;
}

bool kelQOVListViewItem::plainOrder(int &date, std::string_view &tie) const
{
    if (plainTieLength_ == -1) {
        // Asked once per change of the texts, as the keys made from them.
        plainTieLength_ = -2;
        const int last = tieColumn();
        std::string_view text, ascii;
        if (last >= 0 && plainDateAndTie(last, text, ascii) && ascii.size() <= plainTie_.size()) {
            if (const int number = plainDateNumber(text); number >= 0) {
                dateNumber_ = number;
                dateKey_ = QString();
                dateKeyValid_ = true;
                std::copy(ascii.begin(), ascii.end(), plainTie_.begin());
                plainTieLength_ = static_cast<signed char>(ascii.size());
            }
        }
    }
    if (plainTieLength_ < 0)
        return false;
    date = dateNumber_;
    tie = std::string_view(plainTie_.data(), static_cast<size_t>(plainTieLength_));
    return true;
}

kelqColumnSort kelQOVListViewItem::sortKind(int column) const
{
    if (balanceColumn_ >= 0 && column == balanceColumn_)
        return kelqColumnSort::Date;
    const kelQOVListView *view = ovView();
    return view ? view->columnSort(column) : kelqColumnSort::Text;
}

int kelQOVListViewItem::compare(const QTreeWidgetItem &other, int column, bool ascending) const
{
    // The keys are made once per row and text: a sort compares each row
    // many times.
    const kelQOVListViewItem *row = kelq_ovRow(&other);
    const kelqColumnSort kind = sortKind(column);
    if (kind == kelqColumnSort::Figure) {
        // Amounts by their cents, read as the journal adds them up.
        const int64_t mine = amountCents(column);
        const int64_t theirs =
            row ? row->amountCents(column) : kel_cents_read(other.text(column).toStdString()).value_or(0);
        if (mine == theirs)
            return 0;
        return theirs > mine ? -1 : 1;
    }
    if (kind == kelqColumnSort::Date) {
        // Rows that have their date and tie as ASCII text compare without
        // making them: the order is that of the texts.
        int mine = 0, theirs = 0;
        std::string_view myTie, theirTie;
        if (row && plainOrder(mine, myTie) && row->plainOrder(theirs, theirTie))
            return mine != theirs ? (mine < theirs ? -1 : 1) : sign(myTie.compare(theirTie));
        const int byDate = row ? compareDates(*row)
                               : kelq_dateSortKey(text(0)).compare(kelq_dateSortKey(other.text(0)));
        if (byDate != 0)
            return sign(byDate);
        if (row)
            return sign(tieKey().compare(row->tieKey()));
        const QTreeWidget *view = treeWidget();
        const int last = view ? view->columnCount() - 1 : 0;
        return sign(text(last).compare(other.text(last)));
    }
    return kelQListViewItem::compare(other, column, ascending);
}

bool kelQOVListViewItem::orderKey(int column, kelqRowOrder &order) const
{
    const kelqColumnSort kind = sortKind(column);
    if (kind == kelqColumnSort::Figure) {
        order.kind = kelqRowOrder::Major;
        order.major = amountCents(column);
        return true;
    }
    if (kind == kelqColumnSort::Date) {
        order.kind = kelqRowOrder::MajorAndTie;
        int date = 0;
        if (plainOrder(date, order.tieAscii)) {
            order.major = date;
            order.tie = nullptr;
            return true;
        }
        makeDateKey();
        if (dateNumber_ < 0)
            return false;
        order.major = dateNumber_;
        order.tie = &tieKey();
        return true;
    }
    return kelQListViewItem::orderKey(column, order);
}

void kelQOVListViewItem::paintCell(QPainter *p, QStyleOptionViewItem &option, const QModelIndex &index,
                                   const kelqCellPainter &painter) const
{
    const auto *view = qobject_cast<const kelQOVListView *>(treeWidget());
    if (!p || !treeWidget())
        return;
    const int column = index.column();
    QPalette &pal = option.palette;

    const auto *booking = view && view->bookingRows ? static_cast<const ov_xml_buchung *>(userdata()) : nullptr;
    if (booking && booking->IMP)
        imported_ = true;
    auto colourText = [&pal](const QColor &c) {
        pal.setColor(QPalette::WindowText, c);
        pal.setColor(QPalette::Text, c);
    };
    if (imported_)
        colourText(importedColour);
    const bool unchecked = view && view->checkMode() && booking && (!booking->PRF || *booking->PRF == "0");
    if (unchecked) {
        pal.setColor(QPalette::Base, uncheckedBase);
        if (!cellVisible(column)) {
            colourText(uncheckedBase);
            pal.setColor(QPalette::HighlightedText, treeWidget()->palette().color(QPalette::Highlight));
        }
    }
    const bool negative =
        column == balanceColumn_ && (balanceCents_ ? *balanceCents_ < 0 : text(column).toDouble() < 0.0);
    if (negative)
        colourText(negativeColour);
    // Texts the row draws itself (heading, marks) are never hidden.
    const QColor ownPen = negative ? negativeColour : imported_ ? importedColour : QColor(Qt::black);

    const QRect cell = option.rect;
    if (heading) {
        p->save();
        p->fillRect(cell, gridColour);
        QFont f = option.font;
        f.setBold(true);
        p->setFont(f);
        p->setPen(ownPen);
        p->setClipRect(cell);
        p->drawText(cell.adjusted(3, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text(column));
        p->restore();
        return;
    }

    if (unchecked && !(option.state & QStyle::State_Selected))
        p->fillRect(cell, uncheckedBase);
    kelQListViewItem::paintCell(p, option, index, painter);
    if (std::any_of(marks_.begin(), marks_.end(), [column](const ColumnMark &m) { return m.column == column; }))
        paintMarks(p, option, index, painter, ownPen);
    if (rowLines_) {
        p->save();
        p->setPen(gridColour);
        p->drawLine(cell.left(), cell.bottom(), cell.right(), cell.bottom());
        p->restore();
    }
}

void kelQOVListViewItem::paintMarks(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index,
                                    const kelqCellPainter &painter, const QColor &pen) const
{
    const QString whole = text(index.column());
    const QFontMetrics fm(option.font);
    const QRect area = painter.textRect(option, index);
    const Qt::Alignment align = option.displayAlignment;
    const QRect textBox =
        QStyle::alignedRect(option.direction, align, QSize(fm.horizontalAdvance(whole), fm.height()), area);
    p->save();
    p->setClipRect(option.rect);
    p->setFont(option.font);
    for (const ColumnMark &cm : marks_) {
        if (cm.column != index.column())
            continue;
        const Mark &m = cm.mark;
        if (m.position < 0 || m.position >= whole.size() || m.length <= 0)
            continue;
        const QString marked = whole.mid(m.position, m.length);
        const QRect r(textBox.left() + fm.horizontalAdvance(whole.left(m.position)), textBox.top(),
                      fm.horizontalAdvance(marked), fm.height());
        p->fillRect(r, markColour);
        p->setPen(pen);
        p->drawText(r, int(align), marked);
    }
    p->restore();
}

// ---------------------------------------------------------------------------
// kelQOVListView

int kelQOVListView::splitOffset1 = 0;
int kelQOVListView::splitOffset2 = 0;

namespace {

// Each emptying of a view gives it a number no row measured before carries.
std::uint64_t nextFitEpoch()
{
    static std::uint64_t epoch = 0;
    return ++epoch;
}

} // namespace

kelQOVListView::kelQOVListView(QWidget *parent, const char *name)
    : kelQListView(parent, name), fitEpoch_(nextFitEpoch())
{
    header()->setStretchLastSection(false);
    connect(header(), &QHeaderView::sectionCountChanged, this, &kelQOVListView::applyAutoResize);
    // The free width follows every other column.
    connect(header(), &QHeaderView::sectionResized, this, [this](int section, int, int) {
        if (section != autoResize_)
            applyAutoResize();
    });
    // The fitted columns follow the rows: measured as they come (a row
    // taken out and put back, as a sort does, was measured already), and
    // forgotten when the view is emptied.
    connect(model(), &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &parent, int first, int last) {
        if (!fits_.empty())
            measureRows(parent.isValid() ? itemFromIndex(parent) : invisibleRootItem(), first, last);
    });
    connect(model(), &QAbstractItemModel::modelReset, this, &kelQOVListView::measureAll);
    connect(model(), &QAbstractItemModel::headerDataChanged, this, [this] {
        for (const FitColumn &f : fits_)
            applyFit(f);
    });
}

void kelQOVListView::headingChanged(int column)
{
    for (const FitColumn &f : fits_)
        if (f.column == column)
            applyFit(f);
}

kelQOVListView::~kelQOVListView()
{
    // The rows go with the model after this part of the view: nothing of
    // theirs is to be counted any more.
    disconnect(model(), nullptr, this, nullptr);
    fits_.clear();
}

void kelQOVListView::setGrid(bool on, int xOffset)
{
    grid_ = on;
    gridOffset_ = xOffset;
    viewport()->update();
}

void kelQOVListView::setColumnSort(int column, kelqColumnSort kind)
{
    if (column < 0)
        return;
    if (static_cast<size_t>(column) >= columnSorts_.size())
        columnSorts_.resize(static_cast<size_t>(column) + 1, kelqColumnSort::Text);
    columnSorts_[static_cast<size_t>(column)] = kind;
}

kelqColumnSort kelQOVListView::columnSort(int column) const
{
    return column >= 0 && static_cast<size_t>(column) < columnSorts_.size() ? columnSorts_[static_cast<size_t>(column)]
                                                                             : kelqColumnSort::Text;
}

void kelQOVListView::setSplitColumn1(int column)
{
    splitColumn1_ = column;
    viewport()->update();
}

void kelQOVListView::setSplitColumn2(int column)
{
    splitColumn2_ = column;
    viewport()->update();
}

void kelQOVListView::setCheckMode(bool on)
{
    checkMode_ = on;
    viewport()->update();
}

void kelQOVListView::setAccountParts(int parts)
{
    accountParts_ = parts;
    viewport()->update();
}

// ---------------------------------------------------------------------------
// Fitted columns

void kelQOVListView::setFitColumn(int column, int least)
{
    if (column < 0)
        return;
    if (const int slot = fitSlot(column); slot >= 0) {
        fits_[static_cast<size_t>(slot)].least = least;
    } else {
        if (fits_.size() >= maxFitColumns)
            return;
        fits_.push_back({column, least});
    }
    measureAll();
}

void kelQOVListView::setFitColumnMost(int column, int most)
{
    if (const int slot = fitSlot(column); slot >= 0 && fits_[static_cast<size_t>(slot)].most != most) {
        fits_[static_cast<size_t>(slot)].most = most;
        applyFit(fits_[static_cast<size_t>(slot)]);
    }
}

int kelQOVListView::fitTextWidth(int column) const
{
    const int slot = fitSlot(column);
    return slot < 0 ? 0 : fits_[static_cast<size_t>(slot)].widest;
}

int kelQOVListView::fitSlot(int column) const
{
    for (size_t i = 0; i < fits_.size(); ++i)
        if (fits_[i].column == column)
            return static_cast<int>(i);
    return -1;
}

kelqTextWidths &kelQOVListView::textWidths()
{
    if (!textWidths_)
        textWidths_.emplace(font());
    return *textWidths_;
}

int kelQOVListView::textWidth(const kelQOVListViewItem &row, int column)
{
    // A heading is drawn bold; there are few.
    if (row.heading) {
        QFont bold = font();
        bold.setBold(true);
        return static_cast<int>(std::ceil(QFontMetricsF(bold).horizontalAdvance(row.text(column))));
    }
    return row.measureText(column, textWidths());
}

int kelQOVListView::cellMargin() const
{
    return 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 1;
}

void kelQOVListView::measureAll()
{
    fitEpoch_ = nextFitEpoch();
    for (FitColumn &f : fits_) {
        f.widest = 0;
        f.count = 0;
    }
    if (!fits_.empty()) {
        QTreeWidgetItem *root = invisibleRootItem();
        if (root->childCount() > 0)
            measureRows(root, 0, root->childCount() - 1);
    }
    for (const FitColumn &f : fits_)
        applyFit(f);
}

int kelQOVListView::measureAsideFrom = 20000;

void kelQOVListView::measureRows(QTreeWidgetItem *parent, int first, int last)
{
    if (!parent)
        return;
    const std::vector<FitColumn> before = fits_;
    last = std::min(last, parent->childCount() - 1);
    // A long list's rows come at once (a journal's hundred thousand): the
    // plain rows of the second half are measured on a thread of its own,
    // in a measure of the same font of its own, while this one measures
    // the rest. The rows are only read there, each by one thread, and
    // nothing else runs on them meanwhile. A column's widest text and how
    // many rows have it do not depend on the order the rows are counted in.
    std::vector<kelQOVListViewItem *> aside;
    int own = last;
    if (!fits_.empty() && last - first + 1 >= measureAsideFrom && std::thread::hardware_concurrency() > 1) {
        own = first + (last - first + 1) / 2 - 1;
        aside.reserve(static_cast<size_t>(last - own));
        for (int i = own + 1; i <= last; ++i) {
            QTreeWidgetItem *child = parent->child(i);
            kelQOVListViewItem *row = kelq_ovRow(child);
            if (row && !row->heading && child->childCount() == 0 && row->fitEpoch_ != fitEpoch_) {
                aside.push_back(row);
                continue;
            }
            // The few others (headings, rows with rows below) stay here.
            if (row && row->fitEpoch_ != fitEpoch_)
                measureRow(*row);
            if (child->childCount() > 0)
                measureRows(child, 0, child->childCount() - 1);
        }
    }
    std::vector<FitColumn> asideFits = fits_;
    for (FitColumn &f : asideFits)
        f.widest = f.count = 0;
    std::thread helper;
    if (!aside.empty())
        helper = std::thread([this, &aside, &asideFits, font = font()] {
            kelqTextWidths widths(font);
            for (size_t i = 0; i < aside.size(); ++i) {
                kelQOVListViewItem *row = aside[i];
                if (i + kelq_prefetchAhead < aside.size())
                    aside[i + kelq_prefetchAhead]->prefetch();
                row->fitEpoch_ = fitEpoch_;
                for (size_t k = 0; k < asideFits.size(); ++k) {
                    const int w = std::min(row->measureText(asideFits[k].column, widths), 0xffff);
                    row->fitWidths_[k] = static_cast<std::uint16_t>(w);
                    countIn(asideFits[k], w);
                }
            }
        });
    for (int i = first; i <= own; ++i) {
        QTreeWidgetItem *child = parent->child(i);
        if (i + static_cast<int>(kelq_prefetchAhead) <= own)
            kelq_prefetchRow(parent->child(i + static_cast<int>(kelq_prefetchAhead)));
        if (kelQOVListViewItem *row = kelq_ovRow(child); row && row->fitEpoch_ != fitEpoch_)
            measureRow(*row);
        if (child->childCount() > 0)
            measureRows(child, 0, child->childCount() - 1);
    }
    if (helper.joinable()) {
        helper.join();
        measuredCells_ += aside.size() * fits_.size();
        for (size_t k = 0; k < fits_.size(); ++k) {
            if (asideFits[k].widest > fits_[k].widest) {
                fits_[k].widest = asideFits[k].widest;
                fits_[k].count = asideFits[k].count;
            } else if (asideFits[k].widest == fits_[k].widest) {
                fits_[k].count += asideFits[k].count;
            }
        }
    }
    for (size_t k = 0; k < fits_.size(); ++k)
        if (fits_[k].widest != before[k].widest)
            applyFit(fits_[k]);
}

void kelQOVListView::measureRow(kelQOVListViewItem &row)
{
    static_assert(std::tuple_size_v<decltype(row.fitWidths_)> == maxFitColumns);
    row.fitEpoch_ = fitEpoch_;
    for (size_t k = 0; k < fits_.size(); ++k) {
        const int w = std::min(textWidth(row, fits_[k].column), 0xffff);
        ++measuredCells_;
        row.fitWidths_[k] = static_cast<std::uint16_t>(w);
        countIn(fits_[k], w);
    }
}

namespace {

// A part of a list's amounts of one column added up exactly, with the least
// and the most its running sum reaches from 0.
struct AmountRun {
    __int128 sum = 0;
    __int128 least = 0;
    __int128 most = 0;

    void add(int64_t cents)
    {
        sum += cents;
        least = std::min(least, sum);
        most = std::max(most, sum);
    }
};

} // namespace

std::vector<int64_t> kelQOVListView::keepAmounts(std::initializer_list<int> columns)
{
    const std::vector<int> wanted(columns);
    const int count = topLevelItemCount();
    const auto cents = [](QTreeWidgetItem *row, int column) {
        if (const kelQOVListViewItem *item = kelq_ovRow(row))
            return item->amountCents(column);
        const QString text = row->text(column);
        return text.isEmpty() ? int64_t{0} : kel_cents_read(text.toStdString()).value_or(0);
    };
    // Row after row, held at the ends of the range as kel_cents_add holds.
    const auto oneByOne = [&] {
        std::vector<int64_t> sums(wanted.size(), 0);
        for (int i = 0; i < count; ++i) {
            QTreeWidgetItem *row = topLevelItem(i);
            for (size_t k = 0; k < wanted.size(); ++k)
                sums[k] = kel_cents_add(sums[k], cents(row, wanted[k]));
        }
        return sums;
    };
    if (count < std::max(measureAsideFrom, 2) || std::thread::hardware_concurrency() <= 1)
        return oneByOne(); // the amounts made as they are asked for
    // Found here: the list's look-up may sort it first.
    std::vector<QTreeWidgetItem *> rows;
    rows.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        rows.push_back(topLevelItem(i));
    // Each half added up as its amounts are kept, on its own thread.
    const auto keep = [&rows, &wanted, &cents](size_t from, size_t to, std::vector<AmountRun> &runs) {
        runs.assign(wanted.size(), AmountRun{});
        for (size_t i = from; i < to; ++i) {
            if (i + kelq_prefetchAhead < to)
                kelq_prefetchRow(rows[i + kelq_prefetchAhead]);
            for (size_t k = 0; k < wanted.size(); ++k)
                runs[k].add(cents(rows[i], wanted[k]));
        }
    };
    std::vector<AmountRun> first, second;
    std::thread aside(keep, rows.size() / 2, rows.size(), std::ref(second));
    keep(0, rows.size() / 2, first);
    aside.join();
    std::vector<int64_t> sums(wanted.size(), 0);
    for (size_t k = 0; k < wanted.size(); ++k) {
        const AmountRun &a = first[k], &b = second[k];
        // Exact unless the running sum left the range on the way: only then
        // does a sum row by row differ, and it is made so.
        const __int128 low = std::numeric_limits<int64_t>::min(), high = std::numeric_limits<int64_t>::max();
        if (a.least < low || a.most > high || a.sum + b.least < low || a.sum + b.most > high)
            return oneByOne();
        sums[k] = static_cast<int64_t>(a.sum + b.sum);
    }
    return sums;
}

bool kelQOVListView::countIn(FitColumn &f, int width)
{
    if (width > f.widest) {
        f.widest = width;
        f.count = 1;
        return true;
    }
    if (width == f.widest)
        ++f.count;
    return false;
}

bool kelQOVListView::countOut(size_t slot, int width, const kelQOVListViewItem *going)
{
    FitColumn &f = fits_[slot];
    if (width != f.widest || width == 0)
        return false;
    if (--f.count > 0)
        return false;
    recount(slot, going);
    return true;
}

void kelQOVListView::recount(size_t slot, const kelQOVListViewItem *going)
{
    // From the widths the rows keep: no text is made or measured again.
    FitColumn &f = fits_[slot];
    f.widest = 0;
    f.count = 0;
    std::vector<QTreeWidgetItem *> todo{invisibleRootItem()};
    while (!todo.empty()) {
        QTreeWidgetItem *parent = todo.back();
        todo.pop_back();
        for (int i = 0; i < parent->childCount(); ++i) {
            QTreeWidgetItem *child = parent->child(i);
            const kelQOVListViewItem *row = kelq_ovRow(child);
            if (row && row != going && row->fitEpoch_ == fitEpoch_)
                countIn(f, row->fitWidths_[slot]);
            if (child->childCount() > 0)
                todo.push_back(child);
        }
    }
}

void kelQOVListView::cellChanged(kelQOVListViewItem &row, int column)
{
    const int slot = fitSlot(column);
    if (slot < 0 || row.fitEpoch_ != fitEpoch_)
        return;
    FitColumn &f = fits_[static_cast<size_t>(slot)];
    const int old = row.fitWidths_[static_cast<size_t>(slot)];
    const int now = std::min(textWidth(row, column), 0xffff);
    ++measuredCells_;
    if (now == old)
        return;
    row.fitWidths_[static_cast<size_t>(slot)] = static_cast<std::uint16_t>(now);
    // In before out: a widest row that stays widest is not looked for.
    const int widest = f.widest;
    countIn(f, now);
    countOut(static_cast<size_t>(slot), old, nullptr);
    if (f.widest != widest)
        applyFit(f);
}

void kelQOVListView::rowGone(const kelQOVListViewItem &row)
{
    if (row.fitEpoch_ != fitEpoch_)
        return;
    for (size_t k = 0; k < fits_.size(); ++k)
        if (countOut(k, row.fitWidths_[k], &row))
            applyFit(fits_[k]);
}

void kelQOVListView::applyFit(const FitColumn &f)
{
    if (f.column >= columnCount())
        return;
    int want = std::max({f.least, titleWidth(f.column), f.widest > 0 ? f.widest + cellMargin() : 0});
    if (f.most > 0)
        want = std::max(std::min(want, f.most), titleWidth(f.column));
    if (columnWidth(f.column) != want)
        setColumnWidth(f.column, want);
}

void kelQOVListView::selectItem(QTreeWidgetItem *row)
{
    if (!row)
        return;
    setCurrentItem(row);
    scrollToItem(row);
    row->setSelected(true);
}

QTreeWidgetItem *kelQOVListView::colourByMatch(const QString &text, int columns)
{
    QTreeWidgetItem *best = nullptr;
    int smallest = 9999;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = topLevelItem(i);
        const int pos = matchPosition(row, text, columns);
        if (auto *ov = dynamic_cast<kelQOVListViewItem *>(row))
            ov->setRowColor(pos < 0 ? QColor("gray") : QColor());
        if (pos >= 0 && pos < smallest) {
            best = row;
            smallest = pos;
        }
    }
    viewport()->update();
    return best;
}

void kelQOVListView::findItem(const QString &text)
{
    colourByMatch(text, std::min(columnCount(), 2));
}

void kelQOVListView::lookup(const QString &text)
{
    QTreeWidgetItem *previous = currentItem();
    if (QTreeWidgetItem *best = colourByMatch(text, columnCount())) {
        selectItem(best);
        emit currentItemChanged(best, previous);
        return;
    }
    if (topLevelItemCount() > 0)
        scrollToItem(topLevelItem(0));
    clearSelection();
    emit currentItemChanged(nullptr, previous);
}

void kelQOVListView::up()
{
    simulateKey(Qt::Key_Up);
}

void kelQOVListView::down()
{
    simulateKey(Qt::Key_Down);
}

void kelQOVListView::simulateKey(int key)
{
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
    keyPressEvent(&e);
}

void kelQOVListView::setAutoResizeColumn(int column, int minimum)
{
    autoResize_ = column;
    autoResizeMinimum_ = minimum;
    applyAutoResize();
}

void kelQOVListView::applyAutoResize()
{
    if (applyingAutoResize_)
        return;
    applyingAutoResize_ = true;
    QHeaderView *h = header();
    if (appliedAutoResize_ >= 0 && appliedAutoResize_ < h->count() && appliedAutoResize_ != autoResize_)
        h->setSectionResizeMode(appliedAutoResize_, QHeaderView::Interactive);
    appliedAutoResize_ = -1;
    if (autoResize_ >= 0 && autoResize_ < h->count()) {
        int others = 0;
        for (int c = 0; c < h->count(); ++c)
            if (c != autoResize_ && !h->isSectionHidden(c))
                others += h->sectionSize(c);
        if (autoResizeMinimum_ <= 0 || viewport()->width() - others >= autoResizeMinimum_) {
            h->setSectionResizeMode(autoResize_, QHeaderView::Stretch);
        } else {
            h->setSectionResizeMode(autoResize_, QHeaderView::Fixed);
            h->resizeSection(autoResize_, autoResizeMinimum_);
        }
        appliedAutoResize_ = autoResize_;
    }
    applyingAutoResize_ = false;
}

void kelQOVListView::keyPressEvent(QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_Insert:
        emit keyNew();
        break;
    case Qt::Key_Delete:
        emit keyDel();
        break;
    case Qt::Key_Home:
        emit navJump();
        break;
    case Qt::Key_End:
        emit navLeave();
        break;
    default:
        kelQListView::keyPressEvent(e);
        return;
    }
    e->ignore();
}

void kelQOVListView::resizeEvent(QResizeEvent *e)
{
    kelQListView::resizeEvent(e);
    applyAutoResize();
}

void kelQOVListView::changeEvent(QEvent *e)
{
    kelQListView::changeEvent(e);
    if (e->type() == QEvent::FontChange) {
        textWidths_.reset();
        if (!fits_.empty())
            measureAll();
    }
}

void kelQOVListView::paintEvent(QPaintEvent *e)
{
    kelQListView::paintEvent(e);
    if (!grid_)
        return;
    QPainter p(viewport());
    p.setPen(QPen(gridColour, 1, Qt::SolidLine));
    const QHeaderView *h = header();
    const int bottom = height();
    int x = gridOffset_ - h->offset();
    for (int i = 0; i + 1 < columnCount(); ++i) {
        x += h->sectionSize(i);
        p.drawLine(x, 0, x, bottom);
        if (i + 1 == splitColumn1_ || i + 1 == splitColumn2_) {
            p.drawLine(x + splitOffset1, 0, x + splitOffset1, bottom);
            p.drawLine(x + splitOffset2, 0, x + splitOffset2, bottom);
        }
    }
}
