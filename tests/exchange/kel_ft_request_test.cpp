// The request on the wire, against the fake data centre: the one form part
// and its bytes, the headers, the answer file, failures and their codes,
// proxy credentials, TLS verification and progress.
#include "exchange/ft/kel_ft_request.h"

#include "support/fake_datacentre.h"
#include "support/io_fault.h"
#include "support/shell.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

using ov_test::FakeDataCentre;
using ov_test::FakeFault;
using ov_test::FakeHttpRequest;

struct Request : ::testing::Test {
    ov_test::TempDir tmp;
    void SetUp() override { ASSERT_EQ(kel_ft_global_init(), 0); }

    int post(const std::string &url, const char *local, const char *answer, kel_ft_result *res,
             const char *proxy = nullptr, const char *user = nullptr, const char *password = nullptr,
             const char *ca = nullptr, int timeoutMs = 20000)
    {
        return kel_ft_post(url.c_str(), local, answer, proxy, user, password, ca, nullptr, nullptr, timeoutMs, res);
    }
};

// Bytes that a text-mode path would change: NUL, CR LF, lone CR, high bytes.
std::string awkwardBytes(size_t n)
{
    std::string s;
    unsigned v = 7;
    while (s.size() < n) {
        v = v * 1103515245u + 12345u;
        switch (v % 7) {
        case 0: s += '\0'; break;
        case 1: s += "\r\n"; break;
        case 2: s += '\r'; break;
        default: s += static_cast<char>(v >> 16); break;
        }
    }
    s.resize(n);
    return s;
}

