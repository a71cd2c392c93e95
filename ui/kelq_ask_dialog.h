// The question box behind kelq_askBox: a question mark, the text and up to
// three buttons that end it with 10, 11 or 12. Left and Right move between
// the enabled buttons, F12 and the window's close button give 0, Escape does
// nothing. Not the one-button message box (kelqStdDialog).
#pragma once

#include "ui/kelq_dialog.h"

#include <QString>

#include <array>
#include <memory>

class kelQLabel;
class kelQPushButton;
class kelqKbdNavigateSeq;

// The buttons' texts as the box shows them ('@' kept, NULL a null text):
// a box is answered by a button's letter with Alt, never by a bare key
// (texts typed blind begin with any letter), so a text without '&', or
// with the letter of a button before it, gets the first of its letters
// that no other button of the box has.
std::array<QString, 3> kelq_askButtonTexts(const char *b1, const char *b2, const char *b3);

class kelqAskDialog : public kelQDialog {
    Q_OBJECT
public:
    // b1..b3: UTF-8 button texts from left to right; NULL leaves a button
    // out, a leading '@' shows the rest on a disabled button, the '&' letter
    // works with Alt (kelq_askButtonTexts gives a text without one its
    // letter). defaultButton (1-3) gets the focus.
    kelqAskDialog(const char *b1, const char *b2, const char *b3, int defaultButton, const char *text);
    ~kelqAskDialog() override;

    // What the box shows: button i (1-3) or NULL when left out.
    kelQPushButton *button(int i) const;
    const QString &text() const { return text_; }
    kelQLabel *textLabel() const { return textLabel_; }
    int defaultButton() const { return default_; }

public slots:
    void pb1Clicked();
    void pb2Clicked();
    void pb3Clicked();

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    bool arrowKey(QKeyEvent *e);

    QString text_;
    int default_;
    std::unique_ptr<kelqKbdNavigateSeq> seq_;
    std::array<kelQPushButton *, 3> buttons_{};
    kelQLabel *textLabel_;
};
