// The main window's openers over real data directories, with the forms of
// the other parts and the journal replaced by the stand-ins of
// kelq_ov_journal_testutil.h: what each opener passes, runs, reloads and
// reports, the change handlers, the journal's menu state and closing, the
// password change, the restore and the font chooser.
#include "app/kelq_ov.h"
#include "app/kelq_ov_info.h"
#include "app/kelq_ov_password.h"
#include "app/kelq_ov_state.h"

#include "kelq_ov_fakes.h"
#include "kelq_ov_forms_testutil.h"
#include "kelq_ov_journal_testutil.h"
#include "support/estack.h"
#include "support/io_fault.h"
#include "support/ov_data_dir_builder.h"
#include "support/temp_dir.h"
#include "ui/kelq_application.h"
#include "ui/kelq_font_dialog.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_msg.h"

#include <QAction>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace {

using I = kelqOVItem;
using ov_test::FakeForm;
using ov_test::FakeForms;
using ov_test::FakeNeighbours;
using ov_test::RecordDialogs;
using ov_test::Window;

// Joins each recorded dialog's text and its error stack, one after the other and each ended by a
// newline, so that a failed expectation prints every box that was shown.
std::string dialogTexts(const RecordDialogs &rec)
{
    std::string out;
    for (const auto &s : rec.seen)
        out += s.text + "\n" + s.stack + "\n";
    return out;
}

// Members are built in declaration order, so tmp exists before data takes its path. Every test
// gets a fresh temporary directory, but the fakes and the error stack live for the whole test,
// across all cases of a loop.
struct Openers : ::testing::Test {
    ov_test::TempDir tmp;
    ov_test::DataDirBuilder data{tmp.path()};
    FakeNeighbours fakes;
    ov_test::Stack st;

    // Company 4711 with one period and the user file under the password.
    void company(ov_test::TestPeriod p = ov_test::testPeriod(2015, 1, 3), const std::string &password = "xj")
    {
        // The company number 4711 is fixed here and in periodDir and key, so the file writers
        // below always target this company.
        data.company(4711);
        data.period(4711, p);
        data.user(password);
    }
    // Hard-wired to 2015, months 1 to 3, the default period of company(). A test that passes
    // another period must not use the writers that rely on this directory.
    std::string periodDir() const { return data.periodDir(4711, 2015, 1, 3); }
    // The company's key, passed to the writers of the period files. The tax file under etc is
    // written without it.
    const char *key() { return data.keyOf(4711).c_str(); }

    void writeSteuer(const std::string &desc)
    {
        // One tax rate, key 1, 19.00 percent, valid from 2007. Only DESC varies, so a test can
        // tell which write the window last reloaded.
        auto s = ov_xml_steuer_new();
        auto r = ov_xml_steuersatz_new();
        r->VALID_FROM = "01.01.2007";
        r->KZ = "1";
        r->DESC = desc;
        r->PROZ = "19.00";
        s->STEUER_LIST.push_back(std::move(r));
        // A failed ASSERT inside a void helper returns from the helper only, and the test itself
        // goes on. The error stack text is shown as the cause.
        ASSERT_EQ(ov_xml_steuer_write(s.get(), tmp.file("etc/steuer.xml"), st.st), 0) << st.text();
    }
    void writeKostenstellen(const std::string &desc)
    {
        auto k = ov_xml_kostenstellen_new();
        auto c = ov_xml_kostenstelle_new();
        // A single cost centre, 002, so tests can read its DESC at index 0.
        c->KST = "002";
        c->DESC = desc;
        k->KOSTENSTELLE_LIST.push_back(std::move(c));
        ASSERT_EQ(ov_xml_kostenstellen_write(k.get(), periodDir() + "/kostenstellen.xml", key(), st.st), 0)
            << st.text();
    }
    void writeKonten(const std::vector<std::string> &numbers)
    {
        auto k = ov_xml_konten_new();
        // One ledger account per number, typed "Sachkonto", with a description made from the
        // number. Three numbers give KONTEN_LIST size 3.
        for (const std::string &nr : numbers) {
            auto a = ov_xml_konto_new();
            a->TYPE = "Sachkonto";
            a->KONTO = nr;
            a->DESC = "Konto " + nr;
            a->ATTR = "1";
            k->KONTEN_LIST.push_back(std::move(a));
        }
        ASSERT_EQ(ov_xml_konten_write(k.get(), periodDir() + "/konten.xml", key(), st.st), 0) << st.text();
    }
    void writeTexts(const std::vector<std::string> &texts)
    {
        auto t = ov_xml_std_text_new();
        // Every text goes to the journal "Umbuchungen". Duplicates are kept as given, so the usage
        // list the window builds can be checked separately.
        for (const std::string &text : texts) {
            auto x = ov_xml_text_new();
            x->JID = "Umbuchungen";
            x->TEXT = text;
            t->TEXT_LIST.push_back(std::move(x));
        }
        ASSERT_EQ(ov_xml_std_text_write(t.get(), periodDir() + "/text.xml", key(), st.st), 0) << st.text();
    }
    // Strips the temp path and its separator to get a relative path. For example,
    // "<tmp>/etc/steuer.xml" becomes "etc/steuer.xml". The file is then overwritten with text that
    // is not valid XML, so the next load fails. The path must lie inside tmp.
    void spoil(const std::string &path) { tmp.write(path.substr(tmp.path().size() + 1), "<kaputt"); }

    // Reads one field of the user file under the given password. The wrong-password flag is
    // ignored, and the error stack is cleared so later checks start empty.
    std::optional<std::string> userField(const std::string &password, kel_xml2_str ov_xml_user::*field)
    {
        int wrong = 0;
        auto u = ov_xml_user_read(data.userPath(), password.c_str(), &wrong, st.st);
        kel_err_clear(st.st);
        // An unreadable file yields the marker text instead of nullopt, so a comparison against an
        // expected value fails visibly.
        if (!u)
            return std::string("<unreadable>");
        return (*u).*field;
    }

    // Errors left on the application's stack by one test would otherwise show up in the next one.
    void TearDown() override { kel_err_clear(kelqApp->errorStack()); }
};