TEST_F(Request, PostSendsTheFileAsTheOnlyPartWithoutFileNameTypeOrExpect)
{
    FakeDataCentre dc;
    ASSERT_TRUE(dc.ok()) << dc.error();
    const std::string data = awkwardBytes(300 * 1024);
    tmp.write("upload.bin", data);
    kel_ft_result res;
    const std::string url = dc.scriptUrl() + "?type=abr_raw&email=a%2Bb%20c%26d@x.de&fkn=001234&datalen=77";
    ASSERT_EQ(post(url, tmp.file("upload.bin").c_str(), tmp.file("answer").c_str(), &res), 0) << res.errorBuffer;

    ASSERT_EQ(dc.requestCount(), 1u);
    const FakeHttpRequest r = dc.requests()[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/tz/scripts/ov_transfer.cgi?type=abr_raw&email=a%2Bb%20c%26d@x.de&fkn=001234&datalen=77");
    EXPECT_FALSE(r.header("Expect"));
    EXPECT_FALSE(r.header("Cache-Control"));
    ASSERT_EQ(r.parts.size(), 1u);
    EXPECT_EQ(r.parts[0].headers, "Content-Disposition: form-data; name=\"file_content\"");
    EXPECT_FALSE(r.parts[0].hasFilename);
    EXPECT_FALSE(r.parts[0].hasContentType);
    tmp.write("received.bin", r.parts[0].data);
    int status = -1;
    ov_test::shell_out("cmp " + ov_test::shell_quote(tmp.file("upload.bin")) + " " +
                           ov_test::shell_quote(tmp.file("received.bin")),
                       &status);
    EXPECT_EQ(status, 0);
}

TEST_F(Request, PostWithoutAFileSendsZeroFromMemory)
{
    FakeDataCentre dc;
    ASSERT_TRUE(dc.ok()) << dc.error();
    // A temporary file would land in TMPDIR; it must stay empty.
    ov_test::TempDir scratch;
    const char *old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    setenv("TMPDIR", scratch.path().c_str(), 1);
    const std::string missing = tmp.file("no-such-file");
    for (const char *local : {static_cast<const char *>(nullptr), missing.c_str()}) {
        SCOPED_TRACE(local ? "missing file" : "no file");
        dc.clearRequests();
        kel_ft_result res;
        ASSERT_EQ(post(dc.scriptUrl() + "?type=download_test&fkn=000001", local, tmp.file("answer").c_str(), &res),
                  0);
        ASSERT_EQ(dc.requestCount(), 1u);
        const FakeHttpRequest r = dc.requests()[0];
        ASSERT_EQ(r.parts.size(), 1u);
        EXPECT_EQ(r.parts[0].name, "file_content");
        EXPECT_EQ(r.parts[0].data, "0");
        EXPECT_EQ(tmp.read("answer"), "ok: 0\n");
    }
    if (old)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
    EXPECT_TRUE(scratch.entries().empty());
    EXPECT_FALSE(fs::exists(missing));
}

TEST_F(Request, GetAsksForNoCacheAndWritesTheFile)
{
    FakeDataCentre dc;
    ASSERT_TRUE(dc.ok()) << dc.error();
    tmp.write("updates/sub dir/a.bin", awkwardBytes(5000));
    dc.serveUpdates(tmp.file("updates"));
    kel_ft_result res;
    const std::string url = dc.updateUrl() + "/linux/sub%20dir/a.bin";
    ASSERT_EQ(kel_ft_get(url.c_str(), tmp.file("got").c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         20000, &res),
              0);
    const FakeHttpRequest r = dc.requests().at(0);
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.header("Cache-Control").value_or(""), "no-cache");
    EXPECT_EQ(tmp.read("got"), tmp.read("updates/sub dir/a.bin"));
    // What arrives is business data: the owner's alone.
    EXPECT_EQ(fs::status(tmp.file("got")).permissions() & fs::perms::mask, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(Request, AnswerFileHoldsTheBodyWhateverTheStatus)
{
    struct Case {
        const char *what;
        FakeFault fault;
    } cases[] = {
        {"CR LF kept", {std::string("ok: 1\r\nzwei\r\n\0drei", 18), 200}},
        {"server error", {std::string("ok but 500\n"), 500}},
        {"redirect not followed", {std::string("moved\n"), 302}},
        {"empty", {std::string(), 200}},
    };
    FakeDataCentre dc;
    ASSERT_TRUE(dc.ok()) << dc.error();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        dc.setFault("test", c.fault);
        tmp.write("answer", "old content that must go");
        kel_ft_result res;
        EXPECT_EQ(post(dc.scriptUrl() + "?type=test", nullptr, tmp.file("answer").c_str(), &res), 0);
        EXPECT_EQ(tmp.read("answer"), *c.fault.body);
    }
}

TEST_F(Request, FailuresKeepTheirOwnCodesAndLeaveNoAnswer)
{
    FakeDataCentre dc;
    ASSERT_TRUE(dc.ok()) << dc.error();
    dc.setFault("stall", FakeFault{std::nullopt, 200, -1});
    dc.setFault("late", FakeFault{std::nullopt, 200, 400});

    // brokeOff: got under way and ended before the whole answer was in;
    // notReached: nothing of it reached a server.
    struct Case {
        const char *what;
        std::string url;
        int timeoutMs;
        std::vector<int> codes; // one of them: a reset shows as either
        bool timedOut;
        bool brokeOff;
        bool notReached;
    } cases[] = {
        {"refused", "http://127.0.0.1:" + std::to_string(ov_test::fakeClosedPort()) + "/x", 20000, {7}, false, false,
         true},
        {"no such host", "http://nonexistent.invalid/x", 20000, {6}, false, false, true},
        {"stalled", dc.scriptUrl() + "?type=stall", 300, {28}, true, true, false},
        {"cut body", dc.scriptUrl() + "?type=cut", 20000, {18}, false, true, false},
        {"reset", dc.scriptUrl() + "?type=reset", 20000, {52, 56}, false, true, false},
        {"other scheme", "ftp://127.0.0.1/x", 20000, {1}, false, false, false},
    };
    dc.setFault("cut", FakeFault{std::string(1000, 'a'), 200, 0, true});
    dc.setFault("reset", FakeFault{std::string(100000, 'a'), 200, 0, false, true});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        kel_ft_result res;
        testing::internal::CaptureStderr();
        EXPECT_EQ(post(c.url, nullptr, tmp.file("answer").c_str(), &res, nullptr, nullptr, nullptr, nullptr,
                       c.timeoutMs),
                  1);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(std::find(c.codes.begin(), c.codes.end(), kel_ft_last_code(res)), c.codes.end())
            << kel_ft_last_code(res) << " " << kel_ft_error_buffer(res);
        EXPECT_EQ(kel_ft_broke_off(res), c.brokeOff);
        EXPECT_EQ(kel_ft_not_reached(res), c.notReached);
        EXPECT_NE(std::string(kel_ft_error_buffer(res)), "");
        EXPECT_EQ(kel_ft_timed_out(res), c.timedOut);
        EXPECT_FALSE(kel_ft_canceled(res));
        // The failure is the caller's to report: nothing of it on standard error.
        EXPECT_EQ(err.find("curl ret"), std::string::npos) << err;
        // Nothing of an answer that did not come whole stays behind.
        EXPECT_EQ(fs::directory_iterator(tmp.path()) == fs::directory_iterator(), true);
    }

    // A time-out of 0 sets no limit: the late answer arrives.
    kel_ft_result res;
    EXPECT_EQ(post(dc.scriptUrl() + "?type=late", nullptr, tmp.file("answer").c_str(), &res, nullptr, nullptr,
                   nullptr, nullptr, 0),
              0);
    EXPECT_EQ(tmp.read("answer"), "error: unknown type 'late'\n");
    EXPECT_EQ(res.httpStatus, 200);

    // An error status is an answer like any other; its status is kept.
    dc.setFault("late", FakeFault{std::string("kaputt\n"), 500});
    EXPECT_EQ(post(dc.scriptUrl() + "?type=late", nullptr, tmp.file("answer").c_str(), &res, nullptr, nullptr,
                   nullptr, nullptr, 0),
              0);
    EXPECT_EQ(tmp.read("answer"), "kaputt\n");
    EXPECT_EQ(res.httpStatus, 500);
}

