// The booking journal: the one modeless window of the program, in which the
// bookings of the current period are typed into an entry line of 19 fields,
// checked, committed one row at a time into "buchungen.xml", listed one
// journal at a time and totalled. One class over several source files:
// kelq_ov_buchungen.cpp (window, menus, keys), _load (start, views, chooser,
// closing), _entry (entry line), _save (saving and committing), _keys (row
// commands) and one file per later area (totals, discounts, deleting,
// standard texts, new accounts, sorting, search, printing, check-mode F7).
// The rules without widgets live in journal/ov_journal_*.h.
#pragma once

#include "base/kel_heap.h"
#include "base/kel_slab.h"
#include "datafiles/ov_buchungen.h"
#include "journal/ov_journal_chooser.h"
#include "journal/ov_journal_entry.h"
#include "journal/ov_journal_find.h"
#include "journal/ov_journal_line.h"
#include "journal/ov_journal_print.h"
#include "journal/ov_journal_rows.h"
#include "journal/ov_journal_saved.h"
#include "ui/kelq_dialog.h"

#include <QPixmap>
#include <QPointer>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QCloseEvent;
class QDir;
class QFrame;
class QKeyEvent;
class QGroupBox;
class QLabel;
class QMenu;
class QMenuBar;
class QPainter;
class QPrinter;
class QShortcut;
class QTimer;
class QTreeWidgetItem;
class kelQComboBox;
class kelQOVComboBox;
class kelQOVLineEdit;
class kelQOVListView;
class kelQOVListViewItem;
class kelQPushButton;
class kelqOV;
class kelqOVKonten;
class ovJournalLookups;

class kelqOVBuchungen : public kelQDialog {
    Q_OBJECT
public:
    // The journal of the period (monthTo 0 for a one-month period) of
    // company fkn; mode non-zero: check mode. A top-level window with the
    // main window as parent, not modal, fixed 990 x 610; init() runs from
    // the event loop.
    kelqOVBuchungen(kelqOV *mainWindow, int fkn, int monthFrom, int monthTo, int year, int mode);
    // From how many bookings of a file the "Alle" views make their keys
    // and sort them on two cores (lowered by tests).
    static size_t alleTwoFrom;
    ~kelqOVBuchungen() override;

    bool isOk() const { return ok_; }
    // The chooser text of the open journal; null while none was opened.
    const QString &journalText() const { return journal_; }
    int checkMode() const { return checkMode_; }

    // Read access for tests and for the window's own later parts.
    kelQOVListView *list() const { return list_; }
    QWidget *entryField(int index) const { return entryFields_[static_cast<size_t>(index)]; }
    kelQOVLineEdit *lineField(int index) const;
    kelQOVComboBox *textBox() const { return textBox_; }
    kelQOVLineEdit *textEdit() const { return textEdit_; }
    QLabel *markLabel(int index) const { return markLabels_[static_cast<size_t>(index)]; }
    QLabel *headLabel(int index) const { return headLabels_[static_cast<size_t>(index)]; }
    QLabel *infoLabel() const { return infoLabel_; }
    QLabel *countLabel() const { return countLabel_; }
    QLabel *uncheckedLabel() const { return uncheckedLabel_; }
    QLabel *totalLabel(int index) const { return totalLabels_[static_cast<size_t>(index)]; }
    kelQComboBox *journalBox() const { return journalBox_; }
    kelQOVLineEdit *journalFind() const { return journalFind_; }
    kelQPushButton *gegenButton() const { return gegenButton_; }
    QMenuBar *menuBar() const { return menuBar_; }
    QMenu *sortMenu() const { return menuSort_; }
    QAction *sortMenuAction() const { return sortMenuAction_; }
    QAction *textvorschlaegeAction() const { return textvorschlaegeAction_; }
    QAction *sortAction(int position) const { return sortActions_[static_cast<size_t>(position)]; }
    QAction *contextAction(int position) const { return contextActions_[static_cast<size_t>(position)]; }
    // The bookings document of the period; NULL while none is loaded.
    const ov_xml_buchungen *document() const { return buchungen_.get(); }
    // The entry line: what its fields hold, the values it gave the rows.
    const ovJournalLine &line() const { return line_; }
    // The 17 field settings (EID "1" to "17").
    const kel_xml2_list<ov_xml_einstellung> &settings() const { return einstellungen_->EINSTELLUNGEN_LIST; }
    bool isReadOnly() const { return readOnly_; }
    bool isModified() const { return modified_; }
    // The booking a row carries (the document's own, or one the row owns
    // that the document no longer holds), NULL for the entry row and
    // heading rows.
    static ov_xml_buchung *rowRecord(QTreeWidgetItem *row);

