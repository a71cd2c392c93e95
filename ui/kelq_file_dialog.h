// The file dialogs of the framework, replaceable as a whole so that tests can
// answer them. The toolkit's own dialog (never the desktop's), sized to what
// it shows at the application's font: no name, size, type, date or place is
// cut. Not a file chooser of our own.
#pragma once

#include <QFileDialog>
#include <QString>

#include <functional>

class QWidget;

// The dialog the two functions below run, for a test or a caller that needs
// it shown: saving proposes the file `start` names (its folder is shown),
// opening starts in the folder `start`. The side bar is as wide as its
// longest place, each column of the file list as wide as its longest text,
// and the window grows with them (up to the screen) when a folder's
// entries arrive. Owned by the caller (and by parent, when given).
QFileDialog *kelq_newFileDialog(QWidget *parent, QFileDialog::AcceptMode mode, const QString &start,
                                const QString &filter, const QString &caption = QString());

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
