// The journal's entry field: a typed line edit with the skip and duplicate
// flags toggled from its own context menu, extra menu entries of the owner,
// a checked paste entry, and key signals for leaving to the left, standard
// texts, Escape and F7. Also the editor inside the journal's text box.
// Not the journal's logic: the owner keeps the flags in its settings.
#pragma once

#include "ui/kelq_lined.h"
#include "ui/kelq_ov_popup.h"

#include <QPointer>

class QMenu;

class kelQOVLineEdit : public kelQLineEdit {
    Q_OBJECT
public:
    kelQOVLineEdit(QWidget *parent, const char *name, int fieldType);

    // Set a flag without any signal or menu change (restoring settings).
    void setJumpState(bool on) { menu_.setJump(on); }
    void setDupState(bool on) { menu_.setDup(on); }
    bool jumpState() const { return menu_.jump(); }
    bool dupState() const { return menu_.dup(); }
    // Space in an empty field emits openStdText() instead of a blank.
    void setStdTextOnSpace(bool on) { stdText_ = on; }
    // Escape emits keyEscPressed() (and still goes on).
    void setEscSignal(bool on) { esc_ = on; }
    // An extra context-menu entry in the first free of 100 places (a 101st is
    // dropped): text (UTF-8), the receiver's slot in SLOT() form, a key shown
    // and active while the menu is open (empty: none), and whether it stays
    // enabled while the field is empty. Entries are never removed.
    void addPopupEntry(const char *text, QObject *receiver, const char *slot, const QKeySequence &accel,
                       bool alwaysEnabled);
    // Emits the toolkit's returnPressed() (the owner moves on after filling
    // the field itself).
    void emitReturnPressed() { emit returnPressed(); }

    // The context menu, owned by the caller: skip and duplicate, "&Einfügen"
    // when the clipboard holds a value the field type can take, then the
    // extra entries. NULL for a read-only or disabled field.
    QMenu *createPopupMenu();

public slots:
    void onJump();
    void onDup();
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
    void keyPressEvent(QKeyEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;

private:
    kelqOVEntryMenu menu_;
    QPointer<QAction> pasteAction_;
    bool stdText_ = false;
    bool esc_ = false;
};

// Whether "&Einfügen" is offered for the clipboard text in a field of the
// type: integers (0, 1) when it reads as a non-zero base-10 integer,
// decimals and amounts (2, 3, 5, 6) as a non-zero number, text and dates
// always; never for an empty text.
bool kelq_ovPasteOffered(int fieldType, const QString &clip);
