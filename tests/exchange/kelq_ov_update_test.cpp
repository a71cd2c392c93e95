// The update dialog against the fake data centre's update directory: the
// check, the summary, the installation and every way it refuses or fails,
// and what each state shows.
#include "base/kel_system.h"
#include "base/kel_update_record.h"
#include "datafiles/ov_update.h"
#include "exchange/kelq_ov_update.h"
#include "exchange/kelq_ov_update_testutil.h"
#include "exchange/ov_update_check.h"
#include "support/estack.h"
#include "support/io_fault.h"
#include "support/tree_snapshot.h"
#include "ui/kelq_check_box.h"
#include "ui/kelq_fit.h"
#include "ui/kelq_icons.h"
#include "ui/kelq_label.h"
#include "ui/kelq_push_button.h"
#include "ui/kelq_text_edit.h"

#include <QElapsedTimer>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using ov_test::UpdateSite;
using ov_test::writeAll;

std::string resultText(const kelqOVUpdate &d)
{
    return d.resultLabel()->text().toStdString();
}

TEST(UpdateCheck, ProgramEntriesFollowTheIndexVersionNumberByNumber)
{
    const struct {
        const char *version;
        bool considered;
    } cases[] = {{"2.0.88", false}, {"2.0.9", false}, {"", false}, {"2.0.89", true}, {"2.1.0", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version);
        UpdateSite s;
        writeAll(s.prog + "/bin/ovanta2", "old program");
        s.index(c.version, {s.publish("bin/ovanta2", "new program")});
        kelqOVUpdate d(true);
        s.params(d);
        UpdateSite::check(d);
        if (c.considered) {
            EXPECT_EQ(d.status(), kelqOVUpdate::StatusUpdaterNeeded);
        } else {
            EXPECT_EQ(d.status(), kelqOVUpdate::StatusResult);
            EXPECT_EQ(resultText(d),
                      "Es liegen keine Aktualisierungen vor. Sie verwenden die aktuelle Version von Ovanta.");
        }
    }
}

TEST(UpdateCheck, ChangedChartIsUnpackedCheckedAndInstalledKeepingTheOldOne)
{
    UpdateSite s;
    writeAll(s.dat + "/etc/Konten_SK03.xml", "old chart");
    ::chmod((s.dat + "/etc/Konten_SK03.xml").c_str(), 0640);
    writeAll(s.dat + "/etc/famt.xml", "same");
    ov_test::UpdEntry same = s.publish("data/etc/famt.xml", "same");
    ov_test::UpdEntry gone = s.publish("data/etc/gone.xml", "x");
    gone.del = true; // its file does not exist: nothing to remove
    s.index("2.0.88", {s.publish("data/etc/Konten_SK03.xml.gz", "new chart"), same,
                       s.publish("data/etc/neu/Konten_SK04.xml.gz", "SK04"), gone,
                       s.publish("bin/ovanta2", "program of the same version")});
    kelqOVUpdate d(true);
    s.params(d);
    UpdateSite::check(d);
    ASSERT_EQ(d.status(), kelqOVUpdate::StatusUpdatesFound) << resultText(d);
    EXPECT_EQ(d.textView()->toHtml().contains(QStringLiteral("SK03 Kontenplan")), true);
    EXPECT_EQ(ov_updateSummary(*d.index()).html,
              "<qt><p>Es steht eine neue Version von Ovanta zur Verfügung.</p><p>Vorhandene Aktualisierungen:<ul>"
              "<li>SK03 Kontenplan</li><li>SK04 Kontenplan</li><ul/></p>"
              "<p>Nach dem Drücken der Start-Taste werden die Aktualisierungen geladen.<p></qt>");
    EXPECT_FALSE(fs::exists(s.dat + "/tmp/.index.xml"));

    UpdateSite::install(d);
    EXPECT_EQ(resultText(d), "Die Aktualisierung wurde erfolgreich durchgeführt.");
    EXPECT_EQ(d.errorStack()->n, 0);
    EXPECT_EQ(ov_test::slurp(s.dat + "/etc/Konten_SK03.xml"), "new chart");
    EXPECT_EQ(ov_test::slurp(s.dat + "/etc/Konten_SK03.xml.dlbk"), "old chart");
    // The compressed download goes once it is unpacked.
    EXPECT_FALSE(fs::exists(s.dat + "/etc/Konten_SK03.xml.dlgz"));
    EXPECT_FALSE(fs::exists(s.dat + "/etc/Konten_SK03.xml.dl"));
    // Files of the data directory are the user's alone, as every file the
    // program writes there: a replaced one too.
    EXPECT_EQ(fs::status(s.dat + "/etc/Konten_SK03.xml").permissions() & fs::perms::mask,
              static_cast<fs::perms>(0600));
    // A file that was missing: installed, nothing kept, in a folder made
    // for the user alone.
    EXPECT_EQ(ov_test::slurp(s.dat + "/etc/neu/Konten_SK04.xml"), "SK04");
    EXPECT_FALSE(fs::exists(s.dat + "/etc/neu/Konten_SK04.xml.dlbk"));
    EXPECT_EQ(fs::status(s.dat + "/etc/neu/Konten_SK04.xml").permissions() & fs::perms::mask,
              static_cast<fs::perms>(0600));
    EXPECT_EQ(fs::status(s.dat + "/etc/neu").permissions() & fs::perms::mask, static_cast<fs::perms>(0700));
    // The index and the two changed files; nothing else was fetched.
    EXPECT_EQ(s.dc.requestCount(), 3u);
}

