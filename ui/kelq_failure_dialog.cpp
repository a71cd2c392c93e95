// Error report: layout, the report text and its safe saving.
// Sending the file is left to the user; nothing goes over the network.
#include "ui/kelq_failure_dialog.h"

#include "base/kel_atomic_file.h"
#include "base/kel_err.h"
#include "base/kel_format.h"
#include "base/kel_latin1.h"
#include "ui/kelq_application.h"
#include "ui/kelq_fit.h"
#include "ui/kelq_file_dialog.h"
#include "ui/kelq_frame.h"
#include "ui/kelq_icons.h"
#include "ui/kelq_label.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_multi_line_edit.h"
#include "ui/kelq_push_button.h"
#include "ui/kelq_std_dialog.h"

#include <QDir>
#include <QFile>

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace {

// ISO-8859-1 for the file: a character it lacks (or a byte that is not
// UTF-8) becomes '?', so that the report is always written.
std::string latin1Lossy(std::string_view utf8)
{
    // Converts piece by piece: each round appends what kel_utf8_to_latin1 left in part and, on
    // failure, a '?' for the character at offset bad, then goes on with the rest.
    std::string out;
    for (;;) {
        std::string part;
        size_t bad = 0;
        bool ok = kel_utf8_to_latin1(utf8, part, &bad);
        out += part;
        if (ok)
            return out;
        out += '?';
        // Skips the failing byte and any continuation bytes (10xxxxxx) after it, so one multi-byte
        // character gives one '?': for bytes E2 82 AC at bad 1, next walks to 4 and the next round
        // starts after them; each round removes at least one byte, so the loop ends.
        size_t next = bad + 1;
        while (next < utf8.size() && (static_cast<unsigned char>(utf8[next]) & 0xC0) == 0x80)
            ++next;
        utf8.remove_prefix(next);
    }
}

// Sunken panel with a white background; autofill is needed, or the label does not paint the
// palette's Window colour at all.
void whiteBox(kelQLabel *l)
{
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    l->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    l->setAutoFillBackground(true);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, Qt::white);
    l->setPalette(p);
}

// The stack's distinct entries, most recent first, with how often each was
// pushed.
struct FoldedEntry {
    // The entry's text, empty when it had none.
    std::string text;
    // The entry's n, KEL_ERR_NOCODE when it carries no code.
    int code;
    int count;
};

// Walks from stack->next, as the head holds no entry; the map takes (text, code) to an index in
// out, so a repeat only raises the count at its first sighting; an entry without text folds with
// one whose text is empty and whose code is the same.
std::vector<FoldedEntry> foldedEntries(const kel_el_estack *stack)
{
    std::vector<FoldedEntry> out;
    std::map<std::pair<std::string, int>, size_t> seen;
    for (const kel_el_estack *e = stack->next; e; e = e->next) {
        const std::string text = e->text.value_or("");
        const auto [at, isNew] = seen.emplace(std::make_pair(text, e->n), out.size());
        if (isNew)
            out.push_back({text, e->n, 1});
        else
            ++out[at->second].count;
    }
    return out;
}

} // namespace

// Each line ends with sep, the last one too: "write failed" with code 28 pushed three times gives
// "write failed [28] (3x)\n".
std::optional<std::string> kelq_failureStackText(const kel_el_estack *stack, const char *sep)
{
    if (!stack->next)
        return std::nullopt;
    std::string out;
    for (const FoldedEntry &e : foldedEntries(stack)) {
        out += e.text;
        if (e.code != KEL_ERR_NOCODE)
            out += kel_format(" [%d]", e.code);
        if (e.count > 1)
            out += kel_format(" (%dx)", e.count);
        out += sep;
    }
    return out;
}

// The entries are folded first, so a code repeated by identical entries appears once, e.g. "28,
// 2".
std::string kelq_failureCodes(const kel_el_estack *stack)
{
    std::string codes;
    for (const FoldedEntry &e : foldedEntries(stack)) {
        if (e.code == KEL_ERR_NOCODE)
            continue;
        codes += codes.empty() ? kel_format("%d", e.code) : kel_format(", %d", e.code);
    }
    return codes;
}

std::string kelq_failureReport(const char *appInfo, int fkn, const char *text,
                               const kel_el_estack *stack, const std::string &description)
{
    // The stack text brings its own line ends, so "User Comment:" begins a line of its own after
    // it.
    std::string entries = kelq_failureStackText(stack, "\n").value_or("<empty>");
    return kel_format("AppInfo: %s\nFKN: %d\nGUI-ErrorMessage:\n%s\n\nErrorStack:\n%sUser Comment:\n%s\n",
                      appInfo ? appInfo : "", fkn, text ? text : "", entries.c_str(),
                      description.c_str());
}

int kelq_saveFailureReport(const std::string &path, const std::string &report, kel_el_estack *st)
{
    // Writes go to the atomic file's temporary; only commit puts it in place of path, so a failure
    // before that leaves an existing file as it was.
    kel_atomic_file file(path);
    if (file.open(nullptr) != 0) {
        // The errno text is taken right after the failing call, before anything else can change
        // errno.
        std::string why = kel_errno_text("fopen()");
        kel_err_push(st, -1, "%s: %s; %s", KEL_LOC, path.c_str(), why.c_str());
        return 1;
    }
    // A failure of either write or commit is pushed with the same "fclose()" text.
    if (file.write(latin1Lossy(report), nullptr) != 0 || file.commit(nullptr) != 0) {
        std::string why = kel_errno_text("fclose()");
        kel_err_push(st, -1, "%s: %s", KEL_LOC, why.c_str());
        return 1;
    }
    return 0;
}

