// The evaluation exchange against the fake data centre over real HTTP: the
// direct upload of a run, and the download, filing and confirmation of the
// list packs waiting for two companies; and a list pack named at the start.
#include "exchange/kelq_ov_exchange_testutil.h"

#include "app/kelq_ov_forms_testutil.h"
#include "app/kelq_ov_transfer.h"
#include "base/kel_atomic_file.h"
#include "base/kel_md5.h"
#include "datafiles/ov_config.h"
#include "exchange/ft/kel_ft_request.h"
#include "exchange/kelq_ov_doc_exchange.h"
#include "exchange/kelq_ov_exchange_timing.h"
#include "exchange/kelq_ov_file_transfer_dialog.h"
#include "exchange/kelq_ov_run.h"
#include "exchange/ov_listen_archive.h"
#include "support/fake_datacentre.h"
#include "support/kelq_gui_harness.h"
#include "ui/kelq_combobox.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_msg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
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
    // Confirms every pack waiting for the company, as a download would.
    void confirmAll(int fkn = 1234)
    {
        for (const auto &p : fake.queue(fkn)) {
            kel_ft_result res;
            ASSERT_EQ(kel_ft_post((fake.scriptUrl() + kel_format("?type=cleanup&fkn=%06d&md5=", fkn) + p.zipMd5).c_str(),
                                  nullptr, (tmp.path() + "/tmp/x.ftr").c_str(), nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, 5000, &res),
                      0);
        }
        fs::remove(tmp.path() + "/tmp/x.ftr");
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
    EXPECT_EQ(boxes.seen[1].text, "Die Datei für die Vorläufige Auswertung im Rechenzentrum wurde erstellt und "
                                  "übertragen.<br>Sobald die Datei verarbeitet ist, werden Sie informiert");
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

// An upload that does not go through says what became of the pack, in the
// data centre's or the connection's words, never as an error of this
// program and never with the success boxes: refused (its answer in the
// details), not reached (not sent), or lost on its way (not known whether
// it arrived). Polling is armed only for a pack that went out whole and may
// have arrived.
TEST_F(Exchange, AnUploadThatDoesNotGoThroughSaysWhatBecameOfThePack)
{
    const std::string pack = "die Datei für die Vorläufige Auswertung";
    struct Case {
        const char *what;
        std::optional<ov_test::FakeFault> fault; // none: nothing listens
        std::string sentence;
        std::string detail;
    } const cases[] = {
        {"500", ov_test::FakeFault{"Internal Server Error\n", 500}, "Das Rechenzentrum hat " + pack +
                                                                          " nicht angenommen.",
         "Antwort des Rechenzentrums: \"Internal Server Error\" (HTTP-Status 500)"},
        // A page of the server's failure is no answer, whatever its first line.
        {"500 that says ok", ov_test::FakeFault{"ok: 1\n", 500},
         "Das Rechenzentrum hat " + pack + " nicht angenommen.",
         "Antwort des Rechenzentrums: \"ok: 1\" (HTTP-Status 500)"},
        {"leading blank", ov_test::FakeFault{" ok: 1\n"}, "Das Rechenzentrum hat " + pack + " nicht angenommen.",
         "Antwort des Rechenzentrums: \" ok: 1\""},
        {"error", ov_test::FakeFault{"error: no pack\n"}, "Das Rechenzentrum hat " + pack + " nicht angenommen.",
         "Antwort des Rechenzentrums: \"error: no pack\""},
        {"empty", ov_test::FakeFault{""}, "Das Rechenzentrum hat " + pack + " nicht angenommen.",
         "Antwort des Rechenzentrums: (leer)"},
        {"not reached", std::nullopt,
         "Das Rechenzentrum war nicht erreichbar; " + pack + " wurde erstellt, aber nicht übertragen.",
         "curl error 7: "},
        {"cut", ov_test::FakeFault{std::nullopt, 200, 0, true},
         "Die Verbindung wurde unterbrochen; ob das Rechenzentrum " + pack + " erhalten hat, ist nicht bekannt.",
         "curl error 18: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fake.clearFaults();
        if (c.fault)
            fake.setFault("abr_raw", *c.fault);
        const std::string url = c.fault ? fake.scriptUrl()
                                        : "http://127.0.0.1:" + std::to_string(ov_test::fakeClosedPort()) + "/x";
        ov().config()->USRV = url;
        kelq_ovNeighbours().onRerun(ov());
        RecordDialogs boxes;
        auto run = directRun();
        kelq_ovNeighbours().onRun(ov());
        ASSERT_EQ(boxes.seen.size(), 1u) << boxes.seen.back().text << boxes.seen.back().stack;
        EXPECT_NE(boxes.seen[0].caption.find("Fehler"), std::string::npos) << boxes.seen[0].caption;
        EXPECT_EQ(boxes.seen[0].text.rfind(ov_test::toldText(c.sentence, c.detail), 0), 0u)
            << boxes.seen[0].text;
        EXPECT_EQ(ov().docState().waiting, std::string(c.what) == "cut");
        ov().resetDocCheck(0);
        if (QTimer *t = ov().findChild<QTimer *>(QStringLiteral("kelqOVDocRecheck")))
            t->stop();
        EXPECT_EQ(kelqApp->errorStack()->n, 0);
    }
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
    const std::string lists = ov_test::kFakePackLists;
    EXPECT_EQ(boxes.seen[0].text, ov_test::downloadSummary(ov_test::kAllFiled,
                                                           "1. FKN: 001234; Zeitraum: 01-03/2015 - abgelegt: " + lists +
                                                               "<br>\n"
                                                               "2. FKN: 001234; Zeitraum: 04/2015 - abgelegt: " +
                                                               lists +
                                                               "<br>\n"
                                                               "3. FKN: 005678; Zeitraum: 01-03/2015 - abgelegt: " +
                                                               lists + "<br>\n"));
    EXPECT_NE(boxes.seen[0].caption.find("Info"), std::string::npos) << boxes.seen[0].caption;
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
    const std::string longName = "Die Datei enthält einen Eintrag, dessen Name zu lang ist";
    const std::string noPack = "Die Datei ist keine OV2 Datei";
    struct Bad {
        ov_test::FakeBadPack kind;
        const char *period; // as sent; its month names it in the summary
        std::string reason;
    } const bad[] = {
        {ov_test::FakeBadPack::climbsOut, "05/15", entry},   {ov_test::FakeBadPack::link, "06/15", entry},
        {ov_test::FakeBadPack::unknownMethod, "07/15", entry}, {ov_test::FakeBadPack::badCrc, "08/15", damaged},
        {ov_test::FakeBadPack::cutZip, "09/15", damaged},    {ov_test::FakeBadPack::wrongKey, "10/15", undecryptable},
        {ov_test::FakeBadPack::onlyFolder, "11/15", noList}, {ov_test::FakeBadPack::noPdf, "12/15", noList},
        {ov_test::FakeBadPack::nameTwice, "02/15", entry},   {ov_test::FakeBadPack::noContainer, "", noPack},
        {ov_test::FakeBadPack::longName, "01/15", longName},
    };
    static_assert(std::size(bad) == std::size(ov_test::kFakeBadPacks));
    queuePack(1234, key, "01-03/15");
    queuePack(1234, key, "../../..");
    // The refused packs' lines, numbered on from first.
    std::vector<std::string> refusedLines = {"FKN: 001234; Zeitraum: ../../.. - nicht abgelegt: Der in der Datei "
                                             "genannte Zeitraum '../../..' kann nicht verwendet werden<br>\n"};
    for (const Bad &b : bad) {
        std::string error;
        auto p = FakeDataCentre::makeBadListPack(1234, b.period, b.kind, key, &error);
        ASSERT_TRUE(p) << error;
        fake.queuePack(*p);
        // Bytes that are no container name no period: the company's line.
        const std::string zr = *b.period ? std::string(b.period, 3) + "2015" : std::string("unbekannt");
        refusedLines.push_back("FKN: 001234; Zeitraum: " + zr + " - nicht abgelegt: " + b.reason + "<br>\n");
    }
    auto refused = [&](int first) {
        std::string out;
        for (const std::string &line : refusedLines)
            out += std::to_string(first++) + ". " + line;
        return out;
    };
    queuePack(1234, key, "04/15");
    recordListen();
    const std::string lists = ov_test::kFakePackLists;
    const fs::path outside = fs::path(tmp.path()).parent_path();
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "first start" : "next start");
        RecordDialogs boxes(KELQ_ASK_B3);
        ov().resetDocCheck(0);
        ov().docCheck();
        // The question, then one summary that names every pack: no box of
        // its own for a pack that was not filed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.seen.size() >= 2; }, 20000));
        QTest::qWait(50);
        ASSERT_EQ(boxes.seen.size(), 2u) << boxes.seen.back().text << boxes.seen.back().stack;
        EXPECT_EQ(boxes.seen[0].text, "Ihre Auswertungen stehen auf unserem Server zum Download bereit. Möchten Sie "
                                      "diese herunterladen?");
        const int last = static_cast<int>(refusedLines.size()) + 2;
        EXPECT_EQ(boxes.seen[1].text,
                  start == 0 ? ov_test::downloadSummary(
                                   ov_test::kSomeFiled, "1. FKN: 001234; Zeitraum: 01-03/2015 - abgelegt: " + lists +
                                                            "<br>\n" + refused(2) + std::to_string(last) +
                                                            ". FKN: 001234; Zeitraum: 04/2015 - abgelegt: " + lists +
                                                            "<br>\n")
                             : ov_test::downloadSummary(ov_test::kNoneFiled, refused(1)));
        EXPECT_NE(boxes.seen[1].caption.find("Fehler"), std::string::npos) << boxes.seen[1].caption;
        EXPECT_EQ(boxes.seen[1].stack, "");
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

// A filing that fails for another reason than the pack (a file of the
// archive where its folder belongs, a full disk) stops the download with a
// sentence, never the internal-error form: the pack's line says that it
// could not be kept and why, what was filed before it is told all the
// same, and the packs after it wait on the server. The account is in the
// details.
TEST_F(Exchange, AFilingThatFailsStopsTheDownloadButTellsWhatWasFiled)
{
    const std::string lists = ov_test::kFakePackLists;
    struct Case {
        const char *what;
        std::function<void()> spoil;
        bool fullDisk; // every write fails once the second pack's period folder exists
        std::string why; // after "nicht im Archiv gespeichert werden"
        std::string detail;
    };
    const Case cases[] = {
        {"a file where the period's folder belongs",
         [this] {
             fs::create_directories(tmp.path() + "/archiv/001234");
             std::ofstream(tmp.path() + "/archiv/001234/20150400") << "kein Verzeichnis";
         },
         false, "", "20150400 is not directory"},
        {"a full disk as the second pack's lists are written", [] {}, true, ", weil der Datenträger voll ist",
         "No space left on device"},
    };
    // The disk fills up once the second pack's folder has been made.
    static std::string fullFrom;
    fullFrom = tmp.path() + "/archiv/001234/20150400";
    struct FullDisk {
        explicit FullDisk(bool on) : on_(on)
        {
            if (!on_)
                return;
            kel_io_set_fault_errno(ENOSPC);
            kel_io_set_fault_hook(+[](const char *step) {
                return std::string_view(step) == "write" && fs::exists(fullFrom) ? 1 : 0;
            });
        }
        ~FullDisk()
        {
            if (on_) {
                kel_io_set_fault_hook(nullptr);
                kel_io_set_fault_errno(0);
            }
        }
        bool on_;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        confirmAll();
        confirmAll(5678);
        fake.clearRequests();
        fs::remove_all(tmp.path() + "/archiv");
        queuePack(1234, key, "01-03/15");
        queuePack(1234, key, "04/15");
        queuePack(5678, key2, "01-03/15");
        c.spoil();
        recordListen();
        listen.clear();
        RecordDialogs boxes;
        ov().clearDocSel();
        {
            const FullDisk full(c.fullDisk);
            ov().docDownload(true);
        }
        ASSERT_EQ(boxes.seen.size(), 1u) << boxes.seen.back().text;
        const ov_test::ToldBox told = ov_test::toldBox(boxes.seen[0].text);
        EXPECT_EQ(told.sentence, ov_test::kSomeFiled + "\n\n1. FKN: 001234; Zeitraum: 01-03/2015 - abgelegt: " + lists +
                                     "\n\n2. FKN: 001234; Zeitraum: 04/2015 - nicht abgelegt: Die Auswertung konnte "
                                     "nicht im Archiv gespeichert werden" +
                                     c.why + "\n\n\n\nDas Herunterladen wurde deshalb beendet; was sonst noch "
                                             "bereitliegt, wurde nicht abgelegt und bleibt auf dem Server.");
        EXPECT_NE(told.details.find(c.detail), std::string::npos) << told.details;
        EXPECT_NE(boxes.seen[0].caption.find("Fehler"), std::string::npos) << boxes.seen[0].caption;
        EXPECT_TRUE(listen.empty());
        EXPECT_EQ(ov().docSelZR(), "01-03/2015");
        EXPECT_EQ(ov().docSelSeq(), 1);
        EXPECT_TRUE(fs::exists(tmp.path() + "/archiv/001234/20150103/0001/info.md5"));
        EXPECT_EQ(fake.queue(1234).size(), 1u);
        EXPECT_EQ(fake.queue(5678).size(), 1u);
        EXPECT_EQ(kelqApp->errorStack()->n, 0);
        // Nothing of the failed filing stays in the archive's period folder
        // but what the filing leaves by design (its folder).
        EXPECT_FALSE(fs::exists(tmp.path() + "/archiv/001234/20150400/0001/info.md5"));
    }
}

// Every request of the exchange whose answer does not arrive whole (cut
// short, reset, or out of time) says what it means for what it was for, the
// transport's account in the details: an upload may have arrived, a check
// knows nothing of what waits, a cut download filed nothing of it, a cut
// confirmation leaves its pack filed and its confirmation not known. No
// upload is reported sent, but one that went out whole is looked for by the
// polling as after an upload; no cut check counts, no
// pack of a cut download is filed or confirmed, and nothing is left on the
// error stack.
TEST_F(Exchange, ARequestThatBreaksOffSaysWhatItMeans)
{
    // A request that stands still is told as a time-out, not as a broken
    // connection.
    const std::string broke = "Die Verbindung wurde unterbrochen; ";
    const std::string stood = "Zeitüberschreitung: Die Verbindung zum Rechenzentrum stand zu lange still; ";
    struct Mode {
        const char *what;
        ov_test::FakeFault fault;
        int timeoutMs;
        std::string cause;
    } const modes[] = {
        {"cut", {std::nullopt, 200, 0, true}, 5000, broke},
        {"reset", {std::nullopt, 200, 0, false, true}, 5000, broke},
        {"timeout", {std::nullopt, 200, -1}, 700, stood},
    };
    struct Kind {
        const char *type;
        std::string sentence; // what the one box says, after the cause
    };
    auto kindsFor = [](const std::string &cause) {
        return std::vector<Kind>{
            {"abr_raw", cause + "ob das Rechenzentrum die Datei für die Vorläufige Auswertung erhalten hat, ist nicht "
                                "bekannt."},
            {"download_test", cause + "ob Auswertungen zum Download bereitliegen, ist nicht bekannt."},
            {"download", cause + "was für die Firma 001234 bereitliegt, wurde nicht abgelegt und bleibt auf dem "
                                 "Server. Für die weiteren Firmen wurde nichts heruntergeladen."},
            {"cleanup", "1. FKN: 001234; Zeitraum: 01-03/2015 - abgelegt: " + std::string(ov_test::kFakePackLists) +
                            "<br>\n<br>\n" + cause +
                            "ob das Rechenzentrum die Bestätigung für die Auswertung 1 erhalten hat, ist nicht "
                            "bekannt. Sie ist abgelegt; wird sie erneut angeboten, ersetzt sie beim nächsten "
                            "Herunterladen die abgelegte. Was sonst noch bereitliegt, wurde nicht abgelegt und bleibt "
                            "auf dem Server."},
        };
    };
    fake.setCompanyKey(1234, key);
    for (const Mode &m : modes) {
        for (const Kind &kind : kindsFor(m.cause)) {
            SCOPED_TRACE(std::string(m.what) + " " + kind.type);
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
            fake.setFault(kind.type, m.fault);
            kelq_ovExchangeTiming().requestTimeoutMs = m.timeoutMs;
            recordListen();
            listen.clear();
            RecordDialogs boxes(KELQ_ASK_B3);
            const std::string k = kind.type;
            if (k == "abr_raw") {
                auto run = directRun();
                kelq_ovNeighbours().onRun(ov());
            } else if (k == "download_test") {
                // The lists browser's check: the user waits for its answer.
                ov().setDocCheckQuiet(true);
                ov().docCheck();
                ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.seen.empty(); }, 20000));
                QTest::qWait(50);
                ov().setDocCheckQuiet(false);
            } else {
                ov().clearDocSel();
                ov().docDownload(true);
            }
            ASSERT_EQ(boxes.seen.size(), 1u) << boxes.seen.back().text;
            EXPECT_NE(boxes.seen[0].caption.find("Fehler"), std::string::npos) << boxes.seen[0].caption;
            EXPECT_NE(boxes.seen[0].text.find(kind.sentence +
                                              "</p><hr><p style=\"white-space:pre-wrap\"><small>Einzelheiten:<br>"
                                              "curl error "),
                      std::string::npos)
                << boxes.seen[0].text;
            EXPECT_EQ(boxes.seen[0].text.find("nichts geändert"), std::string::npos);
            EXPECT_TRUE(listen.empty());
            EXPECT_EQ(ov().docState().waiting, k == "abr_raw");
            ov().resetDocCheck(0);
            if (QTimer *t = ov().findChild<QTimer *>(QStringLiteral("kelqOVDocRecheck")))
            t->stop();
            if (k == "cleanup") {
                EXPECT_TRUE(fs::exists(tmp.path() + "/archiv/001234/20150103/0001/info.md5"));
            } else {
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

// Two packs wait and a confirmation is cut, wherever the cut falls and
// whether or not the data centre took it first: the box names the packs
// filed and the one whose confirmation is not known, and says nothing that
// did not happen. The next download files what waits then, a pack whose
// confirmation was not taken again, in place of its copy: each pack is in
// the archive once.
TEST_F(Exchange, ACutConfirmationNamesWhatWasFiledAndNothingIsFiledTwice)
{
    struct Case {
        const char *what;
        ov_test::FakeFault fault;
        bool taken; // the data centre took the confirmation before the cut
        int cut = 1; // the pack whose confirmation is cut
    };
    ov_test::FakeFault second{std::nullopt, 200, 0, true};
    second.after = 1;
    std::vector<Case> cases = {
        {"taken, half the answer", {std::nullopt, 200, 0, true}, true},
        {"taken, reset", {std::nullopt, 200, 0, false, true}, true},
        {"not taken, cut", {std::string("ok\n"), 200, 0, true}, false},
        {"the second one's, taken", second, true, 2},
    };
    // Cut before and in the status line, at the end of the headers and in
    // the body ("ok\n" behind 83 bytes of head). (libcurl takes a cut among
    // the headers after a whole status line as an answer without body: a
    // confirmation, which the data centre did take.)
    for (size_t at : {0, 1, 16, 83, 84, 85}) {
        ov_test::FakeFault f;
        f.cutAt = at;
        cases.push_back({"taken, cut at a byte", f, true});
    }
    const std::string lists = ov_test::kFakePackLists;
    const char *periods[] = {"01-03/2015", "04/2015"};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + (c.fault.cutAt ? std::to_string(*c.fault.cutAt) : ""));
        fake.clearFaults();
        for (const auto &p : fake.queue(1234)) {
            kel_ft_result res;
            ASSERT_EQ(kel_ft_post((fake.scriptUrl() + "?type=cleanup&fkn=001234&md5=" + p.zipMd5).c_str(), nullptr,
                                  (tmp.path() + "/tmp/x.ftr").c_str(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, 5000, &res),
                      0);
        }
        fs::remove_all(tmp.path() + "/archiv");
        queuePack(1234, key, "01-03/15");
        queuePack(1234, key, "04/15");
        const std::string md5[] = {fake.queue(1234)[0].zipMd5, fake.queue(1234)[1].zipMd5};
        fake.setFault("cleanup", c.fault);
        recordListen();
        {
            RecordDialogs boxes;
            ov().clearDocSel();
            ov().docDownload(true);
            ASSERT_EQ(boxes.seen.size(), 1u);
            const std::string &text = boxes.seen[0].text;
            std::string filed;
            for (int n = 1; n <= c.cut; ++n)
                filed += std::to_string(n) + ". FKN: 001234; Zeitraum: " + periods[n - 1] + " - abgelegt: " + lists +
                         "<br>\n";
            EXPECT_EQ(text.rfind("<qt><p>" + ov_test::kAllFiled + "<br>\n" + filed + "<br>\n", 0), 0u) << text;
            EXPECT_NE(text.find(kel_format("ob das Rechenzentrum die Bestätigung für die Auswertung %d erhalten hat, "
                                           "ist nicht bekannt. Sie ist abgelegt; wird sie erneut angeboten, ersetzt "
                                           "sie beim nächsten Herunterladen die abgelegte.",
                                           c.cut)),
                      std::string::npos)
                << text;
            // The second company is not asked any more.
            EXPECT_NE(text.find("Was sonst noch bereitliegt, wurde nicht abgelegt und bleibt auf dem Server."),
                      std::string::npos)
                << text;
            EXPECT_NE(text.find("Einzelheiten:<br>curl error "), std::string::npos) << text;
            EXPECT_EQ(text.find("nichts geändert"), std::string::npos) << text;
            EXPECT_EQ(fs::exists(tmp.path() + "/archiv/001234/20150400"), c.cut == 2);
            EXPECT_EQ(fake.queue(1234).size(), static_cast<size_t>(2 - c.cut + (c.taken ? 0 : 1)));
            EXPECT_EQ(kelqApp->errorStack()->n, 0);
        }
        fake.clearFaults();
        {
            // What waits still is filed now, and told; nothing waits: no box.
            RecordDialogs boxes;
            ov().clearDocSel();
            ov().docDownload(true);
            const int again = c.cut + (c.taken ? 1 : 0); // the first pack filed now
            ASSERT_EQ(boxes.seen.size(), again <= 2 ? 1u : 0u);
            for (int n = again; n <= 2; ++n)
                EXPECT_NE(boxes.seen[0].text.find(std::string("Zeitraum: ") + periods[n - 1] + " - abgelegt"),
                          std::string::npos)
                    << boxes.seen[0].text;
        }
        EXPECT_TRUE(fake.queue(1234).empty());
        const std::string dirs[] = {"/20150103", "/20150400"};
        for (int n = 0; n < 2; ++n) {
            const std::string period = tmp.path() + "/archiv/001234" + dirs[n];
            const std::vector<std::string> imports = ov_listenDigitDirs(period);
            ASSERT_EQ(imports.size(), 1u) << period;
            EXPECT_EQ(ov_test::slurp(period + "/" + imports[0] + "/info.md5"), md5[n] + "\n1\n");
        }
        ASSERT_TRUE(fake.waitIdle(10000));
    }
}

// Several packs of one period: each line names its pack (its number, a
// provisional mark, the lists filed), so the user can tell which one was
// not filed.
TEST_F(Exchange, SeveralPacksOfOnePeriodAreToldApart)
{
    std::string error;
    auto provisional = FakeDataCentre::makeListPack(1234, "03/15", false, key, "v", &error);
    ASSERT_TRUE(provisional) << error;
    fake.queuePack(*provisional);
    for (ov_test::FakeBadPack kind : {ov_test::FakeBadPack::badCrc, ov_test::FakeBadPack::noPdf}) {
        auto p = FakeDataCentre::makeBadListPack(1234, "03/15", kind, key, &error);
        ASSERT_TRUE(p) << error;
        fake.queuePack(*p);
    }
    queuePack(1234, key, "03/15");
    recordListen();
    RecordDialogs boxes;
    ov().clearDocSel();
    ov().docDownload(true);
    ASSERT_EQ(boxes.seen.size(), 1u) << boxes.seen.back().text;
    const std::string lists = ov_test::kFakePackLists;
    EXPECT_EQ(boxes.seen[0].text,
              ov_test::downloadSummary(ov_test::kSomeFiled,
                                       "1. FKN: 001234; Zeitraum: 03/2015 [vorläufig] - abgelegt: " + lists +
                                           "<br>\n"
                                           "2. FKN: 001234; Zeitraum: 03/2015 - nicht abgelegt: Die Datei ist "
                                           "beschädigt<br>\n"
                                           "3. FKN: 001234; Zeitraum: 03/2015 - nicht abgelegt: Die Datei enthält "
                                           "keine Listen<br>\n"
                                           "4. FKN: 001234; Zeitraum: 03/2015 - abgelegt: " +
                                           lists + "<br>\n"));
    EXPECT_EQ(listen, std::vector<std::string>{"1234|03/2015|2"});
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
    EXPECT_EQ(ov_test::toldBox(boxes.seen[0].text).sentence,
              "Download fehlerhaft: Die Prüfsumme der heruntergeladenen Daten stimmt nicht; was für die Firma 001234 "
              "bereitliegt, wurde nicht abgelegt und bleibt auf dem Server. Für die weiteren Firmen wurde nichts "
              "heruntergeladen.");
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

// Presses "Abbrechen" of the transfer window once ready() holds for it (its
// request stands at the server, its bar shows how far it went).
class CancelWhen {
public:
    explicit CancelWhen(std::function<bool(kelqOVFileTransferDialog &)> ready) : ready_(std::move(ready))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *d = qobject_cast<kelqOVFileTransferDialog *>(w);
                if (d && d->isVisible() && ready_(*d)) {
                    ++pressed;
                    d->cancelButton()->click();
                    return;
                }
            }
        });
        timer_.start(10);
    }
    int pressed = 0;