// The user's cancel from another thread ends a request the server does not
// answer at once, not at its time-out: code 42, the canceled flag, and no
// answer file left. One asked for before the request began sends nothing.
TEST_F(Request, AnAbortEndsTheRequestAtOnceAndLeavesNoAnswer)
{
    FakeDataCentre dc;
    ASSERT_TRUE(dc.ok()) << dc.error();
    dc.setFault("", FakeFault{std::nullopt, 200, -1});
    const std::string url = dc.updateUrl() + "/linux/bin/ovanta2";
    for (bool early : {false, true}) {
        SCOPED_TRACE(early ? "before the request" : "while it waits");
        dc.clearRequests();
        kel_ft_abort abort;
        if (early)
            abort.request();
        std::thread user([&] {
            if (!early && dc.waitForRequests(1, 10000))
                abort.request();
        });
        kel_ft_result res;
        const auto began = std::chrono::steady_clock::now();
        testing::internal::CaptureStderr();
        EXPECT_EQ(kel_ft_get(url.c_str(), tmp.file("ovanta2.dl").c_str(), nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, 30000, &res, &abort),
                  1);
        testing::internal::GetCapturedStderr();
        user.join();
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
        EXPECT_EQ(kel_ft_last_code(res), 42) << kel_ft_error_buffer(res);
        EXPECT_TRUE(kel_ft_canceled(res));
        EXPECT_FALSE(kel_ft_timed_out(res));
        EXPECT_FALSE(kel_ft_broke_off(res)); // the user's own end
        EXPECT_FALSE(fs::exists(tmp.file("ovanta2.dl")));
        EXPECT_EQ(dc.requestCount(), early ? 0u : 1u);
    }
}

TEST_F(Request, AnswerFileThatCannotBeOpenedSendsNothing)
{
    FakeDataCentre dc;
    ASSERT_TRUE(dc.ok()) << dc.error();
    kel_ft_result res;
    const std::string answer = tmp.file("no-dir/answer");
    testing::internal::CaptureStderr();
    EXPECT_EQ(post(dc.scriptUrl() + "?type=test", nullptr, answer.c_str(), &res), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("cannot open file '" + answer + "' for writing"), std::string::npos) << err;
    EXPECT_EQ(kel_ft_last_code(res), 0);
    EXPECT_EQ(dc.requestCount(), 0u);
}

TEST_F(Request, DashOrNoAnswerFileWritesToStandardOutput)
{
    FakeDataCentre dc;
    ASSERT_TRUE(dc.ok()) << dc.error();
    for (const char *answer : {static_cast<const char *>(nullptr), "-"}) {
        SCOPED_TRACE(answer ? answer : "none");
        kel_ft_result res;
        testing::internal::CaptureStdout();
        EXPECT_EQ(post(dc.scriptUrl() + "?type=test", nullptr, answer, &res), 0);
        std::fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "test ok: fake\n");
    }
}

