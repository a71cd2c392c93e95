// The transfer progress window against the fake data centre, always through
// its modal loop: how the upload judges answers, what it sends, cancel,
// the bar, the download's answer file, and requests that cannot start.
#include "exchange/kelq_ov_file_transfer_dialog.h"

#include "base/kel_err.h"
#include "base/kel_time.h"
#include "exchange/ft/kel_ft_request.h"
#include "exchange/kelq_ov_exchange_timing.h"
#include "support/estack.h"
#include "support/fake_datacentre.h"
#include "support/kelq_geometry_walk.h"
#include "support/temp_dir.h"
#include "ui/kelq_application.h"
#include "ui/kelq_label.h"

#include <QElapsedTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace {

using ov_test::FakeDataCentre;
using ov_test::FakeFault;

// Result code the guard in run() ends a dialog with when it has not finished in time. It differs
// from QDialog::Accepted (1) and QDialog::Rejected (0), so a hung transfer fails the test's check
// on exec()'s result instead of passing.
constexpr int kHung = 99;

// A fixed clock for the upload's answer file name. With it the upload form answers into tmp's
// "ft_1431000000.tmp", so the tests can name that file exactly.
kel_time_t transferClock()
{
    return 1431000000;
}

// Each test starts and ends with an empty application error stack and the fixed clock. Each test
// also gets back the exchange timing it may have changed.
struct TransferDialog : ::testing::Test {
    ov_test::TempDir tmp;
    // Copied when the fixture is built, before a test body changes requestTimeoutMs. TearDown
    // writes the copy back, so the next test sees the default; the cancel test asserts that
    // default is 30000.
    kelqOVExchangeTiming savedTiming = kelq_ovExchangeTiming();

    void SetUp() override
    {
        // Cleared first because appStack() compares exactly what the code under test pushes, and
        // any earlier leftovers would show up in it.
        kel_err_clear(kelqApp->errorStack());
        kel_time_set_clock(&transferClock);
    }
    void TearDown() override
    {
        kel_time_set_clock(nullptr);
        kelq_ovExchangeTiming() = savedTiming;
        kel_err_clear(kelqApp->errorStack());
    }
    // The application's stack, top first, without locations.
    std::string appStack() const
    {
        std::string out;
        // Starts at next, skipping the stack's head node, and walks to the end. An entry without
        // text becomes an empty line, so the line count still matches the entry count.
        for (const kel_el_estack *e = kelqApp->errorStack()->next; e; e = e->next)
            out += ov_test::unlocated(e->text ? *e->text : "") + "\n";
        return out;
    }
    std::unique_ptr<kelqOVFileTransferDialog> upload(const std::string &url, const char *local,
                                                     const char *email = "fibu@example.org", int fkn = 1234,
                                                     long datalen = 0)
    {
        // The upload form: the URL, the local file (null: nothing to send), the type, email and
        // fkn that become the query, tmp as the place of the answer file, and datalen. A datalen
        // of 0 leaves it out of the query, as uploadUrl further down shows.
        return std::make_unique<kelqOVFileTransferDialog>(nullptr, url.c_str(), local, "abr_raw", email, fkn,
                                                          tmp.path().c_str(), datalen, nullptr, 0, nullptr, nullptr);
    }
    // The download form: the data centre's answer to url saved as answer.
    static std::unique_ptr<kelqOVFileTransferDialog> download(const QUrl &url, const std::string &answer)
    {
        // The download form takes the full URL with its query, plus the path the answer is saved
        // under; it has no answer file of its own in tmp.
        return std::make_unique<kelqOVFileTransferDialog>(nullptr, url, answer.c_str(), nullptr, 0, nullptr, nullptr);
    }
    std::vector<std::string> answerFiles() const
    {
        std::vector<std::string> out;
        // Counts only names beginning "ft_", the upload's answer files, so the tests can check
        // that none stays behind after a dialog.
        for (const auto &e : fs::directory_iterator(tmp.path()))
            if (e.path().filename().string().rfind("ft_", 0) == 0)
                out.push_back(e.path().filename().string());
        return out;
    }
};