private:
    std::function<bool(kelqOVFileTransferDialog &)> ready_;
    QTimer timer_;
};

size_t requestsOf(const FakeDataCentre &fake, const std::string &type)
{
    size_t n = 0;
    for (const auto &r : fake.requests())
        n += r.type() == type;
    return n;
}

// "Abbrechen" while the data centre is slow to answer an upload that has
// gone out whole (the bar at 99 %): the user is told that it was sent and
// that it is not known whether the data centre took it, never that it was
// cancelled, and the document check runs as after an upload, so that the
// evaluation is found if it comes.
TEST_F(Exchange, ACancelAfterTheUploadWentOutSaysItWasSentAndChecks)
{
    fake.setFault("abr_raw", ov_test::FakeFault{std::nullopt, 200, -1});
    CancelWhen cancel([this](kelqOVFileTransferDialog &d) {
        return requestsOf(fake, "abr_raw") == 1 && d.progressBar()->value() == 99 && d.sent();
    });
    RecordDialogs boxes;
    auto run = directRun();
    kelq_ovNeighbours().onRun(ov());
    EXPECT_EQ(cancel.pressed, 1);
    ASSERT_EQ(boxes.seen.size(), 1u) << boxes.seen.back().text << boxes.seen.back().stack;
    EXPECT_EQ(ov_test::toldBox(boxes.seen[0].text).sentence,
              "Sie haben die Übertragung abgebrochen, nachdem die Datei für die Vorläufige Auswertung gesendet war; "
              "ob das Rechenzentrum sie erhalten hat, ist nicht bekannt.");
    EXPECT_TRUE(ov().docState().waiting);
    QTimer *recheck = ov().findChild<QTimer *>(QStringLiteral("kelqOVDocRecheck"));
    ASSERT_NE(recheck, nullptr);
    EXPECT_TRUE(recheck->isActive());
    recheck->stop();
    EXPECT_EQ(kelqApp->errorStack()->n, 0);
    fake.clearFaults();
    ASSERT_TRUE(fake.waitIdle(10000));
}

