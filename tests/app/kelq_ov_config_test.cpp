// The settings form: what it shows for a settings record, "Standard", the
// Return walk, the port check, the program chooser, and the connection test
// over a fake transfer object (request file, request arguments, the answer
// rule, releasing the object and the files).
#include "app/kelq_ov_config.h"

#include "app/kelq_ov_deploy.h"
#include "base/kel_time.h"
#include "datafiles/ov_config.h"
#include "kelq_ov_fakes.h"
#include "kelq_ov_form_testutil.h"
#include "kelq_ov_transfer_fake.h"
#include "support/ov_data_dir_builder.h"
#include "support/temp_dir.h"
#include "ui/kelq_application.h"
#include "ui/kelq_check_box.h"
#include "ui/kelq_combobox.h"
#include "ui/kelq_file_dialog.h"
#include "ui/kelq_fit.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_push_button.h"

#include <QGroupBox>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

using ov_test::FakeTransfers;
using ov_test::RecordDialogs;

// Reads the file in binary so the request is compared byte for byte; a file that cannot be opened
// reads as an empty string, and the comparison then fails instead of throwing.
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The time the code under test sees through fixedClock; SetUp sets it to 1431000000, which names
// the request files tmp/1431000000.fts and tmp/1431000000.ftr.
kel_time_t g_now = 0;
kel_time_t fixedClock()
{
    return g_now;
}

// Each test gets its own data directory, and the window is built only when a form first needs it.
struct ConfigForm : ::testing::Test {
    ov_test::TempDir tmp;
    ov_test::DataDirBuilder data{tmp.path()};
    std::unique_ptr<ov_test::Window> w;

    void SetUp() override
    {
        // The request and answer files are written under "tmp"; one test removes it again to show
        // the form makes it itself.
        fs::create_directories(tmp.file("tmp"));
        g_now = 1431000000;
        kel_time_set_clock(&fixedClock);
    }
    void TearDown() override
    {
        // Restores the real clock and empties the application's error stack, so a report left by
        // one test is not seen by the next one's kelq_errPending check.
        kel_time_set_clock(nullptr);
        kel_err_clear(kelqApp->errorStack());
    }
    // The main window with the settings of the data directory loaded.
    kelqOV &window()
    {
        // Built on first use, so a test can write config.xml through data.config before the window
        // reads it; resetting w makes the next call read the settings again.
        if (!w) {
            w = std::make_unique<ov_test::Window>(tmp.path());
            // Loading succeeds even without config.xml, as the "no settings" case relies on.
            EXPECT_EQ((*w)->loadConfig(), 0);
        }
        return **w;
    }
    // The company number 4711 reaches the request URL as fkn=004711, padded to six digits.
    std::unique_ptr<kelqOVConfig> form(int fkn = 4711)
    {
        auto f = std::make_unique<kelqOVConfig>(&window(), fkn);
        EXPECT_TRUE(f->isOk());
        return f;
    }
    // The files left in "tmp".
    std::vector<std::string> tmpFiles() const
    {
        std::vector<std::string> out;
        // Only names are collected; tests expect an empty list once a test has ended, which shows
        // that both the .fts and the .ftr file were removed.
        for (const auto &e : fs::directory_iterator(tmp.file("tmp")))
            out.push_back(e.path().filename().string());
        return out;
    }
};

// ---- what the form shows ----

