// Button group: numbering, click hook, enabling each member.
// Exclusivity of radio buttons is the toolkit's button group's.
#include "ui/kelq_button_group.h"

#include "base/kel_err.h"
#include "ui/kelq_check_box.h"
#include "ui/kelq_dbrow.h"
#include "ui/kelq_radio_button.h"

#include <QAbstractButton>

// Only a button whose direct parent widget is a kelQButtonGroup joins; a null parent or any other
// parent leaves it outside every group, even when a group box sits further up.
void kelq_joinButtonGroup(QAbstractButton *button)
{
    if (auto *group = qobject_cast<kelQButtonGroup *>(button->parentWidget()))
        group->insert(button);
}

kelQButtonGroup::kelQButtonGroup(QWidget *parent, const char *name)
    : QGroupBox(parent), group_(new QButtonGroup(this))
{
    init(name);
}

kelQButtonGroup::kelQButtonGroup(const QString &title, QWidget *parent, const char *name)
    : QGroupBox(title, parent), group_(new QButtonGroup(this))
{
    init(name);
}

void kelQButtonGroup::init(const char *name)
{
    if (name)
        setObjectName(QString::fromUtf8(name));
    // idClicked delivers the id assigned in insert, so clickedHook and kelq_clicked report the
    // group's own numbering rather than a button's position among the children.
    connect(group_, &QButtonGroup::idClicked, this, &kelQButtonGroup::clickedHook);
}

int kelQButtonGroup::insert(QAbstractButton *button, int id)
{
    // Worked example: two automatic inserts get 0 and 1. insert(b, 5) gives 5 and raises nextId_
    // to 6. A later insert(c, 2) leaves nextId_ at 6. Automatic ids therefore stay above every id
    // used so far.
    if (id < 0)
        id = nextId_;
    nextId_ = std::max(nextId_, id + 1);
    group_->addButton(button, id);
    return id;
}

void kelQButtonGroup::setEnabled(bool on)
{
    QGroupBox::setEnabled(on);
    // findChildren searches recursively, so nested widgets also get their own enabled flag set,
    // not only the state they inherit from the box.
    for (QWidget *w : findChildren<QWidget *>())
        w->setEnabled(on);
}

void kelQButtonGroup::setEnabledLook(bool on)
{
    for (auto *r : findChildren<kelQRadioButton *>())
        r->setEnabledLook(on);
    for (auto *c : findChildren<kelQCheckBox *>())
        if (c->metaObject() == &kelQCheckBox::staticMetaObject)
            c->setEnabledLook(on);
}

void kelQButtonGroup::clickedHook(int id)
{
    // A negative lock result drops the click without a signal. A positive one copies the row's
    // value back to the display, which undoes the radio choice, and also emits nothing.
    if (dbrow_ && dbrow_->locksRows()) {
        const int lock = kelq_dbrowLockForEdit(dbrow_, "kelqDBrowWidgetButtonGroup::cacheLock()", KEL_LOC);
        if (lock < 0)
            return;
        if (lock > 0) {
            kelq_dbrowSync(dbrow_, true, "kelqDBrowWidgetButtonGroup::syncTab2Display()", KEL_LOC);
            return;
        }
    }
    // With immediate sync, a failed store suppresses kelq_clicked, and the new choice stays on
    // screen.
    if (dbrow_ && dbrow_->immediateSync()
        && !kelq_dbrowSync(dbrow_, false, "kelqDBrowWidgetButtonGroup::syncDisplay2Tab()", KEL_LOC))
        return;
    emit kelq_clicked(id);
}

int kelQButtonGroup::setDBrowCol(kelqDBrowTab *tab, const char *column, int flags)
{
    // The binding object is created with this group as its parent.
    return kelq_dbrowBind(new kelqDBrowWidgetButtonGroup(this), dbrow_, tab, column, flags,
                          "kelqDBrowWidgetButtonGroup::setDBrowCol()", KEL_LOC);
}
