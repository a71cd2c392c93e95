// Small building blocks the settings, module and notes forms share: where a
// form stands centred on its parent, labels and buttons of a designed size, the sunken
// separator line and the button row at a form's foot.
// Not a layout engine: each form still places its own widgets.
#pragma once

#include <QPoint>

#include <initializer_list>

class QBoxLayout;
class QFrame;
class QWidget;
class kelQLabel;
class kelQPushButton;

// The position that centres a widget of that size on parent (the main
// window's own centring rule); (0, 0) without a parent.
QPoint kelq_ovCentreOn(const QWidget *parent, int width, int height);

// A label of a designed size (kelq_size: scaled to the font, at least as
// large as its text) with a UTF-8 text, child of parent.
kelQLabel *kelq_ovFixedLabel(const char *text, QWidget *parent, int width, int height);
// A push button of a designed size (kelq_size) with a UTF-8 text, child of
// parent.
kelQPushButton *kelq_ovFixedButton(const char *text, QWidget *parent, int width, int height);
// A sunken horizontal line, child of parent.
QFrame *kelq_ovSunkenLine(QWidget *parent);
// Adds a row to box: a stretch, then the widgets from left to right.
void kelq_ovAddButtonRow(QBoxLayout *box, std::initializer_list<QWidget *> buttons);
