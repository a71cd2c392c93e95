// The one rule by which every form fits its texts at every font size: the
// forms are designed in pixels of a small dialog font, and each designed
// position and size goes through these functions, which scale it by the
// metrics of the font the widget has now and let a widget that shows text
// grow to that text. Fixed sizes become minimum sizes where text needs room.
// Not a layout engine: the forms still decide where each widget stands.
#pragma once

#include <QRect>
#include <QSize>

class QFont;
class QLineEdit;
class QString;
class QWidget;

// The design font: an average character 6 pixels wide (the 52 letters a-z,
// A-Z together 312 pixels) and lines 13 pixels high.
inline constexpr int kelqFitDesignAlphabetWidth = 312;
inline constexpr int kelqFitDesignLineHeight = 13;

// Horizontal and vertical factor from designed pixels to pixels of font f:
// the font's alphabet width against the design font's, its line height
// against the design font's; never below 1, so a small font keeps the
// designed geometry.
double kelq_fitScaleX(const QFont &f);
double kelq_fitScaleY(const QFont &f);

// A designed horizontal (vertical) length in pixels of w's font.
int kelq_fitX(const QWidget *w, int designed);
int kelq_fitY(const QWidget *w, int designed);
// A designed rectangle in pixels of w's font.
QRect kelq_fitRect(const QWidget *w, const QRect &designed);

// The smallest size at which w shows its text whole: labels (a wrapped one
// only needs its height at its present width), push buttons, check boxes,
// radio buttons, a group box's title, a combo box's longest entry, and the
// height of a line edit's text. An invalid size for widgets without text.
QSize kelq_fitNeed(const QWidget *w);

// The width at which the line edit e shows text whole in its font: the
// text as the edit lays it out, the pixel its cursor takes behind the last
// character, the edit's inner and text margins and the style's frame. A
// narrower edit scrolls a character of the text out of sight.
int kelq_fitLineEditWidth(const QLineEdit *e, const QString &text);
// mask with each '0' turned into the widest digit of w's font: the widest
// figure a field of that shape shows.
QString kelq_fitWidestFigures(const QWidget *w, const char *mask);

// Grows w (never shrinks it) to kelq_fitNeed, keeping its top left corner.
// In a layout the need becomes w's minimum size instead.
void kelq_fitGrow(QWidget *w);

// Places w at a designed rectangle of its parent, scaled (kelq_fitRect) and
// grown to its text (kelq_fitGrow).
void kelq_place(QWidget *w, int x, int y, int width, int height);

// Sizes w for a layout at a designed size, scaled: a widget that shows text
// (label, button, check box, radio button) takes it as its minimum size and
// grows to its text; an input widget (line edit, combo box) takes it as its
// fixed size, grown to the height of its text and, for a combo box, to the
// width of its longest entry.
void kelq_size(QWidget *w, int width, int height);

// A designed minimum size, scaled (lists and editors that a layout may make
// larger).
void kelq_minSize(QWidget *w, int width, int height);

// Makes a placed widget taller (or wider) by its growth and moves each
// sibling that lies wholly below (right of) its old extent by the same
// amount, so that a text that needs more room pushes the rest of the form
// along instead of running under it.
void kelq_fitGrowDown(QWidget *w, int height);
void kelq_fitGrowRight(QWidget *w, int width);

// The size a read-only rich-text view needs to show its document whole,
// between its present size and at most maxWidth wide and maxLines lines of
// its font high.
QSize kelq_fitTextViewNeed(const QWidget *view, int maxWidth, int maxLines);

// Places a label that names owner from outside it (a buddy label above a
// field, a title on a frame's top border): designed 15 pixels high, at
// (dx, -dy) from the owner's corner and extra pixels wider than its text.
// The label is as high as its text needs, and its offset above the owner
// grows with it, so that a title keeps standing on the border.
void kelq_fitPlaceTitle(QWidget *label, const QWidget *owner, int dx, int dy, int extra);

// Marks top as lying over under on purpose (a title on a frame's border, a
// check box that hides the start of a line), so that the geometry check does
// not count the two as overlapping.
void kelq_fitSetOverlay(QWidget *top, QWidget *under);
// The widget w lies over on purpose, or NULL.
const QWidget *kelq_fitOverlayOf(const QWidget *w);

// Fixes the size of a form whose children stand at placed positions: the
// designed size, scaled, grown so that every visible-to-be child (each
// direct child not explicitly hidden) lies inside with a designed margin of
// 10 pixels to the right and below. Grows each placed child to its text
// first.
void kelq_fitDialog(QWidget *form, int width, int height);
