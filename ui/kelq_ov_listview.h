// The list view of every list dialog and of the journal, and its row: grid
// lines, a column that takes the free width, navigation keys reported as
// signals, look-up that greys rows, and the journal's rules (rows compared
// by date and amount, find marks, check-mode counters, imported rows blue,
// unchecked bookings hidden until confirmed, negative balances red, heading
// rows). Not the journal's logic: it sets these flags and counts.
#pragma once

#include "ui/kelq_listview.h"
#include "ui/kelq_text_widths.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class kelQOVListView;

// Check mode, for a booking not yet confirmed. counter: the column's
// confirmations; accountParts: the parts the account columns 3 and 8 show
// (2: type digit and number; 3: with the sub-number); balanceWidth: the
// width of the row's balance column (0 when it has none). Confirmed: column
// 0 after 2; columns 3 and 8 after their parts (column 3 always while a
// balance column is shown); any other column after 1.
bool kelq_cellConfirmed(int column, int counter, int accountParts, int balanceWidth);
// Whether such a cell shows its value: columns 0, 3 and 8 once confirmed,
// 6, 7, 9 and 11 once counted, every other column always.
bool kelq_cellVisible(int column, int counter, int accountParts, int balanceWidth);
// The column-0 date "dd.mm.yyyy" as "yyyy.mm.dd" for ordering; texts
// shorter than 5 characters (the empty one too) stay as they are.
QString kelq_dateSortKey(const QString &date);
// A date "dd.mm.yyyy" in ASCII as the number yyyymmdd, which orders as
// kelq_dateSortKey does; -1 for any other text. A row sorts by it where its
// date is such a text.
int kelq_plainDateNumber(std::string_view date);

// How a list orders its rows by a column: what the column holds, as the
// list that declares its columns says (kelQOVListView::setColumnSort).
enum class kelqColumnSort {
    Text,   // names and codes: the base row's order (German, upper-cased)
    Figure, // numbers and amounts by their value, read as the journal adds
            // amounts up; an empty text or one that is no number counts 0
    Date,   // by the row's column-0 date "dd.mm.yyyy", then by the view's
            // last column (the journal's order of entry)
};

class kelQOVListViewItem : public kelQListViewItem {
public:
    static constexpr int markColumns = 19; // columns 0-18 hold marks and counters
    static constexpr int maxMarks = 64;    // per column

    struct Mark {
        int position; // in characters
        int length;
    };

    // The parents and texts of kelQListViewItem's five constructors. Only
    // the first copies a kelQOVListView parent's row lines and balance
    // column; the others start with row lines off and balance column -1.
    template <class... T>
        requires kelqRowTexts<T...>
    explicit kelQOVListViewItem(kelQListView *parent, const T &...texts)
        : kelQListViewItem(Unplaced{}, QColor(), {QString(texts)...}, kelqOVRowType)
    {
        copyViewSettings(parent);
        placeFirst(parent);
    }
    template <class... T>
        requires kelqRowTexts<T...>
    kelQOVListViewItem(kelQListView *parent, QTreeWidgetItem *after, const T &...texts)
        : kelQListViewItem(Unplaced{}, QColor(), {QString(texts)...}, kelqOVRowType)
    {
        placeAfter(parent, after);
    }
    template <std::same_as<QColor> Colour, class... T>
        requires kelqRowTexts<T...>
    kelQOVListViewItem(kelQListView *parent, const Colour &colour, const T &...texts)
        : kelQListViewItem(Unplaced{}, colour, {QString(texts)...}, kelqOVRowType)
    {
        placeFirst(parent);
    }
    template <class... T>
        requires kelqRowTexts<T...>
    explicit kelQOVListViewItem(QTreeWidgetItem *parent, const T &...texts)
        : kelQListViewItem(Unplaced{}, QColor(), {QString(texts)...}, kelqOVRowType)
    {
        placeChild(parent);
    }
    template <std::same_as<QColor> Colour, class... T>
        requires kelqRowTexts<T...>
    kelQOVListViewItem(QTreeWidgetItem *parent, const Colour &colour, const T &...texts)
        : kelQListViewItem(Unplaced{}, colour, {QString(texts)...}, kelqOVRowType)
    {
        placeChild(parent);
    }

    // A row with any number of texts (text k to column k; null and empty
    // texts leave their columns unset) that copies the view's row lines and
    // balance column like the first constructor but is not placed: the
    // caller adds many at once with kelQListView::addRows.
    kelQOVListViewItem(kelQOVListView *view, const std::vector<QString> &texts);
    // A row that goes while in its view takes its widths out of the view's
    // fitted columns and leaves the view; the current row hands over to the
    // row below it (else above, else its parent) only once it is out.
    ~kelQOVListViewItem() override;