// exec() that cannot hang the suite.
int run(kelqOVFileTransferDialog &d)
{
    // A single-shot 60-second timer ends exec()'s loop with kHung if the transfer never finishes.
    // The timer lives on the stack for exactly as long as exec() runs.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &d, [&d] { d.done(kHung); });
    guard.start(60000);
    return d.exec();
}

TEST_F(TransferDialog, UploadSucceedsOnlyOnALeadingOkWithASuccessStatus)
{
    FakeDataCentre dc;
    ASSERT_TRUE(dc.ok()) << dc.error();
    const std::string refused = "http://127.0.0.1:" + std::to_string(ov_test::fakeClosedPort()) + "/x";
    // 600 characters plus a line feed. The expected message shows that the dialog quotes at most
    // the first 511 of them.
    const std::string longLine = std::string(600, 'n') + "\n";
    struct Case {
        const char *what;
        std::optional<std::string> answer; // none: the refused address
        int status;
        bool ok;
        std::string message;
    } cases[] = {
        {"ok", "ok", 200, true, ""},
        {"ok with more", "ok: 1\nmore", 200, true, ""},
        {"ok, no line feed", "ok", 200, true, ""},
        {"ok, CR LF", "ok\r\n", 200, true, ""},
        {"ok from a server error", "ok\n", 500, false, "HTTP status 500"},
        {"capitals", "OK\n", 200, false, "invalid response 'OK'"},
        {"leading blank", " ok\n", 200, false, "invalid response ' ok'"},
        {"refusal", "nein\r\n", 200, false, "invalid response 'nein'"},
        {"empty line", "\nok\n", 200, false, "invalid response ''"},
        {"long line", longLine, 200, false, "invalid response '" + std::string(511, 'n') + "'"},
        {"empty", "", 200, false, "unexpected EOF"},
        {"refused", std::nullopt, 200, false, "curl error 7: "},
    };
    // Only the first line decides: exactly "ok" under a status of 200. Capitals, a leading blank,
    // an empty first line or a server error all fail.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        kel_err_clear(kelqApp->errorStack());
        // The refused case sets no fault, since it never reaches the fake; it uses a closed port,
        // which gives curl error 7.
        if (c.answer)
            dc.setFault("abr_raw", FakeFault{*c.answer, c.status});
        auto d = upload(c.answer ? dc.scriptUrl() : refused, nullptr);
        // The name comes from the fixed clock, so each case reuses the same answer file name.
        EXPECT_EQ(d->responseFile(), tmp.file("ft_1431000000.tmp"));
        // A failed upload still ends the dialog as Accepted; the failure shows only in
        // transferOk() and on the error stack.
        EXPECT_EQ(run(*d), QDialog::Accepted);
        EXPECT_EQ(d->transferOk(), c.ok);
        // Only the expected prefix is compared. After "curl error 7: ", for example, curl adds its
        // own text.
        EXPECT_EQ(appStack().substr(0, c.message.size()), c.message) << appStack();
        // Whatever the outcome, the answer file is gone again once the dialog has finished.
        EXPECT_TRUE(answerFiles().empty());
    }
}

TEST_F(TransferDialog, UploadSendsTheFileUnderItsQueryAndShowsWhatHappened)
{
    FakeDataCentre dc;
    ASSERT_TRUE(dc.ok()) << dc.error();
    dc.setFault("abr_raw", FakeFault{std::string("ok: 1\n")});
    // 3 << 20 = 3,145,728 bytes. The whole of it must arrive as the request's single part.
    const std::string data(3 << 20, 'b');
    tmp.write("request.fts", data);
    auto d = upload(dc.scriptUrl(), tmp.file("request.fts").c_str(), "fibu@example.org", 1234, 4711);
    EXPECT_EQ(d->windowTitle().toStdString(), "k.e.l. Ovanta - Datentransfer");
    EXPECT_EQ(d->cancelButton()->text().toStdString(), "Abbrechen");
    EXPECT_EQ(d->statusLabel()->frameStyle(), QFrame::Box | QFrame::Plain);
    EXPECT_EQ(d->progressBar()->maximum(), 100);
    EXPECT_EQ(d->progressBar()->value(), 0);
    EXPECT_EQ(run(*d), QDialog::Accepted);
    EXPECT_TRUE(d->transferOk());
    EXPECT_EQ(d->progressBar()->value(), 100);
    // fkn 1234 is sent padded to six digits as 001234, and datalen follows only because it is
    // nonzero here.
    const std::string url = dc.scriptUrl() + "?type=abr_raw&email=fibu@example.org&fkn=001234&datalen=4711";
    EXPECT_EQ(d->statusText().toStdString(), "Übertragung mit " + url + " beendet");
    EXPECT_EQ(d->statusLabel()->toolTip(), d->statusText());
    const auto r = dc.requests().at(0);
    EXPECT_EQ(r.query, "type=abr_raw&email=fibu@example.org&fkn=001234&datalen=4711");
    ASSERT_EQ(r.parts.size(), 1u);
    EXPECT_TRUE(r.parts[0].data == data);
}

