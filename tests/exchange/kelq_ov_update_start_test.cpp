// The main window's update: the updater's start, the silent check at start
// and its two outcomes, the menu, and one check at a time.
#include "app/ov.h"
#include "exchange/kelq_ov_exchange_testutil.h"
#include "exchange/kelq_ov_launch.h"
#include "exchange/kelq_ov_update.h"
#include "exchange/kelq_ov_update_start.h"
#include "exchange/kelq_ov_update_testutil.h"
#include "exchange/ov_update_install.h"
#include "exchange/ov_update_outcome.h"
#include "exchange/ov_update_rules.h"
#include "datafiles/ov_update.h"
#include "support/estack.h"
#include "support/io_fault.h"
#include "support/kelq_gui_harness.h"
#include "ui/kelq_box_guard.h"
#include "ui/kelq_dialog.h"
#include "ui/kelq_failure_dialog.h"
#include "ui/kelq_label.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_std_dialog.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>
#include <QLabel>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <random>

namespace {

using kelq_test::Answer;
using kelq_test::GuardedAnswer;
using kelq_test::PostedTypist;
using ov_test::UpdateSite;

// A form the user goes on typing into while the silent check runs.
struct TypedForm {
    // Owned by w through the parent argument, so it is deleted with the window.
    QWidget w;
    QLineEdit *field = new QLineEdit(&w);
    TypedForm()
    {
        auto *layout = new QVBoxLayout(&w);
        layout->addWidget(field);
    }
};

// Fixture that opens company 4711 for all of 2015 and points the update at the fake site; the
// launch hook records started programs instead of running them.
class UpdateStart : public ov_test::ExchangeTest {
protected:
    UpdateSite site;
    std::vector<kelqOVLaunch> launched;
    int launchResult = 0;
    kelqOVLaunchFn oldLaunch;

    UpdateStart()
    {
        // The hook answers with launchResult, so a test can make the start of the updater fail
        // with a system error number.
        oldLaunch = kelq_ovSetLaunchHook([this](const kelqOVLaunch &l) {
            launched.push_back(l);
            return launchResult;
        });
    }
    ~UpdateStart() override
    {
        // The previous hook and the default update base are restored so that later tests neither
        // record launches nor reach this site.
        kelq_ovSetLaunchHook(std::move(oldLaunch));
        kelq_ovSetUpdateBase(std::string());
    }

    void SetUp() override
    {
        company(4711, 2015, 1, 12);
        open("004711", "20150112");
        kelq_ovSetUpdateBase(site.dc.updateUrl());
    }

    // A changed chart template (installed here) and, when asked, a changed
    // program file (left to the updater).
    void publish(bool program, bool data = true)
    {
        // The installed chart is reset to "old chart" before each publish, so a later "new chart"
        // can only come from the update.
        ov_test::writeAll(tmp.path() + "/etc/Konten_SK03.xml", "old chart");
        std::vector<ov_test::UpdEntry> list;
        if (data)
            list.push_back(site.publish("data/etc/Konten_SK03.xml.gz", "new chart"));
        if (program)
            list.push_back(site.publish("bin/ovanta2", "a newer program"));
        // Every publish replaces the site's index with version 2.1.0 listing only the entries
        // chosen here.
        site.index("2.1.0", list);
    }