// Documents installed into the data directory are the user's alone, in
// folders made for the user alone, as every other file there; the program's
// own files keep the modes others need.
TEST(UpdateCheck, InstalledFilesGetTheModesOfTheirDirectory)
{
    UpdateSite s;
    ov_test::UpdEntry updater = s.publish("bin/ov_update", "new updater");
    updater.exe = true;
    s.index("2.1.0", {s.publish("data/doc/neu/Hilfe.pdf", "%PDF help"), updater});
    kelqOVUpdate d(true);
    s.params(d);
    UpdateSite::check(d);
    UpdateSite::install(d);
    ASSERT_EQ(resultText(d), "Die Aktualisierung wurde erfolgreich durchgeführt.")
        << kel_err_format(d.errorStack(), "\n").value_or("");
    const struct {
        std::string path;
        unsigned mode;
    } cases[] = {{s.dat + "/doc", 0700}, {s.dat + "/doc/neu", 0700}, {s.dat + "/doc/neu/Hilfe.pdf", 0600},
                 {s.prog + "/bin", 0755}, {s.prog + "/bin/ov_update", 0755}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(fs::status(c.path).permissions() & fs::perms::mask, static_cast<fs::perms>(c.mode));
    }
}

// The index is ISO-8859-1, and so are the names the data centre serves its
// files by: a document "Übersicht 2015.pdf" is asked for as %DC…%20….
TEST(UpdateCheck, AsksForFileNamesInTheIndexsEncoding)
{
    UpdateSite s;
    s.index("2.0.88", {s.publish("data/doc/Übersicht 2015.pdf", "doc")});
    kelqOVUpdate d(true);
    s.params(d);
    UpdateSite::check(d);
    UpdateSite::install(d);
    EXPECT_EQ(resultText(d), "Die Aktualisierung wurde erfolgreich durchgeführt.")
        << kel_err_format(d.errorStack(), "\n").value_or("");
    EXPECT_EQ(ov_test::slurp(s.dat + "/doc/Übersicht 2015.pdf"), "doc");
    const auto requests = s.dc.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].target, "/tz/update/ov2/linux/data/doc/%DCbersicht%202015.pdf");
}

