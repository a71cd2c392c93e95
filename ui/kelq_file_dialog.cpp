// File dialogs: the toolkit's, unless a test replaced them.
// Checking the chosen name is the caller's business.
#include "ui/kelq_file_dialog.h"

#include <QFileDialog>

namespace {

kelqSaveFileNameFn g_saveHook;
kelqOpenFileNameFn g_openHook;

} // namespace

QString kelq_getSaveFileName(QWidget *parent, const QString &proposed, const QString &filter, const QString &caption)
{
    if (g_saveHook)
        return g_saveHook(parent, proposed, filter);
    return QFileDialog::getSaveFileName(parent, caption, proposed, filter);
}

kelqSaveFileNameFn kelq_setSaveFileNameHook(kelqSaveFileNameFn fn)
{
    kelqSaveFileNameFn old = std::move(g_saveHook);
    g_saveHook = std::move(fn);
    return old;
}

QString kelq_getOpenFileName(QWidget *parent, const QString &dir, const QString &filter)
{
    if (g_openHook)
        return g_openHook(parent, dir, filter);
    return QFileDialog::getOpenFileName(parent, QString(), dir, filter);
}

kelqOpenFileNameFn kelq_setOpenFileNameHook(kelqOpenFileNameFn fn)
{
    kelqOpenFileNameFn old = std::move(g_openHook);
    g_openHook = std::move(fn);
    return old;
}
