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
#include "ui/kelq_dialog.h"
#include "ui/kelq_failure_dialog.h"
#include "ui/kelq_label.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_std_dialog.h"

#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

namespace {

using ov_test::UpdateSite;

class UpdateStart : public ov_test::ExchangeTest {
protected:
    UpdateSite site;
    std::vector<kelqOVLaunch> launched;
    int launchResult = 0;
    kelqOVLaunchFn oldLaunch;

    UpdateStart()
    {
        oldLaunch = kelq_ovSetLaunchHook([this](const kelqOVLaunch &l) {
            launched.push_back(l);
            return launchResult;
        });
    }
    ~UpdateStart() override
    {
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
        ov_test::writeAll(tmp.path() + "/etc/Konten_SK03.xml", "old chart");
        std::vector<ov_test::UpdEntry> list;
        if (data)
            list.push_back(site.publish("data/etc/Konten_SK03.xml.gz", "new chart"));
        if (program)
            list.push_back(site.publish("bin/ovanta2", "a newer program"));
        site.index("2.1.0", list);
    }

    size_t indexRequests() const
    {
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
        for (const std::string &a : launched[0].args)
            EXPECT_EQ(a.find("geheim"), std::string::npos);
    }
}

TEST_F(UpdateStart, ASilentFindWhileTheJournalIsOpenOnlyBeepsAndTells)
{
    publish(false);
    kelq_ovNeighbours().newBuchungen = [](kelqOV &, int, int, int, int, int) -> kelQDialog * {
        return new kelQDialog(nullptr, "kelqOVBuchungen");
    };
    QMetaObject::invokeMethod(&ov(), "onEditBuchungen");
    ASSERT_TRUE(ov().journal());
    ov_test::RecordDialogs boxes;
    int updateShown = 0;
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
    QMetaObject::invokeMethod(&ov(), "ovUpdate", Q_ARG(bool, true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.seen.empty(); }, 30000));
    EXPECT_EQ(kelq_beepCount(), beeps + 1);
    EXPECT_EQ(updateShown, 0);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_NE(boxes.seen[0].text.find("Bitte führen Sie bei Gelegenheit eine Aktualisierung durch."), std::string::npos);
    delete ov().journal();
}

TEST_F(UpdateStart, ASilentCheckOpensTheDialogOnItsSummaryOrItsError)
{
    for (bool down : {false, true}) {
        SCOPED_TRACE(down ? "network down" : "updates found");
        publish(false);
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
        EXPECT_EQ(states, std::vector<int>{down ? kelqOVUpdate::StatusResult : kelqOVUpdate::StatusUpdatesFound});
        if (down) {
            EXPECT_EQ(result, "Fehler beim Download der Aktualisierungsdatei: Das Rechenzentrum war nicht erreichbar.");
        }
        EXPECT_TRUE(launched.empty());
    }
}

TEST_F(UpdateStart, AcceptingTheUpdaterStartsItAndEndsTheProgramEvenWhenTheStartFails)
{
    for (int failure : {0, ENOENT}) {
        SCOPED_TRACE(failure);
        if (!w)
            open("004711", "20150112");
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
            u->on_complete();
            return QDialog::Accepted;
        });
        w->code = 1;
        QMetaObject::invokeMethod(&ov(), "on_ov_update");
        ASSERT_TRUE(seen);
        EXPECT_EQ(launched.size(), 1u);
        EXPECT_EQ(w->code, 0);
        ASSERT_EQ(boxes.seen.size(), failure ? 1u : 0u);
        // Only an updater that started has an end to tell.
        EXPECT_EQ(std::filesystem::exists(ov_updateNotePath(tmp.path())), failure == 0);
        if (failure) {
            EXPECT_NE(boxes.seen[0].stack.find("startOvUpdate() fails"), std::string::npos) << boxes.seen[0].stack;
            EXPECT_NE(boxes.seen[0].stack.find("/opt/ovanta2/bin/ov_update; '"), std::string::npos);
        }
        // The window was asked to close: start over for the next case. No
        // updater ran: its note would be told at that start.
        std::filesystem::remove(ov_updateNotePath(tmp.path()));
        w.reset();
    }
}

