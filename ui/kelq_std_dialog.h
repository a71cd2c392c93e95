// The one-button message box behind kelq_errorBox, kelq_infoBox and
// kelq_warningBox: an icon, the text as rich text and "&Schließen".
// Not the question box (kelqAskDialog) or the error report (FailureDialog).
#pragma once

#include "ui/kelq_dialog.h"

#include <QString>

class kelQLabel;
class kelQPushButton;
class kelQTextBrowser;

class kelqStdDialog : public kelQDialog {
    Q_OBJECT
public:
    // type: 1 warning, 2 information, 3 error (other values: information).
    // text: UTF-8; NULL shows nothing. A text that does not begin with '<' is
    // shown as "<qt>text</qt>", so "<br>" breaks lines.
    kelqStdDialog(int type, const char *text);

    // What the box shows, for tests and delegating callers.
    int type() const { return type_; }
    const QString &text() const { return text_; }
    kelQTextBrowser *browser() const { return browser_; }
    kelQPushButton *closeButton() const { return close_; }
    kelQLabel *iconLabel() const { return icon_; }

private:
    int type_;
    QString text_;
    kelQTextBrowser *browser_;
    kelQPushButton *close_;
    kelQLabel *icon_;
};

// Window flags of the framework's message dialogs: title bar, system menu and
// close button, no minimise or maximise button.
Qt::WindowFlags kelq_messageDialogFlags();
