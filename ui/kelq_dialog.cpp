// The base dialog: exec wrapper, Escape, close, navigation and veto wiring.
// Forms add their own widgets and checks; nothing form-specific lives here.
#include "ui/kelq_dialog.h"

#include "base/kel_err.h"
#include "base/kel_format.h"
#include "ui/kelq_application.h"
#include "ui/kelq_dbrow.h"
#include "ui/kelq_geometry_hints.h"
#include "ui/kelq_kbd_navigate.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_ov_entry.h"
#include "ui/kelq_pixmap.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QHideEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTabWidget>

#include <cstdarg>
#include <cstring>

namespace {

// Empty until kelq_setModalHook installs one, so by default exec() runs the toolkit's modal loop.
kelqModalHook g_modalHook;
// The field a full field moved on into, until a key is typed there or it
// is left.
QPointer<QWidget> g_movedOnTo;

} // namespace

void kelq_moveOnFromFullField(QWidget *field, const std::function<void()> &moveOn)
{
    // Guarded pointers, because moveOn may destroy the field or its window; the checks after it
    // rely on these turning null.
    QPointer<QWidget> f = field;
    QPointer<QWidget> window = field->window();
    // The window's own focus child: also right while another window is
    // active, as under a test or a window manager that is slow to activate.
    const QWidget *before = window->focusWidget();
    moveOn();
    // Nothing is given back when the field or its window is gone, or when the field now sits in
    // another window.
    if (!f || !window || f->window() != window)
        return;
    QWidget *now = window->focusWidget();
    // Only a move onto a button, away from the widget focused before and from the field itself, is
    // undone, and only while the field can take focus: moveOn landing on an OK button puts the
    // focus back into the field.
    if (now && now != before && now != f && qobject_cast<QAbstractButton *>(now) && f->isEnabled()) {
        f->setFocus(Qt::OtherFocusReason);
        // Back where it was typed: the cursor at its end, nothing selected
        // for the next key to type over.
        if (auto *line = qobject_cast<QLineEdit *>(f.data())) {
            line->deselect();
            line->end(false);
        }
        return;
    }
    // Otherwise the new focus widget is remembered, so that the Return typed next into it is
    // swallowed by kelq_returnEndsMoveOn; after a kelqOVEntry field nothing is remembered, and a
    // Return there still moves on.
    if (now && now != f && !dynamic_cast<kelqOVEntry *>(f.data()))
        g_movedOnTo = now;
}

bool kelq_returnEndsMoveOn(QWidget *w, const QKeyEvent *e)
{
    // Only the widget remembered by kelq_moveOnFromFullField answers; a guarded pointer to a
    // destroyed widget is null, which ends the wait.
    if (!g_movedOnTo || g_movedOnTo != w)
        return false;
    const int key = e->key();
    // Modifier keys alone type nothing: the Shift of a capital, say.
    if (key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta
        || key == Qt::Key_AltGr)
        return false;
    // Every other key ends the wait, so only the first key typed into w can be the swallowed
    // Return.
    g_movedOnTo = nullptr;
    // True only for Return or Enter with no modifier but the keypad one: Shift+Return, say, ends
    // the wait and still navigates.
    return (key == Qt::Key_Return || key == Qt::Key_Enter) && !(e->modifiers() & ~Qt::KeypadModifier);
}

void kelq_forgetMoveOn(QWidget *w)
{
    // Leaving any other widget keeps the wait alive.
    if (g_movedOnTo == w)
        g_movedOnTo = nullptr;
}

kelqModalHook kelq_setModalHook(kelqModalHook hook)
{
    // The replaced hook is handed back so a test can put it back when done.
    kelqModalHook old = std::move(g_modalHook);
    g_modalHook = std::move(hook);
    return old;
}

kelQDialog::kelQDialog(QWidget *parent, const char *name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    if (name)
        setObjectName(QString::fromUtf8(name));
    setModal(modal);
    // These connections make the dialog answer the application's close and commit veto questions
    // through the hdl_ slots below.
    connect(kelqApp, &kelQApplication::closeAllWindowsOk, this, &kelQDialog::hdl_closeOk);
    connect(kelqApp, &kelQApplication::dbCommitOk, this, &kelQDialog::hdl_dbCommitOk);
    connect(kelqApp, &kelQApplication::preDBCommit, this, &kelQDialog::hdl_preDBCommit);
    // The containers are known only by name, so their signal is too.
    if (parentIsTabDialog() || parentIsWizard())
        connect(parent, SIGNAL(validate(bool *)), this, SLOT(on_validate(bool *)));
    if (kelQPixmap *icon = kelqApp->pixmap())
        setWindowIcon(QIcon(*icon));
}

kelQDialog::~kelQDialog()
{
    // Stored before the tables go, so the last frame geometry is kept even without a hide.
    storeGeometryHint();
    // A table leaves the list as it goes.
    while (!dbrowTabs_.empty())
        delete dbrowTabs_.front();
}

void kelQDialog::addDBrowTab(kelqDBrowTab *tab)
{
    // Put at the front, so the list and both syncs run newest table first.
    dbrowTabs_.insert(dbrowTabs_.begin(), tab);
}