TEST_F(Request, ProxyGetsAbsoluteTargetsAndBasicCredentialsThatNeverShow)
{
    ov_test::FakeDataCentreOptions options;
    options.proxy = true;
    options.proxyAuth = std::make_pair("user", "pa:ss");
    FakeDataCentre proxy(options);
    ASSERT_TRUE(proxy.ok()) << proxy.error();
    const std::string hostPort = "127.0.0.1:" + std::to_string(proxy.port());
    const std::string url = "http://transfer.rechenzentrum.example/tz/scripts/ov_transfer.cgi?type=test&fkn=004711";
    kel_ft_result res;
    testing::internal::CaptureStderr();
    ASSERT_EQ(post(url, nullptr, tmp.file("answer").c_str(), &res, hostPort.c_str(), "user", "pa:ss"), 0)
        << res.errorBuffer;
    EXPECT_EQ(tmp.read("answer"), "test ok: fake\n");
    FakeHttpRequest r = proxy.requests().at(0);
    EXPECT_EQ(r.target, url);
    EXPECT_EQ(r.header("Proxy-Authorization").value_or(""), "Basic dXNlcjpwYTpzcw=="); // user:pa:ss

    // Without a user no credentials go out, also when a password is given;
    // the proxy refuses with 407, whose body is the answer.
    proxy.clearRequests();
    ASSERT_EQ(post(url, nullptr, tmp.file("answer").c_str(), &res, hostPort.c_str(), nullptr, "pa:ss"), 0);
    r = proxy.requests().at(0);
    EXPECT_FALSE(r.header("Proxy-Authorization"));
    EXPECT_EQ(tmp.read("answer"), "proxy credentials needed\n");

    // Port 0 is appended as it is, and fails cleanly.
    EXPECT_EQ(post(url, nullptr, tmp.file("answer").c_str(), &res, "127.0.0.1:0", "user", "pa:ss", nullptr, 5000), 1);
    EXPECT_NE(kel_ft_last_code(res), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("pa:ss"), std::string::npos) << err;
    EXPECT_EQ(std::string(res.errorBuffer).find("pa:ss"), std::string::npos) << res.errorBuffer;
}

TEST_F(Request, TlsVerifiesThePeerAgainstTheSystemStoreOrTheGivenFile)
{
    auto cert = ov_test::makeSelfSignedCert(tmp.path());
    ASSERT_TRUE(cert) << "openssl req failed";
    ov_test::FakeDataCentreOptions options;
    options.certFile = cert->first;
    options.keyFile = cert->second;
    FakeDataCentre dc(options);
    ASSERT_TRUE(dc.ok()) << dc.error();
    ASSERT_EQ(dc.origin().rfind("https://", 0), 0u);
    kel_ft_result res;
    testing::internal::CaptureStderr();
    EXPECT_EQ(post(dc.scriptUrl() + "?type=test", nullptr, tmp.file("answer").c_str(), &res), 1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(kel_ft_last_code(res), 60) << res.errorBuffer; // peer certificate cannot be verified
    EXPECT_EQ(dc.requestCount(), 0u);

    ASSERT_EQ(post(dc.scriptUrl() + "?type=test", nullptr, tmp.file("answer").c_str(), &res, nullptr, nullptr,
                   nullptr, cert->first.c_str()),
              0)
        << res.errorBuffer;
    EXPECT_EQ(tmp.read("answer"), "test ok: fake\n");
    EXPECT_TRUE(dc.requests().at(0).tls);
}

// Records what the progress callback reports.
struct Progress {
    std::vector<std::vector<int64_t>> calls;
    static int cb(void *p, int64_t dltotal, int64_t dlnow, int64_t ultotal, int64_t ulnow)
    {
        static_cast<Progress *>(p)->calls.push_back({dltotal, dlnow, ultotal, ulnow});
        return 0;
    }
};

TEST_F(Request, ProgressReportsTheBytesOfBothDirections)
{
    FakeDataCentre dc;
    ASSERT_TRUE(dc.ok()) << dc.error();
    tmp.write("up", std::string(200000, 'u'));
    Progress p;
    kel_ft_result res;
    ASSERT_EQ(kel_ft_post((dc.scriptUrl() + "?type=test").c_str(), tmp.file("up").c_str(), tmp.file("answer").c_str(),
                          nullptr, nullptr, nullptr, nullptr, &Progress::cb, &p, 20000, &res),
              0);
    ASSERT_FALSE(p.calls.empty());
    const auto &last = p.calls.back();
    EXPECT_EQ(last[0], 14);            // the answer "test ok: fake\n"
    EXPECT_EQ(last[1], 14);
    EXPECT_GT(last[2], 200000);        // the file plus the form's framing
    EXPECT_EQ(last[3], last[2]);
}

// A request ends for standing still, not for taking long: a slow line that
// keeps its bytes coming gets its whole answer however long that takes
// (here many times the window), one that stands still or nearly so ends
// about a window after its last bytes, timed out, and one that reached the
// server broke off while one that never connected was not reached. The
// window here is short; the program's is 30 s.
TEST_F(Request, ASlowLineIsNeverCutAndAStandstillIs)
{
    FakeDataCentre dc;
    ASSERT_TRUE(dc.ok()) << dc.error();
    const std::string body(24000, 'p');
    struct Case {
        const char *what;
        FakeFault fault;
        bool whole;
    } const cases[] = {
        {"steady 16 kB/s for 1.5 s", FakeFault{body, 200, 0, false, false, std::nullopt, 0, 16000}, true},
        {"a trickle of 400 B/s", FakeFault{body, 200, 0, false, false, std::nullopt, 0, 400}, false},
        {"stands still", FakeFault{std::nullopt, 200, -1}, false},
    };
    const int windowMs = 500;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        dc.setFault("test", c.fault);
        fs::remove(tmp.file("answer"));
        kel_ft_result res;
        const auto began = std::chrono::steady_clock::now();
        const int rc = post(dc.scriptUrl() + "?type=test", nullptr, tmp.file("answer").c_str(), &res, nullptr,
                            nullptr, nullptr, nullptr, windowMs);
        const auto took = std::chrono::steady_clock::now() - began;
        if (c.whole) {
            EXPECT_EQ(rc, 0) << kel_ft_error_buffer(res);
            EXPECT_EQ(tmp.read("answer"), body);
            EXPECT_GT(took, std::chrono::milliseconds(2 * windowMs));
        } else {
            EXPECT_EQ(rc, 1);
            EXPECT_EQ(kel_ft_last_code(res), 28) << kel_ft_error_buffer(res);
            EXPECT_TRUE(kel_ft_timed_out(res));
            EXPECT_TRUE(kel_ft_broke_off(res));
            EXPECT_FALSE(kel_ft_not_reached(res));
            EXPECT_LT(took, std::chrono::seconds(10));
            EXPECT_FALSE(fs::exists(tmp.file("answer")));
        }
        ASSERT_TRUE(dc.waitIdle(10000));
    }
}