    // A heading row: grey, bold, never selected-looking; set by the journal.
    bool heading = false;

    // Text and selection colour of the row; an invalid colour resets both.
    void setRowColor(const QColor &colour) { setColours(colour, colour); }

    // Adds a find mark (column 0-18, position and length in characters) and
    // repaints; a column keeps at most 64 marks, further ones are ignored.
    void addMark(int column, int position, int length);
    void clearMarks();
    // The column's marks in the order added.
    std::vector<Mark> marks(int column) const;

    // Check mode: one confirmation more (up) or less in a column, kept
    // between 0 and the column's maximum (2 for column 0, 3 for columns 3
    // and 8, 1 otherwise).
    void addConfirm(int column, bool up);
    int confirmations(int column) const;
    // kelq_cellConfirmed with the view's account parts and balance column;
    // false outside a view.
    bool isConfirmed(int column) const;
    // kelq_cellVisible with the view's account parts and balance column.
    bool cellVisible(int column) const;

    bool rowLines() const { return rowLines_; }
    int balanceColumn() const { return balanceColumn_; }
    // Set while painting once the row's booking carries IMP; never cleared.
    bool imported() const { return imported_; }

    // By the column's sort kind in the view (the balance column by date;
    // out of a view every column as text).
    int compare(const QTreeWidgetItem &other, int column, bool ascending) const override;
    // A figure's cents; a plain date as yyyymmdd with the last column as
    // the tie (a date of another form has no number); text as the base row.
    bool orderKey(int column, kelqRowOrder &order) const override;
    kelqColumnSort sortKind(int column) const;
    // The amount of column 1, 6 or 7 in cents, 0 for an empty text or one
    // that is no amount; read once per text.
    int64_t amountCents(int column) const;
    // The running balance the journal shows in the balance column, in
    // cents; none once anything else writes that column. Its text, the
    // cents as kel_cents_put writes them, is made when it is asked for: a
    // journal gives every row a balance, and only some rows are looked at.
    void setBalance(int64_t cents);
    std::optional<int64_t> balanceCents() const { return balanceCents_; }
    void setData(int column, int role, const QVariant &value) override;
    // A column's text (display and edit role) is the one set on the row;
    // a column never set answers derivedText(). A text the view's
    // auto-resize column cuts is its cell's tool tip.
    QVariant data(int column, int role) const override;
    // The column's text as data() gives it, for a pass over many rows: a
    // row that makes its texts from its data may give one it keeps, without
    // a text made for the ask.
    virtual QString shownText(int column) const;
    void paintCell(QPainter *p, QStyleOptionViewItem &option, const QModelIndex &index,
                   const kelqCellPainter &painter) const override;

protected:
    // The text of a column the row was never given: none here. A row that
    // shows its user data answers from it, so that a list of many rows does
    // not keep every text twice; an empty text counts as none.
    virtual QString derivedText(int column) const;
    // The width of the column's text (not a heading's) in the view's
    // widths: the text's width here. A row that makes its texts from its
    // data may measure one without making it, where textDerived() says
    // the text is that one. Both may be asked on a thread other than the
    // view's (a long list is measured in two halves at once), while nothing
    // changes the row: they only read it and what it shows.
    virtual int measureText(int column, kelqTextWidths &widths) const;
    // The column's text in UTF-8, as amounts are read from it. A row that
    // makes its texts from its data may give one without making the text.
    virtual std::string textUtf8(int column) const;
    // Whether data() answers the column's text from derivedText().
    bool textDerived(int column) const;
    // The data the row makes its texts from changed: what the row keeps of
    // those texts (sort keys, amounts, widths) goes, as when a text is set,
    // and its view measures and paints the row again.
    void derivedTextsChanged();
    // The column-0 date and the tie column's text as the ASCII text they
    // show, where the row has them without making its texts (both
    // textDerived()): a sort of many rows orders them by these. The views
    // point into the row's data, valid until it changes. False: none here.
    virtual bool plainDateAndTie(int tieColumn, std::string_view &date, std::string_view &tie) const;

private:
    friend class kelQOVListView;

    // A find mark of one column; a row holds few, in one small list.
    struct ColumnMark {
        int column;
        Mark mark;
    };

    void copyViewSettings(kelQListView *parent);
    kelQOVListView *ovView() const;
    void paintMarks(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index,
                    const kelqCellPainter &painter, const QColor &pen) const;
    int widthOf(int column) const;

