// Test helpers for the main window: a recording stand-in for the parts the
// window reaches through its neighbour table, a modal hook that records every
// dialog, and a window built for a test without its start-up sequence.
#pragma once

#include "app/kelq_ov.h"
#include "app/kelq_ov_neighbours.h"
#include "support/kelq_gui_harness.h"
#include "ui/kelq_ask_dialog.h"
#include "ui/kelq_failure_dialog.h"
#include "ui/kelq_multi_line_edit.h"
#include "ui/kelq_std_dialog.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ov_test {

// Installs a neighbour table that records each call as a line ("writeFakt",
// "onRunOut <file>|<sender>|<message or NULL>|<type>", ...) and answers with
// the results set here; restores the previous table at the end of the scope.
class FakeNeighbours {
public:
    FakeNeighbours()
    {
        // On top of the current table: the forms stay what they are (real
        // ones under ov_test::RealParts), every other entry is recorded.
        kelqOVNeighbours n = kelq_ovNeighbours();
        n.ovUpdateCleanup = [this](kelqOV &) { return note("ovUpdateCleanup", ovUpdateCleanupResult); };
        n.docCheck = [this](kelqOV &) { note("docCheck"); };
        n.docDownload = [this](kelqOV &, bool quiet) { note(quiet ? "docDownload quiet" : "docDownload"); };
        n.docCheckComplete = [this](kelqOV &, bool error) { note(error ? "docCheckComplete error" : "docCheckComplete"); };
        n.ovUpdate = [this](kelqOV &, bool automatic) { note(automatic ? "ovUpdate true" : "ovUpdate false"); };
        n.on_ov_update = [this](kelqOV &) { note("on_ov_update"); };
        n.on_ov_update_found_updates = [this](kelqOV &) { note("on_ov_update_found_updates"); };
        n.on_ov_update_error = [this](kelqOV &) { note("on_ov_update_error"); };
        n.filesSave = [this](kelqOV &, const std::string &pack, const std::string &dat, const std::string &key) {
            return note("filesSave " + pack + "|" + dat + "|" + key, filesSaveResult);
        };
        n.listen = [this](kelqOV &, int fkn, const char *label, int seq) {
            return note("listen " + std::to_string(fkn) + "|" + (label ? label : "NULL") + "|" + std::to_string(seq),
                        listenResult);
        };
        n.writeFakt = [this](kelqOV &) { return note("writeFakt", writeFaktResult); };
        n.onRunOut = [this](kelqOV &, const std::string &out, const std::string &sender, const char *msg,
                            const std::string &type) {
            return note("onRunOut " + out + "|" + sender + "|" + (msg ? msg : "NULL") + "|" + type, onRunOutResult);
        };
        n.onRun = [this](kelqOV &) { note("onRun"); };
        n.onRerun = [this](kelqOV &) { note("onRerun"); };
        n.loadExports = [this](kelqOV &) { return note("loadExports", loadExportsResult); };
        n.onDatenImportI = [this](kelqOV &, const char *path) {
            return note(std::string("onDatenImportI ") + (path ? path : "NULL"), onDatenImportIResult);
        };
        n.onImpDelete = [this](kelqOV &) { note("onImpDelete"); };
        n.onExportDatev = [this](kelqOV &) { note("onExportDatev"); };
        old_ = kelq_ovSetNeighbours(std::move(n));
    }
    ~FakeNeighbours() { kelq_ovSetNeighbours(std::move(old_)); }
    FakeNeighbours(const FakeNeighbours &) = delete;
    FakeNeighbours &operator=(const FakeNeighbours &) = delete;

    std::vector<std::string> calls;
    int ovUpdateCleanupResult = 0;
    int filesSaveResult = 0;
    int listenResult = 0;
    int writeFaktResult = 0;
    int onRunOutResult = 0;
    int loadExportsResult = 0;
    int onDatenImportIResult = 0;

private:
    int note(const std::string &call, int result = 0)
    {
        calls.push_back(call);
        return result;
    }
    kelqOVNeighbours old_;
};

// One dialog as the recording hook saw it.
struct SeenDialog {
    std::string caption;
    std::string text;
    std::string stack;
};

// A box that says one thing with its details apart (kelq_textWithDetails),
// read back as plain text: the sentence and what stands below
// "Einzelheiten:" (empty without). A text of another form comes back
// whole as the sentence.
struct ToldBox {
    std::string sentence;
    std::string details;
};

inline ToldBox toldBox(const std::string &shown)
{
    auto plain = [](std::string html) {
        std::string out;
        for (size_t i = 0; i < html.size();) {
            static const std::pair<const char *, const char *> entities[] = {
                {"<br>", "\n"}, {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}};
            bool replaced = false;
            for (const auto &[from, to] : entities) {
                if (html.compare(i, std::char_traits<char>::length(from), from) == 0) {
                    out += to;
                    i += std::char_traits<char>::length(from);
                    replaced = true;
                    break;
                }
            }
            if (!replaced)
                out += html[i++];
        }
        return out;
    };
    const std::string head = "<qt><p>", apart = "</p><hr><p style=\"white-space:pre-wrap\"><small>Einzelheiten:<br>", end = "</p></qt>";
    if (shown.rfind(head, 0) != 0 || shown.size() < head.size() + end.size() ||
        shown.compare(shown.size() - end.size(), end.size(), end) != 0)
        return {shown, std::string()};
    const std::string body = shown.substr(head.size(), shown.size() - head.size() - end.size());
    const size_t at = body.find(apart);
    if (at == std::string::npos)
        return {plain(body), std::string()};
    std::string details = body.substr(at + apart.size());
    if (details.size() >= 8 && details.compare(details.size() - 8, 8, "</small>") == 0)
        details.resize(details.size() - 8);
    return {plain(body.substr(0, at)), plain(details)};
}