    size_t indexRequests() const
    {
        // Counts the requests for the index, so a test can see whether a second check was started.
        const auto r = site.dc.requests();
        return std::count_if(r.begin(), r.end(), [](const auto &q) { return q.path.find("/.index.xml") != q.path.npos; });
    }
};

TEST_F(UpdateStart, TheUpdaterGetsItsArgumentsAndThePasswordOnlyInItsEnvironment)
{
    const std::string url = site.dc.updateUrl() + "/linux";
    struct Case {
        const char *name;
        std::function<void(ov_xml_config &)> fill;
        std::vector<std::string> args;
        bool password;
    };
    // A proxy server without USE_PROXY is ignored; with it come "-p server:port" and "-c", a user
    // adds "-a user", and the password goes only into the environment.
    const Case cases[] = {
        {"no USE_PROXY, server set", [](ov_xml_config &c) { c.PROXY_SERVER = "proxy"; }, {url, "/opt/ovanta2"}, false},
        {"proxy with port, no user",
         [](ov_xml_config &c) {
             c.USE_PROXY = "1";
             c.PROXY_SERVER = "proxy";
             c.PROXY_PORT = "8080";
         },
         {"-p", "proxy:8080", "-c", url, "/opt/ovanta2"}, false},
        {"proxy user and password",
         [](ov_xml_config &c) {
             c.USE_PROXY = "1";
             c.PROXY_SERVER = "proxy";
             c.PROXY_PORT = "8080";
             c.PROXY_USER = "user";
             c.PROXY_PASSWORD = "geheim 'x";
         },
         {"-p", "proxy:8080", "-c", "-a", "user", url, "/opt/ovanta2"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto config = ov_xml_config_new();
        c.fill(*config);
        // The configuration is put straight into the window's state, so each case starts the
        // updater from its own settings.
        ov().state().setConfig(std::move(config));
        launched.clear();
        ASSERT_EQ(kelq_ovStartOvUpdate(ov()), 0);
        ASSERT_EQ(launched.size(), 1u);
        EXPECT_EQ(launched[0].program, "/opt/ovanta2/bin/ov_update");
        EXPECT_EQ(launched[0].args, c.args);
        const auto &env = launched[0].env;
        const bool hasPassword = std::any_of(env.begin(), env.end(), [](const auto &kv) {
            return kv.first == "OV_PROXY_PASSWORD" && kv.second == "geheim 'x";
        });
        EXPECT_EQ(hasPassword, c.password);
        // No argument may contain the password, since arguments can be seen by other processes on
        // the system.
        for (const std::string &a : launched[0].args)
            EXPECT_EQ(a.find("geheim"), std::string::npos);
    }
}

TEST_F(UpdateStart, ASilentFindWhileTheJournalIsOpenOnlyBeepsAndTells)
{
    publish(false);
    // The hook opens a plain dialog as the journal, so onEditBuchungen leaves a journal open
    // without the real form.
    kelq_ovNeighbours().newBuchungen = [](kelqOV &, int, int, int, int, int) -> kelQDialog * {
        return new kelQDialog(nullptr, "kelqOVBuchungen");
    };
    QMetaObject::invokeMethod(&ov(), "onEditBuchungen");
    ASSERT_TRUE(ov().journal());
    ov_test::RecordDialogs boxes;
    int updateShown = 0;
    // The update dialog is counted and answered at once; every other dialog is recorded as a box
    // with its text.
    kelq_test::ModalHook hook([&](kelQDialog &d) -> std::optional<int> {
        if (qobject_cast<kelqOVUpdate *>(&d)) {
            ++updateShown;
            return 0;
        }
        boxes.seen.push_back({d.windowTitle().toStdString(), qobject_cast<kelqStdDialog *>(&d)
                                                                 ? qobject_cast<kelqStdDialog *>(&d)->text().toStdString()
                                                                 : std::string(),
                              std::string()});
        return 0;
    });
    const int beeps = kelq_beepCount();
    // True asks for the silent check that runs at start.
    QMetaObject::invokeMethod(&ov(), "ovUpdate", Q_ARG(bool, true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.seen.empty(); }, 30000));
    // With a journal open, finding updates brings exactly one beep and a box asking for an update
    // later, but no update dialog.
    EXPECT_EQ(kelq_beepCount(), beeps + 1);
    EXPECT_EQ(updateShown, 0);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_NE(boxes.seen[0].text.find("Bitte führen Sie bei Gelegenheit eine Aktualisierung durch."), std::string::npos);
    // The journal is deleted so that the fixture's window is left without one.
    delete ov().journal();
}

TEST_F(UpdateStart, ASilentCheckOpensTheDialogOnItsSummaryOrItsError)
{
    for (bool down : {false, true}) {
        SCOPED_TRACE(down ? "network down" : "updates found");
        publish(false);
        // A closed local port makes the site unreachable, so the silent check ends in an error.
        if (down)
            kelq_ovSetUpdateBase("http://127.0.0.1:" + std::to_string(ov_test::fakeClosedPort()) + "/tz/update/ov2");
        std::vector<int> states;
        std::string result;
        kelq_test::ModalHook hook([&](kelQDialog &d) -> std::optional<int> {
            if (auto *u = qobject_cast<kelqOVUpdate *>(&d)) {
                states.push_back(u->status());
                result = u->resultLabel()->text().toStdString();
            }
            return 0;
        });
        QMetaObject::invokeMethod(&ov(), "ovUpdate", Q_ARG(bool, true));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !states.empty(); }, 30000));
        // The dialog is shown once: on its summary when updates are found, or on its result when
        // the check failed.
        EXPECT_EQ(states, std::vector<int>{down ? kelqOVUpdate::StatusResult : kelqOVUpdate::StatusUpdatesFound});
        if (down) {
            EXPECT_EQ(result, "Fehler beim Download der Aktualisierungsdatei: Das Rechenzentrum war nicht erreichbar.");
        }
        // The silent check installs nothing itself and never starts the updater.
        EXPECT_TRUE(launched.empty());
    }
}

