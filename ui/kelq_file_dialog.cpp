// File dialogs: the toolkit's, unless a test replaced them.
// Checking the chosen name is the caller's business.
#include "ui/kelq_file_dialog.h"

#include <QFileDialog>

namespace {

kelqSaveFileNameFn g_saveHook;

} // namespace

QString kelq_getSaveFileName(QWidget *parent, const QString &proposed, const QString &filter)
{
    if (g_saveHook)
        return g_saveHook(parent, proposed, filter);
    return QFileDialog::getSaveFileName(parent, QString(), proposed, filter);
}

kelqSaveFileNameFn kelq_setSaveFileNameHook(kelqSaveFileNameFn fn)
{
    kelqSaveFileNameFn old = std::move(g_saveHook);
    g_saveHook = std::move(fn);
    return old;
}