    // ---- Loading and views
    int loadBuchungen(const char *file, const char *journal);
    int loadAlleBuchungen();
    int loadAlleBuchungenJahr();
    void setupEntryLine();
    void updateFieldLabels();
    // Journal kinds of a chooser text (NULL: the journal shown).
    bool isKontoJournal(const QString *journal = nullptr) const;
    bool isPersonenJournal(const QString *journal = nullptr) const;
    bool isUmbuchungen(const QString *journal = nullptr) const;
    bool isKontoJournalRow(QTreeWidgetItem *row) const;
    bool hasSeq(QTreeWidgetItem *row) const { return isKontoJournalRow(row); }
    void showKontoInfo();

    // ---- Entry line
    int checkInput(QWidget *field);
    // Whether the action of the key that asked for the check (Return, F3,
    // F5, F7) goes on: the check of the field, or of the whole line (NULL).
    bool keyGoesOn(QWidget *field);
    void updateItem(QWidget *field);
    void formatField(QWidget *field);
    bool isFieldEditable(QWidget *field) const;
    // Tab position 0-18 (the text box and its editor: 18); 19 for any other
    // widget.
    int fieldIndex(const QObject *widget) const;
    QLabel *fieldLabel(const QObject *widget) const;
    static QString stripBlanks(const QString &text);

    // ---- Rows, totals and saving
    // Stores the current row; true when it was written.
    bool commit(bool force);
    int nextSeq(const char *journal) const;
    int skontoBuchungen();
    bool checkComplete();
    void onTotal();
    // The opening balance of an account's journal in cents (0 elsewhere).
    int64_t computeAB();
    void updateSaldo();
    // The period's SOLL_TOTAL and HABEN_TOTAL of "buchungen.xml" in cents
    // (0 without the file); 1 when the file does not read.
    int computeTotal(int64_t *soll, int64_t *haben);
    // Whether the bookings file is the one this window last read or wrote
    // and nothing changed in memory since: the document then stands for it.
    bool documentIsTheFile() const;
    void backupBuchungen();
    // What closing asks first: every row complete, the discount bookings
    // booked, the document saved and the file copied into the backups;
    // false, with the failure shown as where's, when the window is to stay.
    bool saveForClose(const char *where);
    // Whether the entry line holds anything typed beyond what the program
    // put into it when its row became current (fields duplicated from the
    // row above, check mode's kept fields, the journal's own account): the
    // new row, or in check mode the booking being typed again.
    bool lineTyped() const;
    // The first step of closing: a typed line is stored or dropped as the
    // user answers; false when the window is to stay ("Abbrechen", the box
    // closed, or a store the line's checks or the write refused).
    bool settleTypedRow();
    // Stores the line's row as Return in the text does, with the field at
    // field (-1: none) taken as it stands: the line's checks, then the
    // commit. True when the row was written.
    bool storeLine(int field);
    // The one sentence of a save on closing that failed (where: the
    // failing step's location, for a fault of the program's own).
    void tellCloseSaveFailed(const char *where);
    // The view after a write of the document: the chooser's journals, the
    // row's place, balances, counts and the period's totals.
    void refreshAfterWrite(QTreeWidgetItem *row);
    // The refresh a save for closing left out, for a window that stays.
    void refreshStaleView();

    // ---- Moving and keys
    void moveCurrent(int n);
    void movePage(int how);
    void switchSH();
    void removeEmptyItem();

    // ---- Printing: the listed journal with page headers and totals on a
    // painter begun on the printer; new pages on the printer itself.
    void printJournal(QPainter *painter, QPrinter *printer);
    // What is printed, with the rows it is made from in printed.
    ovJournalPrintSheet printSheet(std::vector<QTreeWidgetItem *> &printed);

