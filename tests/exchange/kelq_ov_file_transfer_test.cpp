// The transfer object: its signals in order on the GUI thread, failures and
// time-outs, two requests at once, deletion while a request runs, release
// from its own signal, a failed set-up, and the neighbour table's factory.
#include "exchange/kelq_ov_file_transfer.h"

#include "app/kelq_ov_neighbours.h"
#include "exchange/ov_exchange_register.h"
#include "support/estack.h"
#include "support/fake_datacentre.h"
#include "support/temp_dir.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using ov_test::FakeDataCentre;
using ov_test::FakeFault;

// Every signal of one transfer, in the order it came, as a line.
struct SignalLog {
    // Every signal of the transfer becomes one line here, progress as "send d/n" or "read d/n", so
    // order across kinds can be compared exactly, as the POST test does with its last three lines.
    std::vector<std::string> lines;
    // Set only by the ft_complete handler; waitFor polls this flag, so a test waits for the end
    // signal itself and not just for the request to be over.
    bool ended = false;
    // Each connection uses the transfer as context object, so Qt drops it when the transfer is
    // destroyed and no handler runs after that, which the deletion test relies on when it finds no
    // end logged. The lambdas capture this, so the log must outlive any signal that can still
    // arrive.
    void attach(kelqDizoFileTransfer *t)
    {
        QObject::connect(t, &kelqDizoFileTransfer::ft_status_changed, t,
                         [this](const QString &s) { lines.push_back("status " + s.toStdString()); });
        QObject::connect(t, &kelqDizoFileTransfer::ft_timeout, t, [this] { lines.push_back("timeout"); });
        QObject::connect(t, &kelqDizoFileTransfer::ft_send_transfer_progress, t, [this](int d, int n) {
            lines.push_back("send " + std::to_string(d) + "/" + std::to_string(n));
        });
        QObject::connect(t, &kelqDizoFileTransfer::ft_read_transfer_progress, t, [this](int d, int n) {
            lines.push_back("read " + std::to_string(d) + "/" + std::to_string(n));
        });
        QObject::connect(t, &kelqDizoFileTransfer::ft_complete, t, [this, t](bool error) {
            lines.push_back(error ? "complete error" : "complete");
            // The end must be delivered on the application's main thread, where the test's event
            // loop runs, and by then the transfer must already report no pending request, so a
            // handler may delete or restart it.
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
            EXPECT_FALSE(t->hasPendingRequests());
            ended = true;
        });
    }
    // The lines without the progress ones, and the kinds of progress seen.
    std::vector<std::string> statusAndEnd() const
    {
        // rfind(prefix, 0) searches only at position 0, so "== 0" is a starts-with test; every
        // line not starting with "send " or "read " is kept, in its order.
        std::vector<std::string> out;
        for (const auto &l : lines)
            if (l.rfind("send ", 0) != 0 && l.rfind("read ", 0) != 0)
                out.push_back(l);
        return out;
    }
    int count(const char *prefix) const
    {
        // Each matching line adds the bool as 1: for {"send 1/2", "send 2/2", "read 14/14"} and
        // prefix "send " the count is 2.
        int n = 0;
        for (const auto &l : lines)
            n += l.rfind(prefix, 0) == 0;
        return n;
    }
};

// Fills the argument struct the neighbour table's factory takes; mode is passed through as an int,
// and the factory test below expects 1 to give a POST and 2 a GET.
kelqOVTransferArgs args(std::string url, std::string local, int mode, std::string answer)
{
    kelqOVTransferArgs a;
    a.url = std::move(url);
    a.localFile = std::move(local);
    a.mode = mode;
    a.answerFile = std::move(answer);
    return a;
}

bool waitFor(const bool &flag, int ms = 30000)
{
    // qWaitFor keeps processing events while it polls, so queued signals reach the log; the flag
    // is read through a reference each time, and false comes back after ms, 30 s by default.
    return QTest::qWaitFor([&] { return flag; }, ms);
}