void kelQDialog::removeDBrowTab(kelqDBrowTab *tab)
{
    // Removes every entry of tab; a tab not listed changes nothing.
    std::erase(dbrowTabs_, tab);
}

kelqDBrowTab *kelQDialog::findDBrowTab(const char *name) const
{
    if (!name)
        return nullptr;
    for (kelqDBrowTab *t : dbrowTabs_)
        if (t->name() == name)
            return t;
    return nullptr;
}

int kelQDialog::DBrowSyncTab2Display()
{
    // Iterates over a copy, so a table that leaves the list during its sync cannot break the loop.
    for (kelqDBrowTab *t : std::vector<kelqDBrowTab *>(dbrowTabs_)) {
        if (t->syncTab2Display()) {
            kelq_errPush("%s: syncTab2Display() '%s' fails", KEL_LOC, t->name().c_str());
            // Stops at the first failure; the tables after it are not synced.
            return 1;
        }
    }
    return 0;
}

int kelQDialog::DBrowSyncDisplay2Tab()
{
    for (kelqDBrowTab *t : std::vector<kelqDBrowTab *>(dbrowTabs_)) {
        if (t->Display2Tab()) {
            kelq_errPush("%s: syncDisplay2Tab() '%s' fails", KEL_LOC, t->name().c_str());
            return 1;
        }
    }
    return 0;
}

int kelQDialog::exec()
{
    // The flag is used up here, so a later exec() of the same dialog runs normally.
    if (rejectedUnshown_) {
        rejectedUnshown_ = false;
        return 0;
    }
    // Guarded, so a window destroyed during the loop is not activated afterwards.
    QPointer<QWidget> before = QApplication::activeWindow();
    std::optional<int> hooked;
    if (g_modalHook)
        hooked = g_modalHook(*this);
    // A hook that returns std::nullopt falls through to the real loop.
    int result = hooked ? *hooked : QDialog::exec();
    if (before) {
        before->activateWindow();
        before->raise();
    }
    return result;
}

void kelQDialog::done(int r)
{
    // Qt's exec() would show a dialog that already gave up in its init();
    // the forms rely on the older behaviour of returning at once.
    if (r == QDialog::Rejected && !isVisible())
        rejectedUnshown_ = true;
    // A form ends with what its fields hold: a value typed too long is
    // refused whole, never taken cut.
    if (r != QDialog::Rejected && isVisible()) {
        // Only active, editable line edits whose window is this dialog are asked; the first that
        // refuses returns without QDialog::done, so the dialog stays open and exec() keeps
        // running.
        for (kelQLineEdit *f : findChildren<kelQLineEdit *>())
            if (f->window() == this && f->isActive() && !f->isReadOnly() && f->refuseIfTypedTooLong())
                return;
    }
    QDialog::done(r);
}

void kelQDialog::setCaptionFmt(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::string text = kel_vformat(fmt, ap);
    va_end(ap);
    setWindowTitle(QString::fromStdString(text));
}

kelqKbdNavigateSeq *kelQDialog::newKbdNavigateSeq(const char *name)
{
    // The first empty slot is taken, so a slot freed by deleteKbdNavigateSeq is reused and
    // navigation order follows slot position, not creation order.
    for (auto &slot : seqs_) {
        if (!slot) {
            slot = std::make_unique<kelqKbdNavigateSeq>(name);
            return slot.get();
        }
    }
    kelq_errPush("%s: cannot add '%s'; too many KbdNavigateSeq (max: %d)", KEL_LOC, name ? name : "",
                 maxKbdNavigateSeq);
    return nullptr;
}

kelqKbdNavigateSeq *kelQDialog::findKbdNavigateSeq(const char *name) const
{
    if (!name)
        return nullptr;
    for (const auto &slot : seqs_)
        if (slot && slot->name() == name)
            return slot.get();
    return nullptr;
}

void kelQDialog::deleteKbdNavigateSeq(kelqKbdNavigateSeq *seq)
{
    // A null pointer or one held by no slot changes nothing; reset destroys the sequence.
    for (auto &slot : seqs_)
        if (seq && slot.get() == seq)
            slot.reset();
}

bool kelQDialog::isKbdNavigateKey(int key) const
{
    // Whether any slot holds a sequence; with none, no key navigates.
    bool any = false;
    for (const auto &slot : seqs_)
        any = any || slot != nullptr;
    if (!any)
        return false;
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_PageUp
           || key == Qt::Key_PageDown;
}