// A failure told in one sentence (no error report): the sentence, and in
// its details the call that failed.
inline void expectTold(const SeenDialog &seen, const std::string &sentence, const char *detail)
{
    const ToldBox told = toldBox(seen.text);
    EXPECT_EQ(told.sentence, sentence);
    EXPECT_NE(told.details.find(detail), std::string::npos) << told.details;
}

// The cause the write seam's default failure (EIO) is told with.
inline constexpr char kToldEio[] = "der Datenträger einen Lese- oder Schreibfehler gemeldet hat";

// Answers every dialog at once (questions: the queued answers, then their
// default button or the given answer) and records what it showed.
class RecordDialogs {
public:
    explicit RecordDialogs(std::optional<int> askAnswer = std::nullopt)
        : hook_([this, askAnswer](kelQDialog &d) -> std::optional<int> {
              SeenDialog s;
              s.caption = d.windowTitle().toStdString();
              int answer = 0;
              if (auto *f = qobject_cast<FailureDialog *>(&d)) {
                  s.text = f->text().toStdString();
                  if (f->stackField())
                      s.stack = f->stackField()->toPlainText().toStdString();
              } else if (auto *b = qobject_cast<kelqStdDialog *>(&d)) {
                  s.text = b->text().toStdString();
              } else if (auto *a = qobject_cast<kelqAskDialog *>(&d)) {
                  s.text = a->text().toStdString();
                  if (!answers.empty()) {
                      answer = answers.front();
                      answers.pop_front();
                  } else {
                      answer = askAnswer ? *askAnswer : 9 + a->defaultButton();
                  }
              } else {
                  return std::nullopt;
              }
              seen.push_back(s);
              return answer;
          })
    {
    }
    std::vector<SeenDialog> seen;
    // Answers for the next questions, in order (KELQ_ASK_B1..B3); once
    // used up, questions get the answer given above.
    std::deque<int> answers;

private:
    kelq_test::ModalHook hook_;
};

// A main window for a test: built with these arguments, its start-up
// sequence held back (call runInit() to let it run), deleted at the end.
class Window {
public:
    explicit Window(const std::string &datHome = "/nonexistent/data", int ew = 0, int check = 0,
                    int reconcile = 0, const char *evalFile = nullptr, const char *file = nullptr, int ewFkn = 0,
                    int ewVon = 0, int ewBis = 0, int ewJahr = 0)
        : ov(new kelqOV("/opt/ovanta2", datHome.c_str(), file, &code, check, reconcile, ew, evalFile, ewFkn, ewVon,
                        ewBis, ewJahr))
    {
        if (QTimer *t = ov->findChild<QTimer *>(QStringLiteral("kelqOV init")))
            t->stop();
    }
    ~Window() { delete ov.data(); }
    Window(const Window &) = delete;
    Window &operator=(const Window &) = delete;

    kelqOV *operator->() const { return ov.data(); }
    kelqOV &operator*() const { return *ov; }

    // Runs the start-up sequence as the window's timer would.
    void runInit()
    {
        QMetaObject::invokeMethod(ov.data(), "init");
    }
    // True when the window has gone (it deletes itself after a close).
    bool gone()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return ov.isNull();
    }

    int code = 1;
    QPointer<kelqOV> ov;
};

// Each tool button beside the menu item it stands for: empty when every
// button is usable exactly when its item is, else one line per button that
// differs.
inline std::string toolsAgainstItems(const kelqOV &w)
{
    const struct {
        kelqOVTool tool;
        kelqOVItem item;
    } pairs[] = {{kelqOVTool::Buchungen, kelqOVItem::Buchungen}, {kelqOVTool::Firma, kelqOVItem::Firma},
                 {kelqOVTool::Konten, kelqOVItem::Konten},       {kelqOVTool::Kostenstellen, kelqOVItem::Kostenstellen},
                 {kelqOVTool::Steuer, kelqOVItem::Steuer},       {kelqOVTool::StdTexte, kelqOVItem::StdTexte},
                 {kelqOVTool::Auswerten, kelqOVItem::Auswerten}};
    std::string out;
    for (const auto &p : pairs) {
        const bool tool = w.toolAction(p.tool)->isEnabled();
        if (tool != w.item(p.item)->isEnabled())
            out += w.toolAction(p.tool)->text().toStdString() + (tool ? " on" : " off") + ", its item " +
                   (tool ? "off" : "on") + "\n";
    }
    return out;
}

} // namespace ov_test
