// Multi-line field: filling by lines and by words, joining, the label.
// Wrapping and splitting are the string layer's (kel_strlist.h).
#include "ui/kelq_multi_line_edit.h"

#include "base/kel_strlist.h"
#include "ui/kelq_application.h"
#include "ui/kelq_storable_text.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QStringList>

#include <memory>

// The object name is set only when a name is given, so a NULL name keeps the toolkit's default.
kelQMultiLineEdit::kelQMultiLineEdit(QWidget *parent, const char *name)
    : kelqLabelled<QPlainTextEdit>(parent)
{
    if (name)
        setObjectName(QString::fromUtf8(name));
    // Long lines scroll rather than wrap, so each text block stays exactly one line; lineCount and
    // joinedText count on that.
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setFont(kelqApp->normalFont());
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
    // The width in characters is the viewport width divided by the advance of 'X': a 300 px
    // viewport with a 10 px 'X' gives 30. A viewport narrower than one 'X' gives 0, and that falls
    // back to 30.
    int width = viewport()->width() / fontMetrics().horizontalAdvance(u'X');
    if (width < 1)
        width = 30;
    // Each wrapped piece goes through setLines and becomes one line.
    setLines(kel_str_wrap(text, width, width, 0));
}

void kelQMultiLineEdit::setTextLines(const char *text)
{
    // NULL is passed on as "", so the splitter always gets a string.
    setLines(kel_str_split_lines(text ? text : ""));
}

void kelQMultiLineEdit::setLines(const std::vector<std::string> &lines)
{
    QStringList all;
    for (const auto &l : lines)
        all << QString::fromStdString(l);
    // setPlainText replaces the whole content, which is what empties the field; an empty vector
    // joins to "" and leaves it empty.
    setPlainText(all.join(u'\n'));
}

std::string kelQMultiLineEdit::joinedText() const
{
    return toPlainText().toStdString();
}

int kelQMultiLineEdit::lineCount() const
{
    // A text document always keeps at least one block, so blockCount alone would report 1 for an
    // empty field; isEmpty turns that into 0.
    return document()->isEmpty() ? 0 : blockCount();
}

void kelQMultiLineEdit::sendKey(int key)
{
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
    // The event goes straight to keyPressEvent below, so it passes the same storable check as a
    // typed key.
    keyPressEvent(&e);
}

void kelQMultiLineEdit::setWhatsThis(const QString &key)
{
    kelqApp->setWhatsThis(this, key);
}

void kelQMultiLineEdit::keyPressEvent(QKeyEvent *e)
{
    // When kelq_typeStorable returns true, the event is finished: any text it hands over is
    // inserted as plain text and the base handler never sees the key.
    if (kelq_typeStorable(e, [this](const QString &text) { insertPlainText(text); }))
        return;
    kelqLabelled<QPlainTextEdit>::keyPressEvent(e);
}

void kelQMultiLineEdit::insertFromMimeData(const QMimeData *source)
{
    // The base inserts the data that kelq_storableMimeData returns, not the source; the unique_ptr
    // frees that data once the insert is done.
    const std::unique_ptr<QMimeData> storable = kelq_storableMimeData(source);
    kelqLabelled<QPlainTextEdit>::insertFromMimeData(storable.get());
}

void kelQMultiLineEdit::inputMethodEvent(QInputMethodEvent *e)
{
    // The base handler runs only through the callback, so kelq_inputMethodStorable decides whether
    // it runs and with which event.
    kelq_inputMethodStorable(e, [this](QInputMethodEvent *ev) { kelqLabelled<QPlainTextEdit>::inputMethodEvent(ev); });
}