    // The marks of the marker labels.
    enum class Mark { None, Skip, Dup };
    Mark markOf(int index) const { return marks_[static_cast<size_t>(index)]; }

protected:
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    // A new font measures the columns anew: the window fits them again.
    void changeEvent(QEvent *e) override;

private slots:
    void init();
    void complete();
    void onJump();
    void onDup();
    void setJumpFlag(bool on);
    void setDupFlag(bool on);
    void onReturnPressed();
    void onGegenPressed();
    void onFocusOut();
    void onFocusIn();
    void onTextFocusIn();
    void onTextFocusOut();
    void setJournal(int index);
    void setColumnText();
    void enableGegen();

public slots:
    int syncXMLData(kelQOVListViewItem *row, bool counter = true);

private slots:
    void onChange();
    void onCurrentChanged(QTreeWidgetItem *row);
    void onPressed(QTreeWidgetItem *row, int column);
    void onKeyPressed(int id);
    void onJumpLeft();
    void onSHChanged(const QString &text);
    void duplicate(QWidget *field, QTreeWidgetItem *source, int index);
    void onGegenBuchung();
    void onDeleteBuchung();
    void onInsertBuchung();
    void onDupBuchung();
    void onContextMenu(const QPoint &pos);
    void onInsertStandardText();
    void onOpenStdText();
    void onCloseStdText(int id);
    void onSteuerChanged();
    void onKontenChanged();
    void onTextvorschlaege();
    void onTextChanged(const QString &text);
    void onSelectionChanged(int index);
    void drucken();
    void onHeaderReleased(int column);
    void onMenuSort(int column);
    void onTagesUmsatz();
    void onFindOpen();
    void onFindClose();
    void onFindTextChanged(const QString &text);
    void onFindPrev();
    void onFindNext();
    int buchungKontoNew(kelQOVLineEdit *typeField, kelQOVLineEdit *numberField);
    void loadJournal();
    // The chooser's entries from chooserTally_, the current one kept.
    void fillJournalBox(const QStringList &entries);
    void onFindJournal(const QString &text);
    void onFindJournalEnter();
    void onKVZFocusIn();
    void onKTOFocusIn();
    void onMoveUp();
    void onMoveDown();
    void prfAccept();

private:
    // ---- construction (kelq_ov_buchungen.cpp)
    void buildPixmaps();
    void buildMenus();
    void buildRows();
    void buildEntryLine(QWidget *rowWidget);
    void buildLowerPanel();
    void buildLegend();
    void buildShortcuts();
    void buildContextMenu();
    // The balance column's designed width in an account's journal.
    static constexpr int balanceWidth = 90;
    // The least the text column keeps, in average characters, where the
    // other columns take the list's width: the Beleg gives way next.
    static constexpr int textColumnLeast = 5;
    // What the window grows for, as far as the screen lets it, so that a
    // booking text shows whole, in average characters.
    static constexpr int textColumnWant = 40;
    // The balance column as wide as the widest of these balances' texts, at
    // least balanceWidth; the text column gives way.
    void fitBalanceColumn(int64_t least, int64_t most);
    // The least width of the text column: textColumnLeast average
    // characters, "…" and the cell's margins.
    int textColumnLeastWidth() const;
    // The entry line's text field takes the width the other fields leave;
    // the headings above the fields follow their widths.
    void layoutEntryText();
    // Fits the columns within the screen (ov_journalFitColumns): the
    // window as wide as the list's columns, the text's wanted width and the
    // entry line need, up to the screen's width, never narrower than it
    // is; where the screen is too narrow the text, then the Beleg give way.
    void fitWidthToColumns();
    void wireEntryLine();
    // One window shortcut per key; the key calls onKeyPressed(id).
    void addShortcut(const QKeySequence &key, int id);

