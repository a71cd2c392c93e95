// The settings form's connection test with the real transfer object against
// the fake data centre: what reaches the server, and the box for each answer.
#include "app/kelq_ov_config.h"

#include "app/kelq_ov_fakes.h"
#include "app/kelq_ov_transfer.h"
#include "base/kel_time.h"
#include "exchange/kelq_ov_file_transfer.h"
#include "support/fake_datacentre.h"
#include "support/temp_dir.h"
#include "ui/kelq_application.h"
#include "ui/kelq_lined.h"

#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

using ov_test::ToldBox;
using ov_test::toldBox;

kel_time_t fixedClock()
{
    return 1431000000;
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The real factory in the neighbour table for the scope.
struct RealTransfers {
    kelqOVNeighbours old;
    RealTransfers() : old(kelq_ovNeighbours()) { kelq_ovNeighbours().newFileTransfer = &kelq_ovNewFileTransfer; }
    ~RealTransfers() { kelq_ovSetNeighbours(std::move(old)); }
};

TEST(ServerTest, RealRequestReachesTheFakeAndItsAnswerDecides)
{
    ov_test::TempDir tmp;
    fs::create_directories(tmp.file("tmp"));
    fs::create_directories(tmp.file("etc"));
    kel_time_set_clock(&fixedClock);
    RealTransfers real;
    ov_test::Window w(tmp.path());
    ASSERT_EQ(w->loadConfig(), 0);

    ov_test::FakeDataCentre dc;
    ASSERT_TRUE(dc.ok()) << dc.error();
    const std::string ok = "Der Verbindungstest wurde erfolgreich durchgeführt.";
    const std::string failed = "Beim Verbindungstest ist ein Fehler aufgetreten: ";
    const std::string invalid = failed + "Das Rechenzentrum hat keine gültige Antwort gegeben.";
    // Only a good status with a first line "test ok: " is success; every
    // other answer says why it is none, the answer below "Einzelheiten:".
    struct Case {
        const char *what;
        std::optional<ov_test::FakeFault> fault; // none: the route's own answer
        bool stopped;
        ToldBox box;
    } cases[] = {
        {"the fake's answer", std::nullopt, false, {ok, ""}},
        {"capital T", ov_test::FakeFault{std::string("Test ok: x\n")}, false,
         {invalid, "Antwort des Rechenzentrums: \"Test ok: x\""}},
        {"500 that says test ok", ov_test::FakeFault{std::string("test ok: yes\n"), 500}, false,
         {invalid, "Antwort des Rechenzentrums: \"test ok: yes\" (HTTP-Status 500)"}},
        {"500 on the route's own page", ov_test::FakeFault{std::nullopt, 500}, false,
         {invalid, "Antwort des Rechenzentrums: \"test ok: fake\" (HTTP-Status 500)"}},
        {"malformed", ov_test::FakeFault{std::string("<html>Fehler</html>\n")}, false,
         {invalid, "Antwort des Rechenzentrums: \"<html>Fehler</html>\""}},
        {"empty", ov_test::FakeFault{std::string()}, false, {invalid, "Antwort des Rechenzentrums: (leer)"}},
        {"fake stopped", std::nullopt, true, {failed + "Das Rechenzentrum war nicht erreichbar.", "curl error 7: "}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        dc.clearRequests();
        dc.clearFaults();
        if (c.fault)
            dc.setFault("test", *c.fault);
        if (c.stopped)
            dc.stop();
        ov_test::RecordDialogs boxes;
        kelqOVConfig form(&*w, 4711);
        form.urlField()->setText(QString::fromStdString(dc.scriptUrl()));
        form.onServerTest();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.seen.empty(); }, 30000));
        ASSERT_EQ(boxes.seen.size(), 1u);
        const ToldBox told = toldBox(boxes.seen[0].text);
        EXPECT_EQ(told.sentence, c.box.sentence);
        EXPECT_EQ(told.details.substr(0, c.box.details.size()), c.box.details) << told.details;
        EXPECT_TRUE(boxes.seen[0].stack.empty()) << boxes.seen[0].stack;
        if (!c.stopped) {
            ASSERT_EQ(dc.requestCount(), 1u);
            const auto r = dc.requests()[0];
            EXPECT_EQ(r.query, "type=test&fkn=004711");
            ASSERT_EQ(r.parts.size(), 1u);
            EXPECT_EQ(r.parts[0].data, readFile(std::string(OV_SOURCE_DIR) + "/tests/app/fixtures/server_test_request.fts"));
        }
        EXPECT_FALSE(form.testRunning());
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    kel_time_set_clock(nullptr);
    kel_err_clear(kelqApp->errorStack());
}