// ---------------------------------------------------------------------------
// Openers

TEST_F(Openers, WithoutCompanyOnlyTheCompanyFreeOpenersOpenTheirForms)
{
    // slot is invoked by name. made lists the forms expected to be created, and each of them also
    // run. calls lists the expected calls on the neighbour table.
    struct Case {
        const char *slot;
        std::vector<std::string> made;
        std::vector<std::string> calls; // of the neighbour table besides the forms
    } cases[] = {
        {"onEditKonten", {}, {}},
        {"onEditKostenstellen", {}, {}},
        {"onEditSteuer", {}, {}},
        {"onEditStdText", {}, {}},
        {"onEditBuchungen", {}, {}},
        {"onListen", {}, {"listen 0|NULL|0"}},
        {"onBackup", {"kelqOVBackup"}, {}},
        {"onRestore", {"kelqOVRestore"}, {}},
        {"onImportAssistent", {"kelqOVImportAssistent"}, {}},
    };
    // Each case gets its own dialog recorder, form registry and window without runInit, so no
    // company is loaded.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.slot);
        RecordDialogs rec;
        FakeForms forms;
        Window w(tmp.path());
        // The fixture's fakes outlive the cases, so their call log is cleared before each
        // invocation.
        fakes.calls.clear();
        // invokeMethod returns false for an unknown slot name, so a renamed slot fails here rather
        // than passing silently.
        ASSERT_TRUE(QMetaObject::invokeMethod(w.ov.data(), c.slot));
        EXPECT_EQ(forms.made, c.made);
        // Every form that was made was also run, in the same order.
        EXPECT_EQ(forms.runs, c.made);
        EXPECT_EQ(fakes.calls, c.calls);
        EXPECT_TRUE(rec.seen.empty()) << dialogTexts(rec);
        // No modal widget may be left open after the slot returns.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(w->journal(), nullptr);
    }
    // The about box needs no company either.
    RecordDialogs rec;
    // Answers the about box with 0. runs counts how often it was shown.
    ov_test::FormAnswers<kelqOVInfo> info([](kelqOVInfo &) { return 0; });
    Window w(tmp.path());
    w->item(I::Info)->trigger();
    EXPECT_EQ(info.runs, 1);
}

// No FakeForms is in scope here, so none of the forms can be created. The triggers must then stay
// silent.
TEST_F(Openers, UnregisteredFormsOpenNothingAndShowNothing)
{
    company();
    RecordDialogs rec;
    Window w(tmp.path());
    w.runInit();
    ASSERT_NE(w->firma(), nullptr);
    for (I id : {I::Konten, I::Kostenstellen, I::Steuer, I::StdTexte, I::Buchungen, I::ImportAssistent,
                 I::BackupErstellen, I::BackupEinlesen}) {
        // QAction::trigger does nothing on a disabled action, so each item is enabled first to
        // make sure its slot really runs.
        w->item(id)->setEnabled(true);
        w->item(id)->trigger();
    }
    EXPECT_TRUE(rec.seen.empty()) << dialogTexts(rec);
    EXPECT_EQ(w->journal(), nullptr);
    // No journal was opened, so "Beenden" was never reduced.
    EXPECT_TRUE(w->item(I::Beenden)->isEnabled());
}

TEST_F(Openers, CreationFailureIsReportedWithTheClassName)
{
    company();
    struct Case {
        const char *slot;
        // For the list case the neighbour call itself is made to fail through listenResult,
        // because that form is not made through FakeForms.
        const char *failing; // NULL: the list browser fails
        const char *text;
    } cases[] = {
        {"onEditKonten", "kelqOVKontenDialog", "kelqOV::onEditKonten()"},
        {"onEditKostenstellen", "kelqOVKostenstellen", "kelqOV::onEditKostenstellen()"},
        {"onEditSteuer", "kelqOVSteuer", "kelqOV::onEditSteuer()"},
        {"onEditStdText", "kelqOVStdTextDialog", "kelqOV::onEditStdText()"},
        {"onEditBuchungen", "kelqOVBuchungen", "kelqOV::onEditBuchungen()"},
        {"onListen", nullptr, "kelqOV::onListen()"},
        {"onImportAssistent", "kelqOVImportAssistent", "kelqOV::onImportAssistent()"},
        {"onBackup", "kelqOVBackup", "kelqOV::onBackup()"},
        {"onRestore", "kelqOVRestore", "kelqOV::onRestore()"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.slot);
        RecordDialogs rec;
        FakeForms forms;
        // 1 lets the list neighbour succeed in every case but the list case.
        fakes.listenResult = c.failing ? 0 : 1;
        if (c.failing)
            forms.failing.insert(c.failing);
        Window w(tmp.path());
        w.runInit();
        // The start-up must be silent, so that the single box counted below comes from the slot.
        ASSERT_TRUE(rec.seen.empty()) << dialogTexts(rec);
        ASSERT_TRUE(QMetaObject::invokeMethod(w.ov.data(), c.slot));
        ASSERT_EQ(rec.seen.size(), 1u) << dialogTexts(rec);
        // rfind with position 0 only matches at the start of the text, so this is a starts-with
        // check for the fixed heading followed by the slot's name.
        EXPECT_EQ(rec.seen[0].text.rfind(std::string("Ooops! Interner Fehler bei:\n") + c.text, 0), 0u)
            << rec.seen[0].text;
        const std::string line =
            std::string(c.text) + "[kelq_ov_openers.cpp#";
        EXPECT_NE(rec.seen[0].stack.find(line), std::string::npos) << rec.seen[0].stack;
        const std::string failure =
            std::string("new ") + (c.failing ? c.failing : "kelqOVListen") + "() fails";
        EXPECT_NE(rec.seen[0].stack.find(failure), std::string::npos) << rec.seen[0].stack;
        // A form that could not be made was never run.
        EXPECT_TRUE(forms.runs.empty());
        // A journal that could not be made leaves the menus alone.
        EXPECT_EQ(w->journal(), nullptr);
        EXPECT_TRUE(w->item(I::Beenden)->isEnabled());
    }
}

