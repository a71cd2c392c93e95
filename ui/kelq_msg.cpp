// Message entry points: formatting, the error stack and the boxes.
// The dialogs' layouts live in their own files.
#include "ui/kelq_msg.h"

#include "base/kel_err.h"
#include "base/kel_format.h"
#include "ui/kelq_application.h"
#include "ui/kelq_dialog.h"

#include <QApplication>
#include <QPalette>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <atomic>
#include <cstdarg>
#include <string>
#include <string_view>

namespace {

// Counts every kelq_beep call; atomic, so a beep off the GUI thread still counts.
std::atomic<int> g_beeps{0};

// "kelQListView::sortUserdata()[kelq_listview.cpp#12]" from what the
// compiler reports: the function's qualified name without its signature.
std::string location(const std::source_location &where)
{
    // Trims the compiler's function name to its qualified name: "void
    // kelQListView::sortUserdata(...)" is cut at '(' to "void kelQListView::sortUserdata", then
    // after the last blank to "kelQListView::sortUserdata".
    std::string_view fn = where.function_name();
    auto paren = fn.find('(');
    if (paren != std::string_view::npos)
        fn = fn.substr(0, paren);
    auto blank = fn.rfind(' ');
    if (blank != std::string_view::npos)
        fn = fn.substr(blank + 1);
    // Keeps only the file's name: "ui/kelq_listview.cpp" becomes "kelq_listview.cpp".
    std::string_view file = where.file_name();
    auto slash = file.rfind('/');
    if (slash != std::string_view::npos)
        file = file.substr(slash + 1);
    return kel_err_location(std::string(fn).c_str(), static_cast<int>(where.line()),
                            std::string(file).c_str());
}

} // namespace

void kelq_errPush(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::string text = kel_vformat(fmt, ap);
    va_end(ap);
    kel_err_push_text(kelqApp->errorStack(), -1, text.c_str());
}

void kelq_errPushCode(int code, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::string text = kel_vformat(fmt, ap);
    va_end(ap);
    kel_err_push_text(kelqApp->errorStack(), code, text.c_str());
}

int kelq_errPending()
{
    // The stack's entry count is read directly; nothing is taken off it.
    return kelqApp->errorStack()->n;
}

int kelq_errMessageCb(const char *text, kel_el_estack *stack)
{
    kelqApp->showErrorStack(text, stack);
    // Always 0, whatever the report did.
    return 0;
}

namespace {

// type is what the wrapper passes: 1 from kelq_warningBox, 2 from kelq_infoBox, 3 from
// kelq_errorBox.
void vbox(int type, const char *fmt, va_list ap)
{
    kelqApp->showStdDialog(type, kel_vformat(fmt, ap).c_str());
}

} // namespace

void kelq_warningBox(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vbox(1, fmt, ap);
    va_end(ap);
}

void kelq_infoBox(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vbox(2, fmt, ap);
    va_end(ap);
}

void kelq_errorBox(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vbox(3, fmt, ap);
    va_end(ap);
}

namespace {
QString msgPlainToHtml(const std::string &plain)
{
    // Escapes first and only then turns line feeds into "<br>"; the other way round the inserted
    // tags would be escaped into visible text.
    return QString::fromStdString(plain).toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
}
} // namespace

std::string kelq_htmlWithDetails(const std::string &html, const std::string &detail)
{
    QString out = QStringLiteral("<qt><p>") + QString::fromStdString(html) + QStringLiteral("</p>");
    if (!detail.empty())
        // As written: the blanks of a server's answer are part of what it says.
        out += QStringLiteral("<hr><p style=\"white-space:pre-wrap\"><small>Einzelheiten:<br>") +
               msgPlainToHtml(detail) + QStringLiteral("</small></p>");
    out += QStringLiteral("</qt>");
    return out.toStdString();
}

std::string kelq_textWithDetails(const std::string &text, const std::string &detail)
{
    // The plain text is escaped here; kelq_htmlWithDetails takes its html as it stands and escapes
    // only detail.
    return kelq_htmlWithDetails(msgPlainToHtml(text).toStdString(), detail);
}

int kelq_askBox(const char *b1, const char *b2, const char *b3, int defaultButton, const char *fmt,
                ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::string text = kel_vformat(fmt, ap);
    va_end(ap);
    int r = kelqApp->showAskDialog(b1, b2, b3, defaultButton, text.c_str());
    // A dialog result of 0 becomes KELQ_ASK_CLOSED; any other value is passed on as the button's
    // result.
    return r == 0 ? KELQ_ASK_CLOSED : r;
}

bool kelq_askAbortChanges(const char *what)
{
    // No first button, focus on "Abbruch"; what goes straight before "sind", so a non-empty what
    // must end in its own blank.
    return kelq_askBox(nullptr, "Abbruch", "Ändern abbrechen", 2,
                       "Die Änderungen %ssind noch nicht abgeschlossen.", what ? what : "")
           == KELQ_ASK_B3;
}

void kelq_validateErr(QWidget *field, const char *fmt, ...)
{
    // The palette is saved before it turns red and put back once the modal box returns; the focus
    // widget is held by QPointer, so it is not repainted if it was destroyed meanwhile.
    const QPalette saved = field->palette();
    QPointer<QWidget> hadFocus = QApplication::focusWidget();
    kelQDialog *dlg = qobject_cast<kelQDialog *>(field->parentWidget());
    if (dlg) {
        dlg->setFieldError(true);
        dlg->showPage();
    }

    va_list ap;
    va_start(ap, fmt);
    std::string text = kel_vformat(fmt, ap);
    va_end(ap);

    const QPalette &p = field->palette();
    // Colours come from the Active group; only Base is red, and the palette built from them
    // applies to every colour group.
    QPalette red(p.color(QPalette::Active, QPalette::WindowText), p.color(QPalette::Active, QPalette::Window),
                 p.color(QPalette::Active, QPalette::Light), p.color(QPalette::Active, QPalette::Dark),
                 p.color(QPalette::Active, QPalette::Mid), p.color(QPalette::Active, QPalette::Text),
                 QColor(255, 0, 0));
    field->setPalette(red);
    if (dlg)
        dlg->raise();
    kelq_errorBox("%s", text.c_str());
    field->setPalette(saved);

    if (dlg) {
        // While the dialog's focus-change guard is set, the field is handed to the dialog to
        // refocus; otherwise it takes focus here, before the error flag is cleared.
        if (dlg->focusChangeGuard())
            dlg->setRefocusField(field);
        else
            field->setFocus();
        dlg->setFieldError(false);
    }
    if (hadFocus)
        hadFocus->repaint();
}

void kelq_assert(const char *condition, std::source_location where)
{
    const std::string loc = location(where);
    // The entry is pushed before the dialog so the stack holds it while the dialog shows; the
    // process then ends with status 1.
    kelq_errPush("%s: unrecoverable Error - abort", loc.c_str());
    kelqApp->errorDialog("%s: Assertion failed: %s", loc.c_str(), condition ? condition : "");
    kelqApp->exit(1);
}

void kelq_beep()
{
    ++g_beeps;
    QApplication::beep();
}

int kelq_beepCount()
{
    return g_beeps;
}