struct Transfer : ::testing::Test {
    // A fresh temporary directory for each test, holding the upload, answer and local files.
    ov_test::TempDir tmp;
    // The error stack whose st member every transfer is given; the set-up failure test reads its
    // top entry.
    ov_test::Stack stack;

    // Arguments in constructor order: stack, URL, local file (null for none), mode, time-out in
    // ms, answer file, proxy host and port, then three further pointers, the first two of which
    // the proxy test fills with user name and password.
    std::unique_ptr<kelqDizoFileTransfer> make(const std::string &url, const char *local, int mode,
                                               const char *answer, int timeoutMs = 20000,
                                               const char *proxy = nullptr, int port = 0)
    {
        return std::make_unique<kelqDizoFileTransfer>(stack.st, QUrl(QString::fromStdString(url)), local, mode,
                                                      timeoutMs, answer, proxy, port, nullptr, nullptr, nullptr);
    }
};

// A POST reports its request going out, then its answer coming in (a
// download's packs are a POST's answer), then its end.
TEST_F(Transfer, SuccessfulPostReportsStartSendThenReadProgressFinishAndComplete)
{
    FakeDataCentre dc;
    ASSERT_TRUE(dc.ok()) << dc.error();
    // 150000 bytes make the upload large enough that send progress is reported before the answer
    // comes.
    tmp.write("up", std::string(150000, 'u'));
    const std::string url = dc.scriptUrl() + "?type=test&fkn=004711";
    auto t = make(url, tmp.file("up").c_str(), kelqDizoFileTransfer::FtModePost, tmp.file("answer").c_str());
    ASSERT_TRUE(t->isOk());
    EXPECT_FALSE(t->hasPendingRequests());
    SignalLog log;
    log.attach(t.get());
    t->start();
    // start returns at once; the request already counts as pending before any event has been
    // processed.
    EXPECT_TRUE(t->hasPendingRequests());
    ASSERT_TRUE(waitFor(log.ended));
    EXPECT_EQ(log.statusAndEnd(), (std::vector<std::string>{"status started a POST request on " + url,
                                                            "status finished a POST request on " + url, "complete"}));
    EXPECT_GT(log.count("send "), 0);
    // The last three lines are the final read progress, the finished status and complete, so the
    // answer's read progress must end at its full length, 14 of 14.
    EXPECT_EQ(log.lines[log.lines.size() - 3], "read 14/14"); // "test ok: fake\n"
    // Every "send" before the first "read".
    const auto firstRead = std::find_if(log.lines.begin(), log.lines.end(),
                                        [](const std::string &l) { return l.rfind("read ", 0) == 0; });
    // Counting send lines from the first read to the end: zero means no upload progress came once
    // the answer began.
    EXPECT_EQ(std::count_if(firstRead, log.lines.end(), [](const std::string &l) { return l.rfind("send ", 0) == 0; }),
              0);
    // A successful transfer leaves no error text at all, not an empty one.
    EXPECT_FALSE(t->errorText());
    EXPECT_EQ(tmp.read("answer"), "test ok: fake\n");
}

TEST_F(Transfer, GetReportsReadProgressOnly)
{
    FakeDataCentre dc;
    ASSERT_TRUE(dc.ok()) << dc.error();
    // The fake serves this folder, and the URL's /linux/.index.xml path is expected to return this
    // very file, as the final comparison shows.
    tmp.write("updates/.index.xml", std::string(100000, 'i'));
    dc.serveUpdates(tmp.file("updates"));
    const std::string url = dc.updateUrl() + "/linux/.index.xml";
    // A GET writes its body into the local file; no answer file is given.
    auto t = make(url, tmp.file("index").c_str(), kelqDizoFileTransfer::FtModeGet, nullptr);
    SignalLog log;
    log.attach(t.get());
    t->start();
    ASSERT_TRUE(waitFor(log.ended));
    EXPECT_EQ(log.statusAndEnd(), (std::vector<std::string>{"status started a GET request on " + url,
                                                            "status finished a GET request on " + url, "complete"}));
    EXPECT_EQ(log.count("send "), 0);
    EXPECT_GT(log.count("read "), 0);
    // Read progress ends at the full 100000 bytes written above, and no send progress came at all.
    EXPECT_EQ(log.lines[log.lines.size() - 3], "read 100000/100000");
    EXPECT_EQ(tmp.read("index"), tmp.read("updates/.index.xml"));
}

