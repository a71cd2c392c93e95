// The standard booking texts of a period ("text.xml", encrypted with the
// company's data key, the texts of every journal in one list): the dialog
// that shows and saves the texts of one journal at a time
// (kelqOVStdTextDialog), the form of one text (kelqOVStdTextForm), and the
// rules of its journal box.
// Not the journal's use of the texts, and not the main window's copy of
// them, which it reloads after the dialog.
#pragma once

#include "ui/kelq_dialog.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QCloseEvent;
class QTreeWidgetItem;
class kelQComboBox;
class kelQLineEdit;
class kelQOVListView;
class kelQPushButton;
class kelqOV;

// The journal box's entries: the journal accounts (full numbers, chart
// order) and every booking's KONTO above 0 not among them yet, ascending,
// each as "%05d" followed by "/" and its name when name gives one; then
// "Kunden", "Lieferanten", "Umbuchungen".
QStringList kelq_ovStdTextJournals(const std::vector<int> &journalKonten,
                                   const std::vector<std::optional<std::string>> &bookingKonten,
                                   const std::function<QString(int number)> &name);

// The journal key (JID) of a box entry: its first five characters when the
// sixth is "/", else the whole text.
QString kelq_ovStdTextKey(const QString &entry);

class kelqOVStdTextDialog : public kelQDialog {
    Q_OBJECT
public:
    // ov: the main window (Qt parent, data directory, chart, key, period
    // state); the texts are those of company fkn's period (von, bis, jahr).
    // Lists in init(); a text file that cannot be read is reported and the
    // next exec() returns 0 without showing.
    kelqOVStdTextDialog(kelqOV *ov, int fkn, int monthFrom, int monthTo, int year);
    ~kelqOVStdTextDialog() override;
    bool isOk() const { return ok_; }

    // The text of the box's current entry, and column 0 of the list's
    // current row (empty without one).
    QString currentJournal() const;
    QString currentText() const;
    // Index of the box entry whose texts the list shows.
    int shownJournal() const { return shown_; }

    const std::string &path() const { return path_; }
    kelQOVListView *list() const { return list_; }
    kelQComboBox *journalBox() const { return box_; }
    kelQPushButton *newButton() const { return new_; }
    kelQPushButton *changeButton() const { return change_; }
    kelQPushButton *deleteButton() const { return delete_; }
    kelQPushButton *quitButton() const { return quit_; }

    // Lists the texts of box entry journal; below 0 (the first listing) the
    // journal of the file's first text is chosen, appended to the box when
    // it has no entry. 0, or 1 after the read failure was reported and the
    // dialog rejected.
    int loadTexte(int journal);

public slots:
    void init();
    // Saves the shown journal and ends the dialog; a failed save is shown
    // and the dialog stays.
    void complete();
    // The user chose another journal: the shown one is saved first.
    void setFilter(int index);
    void onChange();
    void onNew();
    void onDelete();
    // Writes the file: every text of other journals as read, then the rows
    // under the key of box entry journal. 0, or 1 (a failed read is
    // reported here and rejects the dialog; a failed write is pushed as
    // "%s: ov_xml_std_text_write() fails" for the caller to show).
    int syncXMLData(int journal);

protected:
    // The window's close button saves like "Beenden" and closes even when
    // the save failed.
    void closeEvent(QCloseEvent *e) override;

private:
    void selectFirst();
    void enableRowButtons();
    void applyFinalLock();

    kelQOVListView *list_ = nullptr;
    kelQComboBox *box_ = nullptr;
    kelQPushButton *new_ = nullptr;
    kelQPushButton *change_ = nullptr;
    kelQPushButton *delete_ = nullptr;
    kelQPushButton *quit_ = nullptr;
    int fkn_;
    kelqOV *ov_;
    std::string path_;
    std::string key_;
    int shown_ = 0;
    // complete() runs for the window's close: what it could not save is
    // dropped with the window.
    bool closing_ = false;
    bool ok_ = false;
};

// The form of one text: mode 1 new, 2 change of the owner's current row.
// Accepts only through checkValues(); the owner reads text().
class kelqOVStdTextForm : public kelQDialog {
    Q_OBJECT
public:
    kelqOVStdTextForm(kelqOV *ov, kelqOVStdTextDialog *owner, int mode);
    bool isOk() const { return ok_; }

    // The accepted text: the text field without line breaks.
    QString text() const;
    kelQLineEdit *kontoField() const { return konto_; }
    kelQLineEdit *textField() const { return text_; }
    kelQPushButton *saveButton() const { return save_; }

public slots:
    void init();
    void checkValues();
    void onReturnPressed();

private:
    kelqOV *ov_;
    kelqOVStdTextDialog *owner_;
    int mode_;
    kelQLineEdit *konto_ = nullptr;
    kelQLineEdit *text_ = nullptr;
    kelQPushButton *save_ = nullptr;
    kelQPushButton *cancel_ = nullptr;
    bool ok_ = false;
};
