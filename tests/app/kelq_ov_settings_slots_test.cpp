// The main window's settings, module and notes commands: what "OK" and
// "Abbrechen" of the settings leave in config.xml, the module list stored
// whatever ended it, the notes list opened for the current company and,
// when so configured, at start.
#include "app/kelq_ov.h"
#include "app/kelq_ov_config.h"
#include "app/kelq_ov_module.h"
#include "app/kelq_ov_notes.h"

#include "app/kelq_ov_deploy.h"
#include "datafiles/ov_config.h"
#include "datafiles/ov_notes.h"
#include "kelq_ov_fakes.h"
#include "kelq_ov_forms_testutil.h"
#include "support/estack.h"
#include "support/io_fault.h"
#include "support/ov_data_dir_builder.h"
#include "support/temp_dir.h"
#include "ui/kelq_application.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_check_box.h"
#include "ui/kelq_combobox.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_ov_listview.h"

#include <QAction>
#include <QCheckBox>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

using ov_test::FormAnswers;
using ov_test::RecordDialogs;
using ov_test::Window;

// Each test gets its own temporary data directory, with a builder that writes files into it before
// the window is made; TearDown clears the application's error stack so that a report from one test
// does not reach the next.
struct SettingsSlots : ::testing::Test {
    ov_test::TempDir tmp;
    ov_test::DataDirBuilder data{tmp.path()};
    ov_test::FakeNeighbours fakes;

    std::string configPath() const { return tmp.file("etc/config.xml"); }
    // Reads the file again from disk rather than using the window's copy, so tests check what was
    // really stored; on failure it records a non-fatal expectation with the stack text and returns
    // null, so callers ASSERT_TRUE before they dereference.
    std::unique_ptr<ov_xml_config> readConfig() const
    {
        ov_test::Stack st;
        auto c = ov_xml_config_read(configPath(), st.st);
        EXPECT_TRUE(c) << st.text();
        return c;
    }
    // Switches module id on for the companies fkns (nullptr: for all).
    static void addModule(ov_xml_config &c, const char *id, const char *fkns)
    {
        // FKNS stays unset when fkns is null, which modules() then prints as the bare ID.
        auto m = ov_xml_modul_new();
        m->ID = id;
        if (fkns)
            m->FKNS = fkns;
        c.MODULE.push_back(std::move(m));
    }
    // "ID" or "ID:FKNS" of each MODUL, in order.
    static std::vector<std::string> modules(const ov_xml_config &c)
    {
        std::vector<std::string> out;
        for (const auto &m : c.MODULE)
            out.push_back(m->ID.value_or("") + (m->FKNS ? ":" + *m->FKNS : ""));
        return out;
    }
    void TearDown() override { kel_err_clear(kelqApp->errorStack()); }
};

// ---- settings ----

