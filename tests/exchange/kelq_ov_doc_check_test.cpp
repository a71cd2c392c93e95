// The document check cycle over a stand-in transfer that the test ends by
// hand: what each company's answer adds, how a cycle ends (question,
// signal, re-arm), one request at a time, and the requests' URL and proxy.
#include "exchange/kelq_ov_exchange_testutil.h"

#include "app/kelq_ov_transfer_fake.h"
#include "datafiles/ov_config.h"
#include "exchange/kelq_ov_doc_exchange.h"
#include "support/kelq_geometry_walk.h"
#include "support/kelq_gui_harness.h"
#include "ui/kelq_msg.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QSignalSpy>
#include <QTest>
#include <QStatusBar>
#include <QTimer>

#include <functional>

namespace {

using ov_test::FakeTransfers;
using ov_test::RecordDialogs;

class DocCheck : public ov_test::ExchangeTest {
protected:
    FakeTransfers ft;


    void SetUp() override
    {
        company(1234, 2015, 1, 3);
        company(5678, 2015, 1, 3, "Zweite GmbH");
    }
    void TearDown() override
    {
        // Requests still pending belong to nobody once the test ends.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (auto &m : ft.made)
            delete m.object.data();
    }

    void openWith(std::function<void(ov_xml_config &)> settings = {})
    {
        if (settings)
            data.config(settings);
        open("001234", "20150103");
    }

    QTimer *recheck() { return ov().findChild<QTimer *>(QStringLiteral("kelqOVDocRecheck")); }

    // What the re-check timer does when it fires.
    void fire()
    {
        ASSERT_TRUE(recheck()->isActive());
        recheck()->stop();
        ov().docCheck();
    }