TEST_F(ConfigForm, ShowsTheSettingsByTheReadingRules)
{
    struct Expect {
        const char *transArt, *url, *server, *font;
        bool proxy, update, showDone, onlyCurrent, autoStart;
        const char *browser;
    };
    // The built-in transfer URL is what the URL field shows whenever USRV is not set.
    const char *builtin = kelq_ovBuiltinTransferUrl;
    struct Case {
        const char *what;
        bool hasConfig;
        std::function<void(ov_xml_config &)> fill;
        Expect e;
    } cases[] = {
        {"no settings", false, nullptr, {"Direktübertragung", builtin, "", "8", false, true, false, false, false, ""}},
        {"settings without AUTO_UPDATE", true, [](ov_xml_config &c) { c.TRANSART = "E-Mail"; },
         {"E-Mail", builtin, "", "8", false, false, false, false, false, ""}},
        {"USE_PROXY empty", true,
         [](ov_xml_config &c) {
             // An empty USE_PROXY leaves the proxy unticked, but the server name is still shown in
             // its disabled field.
             c.USE_PROXY = "";
             c.PROXY_SERVER = "proxy.local";
         },
         {"Direktübertragung", builtin, "proxy.local", "8", false, false, false, false, false, ""}},
        {"unknown texts keep the defaults", true,
         [](ov_xml_config &c) {
             // A lower-case transfer type and a font size the box does not offer both fall back to
             // the defaults ("Direktübertragung", 8); with a settings file but no AUTO_UPDATE the
             // update box stays unticked, whereas with no file at all it is ticked.
             c.TRANSART = "direktübertragung";
             c.FONT_SIZE = "14";
         },
         {"Direktübertragung", builtin, "", "8", false, false, false, false, false, ""}},
        {"everything set", true,
         [](ov_xml_config &c) {
             c.TRANSART = "WebBrowser";
             c.USRV = "https://ovanta.example/cgi";
             c.USE_PROXY = "ja";
             c.PROXY_SERVER = "proxy.local";
             c.FONT_SIZE = "11";
             c.AUTO_UPDATE = "1";
             c.NOTE_SHOW_DONE = "1";
             c.NOTE_ONLY_CURRENT = "1";
             c.NOTE_AUTO_START = "1";
             c.BROWSER = "/usr/bin/firefox";
         },
         {"WebBrowser", "https://ovanta.example/cgi", "proxy.local", "11", true, true, true, true, true,
          "/usr/bin/firefox"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Dropping the window and config.xml makes each case start from its own settings;
        // otherwise the file written by an earlier case would still be read.
        w.reset();
        fs::remove(tmp.file("etc/config.xml"));
        if (c.hasConfig)
            data.config(c.fill);
        RecordDialogs boxes;
        auto f = form();
        EXPECT_EQ(f->transArtBox()->currentText().toStdString(), c.e.transArt);
        EXPECT_EQ(f->urlField()->text().toStdString(), c.e.url);
        EXPECT_EQ(f->proxyBox()->isChecked(), c.e.proxy);
        // The four proxy fields are enabled exactly when the proxy box is ticked.
        for (kelQLineEdit *p : {f->proxyServerField(), f->proxyPortField(), f->proxyUserField(),
                                f->proxyPasswordField()})
            EXPECT_EQ(p->isEnabled(), c.e.proxy);
        EXPECT_EQ(f->proxyServerField()->text().toStdString(), c.e.server);
        EXPECT_EQ(f->fontSizeBox()->currentText().toStdString(), c.e.font);
        EXPECT_EQ(f->autoUpdateBox()->isChecked(), c.e.update);
        EXPECT_EQ(f->noteShowDoneBox()->isChecked(), c.e.showDone);
        EXPECT_EQ(f->noteOnlyCurrentBox()->isChecked(), c.e.onlyCurrent);
        EXPECT_EQ(f->noteAutoStartBox()->isChecked(), c.e.autoStart);
        EXPECT_EQ(f->browserField()->text().toStdString(), c.e.browser);
        EXPECT_TRUE(boxes.seen.empty());
    }
}

TEST_F(ConfigForm, LayoutCaptionAndMaskedPassword)
{
    data.config([](ov_xml_config &c) { c.PROXY_PASSWORD = "geheim"; });
    auto f = form();
    EXPECT_EQ(f->windowTitle(), "k.e.l. Ovanta - Einstellungen");
    std::vector<std::string> titles;
    for (QGroupBox *g : f->findChildren<QGroupBox *>())
        titles.push_back(g->title().toStdString());
    EXPECT_EQ(titles, (std::vector<std::string>{" Datenaustausch ", " Notizen ", " Programme ", " Extras "}));
    // Positions inside the boxes are the designed ones, scaled to the font.
    EXPECT_EQ(f->proxyPortField()->geometry(), kelq_fitRect(f.get(), QRect(400, 120, 80, 22)));
    EXPECT_EQ(f->noteAutoStartBox()->geometry(), kelq_fitRect(f.get(), QRect(13, 56, 400, 20)));
    EXPECT_EQ(f->proxyPasswordField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(f->proxyPasswordField()->text(), "geheim");
    // The field holds the real password but displays it masked.
    EXPECT_NE(f->proxyPasswordField()->displayText(), "geheim");
    // The field takes only unsigned digits, up to 8 of them, so "70000" can be typed in and must
    // be caught by the range check.
    EXPECT_EQ(f->proxyPortField()->fieldType(), KELQ_FT_UINT);
    EXPECT_EQ(f->proxyPortField()->maxLen(), 8);
}

// Only the transfer type, the URL and the automatic update are reset; proxy, browser and font size
// keep what the settings held.
TEST_F(ConfigForm, StandardResetsOnlyItsThreeFields)
{
    data.config([](ov_xml_config &c) {
        c.TRANSART = "E-Mail";
        c.USRV = "http://anders.example/x";
        c.USE_PROXY = "1";
        c.PROXY_SERVER = "proxy.local";
        c.BROWSER = "/usr/bin/firefox";
        c.FONT_SIZE = "12";
    });
    auto f = form();
    kelq_test::clickButton(*f, "Standard");
    EXPECT_EQ(f->transArtBox()->currentText().toStdString(), "Direktübertragung");
    EXPECT_EQ(f->urlField()->text().toStdString(), kelq_ovBuiltinTransferUrl);
    // AUTO_UPDATE is missing from these settings, so the box started unticked; "Standard" ticks
    // it.
    EXPECT_TRUE(f->autoUpdateBox()->isChecked());
    EXPECT_TRUE(f->proxyBox()->isChecked());
    EXPECT_EQ(f->proxyServerField()->text(), "proxy.local");
    EXPECT_EQ(f->browserField()->text(), "/usr/bin/firefox");
    EXPECT_EQ(f->fontSizeBox()->currentText(), "12");
}

TEST_F(ConfigForm, ReturnWalksTheFieldsInOrder)
{
    data.config([](ov_xml_config &c) { c.USE_PROXY = "1"; });
    auto f = form();
    // The form must be shown and active for setFocus and the key presses to move the focus.
    ASSERT_TRUE(kelq_test::showActive(*f));
    // The proxy fields are part of the walk only because USE_PROXY is set to "1" above.
    QWidget *const order[] = {f->transArtBox(),       f->urlField(),     f->proxyServerField(),
                              f->proxyPortField(),    f->proxyUserField(), f->proxyPasswordField(),
                              f->browserField(),      f->pdfViewerField(), f->okButton()};
    order[0]->setFocus();
    for (size_t i = 1; i < std::size(order); ++i) {
        SCOPED_TRACE(i);
        kelq_test::pressKey(Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), order[i]);
    }
    // Return moved the focus onto OK but did not press it, so the dialog has not been accepted
    // (result 0).
    EXPECT_EQ(f->result(), 0);

    // Without the proxy its fields are passed over.
    f->proxyBox()->setChecked(false);
    // With the proxy unticked, Return from the URL field goes straight to the browser field.
    f->urlField()->setFocus();
    kelq_test::pressKey(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), f->browserField());
    f->hide();
}

TEST_F(ConfigForm, PortOutsideOneTo65535IsRefusedByOkAndTest)
{
    struct Case {
        const char *port;
        bool ok;
    } cases[] = {{"70000", false}, {"0", false}, {"65536", false}, {"65535", true}, {"1", true}, {"", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.port);
        FakeTransfers transfers;
        auto f = form();
        f->proxyBox()->setChecked(true);
        f->proxyPortField()->setText(c.port);
        // Records the boxes the form itself shows, so the refusals from both checks can be
        // compared.
        ov_test::FormBoxes boxes(f.get());
        // checkValues is the check behind OK: the dialog is accepted only with a valid port.
        f->checkValues();
        EXPECT_EQ(f->result() == QDialog::Accepted, c.ok);
        // The test runs the same check and starts no transfer when the port is refused.
        f->onServerTest();
        EXPECT_EQ(transfers.made.size(), c.ok ? 1u : 0u);
        // One refusal from OK and one from Test, with the same text.
        const std::vector<std::string> refused{"proxyPort: Ungültige Eingabe!", "proxyPort: Ungültige Eingabe!"};
        EXPECT_EQ(boxes.texts, c.ok ? std::vector<std::string>{} : refused);
        // The running test is ended so that its object and files are released before the next
        // case.
        if (c.ok)
            transfers.made[0].object->finish("test ok: x");
    }
}

TEST_F(ConfigForm, ProgramChooserFillsItsFieldOrKeepsTheText)
{
    auto f = form();
    f->browserField()->setText("/alt/browser");
    QString answer = "/usr/bin/firefox", dir, filter;
    int asked = 0;
    // Replaces the file dialog with one that counts calls, records where it opened and with which
    // filter, and returns answer; the previous hook is put back at the end.
    kelqOpenFileNameFn old = kelq_setOpenFileNameHook([&](QWidget *, const QString &d, const QString &flt) {
        ++asked;
        dir = d;
        filter = flt;
        return answer;
    });
    f->searchBrowser();
    EXPECT_EQ(f->browserField()->text(), "/usr/bin/firefox");
    // The dialog opens in /usr/bin, not in the directory of the text already in the field (/alt).
    EXPECT_EQ(dir, "/usr/bin");
    EXPECT_TRUE(filter.contains("(*)"));
    answer = "/usr/bin/evince";
    f->searchPDFViewer();
    EXPECT_EQ(f->pdfViewerField()->text(), "/usr/bin/evince");
    // An empty answer stands for a cancelled dialog, and the field keeps its text.
    answer.clear(); // cancelled
    kelq_test::clickButton(*f, "...");
    EXPECT_EQ(f->browserField()->text(), "/usr/bin/firefox");
    // Two direct calls and one button click: each opens the dialog once.
    EXPECT_EQ(asked, 3);
    kelq_setOpenFileNameHook(std::move(old));
}

// ---- connection test ----

TEST_F(ConfigForm, TestSendsTheGoldenRequestAndReleasesEverythingOnTheAnswer)
{
    FakeTransfers transfers;
    RecordDialogs boxes;
    // No company was opened in this data directory yet: no "tmp".
    std::filesystem::remove_all(tmp.file("tmp"));
    auto f = form(4711);
    f->urlField()->setText("http://transfer.example/tz/scripts/ov_transfer.cgi?alt=1");
    kelq_test::clickButton(*f, "Test");
    ASSERT_EQ(transfers.made.size(), 1u);
    const auto &m = transfers.made[0];
    EXPECT_EQ(m.request, readFile(std::string(OV_TEST_SOURCE_DIR) + "/fixtures/server_test_request.fts"));
    EXPECT_EQ(m.args.localFile, tmp.file("tmp/1431000000.fts"));
    EXPECT_EQ(m.args.answerFile, tmp.file("tmp/1431000000.ftr"));
    EXPECT_EQ(m.args.url, "http://transfer.example/tz/scripts/ov_transfer.cgi?type=test&fkn=004711");
    // The transfer runs in mode 1 with a 30000 ms (30 s) timeout, no CA file and, with the proxy
    // unticked, no proxy host.
    EXPECT_EQ(m.args.mode, 1);
    EXPECT_EQ(m.args.timeoutMs, 30000);
    EXPECT_FALSE(m.args.caFile);
    EXPECT_FALSE(m.args.proxyHost);
    EXPECT_TRUE(m.stack);
    // The object was started exactly once.
    EXPECT_EQ(m.object->starts, 1);
    // One test at a time: while it runs, the button stops it.
    EXPECT_TRUE(f->testRunning());
    EXPECT_EQ(f->testButton()->text().toStdString(), "Stopp");
    EXPECT_TRUE(boxes.seen.empty());

    // Only the first line decides: "test ok: alles bereit" starts with "test ok: ", so the success
    // box follows.
    m.object->finish("test ok: alles bereit\nzweite Zeile\n");
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, "Der Verbindungstest wurde erfolgreich durchgeführt.");
    EXPECT_FALSE(f->testRunning());
    EXPECT_EQ(f->testButton()->text().toStdString(), "Test");
    // Both files are gone as soon as the answer has been handled.
    EXPECT_TRUE(tmpFiles().empty());
    // The object is released with a deferred delete, so it is null only after those events have
    // been processed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(m.object.isNull());
}

