// The browser way of sending a period: the page the run writes, opened
// unmodified in a real headless Chromium, posts its form to the fake data
// centre once, with the fields in order and the values as the program wrote
// them. A wrapper page frames the program's page and presses its own submit
// button, as the user would.
#include "exchange/kelq_ov_exchange_testutil.h"

#include "app/kelq_ov_forms_testutil.h"
#include "base/kel_base64.h"
#include "base/kel_latin1.h"
#include "datafiles/ov_config.h"
#include "exchange/kelq_ov_exchange_timing.h"
#include "exchange/kelq_ov_run.h"
#include "exchange/kelq_ov_shell.h"
#include "support/fake_datacentre.h"
#include "ui/kelq_combobox.h"
#include "ui/kelq_lined.h"

#include <QProcess>
#include <QStandardPaths>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <sys/types.h>
#include <unistd.h>

namespace {

using ov_test::FakeDataCentre;
using ov_test::RecordDialogs;
using ov_test::testBooking;

const char *kName = "Muster & Söhne \"Nord\" <GmbH>";

// Starts Chromium on a wrapper page that frames the page and clicks its
// submit button once the page has loaded; stops it when destroyed.
class HeadlessChromium {
public:
    explicit HeadlessChromium(std::string workDir) : dir_(std::move(workDir)) {}
    ~HeadlessChromium() { stop(); }

    // Chromium keeps its connection to the server open while it runs. Its
    // helper processes can outlive the first one and still write into the
    // profile: stopped when all of its process group is gone.
    void stop()
    {
        if (group_ <= 0)
            return;
        ::kill(-group_, SIGTERM);
        proc_.terminate(); // also when it could not make its group
        if (!proc_.waitForFinished(10000)) {
            ::kill(-group_, SIGKILL);
            proc_.kill();
        }
        proc_.waitForFinished(10000);
        for (int i = 0; i < 400 && groupLives(group_); ++i) {
            if (i == 200)
                ::kill(-group_, SIGKILL);
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        group_ = 0;
    }

    // The shell hook: 0 when Chromium started, else ENOENT.
    int open(const std::string &page)
    {
        ++opened;
        const std::string wrapper = dir_ + "/wrapper.html";
        std::ofstream(wrapper) << "<html><body>\n"
                                  "<iframe id=\"f\" src=\"file://"
                               << page
                               << "\"></iframe>\n"
                                  "<script>\n"
                                  "var pressed = false;\n"
                                  "document.getElementById('f').addEventListener('load', function () {\n"
                                  "  if (pressed) return;\n"
                                  "  pressed = true;\n"
                                  "  var d = document.getElementById('f').contentDocument;\n"
                                  "  d.querySelector('input[type=submit]').click();\n"
                                  "});\n"
                                  "</script>\n"
                                  "</body></html>\n";
        const QString exe = QStandardPaths::findExecutable(QStringLiteral("chromium"));
        if (exe.isEmpty())
            return ENOENT;
        proc_.setProgram(exe);
        proc_.setArguments({"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                            "--disable-background-networking", "--disable-component-update", "--disable-sync",
                            "--allow-file-access-from-files",
                            QString::fromStdString("--user-data-dir=" + dir_ + "/profile"),
                            QString::fromStdString("file://" + wrapper)});
        // Chromium makes its singleton's socket below TMPDIR and may leave it
        // there: in the test's directory it goes with that.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), QString::fromStdString(dir_));
        proc_.setProcessEnvironment(env);
        proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proc_.setStandardOutputFile(QProcess::nullDevice());
        proc_.setChildProcessModifier([] { ::setpgid(0, 0); });
        proc_.start();
        if (!proc_.waitForStarted(10000))
            return ENOENT;
        group_ = static_cast<pid_t>(proc_.processId());
        return 0;
    }

    int opened = 0;

private:
    // Whether a process of the group still runs (one ended and not yet
    // reaped by its new parent does not).
    static bool groupLives(pid_t group)
    {
        for (const auto &e : std::filesystem::directory_iterator("/proc")) {
            std::ifstream in(e.path() / "stat");
            std::string stat;
            if (!std::getline(in, stat))
                continue;
            const auto close = stat.rfind(')');
            if (close == std::string::npos)
                continue;
            std::istringstream rest(stat.substr(close + 1));
            char state = 0;
            long parent = 0, pgrp = 0;
            if (rest >> state >> parent >> pgrp && pgrp == group && state != 'Z' && state != 'X')
                return true;
        }
        return false;
    }

    std::string dir_;
    QProcess proc_;
    pid_t group_ = 0;
};

class BrowserUpload : public ov_test::ExchangeTest {
protected:
    FakeDataCentre fake;
    ov_test::TempDir browserDir;
    std::string key;