// What the silent check brings up, the dialog on its summary or its error
// or the notice while the journal is open, comes in the middle of typing: no
// key typed on answers it, whatever it is; it says how to answer, and a
// button's letter with Alt or a click once it can be seen does what that
// button says. Nothing typed at it reaches the form.
TEST_F(UpdateStart, KeysTypedOnDoNotAnswerWhatTheSilentCheckBringsUp)
{
    const QString installed = QStringLiteral("Die Aktualisierung wurde erfolgreich durchgeführt.");
    const QString cancelled = QStringLiteral("Die Aktualisierung wurde abgebrochen.");
    // Each case gives the keys typed on as the dialog comes up and the answer given afterwards;
    // button counts from 1 at the left.
    struct Case {
        const char *what;
        bool down;                  // the check fails
        bool journal;               // a journal is open: the notice instead
        std::vector<int> typed;     // typed on as the dialog shows
        Answer answer;
        int button;                 // from left to right; 3 the rightmost
        QString result;             // the dialog's result line after the answer
        bool closes;                // the answer ends it
    } cases[] = {
        {"summary, Return, then Alt+S starts", false, false, {Qt::Key_Return}, Answer::AltLetter, 2, installed, false},
        {"summary, Space, then a click on Abbrechen", false, false, {' '}, Answer::Click, 1, cancelled, false},
        {"summary, its letters bare, then Alt+A", false, false, {'s', 'a', 'S', 'A'}, Answer::AltLetter, 1, cancelled,
         false},
        {"summary, Escape and the function keys, then a click on start", false, false,
         {Qt::Key_Escape, Qt::Key_F4, Qt::Key_F12, Qt::Key_Enter}, Answer::Click, 2, installed, false},
        {"error, Return and Space, then Alt+S closes", true, false, {Qt::Key_Return, ' '}, Answer::AltLetter, 3, {},
         true},
        {"error, Escape, then a click on Schließen", true, false, {Qt::Key_Escape}, Answer::Click, 3, {}, true},
        {"notice, Return, then Alt+S", false, true, {Qt::Key_Return, ' '}, Answer::AltLetter, 1, {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        publish(false);
        // The case chooses between the working site and a closed port.
        kelq_ovSetUpdateBase(c.down ? "http://127.0.0.1:" + std::to_string(ov_test::fakeClosedPort()) + "/tz/update/ov2"
                                    : site.dc.updateUrl());
        if (c.journal) {
            kelq_ovNeighbours().newBuchungen = [](kelqOV &, int, int, int, int, int) -> kelQDialog * {
                return new kelQDialog(nullptr, "kelqOVBuchungen");
            };
            QMetaObject::invokeMethod(&ov(), "onEditBuchungen");
            ASSERT_TRUE(ov().journal());
        }
        // A form that has the focus and receives a steady stream of '7' keys, as if the user went
        // on typing while the check runs.
        TypedForm form;
        ASSERT_TRUE(kelq_test::showActive(form.w));
        form.field->setFocus();
        PostedTypist typist(30);
        typist.keys(std::vector<int>(400, '7'));
        bool shown = false, stillOpen = false, noted = false, answered = false;
        int statusAtShow = 0, statusBeforeAnswer = 0;
        QString result;
        QPointer<QDialog> dialog;
        // Runs inside the first modal dialog that is shown, while the form is still being typed
        // into.
        kelq_test::onNextModal([&](QDialog &d) {
            shown = true;
            dialog = &d;
            auto *u = qobject_cast<kelqOVUpdate *>(&d);
            EXPECT_EQ(u != nullptr, !c.journal);
            statusAtShow = u ? u->status() : 0;
            // The case's own keys are sent at once, before the dialog counts as seen.
            PostedTypist on(0);
            on.keys(c.typed);
            on.start();
            // Waiting past kelq_boxSeenMs makes the dialog count as seen, so the answer that
            // follows must be taken while the earlier keys were not.
            QTest::qWait(kelq_boxSeenMs + 150);
            typist.stop();
            // A key that closed and deleted the dialog leaves nothing to check; the assertions
            // after the loop report it.
            if (!dialog)
                return;
            stillOpen = dialog->isVisible();
            // The guard's note is the line that says why the keys were not taken.
            noted = kelqBoxGuard::note(d) != nullptr;
            statusBeforeAnswer = u ? u->status() : 0;
            if (!stillOpen)
                return;
            // The answer is a click or an Alt letter on the numbered button.
            GuardedAnswer::answer(d, c.answer, c.button);
            answered = true;
            // On the error dialog and the notice the answer ends the showing; only the summary
            // goes on to install or cancel.
            if (c.closes || !u)
                return;
            // The install or cancel must end in the result state before the result line is read.
            EXPECT_TRUE(QTest::qWaitFor([&] { return u->status() == kelqOVUpdate::StatusResult; }, 30000));
            result = u->resultLabel()->text();
            // Its line named the buttons of the summary; the user has answered.
            EXPECT_EQ(kelqBoxGuard::note(d), nullptr) << "the guard's line outlived the state it was about";
            // Closed as anyone would close it now.
            u->completeButton()->click();
        });
        typist.start();
        QMetaObject::invokeMethod(&ov(), "ovUpdate", Q_ARG(bool, true));
        QElapsedTimer clock;
        clock.start();
        // Events are processed until the answer was given, the dialog was deleted after it showed,
        // or 30 seconds have passed.
        while (clock.elapsed() < 30000 && !answered && !(shown && !dialog))
            QTest::qWait(5);
        typist.stop();
        ASSERT_TRUE(shown);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog || !dialog->isVisible(); }, 5000)) << "the answer ended it";
        QTest::qWait(30);
        // The dialog is shown again by the next check: the line goes with
        // this showing.
        if (dialog && !c.journal) {
            EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("boxNote")), nullptr)
                << "a line left over for the next showing";
        }
        if (!c.journal) {
            EXPECT_EQ(statusAtShow, c.down ? kelqOVUpdate::StatusResult : kelqOVUpdate::StatusUpdatesFound);
            // The state did not change between the showing and the answer, so no key typed on
            // acted on the dialog.
            EXPECT_EQ(statusBeforeAnswer, statusAtShow) << "a key typed on answered it";
        }
        EXPECT_TRUE(stillOpen) << "a key typed on ended it";
        EXPECT_TRUE(noted) << "it did not say why the keys were not taken";
        EXPECT_EQ(result.toStdString(), c.result.toStdString());
        if (!c.down && !c.journal) {
            // Only a start that was answered installs the chart; a cancel leaves the old one.
            EXPECT_EQ(ov_test::slurp(tmp.path() + "/etc/Konten_SK03.xml"), c.result == installed ? "new chart" : "old chart");
        }
        // Only the typist's '7's reach the form; anything else means a key meant for the dialog
        // arrived there.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^7*$")).match(form.field->text()).hasMatch())
            << "a key typed at it reached the form: " << form.field->text().toStdString();
        // No guard is left dropping keys after the dialog is gone.
        EXPECT_FALSE(kelqBoxGuard::anyDropping());
        if (c.journal)
            delete ov().journal();
    }
}

