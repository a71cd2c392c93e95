// Multi-line field: filling by lines and by words, joining, the label.
#include "ui/kelq_multi_line_edit.h"

#include "ui/kelq_application.h"

#include <QKeyEvent>
#include <QMoveEvent>
#include <QStringList>

namespace {

// Word wrap of a text into lines of at most width characters: a line that is
// full breaks at its last blank when that leaves at most `tolerance`
// characters behind it, else it is cut at the width. A newline ends a line.
// Every line is trimmed.
QStringList wrapText(const QString &text, int width, int tolerance)
{
    QStringList lines;
    QString cur;
    auto emitLine = [&lines](const QString &l) { lines << l.trimmed(); };
    for (QChar c : text) {
        if (c == u'\n') {
            emitLine(cur);
            cur.clear();
            continue;
        }
        if (cur.size() == width) {
            qsizetype blank = cur.lastIndexOf(u' ');
            if (blank > 0 && width - blank <= tolerance) {
                emitLine(cur.left(blank));
                cur = cur.mid(blank + 1);
            } else {
                emitLine(cur);
                cur.clear();
            }
        }
        cur += c;
    }
    emitLine(cur);
    return lines;
}

} // namespace

kelQMultiLineEdit::kelQMultiLineEdit(QWidget *parent, const char *name) : QPlainTextEdit(parent)
{
    if (name)
        setObjectName(QString::fromUtf8(name));
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setFont(kelqApp->normalFont());
}

void kelQMultiLineEdit::setLabel(const char *text)
{
    label_.setBuddyLabel(text);
}

void kelQMultiLineEdit::setAppFont()
{
    setFont(kelqApp->font());
}

void kelQMultiLineEdit::setTextWrapped(const char *text)
{
    clear();
    if (!text || !*text)
        return;
    int width = viewport()->width() / fontMetrics().horizontalAdvance(u'X');
    if (width < 1)
        width = 30;
    setPlainText(wrapText(QString::fromUtf8(text), width, width).join(u'\n'));
}

void kelQMultiLineEdit::setTextLines(const char *text)
{
    QString all = QString::fromUtf8(text ? text : "");
    if (all.endsWith(u'\n'))
        all.chop(1);
    setPlainText(all);
}

void kelQMultiLineEdit::setLines(const std::vector<std::string> &lines)
{
    QStringList all;
    for (const auto &l : lines)
        all << QString::fromStdString(l);
    setPlainText(all.join(u'\n'));
}

std::string kelQMultiLineEdit::joinedText() const
{
    return toPlainText().toStdString();
}

int kelQMultiLineEdit::lineCount() const
{
    return document()->isEmpty() ? 0 : blockCount();
}

void kelQMultiLineEdit::sendKey(int key)
{
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
    keyPressEvent(&e);
}

void kelQMultiLineEdit::setWhatsThis(const QString &key)
{
    kelqApp->setWhatsThis(this, key);
}

void kelQMultiLineEdit::setVisible(bool visible)
{
    label_.ownerSetVisible(visible);
    QPlainTextEdit::setVisible(visible);
}

void kelQMultiLineEdit::changeEvent(QEvent *e)
{
    label_.ownerChangeEvent(e);
    QPlainTextEdit::changeEvent(e);
}

void kelQMultiLineEdit::moveEvent(QMoveEvent *e)
{
    label_.ownerMoved(e);
    QPlainTextEdit::moveEvent(e);
}