// The answer goes through the program's one writer: a write, sync or
// rename of it that fails (a full disk, an I/O error) is this computer's
// failure, told by its errno and never as the network's, and leaves no
// answer behind. In place (a download into a recorded file), a failing
// write is told alike and the file keeps its identity.
TEST_F(Request, AnAnswerThatCannotBeWrittenHereIsNotTheNetworks)
{
    FakeDataCentre dc;
    ASSERT_TRUE(dc.ok()) << dc.error();
    dc.setFault("test", FakeFault{std::string(300000, 'a')});
    struct Case {
        const char *step;
        int err;
        kel_ft_answer_how how;
    } const cases[] = {
        {"write", ENOSPC, kel_ft_answer_how::fresh}, {"fsync", EIO, kel_ft_answer_how::fresh},
        {"rename", EDQUOT, kel_ft_answer_how::fresh}, {"write", ENOSPC, kel_ft_answer_how::in_place},
        {"close", EIO, kel_ft_answer_how::in_place},
    };
    for (const Case &c : cases) {
        const bool inPlace = c.how == kel_ft_answer_how::in_place;
        SCOPED_TRACE(std::string(c.step) + (inPlace ? " in place" : ""));
        fs::remove_all(tmp.path());
        fs::create_directories(tmp.path());
        if (inPlace)
            tmp.write("answer", "");
        struct stat before{};
        ::stat(tmp.file("answer").c_str(), &before);
        kel_ft_result res;
        testing::internal::CaptureStderr();
        int rc;
        {
            ov_test::IoFault fault(c.step, 1, c.err);
            rc = kel_ft_post((dc.scriptUrl() + "?type=test").c_str(), nullptr, tmp.file("answer").c_str(), nullptr,
                             nullptr, nullptr, nullptr, nullptr, nullptr, 20000, &res, nullptr, c.how);
        }
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(rc, 1);
        EXPECT_EQ(res.answerErrno, c.err) << kel_ft_error_buffer(res);
        EXPECT_FALSE(kel_ft_broke_off(res));
        EXPECT_FALSE(kel_ft_not_reached(res));
        EXPECT_FALSE(kel_ft_timed_out(res));
        EXPECT_NE(std::string(kel_ft_error_buffer(res)), "");
        if (inPlace) {
            struct stat after{};
            ASSERT_EQ(::stat(tmp.file("answer").c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
        } else {
            // Nothing of it: neither the answer nor the writer's temporary.
            EXPECT_EQ(fs::directory_iterator(tmp.path()) == fs::directory_iterator(), true);
        }
        ASSERT_TRUE(dc.waitIdle(10000));
    }
    // Without a fault the same request succeeds, in place into the same file.
    tmp.write("answer", "");
    struct stat before{};
    ::stat(tmp.file("answer").c_str(), &before);
    kel_ft_result res;
    EXPECT_EQ(kel_ft_post((dc.scriptUrl() + "?type=test").c_str(), nullptr, tmp.file("answer").c_str(), nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr, 20000, &res, nullptr,
                          kel_ft_answer_how::in_place),
              0);
    struct stat after{};
    ::stat(tmp.file("answer").c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(tmp.read("answer").size(), 300000u);
}

} // namespace