// The update the user started on the dialog the silent check brought up
// ends on the network's time; its result is still the answer to that click
// or letter, and a reader who pauses and presses Return closes it. A key
// typed while it loaded puts the result under the rule of a box that came
// up while typing: Return is refused, the line says so, Alt+S closes it.
TEST_F(UpdateStart, TheResultOfAnUpdateTheUserStartedTakesAReadersReturn)
{
    const struct {
        const char *what;
        Answer start;
        bool keyWhileLoading;
    } cases[] = {
        {"started by a click", Answer::Click, false},
        {"started by Alt+S", Answer::AltLetter, false},
        {"started by a click, a key typed while it loads", Answer::Click, true},
        {"started by Alt+S, a key typed while it loads", Answer::AltLetter, true},
    };
    // A fixed seed gives each run the same pauses between 300 and 2000 ms before the reader's
    // Return.
    std::mt19937 rng(7);
    for (const auto &c : cases) {
        const int pauseMs = std::uniform_int_distribution<int>(300, 2000)(rng);
        SCOPED_TRACE(std::string(c.what) + ", Return after " + std::to_string(pauseMs) + " ms");
        publish(false);
        kelq_test::ReturnAfterPause reader;
        QString result;
        kelq_test::onNextModal([&](QDialog &d) {
            auto *u = qobject_cast<kelqOVUpdate *>(&d);
            ASSERT_TRUE(u);
            ASSERT_EQ(u->status(), kelqOVUpdate::StatusUpdatesFound);
            // The wait makes the summary count as seen, so the start answer is taken.
            QTest::qWait(kelq_boxSeenMs + 300);
            GuardedAnswer::answer(d, c.start, 2);
            if (c.keyWhileLoading)
                kelq_test::postKeyTo(d.windowHandle(), '7');
            // The result must be reached and the dialog no longer busy before the reader acts.
            ASSERT_TRUE(QTest::qWaitFor([&] { return u->status() == kelqOVUpdate::StatusResult && !u->busy(); }, 30000));
            result = u->resultLabel()->text();
            // The reader presses Return after the pause and, if that is refused, uses the Alt
            // letter of the third button.
            reader.arm(d, pauseMs, Answer::AltLetter, 3);
        });
        QMetaObject::invokeMethod(&ov(), "ovUpdate", Q_ARG(bool, true));
        ASSERT_TRUE(QTest::qWaitFor([&] { return reader.looked; }, 40000));
        EXPECT_EQ(result.toStdString(), "Die Aktualisierung wurde erfolgreich durchgeführt.");
        // Return closes the result only when no key was typed while it loaded; otherwise the
        // refusal is noted.
        EXPECT_EQ(reader.closed, !c.keyWhileLoading) << (reader.closed ? "the Return closed it" : "the reader's Return was refused");
        EXPECT_EQ(reader.noted, c.keyWhileLoading);
        // The dialog outlives its showing, which lets the test check that it was hidden.
        ASSERT_TRUE(kelq_ovUpdateDialog(ov()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !kelq_ovUpdateDialog(ov())->isVisible(); }, 5000));
        EXPECT_EQ(ov_test::slurp(tmp.path() + "/etc/Konten_SK03.xml"), "new chart");
    }
}

