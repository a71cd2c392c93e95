// What the journal's entry widgets share: the skip ("Überspringen") and
// duplicate ("Duplizieren") flags with their toggling rules, the table of
// extra context-menu entries supplied by the owner, and the building of the
// context menu from both. Not a widget: the line edit and the combo box of
// the entry line each keep one and show the menu.
#pragma once

#include <QKeySequence>
#include <QPointer>

#include <array>
#include <functional>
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

class kelqOVEntryMenu {
public:
    static constexpr int maxEntries = 100;

    bool jump() const { return jump_; }
    bool dup() const { return dup_; }
    // Set the flags only (restoring them from the settings).
    void setJump(bool on) { jump_ = on; }
    void setDup(bool on) { dup_ = on; }
    // Skip toggles, but stays set while duplicate is set. Returns true when
    // duplicate is set (the widget then reports setDup(true), else
    // setJump(jump())).
    bool toggleJump();
    // Duplicate toggles and skip takes the same value.
    void toggleDup();

    // Stores the entry in the first free place; false (and nothing stored)
    // when all places are taken. text and slot are copied; slot is in the
    // form SLOT() gives.
    bool addEntry(const char *text, QObject *receiver, const char *slot, const QKeySequence &accel,
                  bool alwaysEnabled);

    // A new menu (owned by the caller, child of parent) with the checkable
    // "Über&springen" (Ctrl+S) and "&Duplizieren" (Ctrl+D) running onJump
    // resp. onDup; skip is disabled while duplicate is set.
    QMenu *newMenu(QWidget *parent, std::function<void()> onJump, std::function<void()> onDup);
    // Appends the used entries in table order, each disabled while
    // fieldEmpty unless always enabled.
    void appendEntries(QMenu *menu, bool fieldEmpty) const;
    // The check marks of the open menu follow the flags.
    void syncMenu();

    QAction *jumpAction() const { return jumpAction_; }
    QAction *dupAction() const { return dupAction_; }

private:
    bool jump_ = false;
    bool dup_ = false;
    std::array<kelQOVPopupEntry, maxEntries> entries_;
    QPointer<QAction> jumpAction_, dupAction_;
};

// An action with its shortcut shown in the menu.
QAction *kelq_addMenuAction(QMenu *menu, const QString &text, const QKeySequence &accel);
