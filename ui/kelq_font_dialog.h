// The font chooser of the framework, replaceable as a whole so that tests can
// answer it. Not a chooser of our own: the toolkit's dialog is shown.
#pragma once

#include <QFont>

#include <functional>

class QWidget;

// Asks for a font, starting with `initial`. *ok tells whether the user
// confirmed; the result is the chosen font then, else `initial`.
QFont kelq_getFont(bool *ok, const QFont &initial, QWidget *parent);

// Replaces the chooser (an empty function restores the toolkit's). Returns
// the function it replaces.
using kelqGetFontFn = std::function<QFont(bool *ok, const QFont &initial, QWidget *parent)>;
kelqGetFontFn kelq_setGetFontHook(kelqGetFontFn fn);