// The download answers with a good status but not with what it asks for:
// nothing at all while a pack waits (the check said so), a page of its own,
// or packs whose checksum is not the one it names. Each is told with its
// cause and what became of the packs; nothing is filed or confirmed, and
// the pack waits on the server.
TEST_F(Exchange, ADownloadAnswerThatIsNoneIsTold)
{
    const std::string rest = "; was für die Firma 001234 bereitliegt, wurde nicht abgelegt und bleibt auf dem Server. "
                             "Für die weiteren Firmen wurde nichts heruntergeladen.";
    const std::string invalid = "Das Rechenzentrum hat keine gültige Antwort gegeben";
    std::string error;
    const std::optional<ov_test::FakeListPack> pack =
        FakeDataCentre::makeListPack(1234, "01-03/15", true, key, "01-03/15", &error);
    ASSERT_TRUE(pack) << error;
    // The pack with its right checksum, but "ok:" without the blank: the
    // answer is malformed, not the checksum wrong.
    const std::string packs = pack->bytes + (pack->bytes.ends_with('\n') ? "" : "\n");
    const std::string noBlank = "ok:" + kel_md5_hex_str(packs);
    struct Case {
        const char *what;
        std::optional<ov_test::FakeFault> fault;
        bool wrongMd5;
        std::string sentence;
        std::string detail;
    } const cases[] = {
        {"empty", ov_test::FakeFault{std::string()}, false, invalid + rest, "Antwort des Rechenzentrums: (leer)"},
        {"a page", ov_test::FakeFault{std::string("<html>Wartung</html>\n")}, false, invalid + rest,
         "Antwort des Rechenzentrums: \"<html>Wartung</html>\""},
        {"wrong MD5", std::nullopt, true, "Download fehlerhaft: Die Prüfsumme der heruntergeladenen Daten stimmt nicht" + rest,
         "Antwort des Rechenzentrums: \"ok: "},
        {"ok: without its blank", ov_test::FakeFault{noBlank + "\n" + packs}, false, invalid + rest,
         "Antwort des Rechenzentrums: \"" + noBlank + "\""},
    };
    fake.queuePack(*pack);
    recordListen();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fake.clearFaults();
        fake.setWrongMd5(c.wrongMd5);
        if (c.fault)
            fake.setFault("download", *c.fault);
        RecordDialogs boxes(KELQ_ASK_B3);
        ov().resetDocCheck(0);
        ov().docCheck();
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.seen.size() >= 2; }, 20000));
        ASSERT_EQ(boxes.seen.size(), 2u) << boxes.seen.back().text << boxes.seen.back().stack;
        EXPECT_EQ(boxes.seen[0].text, "Ihre Auswertungen stehen auf unserem Server zum Download bereit. Möchten Sie "
                                      "diese herunterladen?");
        EXPECT_NE(boxes.seen[1].caption.find("Fehler"), std::string::npos) << boxes.seen[1].caption;
        const ov_test::ToldBox told = ov_test::toldBox(boxes.seen[1].text);
        EXPECT_EQ(told.sentence, c.sentence);
        EXPECT_EQ(told.details.substr(0, c.detail.size()), c.detail) << told.details;
        EXPECT_FALSE(fs::exists(tmp.path() + "/archiv"));
        EXPECT_EQ(fake.queue(1234).size(), 1u);
        EXPECT_EQ(requestsOf(fake, "cleanup"), 0u);
        EXPECT_TRUE(listen.empty());
        EXPECT_EQ(kelqApp->errorStack()->n, 0);
    }
    fake.setWrongMd5(false);
}

