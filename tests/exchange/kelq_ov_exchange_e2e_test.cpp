// The evaluation exchange against the fake data centre over real HTTP: the
// direct upload of a run, and the download, filing and confirmation of the
// list packs waiting for two companies; and a list pack named at the start.
#include "exchange/kelq_ov_exchange_testutil.h"

#include "app/kelq_ov_forms_testutil.h"
#include "app/kelq_ov_transfer.h"
#include "datafiles/ov_config.h"
#include "exchange/ft/kel_ft_request.h"
#include "exchange/kelq_ov_exchange_timing.h"
#include "exchange/kelq_ov_run.h"
#include "support/fake_datacentre.h"
#include "ui/kelq_combobox.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_msg.h"

#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using ov_test::FakeDataCentre;
using ov_test::RecordDialogs;
using ov_test::testBooking;

class Exchange : public ov_test::ExchangeTest {
protected:
    FakeDataCentre fake;
    std::string key, key2;

    void SetUp() override
    {
        ASSERT_TRUE(fake.ok()) << fake.error();
        kelq_ovExchangeTiming().requestTimeoutMs = 5000;
        key = company(1234, 2015, 1, 3);
        key2 = company(5678, 2015, 1, 3, "Zweite GmbH");
        kel_xml2_list<ov_xml_buchung> list;
        list.push_back(testBooking("01200", "S", "119.00"));
        list.push_back(testBooking("01200", "H", "119.00"));
        writeBookings(1234, 2015, 1, 3, std::move(list));
        const std::string url = fake.scriptUrl();
        data.config([url](ov_xml_config &c) { c.USRV = url; });
        open("001234", "20150103");
    }
    void TearDown() override { kelq_ovExchangeTiming() = kelqOVExchangeTiming(); }

    // A list pack waiting for the company, USERDATA with the period as given.
    void queuePack(int fkn, const std::string &k, const char *period)
    {
        std::string error;
        auto p = FakeDataCentre::makeListPack(fkn, period, true, k, period, &error);
        ASSERT_TRUE(p) << error;
        fake.queuePack(*p);
    }
    // The lists browser's openings, recorded instead of shown.
    std::vector<std::string> listen;
    void recordListen()
    {
        kelq_ovNeighbours().listen = [this](kelqOV &, int fkn, const char *zr, int seq) {
            listen.push_back(std::to_string(fkn) + "|" + zr + "|" + std::to_string(seq));
            return 0;
        };
    }

    ov_test::FormAnswers<kelqOVRun> directRun()
    {
        return ov_test::FormAnswers<kelqOVRun>([](kelqOVRun &f) {
            f.wayBox()->setCurrentIndex(2);
            f.emailField()->setFieldVal("fibu@example.org");
            f.runAccepted();
            return f.result();
        });
    }
};

TEST_F(Exchange, DirectUploadSendsThePackAndArmsTheCheckOnce)
{
    fake.setCompanyKey(1234, key);
    RecordDialogs boxes;
    auto run = directRun();
    kelq_ovNeighbours().onRun(ov());
    ASSERT_EQ(boxes.seen.size(), 2u) << boxes.seen.back().text << boxes.seen.back().stack;
    EXPECT_EQ(boxes.seen[0].text, "Datenübertragung erfolgreich abgeschlossen!");
    EXPECT_EQ(boxes.seen[1].text, "Die datei für die Vorläufige Auswertung im Rechenzentrum wurde erstellt und "
                                  "übertragen.<br>Sobald die Datei verarbeitet ist, werden Sie Informiert");
    const auto uploads = fake.uploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].type, "abr_raw");
    EXPECT_EQ(uploads[0].period, "01-03/2015");
    EXPECT_EQ(uploads[0].fkn, "001234");
    EXPECT_EQ(uploads[0].packName, "001234_01032015.ov2");
    EXPECT_EQ(uploads[0].email, "fibu@example.org");
    EXPECT_EQ(uploads[0].pack, ov_test::slurp(tmp.path() + "/mail/001234_2015_01-03.ov2"));
    const auto requests = fake.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].query.substr(0, 45), "type=abr_raw&email=fibu@example.org&fkn=00123");
    EXPECT_TRUE(ov().docState().waiting);
    QTimer *recheck = ov().findChild<QTimer *>(QStringLiteral("kelqOVDocRecheck"));
    ASSERT_NE(recheck, nullptr);
    EXPECT_TRUE(recheck->isActive());
    // The data centre made a list pack of the upload.
    EXPECT_EQ(fake.queue(1234).size(), 1u);
}

