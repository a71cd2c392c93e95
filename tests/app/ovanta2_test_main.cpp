// The program for process tests: the same start as the shipped binary, with
// every message box, question and error report recorded on standard error
// and answered at once. Questions get their default button, or are closed
// when OV_TEST_ANSWER is "cancel"; every other dialog ends with 0 (rejected).
// Each record reads "dialog: <caption>", the text, then "stack:" with the
// error entries, one per line, and a line "end dialog". Once the event loop
// runs and the work queued at start (the window's start-up sequence) is
// done, "event loop running" is printed, then "windows: " with the captions
// of the visible windows, separated by '|'.
#include "app/ov.h"
#include "support/ov_register_all.h"
#include "base/kel_err.h"
#include "ui/kelq_ask_dialog.h"
#include "ui/kelq_dialog.h"
#include "ui/kelq_failure_dialog.h"
#include "ui/kelq_multi_line_edit.h"
#include "ui/kelq_std_dialog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::optional<int> record(kelQDialog &d)
{
    QString text;
    QString stack;
    std::optional<int> answer = 0;
    if (auto *f = qobject_cast<FailureDialog *>(&d)) {
        text = f->text();
        if (f->stackField())
            stack = f->stackField()->toPlainText();
    } else if (auto *s = qobject_cast<kelqStdDialog *>(&d)) {
        text = s->text();
    } else if (auto *a = qobject_cast<kelqAskDialog *>(&d)) {
        text = a->text();
        const char *mode = std::getenv("OV_TEST_ANSWER");
        answer = mode && std::strcmp(mode, "cancel") == 0 ? 0 : 9 + a->defaultButton();
    }
    std::fprintf(stderr, "dialog: %s\n%s\nstack:\n%s\nend dialog\n", d.windowTitle().toUtf8().constData(),
                 text.toUtf8().constData(), stack.toUtf8().constData());
    std::fflush(stderr);
    return answer;
}

// Runs as the application object is created. The first single shot fires
// once the event loop turns, which the start reaches only when nothing ended
// it; the second one queues behind what was queued meanwhile. The line after
// it names the windows the user sees then.
void announceLoop()
{
    QTimer::singleShot(0, [] {
        QTimer::singleShot(0, [] {
            std::string shown;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible())
                    shown += (shown.empty() ? "" : "|") + w->windowTitle().toStdString();
            std::fprintf(stderr, "event loop running\nwindows: %s\n", shown.c_str());
            std::fflush(stderr);
        });
    });
}

} // namespace

int main(int argc, char **argv)
{
    ov_test::registerAll();
    kelq_setModalHook(record);
    qAddPreRoutine(announceLoop);
    ov_start(argc, argv);
}