// "Stopp" and the form's own end cancel a running test: no box, and the
// request's files go once it has ended.
TEST_F(ConfigForm, ARunningTestIsCancelledByStoppOrByTheFormsEnd)
{
    // Both ways of ending the form's part in the test are checked: the Stopp button and destroying
    // the form.
    for (bool byButton : {true, false}) {
        SCOPED_TRACE(byButton ? "Stopp" : "form closed");
        FakeTransfers transfers;
        RecordDialogs boxes;
        auto f = form(4711);
        kelq_test::clickButton(*f, "Test");
        ASSERT_EQ(transfers.made.size(), 1u);
        const auto &m = transfers.made[0];
        if (byButton) {
            kelq_test::clickButton(*f, "Stopp");
            EXPECT_FALSE(f->testRunning());
            EXPECT_EQ(f->testButton()->text().toStdString(), "Test");
        } else {
            // Destroying the form while its test runs cancels the test as well.
            f.reset();
        }
        // Either way the transfer is cancelled exactly once.
        EXPECT_EQ(m.object->cancels, 1);
        // The request reports its end, as a cancelled one does.
        m.object->finish(std::nullopt, true);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(m.object.isNull());
        EXPECT_TRUE(boxes.seen.empty());
        EXPECT_TRUE(tmpFiles().empty());
    }
}