    // Runs one quiet cycle with these first lines for the two companies
    // under the HTTP status and gives what the cycle found.
    int cycle(const std::string &a, const std::string &b, int status = 200)
    {
        ov().setDocCheckQuiet(true);
        ov().resetDocCheck(0);
        const size_t first = ft.made.size();
        ov().docCheck();
        EXPECT_EQ(ft.made.size(), first + 1);
        ft.made.back().object->status = status;
        ft.made.back().object->finish(a);
        EXPECT_EQ(ft.made.size(), first + 2);
        ft.made.back().object->status = status;
        ft.made.back().object->finish(b);
        return ov().docState().found;
    }
    // The exchange's note in the status bar, "" while none shows.
    QLabel *note() { return ov().statusBar()->findChild<QLabel *>(QStringLiteral("kelqOVDocNote")); }
    std::string statusLine() { return note() && !note()->isHidden() ? note()->text().toStdString() : std::string(); }
};

TEST_F(DocCheck, EachCompanyIsAskedInTurnWithAPostOfItsNumber)
{
    openWith();
    ov().resetDocCheck(0);
    ov().setDocCheckQuiet(true);
    QSignalSpy checked(&ov(), &kelqOV::docsChecked);
    ov().docCheck();
    ASSERT_EQ(ft.made.size(), 1u);
    const kelqOVTransferArgs &a = ft.made[0].args;
    EXPECT_EQ(a.url, "http://transfer.rechenzentrum.example/tz/scripts/ov_transfer.cgi?type=download_test&fkn=001234");
    EXPECT_EQ(a.mode, 1);
    EXPECT_EQ(a.timeoutMs, 30000);
    EXPECT_EQ(a.localFile, "");
    EXPECT_EQ(a.answerFile, tmp.path() + "/tmp/1234_1426152030.ftr");
    EXPECT_FALSE(a.proxyHost);
    EXPECT_EQ(ft.made[0].object->starts, 1);
    ft.made[0].object->finish("ok: 2\n");
    ASSERT_EQ(ft.made.size(), 2u);
    EXPECT_NE(ft.made[1].args.url.find("fkn=005678"), std::string::npos);
    ft.made[1].object->finish("ok: 0\n");
    ASSERT_EQ(checked.count(), 1);
    EXPECT_EQ(checked[0][0].toBool(), true);
    EXPECT_EQ(ov().docState().found, 2);
    // Each finished request is released later, never inside its own signal.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(ft.made[0].object.isNull());
    EXPECT_TRUE(ft.made[1].object.isNull());
}

// Only a count is an answer: a company whose answer is none is not known,
// and the next one is asked all the same. A cycle that found nothing but
// could not ask every company says so to the user who asked, with the
// answer in the details, and never that nothing waits.
TEST_F(DocCheck, OnlyACountIsAnAnswerAndNoAnswerIsNotZero)
{
    openWith();
    RecordDialogs boxes;
    struct Case {
        std::string a, b;
        int status;
        int found;
        const char *unknownAnswer; // the details of a cycle that could not tell; NULL: it could
    } const cases[] = {
        {"ok: 3\n", "ok: 0\n", 200, 3, nullptr},
        {"ok: 0\n", "ok: 0\r\n", 200, 0, nullptr},
        {"ok\n", "ok: 1", 200, 1, nullptr},
        {"ok: -2\n", "ok: 1\n", 200, 1, nullptr},
        {"ok: 3\r\n", "nein\n", 200, 3, nullptr},
        {"ok: " + std::string(70, '9') + "\n", "ok: 2\n", 200, 2, nullptr},
        {"ok: -2\n", "ok: 0\n", 200, 0, "Antwort des Rechenzentrums: \"ok: -2\""},
        {"ok: 0\n", " ok: 3\n", 200, 0, "Antwort des Rechenzentrums: \" ok: 3\""},
        {"OK: 3\n", "", 200, 0, "Antwort des Rechenzentrums: \"OK: 3\""},
        {"", "ok: 0\n", 200, 0, "Antwort des Rechenzentrums: (leer)"},
        // A server that failed counts nothing, whatever its page says.
        {"ok: 14\n", "ok: 14\n", 500, 0, "Antwort des Rechenzentrums: \"ok: 14\" (HTTP-Status 500)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.a + "|" + c.b + "|" + std::to_string(c.status));
        boxes.seen.clear();
        EXPECT_EQ(cycle(c.a, c.b, c.status), c.found);
        EXPECT_EQ(kelq_ovDocCycleFailed(ov()), c.unknownAnswer != nullptr);
        if (!c.unknownAnswer) {
            EXPECT_TRUE(boxes.seen.empty()) << boxes.seen[0].text;
            continue;
        }
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].caption.find("Fehler") != std::string::npos, true) << boxes.seen[0].caption;
        EXPECT_NE(boxes.seen[0].text.find("Das Rechenzentrum hat keine gültige Antwort gegeben; ob Auswertungen "
                                          "zum Download bereitliegen, ist nicht bekannt."),
                  std::string::npos)
            << boxes.seen[0].text;
        EXPECT_NE(boxes.seen[0].text.find(
                      ov_test::toldText("Das Rechenzentrum hat keine gültige Antwort gegeben; ob Auswertungen zum "
                                        "Download bereitliegen, ist nicht bekannt.",
                                        c.unknownAnswer)),
                  std::string::npos)
            << boxes.seen[0].text;
    }
}