// A slow answer: the request (a download's one byte, an upload's file) is
// sent at once, but the bar is full only when the answer is in.
TEST_F(TransferDialog, TheBarIsFullOnlyOnceTheAnswerIsIn)
{
    FakeDataCentre dc;
    ASSERT_TRUE(dc.ok()) << dc.error();
    // The fault key "" matches both forms. The third value holds the answer back, and waiting
    // samples only the first second of that hold.
    dc.setFault("", FakeFault{std::string("ok\n"), 200, 1500});
    QUrl url(QString::fromStdString(dc.scriptUrl()));
    url.setQuery(QStringLiteral("type=download&fkn=004711"));
    const std::string answer = tmp.file("download_4711_1.ftr");
    tmp.write("request.fts", std::string(4096, 'b'));
    const struct {
        const char *form;
        std::function<std::unique_ptr<kelqOVFileTransferDialog>()> make;
    } forms[] = {
        {"upload", [&] { return upload(dc.scriptUrl(), tmp.file("request.fts").c_str()); }},
        {"download", [&] { return download(url, answer); }},
    };
    for (const auto &f : forms) {
        SCOPED_TRACE(f.form);
        dc.clearRequests();
        auto d = f.make();
        // The most the bar showed while the data centre held its answer
        // (the first second of its wait).
        int waiting = -1;
        QElapsedTimer held;
        QTimer look;
        // Ticks before the request reaches the fake are ignored. The first tick after it starts
        // held, and from then on the highest bar value seen in the first 1000 ms is kept.
        QObject::connect(&look, &QTimer::timeout, d.get(), [&] {
            if (dc.requestCount() == 0)
                return;
            if (!held.isValid())
                held.start();
            if (held.elapsed() < 1000)
                waiting = std::max(waiting, d->progressBar()->value());
        });
        look.start(10);
        EXPECT_EQ(run(*d), QDialog::Accepted);
        look.stop();
        EXPECT_TRUE(d->transferOk());
        // A value of 0 or more proves at least one sample was taken while the answer was held.
        EXPECT_GE(waiting, 0);
        EXPECT_LT(waiting, 100);
        EXPECT_EQ(d->progressBar()->value(), 100);
    }
}

