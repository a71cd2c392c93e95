// What the journal's entry widgets share: the skip ("Überspringen") and
// duplicate ("Duplizieren") flags with their toggling rules, the
// standard-text and Escape switches, the table of extra context-menu entries
// supplied by the owner, and the building of the context menu from them.
// A base beside the toolkit class of kelQOVLineEdit and kelQOVComboBox; not
// a widget itself, so each widget reports through its own signals.
#pragma once

#include <QKeySequence>
#include <QPointer>

#include <array>
#include <optional>
#include <string>

class QAction;
class QMenu;
class QObject;
class QWidget;

// One extra context-menu entry.
struct kelQOVPopupEntry {
    std::optional<std::string> text; // UTF-8 menu text; none: a free place
    QPointer<QObject> receiver;      // whose slot the entry activates
    std::string slot;                // slot signature in SLOT() form, as passed
    QKeySequence accel;              // shown and active while the menu is open
    bool alwaysEnabled = false;      // false: disabled while the field is empty
};

class kelqOVEntry {
public:
    static constexpr int maxEntries = 100;

    virtual ~kelqOVEntry() = default;

    // Set a flag only: no signal, no menu change (restoring settings).
    void setJumpState(bool on) { jump_ = on; }
    void setDupState(bool on) { dup_ = on; }
    bool jumpState() const { return jump_; }
    bool dupState() const { return dup_; }
    // Space with an empty value emits openStdText() and types nothing.
    void setStdTextOnSpace(bool on) { stdText_ = on; }
    // Escape emits keyEscPressed() and still goes on.
    void setEscSignal(bool on) { esc_ = on; }
    // An extra entry in the first free of 100 places (a 101st is dropped):
    // text (UTF-8), the receiver's slot in SLOT() form, a key shown and
    // active while the menu is open (empty: none), and whether it stays
    // enabled while the field is empty. Entries are never removed.
    void addPopupEntry(const char *text, QObject *receiver, const char *slot, const QKeySequence &accel,
                       bool alwaysEnabled);

protected:
    // The widget's setJump(bool) and setDup(bool) signals.
    virtual void reportJump(bool on) = 0;
    virtual void reportDup(bool on) = 0;

    // Skip toggles (it stays set while duplicate is set); reports
    // setDup(true) while duplicate is set, else setJump(skip).
    void toggleJump();
    // Duplicate toggles and skip takes the same value; reports setDup.
    void toggleDup();

    // A new menu (owned by the caller, child of parent) with the checkable
    // "Über&springen" (Ctrl+S) and "&Duplizieren" (Ctrl+D); skip is
    // disabled while duplicate is set. It takes the shortcuts of its entries
    // itself while open.
    QMenu *newMenu(QWidget *parent);
    // Appends the used extra entries in table order, each disabled while
    // fieldEmpty unless always enabled.
    void appendEntries(QMenu *menu, bool fieldEmpty) const;

    bool stdTextOnSpace() const { return stdText_; }
    bool escSignal() const { return esc_; }

private:
    void syncMenu();

    bool jump_ = false;
    bool dup_ = false;
    bool stdText_ = false;
    bool esc_ = false;
    std::array<kelQOVPopupEntry, maxEntries> entries_;
    QPointer<QAction> jumpAction_, dupAction_;
};

// Adds an action with its shortcut shown in the menu (none when empty).
QAction *kelq_addMenuAction(QMenu *menu, const QString &text, const QKeySequence &accel);