// A check request that fails says nothing about what waits and ends the
// cycle there (the next company would go the same way): counted is nothing
// of a part that came (it may read "ok: 1" of "ok: 12"). The user who
// asked hears why; an automatic check is quiet, its status bar says it, and
// the polling an upload armed goes on. A company that did answer with
// documents is still offered.
TEST_F(DocCheck, ACheckThatFailsEndsTheCycleAndIsNeverNone)
{
    openWith();
    struct Case {
        const char *what;
        std::function<void(ov_test::FakeTransfer &)> end;
        std::string cause;
    } const cases[] = {
        {"broke off", [](ov_test::FakeTransfer &t) { t.breakOff("ok: 1"); }, "Die Verbindung wurde unterbrochen"},
        {"not reached", [](ov_test::FakeTransfer &t) { t.notReach(); }, "Das Rechenzentrum war nicht erreichbar"},
        {"failed", [](ov_test::FakeTransfer &t) { t.finish(std::string(), true); },
         "Die Anfrage an das Rechenzentrum ist fehlgeschlagen"},
    };
    const std::string unknown = "; ob Auswertungen zum Download bereitliegen, ist nicht bekannt.";
    for (const Case &c : cases) {
        for (bool quiet : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (quiet ? ", quiet" : ", polling"));
            RecordDialogs boxes;
            QSignalSpy checked(&ov(), &kelqOV::docsChecked);
            ov().setDocCheckQuiet(quiet);
            ov().resetDocCheck(0);
            ov().docState().waiting = !quiet;
            const size_t first = ft.made.size();
            ov().docCheck();
            ASSERT_EQ(ft.made.size(), first + 1);
            c.end(*ft.made.back().object);
            EXPECT_EQ(ft.made.size(), first + 1); // the second company is not asked
            EXPECT_EQ(ov().docState().found, 0);
            EXPECT_TRUE(kelq_ovDocCycleFailed(ov()));
            if (quiet) {
                ASSERT_EQ(boxes.seen.size(), 1u);
                EXPECT_NE(boxes.seen[0].text.find(c.cause + unknown), std::string::npos) << boxes.seen[0].text;
                EXPECT_NE(boxes.seen[0].text.find("Einzelheiten:<br>curl error"), std::string::npos)
                    << boxes.seen[0].text;
                ASSERT_EQ(checked.count(), 1);
                EXPECT_FALSE(checked[0][0].toBool());
                EXPECT_FALSE(recheck()->isActive());
            } else {
                EXPECT_TRUE(boxes.seen.empty()) << boxes.seen[0].text;
                EXPECT_EQ(statusLine(), c.cause + unknown + " Es wird in einer Minute erneut gefragt.");
                EXPECT_TRUE(ov().docState().waiting);
                EXPECT_TRUE(recheck()->isActive());
                EXPECT_EQ(checked.count(), 0);
                recheck()->stop();
            }
        }
    }

    // Documents reported before the failure are offered.
    RecordDialogs boxes;
    boxes.answers.push_back(KELQ_ASK_B2); // "&Nein"
    ov().setDocCheckQuiet(false);
    ov().resetDocCheck(0);
    ov().docCheck();
    ft.made.back().object->finish("ok: 2\n");
    ft.made.back().object->breakOff("ok: 1");
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, "Ihre Auswertungen stehen auf unserem Server zum Download bereit. Möchten Sie diese "
                                  "herunterladen?");

    // The next cycle starts clean.
    ov().resetDocCheck(0);
    ov().docCheck();
    EXPECT_FALSE(kelq_ovDocCycleFailed(ov()));
}

// The start's check is no question of the user's: a failure interrupts
// nothing and says nothing waits neither, only the status bar tells.
TEST_F(DocCheck, TheStartsCheckThatGetsNoAnswerOnlyNotesIt)
{
    openWith([](ov_xml_config &c) { c.TRANSART = "Direktübertragung"; });
    RecordDialogs boxes;
    ASSERT_EQ(ft.made.size(), 1u);
    ft.made[0].object->status = 500;
    ft.made[0].object->finish("<html>Internal Server Error</html>\n");
    ASSERT_EQ(ft.made.size(), 2u);
    ft.made[1].object->finish("ok: 0\n");
    EXPECT_TRUE(boxes.seen.empty()) << boxes.seen[0].text;
    EXPECT_EQ(statusLine(), "Das Rechenzentrum hat keine gültige Antwort gegeben; ob Auswertungen zum Download "
                            "bereitliegen, ist nicht bekannt.");
    EXPECT_FALSE(recheck()->isActive());
}

TEST_F(DocCheck, DocumentsFoundAreOfferedOnceAndNoStopsPolling)
{
    openWith();
    RecordDialogs boxes;
    boxes.answers.push_back(KELQ_ASK_B2); // "&Nein"
    kelq_ovDocArmAfterUpload(ov());
    ASSERT_TRUE(recheck()->isActive());
    EXPECT_EQ(recheck()->interval(), 60000);
    recheck()->stop();
    ov().docCheck();
    ft.made.back().object->finish("ok: 2\n");
    ft.made.back().object->finish("ok: 0\n");
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, "Ihre Auswertungen stehen auf unserem Server zum Download bereit. Möchten Sie diese "
                                  "herunterladen?");
    EXPECT_EQ(ft.made.size(), 2u); // nothing fetched
    EXPECT_FALSE(ov().docState().waiting);
    EXPECT_FALSE(recheck()->isActive());
}

