// The framework's rich-text viewer (message boxes, lists of explanations):
// a link click is reported by activated() and nothing is loaded or followed,
// so the text shown never changes by itself. Not an editor.
#pragma once

#include <QTextBrowser>

class kelQTextBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit kelQTextBrowser(QWidget *parent = nullptr, const char *name = nullptr);

signals:
    // A link with this target was clicked.
    void activated(const QString &name);

protected:
    void doSetSource(const QUrl &name, QTextDocument::ResourceType type) override;
    // Nothing is loaded from files or the network.
    QVariant loadResource(int type, const QUrl &name) override;
};
