// The journal's booking-text box: an editable selection box whose editor is
// a journal entry field, with the skip and duplicate flags, extra menu
// entries, key signals (left, standard texts, Escape) and the last key for
// the owner's standard-text lookup. Drawn flat, without a drop-down arrow.
// Not the text list itself: the journal fills and reads it.
#pragma once

#include "ui/kelq_combobox.h"
#include "ui/kelq_ov_entry.h"

class QMenu;
class kelQOVLineEdit;

class kelQOVComboBox : public kelQComboBox, public kelqOVEntry {
    Q_OBJECT
public:
    // As kelQComboBox; an editable box gets a kelQOVLineEdit (type 4) as its
    // editor. Box and editor take the focus by Tab and by click.
    kelQOVComboBox(bool editable, QWidget *parent, const char *name = nullptr, bool numberDuplicates = true,
                   bool keepSorted = false, int capacity = 32);

    // The editor, NULL for a box that is not editable.
    kelQOVLineEdit *editor() const { return editor_; }
    // The key code of the last key press the box handled; 0 after clearing.
    int lastKey() const { return lastKey_; }
    void clearLastKey() { lastKey_ = 0; }

    // The box's own context menu, owned by the caller: skip, duplicate and
    // the extra entries. NULL while the enabled look is off, the editor is
    // read-only or the box is disabled.
    virtual QMenu *createPopupMenu();

public slots:
    void onJump() { toggleJump(); }
    void onDup() { toggleDup(); }

signals:
    void setJump(bool on);
    void setDup(bool on);
    void jumpLeft();
    void openStdText();
    void keyEscPressed();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void reportJump(bool on) override { emit setJump(on); }
    void reportDup(bool on) override { emit setDup(on); }

private:
    QString editorText() const;

    kelQOVLineEdit *editor_ = nullptr;
    int lastKey_ = 0;
};
