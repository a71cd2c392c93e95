// The framework's rich-text editor (run and update dialogs) with a buddy
// label above it. Not the plain multi-line field (kelQMultiLineEdit).
#pragma once

#include "ui/kelq_companion_label.h"

#include <QTextEdit>

class kelQTextEdit : public kelqLabelled<QTextEdit> {
    Q_OBJECT
public:
    explicit kelQTextEdit(QWidget *parent = nullptr, const char *name = nullptr);

    // Buddy label as for the input fields (kelqCompanionLabel::setBuddyLabel);
    // it is shown, hidden and disabled with the editor but does not follow
    // its moves.
    void setLabel(const char *text) { companion().setBuddyLabel(text); }
    kelQLabel *label() const { return companion().label(); }
    void setWhatsThis(const QString &key);

protected:
    // Only storable text goes in (kelq_storable_text.h): typed, pasted by
    // any key or menu, dropped or committed by an input method.
    void keyPressEvent(QKeyEvent *e) override;
    void insertFromMimeData(const QMimeData *source) override;
    void inputMethodEvent(QInputMethodEvent *e) override;
};