TEST(UpdateCheck, WhatTheCheckFindsDecidesTheNextState)
{
    struct Case {
        const char *name;
        bool program, data, removal;
        int status;
        const char *result; // state 3 only
    };
    const Case cases[] = {
        {"only removals", false, false, true, kelqOVUpdate::StatusResult,
         "Es liegen keine Aktualisierungen vor. Sie verwenden die aktuelle Version von Ovanta."},
        {"only program files", true, false, false, kelqOVUpdate::StatusUpdaterNeeded, ""},
        {"program and data files", true, true, true, kelqOVUpdate::StatusUpdatesFound, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UpdateSite s;
        std::vector<ov_test::UpdEntry> list;
        writeAll(s.prog + "/bin/old.so", "old");
        writeAll(s.prog + "/bin/ovanta2", "program 1");
        ::chmod((s.prog + "/bin/ovanta2").c_str(), 0755);
        if (c.removal)
            list.push_back({"bin/old.so", "", "", true});
        if (c.program)
            list.push_back(s.publish("bin/ovanta2", "program 2"));
        if (c.data)
            list.push_back(s.publish("data/etc/Konten_KEL.xml.gz", "chart"));
        s.index("2.1.0", list);
        kelqOVUpdate d(true);
        s.params(d);
        UpdateSite::check(d);
        ASSERT_EQ(d.status(), c.status) << resultText(d);
        if (c.status == kelqOVUpdate::StatusResult) {
            EXPECT_EQ(resultText(d), c.result);
        }
        if (c.status == kelqOVUpdate::StatusUpdatesFound) {
            UpdateSite::install(d);
            // The data file installed; the program and the removal wait for
            // the updater.
            EXPECT_EQ(d.status(), kelqOVUpdate::StatusUpdaterNeeded);
            EXPECT_EQ(ov_test::slurp(s.dat + "/etc/Konten_KEL.xml"), "chart");
            EXPECT_EQ(ov_test::slurp(s.prog + "/bin/ovanta2"), "program 1");
            EXPECT_TRUE(fs::exists(s.prog + "/bin/old.so"));
        }
        if (d.status() == kelqOVUpdate::StatusUpdaterNeeded) {
            EXPECT_EQ(d.completeButton()->text().toStdString(), "Aktualisierung &starten");
            d.on_complete();
            EXPECT_TRUE(d.needsUpdater());
            EXPECT_EQ(d.result(), QDialog::Accepted);
        }
    }
}

TEST(UpdateCheck, AnUpperCaseDigestMarksTheFileEveryTime)
{
    UpdateSite s;
    writeAll(s.dat + "/etc/Konten_GMBH.xml", "chart");
    ov_test::UpdEntry e = s.publish("data/etc/Konten_GMBH.xml", "chart");
    for (char &ch : e.md5)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    s.index("2.0.88", {e});
    kelqOVUpdate d(true);
    s.params(d);
    UpdateSite::check(d);
    EXPECT_EQ(d.status(), kelqOVUpdate::StatusUpdatesFound);
}

// A download that is not what the index promised never replaces a file.
TEST(UpdateRefusal, DownloadsThatDifferFromTheIndexLeaveTheInstalledFile)
{
    struct Case {
        const char *name;
        std::function<void(UpdateSite &, ov_test::UpdEntry &)> spoil;
        const char *result;
    };
    const Case cases[] = {
        {"other bytes, same size",
         [](UpdateSite &s, ov_test::UpdEntry &e) {
             e = s.publish(e.fname, "new chart");
             s.publish(e.fname, "new chaRt");
         },
         "Fehler beim Laden der Aktualisierungen: Die Größe oder Prüfsumme der heruntergeladenen Datei stimmt nicht."},
        {"cut gzip",
         [](UpdateSite &s, ov_test::UpdEntry &) {
             const std::string f = s.site + "/data/etc/Konten_SK03.xml.gz";
             const std::string gz = ov_test::slurp(f);
             writeAll(f, gz.substr(0, gz.size() / 2));
         },
         "Fehler beim Auspacken der Aktualisierung."},
        {"wrong size", [](UpdateSite &, ov_test::UpdEntry &e) { e.size = "10"; },
         "Fehler beim Laden der Aktualisierungen: Die Größe oder Prüfsumme der heruntergeladenen Datei stimmt nicht."},
        {"file missing on the server",
         [](UpdateSite &s, ov_test::UpdEntry &) { fs::remove(s.site + "/data/etc/Konten_SK03.xml.gz"); },
         "Fehler beim Laden der Aktualisierungen: Das Rechenzentrum hat keine gültige Antwort gegeben."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UpdateSite s;
        writeAll(s.dat + "/etc/Konten_SK03.xml", "old chart");
        ov_test::UpdEntry e = s.publish("data/etc/Konten_SK03.xml.gz", std::string(4000, 'n'));
        c.spoil(s, e);
        s.index("2.0.88", {e});
        kelqOVUpdate d(true);
        s.params(d);
        UpdateSite::check(d);
        UpdateSite::install(d);
        EXPECT_EQ(resultText(d), c.result);
        EXPECT_EQ(ov_test::slurp(s.dat + "/etc/Konten_SK03.xml"), "old chart");
        EXPECT_FALSE(fs::exists(s.dat + "/etc/Konten_SK03.xml.dl"));
        EXPECT_FALSE(fs::exists(s.dat + "/etc/Konten_SK03.xml.dlbk"));
        EXPECT_TRUE(d.detailsButton()->isVisible() || !d.detailsButton()->isHidden());
    }
}

// Names that leave their directory, or that name in the data directory
// what the update never writes there (the keyring, a period's journal).
TEST(UpdateRefusal, NamesOutsideWhatTheUpdateWritesFailTheCheckAndWriteNothing)
{
    for (const char *fname : {"data/../../x", "/etc/x", "bin\\x", "data/a/../../b", "data/etc/c:x",
                              "data/etc/user/keyring.xml", "data/spool/004711/20150100/buchungen.xml.gz"}) {
        SCOPED_TRACE(fname);
        UpdateSite s;
        s.index("2.1.0", {s.publish("data/etc/Konten_SK03.xml", "chart"), {fname, "5", "0123456789abcdef0123456789abcdef"}});
        const auto before = ov_test::tree_snapshot(s.tmp.path());
        kelqOVUpdate d(true);
        s.params(d);
        UpdateSite::check(d);
        EXPECT_EQ(resultText(d),
                  "Fehler beim Prüfen der Aktualisierung: Das Rechenzentrum hat keine gültige Antwort gegeben.");
        EXPECT_EQ(ov_test::tree_snapshot(s.tmp.path()), before);
        const std::optional<std::string> why = kel_err_format(d.errorStack(), "\n");
        EXPECT_NE(why.value_or("").find("; invalid file name"), std::string::npos) << why.value_or("");
    }
}

// An index the data centre answers with a page of its failure, cut off,
// unreadable or empty, and a file here the check cannot read: each says
// what failed and why in one sentence; the stack stays for "Details".
TEST(UpdateRefusal, AFailedCheckSaysWhy)
{
    const std::string download = "Fehler beim Download der Aktualisierungsdatei: ";
    const std::string check = "Fehler beim Prüfen der Aktualisierung: ";
    const std::string invalid = "Das Rechenzentrum hat keine gültige Antwort gegeben.";
    struct Case {
        const char *what;
        std::optional<ov_test::FakeFault> fault;
        bool unreadableHere;
        std::string result;
    } const cases[] = {
        {"500 page", ov_test::FakeFault{std::string("<html>Fehler</html>\n"), 500}, false, download + invalid},
        {"404 of a good index", ov_test::FakeFault{std::nullopt, 404}, false, download + invalid},
        {"cut", ov_test::FakeFault{std::nullopt, 200, 0, true}, false,
         download + "Die Verbindung wurde unterbrochen."},
        {"malformed", ov_test::FakeFault{std::string("<?xml version=\"1.0\"?>\n<KEL_XML2_MAIN><VERSION>")}, false,
         check + invalid},
        {"empty", ov_test::FakeFault{std::string()}, false, check + invalid},
        {"a file here unreadable", std::nullopt, true, check + "Eine Datei von Ovanta kann nicht gelesen werden."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UpdateSite s;
        s.index("2.0.88", {s.publish("data/etc/Konten_SK03.xml", "chart")});
        if (c.unreadableHere)
            fs::create_directories(s.dat + "/etc/Konten_SK03.xml");
        if (c.fault)
            s.dc.setFault("", *c.fault);
        kelqOVUpdate d(true);
        s.params(d);
        UpdateSite::check(d);
        EXPECT_EQ(resultText(d), c.result);
        EXPECT_NE(d.errorStack()->n, 0);
        EXPECT_FALSE(d.detailsButton()->isHidden());
    }
}

// A file download the data centre answers with a page of its failure, with
// nothing, or not at all once the check is done: the sentence says why, the
// stack keeps the answer for "Details", and the installed file stays.
TEST(UpdateRefusal, AFailedFileDownloadSaysWhy)
{
    const std::string loading = "Fehler beim Laden der Aktualisierungen: ";
    struct Case {
        const char *what;
        std::optional<ov_test::FakeFault> fault; // none: the data centre has stopped
        std::string result;
        const char *detail;
    } const cases[] = {
        {"500 page", ov_test::FakeFault{std::string("<html>Fehler</html>\n"), 500},
         loading + "Das Rechenzentrum hat keine gültige Antwort gegeben.", "HTTP status 500"},
        {"503 over the file", ov_test::FakeFault{std::nullopt, 503},
         loading + "Das Rechenzentrum hat keine gültige Antwort gegeben.", "HTTP status 503"},
        {"empty answer", ov_test::FakeFault{std::string()},
         loading + "Die Größe oder Prüfsumme der heruntergeladenen Datei stimmt nicht.", "size or MD5 differ"},
        {"cut", ov_test::FakeFault{std::nullopt, 200, 0, true}, loading + "Die Verbindung wurde unterbrochen.",
         "curl error "},
        {"stopped after the check", std::nullopt, loading + "Das Rechenzentrum war nicht erreichbar.", "curl error "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UpdateSite s;
        writeAll(s.dat + "/etc/Konten_SK03.xml", "old chart");
        s.index("2.0.88", {s.publish("data/etc/Konten_SK03.xml", "new chart")});
        kelqOVUpdate d(true);
        s.params(d);
        // The data centre fails the files from the start; its index still
        // answers, so the check finds the update as it would.
        if (c.fault)
            s.dc.setFault(ov_test::kFakeUpdateFileType, *c.fault);
        UpdateSite::check(d);
        ASSERT_EQ(d.status(), kelqOVUpdate::StatusUpdatesFound) << resultText(d);
        if (!c.fault)
            s.dc.stop();
        UpdateSite::install(d);
        EXPECT_EQ(resultText(d), c.result);
        const std::string why = kel_err_format(d.errorStack(), "\n").value_or("");
        EXPECT_NE(why.find(c.detail), std::string::npos) << why;
        EXPECT_FALSE(d.detailsButton()->isHidden());
        EXPECT_EQ(ov_test::slurp(s.dat + "/etc/Konten_SK03.xml"), "old chart");
        EXPECT_FALSE(fs::exists(s.dat + "/etc/Konten_SK03.xml.dl"));
    }
}

// An installation that stops at its second file keeps the first in place,
// and its result names it: the user is never left to think that nothing
// changed.
TEST(UpdateRefusal, AnInstallationThatStopsHalfWayNamesWhatItInstalled)
{
    UpdateSite s;
    writeAll(s.dat + "/etc/Konten_SK03.xml", "old chart");
    s.index("2.0.88", {s.publish("data/etc/Konten_SK03.xml", "new chart"),
                       s.publish("data/doc/Übersicht 2026.pdf", std::string(20000, 'p'))});
    kelqOVUpdate d(true);
    s.params(d);
    s.dc.setFault(ov_test::kFakeUpdateFileType, ov_test::FakeFault{std::nullopt, 200, 0, true, false, std::nullopt, 1});
    UpdateSite::check(d);
    ASSERT_EQ(d.status(), kelqOVUpdate::StatusUpdatesFound) << resultText(d);
    UpdateSite::install(d);
    EXPECT_EQ(resultText(d), "Fehler beim Laden der Aktualisierungen: Die Verbindung wurde unterbrochen. Installiert "
                             "wurde bereits: SK03 Kontenplan.");
    EXPECT_EQ(d.installedNames(), std::vector<std::string>{"SK03 Kontenplan"});
    EXPECT_EQ(ov_test::slurp(s.dat + "/etc/Konten_SK03.xml"), "new chart");
    EXPECT_FALSE(fs::exists(s.dat + "/doc/Übersicht 2026.pdf"));
}

TEST(UpdateRefusal, AnUnreachableServerFailsTheCheckAndTellsASilentCaller)
{
    UpdateSite s;
    const std::string down = "http://127.0.0.1:" + std::to_string(ov_test::fakeClosedPort()) + "/tz/update/ov2/linux";
    for (bool silent : {false, true}) {
        kelqOVUpdate d(true);
        QSignalSpy errors(&d, &kelqOVUpdate::error);
        s.params(d, silent, 10000, down);
        UpdateSite::check(d);
        EXPECT_EQ(resultText(d), "Fehler beim Download der Aktualisierungsdatei: Das Rechenzentrum war nicht erreichbar.");
        EXPECT_EQ(errors.count(), silent ? 1 : 0);
    }
    kelqOVUpdate d(true);
    EXPECT_EQ(d.start(), 1);
    EXPECT_EQ(d.errorStack()->n, 1);
}

// An update directory with one new chart and a shown dialog for it.
struct ChartUpdate {
    UpdateSite s;
    kelqOVUpdate d{true};
    explicit ChartUpdate(int timeoutMs = 30000)
    {
        writeAll(s.dat + "/etc/Konten_SK03.xml", "old chart");
        s.index("2.0.88", {s.publish("data/etc/Konten_SK03.xml.gz", "new chart")});
        s.params(d, false, timeoutMs);
        d.show();
    }
    // Starts the check against a data centre that does not answer.
    void stallIndex()
    {
        s.dc.setFault("", ov_test::FakeFault{std::nullopt, 200, -1});
        ASSERT_EQ(d.start(), 0);
        ASSERT_TRUE(s.dc.waitForRequests(1, 10000));
    }
};

// "Abbrechen" while the data centre does not answer, during the index and
// during a file: the request ends at once, not at its 30-second time-out;
// the window shows the cancel within a second and no download stays.
TEST(UpdateRefusal, CancelEndsAStalledRequestAtOnce)
{
    const struct {
        const char *when;
        bool index;
        const char *result;
    } cases[] = {{"index", true, "Die Aktualisierung wurde abgebrochen."},
                 {"file", false, "Aktualisierung abgebrochen."}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.when);
        ChartUpdate u;
        UpdateSite &s = u.s;
        kelqOVUpdate &d = u.d;
        if (c.index) {
            u.stallIndex();
        } else {
            UpdateSite::check(d);
            ASSERT_EQ(d.status(), kelqOVUpdate::StatusUpdatesFound);
            s.dc.setFault("", ov_test::FakeFault{std::nullopt, 200, -1});
            d.on_complete();
        }
        const int running = d.status();
        ASSERT_TRUE(s.dc.waitForRequests(c.index ? 1 : 2, 10000));
        // The running request's line, in the program's words.
        kelQLabel *line = c.index ? d.indexLabel() : d.fileStatusLabel();
        const std::string url = s.url() + (c.index ? "/.index.xml" : "/data/etc/Konten_SK03.xml.gz");
        EXPECT_TRUE(QTest::qWaitFor([&] { return !line->toolTip().isEmpty(); }, 5000));
        EXPECT_EQ(line->toolTip().toStdString(), "Übertragung mit " + url + " läuft...");
        EXPECT_TRUE(line->text().startsWith(QStringLiteral("Übertragung mit "))) << line->text().toStdString();
        // Closing by the frame does nothing while a request runs.
        d.close();
        EXPECT_TRUE(d.isVisible());
        QElapsedTimer took;
        took.start();
        d.cancelButton()->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return d.status() != running; }, 1000)) << took.elapsed() << " ms";
        EXPECT_EQ(resultText(d), c.result);
        EXPECT_EQ(ov_test::slurp(s.dat + "/etc/Konten_SK03.xml"), "old chart");
        EXPECT_FALSE(fs::exists(s.dat + "/etc/Konten_SK03.xml.dlgz"));
        EXPECT_FALSE(fs::exists(s.dat + "/etc/Konten_SK03.xml.dl"));
        EXPECT_FALSE(fs::exists(s.dat + "/tmp/.index.xml"));
        // The user's own cancel is no fault with details.
        EXPECT_FALSE(d.detailsButton()->isVisible());
        d.close();
        EXPECT_FALSE(d.isVisible());
        EXPECT_TRUE(s.dc.waitIdle(5000));
    }
}