    // What Return in field idx does; true when it stored the row.
    bool returnIn(int idx);
    // ---- helpers (kelq_ov_buchungen_load.cpp and the others)
    // Ends the window after a failure at start or while opening a view:
    // hidden, closed() emitted once, nothing saved.
    void rejectWindow();
    // The opening of the chooser's current entry shared by init() and
    // setJournal() (steps 5 to 15 of a journal change); false when the
    // window was rejected.
    bool openChosen();
    bool openJournal();
    void makeEditable(bool editable);
    void setAllFieldsReadOnly(bool readOnly);
    void setFieldReadOnly(int index, bool readOnly);
    void emptyAllFields();
    void focusFirstEditable();
    void preselectUnchecked();
    void blockListSignals(bool block);
    void resetSortMenu();
    // ---- the find bar (kelq_ov_buchungen_find.cpp)
    void buildFind();
    void clearFindMarks();
    // Searches on a step; once done, marks and counts the hits.
    void findStep();
    // Ctrl+Up (-1) and Ctrl+Down (1).
    void moveRow(int direction);
    QString periodDir() const;
    QString bookingsPath() const;
    const char *dataKey() const;
    bool module(int id) const;
    bool periodFinal() const;
    bool showsNichtEditierbar() const;
    QString chooserText() const;
    // A row of texts (the entry row, a heading), not yet placed.
    kelQOVListViewItem *makeRow(const ovJournalRow &texts, bool heading = false);
    kelQOVListViewItem *makeEntryRow();
    // The row of a booking of the document, built as a journal's rows are
    // (its texts made from the booking), not yet placed.
    kelQOVListViewItem *makeBookingRow(ov_xml_buchung *record, const kel_xml2_str &partnerStkz2);
    // Gives a row its booking; the row frees it.
    static void attachRecord(kelQOVListViewItem *row, ov_xml_buchung *record);
    // The rows of the bookings file in dir for an "Alle" view (where: the
    // loader, for the error); 1 when the file does not read.
    int appendAlleRows(const QDir &dir, const char *where, bool year, QStringList &headTexts, QStringList &headKeys,
                       QList<QTreeWidgetItem *> &rows);
    void showAlleRows(QList<QTreeWidgetItem *> &rows);
    // Rows made for the list and not yet in it, in the order sortRows gives
    // them by column (ascending).
    void presortRows(QList<QTreeWidgetItem *> &rows, int column);
    // Sorts by column (13 by date, 14 by key) and puts the entry row last;
    // sorting is off afterwards, so edited rows keep their places.
    void sortRows(int column, bool ascending = true);
    // Moves one row whose keys changed to its place in the journal's order
    // (the other rows in that order already, the entry row last): a binary
    // search, where sortRows would compare every row many times. Its place
    // among equal rows is after them, as a stable sort puts a row that
    // stood last. Nothing while the user's sort holds the list.
    void placeRow(QTreeWidgetItem *row);
    int journalSortColumn() const;
    QTreeWidgetItem *entryRow() const;
    bool isEntryRow(QTreeWidgetItem *row) const;
    QTreeWidgetItem *rowAbove(QTreeWidgetItem *row) const;
    QTreeWidgetItem *rowBelow(QTreeWidgetItem *row) const;
    // Both rows show the same date (a booking moves only within its day).
    bool sameDate(QTreeWidgetItem *a, QTreeWidgetItem *b) const;
    // The row's texts as the list shows them; with columns, only those of
    // the columns whose bit is set (kelq_journalRowText).
    ovJournalRow rowTexts(QTreeWidgetItem *row, unsigned columns = ~0u) const;
    // What entry field index holds (the line's), and a text put into it.
    const QString &fieldText(int index) const { return line_.field(index); }
    void setFieldText(int index, const QString &text);
    // The line follows the list's current row.
    void followCurrentRow();
    // Carries a field's change of a stored booking's row into the booking
    // and its counter-booking, with the fields held back before; holds it
    // back instead while the line fails a check the stored booking passes.
    void carryEdit(QTreeWidgetItem *row, int field);
    void carryField(QTreeWidgetItem *row, int field);
    // Before a stored booking of an account's journal is committed: its
    // counter-booking takes the row's changes that no left field carried
    // (Return in the text, check mode, edits held back).
    void carryToPartner(QTreeWidgetItem *row);
    // Shows the row with held-back edits as stored again, unless it is now.
    void dropPendingEdits(QTreeWidgetItem *now);
    // The rows that show these bookings make their texts anew: the
    // bookings changed in place.
    void refreshRows(const std::vector<const ov_xml_buchung *> &records);
    // The stored booking with the BID of rec; NULL when none.
    ov_xml_buchung *storedBooking(const ov_xml_buchung &rec) const;
    ov_xml_buchung *storedByBid(const kel_xml2_str &bid) const;
    void setMark(int index, Mark mark);
    void applyFlag(int index, bool jump, bool on);
    int focusedField() const;
    void focusField(int index);
    int columnWidthOf(int column) const;
    void updateCounts();
    const ovJournalLookups &lookups() const { return *lookups_; }
    // Text of "Skonto nur bei ..." and the other field errors.
    void fieldError(int index, const char *message);
    // -1 for the liability account whose journal is shown, else +1.
    int accountSign() const;
    // The running balance from ab, as updateSaldo writes it; onTotal hands
    // over the opening balance it has, so that an unreadable earlier period
    // is reported once.
    void writeSaldo(int sign, int64_t ab);
    // Its pass over the rows in their order. With checkOrder, false where it
    // meets a row out of date order or the entry row before the last (the
    // rows before it may have their balances already).
    bool writeBalances(int sign, int64_t ab, bool checkOrder);
    // Shows totalTexts_ in the panel: every figure whole, its cell grown
    // where it needs more room; elided at the left ("…", the figure in the
    // tool tip) only where the panel has no more room.
    void placeTotals();
    // Line 4 ("Gesamt") from the document just written.
    void showPeriodTotals();
    // Notes size and time of "buchungen.xml" as the document now read or
    // written stands in it, so that computeTotal can answer from memory.
    void rememberFileStamp();