// "Abbrechen" while the data centre does not answer: the request ends at
// once, not at its 30-second time-out, the window is gone within a second,
// and no answer file, half-written or empty, stays behind.
TEST_F(TransferDialog, CancelEndsAStalledRequestAtOnceAndLeavesNoAnswer)
{
    // This rests on TearDown restoring the default. The test shows that a cancel does not wait out
    // these 30 seconds.
    ASSERT_EQ(kelq_ovExchangeTiming().requestTimeoutMs, 30000);
    FakeDataCentre dc;
    ASSERT_TRUE(dc.ok()) << dc.error();
    // No answer at all: the request stalls until it is cancelled.
    dc.setFault("", FakeFault{std::nullopt, 200, -1});
    QUrl url(QString::fromStdString(dc.scriptUrl()));
    url.setQuery(QStringLiteral("type=download&fkn=004711"));
    const std::string answer = tmp.file("download_4711_1.ftr");

    const struct {
        const char *form;
        std::function<std::unique_ptr<kelqOVFileTransferDialog>()> make;
    } forms[] = {
        {"upload", [&] { return upload(dc.scriptUrl(), nullptr); }},
        {"download", [&] { return download(url, answer); }},
    };
    for (const auto &f : forms) {
        SCOPED_TRACE(f.form);
        dc.clearRequests();
        auto d = f.make();
        QElapsedTimer took;
        // Pressed once the request stands at the server.
        QTimer press;
        // The slot stops its own timer so the click happens once, and it starts took right before
        // the click, so elapsed measures only the cancel.
        QObject::connect(&press, &QTimer::timeout, d.get(), [&] {
            if (dc.requestCount() == 0)
                return;
            press.stop();
            took.start();
            d->cancelButton()->click();
        });
        press.start(10);
        // A cancel is the only outcome here that ends as Rejected; failed transfers end as
        // Accepted.
        EXPECT_EQ(run(*d), QDialog::Rejected);
        ASSERT_TRUE(took.isValid());
        EXPECT_LT(took.elapsed(), 1000);
        // The files are checked only after the dialog is destroyed.
        d.reset();
        EXPECT_TRUE(answerFiles().empty());
        EXPECT_FALSE(fs::exists(answer));
        // The fake finishes with the stalled request before the next form or test reuses it.
        EXPECT_TRUE(dc.waitIdle(5000));
    }
}

// What the status line says, in the words of the rest of the program, while
// the data centre holds its answer and after the request ended, for both
// forms and for a request that timed out. The URL stays whole in the tool
// tip; no word of the request's own English account reaches the window.
TEST_F(TransferDialog, TheStatusLineSaysInGermanWhatTheRequestDoes)
{
    FakeDataCentre dc;
    ASSERT_TRUE(dc.ok()) << dc.error();
    QUrl url(QString::fromStdString(dc.scriptUrl()));
    url.setQuery(QStringLiteral("type=download&fkn=004711"));
    const std::string answer = tmp.file("download_4711_1.ftr");
    tmp.write("request.fts", std::string(4096, 'b'));
    const std::string uploadUrl = dc.scriptUrl() + "?type=abr_raw&email=fibu@example.org&fkn=001234";
    const std::string downloadUrl = url.toString().toStdString();
    const struct {
        const char *what;
        std::function<std::unique_ptr<kelqOVFileTransferDialog>()> make;
        FakeFault answer;
        int timeoutMs;
        std::string url;
        const char *end; // the line after the request
    } cases[] = {
        {"upload", [&] { return upload(dc.scriptUrl(), tmp.file("request.fts").c_str()); },
         FakeFault{std::string("ok\n"), 200, 1500}, 30000, uploadUrl, " beendet"},
        {"download", [&] { return download(url, answer); }, FakeFault{std::string("ok\n"), 200, 1500}, 30000,
         downloadUrl, " beendet"},
        {"upload timed out", [&] { return upload(dc.scriptUrl(), tmp.file("request.fts").c_str()); },
         FakeFault{std::nullopt, 200, -1}, 1000, uploadUrl, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        dc.setFault("", c.answer);
        // The timed-out case pairs a server that never answers with a one-second limit, so it ends
        // on the time-out wording.
        kelq_ovExchangeTiming().requestTimeoutMs = c.timeoutMs;
        dc.clearRequests();
        auto d = c.make();
        QString running, shown;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, d.get(), [&] {
            // Records the first status shown once the request is in. statusText() is the full line
            // and must equal the tool tip, while the label's text may be shortened in the middle,
            // so only its two ends are checked.
            if (dc.requestCount() != 0 && running.isEmpty() && !d->statusText().isEmpty()) {
                running = d->statusText();
                shown = d->statusLabel()->text();
                EXPECT_EQ(d->statusLabel()->toolTip(), running);
            }
        });
        look.start(10);
        // The dialog's result is not checked here; only the status lines matter.
        run(*d);
        look.stop();
        EXPECT_EQ(running.toStdString(), "Übertragung mit " + c.url + " läuft...");
        EXPECT_TRUE(shown.startsWith(QStringLiteral("Übertragung mit "))) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(QStringLiteral(" läuft..."))) << shown.toStdString();
        // An empty end marks the time-out case, which uses its own sentence instead of "beendet".
        const std::string end = c.end[0] ? "Übertragung mit " + c.url + c.end
                                         : "Zeitüberschreitung bei der Übertragung mit " + c.url;
        EXPECT_EQ(d->statusText().toStdString(), end);
        EXPECT_EQ(d->statusLabel()->toolTip(), d->statusText());
        // Words of the request's own English status, like the "started a POST request on" that the
        // last test feeds in, must never reach the label.
        for (const char *english : {"request", "started", "finished", "timeout", "POST"})
            EXPECT_FALSE(d->statusLabel()->text().contains(QLatin1String(english))) << english;
        EXPECT_TRUE(dc.waitIdle(5000));
    }
}