// What the user chose to stop is no failure: the result shows the
// information sign, never the red error sign of a failed check.
TEST(UpdateRefusal, TheUsersCancelShowsNoErrorSign)
{
    const struct {
        const char *when;
        bool offerPage; // else during the index download
        bool fails;     // the server fails instead
    } cases[] = {{"offer page", true, false}, {"index download", false, false}, {"server fails", false, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.when);
        ChartUpdate u(c.fails ? 1500 : 30000);
        UpdateSite &s = u.s;
        kelqOVUpdate &d = u.d;
        if (c.offerPage) {
            UpdateSite::check(d);
            ASSERT_EQ(d.status(), kelqOVUpdate::StatusUpdatesFound);
        } else {
            u.stallIndex();
        }
        if (c.fails)
            ASSERT_TRUE(QTest::qWaitFor([&] { return d.status() != kelqOVUpdate::StatusDownloadIndex; }, 30000));
        else
            d.cancelButton()->click();
        ASSERT_EQ(d.status(), kelqOVUpdate::StatusResult);
        if (!c.fails) {
            EXPECT_EQ(resultText(d), "Die Aktualisierung wurde abgebrochen.");
        }
        const bool infoSign = d.iconLabel()->pixmap().toImage() == kelq_infoPixmap().toImage();
        EXPECT_EQ(infoSign, !c.fails);
        s.dc.clearFaults();
        EXPECT_TRUE(s.dc.waitIdle(5000));
    }
}

