// Companion label: creation, placement and mirroring of its owner.
// Which offsets a widget uses is the widget's business.
#include "ui/kelq_companion_label.h"

#include "ui/kelq_fit.h"
#include "ui/kelq_widget_util.h"

#include <QEvent>
#include <QMoveEvent>
#include <QWidget>

#include <cstring>

// Any earlier label is removed first, so a NULL or empty text or an owner without a parent leaves
// the owner with no label at all.
kelQLabel *kelqCompanionLabel::replace(const char *text, QWidget *buddy)
{
    remove();
    if (!text || !*text || !owner_->parentWidget())
        return nullptr;
    label_ = buddy ? new kelQLabel(buddy, text, owner_->parentWidget())
                   : new kelQLabel(text, owner_->parentWidget());
    label_->setVisible(owner_->isVisible());
    // WA_ForceDisabled is set only when the owner itself was disabled, not when an ancestor was,
    // so the label follows the owner's own state.
    label_->setEnabled(!owner_->testAttribute(Qt::WA_ForceDisabled));
    return label_;
}

void kelqCompanionLabel::remove()
{
    delete label_.data();
    label_ = nullptr;
}

kelQLabel *kelqCompanionLabel::setBuddyLabel(const char *text)
{
    // The buddy is passed only for a '&' text: "&Name" makes the owner the buddy, while "Name"
    // gives a plain label.
    const bool withBuddy = text && std::strchr(text, '&');
    kelQLabel *l = replace(text, withBuddy ? owner_ : nullptr);
    if (l)
        kelq_fitPlaceTitle(l, owner_, 0, 15, 0);
    return l;
}

void kelqCompanionLabel::ownerSetVisible(bool visible)
{
    if (label_)
        label_->setVisible(visible);
}

void kelqCompanionLabel::ownerChangeEvent(const QEvent *e)
{
    if (label_ && e->type() == QEvent::EnabledChange)
        label_->setEnabled(!owner_->testAttribute(Qt::WA_ForceDisabled));
}

void kelqCompanionLabel::ownerMoved(const QMoveEvent *e)
{
    kelq_followMove(label_, e);
}
