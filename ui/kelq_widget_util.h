// Small helpers shared by the framework's widgets and the forms: showing,
// hiding, enabling groups of widgets, companions that follow a widget's moves,
// vertical placement of a group, the "enabled look" palette and text widths.
// Not widgets themselves.
#pragma once

#include <QPalette>
#include <QRect>
#include <QString>

#include <initializer_list>
#include <vector>

class QMoveEvent;
class QWidget;

enum kelqWidgetStateOp {
    KELQ_WIDGET_SHOW = 0,
    KELQ_WIDGET_HIDE = 1,
    KELQ_WIDGET_ENABLE = 2,
    KELQ_WIDGET_DISABLE = 3,
};

// Applies a kelqWidgetStateOp to the widget; other values and NULL do nothing.
void kelq_setWidgetState(QWidget *w, int op);
// The same for each widget of the list, up to the first NULL.
void kelq_v_setWidgetsState(int op, std::initializer_list<QWidget *> widgets);

// Moves the companion (a field's label) by the offset of its owner's move.
// The first move of an owner from (0, 0) leaves a companion alone that is not
// itself at (0, 0), so a label placed after its field stays where it is.
void kelq_followMove(QWidget *companion, const QMoveEvent *event);

// Moves the widgets (up to the first NULL; any number) so that the topmost
// stands at y, keeping their vertical offsets and their x. Stores the largest
// new top in *maxY when maxY is given (-1 for an empty list).
void kelq_v_setWidgetYPosRelOffset(int y, int *maxY, std::initializer_list<QWidget *> widgets);
void kelq_v_setWidgetYPosRelOffset(int y, int *maxY, const std::vector<QWidget *> &widgets);

// Palette of a check box, radio button or combo box with the "enabled look":
// Active and Inactive are the current Active group; Disabled is the saved
// disabled group when on, else the Active group too (disabled but not greyed).
QPalette kelq_enabledLookPalette(const QPalette &current, const QPalette &savedDisabled, bool on);

// Width in pixels of a label text in the widget's font, with an '&' letter
// counted as shown (underlined, the '&' itself not drawn).
int kelq_textWidth(const QWidget *w, const QString &text);

// The "enabled look" of a check box, radio button or combo box: the disabled
// colours saved at construction, restored or replaced by the active ones.
class kelqEnabledLook {
public:
    explicit kelqEnabledLook(const QWidget *w);
    // Sets the palette (kelq_enabledLookPalette) on each target, then enables
    // or disables w.
    void apply(QWidget *w, bool on, std::initializer_list<QWidget *> alsoPaint = {});
    bool on() const { return on_; }

private:
    QPalette saved_;
    bool on_ = true;
};

// The room a window of w may take: the available geometry of w's screen (the
// primary screen's while w has none), or the room a test set.
QRect kelq_availableScreen(const QWidget *w);
// Tests: the room kelq_availableScreen gives from now on; an empty
// rectangle gives the screen's again.
void kelq_setAvailableScreenForTests(const QRect &room);
// What a window manager's title bar and borders add to a window's height,
// allowed for while the window is not shown and its own frame not known.
inline constexpr int kelqWindowFrameHeight = 40;