// Cancelled or not, the download form leaves the answer file to its caller.
TEST_F(TransferDialog, DownloadLeavesItsAnswerToTheCaller)
{
    FakeDataCentre dc;
    ASSERT_TRUE(dc.ok()) << dc.error();
    QUrl url(QString::fromStdString(dc.scriptUrl()));
    url.setQuery(QStringLiteral("type=download&fkn=004711"));
    const std::string answer = tmp.file("download_4711_1.ftr");
    // The queued pack makes the answer begin with "ok: ".
    dc.queuePack(ov_test::FakeListPack{4711, "<?xml version=\"1.0\"?>\n<x/>\n", "md5", "listpack;004711;01/15;0"});
    auto dl = std::make_unique<kelqOVFileTransferDialog>(nullptr, url, answer.c_str(), nullptr, 0, nullptr, nullptr);
    // The download form keeps no answer file of its own; its answer goes only to the given path.
    EXPECT_EQ(dl->responseFile(), "");
    EXPECT_EQ(run(*dl), QDialog::Accepted);
    EXPECT_TRUE(dl->transferOk());
    // The answer is read after the dialog is destroyed, which shows that destruction leaves the
    // file in place.
    dl.reset();
    EXPECT_EQ(tmp.read("download_4711_1.ftr").substr(0, 4), "ok: ");
    // A download sends one part holding "0" as its request body.
    EXPECT_EQ(dc.requests().back().parts.at(0).data, "0");
}

TEST_F(TransferDialog, DownloadReportsAFailedRequest)
{
    QUrl url(QString::fromStdString("http://127.0.0.1:" + std::to_string(ov_test::fakeClosedPort()) + "/x"));
    auto dl = std::make_unique<kelqOVFileTransferDialog>(nullptr, url, tmp.file("a").c_str(), nullptr, 0, nullptr,
                                                         nullptr);
    EXPECT_EQ(run(*dl), QDialog::Accepted);
    EXPECT_FALSE(dl->transferOk());
    // A refused connection also sets notReached(), telling it apart from a server that answered
    // badly.
    EXPECT_TRUE(dl->notReached());
    // Nothing of a request that failed stays behind.
    EXPECT_FALSE(fs::exists(tmp.file("a")));
}