// A confirmation the data centre answers but does not take (a failure
// status, nothing, "error: ...") leaves the pack filed and waiting there:
// the summary says so, and the next download files it again in place of
// its copy. The other packs go on.
TEST_F(Exchange, AConfirmationNotTakenIsToldAndThePackIsOfferedAgain)
{
    const std::string lists = ov_test::kFakePackLists;
    struct Case {
        const char *what;
        ov_test::FakeFault fault;
        std::string detail;
    } const cases[] = {
        {"500", {std::string("error: intern\n"), 500}, "Antwort des Rechenzentrums: \"error: intern\" (HTTP-Status 500)"},
        {"empty", {std::string()}, "Antwort des Rechenzentrums: (leer)"},
        {"error", {std::string("error: unbekannte Datei\n")}, "Antwort des Rechenzentrums: \"error: unbekannte Datei\""},
    };
    recordListen();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fake.clearFaults();
        fs::remove_all(tmp.path() + "/archiv");
        confirmAll();
        queuePack(1234, key, "01-03/15");
        queuePack(1234, key, "04/15");
        fake.setFault("cleanup", c.fault);
        RecordDialogs boxes;
        listen.clear();
        ov().clearDocSel();
        ov().docDownload(true);
        ASSERT_EQ(boxes.seen.size(), 1u) << boxes.seen.back().text;
        EXPECT_NE(boxes.seen[0].caption.find("Fehler"), std::string::npos) << boxes.seen[0].caption;
        const ov_test::ToldBox told = ov_test::toldBox(boxes.seen[0].text);
        EXPECT_EQ(told.sentence,
                  ov_test::kAllFiled + "\n\n1. FKN: 001234; Zeitraum: 01-03/2015 - abgelegt: " + lists +
                      "\n\n2. FKN: 001234; Zeitraum: 04/2015 - abgelegt: " + lists +
                      "\n\n\n\nDas Rechenzentrum hat die Bestätigungen für die Auswertungen 1 und 2 nicht angenommen. "
                      "Sie sind abgelegt, werden aber erneut angeboten und ersetzen dann beim nächsten "
                      "Herunterladen die abgelegten.");
        EXPECT_EQ(told.details, c.detail);
        EXPECT_EQ(fake.queue(1234).size(), 2u);
        EXPECT_EQ(listen, std::vector<std::string>{"1234|04/2015|1"});

        // Offered again, filed again in place of the copy.
        fake.clearFaults();
        RecordDialogs again;
        ov().clearDocSel();
        ov().docDownload(false);
        ASSERT_EQ(again.seen.size(), 1u) << again.seen.back().text;
        EXPECT_NE(again.seen[0].caption.find("Info"), std::string::npos) << again.seen[0].text;
        EXPECT_TRUE(fake.queue(1234).empty());
        EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path() + "/archiv/001234/20150103"),
                                fs::directory_iterator{}),
                  1);
        EXPECT_EQ(kelqApp->errorStack()->n, 0);
    }
}

