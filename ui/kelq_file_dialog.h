// The file dialogs of the framework, replaceable as a whole so that tests can
// answer them. Not a file chooser of our own: the toolkit's dialog is shown.
#pragma once

#include <QString>

#include <functional>

class QWidget;

// Asks for a file name to save to, proposing `proposed` with the filter,
// under the caption (empty: the toolkit's). Returns the chosen name, an
// empty text when cancelled.
QString kelq_getSaveFileName(QWidget *parent, const QString &proposed, const QString &filter,
                             const QString &caption = QString());

// Replaces the dialog (an empty function restores the toolkit's). Returns
// the function it replaces.
using kelqSaveFileNameFn = std::function<QString(QWidget *parent, const QString &proposed, const QString &filter)>;
kelqSaveFileNameFn kelq_setSaveFileNameHook(kelqSaveFileNameFn fn);

// Asks for an existing file to open, starting in dir, with the filter.
// Returns the chosen name, an empty text when cancelled.
QString kelq_getOpenFileName(QWidget *parent, const QString &dir, const QString &filter);

// Replaces the open dialog (an empty function restores the toolkit's).
// Returns the function it replaces.
using kelqOpenFileNameFn = std::function<QString(QWidget *parent, const QString &dir, const QString &filter)>;
kelqOpenFileNameFn kelq_setOpenFileNameHook(kelqOpenFileNameFn fn);
