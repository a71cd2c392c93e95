// The document check cycle over a stand-in transfer that the test ends by
// hand: what each company's answer adds, how a cycle ends (question,
// signal, re-arm), one request at a time, and the requests' URL and proxy.
#include "exchange/kelq_ov_exchange_testutil.h"

#include "app/kelq_ov_transfer_fake.h"
#include "datafiles/ov_config.h"
#include "exchange/kelq_ov_doc_exchange.h"
#include "ui/kelq_msg.h"

#include <QSignalSpy>
#include <QTimer>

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
    // (none: no answer file) and gives what the cycle found.
    int cycle(const std::optional<std::string> &a, const std::optional<std::string> &b)
    {
        ov().setDocCheckQuiet(true);
        ov().resetDocCheck(0);
        const size_t first = ft.made.size();
        ov().docCheck();
        EXPECT_EQ(ft.made.size(), first + 1);
        ft.made.back().object->finish(a, !a);
        EXPECT_EQ(ft.made.size(), first + 2);
        ft.made.back().object->finish(b, !b);
        return ov().docState().found;
    }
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

TEST_F(DocCheck, AnswersAddTheirNumberOnlyWhenTheyBeginWithOk)
{
    openWith();
    struct Case {
        std::optional<std::string> a, b;
        int found;
    } cases[] = {
        {"ok: 3\n", "ok: 0\n", 3},
        {"ok\n", "ok: 1", 1},
        {"ok: -2\n", "ok: 1\n", 1},
        {"OK: 3\n", "", 0},
        {"ok: 3\r\n", "nein\n", 3},
        {"ok: " + std::string(70, '9') + "\n", "ok: 2\n", 2},
        {std::nullopt, "ok: 4\n", 4}, // a stalled or failed request counts nothing
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.a.value_or("(none)"));
        EXPECT_EQ(cycle(c.a, c.b), c.found);
    }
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
        ft.made.back().object->finish("ok\n");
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

// A check that broke off is told, counts nothing of the part that came
// (which may read "ok: 1" of "ok: 12"), asks no further company, stops the
// polling and lets a quiet caller know that the cycle failed.
TEST_F(DocCheck, ACheckThatBreaksOffEndsTheCycleTold)
{
    openWith();
    for (bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "quiet" : "asking");
        RecordDialogs boxes;
        QSignalSpy checked(&ov(), &kelqOV::docsChecked);
        kelq_ovDocArmAfterUpload(ov());
        recheck()->stop();
        ov().setDocCheckQuiet(quiet);
        ov().resetDocCheck(0);
        ov().docState().waiting = true;
        const size_t first = ft.made.size();
        ov().docCheck();
        ASSERT_EQ(ft.made.size(), first + 1);
        ft.made.back().object->breakOff("ok: 1");
        EXPECT_EQ(ft.made.size(), first + 1); // the second company is not asked
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].text, "Die Verbindung wurde unterbrochen; es wurde nichts geändert.");
        EXPECT_NE(boxes.seen[0].stack.find("curl error 18"), std::string::npos) << boxes.seen[0].stack;
        EXPECT_EQ(ov().docState().found, 0);
        EXPECT_FALSE(ov().docState().waiting);
        EXPECT_FALSE(recheck()->isActive());
        EXPECT_TRUE(kelq_ovDocCycleFailed(ov()));
        ASSERT_EQ(checked.count(), quiet ? 1 : 0);
        if (quiet) {
            EXPECT_FALSE(checked[0][0].toBool());
        }
    }
    // The next cycle starts clean.
    ov().resetDocCheck(0);
    ov().docCheck();
    EXPECT_FALSE(kelq_ovDocCycleFailed(ov()));
}

TEST_F(DocCheck, StartUpChecksWhenDirectTransferIsTheWay)
{
    openWith([](ov_xml_config &c) { c.TRANSART = "Direktübertragung"; });
    ASSERT_EQ(ft.made.size(), 1u);
    EXPECT_NE(ft.made[0].args.url.find("type=download_test&fkn=001234"), std::string::npos);
}

} // namespace
