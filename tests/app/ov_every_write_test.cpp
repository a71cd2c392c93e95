// Every command that writes fails in one way. The commands are not listed
// here: a crawler starts the real program on a data directory that has
// something of everything, triggers each menu item the window offers and
// presses, in every dialog that comes up, each button in turn (a form's
// empty fields filled first, as a user would), one button a dialog, a few
// dialogs deep; in the journal it takes each item of its menus. Each chain
// of presses that writes is a command. It runs again once for each of its
// writes, that write failing through the write seam with EIO (at its sync)
// and with ENOSPC (a full disk, at its first bytes). A command that fails
// shows no error report, tells one sentence naming the cause, and leaves
// every file byte for byte as it was, or changes only files its successful
// run writes and says what it stored. A command added to a menu or a
// dialog joins by itself; one whose files change though the seam saw no
// write writes past the seam, and fails here too.
#include "app/kelq_ov.h"
#include "app/kelq_ov_firma.h"
#include "base/kel_atomic_file.h"
#include "base/kel_err.h"
#include "base/kel_errno_cause.h"
#include "base/kel_format.h"
#include "base/kel_leftovers.h"
#include "base/kel_owned.h"
#include "datafiles/ov_buchungen.h"
#include "datafiles/ov_config.h"
#include "datafiles/ov_notes.h"
#include "datafiles/ov_user.h"
#include "app/kelq_ov_neighbours.h"
#include "app/kelq_ov_transfer.h"
#include "exchange/kelq_ov_exchange_timing.h"
#include "exchange/kelq_ov_launch.h"
#include "exchange/kelq_ov_shell.h"
#include "import/ov_backup.h"
#include "kelq_ov_fakes.h"
#include "support/estack.h"
#include "support/ov_data_dir_builder.h"
#include "support/ov_register_all.h"
#include "support/shell.h"
#include "support/temp_dir.h"
#include "ui/kelq_application.h"
#include "ui/kelq_ask_dialog.h"
#include "ui/kelq_failure_dialog.h"
#include "ui/kelq_file_dialog.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_multi_line_edit.h"
#include "ui/kelq_std_dialog.h"

#include <QAbstractButton>
#include <QAction>
#include <QFileInfo>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QTextEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// ---- the write seam: each write counted as it starts, one of them failed ----

// The step a write starts with: a file's temporary opened, a download put
// in place, a backup kept by a link, a folder made, renamed or removed.
bool everyWriteStarts(std::string_view step)
{
    return step == "open" || step == "install" || step == "link" || step == "mkdir" || step == "rename-dir" ||
           step == "remove";
}

class EveryWriteSeam {
public:
    // Counts only, until failAt() arms one write.
    EveryWriteSeam()
    {
        units_ = 0;
        target_ = 0;
        also_ = 0;
        armedAlso_ = false;
        step_.clear();
        armed_ = false;
        hit_ = false;
        discarded_ = false;
        targetPath_.clear();
        kinds_.clear();
        paths_.clear();
        kel_io_set_write_hook(&starts);
        kel_io_set_fault_hook(&hook);
    }
    ~EveryWriteSeam()
    {
        kel_io_set_write_hook(nullptr);
        kel_io_set_fault_hook(nullptr);
        kel_io_set_fault_errno(0);
    }
    EveryWriteSeam(const EveryWriteSeam &) = delete;
    EveryWriteSeam &operator=(const EveryWriteSeam &) = delete;

    // The unit-th write (from 1) fails with err: a file at its sync (EIO)
    // or at its first bytes (ENOSPC, a full disk), anything else at its
    // own step.
    void failAt(int unit, int err)
    {
        target_ = unit;
        err_ = err;
        kel_io_set_fault_errno(err);
    }
    // Another write that fails as well (unit 0: none).
    void failAlso(int unit) { also_ = unit; }
    // A step that is no write of its own fails the first time it comes.
    void failStep(const char *step, int err)
    {
        step_ = step;
        kel_io_set_fault_errno(err);
    }
    int writes() const { return units_; }
    // The writes so far of the seam that lives now.
    static int now() { return units_; }
    bool hit() const { return hit_; }
    // The write to fail was given up before it came to its bytes.
    bool discarded() const { return discarded_ && !hit_; }
    // The first step and the file or folder of each write, in order.
    const std::vector<std::string> &kinds() const { return kinds_; }
    const std::vector<std::string> &paths() const { return paths_; }

private:
    static void starts(const char *step, const std::string &path)
    {
        // The write waiting to fail was given up before its bytes (a
        // request that got no answer): there is nothing of it to fail.
        if (std::string_view(step) == "discard") {
            if (armed_ && path == targetPath_)
                discarded_ = true;
            return;
        }
        if (!everyWriteStarts(step))
            return;
        ++units_;
        if (units_ == target_)
            targetPath_ = path;
        kinds_.emplace_back(step);
        paths_.push_back(path);
    }
    static int hook(const char *step)
    {
        const std::string_view s(step);
        if (!step_.empty() && s == step_) {
            step_.clear();
            hit_ = true;
            return 1;
        }
        if (everyWriteStarts(s)) {
            if (units_ == also_ && also_ > 0) {
                also_ = 0;
                armedAlso_ = true;
            }
            if (units_ == target_ && !hit_ && !armed_) {
                if (s != "open") {
                    hit_ = true;
                    return 1;
                }
                armed_ = true;
            }
            return 0;
        }
        const bool now = err_ == ENOSPC ? (s == "write" || s == "flush") : s == "fsync";
        if (armedAlso_ && now && !armed_) {
            armedAlso_ = false;
            return 1;
        }
        if (!armed_ || !now)
            return 0;
        armed_ = false;
        hit_ = true;
        return 1;
    }
    static inline int units_ = 0;
    static inline int target_ = 0;
    static inline int also_ = 0;
    static inline bool armedAlso_ = false;
    static inline std::string step_;
    static inline int err_ = EIO;
    static inline bool armed_ = false;
    static inline bool hit_ = false;
    static inline bool discarded_ = false;
    static inline std::string targetPath_;
    static inline std::vector<std::string> kinds_;
    static inline std::vector<std::string> paths_;
};

// ---- files ----

using EveryWriteTree = std::map<std::string, std::string>; // relative path -> bytes ("<dir>" for a folder)

// Every file below dir with its bytes; the program's work folder "tmp"
// (emptied at every start) only as a folder.
EveryWriteTree everyWriteTree(const std::string &dir)
{
    EveryWriteTree out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string rel = it->path().string().substr(dir.size() + 1);
        if (it->is_directory()) {
            out[rel] = "<dir>";
            if (rel == "D/tmp")
                it.disable_recursion_pending();
            continue;
        }
        std::ifstream in(it->path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        out[rel] = ss.str();
    }
    return out;
}