// Escape leaves the window as its close button does; while a request runs
// it is "Abbrechen".
TEST(UpdateRefusal, EscapeClosesTheWindowOrCancelsTheRequest)
{
    const struct {
        const char *when;
        int state;
        bool staysOpen;
    } cases[] = {{"offer page", kelqOVUpdate::StatusUpdatesFound, false},
                 {"result page", kelqOVUpdate::StatusResult, false},
                 {"index download", kelqOVUpdate::StatusDownloadIndex, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.when);
        ChartUpdate u;
        UpdateSite &s = u.s;
        kelqOVUpdate &d = u.d;
        if (c.state == kelqOVUpdate::StatusDownloadIndex) {
            u.stallIndex();
        } else {
            UpdateSite::check(d);
            if (c.state == kelqOVUpdate::StatusResult)
                d.cancelButton()->click();
        }
        ASSERT_EQ(d.status(), c.state);
        QTest::keyClick(&d, Qt::Key_Escape);
        EXPECT_EQ(d.isVisible(), c.staysOpen);
        if (c.staysOpen) {
            EXPECT_EQ(d.status(), kelqOVUpdate::StatusResult);
            EXPECT_EQ(resultText(d), "Die Aktualisierung wurde abgebrochen.");
            // A second Escape closes the result.
            QTest::keyClick(&d, Qt::Key_Escape);
            EXPECT_FALSE(d.isVisible());
        }
        s.dc.clearFaults();
        EXPECT_TRUE(s.dc.waitIdle(5000));
    }
}

