// What a text input may hold: only text the data files can store in
// ISO-8859-1 (kel_storable_code_point: no DEL, no C1 control). The one
// filter every input path of every field goes through (typing, each paste,
// drop, input method): the euro sign becomes "EUR", other characters that
// cannot be stored are refused (typed) or left out (pasted, dropped), each
// time with the beep. Control characters typed are keys (Delete carries
// DEL) and the toolkit inserts none. Not the field-type rules of the typed
// line edit (kelq_lined.h).
#pragma once

#include <QString>
#include <QValidator>

#include <functional>
#include <memory>

class QInputMethodEvent;
class QKeyEvent;
class QMimeData;

// The storable part of text: the euro sign becomes "EUR", every other
// character outside ISO-8859-1, DEL and every C1 control is left out.
// *dropped (when given) tells whether a character was left out.
QString kelq_storableText(const QString &text, bool *dropped = nullptr);

// True when text holds only characters the data files can store.
bool kelq_isStorableText(const QString &text);

// A typed key whose printable text cannot be stored: the euro sign is
// handed to insert as "EUR" (the key accepted), anything else beeps (the key
// ignored). True when the key was dealt with so; false for a key to pass on
// (one that types a control character among them).
bool kelq_typeStorable(QKeyEvent *e, const std::function<void(const QString &)> &insert);

// Pasted or dropped data as plain storable text (beeps when a character
// was left out).
std::unique_ptr<QMimeData> kelq_storableMimeData(const QMimeData *source);

// Hands an input method's event on with its committed text storable (beeps
// when a character was left out).
void kelq_inputMethodStorable(QInputMethodEvent *e, const std::function<void(QInputMethodEvent *)> &pass);

// Keeps a plain line edit's text storable whatever way it came in (an
// editable combo box's own line edit).
class kelqStorableValidator : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override;
};