TEST_F(DocCheck, WaitingCycleThatFindsNothingRearmsOnce)
{
    openWith();
    QSignalSpy checked(&ov(), &kelqOV::docsChecked);
    kelq_ovDocArmAfterUpload(ov());
    kelq_ovDocArmAfterUpload(ov()); // a second upload arms no second timer
    EXPECT_EQ(ov().findChildren<QTimer *>(QStringLiteral("kelqOVDocRecheck")).size(), 1);
    for (int round = 0; round < 2; ++round) {
        fire();
        ft.made.back().object->finish("ok: 0\n");
        ft.made.back().object->finish("ok: 0\n");
        EXPECT_TRUE(recheck()->isActive());
        EXPECT_EQ(ov().docState().firmaIndex, 0);
    }
    EXPECT_EQ(ft.made.size(), 4u);
    EXPECT_EQ(checked.count(), 0);
}

TEST_F(DocCheck, EmptyKeyringEndsAtOnce)
{
    openWith();
    ov().keyring()->FIRMA_LIST.clear();
    QSignalSpy checked(&ov(), &kelqOV::docsChecked);
    ov().resetDocCheck(0);
    ov().docCheck();
    EXPECT_TRUE(ft.made.empty());
    ASSERT_EQ(checked.count(), 1);
    EXPECT_FALSE(checked[0][0].toBool());
    kelq_ovDocArmAfterUpload(ov());
    fire();
    EXPECT_TRUE(recheck()->isActive());
    EXPECT_EQ(checked.count(), 1);
}

TEST_F(DocCheck, CycleAskedForWhileARequestIsPendingStartsAfterItFromTheFirstCompany)
{
    openWith();
    QSignalSpy checked(&ov(), &kelqOV::docsChecked);
    ov().resetDocCheck(0);
    ov().docCheck();
    ft.made[0].object->finish("ok: 0\n");
    ASSERT_EQ(ft.made.size(), 2u); // the second company is asked
    // The re-check timer and the lists browser come in meanwhile.
    ov().docCheck();
    ov().setDocCheckQuiet(true);
    ov().resetDocCheck(0);
    ov().docCheck();
    EXPECT_EQ(ft.made.size(), 2u); // never two requests at once
    ft.made[1].object->finish("ok: 5\n");
    ASSERT_EQ(ft.made.size(), 3u);
    EXPECT_NE(ft.made[2].args.url.find("fkn=001234"), std::string::npos);
    ft.made[2].object->finish("ok: 0\n");
    ft.made[3].object->finish("ok: 0\n");
    ASSERT_EQ(checked.count(), 1);
    EXPECT_FALSE(checked[0][0].toBool());
}

TEST_F(DocCheck, ProxyOnlyWhenTheSettingsSwitchItOn)
{
    openWith([](ov_xml_config &c) {
        c.PROXY_SERVER = "proxy.example";
        c.PROXY_PORT = "3128";
        c.PROXY_USER = "u";
    });
    ov().docCheck();
    EXPECT_FALSE(ft.made[0].args.proxyHost);
    EXPECT_FALSE(ft.made[0].args.proxyUser);
    ft.made[0].object->finish("ok\n");
    ft.made[1].object->finish("ok\n");

    ov().config()->USE_PROXY = "1";
    ov().resetDocCheck(0);
    ov().docCheck();
    EXPECT_EQ(ft.made[2].args.proxyHost, "proxy.example");
    EXPECT_EQ(ft.made[2].args.proxyPort, 3128);
    EXPECT_EQ(ft.made[2].args.proxyUser, "u");
}