// Each form writes its own file while it runs and returns 1, as an accepted form would. The window
// must then hold the new contents.
TEST_F(Openers, FormsGetTheCurrentPeriodAndTheirFilesAreReloaded)
{
    company();
    RecordDialogs rec;
    FakeForms forms;
    Window w(tmp.path());
    w.runInit();
    ASSERT_NE(w->firma(), nullptr);
    // Only the four editing forms write anything. The journal form is not triggered here.
    forms.run = [&](FakeForm &f) {
        // The forms save their files while they are open.
        if (f.kind == "kelqOVSteuer")
            writeSteuer("Regelsatz");
        else if (f.kind == "kelqOVKostenstellen")
            writeKostenstellen("Vertrieb");
        else if (f.kind == "kelqOVKontenDialog")
            writeKonten({"1000", "1200", "1800"});
        else if (f.kind == "kelqOVStdTextDialog")
            writeTexts({" Miete ", "miete", "Porto"});
        return 1;
    };
    w->item(I::Steuer)->trigger();
    w->item(I::Kostenstellen)->trigger();
    w->item(I::Konten)->trigger();
    // Opens the chart at account 1200. The last field of the recorded constructor arguments
    // carries it, and is 0 for the plain menu item.
    w->editKonten(1200);
    w->item(I::StdTexte)->trigger();
    EXPECT_TRUE(rec.seen.empty()) << dialogTexts(rec);
    // The recorded arguments are company, from month, to month and year, plus the account for the
    // chart. The tax form takes none.
    EXPECT_EQ(forms.made, (std::vector<std::string>{"kelqOVSteuer", "kelqOVKostenstellen 4711",
                                                    "kelqOVKontenDialog 4711|1|3|2015|0",
                                                    "kelqOVKontenDialog 4711|1|3|2015|1200",
                                                    "kelqOVStdTextDialog 4711|1|3|2015"}));
    // All five forms were deleted after being closed, none while still open.
    EXPECT_EQ(forms.deletedClosed, 5);
    EXPECT_EQ(forms.deletedUnclosed, 0);

    ASSERT_NE(w->steuer(), nullptr);
    ASSERT_EQ(w->steuer()->STEUER_LIST.size(), 1u);
    EXPECT_EQ(w->steuer()->STEUER_LIST[0]->DESC, "Regelsatz");
    ASSERT_NE(w->kostenstellen(), nullptr);
    EXPECT_EQ(w->kostenstellen()->KOSTENSTELLE_LIST.at(0)->DESC, "Vertrieb");
    ASSERT_NE(w->konten()->konten(), nullptr);
    EXPECT_EQ(w->konten()->konten()->KONTEN_LIST.size(), 3u);
    ASSERT_NE(w->stdText(), nullptr);
    EXPECT_EQ(w->stdText()->TEXT_LIST.size(), 3u);
    // The usage list is rebuilt: "Miete" twice (case and blanks aside), "Porto".
    ASSERT_NE(w->stdTextUsage(), nullptr);
    // From the three texts " Miete ", "miete" and "Porto", trimming and ignoring case leave two
    // distinct entries.
    EXPECT_EQ(w->stdTextUsage()->TV_LIST.size(), 2u);
}

