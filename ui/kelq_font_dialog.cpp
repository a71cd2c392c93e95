// The font chooser: the toolkit's, unless a test replaced it.
#include "ui/kelq_font_dialog.h"

#include <QFontDialog>

namespace {

kelqGetFontFn g_fontHook;

} // namespace

QFont kelq_getFont(bool *ok, const QFont &initial, QWidget *parent)
{
    if (g_fontHook)
        return g_fontHook(ok, initial, parent);
    return QFontDialog::getFont(ok, initial, parent);
}

kelqGetFontFn kelq_setGetFontHook(kelqGetFontFn fn)
{
    kelqGetFontFn old = std::move(g_fontHook);
    g_fontHook = std::move(fn);
    return old;
}