// The new file goes in through the write path of every file: synced, then
// one rename over the old one, whose ".dlbk" is a second name made before.
// A step that fails leaves the old file in place and nothing of the attempt.
// (The first three of each step are the writes of the installation's record:
// its names, what it made, the new and kept files' proofs. A failure in the
// second takes back what was made at once.)
TEST(UpdateRefusal, AFailingStepOfTheInstallLeavesTheOldFile)
{
    for (const auto &[step, nth] : {std::pair{"fsync", 4}, std::pair{"rename", 4}, std::pair{"rename", 2}}) {
        SCOPED_TRACE(std::string(step) + " " + std::to_string(nth));
        UpdateSite s;
        writeAll(s.dat + "/etc/Konten_SK03.xml", "old chart");
        s.index("2.0.88", {s.publish("data/etc/Konten_SK03.xml", "new chart")});
        kelqOVUpdate d(true);
        s.params(d);
        UpdateSite::check(d);
        {
            ov_test::IoFault fault(step, nth);
            UpdateSite::install(d);
        }
        EXPECT_EQ(resultText(d), "Fehler beim Installieren der Aktualisierung.");
        EXPECT_EQ(ov_test::slurp(s.dat + "/etc/Konten_SK03.xml"), "old chart");
        EXPECT_FALSE(fs::exists(s.dat + "/etc/Konten_SK03.xml.dlbk"));
        EXPECT_FALSE(fs::exists(s.dat + "/etc/Konten_SK03.xml.dl"));
    }
}