TEST_F(Exchange, RefusedUploadFailsTheRun)
{
    ov_test::FakeFault fault;
    fault.body = "error: kaputt\n";
    fake.setFault("abr_raw", fault);
    RecordDialogs boxes;
    auto run = directRun();
    kelq_ovNeighbours().onRun(ov());
    ASSERT_FALSE(boxes.seen.empty());
    EXPECT_NE(boxes.seen.back().stack.find("kelqDizoTransfer fails"), std::string::npos) << boxes.seen.back().stack;
    EXPECT_NE(boxes.seen.back().stack.find("onRunDirekt() fails"), std::string::npos);
    EXPECT_FALSE(ov().docState().waiting);
}

TEST_F(Exchange, DownloadFilesConfirmsAndShowsTheLastPack)
{
    queuePack(1234, key, "01-03/15");
    queuePack(1234, key, "04/15");
    queuePack(5678, key2, "01-03/15");
    recordListen();
    RecordDialogs boxes;
    ov().clearDocSel();
    ov().docDownload(true);
    ASSERT_EQ(boxes.seen.size(), 1u) << boxes.seen.back().text << boxes.seen.back().stack;
    EXPECT_EQ(boxes.seen[0].text, "Folgende Auswertungen wurden heruntergeladen:<br>"
                                  "FKN: 001234; Zeitraum: 01-03/2015<br>\n"
                                  "FKN: 001234; Zeitraum: 04/2015<br>\n"
                                  "FKN: 005678; Zeitraum: 01-03/2015<br>\n");
    EXPECT_EQ(listen, std::vector<std::string>{"5678|01-03/2015|1"});
    EXPECT_TRUE(fs::exists(tmp.path() + "/archiv/001234/20150103/0001/info.md5"));
    EXPECT_TRUE(fs::exists(tmp.path() + "/archiv/001234/20150400/0001/info.md5"));
    EXPECT_TRUE(fs::exists(tmp.path() + "/archiv/005678/20150103/0001/XGUV0112.pdf.ov2"));
    EXPECT_TRUE(fake.queue(1234).empty());
    EXPECT_TRUE(fake.queue(5678).empty());
    int cleanups = 0;
    for (const auto &r : fake.requests())
        if (r.type() == "cleanup")
            ++cleanups;
    EXPECT_EQ(cleanups, 3);
}