    // A key pressed in the open list of text suggestions; true when it was
    // handled here (typing goes on in the field).
    bool suggestionKey(QKeyEvent *k);

    // The wait cursor for the scope.
    struct WaitCursor {
        WaitCursor();
        ~WaitCursor();
        WaitCursor(const WaitCursor &) = delete;
        WaitCursor &operator=(const WaitCursor &) = delete;
    };

    // ---- state
    // While the window lives, the buffers its views take and free (sort
    // entries, indexes, row lists: megabytes each at a hundred thousand
    // bookings) are kept in the heap, not mapped and cleared at every
    // change of view. The memory goes back once the window's rows are freed
    // (kel_heap_free_later). First, so that it outlives every member.
    kel_heap_hold heapHold_{kel_heap_hold::at_end::keep};
    kelqOV *mainWindow_;
    kelqOVKonten *kontenObj_;
    std::unique_ptr<ovJournalLookups> lookups_;
    int fkn_, monthFrom_, monthTo_, year_;
    int checkMode_;
    bool ok_ = false;
    std::unique_ptr<ov_xml_buchungen> buchungen_;
    // The next running number of buchungen_: kept by the writer, taken up
    // by nextSeq() for bookings appended meanwhile.
    mutable ovJournalSeqKeep seqKeep_;
    // The memory of the file's deciphered text, from its read until the
    // first view's rows and their copies have taken what they need of it.
    kel_spare_blocks warm_;
    std::unique_ptr<ov_xml_buchungen> einstellungen_;
    QString journal_;
    bool readOnly_ = false;
    bool modified_ = false;
    int sortColumn_ = 13;
    bool sortDescending_ = false;
    int64_t cachedAB_ = 0;
    // Size and modification time of "buchungen.xml" when the window last
    // read or wrote it; none while unknown.
    std::optional<std::pair<std::uintmax_t, std::int64_t>> fileStamp_;
    // What "buchungen.xml" holds as the window last read or wrote it: a
    // save of nothing new into it writes nothing.
    ovJournalSavedFile saved_;
    // "Kein Skontokonto ..." was shown.
    bool skontoKontoWarned_ = false;
    // The cash-discount pairs the journal's check refused were named once.
    bool skontoRefusedWarned_ = false;
    std::optional<std::string> lastBID_;
    // A new account's form ran and the account is still missing: the
    // number field has the focus and the check stops there once.
    bool kontoNewRefocus_ = false;
    bool rejected_ = false;
    bool closedSent_ = false;
    // complete() saved and copied the document and is closing the window.
    bool savedForClose_ = false;
    // saveForClose() is saving: the writes leave the view as it stands
    // (viewStale_) until the window stays after all.
    bool closingSave_ = false;
    bool viewStale_ = false;
    // The chooser's bookings part, counted over buchungen_ when the chooser
    // was filled and brought up to date by each write since.
    ovJournalChooserTally chooserTally_;
    // Stored bookings an edit changed in the document itself since the last
    // write: that write tells the chooser of them.
    std::vector<std::string> carriedBids_;
    void noteCarried(const ov_xml_buchung *stored, const ov_xml_buchung *partner);
    // The bookings at leftBehind of old, left out of the file written: a
    // row that still shows one takes it, the others go with old.
    void keepLeftBehind(ov_xml_buchungen &old, const std::vector<size_t> &leftBehind);
    // The find bar's search, its text, and the change of the list's rows
    // and texts it began on (listGeneration_ counts them).
    std::unique_ptr<ovJournalFind> find_;
    QTimer *findTimer_ = nullptr;
    QString findText_;
    // findText_'s search runs and is not shown yet; otherwise the steps
    // make the rows' texts ahead of the next search.
    bool findPending_ = false;
    unsigned findGeneration_ = 0;
    unsigned listGeneration_ = 0;
    // The chooser's list is open for the search field's look-up.
    bool findPopup_ = false;
    // Length of the text typed before the suggestion's selected rest.
    int suggestTyped_ = 0;
    std::array<Mark, OVJ_FIELDS> marks_{};
    // The entry line's values: the widgets show them and hand it what is
    // typed.
    ovJournalLine line_;

