// The start-up sequence of the main window over real data directories, with
// the neighbouring parts recorded: default user, password prompt, failure
// ends, the file named on the command line, the checks started at the end.
#include "app/kelq_ov.h"
#include "app/kelq_ov_dirs.h"
#include "app/kelq_ov_firma.h"
#include "app/kelq_ov_listpack.h"
#include "app/kelq_ov_password.h"
#include "app/kelq_ov_state.h"
#include "datafiles/ov_steuer.h"

#include "kelq_ov_fakes.h"
#include "base/kel_string.h"
#include "support/estack.h"
#include "support/io_fault.h"
#include "support/ov_data_dir_builder.h"
#include "support/temp_dir.h"
#include "support/tree_snapshot.h"
#include "ui/kelq_application.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_msg.h"

#include <QAction>
#include <QToolButton>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <set>
#include <sstream>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

using ov_test::FakeNeighbours;
using ov_test::SeenDialog;
using ov_test::TestPeriod;
using ov_test::Window;

// Records every dialog as RecordDialogs does, cancels the company form and
// answers the password prompt from a script: each entry is typed and
// accepted in turn until one is accepted; the prompt is cancelled when the
// script runs out.
class StartupScript {
public:
    // Members are built before this body runs, so the hook returned here is whatever was current
    // once recorder_ existed. Dialogs that are neither the company form nor the password prompt
    // are passed on to it, and that is how they reach seen().
    explicit StartupScript(std::deque<std::string> passwords = {}) : passwords_(std::move(passwords))
    {
        others_ = kelq_setModalHook([this](kelQDialog &d) -> std::optional<int> {
            if (auto *f = qobject_cast<kelqOVFirma *>(&d)) {
                ++firmaForms;
                if (firmaShown)
                    firmaShown(*f);
                // Rejected stands for Abbrechen, so the start goes on with no company open, as the
                // fresh-directory test expects.
                return QDialog::Rejected;
            }
            auto *p = qobject_cast<kelqOVPassword *>(&d);
            if (!p)
                return others_(d);
            ++prompts;
            // Each entry is used up by one attempt, and a wrong entry leaves the dialog open with
            // a result other than Accepted. With {"falsch", "", "geheim"} two attempts fail, the
            // third is accepted, and prompts is still 1 because it counts dialogs, not attempts.
            while (!passwords_.empty()) {
                p->field()->setText(QString::fromStdString(passwords_.front()));
                passwords_.pop_front();
                p->kennwortAccepted();
                if (p->result() == QDialog::Accepted)
                    return QDialog::Accepted;
            }
            // An empty or used-up script cancels the prompt, so a default StartupScript cancels
            // every password prompt it sees.
            return QDialog::Rejected;
        });
    }
    // The destructor body runs before the members are destroyed, so the earlier hook is back in
    // place while recorder_ still exists. Copying is forbidden because the lambda captures this
    // and the hook is one global registration, so a copy would hold a second claim to it.
    ~StartupScript() { kelq_setModalHook(std::move(others_)); }
    StartupScript(const StartupScript &) = delete;
    StartupScript &operator=(const StartupScript &) = delete;

    int prompts = 0;
    int firmaForms = 0; // company forms shown, each cancelled
    std::function<void(kelqOVFirma &)> firmaShown; // looks at each before it is cancelled
    const std::vector<SeenDialog> &seen() const { return recorder_.seen; }
    // Joins each recorded dialog's text and error stack, so a failing expectation can print every
    // dialog and a test can search all of them for one message.
    std::string texts() const
    {
        std::string out;
        for (const auto &s : recorder_.seen)
            out += s.text + "\n" + s.stack + "\n";
        return out;
    }

private:
    ov_test::RecordDialogs recorder_;
    kelqModalHook others_;
    std::deque<std::string> passwords_;
};

// The first line that a text holds twice, empty when every line is distinct.
std::string repeatedLine(const std::string &text)
{
    // A line is reported only when insert finds it already in the set. Empty lines are skipped, so
    // "a\n\nb\n\n" returns empty and "a\nb\na" returns "a".
    std::set<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && !lines.insert(line).second)
            return line;
    return {};
}

// Each test gets a new temporary directory and a builder rooted in it. tmp is declared before data
// because data's initializer reads tmp.path().
struct Startup : ::testing::Test {
    ov_test::TempDir tmp;
    ov_test::DataDirBuilder data{tmp.path()};
    FakeNeighbours fakes;

    // A data directory with one company, one period and the user file.
    void company(const std::string &password = "xj")
    {
        // Company 4711, one period covering months 1 to 12 of 2015, and a user file encrypted with
        // the given password. The default "xj" is the password the start tries before it prompts.
        data.company(4711);
        data.period(4711, ov_test::testPeriod(2015, 1, 12));
        data.user(password);
    }
    // The application's error stack outlives a test, so entries left by one test would be seen as
    // pending by the next.
    void TearDown() override { kel_err_clear(kelqApp->errorStack()); }
};