TEST_F(Transfer, FailuresEndWithTheirTextAndOnlyATimeOutReportsAStatus)
{
    FakeDataCentre dc;
    ASSERT_TRUE(dc.ok()) << dc.error();
    // With this setting the server holds the request without an answer, which is why b ends in a
    // time-out below.
    dc.setFault("", FakeFault{std::nullopt, 200, -1});
    // A port where nothing listens: the connection is refused before any request is sent.
    const std::string refused = "http://127.0.0.1:" + std::to_string(ov_test::fakeClosedPort()) + "/x";
    const std::string stalled = dc.scriptUrl() + "?type=test";

    auto a = make(refused, nullptr, kelqDizoFileTransfer::FtModePost, tmp.file("a").c_str());
    // Only b gets a 300 ms window; a keeps the 20 s default, since its refusal ends it at once.
    auto b = make(stalled, nullptr, kelqDizoFileTransfer::FtModePost, tmp.file("b").c_str(), 300);
    SignalLog la, lb;
    la.attach(a.get());
    lb.attach(b.get());
    // Both requests run at the same time, started in the other order; each log must still hold
    // only its own transfer's signals.
    b->start();
    a->start();
    ASSERT_TRUE(waitFor(la.ended));
    ASSERT_TRUE(waitFor(lb.ended));

    // A refused request gets neither a finished status nor a time-out: its start, then the error
    // end.
    EXPECT_EQ(la.lines, (std::vector<std::string>{"status started a POST request on " + refused, "complete error"}));
    ASSERT_TRUE(a->errorText());
    EXPECT_EQ(a->errorText()->rfind("curl error 7: ", 0), 0u) << *a->errorText();
    // notReached and timedOut tell the two failures apart: the refused request never reached the
    // server.
    EXPECT_TRUE(a->notReached());
    EXPECT_FALSE(a->timedOut());
    // Nothing was received, so no answer file is created.
    EXPECT_FALSE(std::filesystem::exists(tmp.file("a")));

    // The timeout signal comes before its status text, and both come before the error end.
    EXPECT_EQ(lb.statusAndEnd(), (std::vector<std::string>{"status started a POST request on " + stalled, "timeout",
                                                           "status timeout for request on " + stalled,
                                                           "complete error"}));
    ASSERT_TRUE(b->errorText());
    EXPECT_EQ(b->errorText()->rfind("curl error 28: ", 0), 0u) << *b->errorText();
    // It had reached the server: it stood still, it was not refused.
    EXPECT_TRUE(b->timedOut());
    EXPECT_FALSE(b->notReached());
}

TEST_F(Transfer, ProxyPasswordShowsInNoSignalOrText)
{
    ov_test::FakeDataCentreOptions options;
    options.proxy = true;
    // The password contains a colon and may reach the proxy only inside its authorization header.
    options.proxyAuth = std::make_pair("user", "geheim:pw");
    FakeDataCentre proxy(options);
    ASSERT_TRUE(proxy.ok()) << proxy.error();
    // The host need not exist: through the proxy the fake answers for it, while without a proxy
    // port the request fails.
    const QUrl url(QStringLiteral("http://transfer.rechenzentrum.example/tz/scripts/ov_transfer.cgi?type=test"));
    // Stderr is captured so anything the transfer prints is searched for the password as well.
    testing::internal::CaptureStderr();
    std::string seen;
    // First through the proxy's real port, which succeeds, then with port 0, which fails and
    // leaves a curl error text to search.
    for (int port : {proxy.port(), 0}) {
        SCOPED_TRACE(port);
        kelqDizoFileTransfer t(stack.st, url, nullptr, kelqDizoFileTransfer::FtModePost, 5000,
                               tmp.file("answer").c_str(), "127.0.0.1", port, "user", "geheim:pw", nullptr);
        SignalLog log;
        log.attach(&t);
        t.start();
        ASSERT_TRUE(waitFor(log.ended));
        EXPECT_EQ(log.lines.back(), port ? "complete" : "complete error");
        for (const auto &l : log.lines)
            seen += l + "\n";
        // value_or gives an empty line for the request that succeeded.
        seen += t.errorText().value_or("") + "\n";
    }
    seen += testing::internal::GetCapturedStderr();
    // The failed second request replaced nothing of the first one's answer.
    EXPECT_EQ(tmp.read("answer"), "test ok: fake\n");
    // The first request's header is compared byte for byte with the expected credentials value.
    EXPECT_EQ(proxy.requests().at(0).header("Proxy-Authorization").value_or(""), "Basic dXNlcjpnZWhlaW06cHc=");
    EXPECT_NE(seen.find("curl error "), std::string::npos) << seen;
    // Neither signals, error texts nor stderr may contain the password's first part.
    EXPECT_EQ(seen.find("geheim"), std::string::npos) << seen;
}

