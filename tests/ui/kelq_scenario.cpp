// Start-up and exit scenarios of the application frame, one per process, for
// kelq_app_process_test.cpp: "kelq_scenario <scenario> [program arguments]".
// Every dialog is answered at once with 0; its caption and text are printed
// as "dialog: <caption> | <text>" (newlines as "\n"), so the caller sees what
// a user would have seen. Not a test by itself: the caller checks the output.
#include "base/kel_err.h"
#include "ui/kelq_dialog.h"
#include "ui/kelq_ew_app.h"
#include "ui/kelq_failure_dialog.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_std_dialog.h"

#include <QCoreApplication>
#include <QRect>
#include <QString>

#include <clocale>
#include <locale.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string oneLine(QString s)
{
    return s.replace(QLatin1Char('\n'), QLatin1String("\\n")).toStdString();
}

void printingHook()
{
    kelq_setModalHook([](kelQDialog &d) -> std::optional<int> {
        QString text;
        if (auto *f = qobject_cast<FailureDialog *>(&d))
            text = f->text();
        else if (auto *s = qobject_cast<kelqStdDialog *>(&d))
            text = s->text();
        std::printf("dialog: %s | %s\n", d.windowTitle().toStdString().c_str(), oneLine(text).c_str());
        return 0;
    });
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: kelq_scenario <scenario> [arguments]\n");
        return 64;
    }
    const std::string scenario = argv[1];
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (scenario == "nohome")
        unsetenv("EW_HOME");
    else
        setenv("EW_HOME", "/", 0);
    if (scenario == "locale") {
        // Looked up without setting it: the toolkit is to be the one that does.
        locale_t loc = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
        if (!loc) {
            std::printf("locale from the environment is not installed\n");
            return 4;
        }
        freelocale(loc);
    }

    // The program's arguments: our own name, then everything behind the
    // scenario's name.
    std::vector<char *> args{argv[0]};
    for (int i = 2; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    int n = static_cast<int>(args.size()) - 1;

    const char *geometryName = scenario == "hints" ? "scenario" : nullptr;
    auto *frame = new kelqEWApplication(n, args.data(), "k.e.l. Ovanta", geometryName, 0, 3);
    printingHook();
    std::printf("ok=%d\n", frame->isOk() ? 1 : 0);

    if (scenario == "args") {
        std::printf("argc=%d\n", n);
        for (int i = 0; i < n; ++i)
            std::printf("argv[%d]=%s\n", i, i == 0 ? "<program>" : args[i]);
        std::printf("argv[argc]=%s\n", args[n] ? "set" : "NULL");
        const char *text = frame->application()->optionText();
        std::printf("text=%s\n", text ? text : "<none>");
        std::printf("level=%d\n", frame->application()->optionLevel());
        std::printf("login=%s\n", frame->login() ? frame->login() : "<none>");
        const char *env = std::getenv("EW_LOGNAME");
        std::printf("EW_LOGNAME=%s\n", env ? env : "<none>");
        std::printf("flags=0x%x\n", frame->flags());
        frame->exit(0);
    }
    if (scenario == "nohome") {
        auto stack = kel_err_format(ew_estack_anchor_get(), "\n");
        std::printf("stack=%s\n", stack ? stack->c_str() : "<empty>");
        std::fflush(stdout);
        std::_Exit(0);
    }
    if (scenario == "exit-empty")
        frame->exit(3);
    if (scenario == "exit-entry") {
        kelq_errPush("%s: something went wrong", KEL_LOC);
        frame->exit(3);
    }
    if (scenario == "hints") {
        // Moved by its stored hint, then left elsewhere; exit keeps that.
        auto *d = new kelQDialog;
        std::printf("hints=%d\n", d->setGeometryHints("Dlg") ? 1 : 0);
        std::printf("at=%d,%d\n", d->x(), d->y());
        d->setGeometry(30, 40, 220, 120);
        d->show();
        const QRect frameShown = d->frameGeometry();
        std::printf("frame=%d %d %d %d\n", frameShown.x(), frameShown.y(), frameShown.width(), frameShown.height());
        d->hide();
        frame->exit(0);
    }
    if (scenario == "toolkit-language") {
        std::printf("Cancel=%s\n", QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString().c_str());
        std::printf("Look in=%s\n", QCoreApplication::translate("QFileDialog", "Look in:").toStdString().c_str());
        frame->exit(0);
    }
    if (scenario == "assert")
        kelq_assert("tab");
    if (scenario == "locale") {
        std::printf("LC_NUMERIC=%s\n", std::setlocale(LC_NUMERIC, nullptr));
        std::printf("LC_MONETARY=%s\n", std::setlocale(LC_MONETARY, nullptr));
        std::printf("amount=%.2f\n", 12.5);
        frame->exit(0);
    }
    std::printf("unknown scenario %s\n", scenario.c_str());
    frame->exit(64);
}
