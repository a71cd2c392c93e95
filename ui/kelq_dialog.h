// The base class of every form and message dialog: the exec wrapper that gives
// the focus back to the window active before, a plain Escape that closes
// nothing, closed(), keyboard navigation sequences for the typed fields, the
// close/commit veto protocol, the validation fan-out, and the flags by which
// typed fields and field errors coordinate focus changes.
// Not a layout helper: forms place their widgets with absolute geometry.
#pragma once

#include <QDialog>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QKeyEvent;
class kelqDBrowTab;
class kelqGeometryHintEntry;
class kelqKbdNavigateSeq;

class kelQDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int maxKbdNavigateSeq = 5;

    // name goes to the object name (NULL: none). Connects the application's
    // veto signals; a parent that is a tab dialog or wizard gets its
    // validate(bool*) passed on to this dialog's. The application pixmap,
    // when there is one, becomes the window icon.
    explicit kelQDialog(QWidget *parent = nullptr, const char *name = nullptr, bool modal = false,
                        Qt::WindowFlags flags = {});
    // Stores the frame geometry in the hint entry, as hiding does.
    ~kelQDialog() override;

    // The exec wrapper: asks the modal hook first (its value is the result and
    // no loop runs), else runs the toolkit's modal loop; afterwards the window
    // active before is activated and raised again. Returns the value given to
    // done(), 0 for reject or the window's close button. A dialog that
    // rejected itself before it was ever shown (a form whose init() failed)
    // returns 0 at once, without showing and without asking the hook.
    int exec() override;
    // Remembers a rejection made while the dialog was not shown, for exec().
    void done(int r) override;

    void setCaption(const QString &caption) { setWindowTitle(caption); }
    // printf-style caption, no length limit, UTF-8.
    void setCaptionFmt(const char *fmt, ...) __attribute__((format(printf, 2, 3)));

    // Navigation sequences, owned by the dialog. new: in the first free place;
    // NULL after pushing "...too many KbdNavigateSeq (max: 5)" when all are
    // taken. find: the first with that name (NULL name: none). delete: only a
    // sequence of this dialog.
    kelqKbdNavigateSeq *newKbdNavigateSeq(const char *name);
    kelqKbdNavigateSeq *findKbdNavigateSeq(const char *name) const;
    void deleteKbdNavigateSeq(kelqKbdNavigateSeq *seq);
    // Asked by a typed field for each key press. PageUp/PageDown emit
    // kbdNavPrevBlock()/kbdNavNextBlock() and give false; Return/Enter move the
    // focus to the next (Shift: previous) widget of the first sequence that
    // has one and give true. Without sequences no key is a navigation key.
    bool kbdNavigate(QKeyEvent *e, QWidget *focus);
    bool isKbdNavigateKey(int key) const;
    // The first sequence that holds the application's focus widget, or NULL.
    kelqKbdNavigateSeq *focusSeq() const;
    bool focusFirst(kelqKbdNavigateSeq *seq);
    bool focusNext(QWidget *w);

    // Emits validate(bool*) with a cleared flag; true when a field vetoed.
    bool doValidate();
    // False when the application has no geometry hints. Otherwise takes the
    // entry of the name (made when missing) as this dialog's, and gives
    // true; a stored rectangle with x and y not negative becomes the
    // dialog's geometry, a new entry or a negative position moves nothing.
    // From then on hiding and the destructor store the frame geometry in
    // the entry, until the application drops its hints.
    bool setGeometryHints(const char *name);

    // The row tables, newest first; the dialog deletes those still listed
    // when it is destroyed. Tables register themselves when made.
    void addDBrowTab(kelqDBrowTab *tab);
    void removeDBrowTab(kelqDBrowTab *tab);
    // The first table with that name (NULL: none).
    kelqDBrowTab *findDBrowTab(const char *name) const;
    // Each table's sync in list order; the first failure adds "%s:
    // syncTab2Display() '%s' fails" resp. "...syncDisplay2Tab()..." with the
    // table's name and gives 1.
    int DBrowSyncTab2Display();
    int DBrowSyncDisplay2Tab();

    bool parentIsTabWidget() const;
    bool parentIsTabDialog() const;
    bool parentIsWizard() const;

    // Activates the dialog when visible, else shows it.
    void setActiveWindow();
    // When set, a successful close deletes the dialog (later, from the loop).
    void setDeleteOnClose(bool on) { deleteOnClose_ = on; }

    // Focus coordination. The guard is set by a typed field while its
    // focus-out check runs; the field-error flag by kelq_validateErr while its
    // box is shown; the field to re-focus is left by a field error reported
    // under the guard, for the next field that gets the focus to pass on.
    bool focusChangeGuard() const { return focusGuard_; }
    void setFocusChangeGuard(bool on) { focusGuard_ = on; }
    bool fieldError() const { return fieldError_; }
    void setFieldError(bool on) { fieldError_ = on; }
    QWidget *refocusField() const { return refocus_; }
    void setRefocusField(QWidget *w) { refocus_ = w; }

    // Overridable questions of the veto protocol and of the containers.
    virtual bool closeOk() { return true; }
    virtual bool dbCommitOk() { return true; }
    virtual int preDBCommit() { return 0; }
    // Brings this dialog to the front of its container (tab widget, tab
    // dialog, wizard); false without one.
    virtual bool showPage();
    // True when no changes are open; otherwise shows "Bitte schließen Sie erst
    // die Änderungen %sab!" (what may be NULL) and gives false.
    virtual bool closeChangesOk(bool changesOpen, const char *what);

public slots:
    void hdl_closeOk(bool *veto);
    void hdl_dbCommitOk(bool *veto);
    void hdl_preDBCommit(bool *veto);
    void on_validate(bool *veto);

signals:
    void kbdNavNextBlock();
    void kbdNavPrevBlock();
    void closed();
    void validate(bool *veto);

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    void storeGeometryHint();

    std::weak_ptr<kelqGeometryHintEntry> hint_;
    std::vector<kelqDBrowTab *> dbrowTabs_;
    std::array<std::unique_ptr<kelqKbdNavigateSeq>, maxKbdNavigateSeq> seqs_;
    QPointer<QWidget> refocus_;
    bool focusGuard_ = false;
    bool fieldError_ = false;
    bool deleteOnClose_ = false;
    bool rejectedUnshown_ = false;
};

// Moves on from a field that a typed key has just filled: runs moveOn (the
// field's fieldFull() receivers and its auto-next) and, when that put the
// focus onto a button of the field's window, gives it back to the field.
// The typist's next key was meant for a field; on a button a blank or
// Return would press it, closing or saving a form with a value cut short.
// Return pressed on purpose still moves onto the buttons.
void kelq_moveOnFromFullField(QWidget *field, const std::function<void()> &moveOn);
// Whether the key e typed into w is the Return that ends the full field
// which moved on into w just before, with no other key typed since: that
// Return moves nothing (a typist from paper types one after every field).
// Any key into w ends the wait. The journal's entry line keeps its way: its
// typists count the move of a full field as the Return.
bool kelq_returnEndsMoveOn(QWidget *w, const QKeyEvent *e);
// w was left: a Return typed later into it moves on again.
void kelq_forgetMoveOn(QWidget *w);

// Test seam of the exec wrapper: asked with the dialog before any loop runs.
// A value is the exec result and no loop runs; std::nullopt runs the real
// loop. Returns the hook it replaces; an empty function removes the hook.
using kelqModalHook = std::function<std::optional<int>(kelQDialog &)>;
kelqModalHook kelq_setModalHook(kelqModalHook hook);
