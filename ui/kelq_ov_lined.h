// The journal's entry field: a typed line edit with the skip and duplicate
// flags toggled from its own context menu, extra menu entries of the owner,
// a checked paste entry, and key signals for leaving to the left, standard
// texts, Escape and F7. Also the editor inside the journal's text box.
// Not the journal's logic: the owner keeps the flags in its settings.
#pragma once

#include "ui/kelq_lined.h"
#include "ui/kelq_ov_entry.h"

class QMenu;

class kelQOVLineEdit : public kelQLineEdit, public kelqOVEntry {
    Q_OBJECT
public:
    kelQOVLineEdit(QWidget *parent, const char *name, int fieldType);

    // Emits the toolkit's returnPressed() (the owner moves on after filling
    // the field itself).
    void emitReturnPressed() { emit returnPressed(); }

    // The context menu, owned by the caller: skip and duplicate, "&Einfügen"
    // (Ctrl+V) when the clipboard holds a value the field type can take,
    // then the extra entries. NULL for a read-only or disabled field.
    QMenu *createPopupMenu();

public slots:
    void onJump() { toggleJump(); }
    void onDup() { toggleDup(); }
    // Appends the clipboard text at the end of the value and formats it;
    // beeps and changes nothing when typing could not have given the result.
    void onPaste();

signals:
    void setJump(bool on);
    void setDup(bool on);
    void jumpLeft();
    void openStdText();
    void keyEscPressed();
    void keyF7Pressed();

protected:
    // With the Escape signal armed, Escape belongs to the field: the
    // window's own Escape key does not see it.
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void reportJump(bool on) override { emit setJump(on); }
    void reportDup(bool on) override { emit setDup(on); }
};

// Whether "&Einfügen" is offered for the clipboard text in a field of the
// type: integers (0, 1) when it reads as a non-zero base-10 integer,
// decimals and amounts (2, 3, 5, 6) as a non-zero number, text and dates
// always; never for an empty text.
bool kelq_ovPasteOffered(int fieldType, const QString &clip);