TEST_F(DocCheck, UnusableUrlOrTransferEndsTheCycleAndTellsAQuietCaller)
{
    openWith([](ov_xml_config &c) { c.USRV = "ftp://transfer.example/x"; });
    {
            RecordDialogs boxes;
        QSignalSpy checked(&ov(), &kelqOV::docsChecked);
        kelq_ovDocArmAfterUpload(ov());
        ov().setDocCheckQuiet(true);
        ov().docCheck();
        EXPECT_TRUE(ft.made.empty());
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].text, "Ungültige URL 'ftp://transfer.example/x?type=download_test&fkn=001234'.");
        ASSERT_EQ(checked.count(), 1);
        EXPECT_FALSE(checked[0][0].toBool());
        EXPECT_FALSE(ov().docState().waiting);
    }
    ov().config()->USRV.reset();
    {
        ft.ok = false;
        RecordDialogs boxes;
        QSignalSpy checked(&ov(), &kelqOV::docsChecked);
        ov().resetDocCheck(0);
        ov().docCheck();
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_NE(boxes.seen[0].stack.find("kelqDizoFileTransfer constructor fails"), std::string::npos);
        ASSERT_EQ(checked.count(), 1);
        EXPECT_FALSE(checked[0][0].toBool());
    }
}

TEST_F(DocCheck, StartUpChecksWhenDirectTransferIsTheWay)
{
    openWith([](ov_xml_config &c) { c.TRANSART = "Direktübertragung"; });
    ASSERT_EQ(ft.made.size(), 1u);
    EXPECT_NE(ft.made[0].args.url.find("type=download_test&fkn=001234"), std::string::npos);
}

} // namespace

namespace {

// The polling's note is read whole at every font size the settings offer,
// in the main window's designed width: the bar takes the lines it needs.
// It goes once it is no longer true: the next poll that finds the
// evaluations takes it away before its question, and it does not come
// back after it.
TEST_F(DocCheck, ThePollingNoteFitsAndGoesWhenNoLongerTrue)
{
    openWith();
    ov().resize(1000, 750);
    ov().show();
    const std::string noted = "Die Verbindung wurde unterbrochen; ob Auswertungen zum Download bereitliegen, ist nicht "
                              "bekannt. Es wird in einer Minute erneut gefragt.";
    for (int points : kelq_test::kFitFontSizes) {
        SCOPED_TRACE(points);
        kelq_test::FontSize size(points);
        // The new font's height reaches the bar by a posted layout request,
        // which a busy machine may not have run after a short wait.
        QTest::qWait(20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        ov().layout()->activate();
        const int quietBar = ov().statusBar()->height();
        RecordDialogs boxes;
        boxes.answers.push_back(KELQ_ASK_B2); // "&Nein"
        ov().setDocCheckQuiet(false);
        ov().resetDocCheck(0);
        ov().docState().waiting = true;
        ov().docCheck();
        ft.made.back().object->breakOff("ok: 1");
        ASSERT_EQ(statusLine(), noted);
        QTest::qWait(20);
        QLabel *n = note();
        ASSERT_TRUE(n->isVisible());
        const QRect bar = ov().statusBar()->rect();
        EXPECT_TRUE(bar.contains(n->geometry())) << n->geometry().height() << " in " << bar.height();
        EXPECT_GE(n->height(), n->heightForWidth(n->width()));
        // Laid out as the label lays it out: every word on a line within it.
        const QRect need = n->fontMetrics().boundingRect(QRect(0, 0, n->contentsRect().width(), 10000),
                                                         Qt::TextWordWrap, n->text());
        EXPECT_LE(need.height(), n->contentsRect().height());
        // Nor taller than its lines: the window keeps its room for the work.
        EXPECT_LE(ov().statusBar()->height(), quietBar + need.height())
            << need.height() << " of text in a bar of " << ov().statusBar()->height();

        // The next poll finds the evaluations: asked without the note.
        std::string underQuestion = "not asked";
        kelq_test::ModalHook hook([&](kelQDialog &) -> std::optional<int> {
            underQuestion = statusLine();
            return KELQ_ASK_B2;
        });
        fire();
        ft.made.back().object->finish("ok: 2\n");
        ft.made.back().object->finish("ok: 0\n");
        EXPECT_EQ(underQuestion, "");
        EXPECT_EQ(statusLine(), "");
        EXPECT_FALSE(ov().docState().waiting);
        for (int i = 0; i < 50 && ov().statusBar()->height() != quietBar; ++i)
            QTest::qWait(20);
        EXPECT_EQ(ov().statusBar()->height(), quietBar);
    }
    ov().hide();
}

} // namespace