// "Abbrechen" while the confirmation waits for its answer: it went out at
// once, so the data centre may have it. The summary says that it is not
// known, as for a cut confirmation, and no box says only "abgebrochen".
TEST_F(Exchange, ACancelWhileTheConfirmationWaitsSaysItIsNotKnown)
{
    queuePack(1234, key, "01-03/15");
    fake.setFault("cleanup", ov_test::FakeFault{std::nullopt, 200, -1});
    CancelWhen cancel([this](kelqOVFileTransferDialog &) { return requestsOf(fake, "cleanup") == 1; });
    recordListen();
    RecordDialogs boxes;
    ov().clearDocSel();
    ov().docDownload(true);
    EXPECT_EQ(cancel.pressed, 1);
    ASSERT_EQ(boxes.seen.size(), 1u) << boxes.seen.back().text;
    EXPECT_EQ(ov_test::toldBox(boxes.seen[0].text).sentence,
              ov_test::kAllFiled + "\n\n1. FKN: 001234; Zeitraum: 01-03/2015 - abgelegt: " + ov_test::kFakePackLists +
                  "\n\n\n\nSie haben die Übertragung abgebrochen; ob das Rechenzentrum die Bestätigung für die Auswertung "
                  "1 erhalten hat, ist nicht bekannt. Sie ist abgelegt; wird sie erneut angeboten, ersetzt sie beim "
                  "nächsten Herunterladen die abgelegte. Was sonst noch bereitliegt, wurde nicht abgelegt und bleibt "
                  "auf dem Server.");
    EXPECT_TRUE(fs::exists(tmp.path() + "/archiv/001234/20150103/0001/info.md5"));
    EXPECT_TRUE(listen.empty());
    EXPECT_EQ(kelqApp->errorStack()->n, 0);
    fake.clearFaults();
    ASSERT_TRUE(fake.waitIdle(10000));
}