TEST_F(SettingsSlots, OkStoresExactlyTheFormsFieldsAndKeepsTheModules)
{
    // Each value here is the opposite of what the form then enters (TRANSART, the proxy,
    // only-current notes, auto update), so a stored value shows that the form's field was written
    // and not that the old one was kept.
    data.config([](ov_xml_config &c) {
        c.TRANSART = "Direktübertragung";
        c.NOTE_ONLY_CURRENT = "1";
        c.AUTO_UPDATE = "1";
        c.USE_PROXY = "1";
        addModule(c, "4", "000100");
    });
    RecordDialogs boxes;
    Window w(tmp.path());
    // The window must hold the file's settings, module included, before the slot runs, or the
    // module could not be shown to survive.
    ASSERT_EQ(w->loadConfig(), 0);
    // The lambda answers the settings form when the slot opens it; its return value is taken as
    // the form's result, and runs counts the openings.
    FormAnswers<kelqOVConfig> form([](kelqOVConfig &f) {
        f.transArtBox()->setCurrentIndex(f.transArtBox()->findText("E-Mail"));
        f.urlField()->setText("https://ovanta.example/tz/scripts/ov_transfer.cgi");
        f.proxyBox()->setChecked(false);
        f.proxyServerField()->setText("proxy.local");
        f.proxyPortField()->setText("3128");
        f.proxyUserField()->setText("ich");
        f.proxyPasswordField()->setText("geheim");
        f.noteShowDoneBox()->setChecked(true);
        f.noteOnlyCurrentBox()->setChecked(false);
        f.noteAutoStartBox()->setChecked(true);
        f.browserField()->setText("/usr/bin/firefox");
        f.fontSizeBox()->setCurrentIndex(f.fontSizeBox()->findText("10"));
        f.autoUpdateBox()->setChecked(false);
        f.checkValues();
        return f.result();
    });
    w->item(kelqOVItem::Einstellungen)->trigger();
    EXPECT_EQ(form.runs, 1);
    EXPECT_TRUE(boxes.seen.empty());

    auto c = readConfig();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->TRANSART, "E-Mail");
    EXPECT_EQ(c->USRV, "https://ovanta.example/tz/scripts/ov_transfer.cgi");
    // An unchecked box is stored as an absent element, not as "0", so the optional is empty.
    EXPECT_FALSE(c->USE_PROXY);
    // The proxy fields are stored whether or not the proxy is on.
    EXPECT_EQ(c->PROXY_SERVER, "proxy.local");
    EXPECT_EQ(c->PROXY_PORT, "3128");
    EXPECT_EQ(c->PROXY_USER, "ich");
    EXPECT_EQ(c->PROXY_PASSWORD, "geheim");
    EXPECT_EQ(c->NOTE_SHOW_DONE, "1");
    EXPECT_FALSE(c->NOTE_ONLY_CURRENT);
    EXPECT_EQ(c->NOTE_AUTO_START, "1");
    EXPECT_EQ(c->BROWSER, "/usr/bin/firefox");
    // Passes whether PDFVIEWER is absent or empty.
    EXPECT_EQ(c->PDFVIEWER.value_or(""), "");
    EXPECT_EQ(c->FONT_SIZE, "10");
    EXPECT_FALSE(c->AUTO_UPDATE);
    // The form shows no modules, yet the one written beforehand must still be in the file.
    EXPECT_EQ(modules(*c), (std::vector<std::string>{"4:000100"}));
    // Masking with perms::all ignores the file type bits; the file must be readable and writable
    // by its owner only (0600).
    EXPECT_EQ(fs::status(configPath()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // The window works with what it stored.
    ASSERT_NE(w->config(), nullptr);
    EXPECT_EQ(w->config()->TRANSART, "E-Mail");
}

// No config.xml exists and loadConfig is not called, so OK must write the defaults:
// Direktübertragung, the built-in URL, font size 8, auto update "1", no proxy, no modules.
TEST_F(SettingsSlots, OkWithoutSettingsWritesTheDefaults)
{
    RecordDialogs boxes;
    Window w(tmp.path());
    FormAnswers<kelqOVConfig> form([](kelqOVConfig &f) {
        f.checkValues();
        return f.result();
    });
    w->item(kelqOVItem::Einstellungen)->trigger();
    auto c = readConfig();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->TRANSART, "Direktübertragung");
    EXPECT_EQ(c->USRV, kelq_ovBuiltinTransferUrl);
    EXPECT_EQ(c->FONT_SIZE, "8");
    EXPECT_EQ(c->AUTO_UPDATE, "1");
    EXPECT_FALSE(c->USE_PROXY);
    EXPECT_FALSE(c->NOTE_AUTO_START);
    EXPECT_TRUE(c->MODULE.empty());
    EXPECT_EQ(fs::status(configPath()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

// The window's config stays null here, so both forms must take their values from the file itself.
TEST_F(SettingsSlots, WithoutACompanyTheFormsShowAndKeepTheFilesSettings)
{
    // A new user who cancelled the first company form: the start has not
    // read config.xml, yet settings and modules are on the menu.
    data.config([](ov_xml_config &c) {
        c.TRANSART = "E-Mail";
        c.FONT_SIZE = "12";
        c.PROXY_SERVER = "proxy.local";
        addModule(c, "4", "000100");
    });
    RecordDialogs boxes;
    Window w(tmp.path());
    ASSERT_EQ(w->config(), nullptr);
    std::string shown;
    FormAnswers<kelqOVConfig> form([&](kelqOVConfig &f) {
        shown = (f.transArtBox()->currentText() + "|" + f.fontSizeBox()->currentText() + "|" +
                 f.proxyServerField()->text())
                    .toStdString();
        f.checkValues();
        return f.result();
    });
    w->item(kelqOVItem::Einstellungen)->trigger();
    EXPECT_EQ(shown, "E-Mail|12|proxy.local");
    FormAnswers<kelqOVModule> list([](kelqOVModule &) { return 0; });
    w->item(kelqOVItem::Module)->trigger();
    EXPECT_EQ(list.runs, 1);
    // The streamed message is built only when the expectation fails, so at(0) is reached only when
    // a box exists.
    EXPECT_TRUE(boxes.seen.empty()) << boxes.seen.at(0).stack;
    auto c = readConfig();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->TRANSART, "E-Mail");
    EXPECT_EQ(c->FONT_SIZE, "12");
    EXPECT_EQ(modules(*c), (std::vector<std::string>{"4:000100"}));
}

// The file is cut off inside TRANSART, so it cannot be parsed; each menu item must then report the
// failure in a box (two in all) without opening its form or rewriting the file.
TEST_F(SettingsSlots, UnreadableSettingsOpenNoFormAndStayAsTheyAre)
{
    std::filesystem::create_directories(tmp.file("etc"));
    {
        // The temporary stream is closed at the end of this statement, before the bytes are read
        // back on the next line.
        std::ofstream(configPath()) << "<KEL_XML2_MAIN><TRANSART>";
    }
    const std::string before = tmp.read("etc/config.xml");
    RecordDialogs boxes;
    Window w(tmp.path());
    FormAnswers<kelqOVConfig> form([](kelqOVConfig &f) { return f.result(); });
    FormAnswers<kelqOVModule> list([](kelqOVModule &) { return 0; });
    w->item(kelqOVItem::Einstellungen)->trigger();
    w->item(kelqOVItem::Module)->trigger();
    EXPECT_EQ(form.runs, 0);
    EXPECT_EQ(list.runs, 0);
    ASSERT_EQ(boxes.seen.size(), 2u);
    EXPECT_NE(boxes.seen[0].stack.find("loadConfig() fails"), std::string::npos) << boxes.seen[0].stack;
    EXPECT_EQ(tmp.read("etc/config.xml"), before);
}

TEST_F(SettingsSlots, CancelOrAFailedWriteLeavesTheFileAsItWas)
{
    data.config([](ov_xml_config &c) { c.TRANSART = "E-Mail"; });
    const std::string before = tmp.read("etc/config.xml");
    // accept says whether the form ends with OK, fault whether the rename is made to fail, and
    // stack names the frame expected in the error details.
    struct Case {
        const char *what;
        bool accept, fault;
        const char *stack;
    } cases[] = {
        {"Abbrechen", false, false, nullptr},
        {"write fails", true, true, "kelqOV::onEditConfig()"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RecordDialogs boxes;
        Window w(tmp.path());
        ASSERT_EQ(w->loadConfig(), 0);
        // The fault is armed only for the failing case and lasts until the end of the iteration.
        std::optional<ov_test::IoFault> fault;
        if (c.fault)
            fault.emplace("rename");
        int runs = 0;
        std::string again;
        FormAnswers<kelqOVConfig> form([&](kelqOVConfig &f) {
            // The second opening can only follow the failed write; it records what the URL field
            // shows and returns 0, ending it like Cancel.
            if (++runs > 1) {
                // Opened again after the failed write, with what was typed.
                again = f.urlField()->text().toStdString();
                return 0;
            }
            f.urlField()->setText("http://anders.example/");
            f.noteAutoStartBox()->setChecked(true);
            // Cancel returns only after the fields were changed, so the test sees that edits reach
            // neither the file nor the window.
            if (!c.accept)
                return 0;
            f.checkValues();
            return f.result();
        });
        w->item(kelqOVItem::Einstellungen)->trigger();
        EXPECT_EQ(tmp.read("etc/config.xml"), before);
        ASSERT_NE(w->config(), nullptr);
        // The form turned auto-start on; the window must keep the file's absent value.
        EXPECT_FALSE(w->config()->NOTE_AUTO_START) << "the window keeps the settings of the file";
        if (c.stack) {
            EXPECT_EQ(runs, 2);
            EXPECT_EQ(again, "http://anders.example/");
            ASSERT_EQ(boxes.seen.size(), 1u);
            const ov_test::ToldBox told = ov_test::toldBox(boxes.seen[0].text);
            // rfind with position 0 tests that the sentence starts with this prefix.
            EXPECT_EQ(told.sentence.rfind("Die Einstellungen wurden nicht gespeichert, weil ", 0), 0u) << told.sentence;
            EXPECT_NE(told.sentence.find("; es gelten weiter die bisherigen; das Formular öffnet sich wieder mit "
                                         "Ihren Eingaben."),
                      std::string::npos)
                << told.sentence;
            EXPECT_NE(told.details.find("ov_xml_config_write() fails"), std::string::npos) << told.details;
            EXPECT_NE(told.details.find(c.stack), std::string::npos) << told.details;
        } else {
            EXPECT_EQ(runs, 1);
            EXPECT_TRUE(boxes.seen.empty());
        }
    }
}

// ---- modules ----

TEST_F(SettingsSlots, ModuleListIsStoredWhateverEndedIt)
{
    // A company folder for the FKNS that one of the modules is switched on for.
    fs::create_directories(tmp.file("spool/000100"));
    data.config([](ov_xml_config &c) {
        c.TRANSART = "E-Mail";
        // Three entries: ID 4 for 000100, ID 4 for all companies, ID 1 for all; after the list
        // closes, only "1" and "4:000100" must remain, in the list's order.
        for (auto [id, fkns] : {std::pair<const char *, const char *>{"4", "000100"}, {"4", nullptr}, {"1", nullptr}})
            addModule(c, id, fkns);
    });
    RecordDialogs boxes;
    Window w(tmp.path());
    ASSERT_EQ(w->loadConfig(), 0);
    std::string datHome;
    FormAnswers<kelqOVModule> list([&](kelqOVModule &m) {
        datHome = m.datHome();
        // Returning 0 rejects the list, yet its rows must be stored all the same.
        return 0; // rejected
    });
    w->item(kelqOVItem::Module)->trigger();
    EXPECT_EQ(list.runs, 1);
    EXPECT_EQ(datHome, tmp.path());
    // Rebuilt from the rows: list order, the second item of ID 4 dropped.
    auto c = readConfig();
    ASSERT_TRUE(c);
    EXPECT_EQ(modules(*c), (std::vector<std::string>{"1", "4:000100"}));
    EXPECT_EQ(c->TRANSART, "E-Mail");
    // And read again.
    ASSERT_NE(w->config(), nullptr);
    EXPECT_EQ(modules(*w->config()), (std::vector<std::string>{"1", "4:000100"}));
    EXPECT_TRUE(boxes.seen.empty());
}

TEST_F(SettingsSlots, ModuleSwitchesThatCannotBeWrittenReopenTheListOrAreGivenUp)
{
    // Each iteration rewrites config.xml, so both answers start from the same file; B2 asks for
    // the list again, B1 gives up.
    for (int answer : {int(KELQ_ASK_B2), int(KELQ_ASK_B1)}) {
        SCOPED_TRACE(answer);
        data.config([](ov_xml_config &c) { c.TRANSART = "E-Mail"; });
        const std::string before = tmp.read("etc/config.xml");
        RecordDialogs boxes;
        // The recorded question box is answered with this value.
        boxes.answers = {answer};
        Window w(tmp.path());
        ASSERT_EQ(w->loadConfig(), 0);
        FormAnswers<kelqOVModule> list([](kelqOVModule &m) {
            // Changes the first row's data in column 1, so the list differs from the file and
            // there is something to write.
            m.list()->topLevelItem(0)->setData(1, Qt::UserRole + 1, true);
            return 0;
        });
        {
            ov_test::IoFault fault("rename");
            w->item(kelqOVItem::Module)->trigger();
        }
        // "Zurück" shows the list again, whose second close is written.
        EXPECT_EQ(list.runs, answer == KELQ_ASK_B2 ? 2 : 1);
        // One box: the sentence with its cause and the question.
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(ov_test::toldBox(boxes.seen[0].text).sentence,
                  "Die Moduleinstellungen wurden nicht gespeichert, weil der Datenträger einen Lese- oder "
                  "Schreibfehler gemeldet hat; es gelten weiter die bisherigen.\nZurück zur Liste?");
        // Only after giving up must the file and the window's switches be exactly as before.
        if (answer == KELQ_ASK_B1) {
            EXPECT_EQ(tmp.read("etc/config.xml"), before);
            ASSERT_NE(w->config(), nullptr);
            EXPECT_TRUE(w->config()->MODULE.empty()) << "the window keeps the file's switches";
        }
    }
}

// Without any config.xml, closing the module list must still create the file, holding an empty
// module list and no other settings, and the window must hold it afterwards.
TEST_F(SettingsSlots, ModuleListWithoutSettingsWritesAnEmptyModuleList)
{
    RecordDialogs boxes;
    Window w(tmp.path());
    FormAnswers<kelqOVModule> list([](kelqOVModule &) { return 1; });
    w->item(kelqOVItem::Module)->trigger();
    EXPECT_EQ(list.runs, 1);
    ASSERT_TRUE(fs::exists(configPath()));
    auto c = readConfig();
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->MODULE.empty());
    EXPECT_FALSE(c->TRANSART);
    EXPECT_NE(w->config(), nullptr);
}

// ---- notes ----

TEST_F(SettingsSlots, NotesOpenForTheCurrentCompanyWithTheSettingsSwitches)
{
    // Two notes in the same month, one per company, so only the company filter can tell them
    // apart.
    auto doc = ov_xml_notes_new();
    for (const char *fkn : {"004711", "000815"}) {
        auto n = ov_xml_note_new();
        n->FKN = fkn;
        n->BJ = "2015";
        n->BM = "05";
        n->TEXT = std::string("Notiz ") + fkn;
        doc->NOTE_LIST.push_back(std::move(n));
    }
    ov_test::Stack st;
    ASSERT_EQ(ov_xml_notes_write(doc.get(), tmp.file("etc/notes.xml"), st.st), 0) << st.text();
    data.config([](ov_xml_config &c) { c.NOTE_ONLY_CURRENT = "1"; });
    RecordDialogs boxes;
    Window w(tmp.path());
    ASSERT_EQ(w->loadConfig(), 0);
    // Makes 4711 the current company without going through the company form.
    w->setZR(4711, 4, 6, 2015);
    std::vector<std::string> shown;
    FormAnswers<kelqOVNotes> notes([&](kelqOVNotes &n) {
        EXPECT_EQ(n.notesPath(), tmp.file("etc/notes.xml"));
        EXPECT_TRUE(n.onlyCurrentBox()->isChecked());
        // Rows hidden by the filter stay in the list, so only visible rows are counted; column 5
        // holds the note's text.
        for (int i = 0; i < n.list()->topLevelItemCount(); ++i)
            if (!n.list()->topLevelItem(i)->isHidden())
                shown.push_back(n.list()->topLevelItem(i)->text(5).toStdString());
        return 0;
    });
    w->item(kelqOVItem::Notizen)->trigger();
    EXPECT_EQ(notes.runs, 1);
    EXPECT_EQ(shown, (std::vector<std::string>{"Notiz 004711"}));
    EXPECT_TRUE(boxes.seen.empty());
}

TEST_F(SettingsSlots, NoteAutoStartOpensTheNotesAtStart)
{
    struct Case {
        const char *what;
        std::optional<std::string> autoStart;
        int runs;
    } cases[] = {{"on", "1", 1}, {"empty", "", 0}, {"absent", std::nullopt, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case builds its own directory with a company, a period and a user, so that the
        // start opens a company (checked through firma()).
        ov_test::TempDir dir;
        ov_test::DataDirBuilder d(dir.path());
        d.company(4711);
        d.period(4711, ov_test::testPeriod(2015, 1, 3));
        d.user();
        d.config([&](ov_xml_config &cfg) {
            cfg.TRANSART = "E-Mail";
            cfg.NOTE_AUTO_START = c.autoStart;
        });
        RecordDialogs boxes;
        std::string path;
        // The answer is registered before the window exists, so it is already in place when
        // runInit opens the notes.
        FormAnswers<kelqOVNotes> notes([&](kelqOVNotes &n) {
            path = n.notesPath();
            return 0;
        });
        Window w(dir.path());
        w.runInit();
        EXPECT_EQ(notes.runs, c.runs);
        EXPECT_NE(w->firma(), nullptr);
        EXPECT_TRUE(boxes.seen.empty());
        if (c.runs) {
            EXPECT_EQ(path, dir.file("etc/notes.xml"));
        }
    }
}

} // namespace
