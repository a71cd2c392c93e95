// Check box: the click hook and the row binding. Accelerators and the enabled look are shared
// with the radio button (kelq_look_button.h).
#include "ui/kelq_check_box.h"

#include "base/kel_err.h"
#include "ui/kelq_dbrow.h"

// Delegates to the text constructor with a null text.
kelQCheckBox::kelQCheckBox(QWidget *parent, const char *name) : kelQCheckBox(nullptr, parent, name) {}

kelQCheckBox::kelQCheckBox(const char *text, QWidget *parent, const char *name)
    : kelqLookButton<QCheckBox>(text, parent, name)
{
    // clicked comes only from user activation or click(), not from setChecked. So the undo in
    // clickedHook does not call the hook again.
    connect(this, &QCheckBox::clicked, this, &kelQCheckBox::clickedHook);
}

void kelQCheckBox::clickedHook()
{
    if (dbrow_ && dbrow_->locksRows()) {
        const int lock = kelq_dbrowLockForEdit(dbrow_, "kelqDBrowWidgetCheckBox::cacheLock()", KEL_LOC);
        if (lock < 0)
            return;
        if (lock > 0) {
            // When the lock is refused, the check state flips back to what it was before the
            // click, and kelq_clicked is not emitted.
            setChecked(!isChecked());
            return;
        }
    }
    // A failed immediate store suppresses kelq_clicked but keeps the new check state on screen.
    if (dbrow_ && dbrow_->immediateSync()
        && !kelq_dbrowSync(dbrow_, false, "kelqDBrowWidgetCheckBox::syncDisplay2Tab()", KEL_LOC))
        return;
    emit kelq_clicked();
}

int kelQCheckBox::setDBrowCol(kelqDBrowTab *tab, const char *column, int flags)
{
    return kelq_dbrowBind(new kelqDBrowWidgetCheckBox(this), dbrow_, tab, column, flags,
                          "kelqDBrowWidgetCheckBox::setDBrowCol()", KEL_LOC);
}

void kelQCheckBox::setDBrowOption(int on)
{
    // Without a binding the option is dropped, not remembered for a later binding.
    if (dbrow_)
        dbrow_->setOption(on);
}