// Each form corrupts its file while it runs, so the reload after it fails. The journal is opened
// first to check where focus ends up.
TEST_F(Openers, FailedReloadIsReportedAndTheJournalStaysBehind)
{
    company();
    struct Case {
        I item;
        const char *kind;
        std::string file;
        const char *text;
    } cases[] = {
        {I::Steuer, "kelqOVSteuer", tmp.file("etc/steuer.xml"), "loadSteuer() fails"},
        {I::Kostenstellen, "kelqOVKostenstellen", periodDir() + "/kostenstellen.xml", "loadKostenstellen() fails"},
        {I::StdTexte, "kelqOVStdTextDialog", periodDir() + "/text.xml", "loadStdText() fails"},
        {I::Konten, "kelqOVKontenDialog", periodDir() + "/konten.xml", "konten::loadKonten() fails"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        RecordDialogs rec;
        FakeForms forms;
        Window w(tmp.path());
        w.runInit();
        ASSERT_NE(w->firma(), nullptr);
        // Opening the journal first makes the "stays behind" check meaningful.
        w->item(I::Buchungen)->trigger();
        ASSERT_NE(w->journal(), nullptr);
        forms.run = [&](FakeForm &) {
            // Corrupts the file while the form runs, so the reload after the accepted result
            // fails.
            spoil(c.file);
            return 1;
        };
        // The main window is active, the journal behind it.
        ASSERT_TRUE(kelq_test::showActive(*w));
        w->item(c.item)->trigger();
        ASSERT_EQ(rec.seen.size(), 1u) << dialogTexts(rec);
        EXPECT_NE(rec.seen[0].stack.find(c.text), std::string::npos) << rec.seen[0].stack;
        // The error box must not hand activation to the journal.
        EXPECT_NE(QApplication::activeWindow(), w->journal());
        // Only a failed chart reload brings the menus up to date: with the
        // error pending they fall back to the reduced set.
        EXPECT_EQ(w->item(I::Kennwort)->isEnabled(), c.item != I::Konten);
        // The files are shared by all cases, so the corrupt file is removed before the next window
        // starts. The journal is then closed for this case.
        fs::remove(c.file);
        ASSERT_TRUE(ov_test::closeJournal(forms));
    }
}

TEST_F(Openers, AFormThatChangedNothingBringsTheJournalToTheFront)
{
    company();
    RecordDialogs rec;
    FakeForms forms;
    // The about box is answered with 0, as a form that changed nothing.
    ov_test::FormAnswers<kelqOVInfo> info([](kelqOVInfo &) { return 0; });
    Window w(tmp.path());
    w.runInit();
    w->item(I::Buchungen)->trigger();
    ASSERT_NE(forms.journal, nullptr);
    // forms.run is left unset here. After each item the journal must become the active window
    // again.
    for (I id : {I::Steuer, I::Kostenstellen, I::Konten, I::StdTexte, I::Listen, I::BackupErstellen,
                 I::BackupEinlesen, I::Info}) {
        SCOPED_TRACE(static_cast<int>(id));
        // Activating the main window before each trigger makes the journal's return to the front a
        // real change.
        ASSERT_TRUE(kelq_test::showActive(*w));
        w->item(id)->setEnabled(true);
        w->item(id)->trigger();
        EXPECT_TRUE(QTest::qWaitForWindowActive(forms.journal.data()));
    }
    EXPECT_TRUE(rec.seen.empty()) << dialogTexts(rec);
}

TEST_F(Openers, ImportAssistentBringsTheMenusUpToDateOnlyWhenAccepted)
{
    company();
    RecordDialogs rec;
    FakeForms forms;
    Window w(tmp.path());
    w.runInit();
    // Runs the assistant once declined (0), then accepted (1), on the same window.
    for (int result : {0, 1}) {
        SCOPED_TRACE(result);
        // A stale state that only updateMenus puts right.
        w->item(I::Kennwort)->setEnabled(false);
        forms.run = [result](FakeForm &) { return result; };
        w->item(I::ImportAssistent)->trigger();
        // Declined leaves it off. Accepted turns it back on.
        EXPECT_EQ(w->item(I::Kennwort)->isEnabled(), result == 1);
    }
    // Both assistant forms were deleted, whether or not they closed themselves.
    EXPECT_EQ(forms.deletedUnclosed + forms.deletedClosed, 2);
    EXPECT_TRUE(rec.seen.empty()) << dialogTexts(rec);
}

// ---------------------------------------------------------------------------
// Change handlers

TEST_F(Openers, EveryChangeOfAnOpenFormIsReloadedAndPassedOn)
{
    // The journal is opened so that the test can check which changes reach it.
    company();
    RecordDialogs rec;
    FakeForms forms;
    Window w(tmp.path());
    w.runInit();
    w->item(I::Buchungen)->trigger();
    ASSERT_NE(forms.journal, nullptr);
    // The spies count the window's own signals, which it emits after reloading a changed file.
    QSignalSpy steuer(w.ov.data(), &kelqOV::steuerChanged);
    QSignalSpy kostenstellen(w.ov.data(), &kelqOV::kostenstellenChanged);
    QSignalSpy konten(w.ov.data(), &kelqOV::kontenChanged);

    std::vector<std::string> seenInForm;
    // Returns 0, so any reload comes from the change signal and not from the form's result.
    forms.run = [&](FakeForm &f) {
        for (const char *desc : {"erste", "zweite"}) {
            writeSteuer(desc);
            emit f.steuerChanged();
            // Read inside the run, right after each emit. Seeing "erste" and then "zweite" shows
            // the reload happens synchronously in the handler, before the form continues.
            seenInForm.push_back(w->steuer() ? *w->steuer()->STEUER_LIST.at(0)->DESC : "none");
        }
        return 0;
    };
    w->item(I::Steuer)->trigger();
    EXPECT_EQ(seenInForm, (std::vector<std::string>{"erste", "zweite"}));
    EXPECT_EQ(steuer.count(), 2);

    forms.run = [&](FakeForm &f) {
        writeKostenstellen("Lager");
        emit f.kostenstellenChanged();
        seenInForm.push_back(w->kostenstellen() ? *w->kostenstellen()->KOSTENSTELLE_LIST.at(0)->DESC : "none");
        return 0;
    };
    w->item(I::Kostenstellen)->trigger();
    EXPECT_EQ(seenInForm.back(), "Lager");
    EXPECT_EQ(kostenstellen.count(), 1);

    forms.run = [&](FakeForm &f) {
        // Four accounts, so the count read in the run tells the reload apart from the three the
        // start-up had.
        writeKonten({"1000", "1200", "1360", "1800"});
        emit f.kontenChanged();
        seenInForm.push_back(std::to_string(w->konten()->konten()->KONTEN_LIST.size()));
        return 0;
    };
    w->item(I::Konten)->trigger();
    EXPECT_EQ(seenInForm.back(), "4");
    EXPECT_EQ(konten.count(), 1);
    // The chart change was passed on to the open journal exactly once.
    EXPECT_EQ(forms.journal->kontenChangedSeen, 1);
    // The signals of one form reach only their own handler.
    EXPECT_EQ(steuer.count(), 2);
    EXPECT_EQ(kostenstellen.count(), 1);
    EXPECT_TRUE(rec.seen.empty()) << dialogTexts(rec);
}

// In each case the form corrupts one file and emits all three change signals. Only its own handler
// may react, report once and pass nothing on.
TEST_F(Openers, FailedReloadOnAChangeSignalReportsAndPassesNothingOn)
{
    company();
    struct Case {
        I item;
        std::string file;
        const char *text;
        // True where the failed reload also updates the menus, which then fall back to the reduced
        // set while the error is pending.
        bool menusUpdated;
    } cases[] = {
        {I::Steuer, tmp.file("etc/steuer.xml"), "kelqOV::onSteuerChanged()", false},
        {I::Kostenstellen, periodDir() + "/kostenstellen.xml", "kelqOV::onKostenstellenChanged()", false},
        {I::Konten, periodDir() + "/konten.xml", "kelqOV::onKontenChanged()", true},
    };
    // Valid tax and cost-centre files exist before any window starts, so each case corrupts a file
    // that was good.
    writeSteuer("Regelsatz");
    writeKostenstellen("Vertrieb");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        RecordDialogs rec;
        FakeForms forms;
        Window w(tmp.path());
        w.runInit();
        ASSERT_NE(w->firma(), nullptr);
        w->item(I::Buchungen)->trigger();
        QSignalSpy steuer(w.ov.data(), &kelqOV::steuerChanged);
        QSignalSpy kostenstellen(w.ov.data(), &kelqOV::kostenstellenChanged);
        QSignalSpy konten(w.ov.data(), &kelqOV::kontenChanged);
        // Captured inside the run, because the state after closing could already have been changed
        // again.
        size_t shownInRun = 0;
        bool kennwortInRun = true;
        // The good contents, kept to be written back before the run returns.
        const std::string saved = tmp.read(c.file.substr(tmp.path().size() + 1));
        forms.run = [&](FakeForm &f) {
            // Corrupts only this case's file. The other two signals, if they were handled, would
            // reload good files.
            spoil(c.file);
            emit f.steuerChanged();
            emit f.kostenstellenChanged();
            emit f.kontenChanged();
            shownInRun = rec.seen.size();
            kennwortInRun = w->item(I::Kennwort)->isEnabled();
            // The form puts a good file back before it closes.
            tmp.write(c.file.substr(tmp.path().size() + 1), saved);
            return 0;
        };
        w->item(c.item)->trigger();
        // Exactly one box during the run: the one from the handler of the corrupted file.
        ASSERT_EQ(shownInRun, 1u) << dialogTexts(rec);
        EXPECT_NE(rec.seen[0].text.find(c.text), std::string::npos) << rec.seen[0].text;
        // For the chart case the menu update must have run, so "Kennwort" was off during the run.
        EXPECT_EQ(kennwortInRun, !c.menusUpdated);
        // A failed reload emits none of the window's change signals.
        EXPECT_EQ(steuer.count() + kostenstellen.count() + konten.count(), 0);
        EXPECT_EQ(forms.journal->kontenChangedSeen, 0);
        // Still one box after the run, so closing the form reported nothing more.
        EXPECT_EQ(rec.seen.size(), 1u) << dialogTexts(rec);
        ASSERT_TRUE(ov_test::closeJournal(forms));
    }
}

