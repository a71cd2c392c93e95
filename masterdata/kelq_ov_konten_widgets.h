// Sizing of the chart, account, split and address forms' widgets: the pixel
// sizes those forms were drawn with become minimum sizes, so that labels,
// buttons, boxes and fields grow where the font needs more room and never
// shrink below the drawn size.
// Not a layout: each form builds its own rows.
#pragma once

class QWidget;
class kelQLabel;
class kelQLineEdit;
class kelQPushButton;

// Makes (width, height) the widget's least size: the layout gives it its
// size hint where that is larger, never less.
void kelq_ovAtLeast(QWidget *w, int width, int height);
kelQLabel *kelq_ovLabelAtLeast(const char *text, QWidget *parent, int width, int height);
kelQPushButton *kelq_ovButtonAtLeast(const char *text, QWidget *parent, int width, int height);
// A typed field (Return reported, fieldFull() walked by the form) of at
// least that size, wide enough for maxLen digits in its font.
kelQLineEdit *kelq_ovFieldAtLeast(QWidget *parent, const char *name, int fieldType, int maxLen, int width,
                                  int height = 20);
