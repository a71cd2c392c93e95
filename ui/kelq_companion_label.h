// The label that stands beside a widget as a sibling (buddy label of a field,
// title of a frame or group box) and mirrors it: shown and hidden with it,
// disabled when it is disabled itself, moved by its moves. The owner widget
// forwards its setVisible, changeEvent and moveEvent here.
// kelqLabelled<Base> does that forwarding for a widget class.
// Not a layout: placement is absolute, the label is a child of the owner's
// parent and is deleted with it (or when replaced).
#pragma once

#include "ui/kelq_label.h"

#include <QEvent>
#include <QMoveEvent>
#include <QPointer>
#include <QString>

class kelqCompanionLabel {
public:
    explicit kelqCompanionLabel(QWidget *owner) : owner_(owner) {}
    kelqCompanionLabel(const kelqCompanionLabel &) = delete;
    kelqCompanionLabel &operator=(const kelqCompanionLabel &) = delete;

    // The label, NULL when none (or destroyed from outside).
    kelQLabel *label() const { return label_; }

    // Deletes the current label; with a non-empty UTF-8 text creates a new
    // one in the owner's parent (with the buddy when given, else plain),
    // shown when the owner is visible, else hidden. Returns it, or NULL when
    // the text is NULL or empty or the owner has no parent.
    kelQLabel *replace(const char *text, QWidget *buddy);
    void remove();

    // The label rule of input fields: a '&' text makes the owner the buddy;
    // the label stands at the owner's left edge, 15 pixels above its top, as
    // wide as its text and 15 high.
    kelQLabel *setBuddyLabel(const char *text);

    // Owner hooks.
    void ownerSetVisible(bool visible);
    // Mirrors the owner's own disabled state on EnabledChange.
    void ownerChangeEvent(const QEvent *e);
    void ownerMoved(const QMoveEvent *e);

private:
    QWidget *owner_;
    QPointer<kelQLabel> label_;
};

// A widget class with a companion label that mirrors it. The label follows
// moves unless the subclass turns that off.
template <class Base>
class kelqLabelled : public Base {
public:
    using Base::Base;

    void setVisible(bool visible) override
    {
        companion_.ownerSetVisible(visible);
        Base::setVisible(visible);
    }

protected:
    void changeEvent(QEvent *e) override
    {
        companion_.ownerChangeEvent(e);
        Base::changeEvent(e);
    }
    void moveEvent(QMoveEvent *e) override
    {
        if (followMoves_)
            companion_.ownerMoved(e);
        Base::moveEvent(e);
    }

    kelqCompanionLabel &companion() { return companion_; }
    const kelqCompanionLabel &companion() const { return companion_; }
    void setFollowMoves(bool on) { followMoves_ = on; }

private:
    kelqCompanionLabel companion_{this};
    bool followMoves_ = true;
};