// List packs that cannot be filed, of every kind, between good ones: a
// USERDATA with an unusable period, one under another key, and ZIPs that
// climb out, hold a link or an unknown method, are damaged or hold no list.
// The good ones are filed and confirmed, the summary gives every pack its
// outcome, the others with their reasons, and the browser opens on the last
// one filed. Nothing lands outside the data directory. The bad ones wait on
// the server and are told the same way at the next download, where nothing
// is filed and no browser opens.
TEST_F(Exchange, AListPackThatCannotBeFiledIsReportedNotHidden)
{
    const std::string entry = "Die Datei enthält einen unzulässigen oder unbekannten Eintrag";
    const std::string damaged = "Die Datei ist beschädigt";
    const std::string noList = "Die Datei enthält keine Listen";
    const std::string undecryptable = "Die Datei kann nicht entschlüsselt werden, da die Datei möglicherweise keine "
                                      "OV2 Datei ist";
    struct Bad {
        ov_test::FakeBadPack kind;
        const char *period; // as sent; its month names it in the summary
        std::string reason;
    } const bad[] = {
        {ov_test::FakeBadPack::climbsOut, "05/15", entry},   {ov_test::FakeBadPack::link, "06/15", entry},
        {ov_test::FakeBadPack::unknownMethod, "07/15", entry}, {ov_test::FakeBadPack::badCrc, "08/15", damaged},
        {ov_test::FakeBadPack::cutZip, "09/15", damaged},    {ov_test::FakeBadPack::wrongKey, "10/15", undecryptable},
        {ov_test::FakeBadPack::onlyFolder, "11/15", noList}, {ov_test::FakeBadPack::noPdf, "12/15", noList},
        {ov_test::FakeBadPack::nameTwice, "02/15", entry},
    };
    static_assert(std::size(bad) == std::size(ov_test::kFakeBadPacks));
    queuePack(1234, key, "01-03/15");
    queuePack(1234, key, "../../..");
    std::string refused = "FKN: 001234; Zeitraum: ../../.. - nicht abgelegt: Der in der Datei genannte "
                          "Zeitraum '../../..' kann nicht verwendet werden<br>\n";
    for (const Bad &b : bad) {
        std::string error;
        auto p = FakeDataCentre::makeBadListPack(1234, b.period, b.kind, key, &error);
        ASSERT_TRUE(p) << error;
        fake.queuePack(*p);
        refused += "FKN: 001234; Zeitraum: " + std::string(b.period, 3) + "2015 - nicht abgelegt: " + b.reason +
                   "<br>\n";
    }
    queuePack(1234, key, "04/15");
    recordListen();
    const std::string head = "Folgende Auswertungen wurden heruntergeladen:<br>";
    const fs::path outside = fs::path(tmp.path()).parent_path();
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "first start" : "next start");
        RecordDialogs boxes(KELQ_ASK_B3);
        ov().resetDocCheck(0);
        ov().docCheck();
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.seen.size() >= 3; }, 20000));
        ASSERT_EQ(boxes.seen.size(), 3u) << boxes.seen.back().text << boxes.seen.back().stack;
        EXPECT_EQ(boxes.seen[0].text, "Ihre Auswertungen stehen auf unserem Server zum Download bereit. Möchten Sie "
                                      "diese herunterladen?");
        EXPECT_EQ(boxes.seen[1].text, undecryptable);
        EXPECT_EQ(boxes.seen[2].text, start == 0 ? head + "FKN: 001234; Zeitraum: 01-03/2015<br>\n" + refused +
                                                       "FKN: 001234; Zeitraum: 04/2015<br>\n"
                                                 : head + refused);
        EXPECT_EQ(listen, std::vector<std::string>{"1234|04/2015|1"});
        std::vector<std::string> periods;
        for (auto &e : fs::directory_iterator(tmp.path() + "/archiv/001234"))
            periods.push_back(e.path().filename().string());
        std::sort(periods.begin(), periods.end());
        EXPECT_EQ(periods, (std::vector<std::string>{"20150103", "20150400"}));
        EXPECT_TRUE(fs::exists(tmp.path() + "/archiv/001234/20150103/0001/info.md5"));
        EXPECT_TRUE(fs::exists(tmp.path() + "/archiv/001234/20150400/0001/info.md5"));
        ASSERT_EQ(fake.queue(1234).size(), 1 + std::size(bad));
        EXPECT_EQ(fake.queue(1234)[0].userdata, "listpack;001234;../../..;1");
        EXPECT_EQ(kelqApp->errorStack()->n, 0);
        for (fs::path up = outside; !up.empty() && up != up.parent_path(); up = up.parent_path())
            EXPECT_FALSE(fs::exists(up / "h5_escape.pdf")) << up;
    }
    int cleanups = 0;
    for (const auto &r : fake.requests())
        cleanups += r.type() == "cleanup";
    EXPECT_EQ(cleanups, 2);
}

// A filing that fails for another reason than the pack stops the download
// with the error dialog; what was filed before it is told all the same, and
// the packs after it wait on the server.
TEST_F(Exchange, AFilingThatFailsStopsTheDownloadButTellsWhatWasFiled)
{
    queuePack(1234, key, "01-03/15");
    queuePack(1234, key, "04/15");
    queuePack(5678, key2, "01-03/15");
    fs::create_directories(tmp.path() + "/archiv/001234");
    std::ofstream(tmp.path() + "/archiv/001234/20150400") << "kein Verzeichnis";
    recordListen();
    RecordDialogs boxes;
    ov().clearDocSel();
    ov().docDownload(true);
    ASSERT_EQ(boxes.seen.size(), 2u) << boxes.seen.back().text;
    EXPECT_NE(boxes.seen[0].stack.find("filesSave() fails"), std::string::npos) << boxes.seen[0].stack;
    EXPECT_NE(boxes.seen[0].stack.find("20150400 is not directory"), std::string::npos) << boxes.seen[0].stack;
    EXPECT_EQ(boxes.seen[1].text, "Folgende Auswertungen wurden heruntergeladen:<br>"
                                  "FKN: 001234; Zeitraum: 01-03/2015<br>\n"
                                  "FKN: 001234; Zeitraum: 04/2015 - nicht abgelegt: interner Fehler<br>\n");
    EXPECT_TRUE(listen.empty());
    EXPECT_EQ(ov().docSelZR(), "01-03/2015");
    EXPECT_EQ(ov().docSelSeq(), 1);
    EXPECT_TRUE(fs::exists(tmp.path() + "/archiv/001234/20150103/0001/info.md5"));
    EXPECT_EQ(fake.queue(1234).size(), 1u);
    EXPECT_EQ(fake.queue(5678).size(), 1u);
    kel_err_clear(kelqApp->errorStack());
}