// The names whose bytes differ, that came or that went.
std::set<std::string> everyWriteChanged(const EveryWriteTree &a, const EveryWriteTree &b)
{
    std::set<std::string> out;
    for (const auto &[k, v] : a) {
        auto it = b.find(k);
        if (it == b.end() || it->second != v)
            out.insert(k);
    }
    for (const auto &[k, v] : b)
        if (!a.count(k))
            out.insert(k);
    return out;
}

std::string everyWriteJoin(const std::set<std::string> &names)
{
    std::string out;
    for (const std::string &n : names)
        out += (out.empty() ? "" : ", ") + n;
    return out;
}

// ---- the data directory every start gets ----

constexpr int kEveryWriteFkn = 4711;

// The program's skeleton (settings, templates, tax rates), two companies,
// the first with its period of 2015 (final in the second variant): accounts,
// cost centres, a standard text, two bookings that balance (one of them
// imported), settings with every module on and e-mail as the way of
// sending, a note; beside it a CSV file and a backup to read in.
void everyWriteMakeTemplate(const std::string &root, bool final)
{
    const std::string D = root + "/D";
    int status = -1;
    const std::string out =
        ov_test::shell_out(std::string(OV_TOOLS_DIR) + "/make-datadir " + ov_test::shell_quote(D) + " 2>&1", &status);
    ASSERT_EQ(status, 0) << out;
    for (const char *d : {"tmp", "mail", "backup", "archiv"})
        fs::create_directories(D + "/" + d);
    fs::create_directories(root + "/in");
    fs::create_directories(root + "/out");
    ov_test::DataDirBuilder b(D, false);
    b.company(kEveryWriteFkn, "Muster GmbH");
    b.company(4712, "Zweite GmbH");
    ov_test::TestPeriod p = ov_test::testPeriod(2015, 1, 12);
    p.final = final;
    p.kostenstellen = true;
    p.texts = {{"Umbuchungen", "Miete"}};
    const std::string dir = b.period(kEveryWriteFkn, p);
    b.period(4712, ov_test::testPeriod(2016, 1, 12));
    b.user("xj", "004711", "20150112");
    {
        // The journal opens on the account journal of 01200 (and its close
        // writes which journal was shown last).
        ov_test::Stack us;
        int wrong = 0;
        auto u = ov_xml_user_read(b.userPath(), "xj", &wrong, us.st);
        ASSERT_TRUE(u) << us.text();
        u->LAST_JKONTO = "01200/Bank";
        ASSERT_EQ(ov_xml_user_write(u.get(), b.userPath(), "xj", us.st), 0) << us.text();
    }
    b.config([](ov_xml_config &c) {
        c.TRANSART = "E-Mail";
        c.USRV = "http://127.0.0.1:9/tz/scripts/ov_transfer.cgi";
        c.FONT_SIZE = "8";
        for (int id = 0; id < 6; ++id) {
            auto m = ov_xml_modul_new();
            m->ID = std::to_string(id);
            c.MODULE.push_back(std::move(m));
        }
    });

    ov_test::Stack st;
    auto bookings = ov_xml_buchungen_new();
    const struct {
        const char *sh, *konto, *imp;
    } rows[] = {{"S", "04210", nullptr}, {"H", "04210", "1"}};
    int seq = 0;
    for (const auto &r : rows) {
        auto x = ov_xml_buchung_new();
        x->JID = "Umbuchungen";
        x->SEQ = kel_format("Umbuchungen/%08d", ++seq);
        x->BID = kel_format("{0000000%d-0000-0000-0000-000000000000}", seq);
        x->DATUM = "15.01.2015";
        x->GKONTO = "01200";
        x->KONTO = r.konto;
        x->SH = r.sh;
        x->BETRAG = "100.00";
        x->TEXT = "Miete";
        if (r.imp)
            x->IMP = r.imp;
        bookings->BUCHUNGEN_LIST.push_back(std::move(x));
    }
    ASSERT_EQ(ov_xml_buchungen_write(bookings.get(), dir + "/buchungen.xml", b.keyOf(kEveryWriteFkn).c_str(), st.st),
              0)
        << st.text();

    auto notes = ov_xml_notes_new();
    auto n = ov_xml_note_new();
    n->FKN = "004711";
    n->BJ = "2015";
    n->BM = "01";
    n->TEXT = "Belege nachreichen";
    notes->NOTE_LIST.push_back(std::move(n));
    ASSERT_EQ(ov_xml_notes_write(notes.get(), D + "/etc/notes.xml", st.st), 0) << st.text();

    std::ofstream(root + "/in/buchungen.csv", std::ios::binary)
        << "Datum;Konto;Gegenkonto;Betrag;Text\n15.02.2015;1000;4210;12,50;Porto\n";
    // A backup of a company this directory does not hold, from one of its
    // own.
    const std::string other = root + "/other";
    {
        ov_test::DataDirBuilder o(other, false);
        o.company(4714, "Dritte GmbH");
        o.period(4714, ov_test::testPeriod(2015, 1, 12));
        o.user();
        fs::create_directories(other + "/tmp");
        ASSERT_EQ(ov_backup_write(other, o.keyringKey().c_str(), {4714}, root + "/in/sicherung.ov2",
                                  ov_backup_key(OV_BACKUP_DEFAULT_PASSWORD), 1420070400, st.st),
                  0)
            << st.text();
    }
    fs::remove_all(other);
}

// The template of a variant, made once for the process.
const std::string &everyWriteTemplate(bool final)
{
    static ov_test::TempDir dirs[2];
    static bool made[2] = {false, false};
    if (!made[final]) {
        made[final] = true;
        everyWriteMakeTemplate(dirs[final].path(), final);
    }
    return dirs[final].path();
}

// ---- what the crawler presses ----

// A press: a button (its text as shown, '&' kept) of the dialog at that
// depth of the modal dialogs (1 the first), or, at depth 0, an item of the
// journal's menus.
struct EveryWriteStep {
    int depth;
    std::string button;
};

struct EveryWritePath {
    bool final = false; // the variant whose period is final
    std::string item;   // the main window's menu item
    std::vector<EveryWriteStep> steps;

    std::string name() const
    {
        std::string s = std::string(final ? "[final] " : "") + item;
        for (const EveryWriteStep &st : steps)
            s += " > " + st.button;
        s.erase(std::remove(s.begin(), s.end(), '&'), s.end());
        return s;
    }
};

// What a run showed: the error report, a box, a question.
struct EveryWriteShown {
    std::string kind; // "report", "box", "ask"
    std::string text;
    std::string stack;
};

// The push buttons of a dialog's own window that a user can press.
std::vector<QAbstractButton *> everyWriteButtons(QWidget &d)
{
    std::vector<QAbstractButton *> out;
    std::set<QString> seen;
    for (QPushButton *b : d.findChildren<QPushButton *>()) {
        if (b->window() != &d || !b->isEnabled() || b->isHidden() || b->text().isEmpty() || seen.count(b->text()))
            continue;
        seen.insert(b->text());
        out.push_back(b);
    }
    return out;
}

// How many times a file dialog was answered.
int &everyWriteFilesAsked()
{
    static int n = 0;
    return n;
}