TEST_F(Transfer, DeletingARunningTransferWaitsForItsRequest)
{
    FakeDataCentre dc;
    ASSERT_TRUE(dc.ok()) << dc.error();
    // The same holding setting as above: the request stays open until its client leaves.
    dc.setFault("", FakeFault{std::nullopt, 200, -1});
    auto t = make(dc.scriptUrl() + "?type=test", nullptr, kelqDizoFileTransfer::FtModePost, tmp.file("answer").c_str(),
                  1500); // long enough to be received under load
    SignalLog log;
    log.attach(t.get());
    t->start();
    // Waiting until the server holds the request, so the reset below destroys a transfer whose
    // request is running.
    ASSERT_TRUE(dc.waitForRequests(1, 20000));
    // The destructor has to deal with the running request; the server then sees its client go.
    t.reset();
    // The request has ended by now: the server saw its client go.
    EXPECT_TRUE(dc.waitIdle(20000));
    // Any queued signal would be delivered now; the log must still show no end, since a deleted
    // transfer reports nothing.
    QCoreApplication::processEvents();
    EXPECT_FALSE(log.ended);
}

// A quit waits on no request: every one still running ends at once, with
// its thread, however long its window, and its object can go at once.
TEST_F(Transfer, AQuitEndsEveryRunningRequestAtOnce)
{
    FakeDataCentre dc;
    ASSERT_TRUE(dc.ok()) << dc.error();
    dc.setFault("", FakeFault{std::nullopt, 200, -1});
    // 600 s windows: no time-out can end these requests within the 5 s bound below.
    auto a = make(dc.scriptUrl() + "?type=test", nullptr, kelqDizoFileTransfer::FtModePost, tmp.file("a").c_str(),
                  600000);
    auto b = make(dc.updateUrl() + "/linux/.index.xml", tmp.file("b").c_str(), kelqDizoFileTransfer::FtModeGet,
                  nullptr, 600000);
    a->start();
    b->start();
    // Both requests must be held by the server before the quit.
    ASSERT_TRUE(dc.waitForRequests(2, 20000));
    const auto began = std::chrono::steady_clock::now();
    // endAll is static and ends the requests of every transfer at once, not just one object's.
    kelqDizoFileTransfer::endAll();
    a.reset();
    b.reset();
    // The quit and both deletions together must take under 5 s.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
    EXPECT_TRUE(dc.waitIdle(20000));
    // An ended POST leaves no answer file.
    EXPECT_FALSE(std::filesystem::exists(tmp.file("a")));
}

