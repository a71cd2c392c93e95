// Scripted runs of the whole program inside the test process: a sandbox with
// its own home and XDG directories and a data directory made from the
// shipped skeleton, program starts through the window factory of the start
// with parsed options, modal dialogs answered from timers, every box
// recorded, and standard error captured to look for secrets.
// Not a stand-in for the forms: the real forms run in real modal loops.
#pragma once

#include "app/kelq_ov.h"
#include "app/kelq_ov_firma.h"
#include "app/ov.h"
#include "app/ov_args.h"
#include "datafiles/ov_config.h"
#include "kelq_ov_fakes.h"
#include "kelq_ov_journal_testutil.h"
#include "support/kelq_gui_harness.h"
#include "support/ov_register_all.h"
#include "support/scoped_env.h"
#include "support/shell.h"
#include "support/temp_dir.h"
#include "ui/kelq_application.h"
#include "ui/kelq_ask_dialog.h"
#include "ui/kelq_combobox.h"
#include "ui/kelq_failure_dialog.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_multi_line_edit.h"
#include "ui/kelq_std_dialog.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace ov_test {

// The recording boxes of a scripted run, with what a script asks of them.
class Boxes : public RecordDialogs {
public:
    // The texts shown since position from (see count()).
    std::vector<std::string> textsSince(size_t from) const
    {
        std::vector<std::string> out;
        for (size_t i = from; i < seen.size(); ++i)
            out.push_back(seen[i].text);
        return out;
    }
    size_t count() const { return seen.size(); }
    // Everything shown, for failure messages.
    std::string all() const
    {
        std::string out;
        for (const SeenDialog &s : seen)
            out += "[" + s.caption + "] " + s.text + (s.stack.empty() ? "" : "\n" + s.stack) + "\n";
        return out;
    }
};