TEST_F(Startup, FreshDataDirectoryStartsWithoutPromptAndWithoutCompany)
{
    // Without a user file the directory counts as fresh. The start must create the user file and
    // the mail directory itself, as the checks below show.
    fs::remove(data.userPath());
    tmp.write("etc/famt.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<KEL_XML2_MAIN>\n<F_LIST>"
                              "<F><NR>2115</NR><ADR><NAME>Kiel-Nord</NAME></ADR></F></F_LIST></KEL_XML2_MAIN>\n");
    StartupScript script;
    Window w(tmp.path());
    w.runInit();
    EXPECT_EQ(script.prompts, 0);
    // One company form is offered, and the script cancels it.
    EXPECT_EQ(script.firmaForms, 1);
    EXPECT_TRUE(script.seen().empty()) << script.texts();
    EXPECT_FALSE(w.gone());
    EXPECT_TRUE(fs::exists(data.userPath()));
    EXPECT_TRUE(fs::is_directory(data.path("mail")));
    EXPECT_EQ(w->firma(), nullptr);
    EXPECT_FALSE(w->item(kelqOVItem::Buchungen)->isEnabled());
    EXPECT_TRUE(w->item(kelqOVItem::NeuFirma)->isEnabled());
    EXPECT_EQ(w->windowTitle(), "k.e.l. Ovanta");
    // Stopped before the later steps.
    EXPECT_EQ(fakes.calls, (std::vector<std::string>{"ovUpdateCleanup"}));
}

TEST_F(Startup, CompanyIsLoadedAndTheCheckStepsRun)
{
    company();
    // A stale file in tmp must be removed while the tmp directory itself is kept.
    tmp.write("tmp/alt.txt", "x");
    // A settings file with E-Mail and no AUTO_UPDATE, which according to the table in the next
    // test leads to no update check.
    data.config([](ov_xml_config &c) { c.TRANSART = "E-Mail"; });
    StartupScript script;
    Window w(tmp.path());
    w.runInit();
    EXPECT_TRUE(script.seen().empty()) << script.texts();
    ASSERT_NE(w->firma(), nullptr);
    EXPECT_EQ(w->fkn(), 4711);
    // The company number is padded to six digits, and the months and year are printed as
    // 01-12.2015, followed by a trailing space.
    EXPECT_EQ(w->windowTitle(), "k.e.l. Ovanta - 004711 / Muster GmbH 01-12.2015 ");
    EXPECT_FALSE(fs::exists(tmp.file("tmp/alt.txt")));
    EXPECT_TRUE(fs::is_directory(tmp.file("tmp")));
    ASSERT_NE(w->konten(), nullptr);
    EXPECT_NE(w->konten()->konten(), nullptr);
    EXPECT_TRUE(w->item(kelqOVItem::Buchungen)->isEnabled());
    EXPECT_EQ(fakes.calls, (std::vector<std::string>{"ovUpdateCleanup"}));
}