// Each waiting pack is judged on its own bytes: one that is no container,
// or names a period that is none, between two good ones gets its own line
// with its own fault, and the good ones around it are filed and confirmed
// (never blamed for it, never offered again). The bad one waits on the
// server and is refused the same way at the next download, alone.
TEST_F(Exchange, EachPackIsJudgedOnItsOwnBytes)
{
    struct Case {
        const char *what;
        std::function<std::optional<ov_test::FakeListPack>(std::string *)> make;
        std::string line; // the middle pack's line, after its number
    } const cases[] = {
        {"bytes that are no container",
         [this](std::string *e) {
             return FakeDataCentre::makeBadListPack(1234, "", ov_test::FakeBadPack::noContainer, key, e);
         },
         "FKN: 001234; Zeitraum: unbekannt - nicht abgelegt: Die Datei ist keine OV2 Datei"},
        {"the period 13/26",
         [this](std::string *e) { return FakeDataCentre::makeListPack(1234, "13/26", true, key, "13", e); },
         "FKN: 001234; Zeitraum: 13/26 - nicht abgelegt: Der in der Datei genannte Zeitraum '13/26' kann nicht "
         "verwendet werden"},
    };
    const std::string lists = ov_test::kFakePackLists;
    recordListen();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        confirmAll();
        fs::remove_all(tmp.path() + "/archiv");
        fake.clearRequests();
        queuePack(1234, key, "01/26");
        std::string error;
        const std::optional<ov_test::FakeListPack> bad = c.make(&error);
        ASSERT_TRUE(bad) << error;
        fake.queuePack(*bad);
        queuePack(1234, key, "02/26");
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "first download" : "next download");
            listen.clear();
            RecordDialogs boxes;
            ov().clearDocSel();
            ov().docDownload(true);
            ASSERT_EQ(boxes.seen.size(), 1u) << boxes.seen.back().text;
            EXPECT_EQ(boxes.seen[0].text,
                      round == 0 ? ov_test::downloadSummary(ov_test::kSomeFiled,
                                                            "1. FKN: 001234; Zeitraum: 01/2026 - abgelegt: " + lists +
                                                                "<br>\n2. " + c.line +
                                                                "<br>\n3. FKN: 001234; Zeitraum: 02/2026 - abgelegt: " +
                                                                lists + "<br>\n")
                                 : ov_test::downloadSummary(ov_test::kNoneFiled, "1. " + c.line + "<br>\n"));
            EXPECT_EQ(boxes.seen[0].stack, "");
            ASSERT_EQ(fake.queue(1234).size(), 1u);
            EXPECT_EQ(fake.queue(1234)[0].bytes, bad->bytes);
            EXPECT_EQ(listen, round == 0 ? std::vector<std::string>{"1234|02/2026|1"} : std::vector<std::string>{});
            EXPECT_EQ(kelqApp->errorStack()->n, 0);
        }
        EXPECT_TRUE(fs::exists(tmp.path() + "/archiv/001234/20260100/0001/info.md5"));
        EXPECT_TRUE(fs::exists(tmp.path() + "/archiv/001234/20260200/0001/info.md5"));
        EXPECT_EQ(requestsOf(fake, "cleanup"), 2u);
    }
}