// Where the files to read in lie for the run ("<start>/in/").
std::string &everyWriteInputs()
{
    static std::string dir;
    return dir;
}

// An empty field as a user fills it before pressing: what its name says it
// takes (a small corpus of what people type there), else a value of its
// kind.
QString everyWriteValue(const kelQLineEdit &f)
{
    static const struct {
        const char *name;
        const char *value;
    } typed[] = {
        {"email", "info@muster.de"},  {"plz", "10115"},        {"valid_from", "01.01.2016"},
        {"tel", "030123456"},         {"fax", "030123457"},    {"fkn", "4713"},
        {"fkn_neu", "4713"},          {"kst", "002"},          {"period", "01.2015"},
        {"alt", "xj"},                {"neu", "geheim"},       {"bestaetigung", "geheim"},
        {"fa_stnr", "27/123/45678"},  {"kennwort", "xj"},      {"schluessel", "xj"},
    };
    const std::string name = f.objectName().toLower().toStdString();
    // A search field narrows a list: left empty, it offers every row.
    if (name == "suchen" || name == "search")
        return QString();
    for (const auto &t : typed)
        if (name == t.name)
            return QString::fromUtf8(t.value);
    // A file to read in by its kind.
    if (name == "filename")
        return QString::fromStdString(everyWriteInputs() + "buchungen.csv");
    if (name == "dateiname")
        return QString::fromStdString(everyWriteInputs() + "sicherung.ov2");
    switch (f.fieldType()) {
    case 0:
    case 1:
    case 2:
    case 3:
        return QStringLiteral("1");
    case 5:
    case 6:
        return QStringLiteral("1,00");
    case 7:
    case 8:
        return QStringLiteral("01.01.2015");
    default:
        return QStringLiteral("Test");
    }
}

void everyWriteFill(QWidget &d)
{
    for (kelQLineEdit *f : d.findChildren<kelQLineEdit *>())
        if (f->window() == &d && f->isEnabled() && !f->isHidden() && !f->isReadOnly() && f->text().isEmpty())
            if (const QString v = everyWriteValue(*f); !v.isEmpty())
                f->setText(v);
    for (QPlainTextEdit *t : d.findChildren<QPlainTextEdit *>())
        if (t->window() == &d && t->isEnabled() && !t->isReadOnly() && t->toPlainText().isEmpty())
            t->setPlainText(QStringLiteral("Test"));
    for (QTextEdit *t : d.findChildren<QTextEdit *>())
        if (t->window() == &d && t->isEnabled() && !t->isReadOnly() && t->toPlainText().isEmpty())
            t->setPlainText(QStringLiteral("Test"));
    if (std::getenv("OV_EVERY_WRITE_TRACE")) {
        std::printf("  form %s:", d.metaObject()->className());
        for (kelQLineEdit *f : d.findChildren<kelQLineEdit *>())
            if (f->window() == &d)
                std::printf(" %s(%d%s)=%s", f->objectName().toUtf8().constData(), f->fieldType(),
                            f->isEnabled() ? "" : ",off", f->text().toUtf8().constData());
        std::printf("\n");
    }
    // A list offers its first row, every row ticked where it has a tick.
    for (QTreeWidget *l : d.findChildren<QTreeWidget *>()) {
        if (l->window() != &d || l->topLevelItemCount() == 0)
            continue;
        for (int i = 0; i < l->topLevelItemCount(); ++i)
            if (l->topLevelItem(i)->flags() & Qt::ItemIsUserCheckable)
                l->topLevelItem(i)->setCheckState(0, Qt::Checked);
        if (!l->currentItem())
            l->setCurrentItem(l->topLevelItem(0));
    }
}

// One run of a path: answers every modal dialog from the modal hook (no
// loop runs), pressing the path's buttons, and records what was shown and
// the first dialog met after the last press (the next presses to try).
class EveryWriteRun {
public:
    explicit EveryWriteRun(const EveryWritePath &path)
        : path_(path), hook_([this](kelQDialog &d) { return onDialog(d); })
    {
    }

    // The next press is an item of the journal's menus.
    bool nextIsJournal() const { return cursor_ < path_.steps.size() && path_.steps[cursor_].depth == 0; }
    const std::string &takeJournal() { return path_.steps[cursor_++].button; }
    bool pathDone() const { return cursor_ == path_.steps.size(); }
    void offer(int depth, std::vector<std::string> buttons)
    {
        if (frontierDepth < 0 && pathDone() && buttons.size() > 1) {
            frontierDepth = depth;
            frontier = std::move(buttons);
        }
    }

    std::vector<EveryWriteShown> shown;
    int frontierDepth = -1;
    std::vector<std::string> frontier;
    bool runaway = false;

private:
    std::optional<int> onDialog(kelQDialog &d)
    {
        if (++dialogs_ > 200) {
            runaway = true;
            return 0;
        }
        ++depth_;
        struct Leave {
            int &d;
            ~Leave() { --d; }
        } leave{depth_};
        if (auto *f = qobject_cast<FailureDialog *>(&d)) {
            shown.push_back({"report", f->text().toStdString(),
                             f->stackField() ? f->stackField()->toPlainText().toStdString() : std::string()});
            return 0;
        }
        if (auto *b = qobject_cast<kelqStdDialog *>(&d)) {
            shown.push_back({"box", b->text().toStdString(), std::string()});
            return 0;
        }
        const bool mine = cursor_ < path_.steps.size() && path_.steps[cursor_].depth == depth_;
        if (auto *a = qobject_cast<kelqAskDialog *>(&d)) {
            shown.push_back({"ask", a->text().toStdString(), std::string()});
            std::vector<std::string> texts;
            for (int i = 1; i <= 3; ++i)
                if (a->button(i) && a->button(i)->isEnabled())
                    texts.push_back(a->button(i)->text().toStdString());
            if (mine) {
                const std::string want = path_.steps[cursor_++].button;
                for (int i = 1; i <= 3; ++i)
                    if (a->button(i) && a->button(i)->text().toStdString() == want)
                        return 9 + i;
                return 9 + a->defaultButton();
            }
            offer(depth_, texts);
            return 9 + a->defaultButton();
        }
        QCoreApplication::sendPostedEvents();
        auto texts = [&d] {
            std::vector<std::string> out;
            for (QAbstractButton *b : everyWriteButtons(d))
                out.push_back(b->text().toStdString());
            return out;
        };
        if (mine) {
            // A press that wrote nothing and chose something (a file, a
            // row of another dialog that was taken) leaves the dialog for
            // the next press; a choice made is not made again.
            bool chose = false;
            std::set<std::string> spent;
            while (cursor_ < path_.steps.size() && path_.steps[cursor_].depth == depth_) {
                const std::string want = path_.steps[cursor_++].button;
                QAbstractButton *press = nullptr;
                for (QAbstractButton *b : everyWriteButtons(d))
                    if (b->text().toStdString() == want)
                        press = b;
                if (!press)
                    return 0;
                everyWriteFill(d);
                constexpr int kOpen = -4711;
                d.setResult(kOpen);
                const int files = everyWriteFilesAsked(), taken = taken_, writes = EveryWriteSeam::now();
                press->click();
                QCoreApplication::sendPostedEvents();
                if (d.result() != kOpen) {
                    if (d.result() > 0)
                        ++taken_;
                    return d.result();
                }
                const bool choice = everyWriteFilesAsked() > files || taken_ > taken;
                if (choice)
                    spent.insert(want);
                chose = EveryWriteSeam::now() == writes && choice;
            }
            if (chose) {
                std::vector<std::string> left;
                for (const std::string &t : texts())
                    if (!spent.count(t))
                        left.push_back(t);
                offer(depth_, left);
            }
            return 0;
        }
        offer(depth_, texts());
        return 0;
    }