bool kelQDialog::kbdNavigate(QKeyEvent *e, QWidget *focus)
{
    if (!isKbdNavigateKey(e->key()))
        return false;
    // Both page keys return false after emitting, so the key is reported as not consumed.
    if (e->key() == Qt::Key_PageUp) {
        emit kbdNavPrevBlock();
        return false;
    }
    if (e->key() == Qt::Key_PageDown) {
        emit kbdNavNextBlock();
        return false;
    }
    const bool back = e->modifiers() & Qt::ShiftModifier;
    // Slot order decides: a sequence giving no widget passes the key on to the next slot.
    for (const auto &slot : seqs_) {
        if (!slot)
            continue;
        if (QWidget *w = back ? slot->prev(focus) : slot->next(focus)) {
            w->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    return false;
}

kelqKbdNavigateSeq *kelQDialog::focusSeq() const
{
    // The application's focus widget, which may belong to another window; then no sequence here
    // holds it.
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return nullptr;
    for (const auto &slot : seqs_)
        if (slot && slot->contains(focus))
            return slot.get();
    return nullptr;
}

bool kelQDialog::focusFirst(kelqKbdNavigateSeq *seq)
{
    QWidget *w = seq ? seq->first() : nullptr;
    if (!w)
        return false;
    w->setFocus(Qt::OtherFocusReason);
    return true;
}

bool kelQDialog::focusNext(QWidget *w)
{
    for (const auto &slot : seqs_) {
        if (!slot)
            continue;
        if (QWidget *n = slot->next(w)) {
            n->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    return false;
}

bool kelQDialog::doValidate()
{
    // Starts cleared and is set by any receiver that vetoes; with no receivers the result is
    // false.
    bool veto = false;
    emit validate(&veto);
    return veto;
}

bool kelQDialog::setGeometryHints(const char *name)
{
    kelqGeometryHints *hints = kelqApp->geometryHints();
    if (!hints)
        return false;
    std::shared_ptr<kelqGeometryHintEntry> entry = hints->find(name);
    if (!entry)
        kelq_assert("geometry_hint");
    // Held weakly: once the application drops its hints, lock() fails and storeGeometryHint stores
    // nothing.
    hint_ = entry;
    const kelqGeometryRect &r = entry->rect();
    // A stored x of -1, say, leaves the placement to the window system.
    if (entry->isNew() || r.x < 0 || r.y < 0)
        return true;
    setGeometry(r.x, r.y, r.width, r.height);
    return true;
}

void kelQDialog::storeGeometryHint()
{
    if (std::shared_ptr<kelqGeometryHintEntry> entry = hint_.lock()) {
        // The frame geometry includes the window decoration.
        const QRect g = frameGeometry();
        entry->store({g.x(), g.y(), g.width(), g.height()});
    }
}

bool kelQDialog::parentIsTabWidget() const
{
    return parentWidget() && parentWidget()->inherits("QTabWidget");
}

bool kelQDialog::parentIsTabDialog() const
{
    return parentWidget() && parentWidget()->inherits("kelQTabDialog");
}

bool kelQDialog::parentIsWizard() const
{
    return parentWidget() && parentWidget()->inherits("kelQWizard");
}

void kelQDialog::setActiveWindow()
{
    if (isVisible())
        activateWindow();
    else
        show();
}

bool kelQDialog::showPage()
{
    if (auto *tabs = qobject_cast<QTabWidget *>(parentWidget())) {
        // A tab widget that does not hold this dialog as a page gives false.
        if (tabs->indexOf(this) < 0)
            return false;
        tabs->setCurrentWidget(this);
        return true;
    }
    if (parentIsTabDialog() || parentIsWizard()) {
        bool shown = false;
        // Called by name; if the parent has no invokable showPage, shown stays false.
        QMetaObject::invokeMethod(parentWidget(), "showPage", Q_RETURN_ARG(bool, shown),
                                  Q_ARG(QWidget *, this));
        return shown;
    }
    return false;
}

bool kelQDialog::closeChangesOk(bool changesOpen, const char *what)
{
    if (!changesOpen)
        return true;
    // Raised first so the box appears over this dialog; activated afterwards to take the focus
    // back.
    raise();
    kelq_errorBox("Bitte schließen Sie erst die Änderungen %sab!", what ? what : "");
    activateWindow();
    return false;
}

void kelQDialog::hdl_closeOk(bool *veto)
{
    // Once an earlier receiver vetoed, closeOk() is not asked; the same holds for the two handlers
    // below.
    if (!*veto)
        *veto = !closeOk();
}

void kelQDialog::hdl_dbCommitOk(bool *veto)
{
    if (!*veto)
        *veto = !dbCommitOk();
}

void kelQDialog::hdl_preDBCommit(bool *veto)
{
    // Any non-zero result of preDBCommit() is a veto.
    if (!*veto)
        *veto = preDBCommit() != 0;
}

void kelQDialog::on_validate(bool *veto)
{
    // The container's flag is handed to this dialog's own receivers, which may set it.
    emit validate(veto);
}

void kelQDialog::keyPressEvent(QKeyEvent *e)
{
    // A form closes only through its own buttons or the window's close button.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        // Accepted without the base handler, which would otherwise reject the dialog; Escape with
        // a modifier still reaches it.
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void kelQDialog::hideEvent(QHideEvent *e)
{
    // Hiding by the program (hide, done, close), not minimising by the
    // window system.
    if (!e->spontaneous())
        storeGeometryHint();
    QDialog::hideEvent(e);
}

void kelQDialog::closeEvent(QCloseEvent *e)
{
    // The base runs first, so a close refused there emits nothing and deletes nothing.
    QDialog::closeEvent(e);
    if (!e->isAccepted())
        return;
    emit closed();
    if (deleteOnClose_)
        deleteLater();
}