    // Orders the column-0 dates as kelq_dateSortKey does, from keys made
    // once per text.
    void makeDateKey() const;
    int compareDates(const kelQOVListViewItem &other) const;
    // The view's last column, the tie-break of the date order; made once
    // per change of a text other than the balance.
    const QString &tieKey() const;
    int tieColumn() const;
    // The plain date as yyyymmdd and the tie text from plainDateAndTie();
    // false when the row has them only as texts.
    bool plainOrder(int &date, std::string_view &tie) const;

    bool rowLines_ = false;
    int balanceColumn_ = -1;
    // The last column of the view the row was made for: the tie-break of
    // the date order before the row is placed.
    int lastColumn_ = -1;
    mutable bool imported_ = false;
    mutable bool dateKeyValid_ = false;
    // yyyymmdd of a plain date, else -1 and the text key.
    mutable int dateNumber_ = -1;
    mutable QString dateKey_;
    mutable bool tieKeyValid_ = false;
    mutable QString tieKey_;
    // The tie text from plainDateAndTie(), kept with its length (-1: not
    // asked since the texts changed, -2: none, or too long to keep here):
    // kept beside the row, a tie costs no text of its own.
    mutable std::array<char, 22> plainTie_{};
    mutable signed char plainTieLength_ = -1;
    // Cents of columns 1, 6 and 7, each read once per text.
    mutable std::array<int64_t, 3> amounts_{};
    mutable unsigned char amountsValid_ = 0;
    std::optional<int64_t> balanceCents_;
    std::vector<ColumnMark> marks_;
    std::array<unsigned char, markColumns> confirm_{};
    // The widths of the row's texts in its view's fitted columns, valid
    // while fitEpoch_ is the view's (the view measured the row since it
    // was last emptied).
    std::uint64_t fitEpoch_ = 0;
    std::array<std::uint16_t, 8> fitWidths_{};
};

// The row as a kelQOVListViewItem, or NULL.
inline kelQOVListViewItem *kelq_ovRow(QTreeWidgetItem *row)
{
    return row && row->type() == kelqOVRowType ? static_cast<kelQOVListViewItem *>(row) : nullptr;
}
inline const kelQOVListViewItem *kelq_ovRow(const QTreeWidgetItem *row)
{
    return kelq_ovRow(const_cast<QTreeWidgetItem *>(row));
}

class kelQOVListView : public kelQListView {
    Q_OBJECT
public:
    explicit kelQOVListView(QWidget *parent = nullptr, const char *name = nullptr);

    // The rows' user data are booking records (ov_xml_buchung); the journal
    // sets it. Only then do rows read IMP and PRF.
    bool bookingRows = false;
    // Distances of the two extra grid lines from a split column's left edge;
    // the journal sets them to the ends of its account sub-fields.
    static int splitOffset1;
    static int splitOffset2;

    // Light-grey vertical lines after every column but the last, shifted by
    // xOffset pixels.
    void setGrid(bool on, int xOffset);
    bool grid() const { return grid_; }
    int gridOffset() const { return gridOffset_; }
    // Copied into rows made later by kelQOVListViewItem's first constructor.
    void setRowLines(bool on) { rowLines_ = on; }
    bool rowLines() const { return rowLines_; }
    void setBalanceColumn(int column) { balanceColumn_ = column; }
    int balanceColumn() const { return balanceColumn_; }
    // What the column holds, for sorting by it; every column is text until
    // its list says otherwise where it declares its columns.
    void setColumnSort(int column, kelqColumnSort kind);
    kelqColumnSort columnSort(int column) const;
    // Columns whose left edge gets two more grid lines, at splitOffset1 and
    // splitOffset2.
    void setSplitColumn1(int column);
    void setSplitColumn2(int column);
    void setCheckMode(bool on);
    bool checkMode() const { return checkMode_; }
    // The parts the account columns 3 and 8 show, which check mode counts
    // before it takes the column as confirmed: 2 (type digit and number)
    // or 3 (with the sub-number). 3 until set.
    void setAccountParts(int parts);
    int accountParts() const { return accountParts_; }