FailureDialog::FailureDialog(const char *text, kel_el_estack *stack)
    : kelQDialog(nullptr, nullptr, true, kelq_messageDialogFlags()),
      text_(QString::fromUtf8(text ? text : "")), stack_(stack)
{
    setCaptionFmt("%s %s", kelqApp->programName(), "- Fehler (Detail)");

    // Positions are designed pixels; kelq_place scales them to the font and grows each widget to
    // its text.
    close_ = new kelQPushButton("&Schließen", this);
    kelq_place(close_, 420, 410, 70, 30);
    close_->setAccelKey(Qt::Key_F12);
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);

    send_ = new kelQPushButton("&an k.e.l. senden", this);
    kelq_place(send_, 235, 410, 175, 30);
    send_->setAccelKey(Qt::Key_F4);
    connect(send_, &QPushButton::clicked, this, &FailureDialog::sendEWMS);

    stackField_ = new kelQMultiLineEdit(this);
    kelq_place(stackField_, 10, 130, 480, 200);
    stackField_->setReadOnly(true);
    stackField_->setAppFont();
    stackField_->setLabel("&Fehlerstack:");
    const char *info = kelqApp->appInfo();
    // The stack's folded lines, then the application information and FKN, as the saved report also
    // carries them.
    std::string shown =
        kel_format("%s\n\nAppInfo: %s\nFKN: %d", kelq_failureStackText(stack_, "\n").value_or("").c_str(),
                   info ? info : "", kelqApp->fkn());
    stackField_->setPlainText(QString::fromStdString(shown));
    stackField_->setFocus();

    descField_ = new kelQMultiLineEdit(this);
    kelq_place(descField_, 10, 350, 480, 40);
    descField_->setLabel("&Problem-Beschreibung:");

    auto *line = new kelQFrame(this);
    line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    kelq_place(line, 2, 400, 496, 4);

    auto *message = new kelQLabel(this);
    kelq_place(message, 115, 10, 375, 80);
    whiteBox(message);
    message->setWordWrap(true);
    message->setText(text_);

    const std::string codes = kelq_failureCodes(stack_);
    // The label is made only when an entry carries a code; otherwise codeLabel_ stays NULL.
    if (!codes.empty()) {
        codeLabel_ = new kelQLabel(this);
        kelq_place(codeLabel_, 115, 95, 250, 25);
        whiteBox(codeLabel_);
        codeLabel_->setTextFmt("Fehler-Code: %s", codes.c_str());
    }

    auto *icon = new kelQLabel(this);
    kelq_place(icon, 10, 10, 95, 80);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(kelq_errorPixmap());
    // A long message pushes everything below it down.
    kelq_fitGrowDown(message, message->heightForWidth(message->width()));
    // Comes after every widget exists and the message has grown, so each sibling below it has
    // moved; kelq_fitDialog then grows the placed widgets again and fixes the dialog around them,
    // at least 500 by 450 scaled.
    kelq_fitDialog(this, 500, 450);
}

void FailureDialog::sendEWMS()
{
    // Trimmed here, as kelq_failureReport takes the description as it is.
    const std::string description = descField_->toPlainText().trimmed().toStdString();
    kelq_infoBox("Die Fehlermeldung wird in einer Datei gespeichert.<br>Bitte senden Sie diese Datei via "
                 "E-Mail oder Fax an das k.e.l. Rechenzentrum.");
    // Proposed in the user's home, not wherever the process was started.
    const QString name =
        kelq_getSaveFileName(this, QDir::homePath() + QStringLiteral("/fehler.txt"), QStringLiteral("*.txt"));
    // Cancelling the choice of file ends the dialog just as a successful save does.
    if (name.isEmpty()) {
        done(0);
        return;
    }
    const std::string report = kelq_failureReport(kelqApp->appInfo(), kelqApp->fkn(),
                                                   text_.toStdString().c_str(), stack_, description);
    // Save errors go on a stack of their own, so stack_, which this dialog shows, is left alone;
    // the unique_ptr frees it on both returns, after the nested report is closed.
    std::unique_ptr<kel_el_estack, void (*)(kel_el_estack *)> local(kel_err_new(), kel_err_free);
    // encodeName gives the name in the local 8-bit encoding of the file system.
    if (kelq_saveFailureReport(QFile::encodeName(name).toStdString(), report, local.get()) != 0) {
        FailureDialog nested("Fehler beim Senden der Meldung", local.get());
        // The nested report cannot send, so a failing save cannot open yet another; it is not
        // shown yet, so this only disables its button, and this dialog stays open once it is
        // closed.
        nested.enableEWMS(false);
        nested.exec();
        return;
    }
    done(0);
}

void FailureDialog::enableEWMS(bool on)
{
    sendEnabled_ = on;
    send_->setEnabled(on);
    // Ending only while shown lets a call before exec, as on the nested report, just set the
    // button.
    if (isVisible())
        done(0);
}