// Asked for from the menu, the dialog takes keys at once, as the user just
// chose it: Return, F4 and Alt+S on its summary start the update, and its
// result is closed the same way.
TEST_F(UpdateStart, TheDialogAskedForFromTheMenuTakesKeysAtOnce)
{
    const struct {
        const char *what;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
    } cases[] = {
        {"Return", Qt::Key_Return, Qt::NoModifier},
        {"F4", Qt::Key_F4, Qt::NoModifier},
        {"Alt+S", Qt::Key_S, Qt::AltModifier},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        publish(false);
        std::vector<int> states;
        bool noted = false;
        kelq_test::onNextModal([&](QDialog &d) {
            auto *u = qobject_cast<kelqOVUpdate *>(&d);
            ASSERT_TRUE(u);
            // The menu's check also starts with the index download; keys are sent only after it
            // ends.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !u->busy(); }, 30000));
            QPointer<QDialog> box = &d;
            // At most two rounds: the key on the summary starts the update, and the same key on
            // the result closes it.
            for (int round = 0; round < 2 && box && box->isVisible(); ++round) {
                states.push_back(u->status());
                QTest::keyClick(d.windowHandle(), c.key, c.mods);
                // What follows checks the state the wait ended in, whichever it was.
                (void)QTest::qWaitFor(
                    [&] { return !box || !box->isVisible() || (!u->busy() && u->status() != states.back()); }, 10000);
                noted = noted || (box && kelqBoxGuard::note(d) != nullptr);
            }
        });
        QMetaObject::invokeMethod(&ov(), "on_ov_update");
        // The summary and then the result each took the key at once, and no note about refused
        // keys came up.
        EXPECT_EQ(states, (std::vector<int>{kelqOVUpdate::StatusUpdatesFound, kelqOVUpdate::StatusResult}));
        EXPECT_FALSE(noted);
        EXPECT_EQ(ov_test::slurp(tmp.path() + "/etc/Konten_SK03.xml"), "new chart");
        ASSERT_TRUE(kelq_ovUpdateDialog(ov()));
        EXPECT_FALSE(kelq_ovUpdateDialog(ov())->isVisible());
    }
}

TEST_F(UpdateStart, AcceptingTheUpdaterStartsItAndEndsTheProgramEvenWhenTheStartFails)
{
    for (int failure : {0, ENOENT}) {
        SCOPED_TRACE(failure);
        // The previous case reset the window, so it is opened again.
        if (!w)
            open("004711", "20150112");
        // Only a program file is published, which the dialog leaves to the updater.
        publish(true, false);
        launched.clear();
        launchResult = failure;
        ov_test::RecordDialogs boxes;
        kelqOVUpdate *seen = nullptr;
        kelq_test::ModalHook hook([&](kelQDialog &d) -> std::optional<int> {
            auto *u = qobject_cast<kelqOVUpdate *>(&d);
            if (!u) {
                auto *f = qobject_cast<FailureDialog *>(&d);
                boxes.seen.push_back({d.windowTitle().toStdString(), f ? f->text().toStdString() : "",
                                      f && f->stackField() ? f->stackField()->toPlainText().toStdString() : ""});
                return 0;
            }
            seen = u;
            EXPECT_TRUE(QTest::qWaitFor([&] { return !u->busy(); }, 30000));
            EXPECT_EQ(u->status(), kelqOVUpdate::StatusUpdaterNeeded);
            // on_complete is what the dialog's complete button runs; returning Accepted ends its
            // modal loop.
            u->on_complete();
            return QDialog::Accepted;
        });
        // The code is set to 1 first, so the 0 found afterwards shows the window was told to end
        // the program.
        w->code = 1;
        QMetaObject::invokeMethod(&ov(), "on_ov_update");
        ASSERT_TRUE(seen);
        EXPECT_EQ(launched.size(), 1u);
        // The program ends whether or not the updater started.
        EXPECT_EQ(w->code, 0);
        ASSERT_EQ(boxes.seen.size(), failure ? 1u : 0u);
        // Only an updater that started has an end to tell.
        EXPECT_EQ(std::filesystem::exists(ov_updateNotePath(tmp.path())), failure == 0);
        if (failure) {
            EXPECT_NE(boxes.seen[0].stack.find("startOvUpdate() fails"), std::string::npos) << boxes.seen[0].stack;
            // The message names the updater's path followed by its arguments.
            EXPECT_NE(boxes.seen[0].stack.find("/opt/ovanta2/bin/ov_update; '"), std::string::npos);
        }
        // The window was asked to close: start over for the next case. No
        // updater ran: its note would be told at that start.
        std::filesystem::remove(ov_updateNotePath(tmp.path()));
        // The window is dropped because it was asked to close.
        w.reset();
    }
}

