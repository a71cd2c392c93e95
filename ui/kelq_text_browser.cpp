// Text browser: links become a signal.
// No resource is ever loaded, so a text cannot pull in files.
#include "ui/kelq_text_browser.h"

kelQTextBrowser::kelQTextBrowser(QWidget *parent, const char *name) : QTextBrowser(parent)
{
    if (name)
        setObjectName(QString::fromUtf8(name));
}

void kelQTextBrowser::doSetSource(const QUrl &name, QTextDocument::ResourceType)
{
    emit activated(name.toString());
}

QVariant kelQTextBrowser::loadResource(int, const QUrl &)
{
    return QVariant();
}
