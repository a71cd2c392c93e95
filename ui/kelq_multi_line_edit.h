// The framework's plain multi-line field (note form, error report): one line
// per text block, no wrapping by the widget, filled from a text by lines or
// by words, with a buddy label that follows it. No line length limit.
// Not a rich-text editor (kelQTextEdit).
#pragma once

#include "ui/kelq_companion_label.h"

#include <QPlainTextEdit>

#include <string>
#include <vector>

class kelQMultiLineEdit : public kelqLabelled<QPlainTextEdit> {
    Q_OBJECT
public:
    // In the application's normal font.
    explicit kelQMultiLineEdit(QWidget *parent = nullptr, const char *name = nullptr);

    // Buddy label as for the input fields; it follows the field's moves.
    void setLabel(const char *text) { companion().setBuddyLabel(text); }
    kelQLabel *label() const { return companion().label(); }
    // The application font instead of the normal font.
    void setAppFont();

    // Empties the field, then fills it with the text wrapped at word borders
    // to as many characters as the width holds ('X' widths; 30 when none).
    void setTextWrapped(const char *text);
    // Empties the field, then one line per '\n'-separated piece; an empty
    // piece between two '\n' is an empty line, a last piece only when it is
    // not empty. NULL or "" leaves the field empty.
    void setTextLines(const char *text);
    // Empties the field, then one line per entry.
    void setLines(const std::vector<std::string> &lines);
    // All lines joined with '\n' (none after the last); "" when empty. UTF-8.
    std::string joinedText() const;
    // Number of lines (0 when empty).
    int lineCount() const;
    // A key press with that key code (no text, no modifiers) to the field.
    void sendKey(int key);
    void setWhatsThis(const QString &key);

protected:
    // Only storable text goes in (kelq_storable_text.h): typed, pasted by
    // any key or menu, dropped or committed by an input method.
    void keyPressEvent(QKeyEvent *e) override;
    void insertFromMimeData(const QMimeData *source) override;
    void inputMethodEvent(QInputMethodEvent *e) override;
};
