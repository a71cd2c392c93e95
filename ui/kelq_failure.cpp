// The one sentence of a command that failed, and the command it is told for.
#include "ui/kelq_failure.h"

#include "base/kel_err.h"
#include "base/kel_errno_cause.h"
#include "ui/kelq_application.h"
#include "ui/kelq_failure_dialog.h"
#include "ui/kelq_msg.h"

#include <QString>

namespace {

// The innermost live command; commands form a stack linked through their outer_ pointers.
kelqCommand *g_innermost = nullptr;

// Said of a failure outside every command: nothing tells what it was
// about but its lines.
const kelqFailedWords &outsideWords()
{
    static const kelqFailedWords words{"Der Vorgang wurde nicht abgeschlossen", std::string()};
    return words;
}

} // namespace

// Pushes itself and the destructor pops, so commands must end in reverse order of creation, as
// locals nested in scopes do.
kelqCommand::kelqCommand(kelqFailedWords words) : words_(std::move(words)), outer_(g_innermost)
{
    g_innermost = this;
}

kelqCommand::~kelqCommand()
{
    g_innermost = outer_;
}

const kelqCommand *kelqCommand::current()
{
    return g_innermost;
}

std::string kelq_failureCause(const kel_el_estack *st)
{
    // Only the first errno on the stack yields a cause; without one the cause is empty.
    const std::optional<int> err = kel_err_first_errno(st);
    return err ? kel_errno_cause(*err) : std::string();
}

// With what "A", cause "B" and kept "C" the sentence is "A, weil B; C."; with empty cause and kept
// it is just "A.".
std::string kelq_failedSentence(const kelqFailedWords &words, const std::string &cause)
{
    std::string text = words.what;
    if (!cause.empty())
        text += ", weil " + cause;
    if (!words.kept.empty())
        text += "; " + words.kept;
    return text + ".";
}

std::string kelq_failedText(const kelqFailedWords &words, const kel_el_estack *st)
{
    return kelq_textWithDetails(kelq_failedSentence(words, kelq_failureCause(st)),
                                kelq_failureStackText(st, "\n").value_or(std::string()));
}

bool kelq_failureIsSystemError()
{
    return kel_err_first_errno(kelqApp->errorStack()).has_value();
}

void kelq_tellFailed(const char *where, const kelqFailedWords &words)
{
    kel_el_estack *st = kelqApp->errorStack();
    // A failure without an errno counts as internal; the stack is not cleared on that path.
    if (!kelq_failureIsSystemError()) {
        kelqApp->errorDialog("Ooops! Interner Fehler bei:\n%s", where ? where : "");
        return;
    }
    const std::string text = kelq_failedText(words, st);
    // Cleared only after the text was built from it, so its lines appear in the box and the next
    // failure starts empty.
    kel_err_clear(st);
    kelq_errorBox("%s", text.c_str());
}

void kelq_failed(const char *where)
{
    const kelqCommand *c = kelqCommand::current();
    // Outside every command the general words are used.
    kelq_tellFailed(where, c ? c->words() : outsideWords());
}

int kelq_askFailed(const char *where, const kelqFailedWords &words, const std::string &question, const char *b1,
                   const char *b2, const char *b3, int defaultButton)
{
    kel_el_estack *st = kelqApp->errorStack();
    if (!kelq_failureIsSystemError()) {
        kelqApp->errorDialog("Ooops! Interner Fehler bei:\n%s", where ? where : "");
        // The question is still asked so the caller always gets a button back.
        return kelq_askBox(b1, b2, b3, defaultButton, "%s",
                           QString::fromStdString(question).toHtmlEscaped().toUtf8().constData());
    }
    const std::string sentence = kelq_failedSentence(words, kelq_failureCause(st));
    const std::string detail = kelq_failureStackText(st, "\n").value_or(std::string());
    // Sentence and details are taken before the stack is cleared.
    kel_err_clear(st);
    // The question stands right under the sentence, the details below both.
    const std::string html = QString::fromStdString(sentence + "\n" + question)
                                 .toHtmlEscaped()
                                 .replace(QLatin1Char('\n'), QStringLiteral("<br>"))
                                 .toStdString();
    return kelq_askBox(b1, b2, b3, defaultButton, "%s", kelq_htmlWithDetails(html, detail).c_str());
}