// How the last update ended is told once, at the next start's clean-up:
// the sentence plain, the technical detail apart from it in the box.
TEST_F(UpdateStart, TheOutcomeOfTheLastUpdateIsToldOnceAtTheNextStart)
{
    const std::string noMd5(32, '0');
    const struct {
        const char *what;
        ovUpdateNote note;
        std::string text;
        std::string detail;
    } cases[] = {
        {"rolled back",
         {"2.1.0", {{"bin/ovanta2", noMd5}}, "die neue Version von Ovanta ließ sich nicht starten",
          ovUpdateFilesAfter::Restored, "/opt/Büro/bin/ovanta2; posix_spawn() (8; Exec format error)"},
         "Die Aktualisierung wurde nicht installiert: die neue Version von Ovanta ließ sich nicht starten. Die "
         "bisherige Version von Ovanta wurde wiederhergestellt.",
         "/opt/Büro/bin/ovanta2; posix_spawn() (8; Exec format error)"},
        {"not installed",
         {"", {}, "die Aktualisierungsdatei konnte nicht heruntergeladen werden", ovUpdateFilesAfter::Unchanged,
          "http://127.0.0.1:9/.index.xml; Couldn't connect to server"},
         "Die Aktualisierung wurde nicht installiert: die Aktualisierungsdatei konnte nicht heruntergeladen werden. "
         "Die Dateien von Ovanta wurden nicht verändert.",
         "http://127.0.0.1:9/.index.xml; Couldn't connect to server"},
        {"updater never got to write", {}, "Die Aktualisierung wurde nicht installiert: das "
                                           "Aktualisierungsprogramm konnte sie nicht ausführen. Die Dateien von "
                                           "Ovanta wurden nicht verändert.",
         ""},
        {"installed", {"2.1.0", {{"bin/gone_now", ""}}, "", std::nullopt, ""},
         "Die Aktualisierung wurde installiert: Ovanta hat jetzt die Version 2.1.0.", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        kel_el_estack *st = kel_err_new();
        ASSERT_EQ(ov_updateNoteWrite(ov().datHome(), c.note, st), 0);
        kel_err_free(st);
        const std::string note = ov_updateNotePath(ov().datHome());
        EXPECT_EQ(std::filesystem::status(note).permissions() & std::filesystem::perms::mask,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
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
            const size_t apart = shown.find("<hr>");
            EXPECT_NE(shown.find("<p>" + QString::fromStdString(c.text).toHtmlEscaped().toStdString() + "</p>"),
                      std::string::npos)
                << shown;
            EXPECT_EQ(apart != std::string::npos, !c.detail.empty()) << shown;
            if (!c.detail.empty()) {
                EXPECT_NE(shown.find(c.detail, apart), std::string::npos) << shown;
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
        size_t installed; // of the two files, before the end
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
            for (const auto &e : entries)
                ASSERT_EQ(install.plan(*e, st.st), 0) << st.text();
            ASSERT_EQ(install.begin(st.st), 0) << st.text();
            for (size_t i = 0; i < c.installed; ++i) {
                ov_test::writeAll(install.fileOf(*entries[i])->downloads.back(), "new");
                ASSERT_EQ(install.install(*entries[i], st.st), 0) << st.text();
            }
            if (c.commit) {
                ASSERT_EQ(install.commit(st.st), 0) << st.text();
            }
        }
        const bool recorded = std::filesystem::exists(dat + "/" + OV_UPDATE_RECORD_NAME);
        {
            ov_test::RecordDialogs boxes;
            EXPECT_EQ(kelq_ovNeighbours().ovUpdateCleanup(ov()), 0);
            EXPECT_TRUE(boxes.seen.empty()) << boxes.seen[0].text;
            EXPECT_EQ(std::filesystem::exists(dat + "/" + OV_UPDATE_RECORD_NAME), recorded);
        }
        for (int start = 0; start < 2; ++start) {
            SCOPED_TRACE(start);
            ov_test::RecordDialogs boxes;
            ov_cleanUpKilledRuns(ov().ovHome(), dat)();
            if (start > 0 || c.text.empty()) {
                EXPECT_TRUE(boxes.seen.empty()) << boxes.seen[0].text;
                continue;
            }
            ASSERT_EQ(boxes.seen.size(), 1u);
            EXPECT_EQ(boxes.seen[0].text,
                      "<qt><p>" + QString::fromStdString(c.text).toHtmlEscaped().toStdString() + "</p></qt>");
        }
        EXPECT_EQ(ov_test::slurp(dat + "/etc/Konten_SK03.xml"), c.installed > 0 ? "new" : "old Konten_SK03.xml");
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
            if (full)
                fault.emplace("write");
            u->on_complete();
            return QDialog::Accepted;
        });
        w->code = 1;
        QMetaObject::invokeMethod(&ov(), "on_ov_update");
        fault.reset();
        if (full) {
            EXPECT_TRUE(launched.empty());
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_NE(boxes[0].find("Das Aktualisierungsprogramm wurde nicht gestartet"), std::string::npos);
            EXPECT_FALSE(std::filesystem::exists(ov_updateNotePath(ov().datHome())));
            EXPECT_EQ(w->code, 1); // the program goes on
            continue;
        }
        ASSERT_EQ(launched.size(), 1u);
        EXPECT_TRUE(boxes.empty());
        const std::optional<ovUpdateNote> note = ov_updateNoteRead(tmp.path());
        ASSERT_TRUE(note);
        EXPECT_TRUE(note->targets.empty());
        EXPECT_TRUE(note->reason.empty());
        std::filesystem::remove(ov_updateNotePath(tmp.path()));
        w.reset();
    }
}

TEST_F(UpdateStart, TheMenuDuringTheSilentCheckShowsThatCheckInsteadOfAStartingSecond)
{
    publish(false);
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
    QMetaObject::invokeMethod(&ov(), "on_ov_update");
    EXPECT_EQ(states, (std::vector<int>{kelqOVUpdate::StatusDownloadIndex, kelqOVUpdate::StatusUpdatesFound}));
    EXPECT_EQ(requestsWhenShown, 1u);
    // No second dialog from the silent check: it turned interactive.
    QTest::qWait(100);
    EXPECT_EQ(states.size(), 2u);
    EXPECT_EQ(indexRequests(), 1u);
}

} // namespace
