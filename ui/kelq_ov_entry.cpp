// Flags, extra entries and the context menu of the journal's entry widgets.
#include "ui/kelq_ov_entry.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QWidget>

namespace {

// The toolkit serves the shortcuts of a menu's entries only for menus that
// hang in a menu bar; a context menu takes them itself while it is open.
class ShortcutMenu : public QMenu {
public:
    using QMenu::QMenu;

protected:
    // Each enabled action's shortcut is compared with the pressed key combination. The first exact
    // match closes the menu and triggers the action; a key that matches nothing is passed to the
    // normal menu handling.
    void keyPressEvent(QKeyEvent *e) override
    {
        const QKeySequence pressed(e->keyCombination());
        for (QAction *a : actions()) {
            if (a->isEnabled() && !a->shortcut().isEmpty()
                && a->shortcut().matches(pressed) == QKeySequence::ExactMatch) {
                // The menu is closed first, so the action's slot runs with the menu already gone.
                close();
                a->trigger();
                return;
            }
        }
        QMenu::keyPressEvent(e);
    }
};

} // namespace

QAction *kelq_addMenuAction(QMenu *menu, const QString &text, const QKeySequence &accel)
{
    QAction *a = menu->addAction(text);
    if (!accel.isEmpty()) {
        // The shortcut is set only when one is given; an empty sequence leaves the action without
        // one.
        a->setShortcut(accel);
        a->setShortcutVisibleInContextMenu(true);
    }
    return a;
}

void kelqOVEntry::toggleJump()
{
    // While duplicate is set, skip stays true. Otherwise it flips: with duplicate off and skip on,
    // skip becomes false.
    jump_ = !jump_ || dup_;
    syncMenu();
    // While duplicate is set, the toggle reports setDup(true) and not the skip state.
    if (dup_)
        reportDup(true);
    else
        reportJump(jump_);
}

void kelqOVEntry::toggleDup()
{
    dup_ = !dup_;
    // Skip follows duplicate both ways: setting duplicate sets skip, and clearing it clears skip.
    jump_ = dup_;
    syncMenu();
    reportDup(dup_);
}

void kelqOVEntry::addPopupEntry(const char *text, QObject *receiver, const char *slot, const QKeySequence &accel,
                                bool alwaysEnabled)
{
    // A place is free while its text has no value. A NULL text is stored as "", so the place still
    // counts as used.
    for (kelQOVPopupEntry &e : entries_) {
        if (e.text)
            continue;
        e.text = text ? text : "";
        e.receiver = receiver;
        e.slot = slot ? slot : "";
        e.accel = accel;
        e.alwaysEnabled = alwaysEnabled;
        return;
    }
}

QMenu *kelqOVEntry::newMenu(QWidget *parent)
{
    auto *menu = new ShortcutMenu(parent);
    // The actions are kept as QPointers and live only as long as this menu, so syncMenu checks
    // them before use.
    jumpAction_ = kelq_addMenuAction(menu, QStringLiteral("Über&springen"), QKeySequence(Qt::CTRL | Qt::Key_S));
    dupAction_ = kelq_addMenuAction(menu, QStringLiteral("&Duplizieren"), QKeySequence(Qt::CTRL | Qt::Key_D));
    jumpAction_->setCheckable(true);
    dupAction_->setCheckable(true);
    syncMenu();
    // The menu is the context object, so both connections end when the menu is deleted.
    QObject::connect(jumpAction_, &QAction::triggered, menu, [this] { toggleJump(); });
    QObject::connect(dupAction_, &QAction::triggered, menu, [this] { toggleDup(); });
    return menu;
}

void kelqOVEntry::appendEntries(QMenu *menu, bool fieldEmpty) const
{
    for (const kelQOVPopupEntry &e : entries_) {
        // Free places are skipped, so the entries appear in table order without gaps.
        if (!e.text)
            continue;
        QAction *a = kelq_addMenuAction(menu, QString::fromStdString(*e.text), e.accel);
        // Owners name their slots in SIGNAL/SLOT form, so the connection is too.
        if (e.receiver && !e.slot.empty())
            QObject::connect(a, SIGNAL(triggered()), e.receiver.data(), e.slot.c_str());
        // An entry is disabled only when the field is empty and it is not marked always enabled.
        if (!e.alwaysEnabled && fieldEmpty)
            a->setEnabled(false);
    }
}

void kelqOVEntry::syncMenu()
{
    // Before any menu has been built, or after it has been deleted, the pointers are NULL and only
    // the flags change.
    if (jumpAction_) {
        jumpAction_->setChecked(jump_);
        jumpAction_->setEnabled(!dup_);
    }
    if (dupAction_)
        dupAction_->setChecked(dup_);
}