// Every request of the exchange whose answer does not arrive whole (cut
// short, reset, or out of time) fails with the one plain sentence; its
// technical account is in the details. Nothing of it takes effect here: no
// upload is reported sent and no polling armed, no cut check counts, no
// pack of a cut download is filed or confirmed; a pack whose confirmation
// broke off was filed before and is told.
TEST_F(Exchange, ARequestThatBreaksOffIsToldPlainly)
{
    struct Mode {
        const char *what;
        ov_test::FakeFault fault;
        int timeoutMs;
    } const modes[] = {
        {"cut", {std::nullopt, 200, 0, true}, 5000},
        {"reset", {std::nullopt, 200, 0, false, true}, 5000},
        {"timeout", {std::nullopt, 200, -1}, 700},
    };
    const char *kinds[] = {"abr_raw", "download_test", "download", "cleanup"};
    fake.setCompanyKey(1234, key);
    for (const Mode &m : modes) {
        for (const char *kind : kinds) {
            SCOPED_TRACE(std::string(m.what) + " " + kind);
            fake.clearFaults();
            while (!fake.queue(1234).empty()) {
                const std::string md5 = fake.queue(1234)[0].zipMd5;
                kel_ft_result res;
                ASSERT_EQ(kel_ft_post((fake.scriptUrl() + "?type=cleanup&fkn=001234&md5=" + md5).c_str(), nullptr,
                                      (tmp.path() + "/tmp/x.ftr").c_str(), nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, 5000, &res),
                          0);
            }
            fs::remove_all(tmp.path() + "/archiv");
            ov().resetDocCheck(0);
            queuePack(1234, key, "01-03/15");
            fake.setFault(kind, m.fault);
            kelq_ovExchangeTiming().requestTimeoutMs = m.timeoutMs;
            recordListen();
            listen.clear();
            RecordDialogs boxes(KELQ_ASK_B3);
            const std::string k = kind;
            if (k == "abr_raw") {
                auto run = directRun();
                kelq_ovNeighbours().onRun(ov());
            } else if (k == "download_test") {
                ov().docCheck();
                ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.seen.empty(); }, 20000));
                QTest::qWait(50);
            } else {
                ov().clearDocSel();
                ov().docDownload(true);
            }
            ASSERT_FALSE(boxes.seen.empty());
            EXPECT_EQ(boxes.seen[0].text, kelq_ovBrokeOffText);
            EXPECT_NE(boxes.seen[0].stack.find("curl error "), std::string::npos) << boxes.seen[0].stack;
            EXPECT_TRUE(listen.empty());
            EXPECT_FALSE(ov().docState().waiting);
            if (k == "cleanup") {
                // Filed before the confirmation broke off: told, and offered
                // again by the data centre.
                ASSERT_EQ(boxes.seen.size(), 2u);
                EXPECT_EQ(boxes.seen[1].text, "Folgende Auswertungen wurden heruntergeladen:<br>"
                                              "FKN: 001234; Zeitraum: 01-03/2015<br>\n");
                EXPECT_TRUE(fs::exists(tmp.path() + "/archiv/001234/20150103/0001/info.md5"));
            } else {
                EXPECT_EQ(boxes.seen.size(), 1u) << boxes.seen.back().text;
                EXPECT_FALSE(fs::exists(tmp.path() + "/archiv"));
            }
            // What the data centre did before the answer broke off is its
            // own (it may have taken the upload or the confirmation).
            if (k == "download_test" || k == "download") {
                EXPECT_EQ(fake.queue(1234).size(), 1u);
            }
            EXPECT_EQ(kelqApp->errorStack()->n, 0);
            fake.clearFaults();
            ASSERT_TRUE(fake.waitIdle(10000));
        }
    }
}

TEST_F(Exchange, DigestMismatchFilesNothing)
{
    std::string error;
    auto p = FakeDataCentre::makeListPack(1234, "01-03/15", true, key, "x", &error);
    ASSERT_TRUE(p) << error;
    fake.queuePack(*p);
    fake.setWrongMd5(true);
    RecordDialogs boxes;
    ov().docDownload(true);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, "Download fehlerhaft.");
    EXPECT_FALSE(fs::exists(tmp.path() + "/archiv"));
    EXPECT_EQ(fake.queue(1234).size(), 1u);
}