// How the last update ended is told once, at the next start's clean-up:
// the sentence plain, the technical detail apart from it in the box.
TEST_F(UpdateStart, TheOutcomeOfTheLastUpdateIsToldOnceAtTheNextStart)
{
    const std::string noMd5(32, '0');
    // Each case pairs a written note with the sentence the next start must show and the detail it
    // must show apart from it.
    const struct {
        const char *what;
        ovUpdateNote note;
        std::string text;
        std::string detail;
    } cases[] = {
        {"rolled back",
         {"2.1.0", {{"bin/ovanta2", noMd5}}, "die neue Version von Ovanta ließ sich nicht starten",
          ovUpdateFilesAfter::Restored, "/opt/Büro/bin/ovanta2; posix_spawn() (8; Exec format error)", {}},
         "Die Aktualisierung wurde nicht installiert: die neue Version von Ovanta ließ sich nicht starten. Die "
         "bisherige Version von Ovanta wurde wiederhergestellt.",
         "/opt/Büro/bin/ovanta2; posix_spawn() (8; Exec format error)"},
        {"not installed",
         {"", {}, "die Aktualisierungsdatei konnte nicht heruntergeladen werden", ovUpdateFilesAfter::Unchanged,
          "http://127.0.0.1:9/.index.xml; Couldn't connect to server", {}},
         "Die Aktualisierung wurde nicht installiert: die Aktualisierungsdatei konnte nicht heruntergeladen werden. "
         "Die Dateien von Ovanta wurden nicht verändert.",
         "http://127.0.0.1:9/.index.xml; Couldn't connect to server"},
        {"updater never got to write", {}, "Die Aktualisierung wurde nicht installiert: das "
                                           "Aktualisierungsprogramm konnte sie nicht ausführen. Die Dateien von "
                                           "Ovanta wurden nicht verändert.",
         ""},
        {"installed", {"2.1.0", {{"bin/gone_now", ""}}, "", std::nullopt, "", {}},
         "Die Aktualisierung wurde installiert: Ovanta hat jetzt die Version 2.1.0.", ""},
        // The dialog had installed data files of the update before the
        // updater's part failed: they stay, and are named.
        {"the updater's download broke off after the dialog installed a document",
         {"2.1.0", {{"bin/ovanta2", noMd5}}, "die Datei bin/ovanta2 konnte nicht heruntergeladen werden",
          ovUpdateFilesAfter::Unchanged, "http://127.0.0.1:9/bin/ovanta2; transfer closed", {"Übersicht 2026.pdf"}},
         "Die Aktualisierung wurde nicht vollständig installiert: die Datei bin/ovanta2 konnte nicht heruntergeladen "
         "werden. Installiert wurde bereits: Übersicht 2026.pdf. Die Programmdateien von Ovanta wurden nicht "
         "verändert.",
         "http://127.0.0.1:9/bin/ovanta2; transfer closed"},
        {"no index for the updater after the dialog installed two files",
         {"", {}, "die Aktualisierungsdatei konnte nicht heruntergeladen werden", ovUpdateFilesAfter::Unchanged,
          "http://127.0.0.1:9/.index.xml; Couldn't connect to server", {"SK03 Kontenplan", "Übersicht 2026.pdf"}},
         "Die Aktualisierung wurde nicht vollständig installiert: die Aktualisierungsdatei konnte nicht "
         "heruntergeladen werden. Installiert wurden bereits: SK03 Kontenplan und Übersicht 2026.pdf. Die "
         "Programmdateien von Ovanta wurden nicht verändert.",
         "http://127.0.0.1:9/.index.xml; Couldn't connect to server"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        kel_el_estack *st = kel_err_new();
        // The note is written as the program writes it before starting the updater.
        ASSERT_EQ(ov_updateNoteWrite(ov().datHome(), c.note, st), 0);
        kel_err_free(st);
        const std::string note = ov_updateNotePath(ov().datHome());
        // The note may be read and written only by its owner.
        EXPECT_EQ(std::filesystem::status(note).permissions() & std::filesystem::perms::mask,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        // The first clean-up shows the outcome and deletes the note; the second finds nothing and
        // shows nothing.
        for (int start = 0; start < 2; ++start) {
            SCOPED_TRACE(start);
            ov_test::RecordDialogs boxes;
            EXPECT_EQ(kelq_ovNeighbours().ovUpdateCleanup(ov()), 0);
            if (start > 0) {
                EXPECT_TRUE(boxes.seen.empty());
                continue;
            }
            ASSERT_EQ(boxes.seen.size(), 1u);
            const std::string &shown = boxes.seen[0].text;
            // The detail follows a horizontal rule; without a detail there is no rule.
            const size_t apart = shown.find("<hr>");
            EXPECT_NE(shown.find("<p>" + QString::fromStdString(c.text).toHtmlEscaped().toStdString() + "</p>"),
                      std::string::npos)
                << shown;
            EXPECT_EQ(apart != std::string::npos, !c.detail.empty()) << shown;
            if (!c.detail.empty()) {
                EXPECT_NE(shown.find(c.detail, apart), std::string::npos) << shown;
                // The detail appears only after the rule, never in the sentence above it.
                EXPECT_EQ(shown.substr(0, apart).find(c.detail), std::string::npos) << shown;
            }
            EXPECT_FALSE(std::filesystem::exists(note));
        }
    }
}

// The dialog's install of two charts ended after some of its steps (the
// program was killed): the next start keeps what it installed and says
// once, in plain words, whether the update broke off with nothing changed
// or with not every file installed; a complete one it finishes silently.
// The program's start does that, before the window reads anything; the
// window's start settles no install again.
TEST_F(UpdateStart, AnInstallOfTheDialogThatBrokeOffIsToldOnceAtTheNextStart)
{
    const std::string again =
        " Bitte führen Sie die Aktualisierung erneut durch (Menüpunkt 'Extras > Programm aktualisieren').";
    const struct {
        const char *what;
        // How many of the two charts are installed before the install stops.
        size_t installed; // of the two files, before the end
        // Whether the install is committed before its scope ends.
        bool commit;
        std::string text; // "" none
    } cases[] = {
        {"before the first file", 0, false,
         "Die letzte Aktualisierung wurde abgebrochen und nicht installiert. Die Dateien von Ovanta wurden nicht "
         "verändert." + again},
        {"after the first file", 1, false,
         "Die letzte Aktualisierung wurde abgebrochen und nicht vollständig installiert. Ein Teil der Dateien von "
         "Ovanta ist neu, ein Teil alt." + again},
        {"after the last file", 2, false, ""},
        {"complete", 2, true, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dat = ov().datHome();
        std::vector<std::unique_ptr<ov_xml_update_file>> entries;
        // Both charts start with old content and a planned entry pointing at their place in the
        // data directory.
        for (const char *name : {"Konten_SK03.xml", "Konten_SK04.xml"}) {
            ov_test::writeAll(dat + "/etc/" + name, std::string("old ") + name);
            auto e = ov_xml_update_file_new();
            e->FNAME = std::string("data/etc/") + name;
            e->local_path = dat + "/etc/" + name;
            entries.push_back(std::move(e));
        }
        {
            ov_test::Stack st;
            ovUpdateInstall install(ov().ovHome(), dat, false);
            // plan and begin must succeed before any file is installed.
            for (const auto &e : entries)
                ASSERT_EQ(install.plan(*e, st.st), 0) << st.text();
            ASSERT_EQ(install.begin(st.st), 0) << st.text();
            for (size_t i = 0; i < c.installed; ++i) {
                // The new content is written into the entry's last download, from which install
                // takes it.
                ov_test::writeAll(install.fileOf(*entries[i])->downloads.back(), "new");
                ASSERT_EQ(install.install(*entries[i], st.st), 0) << st.text();
            }
            // Without commit the block ends with the install stopped at this step.
            if (c.commit) {
                ASSERT_EQ(install.commit(st.st), 0) << st.text();
            }
        }
        // Whether the install left its record file, which the program's start reads.
        const bool recorded = std::filesystem::exists(dat + "/" + OV_UPDATE_RECORD_NAME);
        {
            ov_test::RecordDialogs boxes;
            // The window's clean-up neither speaks nor touches the install record, which is left
            // to the program's start.
            EXPECT_EQ(kelq_ovNeighbours().ovUpdateCleanup(ov()), 0);
            EXPECT_TRUE(boxes.seen.empty()) << boxes.seen[0].text;
            EXPECT_EQ(std::filesystem::exists(dat + "/" + OV_UPDATE_RECORD_NAME), recorded);
        }
        for (int start = 0; start < 2; ++start) {
            SCOPED_TRACE(start);
            ov_test::RecordDialogs boxes;
            // ov_cleanUpKilledRuns returns the step that is then run; calling it twice shows the
            // message is given only once.
            ov_cleanUpKilledRuns(ov().ovHome(), dat)();
            // An install that reached its last file, committed or not, is finished silently.
            if (start > 0 || c.text.empty()) {
                EXPECT_TRUE(boxes.seen.empty()) << boxes.seen[0].text;
                continue;
            }
            ASSERT_EQ(boxes.seen.size(), 1u);
            EXPECT_EQ(boxes.seen[0].text,
                      "<qt><p>" + QString::fromStdString(c.text).toHtmlEscaped().toStdString() + "</p></qt>");
        }
        // What was installed before the end stays: the first chart is new as soon as one file was
        // installed.
        EXPECT_EQ(ov_test::slurp(dat + "/etc/Konten_SK03.xml"), c.installed > 0 ? "new" : "old Konten_SK03.xml");
        // After the start's clean-up the record is gone in every case.
        EXPECT_FALSE(std::filesystem::exists(dat + "/" + OV_UPDATE_RECORD_NAME));
    }
}

// The program notes the update before it starts the updater, so that its
// next start can tell how it ended whatever the updater can still write;
// a note it cannot write starts no updater and ends nothing.
TEST_F(UpdateStart, TheUpdaterStartsOnlyAfterTheProgramNotedIt)
{
    for (bool full : {false, true}) {
        SCOPED_TRACE(full ? "disk full" : "room");
        if (!w)
            open("004711", "20150112");
        publish(true, false);
        launched.clear();
        launchResult = 0;
        std::vector<std::string> boxes;
        std::optional<ov_test::IoFault> fault;
        kelq_test::ModalHook hook([&](kelQDialog &d) -> std::optional<int> {
            auto *u = qobject_cast<kelqOVUpdate *>(&d);
            if (!u) {
                auto *b = qobject_cast<kelqStdDialog *>(&d);
                boxes.push_back(b ? b->text().toStdString() : d.windowTitle().toStdString());
                return 0;
            }
            EXPECT_TRUE(QTest::qWaitFor([&] { return !u->busy(); }, 30000));
            // The write fault starts only when the dialog is accepted, so the check itself can
            // still write and only what follows the acceptance fails.
            if (full)
                fault.emplace("write");
            u->on_complete();
            return QDialog::Accepted;
        });
        w->code = 1;
        QMetaObject::invokeMethod(&ov(), "on_ov_update");
        // The fault is lifted so that the checks below can read and write files.
        fault.reset();
        if (full) {
            EXPECT_TRUE(launched.empty());
            ASSERT_EQ(boxes.size(), 1u);
            // A note that cannot be written is told in a box, and no updater is launched.
            EXPECT_NE(boxes[0].find("Das Aktualisierungsprogramm wurde nicht gestartet"), std::string::npos);
            EXPECT_FALSE(std::filesystem::exists(ov_updateNotePath(ov().datHome())));
            EXPECT_EQ(w->code, 1); // the program goes on
            continue;
        }
        ASSERT_EQ(launched.size(), 1u);
        EXPECT_TRUE(boxes.empty());
        const std::optional<ovUpdateNote> note = ov_updateNoteRead(tmp.path());
        ASSERT_TRUE(note);
        // The note written before the start holds no targets and no reason, as nothing is known of
        // the outcome yet.
        EXPECT_TRUE(note->targets.empty());
        EXPECT_TRUE(note->reason.empty());
        std::filesystem::remove(ov_updateNotePath(tmp.path()));
        w.reset();
    }
}

TEST_F(UpdateStart, TheMenuDuringTheSilentCheckShowsThatCheckInsteadOfAStartingSecond)
{
    publish(false);
    // The fault holds back the site's answers, so the silent check is still downloading the index
    // when the menu slot runs.
    site.dc.setFault("", ov_test::FakeFault{std::nullopt, 200, 700});
    std::vector<int> states;
    size_t requestsWhenShown = 0;
    kelq_test::ModalHook hook([&](kelQDialog &d) -> std::optional<int> {
        auto *u = qobject_cast<kelqOVUpdate *>(&d);
        if (!u)
            return 0;
        states.push_back(u->status());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !u->busy(); }, 30000));
        states.push_back(u->status());
        requestsWhenShown = indexRequests();
        return 0;
    });
    QMetaObject::invokeMethod(&ov(), "ovUpdate", Q_ARG(bool, true));
    // The menu slot runs while the silent check is still going.
    QMetaObject::invokeMethod(&ov(), "on_ov_update");
    // The one dialog showed the running check in its index-download state and then its summary, so
    // the menu took over the check that was running.
    EXPECT_EQ(states, (std::vector<int>{kelqOVUpdate::StatusDownloadIndex, kelqOVUpdate::StatusUpdatesFound}));
    // A single index request: the menu started no second download.
    EXPECT_EQ(requestsWhenShown, 1u);
    // No second dialog from the silent check: it turned interactive.
    QTest::qWait(100);
    EXPECT_EQ(states.size(), 2u);
    // Even after a pause, no further dialog and no further index request appeared.
    EXPECT_EQ(indexRequests(), 1u);
}

} // namespace