    static constexpr int maxFitColumns = 8;
    // A column as wide as the widest text its rows show, and never
    // narrower than least pixels nor than its title with the sort mark.
    // Rows are measured as they come into the view and as a text of theirs
    // changes; the column gives the room back when its widest row changes
    // or goes. Measured are the view's own rows (kelQOVListViewItem), in
    // the view's font. At most maxFitColumns columns.
    void setFitColumn(int column, int least);
    // At most this many pixels for a fitted column (0: no bound, its
    // title's width at least): where the screen is too narrow for its
    // widest text, it ends in "…" and is its cell's tool tip.
    void setFitColumnMost(int column, int most);
    // The width the column's widest text needs, 0 when it is no fitted
    // column or shows no text.
    int fitTextWidth(int column) const;
    // How many cells the fitted columns measured so far: each fitted
    // column once for a row that comes, once for a text that changes.
    // A sort, or a row that goes, measures nothing.
    std::uint64_t measuredCells() const { return measuredCells_; }
    // From how many rows at once the second half of the rows that come is
    // measured on a thread of its own (lowered by tests).
    static int measureAsideFrom;
    // Has the rows keep their amounts of these columns (amountCents) where
    // they keep none yet, in a list of measureAsideFrom rows and more the
    // second half on a thread of its own: adding up a long list reads every
    // row's text or record once, most of the time the sum takes. Gives each
    // column's sum over the list's rows, added one after the other with
    // kel_cents_add (a row of another kind by its text).
    std::vector<int64_t> keepAmounts(std::initializer_list<int> columns);
    // What a cell needs beside its text: the style's margin on each side
    // and the pixel of the grid line.
    int cellMargin() const;

    // Makes the row current, scrolls to it and selects it; NULL does nothing.
    void selectItem(QTreeWidgetItem *row);
    // Rows holding the text in column 0 or 1 (ignoring case; an empty text
    // matches all) get their colour reset, the others turn grey.
    void findItem(const QString &text);

    ~kelQOVListView() override;

public slots:
    void up();
    void down();
    // Hands a plain key press (no text, no modifier) to the view's own key
    // handling.
    void simulateKey(int key);
    // The column that takes the width the others leave (-1: none), but
    // never less than minimum pixels: then the list scrolls sideways. A
    // text it cannot show whole ends in "…" and is its cell's tool tip.
    void setAutoResizeColumn(int column, int minimum = 0);
    int autoResizeColumn() const { return autoResize_; }
    // Greys the rows that do not hold the text in any column (ignoring case)
    // and makes current the row holding it furthest left (the earlier row on
    // a tie); emits currentItemChanged() with it, or with NULL and no
    // selection when no row holds it.
    void lookup(const QString &text);

signals:
    void navLeave();
    void navJump();
    void keyDel();
    void keyNew();

protected:
    // Insert, Delete, Home and End emit keyNew(), keyDel(), navJump() and
    // navLeave() and go on to the parent; the view does not move.
    void keyPressEvent(QKeyEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;
    // A fitted column is never narrower than its heading.
    void headingChanged(int column) override;

private:
    friend class kelQOVListViewItem;

    // A fitted column: its widest text and how many of the measured rows
    // have a text that wide.
    struct FitColumn {
        int column;
        int least;
        int widest = 0;
        int count = 0;
        int most = 0;
    };

    QTreeWidgetItem *colourByMatch(const QString &text, int columns);
    void applyAutoResize();

    int fitSlot(int column) const;
    // Forgets every measure and measures the rows the view holds.
    void measureAll();
    void measureRows(QTreeWidgetItem *parent, int first, int last);
    void measureRow(kelQOVListViewItem &row);
    // A row's text changed, or the row goes.
    void cellChanged(kelQOVListViewItem &row, int column);
    void rowGone(const kelQOVListViewItem &row);
    // One row's text of this width counted in or out.
    static bool countIn(FitColumn &f, int width);
    bool countOut(size_t slot, int width, const kelQOVListViewItem *going);
    // The widest text again from the rows' kept widths.
    void recount(size_t slot, const kelQOVListViewItem *going);
    void applyFit(const FitColumn &f);
    // The widths of texts on a line in the view's font.
    kelqTextWidths &textWidths();
    int textWidth(const kelQOVListViewItem &row, int column);

    int autoResize_ = -1;
    int autoResizeMinimum_ = 0;
    int appliedAutoResize_ = -1;
    bool applyingAutoResize_ = false;
    int accountParts_ = 3;
    std::vector<FitColumn> fits_;
    // Rows measured since the view was last emptied carry this number.
    std::uint64_t fitEpoch_ = 0;
    std::optional<kelqTextWidths> textWidths_;
    std::uint64_t measuredCells_ = 0;
    bool grid_ = false;
    bool rowLines_ = false;
    int gridOffset_ = 0;
    int balanceColumn_ = -1;
    std::vector<kelqColumnSort> columnSorts_;
    int splitColumn1_ = -1;
    int splitColumn2_ = -1;
    bool checkMode_ = false;
};