// Sends what the process writes to standard error into a file for the scope.
class StderrCapture {
public:
    explicit StderrCapture(std::string path) : path_(std::move(path))
    {
        std::fflush(stderr);
        saved_ = ::dup(2);
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~StderrCapture() { restore(); }
    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;

    // Ends the capture and returns what was written.
    std::string text()
    {
        restore();
        std::ifstream in(path_, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

private:
    void restore()
    {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }
    std::string path_;
    int saved_ = -1;
};

// The access-key sheet's print dialog, answered "cancelled" and counted.
class PrintCancelled {
public:
    PrintCancelled()
        : old_(kelq_ovSetPrintHook([this](QPrinter &, QWidget *) {
              ++asked;
              return false;
          }))
    {
    }
    ~PrintCancelled() { kelq_ovSetPrintHook(std::move(old_)); }
    PrintCancelled(const PrintCancelled &) = delete;
    PrintCancelled &operator=(const PrintCancelled &) = delete;
    int asked = 0;

private:
    kelqOVPrintHook old_;
};

// A sandbox: private HOME and XDG directories, and the data directory made
// by the skeleton script, with the test's tax-office list and settings
// (TRANSART "E-Mail", no AUTO_UPDATE) and a stray file in "tmp".
class E2eSandbox {
public:
    E2eSandbox()
        : home_("HOME", dir_.file("home")), config_("XDG_CONFIG_HOME", dir_.file("config")),
          xdgData_("XDG_DATA_HOME", dir_.file("share")), cache_("XDG_CACHE_HOME", dir_.file("cache")),
          runtime_("XDG_RUNTIME_DIR", dir_.file("run")),
          ovHome_("OV_HOME", nullptr), datHome_("OV_DAT_HOME", nullptr)
    {
        for (const char *d : {"home", "config", "share", "run", "program"})
            std::filesystem::create_directories(dir_.file(d));
    }

    std::string root() const { return dir_.path(); }
    std::string program() const { return dir_.file("program"); }

    // Makes a data directory below the sandbox; returns its path.
    std::string makeDataDir(const std::string &name) const
    {
        const std::string d = dir_.file(name);
        makeDataDirAt(d);
        return d;
    }
    // The same at any path (which must not exist yet).
    static void makeDataDirAt(const std::string &d)
    {
        int status = -1;
        const std::string out =
            shell_out(std::string(OV_TOOLS_DIR) + "/make-datadir " + shell_quote(d) + " 2>&1", &status);
        EXPECT_EQ(status, 0) << out;
        write(d + "/etc/famt.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<KEL_XML2_MAIN>\n<F_LIST>"
                                   "<F><NR>2115</NR><LAND>1</LAND><ADR><NAME>Finanzamt Muster</NAME></ADR></F>"
                                   "</F_LIST></KEL_XML2_MAIN>\n");
        auto c = ov_xml_config_new();
        c->TRANSART = "E-Mail";
        kel_el_estack *st = kel_err_new();
        EXPECT_EQ(ov_xml_config_write(c.get(), d + "/etc/config.xml", st), 0);
        kel_err_free(st);
        write(d + "/tmp/alt.txt", "stray\n");
    }

    static void write(const std::string &path, const std::string &content)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }
    static std::string read(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // Every file below dir with its bytes, by relative path; directories
    // with an empty marker.
    static std::map<std::string, std::string> tree(const std::string &dir)
    {
        std::map<std::string, std::string> out;
        for (const auto &e : std::filesystem::recursive_directory_iterator(dir)) {
            const std::string rel = e.path().string().substr(dir.size());
            out[rel] = e.is_directory() ? std::string("<dir>") : read(e.path().string());
        }
        return out;
    }

private:
    TempDir dir_;
    ScopedEnv home_, config_, xdgData_, cache_, runtime_, ovHome_, datHome_;
};

// One start of the program: the options parsed as the start parses them,
// the window made by the start's own factory and shown; its start-up
// sequence runs from the event loop (wait with started()).
class ProgramRun {
public:
    explicit ProgramRun(std::vector<std::string> argv)
    {
        argv.insert(argv.begin(), "ovanta2");
        std::vector<char *> ptrs;
        for (std::string &a : argv)
            ptrs.push_back(a.data());
        ptrs.push_back(nullptr);
        kel_el_estack *st = kel_err_new();
        const int rc = process_arguments(static_cast<int>(argv.size()), ptrs.data(), args_, st);
        EXPECT_EQ(rc, 0) << kel_err_format(st, "\n").value_or("");
        kel_err_free(st);
        w = ov_newMainWindow(args_, &code);
        EXPECT_TRUE(w->isOk());
        init_ = w->findChild<QTimer *>(QStringLiteral("kelqOV init"));
    }
    ~ProgramRun()
    {
        if (w) {
            ADD_FAILURE() << "the window was still open at the end of the run";
            delete w.data();
        }
    }
    ProgramRun(const ProgramRun &) = delete;
    ProgramRun &operator=(const ProgramRun &) = delete;

    // Lets the event loop run until the start-up sequence has run (dialogs
    // it opens are answered by the scripts queued before).
    bool started()
    {
        return QTest::qWaitFor([&] { return !w || !init_ || !init_->isActive(); }, 60000);
    }
    // Lets the event loop run until the window has closed and gone.
    bool ended()
    {
        return QTest::qWaitFor(
            [&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return w.isNull();
            },
            30000);
    }
    kelqOV *operator->() const { return w.data(); }
    kelqOV &operator*() const { return *w; }

    int code = 1;
    QPointer<kelqOV> w;

private:
    ovArgs args_;
    QPointer<QTimer> init_;
};

// ---- acting on a form from its modal script ----

template <class W> W *child(QWidget &form, const char *name)
{
    W *w = form.findChild<W *>(QString::fromUtf8(name));
    if (!w)
        ADD_FAILURE() << "no field " << name << " in " << form.windowTitle().toStdString();
    return w;
}

// Replaces the field's text by typing (as the user would after selecting it).
inline void typeInto(QWidget &form, const char *name, const QString &text)
{
    auto *f = child<kelQLineEdit>(form, name);
    if (!f)
        return;
    f->setFocus();
    f->clear();
    QTest::keyClicks(f, text);
}

inline QString fieldText(QWidget &form, const char *name)
{
    auto *f = child<kelQLineEdit>(form, name);
    return f ? f->text() : QString();
}

inline void chooseEntry(QWidget &form, const char *name, const QString &text)
{
    auto *b = child<kelQComboBox>(form, name);
    if (!b)
        return;
    const int i = b->findText(text);
    if (i < 0)
        ADD_FAILURE() << "no entry " << text.toStdString() << " in " << name;
    b->setCurrentIndex(i);
}

// Runs a menu item as the user's choice does (synchronously: its forms are
// answered by the scripts queued before).
inline void choose(kelqOV &w, kelqOVItem id)
{
    QAction *a = w.item(id);
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->isEnabled()) << a->text().toStdString();
    a->trigger();
}

// Scripts for modal dialogs still waiting when called; the test queues one
// per expected dialog and checks that each ran.
class Script {
public:
    // Queues the action for the next modal dialog; counts its run.
    void next(std::function<void(QDialog &)> action)
    {
        ++queued;
        kelq_test::onNextModal([this, action](QDialog &d) {
            ++ran;
            action(d);
        });
    }
    bool allRan() { return QTest::qWaitFor([&] { return ran == queued; }, 30000); }
    int queued = 0;
    int ran = 0;
};

// Rejects every modal dialog that shows up while it lives, except one with
// the allowed caption, and keeps their captions: a run that must show no
// dialog cannot hang on one.
class ModalGuard {
public:
    explicit ModalGuard(QString allowed = QString()) : allowed_(std::move(allowed))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!d || !d->isVisible() || (!allowed_.isEmpty() && d->windowTitle() == allowed_))
                return;
            unexpected.push_back(d->windowTitle().toStdString());
            d->reject();
        });
        timer_.start(50);
    }
    std::vector<std::string> unexpected;

private:
    QString allowed_;
    QTimer timer_;
};

} // namespace ov_test