// A list pack named on the command line (the desktop's opener) that cannot
// be filed says why in the words of the download's summary, and nothing
// else: no internal error, nothing filed, nothing left on the error stack,
// and the start goes on to its update check. A good pack beside them is
// filed and shown.
class StartWithPack : public ov_test::ExchangeTest {
};

TEST_F(StartWithPack, APackThatCannotBeFiledSaysWhyAndTheStartGoesOn)
{
    const std::string key = company(1234, 2015, 1, 3);
    data.user("xj", "001234", "20150103");
    const std::string entry = "Die Datei enthält einen unzulässigen oder unbekannten Eintrag";
    const std::string damaged = "Die Datei ist beschädigt";
    const std::string noList = "Die Datei enthält keine Listen";
    struct Case {
        std::optional<ov_test::FakeBadPack> kind; // none: a good pack
        const char *period;
        std::string box; // empty: filed, no box
    } const cases[] = {
        {ov_test::FakeBadPack::climbsOut, "05/15", entry},
        {ov_test::FakeBadPack::link, "06/15", entry},
        {ov_test::FakeBadPack::unknownMethod, "07/15", entry},
        {ov_test::FakeBadPack::badCrc, "08/15", damaged},
        {ov_test::FakeBadPack::cutZip, "09/15", damaged},
        {ov_test::FakeBadPack::wrongKey, "10/15",
         "Die Datei kann nicht entschlüsselt werden, da die Datei möglicherweise keine OV2 Datei ist"},
        {ov_test::FakeBadPack::onlyFolder, "11/15", noList},
        {ov_test::FakeBadPack::noPdf, "12/15", noList},
        {ov_test::FakeBadPack::nameTwice, "02/15", entry},
        {std::nullopt, "../../..", "Der in der Datei genannte Zeitraum '../../..' kann nicht verwendet werden"},
        {std::nullopt, "04/15", ""},
    };
    ov_test::TempDir in;
    const fs::path outside = fs::path(tmp.path()).parent_path();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind ? ov_test::fakeBadPackName(*c.kind) : c.period);
        std::string error;
        auto p = c.kind ? FakeDataCentre::makeBadListPack(1234, c.period, *c.kind, key, &error)
                        : FakeDataCentre::makeListPack(1234, c.period, true, key, c.period, &error);
        ASSERT_TRUE(p) << error;
        in.write("pack.ov2", p->bytes);
        std::vector<std::string> calls;
        kelq_ovNeighbours().listen = [&calls](kelqOV &, int fkn, const char *zr, int seq) {
            calls.push_back("listen " + std::to_string(fkn) + "|" + zr + "|" + std::to_string(seq));
            return 0;
        };
        kelq_ovNeighbours().ovUpdate = [&calls](kelqOV &, bool) { calls.push_back("ovUpdate"); };
        RecordDialogs boxes;
        const std::string file = in.file("pack.ov2");
        ov_test::Window win(tmp.path(), 0, 0, 0, nullptr, file.c_str());
        win.runInit();
        ASSERT_TRUE(win->firma()) << "no company open";
        if (c.box.empty()) {
            EXPECT_TRUE(boxes.seen.empty()) << boxes.seen[0].text << boxes.seen[0].stack;
            EXPECT_EQ(calls, (std::vector<std::string>{"listen 1234|04/2015|1", "ovUpdate"}));
            EXPECT_TRUE(fs::exists(tmp.path() + "/archiv/001234/20150400/0001/info.md5"));
            fs::remove_all(tmp.path() + "/archiv");
        } else {
            ASSERT_EQ(boxes.seen.size(), 1u) << boxes.seen.back().text << boxes.seen.back().stack;
            EXPECT_EQ(boxes.seen[0].text, c.box) << boxes.seen[0].stack;
            EXPECT_EQ(boxes.seen[0].stack, "");
            EXPECT_EQ(calls, std::vector<std::string>{"ovUpdate"});
            EXPECT_FALSE(fs::exists(tmp.path() + "/archiv"));
        }
        EXPECT_EQ(kelqApp->errorStack()->n, 0);
        EXPECT_TRUE(fs::exists(file));
        for (fs::path up = outside; !up.empty() && up != up.parent_path(); up = up.parent_path())
            EXPECT_FALSE(fs::exists(up / "h5_escape.pdf")) << up;
        kel_err_clear(kelqApp->errorStack());
    }
}

} // namespace