// A download over a slow line that never stands still: the bar follows the
// answer's bytes and says how many have come, and the request goes on far
// past its window until the whole answer is in.
TEST_F(TransferDialog, ADownloadShowsTheBytesOfItsAnswerAndASlowLineIsNotCut)
{
    FakeDataCentre dc;
    ASSERT_TRUE(dc.ok()) << dc.error();
    // 40,000 bytes trickle in under a 500 ms request limit. Finishing after more than a second,
    // with the whole body saved, shows that steady progress keeps the request alive.
    const std::string body(40000, 'x');
    dc.setFault("download", FakeFault{body, 200, 0, false, false, std::nullopt, 0, 20000});
    kelq_ovExchangeTiming().requestTimeoutMs = 500;
    QUrl url(QString::fromStdString(dc.scriptUrl()));
    url.setQuery(QStringLiteral("type=download&fkn=004711"));
    auto d = download(url, tmp.file("download_4711_1.ftr"));
    std::vector<int> values;
    std::vector<std::string> texts;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, d.get(), [&] {
        const std::string text = d->progressBar()->text().toStdString();
        // A sample is kept only when the bar's text changes; values stays parallel to texts, index
        // for index.
        if (texts.empty() || texts.back() != text) {
            texts.push_back(text);
            values.push_back(d->progressBar()->value());
        }
    });
    look.start(20);
    QElapsedTimer took;
    took.start();
    EXPECT_EQ(run(*d), QDialog::Accepted);
    look.stop();
    EXPECT_TRUE(d->transferOk()) << d->failureText();
    EXPECT_GT(took.elapsed(), 1000);
    EXPECT_EQ(tmp.read("download_4711_1.ftr"), body);
    EXPECT_EQ(d->progressBar()->value(), 100);
    // The byte counts use a dot as the thousands separator.
    EXPECT_EQ(d->progressBar()->text().toStdString(), "40.000 von 40.000 Bytes");
    // Several steps on the way, each below full.
    int between = 0;
    // Counts the texts with partial byte counts; each of them must have a bar below full.
    for (size_t i = 0; i < texts.size(); ++i)
        if (texts[i].find(" von 40.000 Bytes") != std::string::npos && texts[i] != "40.000 von 40.000 Bytes") {
            ++between;
            EXPECT_LT(values[i], 100) << texts[i];
        }
    EXPECT_GE(between, 3);
}

TEST_F(TransferDialog, RequestThatCannotStartEndsTheWindowAsAFailure)
{
    struct Case {
        const char *url;
        int initFault;
        std::string message;
    } cases[] = {
        {"::x", 0, "invalid URL '::x'\n"},
        {"ftp://h/x", 0, "invalid URL 'ftp://h/x'\n"},
        {"http://", 0, "invalid URL 'http://'\n"},
        {"http://127.0.0.1:1/x", 2, "kelqOVFileTransferDialog constructor fails\ncurl error: code=2\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        kel_err_clear(kelqApp->errorStack());
        // Set only around construction and reset at once, so later cases and tests start with a
        // working library.
        kel_ft_set_init_fault(c.initFault);
        auto d = upload(c.url, nullptr);
        kel_ft_set_init_fault(0);
        // Even a request that never started ends the dialog as Accepted, with transferOk() false.
        EXPECT_EQ(run(*d), QDialog::Accepted);
        EXPECT_FALSE(d->transferOk());
        EXPECT_EQ(appStack(), c.message);
        EXPECT_TRUE(answerFiles().empty());
    }
    // The download form rejects an ftp URL in the same way.
    QUrl bad(QStringLiteral("ftp://h/x"));
    auto dl = std::make_unique<kelqOVFileTransferDialog>(nullptr, bad, tmp.file("a").c_str(), nullptr, 0, nullptr,
                                                         nullptr);
    EXPECT_EQ(run(*dl), QDialog::Accepted);
    EXPECT_FALSE(dl->transferOk());
}

TEST_F(TransferDialog, LongStatusIsShortenedInTheMiddleAndKeptWhole)
{
    const QString url = QStringLiteral("http://transfer.rechenzentrum.example/tz/"
                                       "scripts/ov_transfer.cgi?type=abr_raw&email=fibu@example.org&fkn=001234");
    const QString status = QStringLiteral("started a POST request on ") + url;
    for (int size : kelq_test::kFitFontSizes) {
        SCOPED_TRACE(size);
        kelq_test::FontSize font(size);
        // An ftp URL cannot start a request, so the status line changes only through the direct
        // call below.
        auto d = upload("ftp://h/x", nullptr);
        d->on_ft_status_changed(status);
        kelQLabel *l = d->statusLabel();
        // The shortened text must fit inside the label at every font size, while statusText() and
        // the tool tip keep the whole line.
        EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->contentsRect().width());
        EXPECT_TRUE(l->text().startsWith(QStringLiteral("Übertragung mit http://"))) << l->text().toStdString();
        EXPECT_TRUE(l->text().endsWith(QStringLiteral("fkn=001234 läuft..."))) << l->text().toStdString();
        EXPECT_EQ(d->statusText(), QStringLiteral("Übertragung mit ") + url + QStringLiteral(" läuft..."));
        EXPECT_EQ(l->toolTip(), d->statusText());
    }
}

} // namespace