    const EveryWritePath &path_;
    size_t cursor_ = 0;
    int depth_ = 0;
    int dialogs_ = 0;
    int taken_ = 0; // dialogs ended by a press that accepted them
    kelq_test::ModalHook hook_;
};

// ---- one start of the program ----

// A copy of a template with its own window, and the seams of everything
// that would leave the process: the file dialogs answered from "in" (to
// open) and into "out" (to save), the print dialog into a PDF file in
// "out", no opener, no program started.
class EveryWriteSession {
public:
    explicit EveryWriteSession(bool final) : final_(final)
    {
        const std::string &from = everyWriteTemplate(final);
        fs::copy(from, dir_.path(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        data_ = dir_.file("D");
        start_ = everyWriteTree(dir_.path());
        ov_test::RecordDialogs quiet;
        w_ = std::make_unique<ov_test::Window>(data_);
        w_->runInit();
        EXPECT_NE((*w_)->firma(), nullptr) << "the start opened no company";
        kel_err_clear(kelqApp->errorStack());
    }
    ~EveryWriteSession() { drop(); }

    // The window goes; the files stay.
    void drop()
    {
        if (w_ && w_->ov) {
            if (kelQDialog *j = (*w_)->journal())
                delete j;
        }
        w_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    bool final() const { return final_; }
    const std::string &root() const { return dir_.path(); }
    kelqOV *window() const { return w_ && w_->ov ? w_->ov.data() : nullptr; }
    const EveryWriteTree &start() const { return start_; }
    // Still as it started: files, window, company and no journal open.
    bool clean() const
    {
        kelqOV *w = window();
        return w && !w->journal() && w->fkn() == kEveryWriteFkn && everyWriteTree(dir_.path()) == start_;
    }

private:
    bool final_;
    ov_test::TempDir dir_;
    std::string data_;
    EveryWriteTree start_;
    std::unique_ptr<ov_test::Window> w_;
};

// The menu items of the window, menu by menu.
std::vector<QAction *> everyWriteItems(kelqOV &w)
{
    std::vector<QAction *> out;
    for (QAction *m : w.menuBar()->actions())
        if (m->menu())
            for (QAction *a : m->menu()->actions())
                if (!a->isSeparator() && !a->menu())
                    out.push_back(a);
    return out;
}

std::vector<QAction *> everyWriteJournalItems(kelQDialog &j)
{
    std::vector<QAction *> out;
    if (QMenuBar *bar = j.findChild<QMenuBar *>())
        for (QAction *m : bar->actions())
            if (m->menu())
                for (QAction *a : m->menu()->actions())
                    if (!a->isSeparator() && !a->menu() && a->isEnabled())
                        out.push_back(a);
    return out;
}

// What one run of a path did.
struct EveryWriteOutcome {
    bool reached = false; // its item was there and on
    std::vector<EveryWriteShown> shown;
    int frontierDepth = -1;
    std::vector<std::string> frontier;
    int writes = 0;
    std::vector<std::string> kinds;
    std::vector<std::string> paths; // relative to the start's root ("/..." outside it)
    int own = 0;                    // writes before the crawler closed what was left open
    bool hit = false;
    bool discarded = false; // the write to fail was given up before its bytes
    EveryWriteTree before; // the files as the run found them
    std::set<std::string> changed;
    bool runaway = false;
};

// What else fails in a run: a second write, a step that is no write.
struct EveryWriteAlso {
    int unit = 0;
    const char *step = nullptr;
};

class EveryWriteCrawler {
public:
    EveryWriteCrawler()
        : save_(kelq_setSaveFileNameHook([this](QWidget *, const QString &proposed, const QString &) {
              ++everyWriteFilesAsked();
              const QString name = proposed.isEmpty() ? QStringLiteral("export") : QFileInfo(proposed).fileName();
              return QString::fromStdString(session_->root() + "/out/") + name;
          })),
          open_(kelq_setOpenFileNameHook([this](QWidget *, const QString &, const QString &filter) {
              ++everyWriteFilesAsked();
              return QString::fromStdString(inputFor(filter.toStdString()));
          })),
          print_(kelq_ovSetPrintHook([this](QPrinter &p, QWidget *) {
              p.setOutputFormat(QPrinter::PdfFormat);
              p.setOutputFileName(QString::fromStdString(session_->root() + "/out/druck.pdf"));
              return true;
          })),
          shell_(kelq_ovSetShellOpenHook([](const std::string &) { return 0; })),
          launch_(kelq_ovSetLaunchHook([](const kelqOVLaunch &) { return 0; })),
          requests_(kelq_ovNeighbours().newFileTransfer)
    {
        kelq_ovNeighbours().newFileTransfer = [this](kel_el_estack *st, const kelqOVTransferArgs &a) {
            kelqOVTransfer *t = requests_ ? requests_(st, a) : nullptr;
            if (t) {
                ++liveRequests_;
                QObject::connect(t, &QObject::destroyed, [this] { --liveRequests_; });
            }
            return t;
        };
        char cwd[4096];
        cwd_ = ::getcwd(cwd, sizeof cwd) ? cwd : ".";
    }
    ~EveryWriteCrawler()
    {
        session_.reset();
        kelq_ovNeighbours().newFileTransfer = std::move(requests_);
        kelq_setSaveFileNameHook(std::move(save_));
        kelq_setOpenFileNameHook(std::move(open_));
        kelq_ovSetPrintHook(std::move(print_));
        kelq_ovSetShellOpenHook(std::move(shell_));
        kelq_ovSetLaunchHook(std::move(launch_));
        if (::chdir(cwd_.c_str()) != 0)
            ADD_FAILURE() << "cannot go back to " << cwd_;
    }

    // Runs the path on a start that is as it began (a new one when the
    // last run left anything changed); failAt > 0 fails that write.
    EveryWriteOutcome run(const EveryWritePath &path, int failAt = 0, int err = EIO,
                          EveryWriteAlso also = EveryWriteAlso())
    {
        EveryWriteOutcome out;
        if (!session_ || session_->final() != path.final || !session_->clean()) {
            session_.reset();
            session_ = std::make_unique<EveryWriteSession>(path.final);
            ++starts;
        }
        ++runs;
        everyWriteInputs() = session_->root() + "/in/";
        // A name the user types without a folder lands in the user's folder.
        if (::chdir((session_->root() + "/out").c_str()) != 0)
            ADD_FAILURE() << "no folder out";
        kelqOV &w = *session_->window();
        QAction *item = nullptr;
        for (QAction *a : everyWriteItems(w))
            if (a->text().toStdString() == path.item)
                item = a;
        if (!item || !item->isEnabled()) {
            if (::chdir(cwd_.c_str()) != 0)
                ADD_FAILURE() << "cannot go back to " << cwd_;
            return out;
        }
        out.reached = true;
        const EveryWriteTree before = everyWriteTree(session_->root());
        {
            EveryWriteSeam seam;
            if (failAt > 0)
                seam.failAt(failAt, err);
            seam.failAlso(also.unit);
            if (also.step)
                seam.failStep(also.step, err);
            EveryWriteRun r(path);
            item->trigger();
            QPointer<kelQDialog> journal = session_->window() ? session_->window()->journal() : nullptr;
            // The journal starts from a timer of no delay, as a shown
            // window's loop runs it.
            for (int i = 0; journal && i < 3; ++i)
                QCoreApplication::processEvents();
            while (journal && r.nextIsJournal()) {
                const std::string want = r.takeJournal();
                for (QAction *a : everyWriteJournalItems(*journal))
                    if (a->text().toStdString() == want) {
                        a->trigger();
                        break;
                    }
                QCoreApplication::sendPostedEvents();
            }
            // What the journal's close writes is a command of its own: the
            // chain of the item alone.
            out.own = path.steps.empty() ? -1 : seam.writes();
            if (journal) {
                // One item of the journal's menus a chain, as one button a
                // dialog.
                const bool tookOne = !path.steps.empty() && path.steps.front().depth == 0;
                std::vector<std::string> texts;
                for (QAction *a : everyWriteJournalItems(*journal))
                    texts.push_back(a->text().toStdString());
                if (!tookOne)
                    r.offer(0, texts);
                journal->close();
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // A request the run started (the lists browser's check, say)
            // goes on on its own thread after the run's last press, and
            // its answer file is the run's write: the run waits for its
            // end instead of letting it fall into whichever run comes next.
            const auto until = std::chrono::steady_clock::now() +
                               std::chrono::milliseconds(kelq_ovExchangeTiming().requestTimeoutMs + 5000);
            while (liveRequests_ > 0 && std::chrono::steady_clock::now() < until) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
            EXPECT_EQ(liveRequests_, 0) << path.name() << ": a request it started did not end";
            out.shown = r.shown;
            out.frontierDepth = r.frontierDepth;
            out.frontier = r.frontier;
            out.runaway = r.runaway;
            out.writes = seam.writes();
            if (out.own < 0)
                out.own = out.writes;
            out.kinds = seam.kinds();
            for (const std::string &p : seam.paths())
                out.paths.push_back(p.rfind(session_->root() + "/", 0) == 0 ? p.substr(session_->root().size() + 1)
                                                                            : p);
            out.hit = seam.hit();
            out.discarded = seam.discarded();
        }
        out.changed = everyWriteChanged(before, everyWriteTree(session_->root()));
        out.before = before;
        if (::chdir(cwd_.c_str()) != 0)
            ADD_FAILURE() << "cannot go back to " << cwd_;
        kel_err_clear(kelqApp->errorStack());
        return out;
    }

    // The next start on what the last run left: the start's clean-up and
    // its sequence, which settle what a command left for them. What it
    // shows is added to shown.
    std::set<std::string> nextStart(const EveryWriteTree &before, std::vector<EveryWriteShown> &shown)
    {
        const std::string root = session_->root();
        const std::string data = root + "/D";
        session_->drop();
        ov_test::Stack st;
        kel_owned_report left;
        EXPECT_EQ(kel_remove_leftovers(data, st.st, nullptr, &left), 0) << st.text();
        {
            ov_test::RecordDialogs rec;
            ov_test::Window w(data);
            w.runInit();
            for (const ov_test::SeenDialog &d : rec.seen)
                shown.push_back({"next start", d.text, d.stack});
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        kel_err_clear(kelqApp->errorStack());
        const std::set<std::string> changed = everyWriteChanged(before, everyWriteTree(root));
        session_.reset();
        return changed;
    }

    // The texts of the menu items that are on at a start of the variant.
    std::vector<std::string> items(bool final)
    {
        if (!session_ || session_->final() != final || !session_->clean()) {
            session_.reset();
            session_ = std::make_unique<EveryWriteSession>(final);
            ++starts;
        }
        std::vector<std::string> out;
        if (kelqOV *w = session_->window())
            for (QAction *a : everyWriteItems(*w))
                if (a->isEnabled())
                    out.push_back(a->text().toStdString());
        return out;
    }

    // The start the last run ran on (NULL before the first).
    kelqOV *window() const { return session_ ? session_->window() : nullptr; }
    std::string root() const { return session_ ? session_->root() : std::string(); }

    // The number of the write of the path's successful run whose file's
    // name ends in name; 0 when none does.
    int writeOf(const EveryWritePath &path, const std::string &name)
    {
        const EveryWriteOutcome o = run(path);
        for (size_t i = 0; i < o.paths.size(); ++i)
            if (o.paths[i].size() >= name.size() && o.paths[i].compare(o.paths[i].size() - name.size(), name.size(), name) == 0)
                return static_cast<int>(i + 1);
        return 0;
    }

    int runs = 0;
    int starts = 0;

private:
    // A file of "in" of the kind the filter asks for (its first pattern's
    // extension); none: cancelled.
    std::string inputFor(const std::string &filter) const
    {
        const std::string root = session_->root() + "/in/";
        for (const char *name : {"buchungen.csv", "sicherung.ov2"}) {
            const std::string ext = fs::path(name).extension().string();
            if (filter.find("*" + ext) != std::string::npos)
                return root + name;
        }
        return std::string();
    }

    std::unique_ptr<EveryWriteSession> session_;
    ov_test::RealParts parts_;
    kelqSaveFileNameFn save_;
    kelqOpenFileNameFn open_;
    kelqOVPrintHook print_;
    kelqOVShellOpenFn shell_;
    kelqOVLaunchFn launch_;
    std::function<kelqOVTransfer *(kel_el_estack *, const kelqOVTransferArgs &)> requests_;
    int liveRequests_ = 0; // requests made and not yet deleted
    std::string cwd_;
};

// ---- judging a failed run ----

// The one sentence a failure is told in: the box or question that names
// the cause, as plain text without its details.
std::vector<std::string> everyWriteNaming(const std::vector<EveryWriteShown> &shown, const std::string &cause)
{
    std::vector<std::string> out;
    for (const EveryWriteShown &s : shown)
        if (s.kind != "report" && s.text.find(cause) != std::string::npos)
            out.push_back(ov_test::toldBox(s.text).sentence);
    return out;
}

// Whether a sentence says that something was done after all (stored,
// written, made, marked): "sind gespeichert", "wurde erstellt", not
// "wurde nicht gespeichert".
bool everyWriteSaysDone(const std::string &sentence)
{
    static const char *const done[] = {"gespeichert", "geschrieben", "erstellt", "angelegt",   "geändert",
                                       "gelöscht",    "eingelesen",  "importiert", "ausgewertet", "markiert"};
    for (const char *word : done) {
        for (size_t at = sentence.find(word); at != std::string::npos; at = sentence.find(word, at + 1)) {
            // The two words before it.
            const std::string before = sentence.substr(at >= 24 ? at - 24 : 0, at >= 24 ? 24 : at);
            if (before.find("nicht") == std::string::npos && before.find("kein") == std::string::npos)
                return true;
        }
    }
    return false;
}

struct EveryWriteCommand {
    EveryWritePath path;
    std::vector<int> units;               // its writes by number in a run
    std::vector<std::string> kinds, paths; // their first steps and files
    std::set<std::string> changed;        // by its successful run, digits as '#'
};

// A name with its digits as '#': the same file of another run, whose name
// holds the time.
std::string everyWriteShape(std::string name)
{
    for (char &c : name)
        if (c >= '0' && c <= '9')
            c = '#';
    return name;
}

std::string everyWriteShownText(const std::vector<EveryWriteShown> &shown)
{
    std::string out;
    for (const EveryWriteShown &s : shown)
        out += "  [" + s.kind + "] " + s.text + (s.stack.empty() ? "" : "\n    " + s.stack) + "\n";
    return out;
}

// The crawl runs in shards, each a ctest entry of its own, so that they
// run side by side: the items are dealt out in turn.
constexpr int kEveryWriteShards = 4;

class EveryWrite : public ::testing::TestWithParam<int> {};

TEST_P(EveryWrite, EachCommandFailsInOneSentenceAndLeavesTheStateItTells)
{
    const int shard = GetParam();
    const auto began = std::chrono::steady_clock::now();
    EveryWriteCrawler crawler;
    constexpr size_t kMaxPresses = 3;

    // The commands: every chain of presses from an item that writes. The
    // items of the final period's variant are those on only there.
    std::deque<EveryWritePath> queue;
    std::vector<EveryWritePath> items;
    const std::vector<std::string> open = crawler.items(false);
    for (const std::string &item : open)
        items.push_back({false, item, {}});
    for (const std::string &item : crawler.items(true))
        if (std::find(open.begin(), open.end(), item) == open.end())
            items.push_back({true, item, {}});
    for (size_t i = static_cast<size_t>(shard); i < items.size(); i += kEveryWriteShards)
        queue.push_back(items[i]);
    std::vector<EveryWriteCommand> commands;
    int explored = 0;
    std::set<std::string> outside;
    while (!queue.empty()) {
        const EveryWritePath path = queue.front();
        queue.pop_front();
        const EveryWriteOutcome o = crawler.run(path);
        ++explored;
        if (!o.reached)
            continue;
        if (std::getenv("OV_EVERY_WRITE_TRACE"))
            std::printf("tried %s: %d writes\n%s", path.name().c_str(), o.writes, everyWriteShownText(o.shown).c_str());
        EXPECT_FALSE(o.runaway) << path.name() << ": a dialog came up again and again";
        if (o.writes == 0 && !o.changed.empty())
            ADD_FAILURE() << path.name() << " wrote past the write seam: " << everyWriteJoin(o.changed);
        // The writes the chain's presses made, of the files of the data
        // directory and of the user's folders; the program's cache and its
        // window positions outside them lose nothing of the user's.
        EveryWriteCommand c{path, {}, {}, {}, {}};
        for (int i = 0; i < o.own; ++i) {
            if (!o.paths[static_cast<size_t>(i)].empty() && o.paths[static_cast<size_t>(i)][0] == '/') {
                outside.insert(o.paths[static_cast<size_t>(i)]);
                continue;
            }
            c.units.push_back(i + 1);
            c.kinds.push_back(o.kinds[static_cast<size_t>(i)]);
            c.paths.push_back(o.paths[static_cast<size_t>(i)]);
        }
        if (!c.units.empty()) {
            for (const std::string &f : o.changed)
                c.changed.insert(everyWriteShape(f));
            commands.push_back(c);
        }
        if (o.frontierDepth >= 0 && path.steps.size() < kMaxPresses)
            for (const std::string &b : o.frontier) {
                EveryWritePath next = path;
                next.steps.push_back({o.frontierDepth, b});
                queue.push_back(next);
            }
    }

    // Each write of each command fails once with each cause.
    int writes = 0, failedRuns = 0, reports = 0, unnamed = 0, untold = 0, diverged = 0;
    std::string table;
    for (const EveryWriteCommand &c : commands) {
        writes += static_cast<int>(c.units.size());
        std::string line = c.path.name() + " (" + std::to_string(c.units.size()) + " writes)";
        for (size_t k = 0; k < c.units.size(); ++k) {
            const int unit = c.units[k];
            const std::string written = c.kinds[k] + " " + c.paths[k];
            for (int err : {EIO, ENOSPC}) {
                EveryWriteOutcome o = crawler.run(c.path, unit, err);
                ++failedRuns;
                const std::string what = c.path.name() + ", write " + std::to_string(unit) + " (" + written +
                                         ") failing with " + (err == EIO ? "EIO" : "ENOSPC");
                if (!o.hit && o.discarded) {
                    // A request that got no answer gives its answer file up
                    // before a byte: that write never comes to fail here.
                    line += "\n    write " + std::to_string(unit) + " " + written + ": given up before its bytes";
                    continue;
                }
                if (!o.hit) {
                    ++diverged;
                    ADD_FAILURE() << what << ": the write was not reached again\n" << everyWriteShownText(o.shown);
                    continue;
                }
                const std::string cause = kel_errno_cause(err);
                const std::vector<std::string> naming = everyWriteNaming(o.shown, cause);
                bool report = false;
                for (const EveryWriteShown &sh : o.shown)
                    report = report || sh.kind == "report";
                std::string verdict = "ok";
                if (report) {
                    ++reports;
                    verdict = "error report";
                    ADD_FAILURE() << what << ": shows the error report\n" << everyWriteShownText(o.shown);
                } else if (naming.size() != 1) {
                    ++unnamed;
                    verdict = naming.empty() ? "no sentence names the cause" : "the cause is told more than once";
                    ADD_FAILURE() << what << ": " << verdict << "\n" << everyWriteShownText(o.shown);
                }
                // A file changed is one the command's successful run
                // writes, and either written after the failure (the user
                // went on, a retry) or stored before it, which the sentence
                // says. Anything else (a run's record, a tree aside) must
                // be what the sentence leaves to the next start: it goes
                // there.
                std::set<std::string> after;
                for (size_t i = static_cast<size_t>(unit); i < o.paths.size(); ++i)
                    after.insert(o.paths[i]);
                auto judge = [&](const std::set<std::string> &changed, std::set<std::string> &stray,
                                 std::set<std::string> &before) {
                    for (const std::string &f : changed) {
                        if (!c.changed.count(everyWriteShape(f)))
                            stray.insert(f);
                        else if (!after.count(f))
                            before.insert(f);
                    }
                };
                std::set<std::string> stray, before;
                judge(o.changed, stray, before);
                if (!stray.empty() && !naming.empty() && naming.front().find("nächsten Start") != std::string::npos) {
                    const std::set<std::string> settled = crawler.nextStart(o.before, o.shown);
                    stray.clear();
                    before.clear();
                    judge(settled, stray, before);
                }
                const bool said = !naming.empty() && everyWriteSaysDone(naming.front());
                if (!stray.empty() || (!before.empty() && !said)) {
                    ++untold;
                    verdict += ", files changed without a word: " + everyWriteJoin(stray.empty() ? before : stray);
                    ADD_FAILURE() << what << ": leaves " << everyWriteJoin(o.changed)
                                  << (stray.empty() ? " changed, and its sentence does not say what was stored"
                                                    : " changed, which its successful run does not write: " +
                                                          everyWriteJoin(stray))
                                  << "\n" << everyWriteShownText(o.shown);
                }
                line += "\n    write " + std::to_string(unit) + " " + written + (err == EIO ? " EIO: " : " ENOSPC: ") +
                        verdict;
                if (naming.size() == 1)
                    line += "\n      \"" + naming.front() + "\"";
            }
        }
        table += line + "\n";
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    std::printf("%s\nwrites outside the data directory and the user's folders, not failed: %s\n"
                "shard %d: commands that write: %zu, their writes: %d, chains of presses tried: %d, failing runs: %d\n"
                "with the error report: %d, without one sentence naming the cause: %d, files changed and not told: "
                "%d, not reached again: %d\nruns %d, starts %d, %lld ms\n",
                table.c_str(), everyWriteJoin(outside).c_str(), shard, commands.size(), writes, explored, failedRuns,
                reports, unnamed, untold, diverged, crawler.runs, crawler.starts, static_cast<long long>(took.count()));
    EXPECT_GT(explored, 0);
}

INSTANTIATE_TEST_SUITE_P(Shard, EveryWrite, ::testing::Range(0, kEveryWriteShards));

// ---- the failures users met, each told as it should be ----

constexpr char kEveryWriteEio[] = "der Datenträger einen Lese- oder Schreibfehler gemeldet hat";

struct EveryWriteSeenCase {
    EveryWritePath path;
    const char *file; // the end of the name of the write that fails
    int err;
    std::string sentence; // with %s for the cause
};

// The sentence of a failed run that names its cause, or what was shown.
std::string everyWriteToldOnce(const EveryWriteOutcome &o, int err)
{
    bool report = false;
    for (const EveryWriteShown &sh : o.shown)
        report = report || sh.kind == "report";
    const std::vector<std::string> naming = everyWriteNaming(o.shown, kel_errno_cause(err));
    if (report || naming.size() != 1)
        return "shown:\n" + everyWriteShownText(o.shown);
    return naming.front();
}

TEST(EveryWriteSeen, TheCommandsUsersMetSayWhatWasNotDoneWhyAndWhatBecameOfTheirWork)
{
    EveryWriteCrawler crawler;
    const std::string listKept = "; Ihre Änderung steht weiter in der Liste und wird ";
    const EveryWriteSeenCase cases[] = {
        {{false, "S&tandard-Texte", {{1, "&Neu"}, {2, "Speichern"}}}, "text.xml", EIO,
         "Der neue Standard-Text wurde nicht gespeichert, weil %s; die gespeicherten Standard-Texte sind unverändert" +
             listKept + "beim Beenden noch einmal gespeichert."},
        {{false, "S&tandard-Texte", {{1, "&Neu"}, {2, "Speichern"}}}, "text.xml", ENOSPC,
         "Der neue Standard-Text wurde nicht gespeichert, weil %s; die gespeicherten Standard-Texte sind unverändert" +
             listKept + "beim Beenden noch einmal gespeichert."},
        {{false, "&Konten", {{1, "Änd&ern"}, {2, "Speichern"}}}, "konten.xml", EIO,
         "Die Änderung des Kontos wurde nicht gespeichert, weil %s; die gespeicherten Konten sind unverändert" +
             listKept + "beim Beenden noch einmal gespeichert."},
        {{false, "K&ostenstellen", {{1, "Änd&ern"}, {2, "Speichern"}}}, "kostenstellen.xml", EIO,
         "Die Änderung der Kostenstelle wurde nicht gespeichert, weil %s; die gespeicherten Kostenstellen sind "
         "unverändert" +
             listKept + "mit der nächsten Änderung gespeichert, die gelingt."},
        {{false, "&Steuersätze", {{1, "Änd&ern"}, {2, "Speichern"}}}, "steuer.xml", EIO,
         "Die Änderung des Steuersatzes wurde nicht gespeichert, weil %s; die gespeicherten Steuersätze sind "
         "unverändert" +
             listKept + "mit der nächsten Änderung gespeichert, die gelingt."},
        {{false, "&Einstellungen", {{1, "OK"}}}, "config.xml", EIO,
         "Die Einstellungen wurden nicht gespeichert, weil %s; es gelten weiter die bisherigen; das Formular öffnet "
         "sich wieder mit Ihren Eingaben."},
        {{false, "&Notizen", {{1, "&Neu"}, {2, "Speichern"}}}, "notes.xml", EIO,
         "Die neue Notiz wurde nicht gespeichert, weil %s; die gespeicherten Notizen sind unverändert; das Formular "
         "öffnet sich wieder mit Ihrem Text."},
        {{false, "Datenexport - Datev", {}}, ".csv", EIO,
         "Der Datenexport in die Datei <out>/export_004711_2015_01-12.csv wurde nicht erstellt, weil %s; es wurde keine "
         "Datei angelegt."},
        {{false, "&Importierte Buchungen löschen", {{1, "&Ja"}}}, "buchungen.xml", EIO,
         "Die importierten Buchungen wurden nicht gelöscht, weil %s; die Buchungen sind unverändert."},
        {{true, "Buchungszeitraum wieder &öffnen", {}}, "info.xml", EIO,
         "Der Buchungszeitraum wurde nicht wieder geöffnet, weil %s; er gilt weiter als ausgewertet."},
    };
    for (const EveryWriteSeenCase &c : cases) {
        SCOPED_TRACE(c.path.name() + (c.err == EIO ? ", EIO" : ", ENOSPC"));
        const int unit = crawler.writeOf(c.path, c.file);
        ASSERT_GT(unit, 0) << "no write of " << c.file;
        const EveryWriteOutcome o = crawler.run(c.path, unit, c.err);
        ASSERT_TRUE(o.hit);
        std::string want = c.sentence;
        want.replace(want.find("%s"), 2, kel_errno_cause(c.err));
        if (const size_t at = want.find("<out>"); at != std::string::npos)
            want.replace(at, 5, crawler.root() + "/out");
        EXPECT_EQ(everyWriteToldOnce(o, c.err), want);
        EXPECT_EQ(everyWriteJoin(o.changed), "") << "every file as it was";
    }
    // The module list asks in the same box whether to go back to it; back
    // there and closed again, it is written (the write after the failed
    // one).
    const EveryWritePath modules{false, "&Module", {}};
    const EveryWriteOutcome o = crawler.run(modules, crawler.writeOf(modules, "config.xml"), ENOSPC);
    ASSERT_FALSE(o.shown.empty());
    EXPECT_EQ(o.shown.front().kind, "ask");
    EXPECT_EQ(everyWriteToldOnce(o, ENOSPC),
              "Die Moduleinstellungen wurden nicht gespeichert, weil der Datenträger voll ist; es gelten weiter die "
              "bisherigen.\nZurück zur Liste?");
    EXPECT_EQ(o.writes, 2);
}

TEST(EveryWriteSeen, AJournalWhoseLastJournalCannotBeStoredSaysTheBookingsAreStored)
{
    EveryWriteCrawler crawler;
    const EveryWritePath close{false, "&Buchungen", {}};
    const int unit = crawler.writeOf(close, "etc/user/ov.xml");
    ASSERT_GT(unit, 1) << "the bookings and their copy come first";
    const EveryWriteOutcome o = crawler.run(close, unit, EIO);
    ASSERT_TRUE(o.hit);
    EXPECT_EQ(everyWriteToldOnce(o, EIO),
              std::string("Welches Journal zuletzt offen war, wurde nicht gespeichert, weil ") + kEveryWriteEio +
                  "; die Buchungen sind gespeichert und das Journal ist geschlossen; beim nächsten Öffnen zeigt es "
                  "das Journal, das vorher gespeichert war.");
    EXPECT_EQ(o.changed.count("D/etc/user/ov.xml"), 0u);
    ASSERT_NE(crawler.window(), nullptr);
    EXPECT_EQ(crawler.window()->journal(), nullptr) << "the journal closed all the same";
}

TEST(EveryWriteSeen, ARunThatMadeNoPackLeavesThePeriodAsItWasOrSaysItIsMarked)
{
    EveryWriteCrawler crawler;
    const EveryWritePath run{false, "&Auswerten", {{1, "Auswerten"}}};
    const int info = crawler.writeOf(run, "info.xml"), pack = crawler.writeOf(run, ".ov2");
    ASSERT_GT(info, 0);
    ASSERT_GT(pack, info) << "the period is marked before its pack is made";
    for (int err : {EIO, ENOSPC}) {
        SCOPED_TRACE(err);
        const EveryWriteOutcome o = crawler.run(run, pack, err);
        ASSERT_TRUE(o.hit);
        EXPECT_EQ(everyWriteToldOnce(o, err), "Die Datei für die Vorläufige Auswertung wurde nicht erstellt, weil " +
                                                  kel_errno_cause(err) +
                                                  "; der Buchungszeitraum ist unverändert und kann noch einmal "
                                                  "ausgewertet werden.");
        EXPECT_EQ(everyWriteJoin(o.changed), "") << "info.xml byte for byte, no pack";
        kelqOV *w = crawler.window();
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->item(kelqOVItem::Auswerten)->isEnabled());
        EXPECT_FALSE(w->item(kelqOVItem::ZROeffnen)->isEnabled());
    }
    // Where the mark cannot be taken back either, the period counts as run,
    // and the sentence says so and how to run it again.
    const EveryWriteOutcome o = crawler.run(run, pack, EIO, {pack + 1, nullptr});
    ASSERT_TRUE(o.hit);
    EXPECT_EQ(everyWriteToldOnce(o, EIO),
              std::string("Die Datei für die Vorläufige Auswertung wurde nicht erstellt, weil ") + kEveryWriteEio +
                  "; der Buchungszeitraum gilt aber schon als ausgewertet: um ihn noch einmal auszuwerten, wählen "
                  "Sie im Menü „Datei“ „Buchungszeitraum wieder öffnen“.");
    EXPECT_EQ(everyWriteJoin(o.changed), "D/spool/004711/20150112/info.xml");
}

TEST(EveryWriteSeen, APasswordChangeWhoseOldFileStaysNamesItAndTheNextWriteRemovesIt)
{
    EveryWriteCrawler crawler;
    const EveryWritePath change{false, "&Kennwort ändern", {{1, "OK"}}};
    const EveryWriteOutcome o = crawler.run(change, 0, EIO, {0, "unlink-kept"});
    ASSERT_TRUE(o.hit) << "the old file's second name was removed";
    const std::string user = crawler.root() + "/D/etc/user";
    std::vector<std::string> left;
    for (const auto &e : fs::directory_iterator(user))
        if (kel_atomic_file_is_temp_name(e.path().filename().string()))
            left.push_back(e.path().string());
    ASSERT_EQ(left.size(), 1u);
    ASSERT_EQ(o.shown.size(), 1u) << everyWriteShownText(o.shown);
    EXPECT_EQ(o.shown[0].text, "Das Kennwort wurde geändert, aber die alte Datei " + left[0] +
                                   ", die noch mit dem bisherigen Kennwort geöffnet werden kann, wurde nicht entfernt, "
                                   "weil " +
                                   kEveryWriteEio + "; Ovanta entfernt sie beim nächsten Speichern und beim nächsten "
                                                    "Start.");
    // The next write of the program takes it away.
    crawler.run({false, "&Einstellungen", {{1, "OK"}}});
    EXPECT_FALSE(fs::exists(left[0]));
}

TEST(EveryWriteSeen, APrintoutIntoAFileOnAFullDiskIsSaidAndLeavesNoDamagedFile)
{
    EveryWriteCrawler crawler;
    const EveryWritePath print{false, "&Konten", {{1, "Drucken"}}};
    // A whole printout of the chart is larger than what the disk takes.
    crawler.run(print);
    const std::string pdf = crawler.root() + "/out/druck.pdf";
    ASSERT_GT(fs::file_size(pdf), 8192u);
    fs::remove(pdf);
    EveryWriteOutcome o;
    {
        // The file system stops taking bytes after 8 KiB, as a disk that
        // filled up does; the toolkit's writer is told by its write calls.
        struct rlimit was;
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
        const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = was;
        small.rlim_cur = 8192;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        o = crawler.run(print);
        ::setrlimit(RLIMIT_FSIZE, &was);
        std::signal(SIGXFSZ, oldSignal);
    }
    ASSERT_EQ(o.shown.size(), 1u) << everyWriteShownText(o.shown);
    EXPECT_EQ(ov_test::toldBox(o.shown[0].text).sentence,
              "Der Ausdruck in die Datei " + pdf + " wurde nicht geschrieben, weil " + kEveryWriteEio +
                  "; es wurde keine Datei angelegt.");
    EXPECT_EQ(everyWriteJoin(o.changed), "") << "neither a damaged file nor a temporary";
}

} // namespace
