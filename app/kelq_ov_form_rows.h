// Building blocks of the main window's small forms (period edit, customer
// number, tax offices): labels of a designed size, rows of widgets, the foot with a
// line and its buttons, and the Return walk along a form's own field order.
// Not a form and not the framework's widgets themselves.
#pragma once

#include "app/kelq_ov_form_util.h" // kelq_ovFixedLabel

#include <initializer_list>

class QBoxLayout;
class QDialog;
class QHBoxLayout;
class QWidget;
class kelQLabel;
class kelQLineEdit;
class kelQPushButton;

// A typed field of a designed size (kelq_size: scaled to the font, fixed)
// with a maximum length; Return is reported
// (returnPressed). A full field moves on only through the form's own walk.
kelQLineEdit *kelq_ovField(QWidget *parent, const char *name, int fieldType, int maxLen, int w, int h = 20);

// A button of the forms' foot row, designed 80 x 25 (kelq_size).
kelQPushButton *kelq_ovButton(const char *text, QWidget *parent, const char *name);

// A row: the left widgets, a stretch, the right widgets.
QHBoxLayout *kelq_ovRow(std::initializer_list<QWidget *> left, std::initializer_list<QWidget *> right = {});

// Appends a sunken horizontal line and a row of a stretch and the buttons.
void kelq_ovAddFoot(QWidget *form, QBoxLayout *box, std::initializer_list<QWidget *> buttons);

// The foot of a checking form: "Abbrechen" (rejects the form) and "OK",
// which is returned for the form to connect to its check.
kelQPushButton *kelq_ovAddCancelOk(QDialog *form, QBoxLayout *box);

// Moves the focus from the element of order that has it (the form's focus
// widget) to the next one, from the last back to the first; nothing when
// none of them has it.
void kelq_ovFocusNext(QWidget *form, std::initializer_list<QWidget *> order);
