// The entry points through which every form reports to the user: pushing an
// error without showing it, one-button boxes, the question box, the field
// error of input forms and the framework's assertion. Each formats its text
// printf-style without a length limit; texts are UTF-8.
// Not the dialogs themselves (kelqStdDialog, kelqAskDialog, FailureDialog).
#pragma once

#include <source_location>
#include <string>

class QWidget;
struct kel_el_estack;

// Results of kelq_askBox.
enum kelqAskResult {
    KELQ_ASK_B1 = 10,
    KELQ_ASK_B2 = 11,
    KELQ_ASK_B3 = 12,
    KELQ_ASK_CLOSED = 13, // window close button or F12
};

// Pushes the formatted text onto the application's error stack with code -1
// resp. the given code. Shows nothing.
void kelq_errPush(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void kelq_errPushCode(int code, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// Number of entries waiting on the application's error stack.
int kelq_errPending();
// Shows the text with the given stack in the error report (the stack is
// empty afterwards). Returns 0. Fits the errMessage() signal.
int kelq_errMessageCb(const char *text, kel_el_estack *stack);

// Modal one-button boxes: "Fehler", "Info", "Warnung".
void kelq_errorBox(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void kelq_infoBox(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void kelq_warningBox(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// The rich text of a box that says one plain thing with the technical
// account apart from it: the text, then below a line "Einzelheiten:" and
// detail in small print; both escaped, their line feeds kept. Without
// detail the text alone. For kelq_errorBox and its siblings ("%s").
std::string kelq_textWithDetails(const std::string &text, const std::string &detail);
// The same for a text that is HTML already.
std::string kelq_htmlWithDetails(const std::string &html, const std::string &detail);

// Modal question. b1..b3 are the buttons from left to right (NULL leaves one
// out, a leading '@' disables it, '&' marks the letter); defaultButton (1-3)
// gets the focus. Returns KELQ_ASK_B1..B3, or KELQ_ASK_CLOSED.
int kelq_askBox(const char *b1, const char *b2, const char *b3, int defaultButton, const char *fmt,
                ...) __attribute__((format(printf, 5, 6)));
// "Die Änderungen ... nicht abgeschlossen." with "Abbruch" and "Ändern
// abbrechen"; true when the latter was chosen. what may be NULL.
bool kelq_askAbortChanges(const char *what);

// Field error: the field turns red (Base (255,0,0) in every colour group),
// the message is shown in an error box, the palette is restored. When the
// field's direct parent is a kelQDialog, that dialog's field-error flag is
// set meanwhile and the focus returns to the field afterwards (or the field
// is handed to the dialog for re-focusing while a focus-out check runs).
void kelq_validateErr(QWidget *field, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// For a condition that must hold and does not: pushes "%s: unrecoverable
// Error - abort", shows "%s: Assertion failed: %s" with the caller's location
// and the condition's text, and ends the process with status 1.
[[noreturn]] void kelq_assert(const char *condition,
                              std::source_location where = std::source_location::current());

// The toolkit's beep (silent without a display), counted for tests.
void kelq_beep();
int kelq_beepCount();