// ---------------------------------------------------------------------------
// The journal

struct Journal : Openers {
    // The items the open journal disables, besides "Import&assistent" and
    // "&Importierte Buchungen löschen".
    static constexpr I reduced[] = {I::NeuFirma,  I::NeuZR,       I::FirmaWechsel, I::ZRWechsel,
                                    I::ZRAendern, I::FKNAendern,  I::FirmaLoeschen, I::DatenImport,
                                    I::Auswerten, I::Beenden,     I::Update,       I::BackupEinlesen};

    // Maps every item index that has an action to whether it is enabled. Indices without an action
    // are left out, so both sides of a comparison cover the same items.
    static std::map<I, bool> states(const Window &w)
    {
        std::map<I, bool> out;
        for (size_t i = 0; i < kelqOVItemCount; ++i)
            if (QAction *a = w->item(static_cast<I>(i)))
                out[static_cast<I>(i)] = a->isEnabled();
        return out;
    }
};

// The period gets one plain booking and one marked as imported, so "&Importierte Buchungen
// löschen" comes back enabled after closing.
TEST_F(Journal, OpensOnceAsATopLevelWindowAndReducesTheMenus)
{
    ov_test::TestPeriod p = ov_test::testPeriod(2015, 1, 3);
    p.bookings = std::vector<ov_test::TestBooking>{{}, ov_test::TestBooking{"1"}};
    company(p);
    RecordDialogs rec;
    FakeForms forms;
    Window w(tmp.path());
    w.runInit();
    ASSERT_TRUE(kelq_test::showActive(*w));
    // Mixed states before opening, so that giving them back shows.
    w->item(I::NeuFirma)->setEnabled(false);
    w->item(I::Update)->setEnabled(false);
    w->item(I::ImportAssistent)->setEnabled(false);
    const std::map<I, bool> before = states(w);
    ASSERT_TRUE(w->toolAction(kelqOVTool::Auswerten)->isEnabled());

    w->item(I::Buchungen)->trigger();
    // The last field is 0 for a journal opened outside the EW-Modus.
    ASSERT_EQ(forms.made, (std::vector<std::string>{"kelqOVBuchungen 4711|1|3|2015|0"}));
    ov_test::FakeJournal *j = forms.journal;
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(w->journal(), j);
    // The main window is its parent, yet the window type makes it top level and not modal, so both
    // windows stay usable.
    EXPECT_EQ(j->parentWidget(), w.ov.data());
    EXPECT_EQ(j->windowType(), Qt::Window);
    EXPECT_TRUE(j->isVisible());
    EXPECT_FALSE(j->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // The expected states while open: the saved states, with the reduced set and the two import
    // items off.
    std::map<I, bool> expected = before;
    for (I id : reduced)
        expected[id] = false;
    expected[I::ImportAssistent] = false;
    expected[I::ImpDelete] = false;
    EXPECT_EQ(states(w), expected);
    EXPECT_FALSE(w->toolAction(kelqOVTool::Auswerten)->isEnabled());

    // A second "&Buchungen" brings the same window to the front.
    ASSERT_TRUE(kelq_test::showActive(*w));
    // With a journal already open, no second form is made, and the same journal is activated.
    w->item(I::Buchungen)->trigger();
    EXPECT_EQ(forms.made.size(), 1u);
    EXPECT_EQ(w->journal(), j);
    EXPECT_TRUE(QTest::qWaitForWindowActive(j));
    EXPECT_EQ(states(w), expected);

    // While it is open the window stays.
    EXPECT_FALSE(w->close());
    EXPECT_FALSE(w.gone());

    // The account the journal reports on closing is saved as LAST_JKONTO in the user file.
    j->account = "1200";
    ASSERT_TRUE(ov_test::closeJournal(forms));
    EXPECT_EQ(w->journal(), nullptr);
    EXPECT_TRUE(rec.seen.empty()) << dialogTexts(rec);
    EXPECT_EQ(userField("xj", &ov_xml_user::LAST_JKONTO), "1200");

    // The saved states come back, then the corrections outside the EW-Modus.
    expected = before;
    // The saved states come back except for these three, which are set afterwards. ImpDelete is on
    // because an imported booking exists.
    expected[I::ImportAssistent] = true;
    expected[I::ImpDelete] = true;
    expected[I::Update] = true;
    EXPECT_EQ(states(w), expected);
    EXPECT_TRUE(w->toolAction(kelqOVTool::Auswerten)->isEnabled());

    // With the journal closed, "Beenden" ends the program with exit code 0.
    w->item(I::Beenden)->trigger();
    EXPECT_TRUE(w.gone());
    EXPECT_EQ(w.code, 0);
}

TEST_F(Journal, ClosingSetsTheAuswertenButtonFromTheBookings)
{
    // tool is the expected state of the "Auswerten" button after closing: on only for a period
    // that is not final and has bookings.
    struct Case {
        const char *what;
        bool final;
        bool bookings;
        bool imported;
        bool tool;
    } cases[] = {
        {"open period with bookings", false, true, false, true},
        {"open period without bookings", false, false, false, false},
        {"final period", true, true, false, false},
        {"imported bookings", false, true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case builds its own directory, so the periods and bookings of one case do not reach
        // the next.
        ov_test::TempDir dir;
        ov_test::DataDirBuilder d(dir.path());
        d.company(4711);
        ov_test::TestPeriod p = ov_test::testPeriod(2015, 1, 3);
        p.final = c.final;
        if (c.bookings)
            p.bookings = std::vector<ov_test::TestBooking>{
                ov_test::TestBooking{c.imported ? std::optional<std::string>("1") : std::nullopt}};
        d.period(4711, p);
        d.user();
        RecordDialogs rec;
        FakeForms forms;
        Window w(dir.path());
        w.runInit();
        w->item(I::Buchungen)->trigger();
        ASSERT_TRUE(ov_test::closeJournal(forms));
        // A final period turns the button off even when it has bookings.
        EXPECT_EQ(w->toolAction(kelqOVTool::Auswerten)->isEnabled(), c.tool);
        EXPECT_EQ(w->item(I::ImpDelete)->isEnabled(), c.imported);
        // The assistant is re-enabled after closing in every case.
        EXPECT_TRUE(w->item(I::ImportAssistent)->isEnabled());
        EXPECT_TRUE(rec.seen.empty()) << dialogTexts(rec);
    }
}

TEST_F(Journal, NoAccountChosenLeavesTheUserFileAlone)
{
    company();
    RecordDialogs rec;
    FakeForms forms;
    Window w(tmp.path());
    w.runInit();
    // The file is compared byte for byte, because the journal reported no account.
    const std::string bytes = tmp.read("etc/user/ov.xml");
    w->item(I::Buchungen)->trigger();
    ASSERT_TRUE(ov_test::closeJournal(forms));
    EXPECT_EQ(tmp.read("etc/user/ov.xml"), bytes);
}

TEST_F(Journal, FailedAccountWriteIsReportedAndTheCloseStillFinishes)
{
    company();
    RecordDialogs rec;
    FakeForms forms;
    Window w(tmp.path());
    w.runInit();
    const std::string bytes = tmp.read("etc/user/ov.xml");
    const std::map<I, bool> before = states(w);
    w->item(I::Buchungen)->trigger();
    forms.journal->account = "1200";
    {
        // The fault is scoped to the close, so only the write on closing fails. The fault is named
        // "rename".
        ov_test::IoFault fault("rename");
        ASSERT_TRUE(ov_test::closeJournal(forms));
    }
    ASSERT_EQ(rec.seen.size(), 1u) << dialogTexts(rec);
    // The box's details name the close handler and the failed user file write.
    EXPECT_NE(ov_test::toldBox(rec.seen[0].text).details.find("kelqOV::onEditBuchungenClosed()"), std::string::npos);
    EXPECT_NE(ov_test::toldBox(rec.seen[0].text).details.find("ov_xml_user_write() fails"), std::string::npos)
        << rec.seen[0].text;
    // The failed write left the old file unchanged on disk.
    EXPECT_EQ(tmp.read("etc/user/ov.xml"), bytes);
    EXPECT_EQ(w->journal(), nullptr);
    // The menu states are still given back, so "Beenden" matches its state before opening.
    EXPECT_EQ(w->item(I::Beenden)->isEnabled(), before.at(I::Beenden));
    // The window can be ended.
    EXPECT_TRUE(w->close());
    EXPECT_TRUE(w.gone());
    EXPECT_EQ(w.code, 0);
}

TEST_F(Journal, EwCheckModeKeepsBeendenOffWhileBookingsAreUnchecked)
{
    // box is the expected message after closing, with singular and plural forms for one and three
    // unchecked bookings.
    struct Case {
        int unchecked;
        const char *box; // NULL: none
    } cases[] = {
        {0, nullptr},
        {1, "1 Buchung ist noch nicht geprüft"},
        {3, "3 Buchungen sind noch nicht geprüft"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.unchecked);
        ov_test::TempDir dir;
        ov_test::DataDirBuilder d(dir.path());
        // The company is built with its third argument set. The window below is started with extra
        // arguments, and the journal's last recorded field becomes 1.
        d.company(4711, "Muster GmbH", true);
        ov_test::TestPeriod p = ov_test::testPeriod(2015, 1, 3);
        // Two bookings carry "1" in their second field. Each case adds unchecked ones, the first
        // with "0" and the rest with none. For 3 unchecked that makes five bookings, three of them
        // without "1".
        std::vector<ov_test::TestBooking> list(2, ov_test::TestBooking{std::nullopt, std::string("1")});
        for (int i = 0; i < c.unchecked; ++i)
            list.push_back(ov_test::TestBooking{std::nullopt, i == 0 ? std::optional<std::string>("0")
                                                                     : std::nullopt});
        p.bookings = list;
        d.period(4711, p);
        d.user();
        RecordDialogs rec;
        FakeForms forms;
        Window w(dir.path(), 1, 1, 0, nullptr, nullptr, 4711, 1, 3, 2015);
        w.runInit();
        ASSERT_NE(w->firma(), nullptr);
        ASSERT_TRUE(rec.seen.empty()) << dialogTexts(rec);
        // Kept to show that the account chosen in the journal is not written to disk.
        const std::string user = dir.read("etc/user/ov.xml");

        w->item(I::Buchungen)->trigger();
        ASSERT_EQ(forms.made, (std::vector<std::string>{"kelqOVBuchungen 4711|1|3|2015|1"}));
        // "Beenden" is off while the journal is open, as in the reduced set.
        EXPECT_FALSE(w->item(I::Beenden)->isEnabled());
        forms.journal->account = "1000";
        ASSERT_TRUE(ov_test::closeJournal(forms));
        if (c.box) {
            ASSERT_EQ(rec.seen.size(), 1u) << dialogTexts(rec);
            EXPECT_EQ(rec.seen[0].text, c.box);
        } else {
            EXPECT_TRUE(rec.seen.empty()) << dialogTexts(rec);
        }
        // After closing, "Beenden" comes back only when no booking is left unchecked.
        EXPECT_EQ(w->item(I::Beenden)->isEnabled(), c.unchecked == 0);
        // The EW-Modus keeps the journal account in memory only, and
        // "&Pause" is never taken away.
        EXPECT_EQ(dir.read("etc/user/ov.xml"), user);
        EXPECT_EQ(w->user()->LAST_JKONTO, "1000");
        ASSERT_NE(w->item(I::Pause), nullptr);
        EXPECT_TRUE(w->item(I::Pause)->isEnabled());
    }
}

// ---------------------------------------------------------------------------
// Password change

struct ChangePassword : Openers {
    // Answers the change form with the texts.
    static int change(kelqOVChangePswd &c, const std::string &old, const std::string &neu)
    {
        // The confirm field always gets the new text, so the form never sees a mismatch. Calling
        // the accept slot directly runs the form's check and save, and its result is returned.
        c.oldField()->setText(QString::fromStdString(old));
        c.newField()->setText(QString::fromStdString(neu));
        c.confirmField()->setText(QString::fromStdString(neu));
        c.kennwort_accepted();
        return c.result();
    }
    bool opens(const std::string &password)
    {
        // True when the user file can be decrypted with this password. The error stack is cleared
        // either way.
        int wrong = 0;
        auto u = ov_xml_user_read(data.userPath(), password.c_str(), &wrong, st.st);
        kel_err_clear(st.st);
        return u != nullptr;
    }
};

TEST_F(ChangePassword, OnlyTheUserFileIsRewrittenUnderTheNewPassword)
{
    company();
    RecordDialogs rec;
    Window w(tmp.path());
    w.runInit();
    // The keyring file must keep its bytes, because only the user file is rewritten.
    const std::string ring = tmp.read("etc/user/keyring.xml");
    {
        // An empty old text is accepted for the file under "xj", the same value that an empty new
        // text yields in the test further below.
        ov_test::FormAnswers<kelqOVChangePswd> answer([](kelqOVChangePswd &c) { return change(c, "", "geheim"); });
        w->item(I::Kennwort)->trigger();
        EXPECT_EQ(answer.runs, 1);
    }
    EXPECT_TRUE(rec.seen.empty()) << dialogTexts(rec);
    EXPECT_EQ(std::string(w->password()), "geheim");
    EXPECT_TRUE(opens("geheim"));
    EXPECT_FALSE(opens("xj"));
    // The rewritten user file keeps the same keyring key.
    EXPECT_EQ(userField("geheim", &ov_xml_user::KEYRING_KEY), data.keyringKey());
    EXPECT_EQ(tmp.read("etc/user/keyring.xml"), ring);
}

// A write that fails keeps the old password and says so with its cause.
TEST_F(ChangePassword, FailedWriteKeepsTheOldPasswordAndSaysWhy)
{
    // The company is created under "geheim", so the start-up asks for it. The prompt answers with
    // the right text.
    company(ov_test::testPeriod(2015, 1, 3), "geheim");
    RecordDialogs rec;
    ov_test::FormAnswers<kelqOVPassword> prompt([](kelqOVPassword &p) {
        p.field()->setText("geheim");
        p.kennwortAccepted();
        return p.result();
    });
    Window w(tmp.path());
    w.runInit();
    ASSERT_EQ(std::string(w->password()), "geheim");
    const std::string bytes = tmp.read("etc/user/ov.xml");
    {
        ov_test::FormAnswers<kelqOVChangePswd> answer(
            [](kelqOVChangePswd &c) { return change(c, "geheim", "anders"); });
        // fsync is made to fail with ENOSPC during the change, and the box has to give the full
        // disk as the cause.
        ov_test::IoFault fault("fsync", 1, ENOSPC);
        w->item(I::Kennwort)->trigger();
    }
    ASSERT_EQ(rec.seen.size(), 1u) << dialogTexts(rec);
    const ov_test::ToldBox told = ov_test::toldBox(rec.seen[0].text);
    EXPECT_EQ(told.sentence, "Das Kennwort wurde nicht geändert, weil der Datenträger voll ist; es gilt weiter das "
                             "bisherige Kennwort.");
    EXPECT_NE(told.details.find("ov_xml_user_write() fails"), std::string::npos) << told.details;
    // Both the password in memory and the bytes on disk stay as they were, and the old password
    // still opens the file.
    EXPECT_EQ(std::string(w->password()), "geheim");
    EXPECT_EQ(tmp.read("etc/user/ov.xml"), bytes);
    EXPECT_TRUE(opens("geheim"));
}

TEST_F(ChangePassword, EmptyNewPasswordMeansTheNextStartAsksNothing)
{
    company(ov_test::testPeriod(2015, 1, 3), "geheim");
    // Answers the confirmation with its second button.
    RecordDialogs rec(KELQ_ASK_B2); // "Deaktivieren"
    int prompts = 0;
    ov_test::FormAnswers<kelqOVPassword> prompt([&prompts](kelqOVPassword &p) {
        ++prompts;
        p.field()->setText("geheim");
        p.kennwortAccepted();
        return p.result();
    });
    {
        // The first window lives only in this block, so it is destroyed before the second start.
        Window w(tmp.path());
        w.runInit();
        ASSERT_EQ(prompts, 1);
        ov_test::FormAnswers<kelqOVChangePswd> answer([](kelqOVChangePswd &c) { return change(c, "geheim", ""); });
        w->item(I::Kennwort)->trigger();
        // An empty new password leaves the window holding "xj".
        EXPECT_EQ(std::string(w->password()), "xj");
    }
    Window again(tmp.path());
    again.runInit();
    // The second start reads the file under "xj" without prompting, so the prompt count stays 1
    // and the company opens.
    EXPECT_EQ(prompts, 1);
    EXPECT_NE(again->firma(), nullptr);
    ASSERT_EQ(rec.seen.size(), 1u) << dialogTexts(rec);
    // The only box was the confirmation shown when protection was turned off.
    EXPECT_EQ(rec.seen[0].text, "Wollen Sie den Kennwortschutz wirklich deaktivieren?");
}

// ---------------------------------------------------------------------------
// Restore

TEST_F(Openers, AcceptedRestoreRunsTheStartUpSequenceOnTheRestoredFiles)
{
    // Two companies; the window runs on 4711, the restored user file is
    // under another password and names 815.
    data.company(4711);
    data.period(4711, ov_test::testPeriod(2015, 1, 3));
    data.company(815, "Zweite KG");
    data.period(815, ov_test::testPeriod(2015, 4, 6));
    // The user file names company 4711 and its period, so the start-up opens 4711 without a
    // prompt.
    data.user("xj", "004711", "20150103");
    RecordDialogs rec;
    FakeForms forms;
    bool companyDuringPrompt = true;
    Window w(tmp.path());
    // Records whether a company was still loaded when the new prompt appeared, and answers
    // "geheim".
    ov_test::FormAnswers<kelqOVPassword> prompt([&](kelqOVPassword &p) {
        companyDuringPrompt = w->firma() != nullptr;
        p.field()->setText("geheim");
        p.kennwortAccepted();
        return p.result();
    });
    w.runInit();
    ASSERT_EQ(w->fkn(), 4711);
    ASSERT_EQ(prompt.runs, 0);

    // Cancelled: nothing happens beyond the form.
    w->item(I::BackupEinlesen)->trigger();
    EXPECT_EQ(w->fkn(), 4711);
    EXPECT_EQ(prompt.runs, 0);

    forms.run = [&](FakeForm &) {
        // The restored user file is under "geheim" and names company 815 with period 4 to 6 of
        // 2015.
        data.user("geheim", "000815", "20150406");
        return 1;
    };
    w->item(I::BackupEinlesen)->trigger();
    EXPECT_EQ(forms.runs, (std::vector<std::string>{"kelqOVRestore", "kelqOVRestore"}));
    EXPECT_EQ(forms.deletedClosed, 2);
    EXPECT_EQ(prompt.runs, 1);
    // The old company was closed before the prompt for the restored file.
    EXPECT_FALSE(companyDuringPrompt);
    EXPECT_EQ(std::string(w->password()), "geheim");
    ASSERT_NE(w->firma(), nullptr);
    EXPECT_EQ(w->fkn(), 815);
    // zrVon comes from the restored period 04-06, so it is 4.
    EXPECT_EQ(w->zrVon(), 4);
    // The title shows the zero-padded company number, its name and the period.
    EXPECT_EQ(w->windowTitle(), "k.e.l. Ovanta - 000815 / Zweite KG 04-06.2015 ");
    EXPECT_TRUE(rec.seen.empty()) << dialogTexts(rec);
    EXPECT_FALSE(w.gone());
}

TEST_F(Openers, RestoreWhoseNewPromptIsCancelledEndsTheProgram)
{
    company();
    data.user("xj", "004711", "20150103");
    RecordDialogs rec;
    FakeForms forms;
    Window w(tmp.path());
    // Cancels the prompt and checks that the company is already closed when it appears.
    ov_test::FormAnswers<kelqOVPassword> prompt([&](kelqOVPassword &) {
        EXPECT_EQ(w->firma(), nullptr);
        return 0;
    });
    w.runInit();
    ASSERT_NE(w->user(), nullptr);
    forms.run = [&](FakeForm &) {
        data.user("geheim");
        return 1;
    };
    w->item(I::BackupEinlesen)->trigger();
    EXPECT_EQ(prompt.runs, 1);
    // A cancelled prompt ends the program as at start.
    EXPECT_TRUE(w.gone());
    EXPECT_EQ(w.code, 0);
}

// ---------------------------------------------------------------------------
// Font

TEST_F(Openers, FontChooserStartsWithArialNinePointAndKeepsItWhenCancelled)
{
    // The application font is saved and restored at the end, so later tests are not affected.
    const QFont saved = kelqApp->font();
    Window w(tmp.path());
    // The chooser is run once cancelled, then confirmed, on the same window.
    for (bool confirm : {false, true}) {
        SCOPED_TRACE(confirm);
        QFont offered;
        QWidget *parent = nullptr;
        // The hook records the initial font and the parent. It returns the initial font when
        // cancelled, or DejaVu Serif 12 when confirmed.
        const kelqGetFontFn old = kelq_setGetFontHook([&](bool *ok, const QFont &initial, QWidget *p) {
            offered = initial;
            parent = p;
            *ok = confirm;
            return confirm ? QFont(QStringLiteral("DejaVu Serif"), 12) : initial;
        });
        ASSERT_TRUE(QMetaObject::invokeMethod(w.ov.data(), "onChangeFont"));
        // The previous hook is put back before the checks, so a failing expectation does not leave
        // this hook installed.
        kelq_setGetFontHook(old);
        // Arial 9 is offered both times, because the cancelled first run left the font unchanged.
        EXPECT_EQ(offered.family(), "Arial");
        EXPECT_EQ(offered.pointSize(), 9);
        EXPECT_EQ(parent, w.ov.data());
        // "Arial" is shown in the family the forms use here.
        EXPECT_EQ(QFont::substitute(QStringLiteral("Arial")), QFont::substitute(QStringLiteral("MS Sans Serif")));
        // Only a confirmed choice changes the application font. A cancelled one keeps Arial 9.
        EXPECT_EQ(kelqApp->font().family(), confirm ? "DejaVu Serif" : "Arial");
        EXPECT_EQ(kelqApp->font().pointSize(), confirm ? 12 : 9);
    }
    kelqApp->setFont(saved);
}

} // namespace