TEST_F(Startup, DocumentAndUpdateChecksFollowTheSettings)
{
    // Each row gives the ew flag passed to the window, TRANSART and AUTO_UPDATE for the settings
    // file, whether that file is written at all, and the neighbour calls expected in order. A row
    // with no settings file still checks for updates, and with ew set only loadExports is called.
    struct Case {
        const char *what;
        int ew;
        std::optional<std::string> transart, autoUpdate;
        bool config;
        std::vector<std::string> calls;
    } cases[] = {
        {"no settings", 0, std::nullopt, std::nullopt, false, {"ovUpdateCleanup", "ovUpdate true"}},
        {"settings without AUTO_UPDATE", 0, "E-Mail", std::nullopt, true, {"ovUpdateCleanup"}},
        {"AUTO_UPDATE", 0, "E-Mail", "1", true, {"ovUpdateCleanup", "ovUpdate true"}},
        {"direct transfer", 0, "Direktübertragung", std::nullopt, true, {"ovUpdateCleanup", "docCheck"}},
        {"EW-Modus: none", 1, "Direktübertragung", "1", true, {"loadExports"}},
        {"EW-Modus without settings: none", 1, std::nullopt, std::nullopt, false, {"loadExports"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own directory, fakes and script, so no file or call record carries
        // over between rows.
        ov_test::TempDir dir;
        ov_test::DataDirBuilder d(dir.path());
        // The third argument follows the ew flag, so ew rows build the company in the form the ew
        // start reads.
        d.company(4711, "Muster GmbH", c.ew != 0);
        d.period(4711, ov_test::testPeriod(2015, 1, 12));
        d.user();
        if (c.config)
            d.config([&](ov_xml_config &cfg) {
                cfg.TRANSART = c.transart;
                cfg.AUTO_UPDATE = c.autoUpdate;
            });
        FakeNeighbours f;
        StartupScript script;
        Window w(dir.path(), c.ew, 0, 0, nullptr, nullptr, 4711, 1, 12, 2015);
        // Non-zero values are seeded so that a reset can be seen: only direct transfer sets both
        // back to 0, and every other row leaves 5 and 3.
        w->docState().found = 5;
        w->docState().firmaIndex = 3;
        w.runInit();
        EXPECT_TRUE(script.seen().empty()) << script.texts();
        ASSERT_NE(w->firma(), nullptr);
        EXPECT_EQ(f.calls, c.calls);
        // The optional is compared with a string, and nullopt compares unequal, so rows without
        // TRANSART count as not direct.
        const bool direct = c.transart == std::string("Direktübertragung");
        EXPECT_EQ(w->docState().found, direct ? 0 : 5);
        EXPECT_EQ(w->docState().firmaIndex, direct ? 0 : 3);
    }
}

TEST_F(Startup, PasswordPromptUntilTheRightOne)
{
    company("geheim");
    StartupScript script({"falsch", "", "geheim"});
    Window w(tmp.path());
    w.runInit();
    EXPECT_EQ(script.prompts, 1);
    // One wrong-password dialog per failing entry, so two dialogs for "falsch" and "".
    ASSERT_EQ(script.seen().size(), 2u) << script.texts();
    EXPECT_EQ(script.seen()[0].text, "Falsches Kennwort");
    EXPECT_EQ(script.seen()[1].text, "Falsches Kennwort"); // the empty entry tried "xj"
    EXPECT_EQ(std::string(w->password()), "geheim");
    ASSERT_NE(w->firma(), nullptr);
    EXPECT_FALSE(w.gone());
    // The user file stays encrypted with the password (LAST_FKN was written).
    int wrong = 0;
    ov_test::Stack st;
    // Reading succeeds only with the password the file is encrypted with, which shows that writing
    // LAST_FKN kept "geheim" as the key.
    EXPECT_NE(ov_xml_user_read(data.userPath(), "geheim", &wrong, st.st), nullptr);
}

TEST_F(Startup, CancelledPromptEndsWithCodeZeroAndWritesNothing)
{
    company("geheim");
    // The bytes are taken before the start so that the test can prove afterwards that neither file
    // was rewritten.
    const std::string user = tmp.read("etc/user/ov.xml");
    const std::string ring = tmp.read("etc/user/keyring.xml");
    StartupScript script; // cancels
    Window w(tmp.path());
    w->show();
    w.runInit();
    EXPECT_EQ(script.prompts, 1);
    EXPECT_TRUE(w.gone());
    EXPECT_EQ(w.code, 0);
    EXPECT_EQ(tmp.read("etc/user/ov.xml"), user);
    EXPECT_EQ(tmp.read("etc/user/keyring.xml"), ring);
    // Cancelling ends the start before the first neighbour call, so not even ovUpdateCleanup is
    // recorded.
    EXPECT_TRUE(fakes.calls.empty());
}

TEST_F(Startup, PendingEntriesDoNotRefuseACorrectPassword)
{
    company("geheim");
    StartupScript script;
    Window w(tmp.path());
    // An unrelated entry is already pending, so passwordOk must decide by the password alone and
    // not by whether the error stack is empty.
    kelq_errPush("unrelated");
    EXPECT_TRUE(w->passwordOk("geheim"));
    EXPECT_FALSE(w->passwordOk("xj"));
    // Neither check leaves a user loaded in the window.
    EXPECT_EQ(w->user(), nullptr);
    kel_err_clear(kelqApp->errorStack());

    ov_test::TempDir dir;
    ov_test::DataDirBuilder d(dir.path());
    // A second directory whose user file has the default password "xj".
    d.user();
    Window w2(dir.path());
    kelq_errPush("unrelated");
    // getPassword succeeds with the default password while an unrelated error is pending. The
    // script, which is still active, records no prompt for either window.
    EXPECT_EQ(w2->getPassword(), 0);
    EXPECT_NE(w2->user(), nullptr);
    EXPECT_EQ(script.prompts, 0);
    EXPECT_TRUE(script.seen().empty());
}

TEST_F(Startup, FailuresEndTheProgramWithCodeOne)
{
    // Each row spoils one part of an otherwise complete data directory and names the text that the
    // single error dialog's stack must contain.
    struct Case {
        const char *what;
        std::function<void(ov_test::TempDir &, ov_test::DataDirBuilder &)> spoil;
        std::string message;
    } cases[] = {
        {"no spool",
         [](ov_test::TempDir &t, ov_test::DataDirBuilder &) { fs::remove_all(t.file("spool")); },
         " existiert nicht"},
        {"unreadable user file", [](ov_test::TempDir &t, ov_test::DataDirBuilder &) { t.write("etc/user/ov.xml", "x"); },
         "ov_xml_user_read() fails"},
        {"unreadable keyring",
         [](ov_test::TempDir &t, ov_test::DataDirBuilder &) { t.write("etc/user/keyring.xml", "x"); },
         "ov_xml_keyring_read() fails"},
        {"user file without KEYRING_KEY",
         [](ov_test::TempDir &, ov_test::DataDirBuilder &d) {
             // Writes a user file that the start can decrypt with "xj" but whose KEYRING_KEY is
             // never set. An ASSERT inside this lambda returns only from the lambda, and the
             // failure is still recorded on the test.
             auto u = ov_xml_user_new();
             u->NAME = "xj";
             ov_test::Stack st;
             ASSERT_EQ(ov_xml_user_write(u.get(), d.userPath(), "xj", st.st), 0);
         },
         "KEYRING_KEY fehlt in "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ov_test::TempDir dir;
        ov_test::DataDirBuilder d(dir.path());
        d.company(4711);
        d.period(4711, ov_test::testPeriod(2015, 1, 12));
        d.user();
        // The spoiling runs after the builder has made the full tree, so exactly one thing is
        // wrong.
        c.spoil(dir, d);
        StartupScript script;
        Window w(dir.path());
        w->show();
        w.runInit();
        EXPECT_TRUE(w.gone());
        EXPECT_EQ(w.code, 1);
        ASSERT_EQ(script.seen().size(), 1u);
        // rfind with position 0 returns 0 only when the text starts with the given prefix.
        EXPECT_EQ(script.seen()[0].text.rfind("Ooops! Interner Fehler bei:\nkelqOV::init()", 0), 0u);
        EXPECT_NE(script.seen()[0].stack.find(c.message), std::string::npos) << script.seen()[0].stack;
        // A failed start leaves no tmp directory behind.
        EXPECT_FALSE(fs::exists(dir.file("tmp")));
    }
}

TEST_F(Startup, FailedKeyringRewriteKeepsTheWindowWithoutCompany)
{
    // The extra keyring entry is added before the company, so the keyring has something to rewrite
    // during the start.
    data.keyringEntry("004711");
    company();
    const std::string before = tmp.read("etc/user/keyring.xml");
    StartupScript script;
    Window w(tmp.path());
    w->show();
    {
        // The fault is active only inside this block, so the assertions afterwards read the files
        // normally.
        ov_test::IoFault fault("rename", 2); // the side file is written, the keyring is not
        w.runInit();
    }
    // The keyring keeps its old bytes, and the window stays open without a company instead of
    // ending.
    EXPECT_EQ(tmp.read("etc/user/keyring.xml"), before);
    EXPECT_FALSE(w.gone());
    EXPECT_EQ(w->firma(), nullptr);
    EXPECT_FALSE(w->item(kelqOVItem::Buchungen)->isEnabled());
    ASSERT_EQ(script.seen().size(), 1u);
}

TEST_F(Startup, FailedExportImportKeepsTheWindowWithoutCompany)
{
    data.company(4711, "Muster GmbH", true);
    data.period(4711, ov_test::testPeriod(2015, 1, 12));
    data.user();
    // Makes the fake loadExports report failure. The window is built in ew mode for company 4711,
    // the only mode in which loadExports is called.
    fakes.loadExportsResult = 1;
    StartupScript script;
    Window w(tmp.path(), 1, 0, 0, nullptr, nullptr, 4711, 1, 12, 2015);
    w->show();
    w.runInit();
    EXPECT_FALSE(w.gone());
    EXPECT_EQ(w->firma(), nullptr);
    // With no company loaded, the Konten item stays disabled.
    EXPECT_FALSE(w->item(kelqOVItem::Konten)->isEnabled());
    ASSERT_EQ(script.seen().size(), 1u);
    EXPECT_NE(script.seen()[0].stack.find("loadExports() fails"), std::string::npos);
    EXPECT_EQ(fakes.calls, (std::vector<std::string>{"loadExports"}));
}

TEST_F(Startup, UnreadablePeriodStateShowsErrorsAfterTheMenus)
{
    company();
    // An info.xml that cannot be parsed, while the rest of the period is intact.
    tmp.write("spool/004711/20150112/info.xml", "garbage");
    StartupScript script;
    Window w(tmp.path());
    w.runInit();
    EXPECT_FALSE(w.gone());
    // The menus' query reports the state file once; the sequence's own
    // report follows.
    ASSERT_FALSE(script.seen().empty());
    EXPECT_NE(script.texts().find("loadInfo() fails"), std::string::npos) << script.texts();
    // Every error entry has been shown or cleared by the end of the start.
    EXPECT_EQ(kelq_errPending(), 0);
    // No settings file is written here, so the update check runs, as in the "no settings" row
    // above.
    EXPECT_EQ(fakes.calls, (std::vector<std::string>{"ovUpdateCleanup", "ovUpdate true"}));
}

TEST_F(Startup, DamagedFileLeavesTheWindowWithoutCompanyAndTheDataAsItWas)
{
    // The files the start reads, each damaged as disks and programs damage
    // them: cut, zeroed, one byte flipped where it matters (the cipher text,
    // the key check, the markup), a directory in its place.
    enum Damage { Cut, Zeroed, Flipped, Directory };
    // Each file is paired with the message that its loader's failure must put into the report.
    struct File {
        const char *path; // below the data directory
        const char *loader;
    } files[] = {
        {"spool/004711/20150112/konten.xml", "loadFirma() fails"},
        {"spool/004711/20150112/info.xml", "loadInfo() fails"},
        {"spool/004711/20150112/text.xml", "loadStdText() fails"},
        {"etc/config.xml", "loadConfig() fails"},
        {"etc/steuer.xml", "loadSteuer() fails"},
    };
    for (const File &f : files) {
        for (Damage d : {Cut, Zeroed, Flipped, Directory}) {
            SCOPED_TRACE(std::string(f.path) + " damage " + std::to_string(d));
            // The fixture's fakes are shared by all iterations of both loops, so their record is
            // emptied for each combination.
            fakes.calls.clear();
            ov_test::TempDir dir;
            ov_test::DataDirBuilder b(dir.path());
            b.company(4711);
            ov_test::TestPeriod p;
            // One text entry, so that text.xml exists and can be damaged.
            p.texts = {{"Kasse", "Barkauf"}};
            b.period(4711, p);
            // A second, undamaged company, so that another company can still be chosen after the
            // first fails.
            b.company(4712, "Zweite GmbH");
            b.period(4712, ov_test::testPeriod(2015, 1, 12));
            // The user file remembers 004711 and 20150112, so the start opens the company whose
            // file is damaged.
            b.user("xj", "004711", "20150112");
            b.config([](ov_xml_config &c) { c.TRANSART = "E-Mail"; });
            {
                // steuer.xml is written by hand because the builder does not create it. It holds
                // one rate, so the file exists and can be damaged.
                auto t = ov_xml_steuer_new();
                auto r = ov_xml_steuersatz_new();
                r->VALID_FROM = "01.01.2007";
                r->KZ = "3";
                r->DESC = "Umsatzsteuer";
                r->PROZ = "19.00";
                t->STEUER_LIST.push_back(std::move(r));
                ov_test::Stack st;
                ASSERT_EQ(ov_xml_steuer_write(t.get(), dir.file("etc/steuer.xml"), st.st), 0) << st.text();
            }
            const std::string good = dir.read(f.path);
            std::string bad;
            switch (d) {
            case Cut:
                // For a 1000-byte file, Cut keeps the first 500 bytes.
                bad = good.substr(0, good.size() / 2);
                break;
            case Zeroed:
                // Zeroed keeps the length and replaces every byte with NUL.
                bad = std::string(good.size(), '\0');
                break;
            case Flipped: {
                // Inside the cipher text, else inside the key check, else
                // the opening of the document element.
                size_t at = good.find("<![CDATA[");
                // The +9 steps over the nine characters of "<![CDATA[", and a further 200 lands
                // inside the encrypted text. Without CDATA, the +40 counts from the start of the
                // CRYPTINFO attribute.
                at = at != std::string::npos ? at + 9 + 200 : good.find("CRYPTINFO=\"aes:");
                at = at != std::string::npos ? at + 40 : good.find("<KEL_XML2_MAIN") + 3;
                bad = good;
                // XOR with 0x04 changes exactly one bit of the chosen byte.
                bad[at] = static_cast<char>(bad[at] ^ 0x04);
                break;
            }
            case Directory:
                break;
            }
            // The old file is always removed. For Directory a child x is created, so the path
            // becomes a non-empty directory rather than a file.
            fs::remove(dir.file(f.path));
            if (d == Directory)
                fs::create_directories(dir.file(f.path) + "/x");
            else
                dir.write(f.path, bad);
            // tmp and mail are left out because the start itself may change them. Every other file
            // must come out byte for byte as it went in.
            const auto before = ov_test::tree_snapshot(dir.path(), {"tmp", "mail"});

            StartupScript script;
            Window w(dir.path());
            w->show();
            w.runInit();
            ASSERT_FALSE(w.gone());
            EXPECT_TRUE(w->isVisible());
            EXPECT_EQ(ov_test::tree_snapshot(dir.path(), {"tmp", "mail"}), before);
            // An optional file that is a directory counts as absent.
            const bool absent = d == Directory && std::string(f.loader) != "loadFirma() fails" &&
                                std::string(f.loader) != "loadInfo() fails";
            if (absent) {
                EXPECT_NE(w->firma(), nullptr);
                continue;
            }
            EXPECT_EQ(w->firma(), nullptr);
            EXPECT_EQ(w->windowTitle(), "k.e.l. Ovanta");
            EXPECT_NE(script.texts().find(f.loader), std::string::npos) << script.texts();
            // The report reads as one line per failure, however many blocks
            // of the file failed alike.
            for (const SeenDialog &seen : script.seen())
                EXPECT_EQ(repeatedLine(seen.stack), "") << seen.stack;
            // Another company can be chosen, a backup restored; nothing of
            // the company that did not load can be opened.
            for (kelqOVItem on : {kelqOVItem::FirmaWechsel, kelqOVItem::NeuFirma, kelqOVItem::BackupEinlesen,
                                  kelqOVItem::Beenden})
                EXPECT_TRUE(w->item(on)->isEnabled()) << static_cast<int>(on);
            // Every item that needs a loaded company must be off.
            for (kelqOVItem off : {kelqOVItem::Buchungen, kelqOVItem::Konten, kelqOVItem::Firma, kelqOVItem::ZRWechsel,
                                   kelqOVItem::Auswerten})
                EXPECT_FALSE(w->item(off)->isEnabled()) << static_cast<int>(off);
            EXPECT_EQ(kelq_errPending(), 0);
            // The checks follow the settings file: it names no update.
            EXPECT_EQ(std::count(fakes.calls.begin(), fakes.calls.end(), "ovUpdate true"), 0);
        }
    }
}

TEST_F(Startup, ToolButtonsFollowTheirMenuItems)
{
    // Each row builds a data directory and gives the state expected at the end. The tool buttons
    // must match the menu items in every case.
    struct Case {
        const char *what;
        bool company;      // a company with a period exists
        bool damagedChart; // its konten.xml is cut in half
        bool loaded;       // the start ends with it open
    } cases[] = {
        {"no company, the company form cancelled", false, false, false},
        {"damaged chart", true, true, false},
        {"company open", true, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ov_test::TempDir dir;
        ov_test::DataDirBuilder b(dir.path());
        if (c.company) {
            b.company(4711);
            b.period(4711, ov_test::testPeriod(2015, 1, 12));
        }
        b.user();
        if (c.damagedChart) {
            const std::string chart = "spool/004711/20150112/konten.xml";
            const std::string good = dir.read(chart);
            // Keeps the first half of the chart, so the company fails to load.
            dir.write(chart, good.substr(0, good.size() / 2));
        }
        StartupScript script;
        Window w(dir.path());
        w.runInit();
        ASSERT_FALSE(w.gone());
        EXPECT_EQ(w->firma() != nullptr, c.loaded);
        // An empty report from toolsAgainstItems is expected whatever the start ended in.
        EXPECT_EQ(ov_test::toolsAgainstItems(*w), "");
        EXPECT_EQ(w->toolAction(kelqOVTool::Konten)->isEnabled(), c.loaded);
        // TearDown runs only once after the whole loop, so errors from the damaged-chart row are
        // cleared here, before the next row starts.
        kel_err_clear(kelqApp->errorStack());
    }
}

// What the main window shows of its menu items and tool buttons, one a line.
std::string drawnItems(const kelqOV &w)
{
    // Items whose action is null are skipped. Each line reads as the item's text followed by on or
    // off.
    std::string out;
    for (size_t i = 0; i < kelqOVItemCount; ++i)
        if (const QAction *a = w.item(static_cast<kelqOVItem>(i)))
            out += a->text().toStdString() + (a->isEnabled() ? " on\n" : " off\n");
    // Tool buttons are prefixed with "tool", so a tool and a menu item with the same text stay
    // apart.
    for (size_t t = 0; t < kelqOVToolCount; ++t) {
        const QToolButton *b = w.toolButton(static_cast<kelqOVTool>(t));
        out += "tool " + b->text().toStdString() + (b->isEnabled() ? " on\n" : " off\n");
    }
    return out;
}

TEST_F(Startup, TheCompanyFormOfAStartWithoutCompanyStandsOverTheStateWithoutOne)
{
    data.user();
    StartupScript script;
    // The form's callback needs the window, but the window may only be built after the script is
    // in place. So a pointer is declared first and filled in later.
    std::unique_ptr<Window> w;
    std::string behindTheForm;
    // Takes a snapshot of the window while the company form is open, before the script cancels it.
    script.firmaShown = [&](kelqOVFirma &) { behindTheForm = drawnItems(**w); };
    w = std::make_unique<Window>(tmp.path());
    w->runInit();
    ASSERT_EQ(script.firmaForms, 1);
    ASSERT_EQ((*w)->firma(), nullptr);
    // The state drawn behind the form must be the same as after cancelling: nothing is enabled for
    // a company that was never loaded.
    EXPECT_EQ(behindTheForm, drawnItems(**w)) << "behind the form, then after Abbrechen";
    EXPECT_NE(behindTheForm.find("tool Buchungen off"), std::string::npos) << behindTheForm;
    EXPECT_NE(behindTheForm.find("tool Konten off"), std::string::npos) << behindTheForm;
    EXPECT_NE(behindTheForm.find("Neu &Firma on"), std::string::npos) << behindTheForm;
}

TEST_F(Startup, EwCheckModeGatesBeendenByUncheckedBookings)
{
    // Either no unchecked bookings or two of them.
    for (int unchecked : {0, 2}) {
        SCOPED_TRACE(unchecked);
        ov_test::TempDir dir;
        ov_test::DataDirBuilder d(dir.path());
        d.company(4711, "Muster GmbH", true);
        TestPeriod p = ov_test::testPeriod(2015, 1, 12);
        // The first booking has PRF "2" and counts as checked, and each added booking with PRF "0"
        // counts as unchecked. Beenden is enabled only when the count is 0.
        p.bookings = std::vector<ov_test::TestBooking>{{std::nullopt, "2"}};
        for (int i = 0; i < unchecked; ++i)
            p.bookings->push_back({std::nullopt, "0"});
        d.period(4711, p);
        d.user();
        FakeNeighbours f;
        StartupScript script;
        Window w(dir.path(), 1, 1, 0, nullptr, nullptr, 4711, 1, 12, 2015);
        w.runInit();
        ASSERT_NE(w->firma(), nullptr);
        EXPECT_EQ(w->item(kelqOVItem::Beenden)->isEnabled(), unchecked == 0);
    }
}

TEST_F(Startup, EwNewerPeriodTable)
{
    // Each row compares the first period (zj, zv, zb) with the second (j, v, b). Later years win:
    // 2016/1-3 is newer than 2015/1-12. In the rows with equal year and from-month, end month 1
    // and end month 0 are not newer than each other, while 2 is newer than 0.
    struct {
        int zj, zv, zb, j, v, b;
        bool newer;
    } cases[] = {
        {2016, 1, 3, 2015, 1, 12, true},  {2016, 1, 1, 2016, 1, 0, false}, {2016, 1, 0, 2016, 1, 1, false},
        {2016, 1, 2, 2016, 1, 0, true},   {2015, 1, 12, 2016, 1, 3, false}, {2015, 1, 12, 2015, 1, 12, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.zj << c.zv << c.zb << " vs " << c.j << c.v << c.b);
        EXPECT_EQ(kelq_ov_ewZrIsNewer(c.zj, c.zv, c.zb, c.j, c.v, c.b), c.newer);
    }
}

TEST_F(Startup, ListpackLinesAreRecognisedStrictly)
{
    // Each row gives the second line of a file, the expected return code, and the company number
    // and period label read from it. 0 means accepted, 2 that the mark was found but its fields
    // were rejected, and 1 that no complete mark was found. On 2 the raw fields are still
    // reported, and on 1 they stay empty.
    struct Case {
        std::string second;
        int rc;
        const char *fkn, *label;
    } cases[] = {
        {"<KEL_XML2_MAIN USERDATA=\"listpack;004711;01-03/15;7\">", 0, "004711", "01-03/2015"},
        {"<KEL_XML2_MAIN USERDATA=\"listpack; 004711 ;01/2015;0\">", 0, "004711", "01/2015"},
        {"<KEL_XML2_MAIN USERDATA=\"listpack;4711;01/15;7\">", 2, "4711", "01/15"},
        {"<KEL_XML2_MAIN USERDATA=\"listpack;004711;01/15\">", 2, "004711", "01/15"},
        {"<KEL_XML2_MAIN USERDATA=\"listpack;004711;13/15;1\">", 2, "004711", "13/15"},
        {"<KEL_XML2_MAIN USERDATA=\"listpack;004711;01/15;1;x\">", 2, "004711", "01/15"},
        {"<KEL_XML2_MAIN USERDATA=\"listpack;0047111;01/15;\">", 2, "0047111", "01/15"},
        {"<KEL_XML2_MAIN USERDATA=\"listpack;;01/15;\">", 2, "", "01/15"},
        {"<KEL_XML2_MAIN USERDATA=\"listpack;00a711;01/15;\">", 2, "00a711", "01/15"},
        {"<KEL_XML2_MAIN USERDATA=\"listpack;004711;1/15;\">", 2, "004711", "1/15"},
        {"<KEL_XML2_MAIN USERDATA=\"listpack;004711;01/150;\">", 2, "004711", "01/150"},
        {"<KEL_XML2_MAIN USERDATA=\"listpack;004711;01-3/15;\">", 2, "004711", "01-3/15"},
        {"<KEL_XML2_MAIN USERDATA=\"listpack;004711", 1, "", ""},
        {"<KEL_XML2_MAIN USERDATA=\"4711;2015;01;03;E-Mail\">", 1, "", ""},
        {std::string(100000, 'x') + "USERDATA=\"listpack;004711;01-03/15;1\"", 0, "004711", "01-03/2015"},
        {"USERDATA=\"listpack;004711;01-03/15;1", 1, "", ""},
    };
    ov_test::TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.second.substr(0, 60));
        // Each row is written as line two, after an XML declaration and before a further line.
        dir.write("f.ov2", "<?xml version=\"1.0\"?>\n" + c.second + "\nmore\n");
        // A new result for each row, so fields left empty by a return of 1 cannot carry values
        // from an earlier row.
        kelqOVListpack p;
        // Accepted labels are expanded: "01-03/15" becomes "01-03/2015". Spaces around the company
        // number are dropped, and "01/2015" is kept as it is.
        EXPECT_EQ(kelq_ov_readListpack(dir.file("f.ov2"), &p), c.rc);
        EXPECT_EQ(p.fkn, c.fkn);
        EXPECT_EQ(p.zrLabel, c.label);
    }
    dir.write("one.ov2", "USERDATA=\"listpack;004711;01/15;\"");
    kelqOVListpack p;
    EXPECT_EQ(kelq_ov_readListpack(dir.file("one.ov2"), &p), 1); // the mark must be on line two
    EXPECT_EQ(kelq_ov_readListpack(dir.file("missing.ov2"), &p), -1);
}

TEST_F(Startup, CommandLineFileIsFiledOrImported)
{
    company();
    data.keyringEntry("000815");
    // The company key, so that it can be replaced by KEY in the recorded calls.
    const std::string key = data.keyOf(4711);
    // Builds a list-pack header for company 004711 with the given period. The final field is
    // always 3.
    auto listpack = [&](const char *zr) {
        return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<KEL_XML2_MAIN USERDATA=\"listpack;004711;" +
               std::string(zr) + ";3\">\n";
    };
    // content is the file's text. filesSave and listen are the results the fakes return, calls
    // lists the neighbour calls expected after filtering, shown is text one dialog must contain
    // (empty: no dialog), and stops says whether the start ends before the update check.
    struct Case {
        const char *what;
        std::string content; // empty: no such file
        int filesSave, listen;
        std::vector<std::string> calls;
        std::string shown;
        bool stops;
    } cases[] = {
        {"period of several months", listpack("01-03/15"), 4, 0,
         {"filesSave FILE|DATA|KEY", "listen 4711|01-03/2015|4"}, "", false},
        {"one month", listpack("01/15"), 0, 0, {"filesSave FILE|DATA|KEY", "listen 4711|01/2015|0"}, "", false},
        {"not a package: the import", "<?xml?>\n<KEL_XML2_MAIN USERDATA=\"4711;2015;01;03\">\n", 0, 0,
         {"onDatenImportI NULL"}, "", false},
        // A list pack that cannot be filed is reported as such, not taken
        // for a period pack.
        {"unusable list pack", "<?xml?>\n<KEL_XML2_MAIN USERDATA=\"listpack;4711;../../..;1\">\n", -1, 0,
         {"filesSave FILE|DATA|KEY"}, "filesSave() fails", false},
        {"unknown company",
         "<?xml?>\n<KEL_XML2_MAIN USERDATA=\"listpack;000999;01/15;1\">\n", 0, 0, {},
         "Kein OV2 Schlüssel für die FKN 000999 gefunden", false},
        {"not decryptable", listpack("01/15"), -2, 0, {"filesSave FILE|DATA|KEY"},
         "Die Datei kann nicht entschlüsselt werden, da die Datei möglicherweise keine OV2 Datei ist", false},
        {"filing fails", listpack("01/15"), -1, 0, {"filesSave FILE|DATA|KEY"}, "filesSave() fails", false},
        // The filing has said why it refused the pack: nothing more to say.
        {"pack refused", listpack("01/15"), KELQ_OV_PACK_REFUSED, 0, {"filesSave FILE|DATA|KEY"}, "", false},
        {"no list browser", listpack("01/15"), 0, 1, {"filesSave FILE|DATA|KEY", "listen 4711|01/2015|0"},
         "new kelqOVListen() fails", true},
        {"unopenable", "", 0, 0, {}, "; fopen() (2; No such file or directory)", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = tmp.file("in.ov2");
        // An empty content leaves no file at all, so the start's fopen fails with error 2.
        fs::remove(file);
        if (!c.content.empty())
            tmp.write("in.ov2", c.content);
        FakeNeighbours f;
        f.filesSaveResult = c.filesSave;
        f.listenResult = c.listen;
        StartupScript script;
        // The sixth argument is the file named on the command line.
        Window w(tmp.path(), 0, 0, 0, nullptr, file.c_str());
        w.runInit();
        std::vector<std::string> calls;
        for (std::string call : f.calls) {
            // The update calls are left out here and checked separately against stops.
            if (call == "ovUpdateCleanup" || call == "ovUpdate true")
                continue;
            // The file is replaced before the data directory because the file's path begins with
            // the data directory. Done the other way round, it would become DATA/in.ov2 and never
            // match FILE.
            call = kel_strreplace(call, file, "FILE");
            call = kel_strreplace(call, tmp.path(), "DATA");
            call = kel_strreplace(call, key, "KEY");
            calls.push_back(call);
        }
        EXPECT_EQ(calls, c.calls);
        if (c.shown.empty())
            EXPECT_TRUE(script.seen().empty()) << script.texts();
        else
            EXPECT_NE(script.texts().find(c.shown), std::string::npos) << script.texts();
        // The file is used once.
        EXPECT_FALSE(w->commandLineFile().has_value());
        // Stopping after the list browser skips the update check.
        const bool updated = std::find(f.calls.begin(), f.calls.end(), "ovUpdate true") != f.calls.end();
        // Only the row whose list browser fails ends the start before the update check.
        EXPECT_EQ(updated, !c.stops);
    }
}

TEST_F(Startup, ChangePasswordWritesTheUserFileWithTheNewPassword)
{
    company();
    StartupScript script;
    Window w(tmp.path());
    w.runInit();
    ASSERT_NE(w->user(), nullptr);
    {
        // Fills both password fields with "neu" and accepts. Every other dialog gets 0.
        kelq_test::ModalHook hook([](kelQDialog &d) -> std::optional<int> {
            auto *c = qobject_cast<kelqOVChangePswd *>(&d);
            if (!c)
                return 0;
            c->newField()->setText("neu");
            c->confirmField()->setText("neu");
            c->kennwort_accepted();
            return c->result();
        });
        w->item(kelqOVItem::Kennwort)->trigger();
    }
    EXPECT_EQ(std::string(w->password()), "neu");
    int wrong = 0;
    ov_test::Stack st;
    // The user file now opens only with the new password, and its KEYRING_KEY is kept.
    auto u = ov_xml_user_read(data.userPath(), "neu", &wrong, st.st);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->KEYRING_KEY, data.keyringKey());
    // Cancelled: nothing changes.
    const std::string bytes = tmp.read("etc/user/ov.xml");
    {
        // Every dialog, the change-password form included, is answered with 0, so the change is
        // cancelled.
        kelq_test::ModalHook hook([](kelQDialog &) -> std::optional<int> { return 0; });
        w->item(kelqOVItem::Kennwort)->trigger();
    }
    EXPECT_EQ(tmp.read("etc/user/ov.xml"), bytes);
    EXPECT_EQ(std::string(w->password()), "neu");
}

TEST_F(Startup, DatenImportReportsAFailedImport)
{
    StartupScript script;
    Window w(tmp.path());
    // The window is built without runInit, and the fake's failure is set just before the menu item
    // is triggered.
    fakes.onDatenImportIResult = 1;
    w->item(kelqOVItem::DatenImport)->trigger();
    EXPECT_EQ(fakes.calls, (std::vector<std::string>{"onDatenImportI NULL"}));
    ASSERT_EQ(script.seen().size(), 1u);
    EXPECT_NE(script.seen()[0].stack.find("onDatenImportI() fails"), std::string::npos);
}

} // namespace