    // ---- widgets
    std::array<QWidget *, OVJ_FIELDS + 1> entryFields_{};
    std::array<kelQOVLineEdit *, OVJ_FIELDS - 1> lineFields_{};
    kelQOVComboBox *textBox_ = nullptr;
    kelQOVLineEdit *textEdit_ = nullptr;
    std::array<QLabel *, OVJ_FIELDS> markLabels_{};
    std::array<QLabel *, 11> headLabels_{};
    kelQOVListView *list_ = nullptr;
    kelQComboBox *journalBox_ = nullptr;
    kelQOVLineEdit *journalFind_ = nullptr;
    QLabel *infoCaption_ = nullptr;
    QLabel *infoLabel_ = nullptr;
    kelQPushButton *findButton_ = nullptr;
    kelQPushButton *findPrev_ = nullptr;
    kelQPushButton *findNext_ = nullptr;
    kelQOVLineEdit *findEdit_ = nullptr;
    kelQPushButton *findDone_ = nullptr;
    QLabel *findHits_ = nullptr;
    kelQPushButton *gegenButton_ = nullptr;
    std::array<QLabel *, 10> totalLabels_{};
    // The ten figures as computed (the labels may show them elided).
    std::array<QString, 10> totalTexts_{};
    // Where the panel's figures may stand (pixels in the totals box).
    struct TotalsPlace {
        QLabel *ab = nullptr, *eb = nullptr, *gesamt = nullptr;
        // Samples, texts and the counter-booking button left of the figures.
        std::vector<QWidget *> legend;
        QWidget *box = nullptr, *countBox = nullptr;
        int sollRight = 0, habenRight = 0, width = 0, saldoWidth = 0;
        // The totals box as designed, and where the counts stand in theirs.
        int boxWidth = 0, countX = 0;
    } panel_;
    QLabel *countLabel_ = nullptr;
    QLabel *uncheckedLabel_ = nullptr;
    QFrame *menuFrame_ = nullptr;
    QMenuBar *menuBar_ = nullptr;
    QMenu *menuDatei_ = nullptr;
    QMenu *menuBearbeiten_ = nullptr;
    QMenu *menuSort_ = nullptr;
    QMenu *menuExtras_ = nullptr;
    QMenu *contextMenu_ = nullptr;
    QAction *sortMenuAction_ = nullptr;
    QAction *textvorschlaegeAction_ = nullptr;
    std::array<QAction *, 13> sortActions_{};
    // Gegenbuchung, Buchung Löschen, Duplizieren Obig. Feld, Nach oben,
    // Nach unten, Zu Standardtexten hinzufügen.
    std::array<QAction *, 6> contextActions_{};
    QMenu *stdTextMenu_ = nullptr;
    QPixmap pixSkip_, pixDup_, pixSortUp_, pixSortDown_, pixPrev_, pixNext_, pixFind_;
};
