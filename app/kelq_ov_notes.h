// The notes of the "&Notizen" command: the list of one company's notes
// (kelqOVNotes) over "etc/notes.xml", which holds the notes of all companies,
// and the form for one note (kelqOVNotesForm), plus the rules they apply
// without a widget (period check, filter, shortened first line).
// Not the settings that steer the list: the settings form edits those.
#pragma once

#include "ui/kelq_dialog.h"

#include <QString>

#include <string>
#include <string_view>

class QCheckBox;
class QPlainTextEdit;
class QTreeWidgetItem;
class kelQLineEdit;
class kelQListViewItem;
class kelQMultiLineEdit;
class kelQOVListView;
class kelQPushButton;
struct ov_xml_config;
struct ov_xml_notes;

// ---- rules ----

// True when text is a note period "MM.JJJJ": seven characters, '.' third,
// month and year all digits, and the first day of that month exists in the
// old toolkit's calendar (years 0-99 are 1900-1999; nothing before
// 14.09.1752, so 09.1752 is refused and 10.1752 taken).
bool kelq_ovNotePeriodValid(std::string_view text);

// The "Text" column: the first line of text, cut to 60 characters and
// followed by "..." when it is longer.
QString kelq_ovNoteFirstLine(const QString &text);

// The current company and period a list shows its notes for; bis 0 is a
// one-month period.
struct kelqOVNotesPeriod {
    int fkn = 0;
    int von = 0;
    int bis = 0;
    int jahr = 0;
};

// The filter rule for one row: fkn and period ("MM.JJJJ") as the row shows
// them, done when its "Erledigt" column is not empty. Hidden when done and
// done notes are not shown, when only the current period is shown and the
// row's year or month lie outside it, or when it belongs to another company.
bool kelq_ovNoteVisible(const QString &fkn, const QString &period, bool done, bool showDone, bool onlyCurrent,
                        const kelqOVNotesPeriod &current);

// Moves company oldFkn's notes to the number newFkn ("%06d"), or drops them
// when newFkn is NULL; other notes keep their place. True when notes
// changed.
bool kelq_ovRenumberNotes(ov_xml_notes &notes, int oldFkn, const std::string *newFkn);

// ---- forms ----

// What the notes list needs of the main window: the data directory, the
// current company and period, and the settings record (NULL: none; read only
// in the constructor, not kept).
struct kelqOVNotesContext {
    std::string datHome;
    kelqOVNotesPeriod period;
    const ov_xml_config *config = nullptr;
};

// The list. Rows carry their own copy of the note (ov_xml_note) as user
// data; every new, changed or deleted note rewrites the whole file at once,
// closing writes nothing. A notes file that cannot be read is reported in
// the constructor and exec() then returns 0 without showing the list, so
// nothing is ever written over it.
class kelqOVNotes : public kelQDialog {
    Q_OBJECT
public:
    // parent: the window the list is centred on.
    kelqOVNotes(QWidget *parent, kelqOVNotesContext context);
    ~kelqOVNotes() override;
    bool isOk() const { return ok_; }

    int exec() override;

    // "<data>/etc/notes.xml".
    const std::string &notesPath() const { return path_; }
    kelQOVListView *list() const { return list_; }
    QPlainTextEdit *textArea() const { return text_; }
    QCheckBox *showDoneBox() const { return showDone_; }
    QCheckBox *onlyCurrentBox() const { return onlyCurrent_; }
    kelQPushButton *changeButton() const { return change_; }
    kelQPushButton *deleteButton() const { return delete_; }

public slots:
    void init();
    void onChange();
    void onNew();
    void onDelete();
    // Takes the row's texts into its note (made when it has none) and writes
    // every row's note, hidden ones too, in list order. 0, or 1 after pushing
    // "%s: ov_xml_notes_write() fails" onto the application's stack.
    int syncXMLData(kelQListViewItem *row);
    void onCurrentChanged(QTreeWidgetItem *row);
    void onDoneClicked();
    void onCurrentClicked();

private:
    kelQListViewItem *addRow(const QString &sort, const QString &fkn, const QString &period, const QString &text,
                             const QString &done);
    void fillRow(kelQListViewItem *row, const QString &period, const QString &text, const QString &done);
    bool filtered(const QTreeWidgetItem *row) const;
    void applyFilters();
    void sortOnce();
    // The last row in list order that the filters leave visible, or NULL.
    QTreeWidgetItem *lastVisible() const;
    int visibleCount() const;
    void reportFormFailure();
    void reportSyncFailure();

    kelqOVNotesContext ctx_;
    std::string path_;
    kelQOVListView *list_ = nullptr;
    QPlainTextEdit *text_ = nullptr;
    QCheckBox *showDone_ = nullptr;
    QCheckBox *onlyCurrent_ = nullptr;
    kelQPushButton *change_ = nullptr;
    kelQPushButton *delete_ = nullptr;
    bool readFailed_ = false;
    bool ok_ = false;
};

// The form of one note: mode 1 new ("Notiz Neu"), 2 change ("Notiz ändern",
// with the done box). Accepted only with a valid period and a text.
class kelqOVNotesForm : public kelQDialog {
    Q_OBJECT
public:
    kelqOVNotesForm(QWidget *parent, int mode);
    bool isOk() const { return ok_; }

    // Fills the fields (mode 2 before the run).
    void setValues(const QString &period, bool done, const QString &text);
    QString periodText() const;
    bool done() const;
    QString text() const;

    kelQLineEdit *periodField() const { return period_; }
    kelQMultiLineEdit *textField() const { return text_; }
    QCheckBox *doneBox() const { return done_; }

public slots:
    void init();
    void checkValues();
    void onReturnPressed();

private:
    kelQLineEdit *period_ = nullptr;
    QCheckBox *done_ = nullptr;
    kelQMultiLineEdit *text_ = nullptr;
    bool ok_ = false;
};