TEST_F(ConfigForm, OnlyAFirstLineStartingWithTestOkSucceeds)
{
    const std::string ok = "Der Verbindungstest wurde erfolgreich durchgeführt.";
    const std::string invalid = "Beim Verbindungstest ist ein Fehler aufgetreten: Das Rechenzentrum hat keine gültige "
                                "Antwort gegeben.";
    const std::string failed = "Beim Verbindungstest ist ein Fehler aufgetreten: Die Anfrage an das Rechenzentrum ist "
                               "fehlgeschlagen.";
    struct Case {
        const char *what;
        std::optional<std::string> answer;
        bool error;
        const std::string &box;
    } cases[] = {
        {"ok", "test ok: x", false, ok},
        {"ok, but the request failed", "test ok: ", true, failed},
        {"capital T", "Test ok: ", false, invalid},
        {"no blank", "test ok:", false, invalid},
        {"on the second line", "\ntest ok: x", false, invalid},
        {"empty", "", false, invalid},
        {"missing", std::nullopt, true, failed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeTransfers transfers;
        RecordDialogs boxes;
        auto f = form();
        f->onServerTest();
        ASSERT_EQ(transfers.made.size(), 1u);
        transfers.made[0].object->finish(c.answer, c.error);
        ASSERT_EQ(boxes.seen.size(), 1u);
        // toldBox strips the box markup, so only the sentence is compared and details are ignored.
        EXPECT_EQ(ov_test::toldBox(boxes.seen[0].text).sentence, c.box);
        EXPECT_TRUE(tmpFiles().empty());
        // After any outcome the button can be used again.
        EXPECT_TRUE(f->testButton()->isEnabled());
    }
}

TEST_F(ConfigForm, ProxyIsPassedOnlyWhenTicked)
{
    struct Case {
        const char *what;
        bool on;
        const char *server, *port, *user, *password;
        std::optional<std::string> host;
        int portNo;
        std::optional<std::string> userArg, passwordArg;
    } cases[] = {
        {"off", false, "proxy.local", "3128", "ich", "geheim", std::nullopt, 0, std::nullopt, std::nullopt},
        {"on", true, "proxy.local", "3128", "ich", "geheim", "proxy.local", 3128, "ich", "geheim"},
        {"on, empty fields", true, "proxy.local", "", "", "", "proxy.local", 0, std::nullopt, std::nullopt},
        {"on, no server", true, "", "8080", "ich", "", std::nullopt, 8080, "ich", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeTransfers transfers;
        RecordDialogs boxes;
        auto f = form();
        f->proxyBox()->setChecked(c.on);
        f->proxyServerField()->setText(c.server);
        f->proxyPortField()->setText(c.port);
        f->proxyUserField()->setText(c.user);
        f->proxyPasswordField()->setText(c.password);
        f->onServerTest();
        ASSERT_EQ(transfers.made.size(), 1u);
        const kelqOVTransferArgs &a = transfers.made[0].args;
        EXPECT_EQ(a.proxyHost, c.host);
        EXPECT_EQ(a.proxyPort, c.portNo);
        EXPECT_EQ(a.proxyUser, c.userArg);
        EXPECT_EQ(a.proxyPassword, c.passwordArg);
        // Ending the request releases its files before the next case.
        transfers.made[0].object->finish(std::nullopt);
    }
}

TEST_F(ConfigForm, FilesAreNamedAfterTheLow32BitsOfTheClock)
{
    struct Case {
        kel_time_t now;
        const char *name;
    } cases[] = {{1431000000, "1431000000"}, {3000000000LL, "-1294967296"}, {(1LL << 32) + 5, "5"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        g_now = c.now;
        FakeTransfers transfers;
        RecordDialogs boxes;
        auto f = form();
        f->onServerTest();
        ASSERT_EQ(transfers.made.size(), 1u);
        EXPECT_EQ(transfers.made[0].args.localFile, tmp.file(std::string("tmp/") + c.name + ".fts"));
        EXPECT_EQ(transfers.made[0].args.answerFile, tmp.file(std::string("tmp/") + c.name + ".ftr"));
        transfers.made[0].object->finish(std::nullopt);
    }
}

TEST_F(ConfigForm, BadUrlOrUnusableTransferStopsTheTestAndLeavesNoFiles)
{
    struct Case {
        const char *what;
        const char *url;
        bool factory, ok;
        std::string box;
    } cases[] = {
        {"no scheme", "transfer.example/tz", true, true, "Ungültige URL 'transfer.example/tz'."},
        {"no host", "http:///tz/scripts", true, true, "Ungültige URL 'http:///tz/scripts'."},
        {"empty", "", true, true, "Ungültige URL ''."},
        {"transfer not usable", "http://transfer.example/", true, false, "Fehler beim Start der Verbindung."},
        {"no transfer registered", "http://transfer.example/", false, true, "Fehler beim Start der Verbindung."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Left empty for the case with no transfer registered; FakeTransfers(false) makes objects
        // that report themselves unusable.
        std::optional<FakeTransfers> transfers;
        if (c.factory)
            transfers.emplace(c.ok);
        RecordDialogs boxes;
        auto f = form();
        f->urlField()->setText(c.url);
        f->onServerTest();
        // Each of these failures shows exactly one box and leaves neither a file nor a running
        // test behind.
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].text, c.box);
        EXPECT_TRUE(tmpFiles().empty());
        EXPECT_FALSE(f->testRunning());
        EXPECT_TRUE(f->testButton()->isEnabled());
        if (transfers) {
            for (const auto &m : transfers->made)
                EXPECT_TRUE(m.object.isNull()); // an unusable object is deleted at once
        }
        // The reported failure leaves no error pending afterwards.
        EXPECT_EQ(kelq_errPending(), 0);
    }
}

TEST_F(ConfigForm, RequestFileThatCannotBeWrittenIsReported)
{
    FakeTransfers transfers;
    RecordDialogs boxes;
    // A directory where the request file is to go.
    fs::create_directories(tmp.file("tmp/1431000000.fts/x"));
    auto f = form();
    f->onServerTest();
    // With no request file written, no transfer is made.
    EXPECT_TRUE(transfers.made.empty());
    ASSERT_EQ(boxes.seen.size(), 1u);
    // A system error: told in one sentence, the lines below it.
    const ov_test::ToldBox told = ov_test::toldBox(boxes.seen[0].text);
    // The sentence names the system error number; the details name the method and the failing
    // fopen() call.
    EXPECT_EQ(told.sentence.rfind("Der Verbindungstest wurde nicht ausgeführt, weil ein Systemfehler aufgetreten ist (21: ",
                                  0),
              0u)
        << told.sentence;
    EXPECT_NE(told.details.find("kelqOVConfig::onServerTest()"), std::string::npos) << told.details;
    EXPECT_NE(told.details.find("fopen() fails"), std::string::npos) << told.details;
    EXPECT_EQ(kelq_errPending(), 0);
}

TEST_F(ConfigForm, TestOutlivingTheFormIsReleasedWhenItEnds)
{
    FakeTransfers transfers;
    RecordDialogs boxes;
    auto f = form();
    f->onServerTest();
    ASSERT_EQ(transfers.made.size(), 1u);
    // Destroying the form before the answer: the test object stays alive until the request ends.
    f.reset();
    ASSERT_FALSE(transfers.made[0].object.isNull()); // not deleted while it runs
    // A good answer that arrives after the form has gone shows no box, yet it still releases the
    // object and the files.
    transfers.made[0].object->finish("test ok: spät");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(transfers.made[0].object.isNull());
    EXPECT_TRUE(tmpFiles().empty());
    EXPECT_TRUE(boxes.seen.empty());
}

} // namespace