    void SetUp() override
    {
        ASSERT_TRUE(fake.ok()) << fake.error();
        key = company(1234, 2015, 1, 3, kName);
        kel_xml2_list<ov_xml_buchung> list;
        list.push_back(testBooking("01200", "S", "119.00"));
        list.push_back(testBooking("01200", "H", "119.00"));
        writeBookings(1234, 2015, 1, 3, std::move(list));
        const std::string url = fake.scriptUrl();
        data.config([url](ov_xml_config &c) { c.USRV = url; });
        open("001234", "20150103");
        fake.setCompanyKey(1234, key);
    }

    std::vector<ov_test::FakeHttpRequest> posts() const
    {
        std::vector<ov_test::FakeHttpRequest> out;
        for (auto &r : fake.requests())
            if (r.method == "POST")
                out.push_back(r);
        return out;
    }
};

TEST_F(BrowserUpload, ThePagePostsItsFormOnceWithTheValuesAsWritten)
{
    HeadlessChromium chromium(browserDir.path());
    kelqOVShellOpenFn old = kelq_ovSetShellOpenHook([&](const std::string &page) { return chromium.open(page); });
    RecordDialogs boxes;
    auto run = ov_test::FormAnswers<kelqOVRun>([](kelqOVRun &f) {
        f.wayBox()->setCurrentIndex(1);
        f.onVersArtChanged(1);
        f.emailField()->setFieldVal("fibu@example.org");
        f.runAccepted();
        return f.result();
    });
    kelq_ovNeighbours().onRun(ov());
    kelq_ovSetShellOpenHook(std::move(old));
    ASSERT_EQ(chromium.opened, 1);
    ASSERT_EQ(boxes.seen.size(), 1u) << boxes.seen.back().text << boxes.seen.back().stack;
    ASSERT_TRUE(fake.waitForRequests(1, 60000)) << "Chromium posted nothing";
    // A second post would come at once; give it the time to show.
    EXPECT_FALSE(fake.waitForRequests(2, 2000) && posts().size() > 1);
    chromium.stop();
    ASSERT_TRUE(fake.waitIdle(10000));

    const auto sent = posts();
    ASSERT_EQ(sent.size(), 1u);
    const ov_test::FakeHttpRequest &r = sent[0];
    EXPECT_EQ(r.path, "/tz/scripts/ov_transfer.cgi");
    EXPECT_EQ(r.query, "type=abr");
    std::vector<std::string> names;
    for (auto &[name, value] : r.form)
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"zraum", "fkn", "firma", "back_url", "fname", "EMAIL", "ov_release",
                                               "data", "datalen"}));
    ASSERT_EQ(r.form.size(), 9u);
    EXPECT_EQ(r.form[0].second, "01-03/2015");
    EXPECT_EQ(r.form[1].second, "001234");
    // Written escaped into the page, posted as the name itself (ISO-8859-1).
    std::string latin1Name;
    ASSERT_TRUE(kel_utf8_to_latin1(kName, latin1Name));
    EXPECT_EQ(r.form[2].second, latin1Name);
    EXPECT_EQ(r.form[3].second.rfind("file://" + tmp.path() + "/tmp/", 0), 0u) << r.form[3].second;
    EXPECT_EQ(r.form[4].second, "001234_01032015.ov2");
    EXPECT_EQ(r.form[5].second, "fibu@example.org");
    EXPECT_EQ(r.form[6].second, "2.0.88");

    // The data as Base64 lines (the browser sends CR LF), datalen its
    // length counted with LF line ends, the pack the run wrote.
    std::string lines, plain;
    for (char c : r.form[7].second) {
        if (c != '\r')
            lines += c;
        if (c != '\r' && c != '\n')
            plain += c;
    }
    EXPECT_EQ(r.form[8].second, std::to_string(lines.size()));
    EXPECT_EQ(lines, ov_test::fakeWrapBase64(plain));
    const std::optional<std::string> pack = kel_base64_decode(plain);
    ASSERT_TRUE(pack);
    EXPECT_EQ(*pack, ov_test::slurp(tmp.path() + "/mail/001234_2015_01-03.ov2"));

    // The fake accepted it: every check passed and the pack opened with the
    // company's key.
    const auto uploads = fake.uploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].type, "abr");
    EXPECT_EQ(fake.queue(1234).size(), 1u);
}

} // namespace