// However the dialog's own install ends, the dialog says it: the next start
// finishes what it installed and has nothing more to tell. A complete one
// is recorded so; a failed one is settled at once, what it installed kept.
TEST(UpdateRefusal, TheDialogsOwnEndIsNotToldAgainAtTheNextStart)
{
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the second file is missing on the server" : "complete");
        UpdateSite s;
        writeAll(s.dat + "/etc/Konten_SK03.xml", "old chart");
        writeAll(s.dat + "/etc/Konten_SK04.xml", "old SK04");
        s.index("2.0.88", {s.publish("data/etc/Konten_SK03.xml", "new chart"),
                           s.publish("data/etc/Konten_SK04.xml", "new SK04")});
        if (fails)
            fs::remove(s.site + "/data/etc/Konten_SK04.xml");
        kelqOVUpdate d(true);
        s.params(d);
        UpdateSite::check(d);
        UpdateSite::install(d);
        EXPECT_EQ(resultText(d), fails ? "Fehler beim Laden der Aktualisierungen: Das Rechenzentrum hat keine "
                                         "gültige Antwort gegeben. Installiert wurde bereits: SK03 Kontenplan."
                                       : "Die Aktualisierung wurde erfolgreich durchgeführt.");
        EXPECT_EQ(ov_test::slurp(s.dat + "/etc/Konten_SK03.xml"), "new chart");
        EXPECT_EQ(ov_test::slurp(s.dat + "/etc/Konten_SK04.xml"), fails ? "old SK04" : "new SK04");
        ovUpdateRecord r;
        ov_test::Stack st;
        EXPECT_EQ(ov_updateRecordRead(s.dat, ovUpdateHome::data, &r, st.st), fails ? 2 : 0) << st.text();
        EXPECT_EQ(r.installed, !fails);

        ovUpdateSettled settled;
        for (const auto &[home, side] : {std::pair{s.dat, ovUpdateHome::data}, std::pair{s.prog, ovUpdateHome::program}})
            EXPECT_EQ(ov_updateRecover(home, side, st.st, nullptr, &settled), 0) << st.text();
        EXPECT_EQ(ov_updateSettledText(settled), "");
        EXPECT_EQ(ov_test::slurp(s.dat + "/etc/Konten_SK03.xml"), "new chart");
        EXPECT_FALSE(fs::exists(s.dat + "/etc/Konten_SK03.xml.dlbk"));
    }
}