// A download over a slow line whose bytes keep coming is never cut, however
// long it takes against the request's window: every pack is filed. The
// window is short here (the program's is 30 s).
TEST_F(Exchange, ASlowDownloadIsFiledHoweverLongItTakes)
{
    queuePack(1234, key, "01-03/15");
    queuePack(1234, key, "04/15");
    queuePack(1234, key, "05/15");
    fake.setFault("download", ov_test::FakeFault{std::nullopt, 200, 0, false, false, std::nullopt, 0, 4000});
    kelq_ovExchangeTiming().requestTimeoutMs = 500;
    recordListen();
    RecordDialogs boxes;
    QElapsedTimer took;
    took.start();
    ov().clearDocSel();
    ov().docDownload(true);
    EXPECT_GT(took.elapsed(), 1000);
    ASSERT_EQ(boxes.seen.size(), 1u) << boxes.seen.back().text;
    const std::string lists = ov_test::kFakePackLists;
    EXPECT_EQ(boxes.seen[0].text,
              ov_test::downloadSummary(ov_test::kAllFiled,
                                       "1. FKN: 001234; Zeitraum: 01-03/2015 - abgelegt: " + lists +
                                           "<br>\n2. FKN: 001234; Zeitraum: 04/2015 - abgelegt: " + lists +
                                           "<br>\n3. FKN: 001234; Zeitraum: 05/2015 - abgelegt: " + lists +
                                           "<br>\n"));
    EXPECT_TRUE(fake.queue(1234).empty());
    fake.clearFaults();
    ASSERT_TRUE(fake.waitIdle(10000));
}