TEST_F(Transfer, CompletionSlotReleasesTheTransferLater)
{
    FakeDataCentre dc;
    ASSERT_TRUE(dc.ok()) << dc.error();
    // release takes the object out of the unique_ptr: only the deleteLater in the handler below
    // deletes it.
    auto *t = make(dc.scriptUrl() + "?type=test", nullptr, kelqDizoFileTransfer::FtModePost,
                   tmp.file("answer").c_str())
                  .release();
    // The QPointer becomes null once the object is destroyed, which shows the deferred delete ran.
    QPointer<kelqDizoFileTransfer> alive(t);
    bool done = false;
    // The handler asks for deletion from inside the transfer's own signal; the object must survive
    // until control returns to the event loop.
    QObject::connect(t, &kelqDizoFileTransfer::ft_complete, t, [t, &done](bool) {
        t->deleteLater();
        done = true;
    });
    t->start();
    ASSERT_TRUE(waitFor(done));
    // Delivers posted deferred deletions now instead of waiting for the next pass of the event
    // loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

TEST_F(Transfer, FailedLibrarySetUpIsReportedAndNothingStarts)
{
    // Code 2 makes the library set-up in the constructor fail; it is reset right after so later
    // transfers set up normally.
    kel_ft_set_init_fault(2);
    auto t = make("http://127.0.0.1:1/x", nullptr, kelqDizoFileTransfer::FtModePost, tmp.file("answer").c_str());
    kel_ft_set_init_fault(0);
    EXPECT_FALSE(t->isOk());
    // The failure is pushed on the error stack with its code, and its entry names the constructor.
    EXPECT_EQ(stack.top_message(), "curl error: code=2");
    EXPECT_NE(stack.top().find("kelqDizoFileTransfer::kelqDizoFileTransfer()"), std::string::npos) << stack.top();
    // A transfer whose set-up failed ignores start: nothing becomes pending.
    t->start();
    EXPECT_FALSE(t->hasPendingRequests());
}

TEST_F(Transfer, FactoryOfTheNeighbourTableMapsTheRequestArguments)
{
    // The interim table is installed and the old one kept, to be restored at the end.
    kelqOVNeighbours old = kelq_ovSetNeighbours(kelq_ovInterimNeighbours());
    // Registering the exchange fills the table's newFileTransfer entry, which the assert checks.
    ov_exchangeRegister();
    ASSERT_TRUE(kelq_ovNeighbours().newFileTransfer);
    FakeDataCentre dc;
    ASSERT_TRUE(dc.ok()) << dc.error();
    tmp.write("request", "eins\nzwei\n");
    tmp.write("updates/f", "file");
    dc.serveUpdates(tmp.file("updates"));

    // post uploads the request file and writes the answer to the answer file; get has an empty
    // local file, and its body lands in the answer file, as the expected content "file" shows.
    struct Case {
        const char *what;
        kelqOVTransferArgs args;
        std::string method, sent, answer;
    } cases[] = {
        {"post", args(dc.scriptUrl() + "?type=test&fkn=004711", tmp.file("request"), 1, tmp.file("answer")), "POST",
         "eins\nzwei\n", "test ok: fake\n"},
        {"get", args(dc.updateUrl() + "/linux/f", "", 2, tmp.file("answer")), "GET", "", "file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case so requests().at(0) is this case's request.
        dc.clearRequests();
        // The factory returns an owning pointer to the base type, held here.
        std::unique_ptr<kelqOVTransfer> t(kelq_ovNeighbours().newFileTransfer(stack.st, c.args));
        ASSERT_TRUE(t && t->isOk());
        // error starts true, so a missing end signal cannot pass as success.
        bool done = false, error = true;
        QObject::connect(t.get(), &kelqOVTransfer::ft_complete, t.get(), [&](bool e) {
            done = true;
            error = e;
        });
        t->start();
        ASSERT_TRUE(waitFor(done));
        EXPECT_FALSE(error);
        const auto r = dc.requests().at(0);
        EXPECT_EQ(r.method, c.method);
        // Origin plus target must give back the whole URL, query included: the factory passes it
        // on unchanged.
        EXPECT_EQ(c.args.url, dc.origin() + r.target);
        if (c.method == "POST") {
            // The first part of the POST body holds the request file's content.
            EXPECT_EQ(r.parts.at(0).data, c.sent);
        }
        EXPECT_EQ(tmp.read("answer"), c.answer);
    }
    // The old table is put back so other tests see it.
    kelq_ovSetNeighbours(std::move(old));
}

} // namespace