// Program code only over TLS the system trusts: a certificate nobody vouches
// for fails the check; the test's own authority makes it pass.
TEST(UpdateRefusal, TheServerCertificateIsVerified)
{
    ov_test::TempDir certs;
    const auto cert = ov_test::makeSelfSignedCert(certs.path());
    ASSERT_TRUE(cert);
    ov_test::FakeDataCentreOptions o;
    o.certFile = cert->first;
    o.keyFile = cert->second;
    UpdateSite s(o);
    writeAll(s.dat + "/etc/Konten_SK03.xml", "old chart");
    s.index("2.0.88", {s.publish("data/etc/Konten_SK03.xml.gz", "new chart")});
    ASSERT_EQ(s.url().rfind("https://", 0), 0u);
    {
        kelqOVUpdate d(true);
        s.params(d);
        UpdateSite::check(d);
        EXPECT_EQ(resultText(d), "Fehler beim Download der Aktualisierungsdatei: Das Rechenzentrum war nicht erreichbar.");
    }
    kelqOVUpdate d(true);
    s.params(d);
    d.setCaFile(cert->first);
    UpdateSite::check(d);
    UpdateSite::install(d);
    EXPECT_EQ(ov_test::slurp(s.dat + "/etc/Konten_SK03.xml"), "new chart");
}

// What each state shows, which buttons work, and where the separator and the
// buttons stand.
TEST(UpdateLayout, EachStateShowsItsWidgets)
{
    UpdateSite s;
    writeAll(s.dat + "/etc/Konten_SK03.xml", "old chart");
    s.index("2.0.88", {s.publish("data/etc/Konten_SK03.xml.gz", "new chart")});
    kelqOVUpdate d(true);
    s.params(d, false, 1500);
    d.show();
    auto shown = [&] {
        std::vector<std::string> names;
        for (QWidget *w : d.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (!w->isWindow() && w->isVisible() && w != d.separator() && w != d.cancelButton() &&
                w != d.completeButton())
                names.push_back(w->objectName().toStdString());
        std::sort(names.begin(), names.end());
        return names;
    };
    auto expectState = [&](int offset, std::vector<std::string> widgets, bool cancel, bool complete) {
        EXPECT_EQ(shown(), widgets);
        EXPECT_EQ(d.cancelButton()->isEnabled(), cancel);
        EXPECT_EQ(d.completeButton()->isEnabled(), complete);
        EXPECT_GE(d.separator()->y(), kelq_fitY(&d, 330 + offset));
        EXPECT_EQ(d.cancelButton()->y(), d.separator()->y() + kelq_fitY(&d, 15));
        EXPECT_EQ(d.completeButton()->y(), d.cancelButton()->y());
        EXPECT_EQ(d.height(), d.completeButton()->geometry().bottom() + 1 + kelq_fitY(&d, 10));
        for (QWidget *w : d.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (w->isVisible() && w != d.separator() && w != d.cancelButton() && w != d.completeButton()) {
                EXPECT_LT(w->geometry().bottom(), d.separator()->y()) << w->objectName().toStdString();
            }
    };
    s.dc.setFault("", ov_test::FakeFault{std::nullopt, 200, -1});
    ASSERT_EQ(d.start(), 0);
    expectState(-60, {"indexStatus", "overall", "text"}, true, false);
    EXPECT_EQ(d.separator()->y(), kelq_fitY(&d, 270));
    const int h2 = d.height();
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.status() != kelqOVUpdate::StatusDownloadIndex; }, 30000));
    s.dc.clearFaults();
    // The time-out ended the index request.
    expectState(-240, {"details", "icon", "result"}, false, true);
    EXPECT_EQ(d.completeButton()->text().toStdString(), "&Schließen");
    const int h3 = d.height();

    UpdateSite::check(d);
    ASSERT_EQ(d.status(), kelqOVUpdate::StatusUpdatesFound);
    expectState(-100, {"text"}, true, true);
    EXPECT_EQ(d.completeButton()->text().toStdString(), "Aktualisierung &starten");
    const int h4 = d.height();
    s.dc.setFault("", ov_test::FakeFault{std::nullopt, 200, -1});
    d.on_complete();
    expectState(0, {"file", "fileStatus", "fileStep", "indexStatus", "overall", "text"}, true, false);
    EXPECT_EQ(d.indexLabel()->text().toStdString(), "Gesamt");
    const int h5 = d.height();
    EXPECT_LT(h3, h4);
    EXPECT_LT(h4, h2);
    EXPECT_LT(h2, h5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.status() != kelqOVUpdate::StatusUpdating; }, 30000));
    s.dc.clearFaults();

    // A result without errors shows the documents box after documents came.
    writeAll(s.dat + "/doc/a.pdf", "old doc");
    s.index("2.0.88", {s.publish("data/doc/a.pdf", "new doc")});
    UpdateSite::check(d);
    UpdateSite::install(d);
    expectState(-240, {"docs", "icon", "result"}, false, true);
    EXPECT_TRUE(d.docsBox()->isChecked());
}

} // namespace