// The polling check comes due while an upload is still under way: it waits
// until the upload has ended, and its question comes only then, never over
// the transfer window.
TEST_F(Exchange, APollingCheckWaitsForTheUploadUnderWay)
{
    queuePack(1234, key, "01-03/15");
    fake.setFault("abr_raw", ov_test::FakeFault{std::nullopt, 200, 1500});
    kelq_ovExchangeTiming().docRecheckMs = 100;
    kelq_ovDocArmAfterUpload(ov());
    struct Seen {
        std::string text;
        bool overTransfer;
    };
    std::vector<Seen> seen;
    kelq_test::ModalHook hook([&seen](kelQDialog &d) -> std::optional<int> {
        bool over = false;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *t = qobject_cast<kelqOVFileTransferDialog *>(w); t && t->isVisible())
                over = true;
        if (auto *a = qobject_cast<kelqAskDialog *>(&d)) {
            seen.push_back({a->text().toStdString(), over});
            return KELQ_ASK_B2; // "Nein": no download
        }
        if (auto *b = qobject_cast<kelqStdDialog *>(&d)) {
            seen.push_back({b->text().toStdString(), over});
            return 0;
        }
        return std::nullopt;
    });
    auto run = directRun();
    kelq_ovNeighbours().onRun(ov());
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() >= 3; }, 20000));
    QTest::qWait(200);
    std::string all;
    for (const Seen &x : seen)
        all += x.text + (x.overTransfer ? " [over]\n" : "\n");
    // The run's own two boxes, then the question: none over the window.
    ASSERT_EQ(seen.size(), 3u) << all;
    EXPECT_EQ(seen[0].text, "Datenübertragung erfolgreich abgeschlossen!");
    EXPECT_EQ(seen[2].text, "Ihre Auswertungen stehen auf unserem Server zum Download bereit. Möchten Sie diese "
                            "herunterladen?");
    for (const Seen &x : seen)
        EXPECT_FALSE(x.overTransfer) << x.text;
    // The check asked only once the upload had been answered.
    std::vector<std::string> order;
    for (const auto &r : fake.requests())
        order.push_back(r.type());
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.front(), "abr_raw");
    if (QTimer *t = ov().findChild<QTimer *>(QStringLiteral("kelqOVDocRecheck")))
        t->stop();
    fake.clearFaults();
    ASSERT_TRUE(fake.waitIdle(10000));
}

// What a request puts into "tmp" is its own and goes when it ends: the
// check's answer, the download's answer and its parts, a confirmation's
// answer, a direct upload's request file, and the part of an answer that
// broke off or stood still. "tmp" holds nothing of them afterwards.
TEST_F(Exchange, ARequestLeavesNothingOfItsOwnInTmp)
{
    fake.setCompanyKey(1234, key);
    recordListen();
    auto inTmp = [this] {
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(tmp.path() + "/tmp"))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> before = inTmp();
    {
        // An upload whose evaluation comes back, then a cycle that finds
        // and downloads it.
        RecordDialogs boxes(KELQ_ASK_B3);
        auto run = directRun();
        kelq_ovNeighbours().onRun(ov());
        ASSERT_EQ(fake.queue(1234).size(), 1u);
        if (QTimer *t = ov().findChild<QTimer *>(QStringLiteral("kelqOVDocRecheck")))
            t->stop();
        ov().resetDocCheck(0);
        ov().docCheck();
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.seen.size() >= 4; }, 20000)) << boxes.seen.back().text;
        EXPECT_TRUE(fake.queue(1234).empty());
    }
    EXPECT_EQ(inTmp(), before);
    // A download whose answer breaks off half-way, and one that stands still.
    kelq_ovExchangeTiming().requestTimeoutMs = 500;
    for (const ov_test::FakeFault &fault :
         {ov_test::FakeFault{std::nullopt, 200, 0, true}, ov_test::FakeFault{std::nullopt, 200, -1}}) {
        queuePack(1234, key, "04/15");
        fake.setFault("download", fault);
        RecordDialogs boxes;
        ov().clearDocSel();
        ov().docDownload(true);
        ASSERT_EQ(boxes.seen.size(), 1u);
        fake.clearFaults();
        ASSERT_TRUE(fake.waitIdle(10000));
        EXPECT_EQ(inTmp(), before);
        confirmAll();
    }
}

} // namespace
