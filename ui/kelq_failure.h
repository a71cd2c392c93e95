// The one way a command fails. A step that fails (a write, a sync, a
// rename) pushes its lines onto the application's error stack, the system
// error it began with among them (kel_err_first_errno); the command tells
// it once, in one sentence built the same way everywhere: what was not
// done, why (the one table of causes, base/kel_errno_cause.h) and what
// became of the user's work, with the collected lines under
// "Einzelheiten:". The error report ("Ooops! Interner Fehler bei:") is kept
// for failures that name no system error: those are the program's own.
//
// A command says what it does where it starts (kelqCommand): the main
// window opens one for every menu item and tool button, so that a command
// added there tells its failures in words without remembering to; a step
// inside it that knows better (a form's save, the close of a window) opens
// its own, and the innermost holds. Every failure reported through
// kelq_failed() while one is open is told in its words.
// Not the boxes themselves (ui/kelq_msg.h) nor the error report's dialog.
#pragma once

#include <string>

struct kel_el_estack;

// What a command says when it fails, as parts of one sentence: what was not
// done ("Der Standard-Text wurde nicht gespeichert") and what became of the
// user's work ("die gespeicherten Standard-Texte sind unverändert"); kept
// may be empty.
struct kelqFailedWords {
    std::string what;
    std::string kept;
};

// The command that runs, by its words, from construction to destruction.
// Commands nest as calls do (a form's step inside a menu item's command);
// GUI thread only.
class kelqCommand {
public:
    explicit kelqCommand(kelqFailedWords words);
    ~kelqCommand();
    kelqCommand(const kelqCommand &) = delete;
    kelqCommand &operator=(const kelqCommand &) = delete;

    // What became of the user's work, as it changes while the command goes
    // on (the bookings stored, the user file not yet).
    void setKept(std::string kept) { words_.kept = std::move(kept); }
    const kelqFailedWords &words() const { return words_; }

    // The innermost open command; NULL outside every one.
    static const kelqCommand *current();

private:
    kelqFailedWords words_;
    kelqCommand *outer_;
};

// The cause as the end of "..., weil <cause>": from the system error the
// stack's failure began with (kel_err_first_errno, kel_errno_cause); empty
// when the stack names none.
std::string kelq_failureCause(const kel_el_estack *st);

// "<what>, weil <cause>; <kept>." Without a cause ", weil ..." is left
// out, without kept the part after the semicolon.
std::string kelq_failedSentence(const kelqFailedWords &words, const std::string &cause);

// The box's rich text of a failure on st: the sentence with the stack's
// lines under "Einzelheiten:" (kelq_textWithDetails). st stays as it is.
std::string kelq_failedText(const kelqFailedWords &words, const kel_el_estack *st);

// True when the failure on the application's error stack began with a
// system error: a disk, a file system, a permission, not the program.
bool kelq_failureIsSystemError();

// Tells the failure collected on the application's error stack, which is
// empty afterwards: when it began with a system error, in one sentence in
// an error box (kelq_failedText); otherwise as the program's own fault in
// the error report, "Ooops! Interner Fehler bei:\n<where>".
void kelq_tellFailed(const char *where, const kelqFailedWords &words);

// The same in the words of the innermost open command. Outside every
// command (the start, a timer) a system error is told as a step that was
// not finished.
void kelq_failed(const char *where);

// A question asked after a failure (keep or give up what the form holds):
// one box with the failure's sentence, its details and the question after
// it; the buttons as kelq_askBox takes them. A failure that names no system
// error goes to the error report first, then the question is asked alone.
// The application's error stack is empty afterwards. Returns as kelq_askBox.
int kelq_askFailed(const char *where, const kelqFailedWords &words, const std::string &question, const char *b1,
                   const char *b2, const char *b3, int defaultButton);
