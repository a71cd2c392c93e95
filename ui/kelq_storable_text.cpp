// The storable-text filter of the input widgets.
#include "ui/kelq_storable_text.h"

#include "base/kel_latin1.h"
#include "ui/kelq_msg.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>

namespace {

// A key that types a character the toolkit inserts: not a control
// character (the Delete key carries DEL, which must keep deleting).
bool typesPrintable(const QString &text)
{
    // Any one control character, such as the one Return, Backspace or Delete carries, makes the
    // whole text count as a key that is passed on rather than typed.
    for (QChar c : text)
        if (c.category() == QChar::Other_Control)
            return false;
    return true;
}

} // namespace

QString kelq_storableText(const QString &text, bool *dropped)
{
    QString out;
    out.reserve(text.size());
    bool left = false;
    // toUcs4 joins each surrogate pair into one code point, so a character outside the basic plane
    // is dropped whole rather than as two halves. Example: "5€ →x" gives "5EUR x" with *dropped
    // true because of the arrow.
    for (char32_t c : text.toUcs4()) {
        if (kel_storable_code_point(c))
            out += QChar(static_cast<char16_t>(c));
        else if (c == 0x20AC)
            out += QStringLiteral("EUR");
        else
            left = true;
    }
    // A euro sign that only became "EUR" does not count as dropped, so it brings no beep.
    if (dropped)
        *dropped = left;
    return out;
}

bool kelq_isStorableText(const QString &text)
{
    for (char32_t c : text.toUcs4())
        if (!kel_storable_code_point(c))
            return false;
    return true;
}

bool kelq_typeStorable(QKeyEvent *e, const std::function<void(const QString &)> &insert)
{
    if (e->modifiers() & Qt::ControlModifier)
        return false;
    const QString text = e->text();
    // Three kinds of key go on to the widget: no text (arrows, modifiers alone), text already
    // storable, and control text such as Delete.
    if (text.isEmpty() || kelq_isStorableText(text) || !typesPrintable(text))
        return false;
    if (text == QStringLiteral("€")) {
        insert(QStringLiteral("EUR"));
        e->accept();
        return true;
    }
    kelq_beep();
    // Returning true keeps the key from the base handler, so the character never reaches the text.
    e->ignore();
    return true;
}

std::unique_ptr<QMimeData> kelq_storableMimeData(const QMimeData *source)
{
    auto out = std::make_unique<QMimeData>();
    // Only plain text is copied over, so an HTML or image clipboard arrives as its plain text or
    // as nothing.
    if (!source || !source->hasText())
        return out;
    bool dropped = false;
    out->setText(kelq_storableText(source->text(), &dropped));
    if (dropped)
        kelq_beep();
    return out;
}

void kelq_inputMethodStorable(QInputMethodEvent *e, const std::function<void(QInputMethodEvent *)> &pass)
{
    if (kelq_isStorableText(e->commitString())) {
        pass(e);
        return;
    }
    bool dropped = false;
    // The copy keeps the preedit string, its attributes and the replacement range, so only the
    // committed text changes.
    QInputMethodEvent filtered(e->preeditString(), e->attributes());
    filtered.setCommitString(kelq_storableText(e->commitString(), &dropped), e->replacementStart(),
                             e->replacementLength());
    if (dropped)
        kelq_beep();
    pass(&filtered);
    // The caller's event reports whatever the base handler decided on the copy.
    e->setAccepted(filtered.isAccepted());
}

QValidator::State kelqStorableValidator::validate(QString &input, int &pos) const
{
    if (kelq_isStorableText(input))
        return Acceptable;
    // The cursor stays behind what was typed or pasted before it.
    bool dropped = false;
    // Example: input "a→b" with pos 2 (after the arrow) gives before "a", so pos becomes 1 in
    // "ab".
    const QString before = kelq_storableText(input.left(pos));
    input = kelq_storableText(input, &dropped);
    pos = static_cast<int>(before.size());
    if (dropped)
        kelq_beep();
    // Acceptable in every case, since input now holds storable text only.
    return Acceptable;
}
