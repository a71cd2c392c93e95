// The framework's frame: the forms' panels and separator lines, optionally
// with a title that straddles its top border and moves with it.
// Not a container that lays out its children; fields stay siblings of it.
#pragma once

#include "ui/kelq_companion_label.h"

#include <QFrame>

class kelQFrame : public kelqLabelled<QFrame> {
    Q_OBJECT
public:
    explicit kelQFrame(QWidget *parent = nullptr, const char *name = nullptr, Qt::WindowFlags flags = {});

    // " " + text as title, 3 pixels right of the left edge and 5 above the
    // top, 5 pixels wider than the text and 15 high; a null text removes it.
    void setTitle(const QString &text);
    kelQLabel *titleLabel() const { return companion().label(); }

    // Moves the title by the same offset, then the frame; the title then no
    // longer follows move events until the next setTitle.
    void move(int x, int y);
    void move(const QPoint &p) { move(p.x(), p.y()); }
};