// An answer that does not arrive whole proves nothing, even when what came
// begins like a good one: cut short, reset or out of time, the test says
// that the connection broke off in a plain box, never in the error report,
// with the transport's account as details.
TEST(ServerTest, AnAnswerThatBreaksOffFailsTheTest)
{
    ov_test::TempDir tmp;
    fs::create_directories(tmp.file("tmp"));
    fs::create_directories(tmp.file("etc"));
    RealTransfers real;
    ov_test::Window w(tmp.path());
    ASSERT_EQ(w->loadConfig(), 0);
    ov_test::FakeDataCentre dc;
    ASSERT_TRUE(dc.ok()) << dc.error();
    // Half of it is still a whole first line.
    const std::string answer = "test ok: fake\n" + std::string(200, 'x') + "\n";
    const std::string broke = "Die Verbindung wurde unterbrochen";
    struct {
        const char *what;
        ov_test::FakeFault fault;
        std::string cause;
    } const cases[] = {
        {"cut", {answer, 200, 0, true}, broke},
        {"reset", {answer, 200, 0, false, true}, broke},
        // Standing still is a time-out, not a broken line.
        {"timeout", {std::nullopt, 200, -1}, "Zeitüberschreitung: Die Verbindung zum Rechenzentrum stand zu lange still"},
    };
    const int saved = kelq_ovServerTestTimeoutMs();
    kelq_ovServerTestTimeoutMs() = 700;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        dc.setFault("test", c.fault);
        ov_test::RecordDialogs boxes;
        kelqOVConfig form(&*w, 4711);
        form.urlField()->setText(QString::fromStdString(dc.scriptUrl()));
        form.onServerTest();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.seen.empty(); }, 10000));
        ASSERT_EQ(boxes.seen.size(), 1u);
        const ToldBox told = toldBox(boxes.seen[0].text);
        EXPECT_EQ(told.sentence, "Beim Verbindungstest ist ein Fehler aufgetreten: " + c.cause + ".");
        EXPECT_EQ(told.details.rfind("curl error ", 0), 0u) << told.details;
        EXPECT_TRUE(boxes.seen[0].stack.empty()) << boxes.seen[0].stack;
        EXPECT_EQ(kelqApp->errorStack()->n, 0);
        EXPECT_FALSE(form.testRunning());
        EXPECT_TRUE(fs::is_empty(tmp.file("tmp")));
        ASSERT_TRUE(dc.waitIdle(10000));
    }
    kelq_ovServerTestTimeoutMs() = saved;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    kel_err_clear(kelqApp->errorStack());
}

// A server that does not answer: the test keeps its 30-second limit, but
// "Stopp" ends the request at once, without a box, and leaves no file.
TEST(ServerTest, AStalledTestIsStoppedAtOnce)
{
    ov_test::TempDir tmp;
    fs::create_directories(tmp.file("tmp"));
    fs::create_directories(tmp.file("etc"));
    RealTransfers real;
    ov_test::Window w(tmp.path());
    ASSERT_EQ(w->loadConfig(), 0);
    ov_test::FakeDataCentre dc;
    ASSERT_TRUE(dc.ok()) << dc.error();
    dc.setFault("test", ov_test::FakeFault{std::nullopt, 200, -1});
    ov_test::RecordDialogs boxes;
    {
        kelqOVConfig form(&*w, 4711);
        form.urlField()->setText(QString::fromStdString(dc.scriptUrl()));
        form.onServerTest();
        ASSERT_TRUE(dc.waitForRequests(1, 10000));
        ASSERT_TRUE(form.testRunning());
        form.onServerTest(); // the button reads "Stopp" now
        EXPECT_FALSE(form.testRunning());
        // The request has ended: the server sees its connection go.
        EXPECT_TRUE(dc.waitIdle(1000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return fs::is_empty(tmp.file("tmp")); }, 1000));
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(boxes.seen.empty());
    kel_err_clear(kelqApp->errorStack());
}

} // namespace
