// The error report: the message of a failed operation with the error stack,
// the application information and the codes, and a field for the user's
// description; "&an k.e.l. senden" saves it all as a text file for the data
// centre. Not a mailer: the user sends the file.
#pragma once

#include "ui/kelq_dialog.h"

#include <QString>

#include <optional>
#include <string>

class kelQLabel;
class kelQMultiLineEdit;
class kelQPushButton;
struct kel_el_estack;

// The stack's entries as the report shows them, most recent first, each
// followed by sep: "<text>[ [<code>]][ (<n>x)]". An entry pushed again with
// the same text and code (a failure repeated block after block of a file)
// is one line, at its most recent place, with the number of times it was
// pushed when that is more than one. nullopt when the stack is empty.
std::optional<std::string> kelq_failureStackText(const kel_el_estack *stack, const char *sep);

// The codes of the stack's entries that carry one, one per line of
// kelq_failureStackText, most recent first, joined with ", "; empty when
// none carries a code.
std::string kelq_failureCodes(const kel_el_estack *stack);

// The report file's text (UTF-8): "AppInfo: ...\nFKN: ...\nGUI-ErrorMessage:\n
// <text>\n\nErrorStack:\n<kelq_failureStackText with '\n', or
// "<empty>">User Comment:\n<description>\n". NULL texts count as empty; the
// description is taken as it is (trim it first).
std::string kelq_failureReport(const char *appInfo, int fkn, const char *text,
                               const kel_el_estack *stack, const std::string &description);

// Writes the report to path in ISO-8859-1 ('?' for characters it lacks)
// through a temporary file that replaces the target only when complete.
// 0 on success; 1 after pushing "%s: %s; %s" (path, "fopen()" text) when the
// temporary cannot be made, or "%s: %s" ("fclose()" text) when a later step
// fails; the old file is then untouched.
int kelq_saveFailureReport(const std::string &path, const std::string &report, kel_el_estack *st);

class FailureDialog : public kelQDialog {
    Q_OBJECT
public:
    // text: UTF-8 message (NULL: none); stack: shown, not owned, must outlive
    // the dialog.
    FailureDialog(const char *text, kel_el_estack *stack);

    // What the dialog shows.
    const QString &text() const { return text_; }
    kelQMultiLineEdit *stackField() const { return stackField_; }
    kelQMultiLineEdit *descriptionField() const { return descField_; }
    // The error-code label, NULL when no entry carries a code.
    kelQLabel *codeLabel() const { return codeLabel_; }
    kelQPushButton *closeButton() const { return close_; }
    kelQPushButton *sendButton() const { return send_; }
    bool sendEnabled() const { return sendEnabled_; }

public slots:
    // Saves the report: an information box, then the file name; cancelled or
    // saved: the dialog ends with 0; failed: a nested report shows why and
    // this one stays open.
    void sendEWMS();
    void enableEWMS() { enableEWMS(true); }
    // Enables or disables sending; ends the dialog with 0 while it is shown.
    void enableEWMS(bool on);

private:
    QString text_;
    kel_el_estack *stack_;
    kelQMultiLineEdit *stackField_;
    kelQMultiLineEdit *descField_;
    kelQLabel *codeLabel_ = nullptr;
    kelQPushButton *close_;
    kelQPushButton *send_;
    bool sendEnabled_ = true;
};
