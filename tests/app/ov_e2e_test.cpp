// One scripted run through companies and periods, from the first start on a
// fresh data directory to the deletion of the last company, with the real
// forms in their modal loops: every start goes through the start's window
// factory, files are checked by decrypting them with the password, the
// keyring key and the company keys, and no secret may reach standard error
// or an error report. The EW-Modus run has a test of its own.
#include "ov_e2e_testutil.h"
#include "ov_process.h"

#include "app/kelq_ov_deploy.h"
#include "app/kelq_ov_menu_state.h"
#include "datafiles/ov_buchungen.h"
#include "datafiles/ov_firma.h"
#include "datafiles/ov_info.h"
#include "datafiles/ov_keyring.h"
#include "datafiles/ov_user.h"
#include "support/estack.h"
#include "support/ov_data_dir_builder.h"
#include "ui/kelq_ov_listview.h"
#include "ui/kelq_push_button.h"

#include <QAction>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

namespace fs = std::filesystem;

namespace {

using ov_test::Boxes;
using ov_test::E2eSandbox;
using ov_test::ProgramRun;
using ov_test::Script;
using kelq_test::buttonByText;
using kelq_test::clickButton;
using ov_test::typeInto;

// The state of the scenario the steps hand on: the data directory, its
// password and keys.
struct Scenario {
    E2eSandbox box;
    // Path of this test's data directory, set in SetUp from box.makeDataDir("D"); every relative
    // path passed to file(), read() and dirs() is resolved under it, so nothing here works before
    // SetUp has run.
    std::string D;
    // Empty until the default user's file is read with "xj"; keyring() decrypts with it, so the
    // first keyring read must come after that assignment.
    std::string keyringKey;
    // Filled from the keyring as companies appear and never erased, so secrets() still covers
    // companies deleted later; a renamed company gets a second entry holding the same key.
    std::map<std::string, std::string> keys; // FKN text -> DATA_KEY
    ov_test::Stack st;

    // Joins with a single slash: file("etc/user/ov.xml") gives D + "/etc/user/ov.xml".
    std::string file(const std::string &rel) const { return D + "/" + rel; }
    std::string read(const std::string &rel) const { return E2eSandbox::read(file(rel)); }
    // The password "geheim", the keyring key and every company key recorded so far; the keyring
    // key is still empty before the first user read, and expectNoSecrets skips empty entries.
    std::vector<std::string> secrets() const
    {
        std::vector<std::string> out = {"geheim", keyringKey};
        for (const auto &[fkn, key] : keys)
            out.push_back(key);
        return out;
    }

    // Clears the error stack before and after, so a read refused for a wrong password leaves
    // nothing behind for later reads. Returns null both when reading fails and when the user holds
    // no KEYRING_KEY, which lets EXPECT_EQ(sc.user("xj"), nullptr) show that an old password no
    // longer opens the file. The wrong-try counter is not checked.
    std::unique_ptr<ov_xml_user> user(const std::string &pw)
    {
        kel_err_clear(st.st);
        int wrong = 0;
        auto u = ov_xml_user_read(file("etc/user/ov.xml"), pw.c_str(), &wrong, st.st);
        kel_err_clear(st.st);
        return u && u->KEYRING_KEY ? std::move(u) : nullptr;
    }
    // A failed read counts as a test failure through the EXPECT_NE with the stack text, and null
    // is returned, so ringEntries() then yields an empty list.
    std::unique_ptr<ov_xml_keyring> keyring()
    {
        auto k = ov_xml_keyring_read(file("etc/user/keyring.xml"), keyringKey.c_str(), st.st);
        EXPECT_NE(k, nullptr) << st.text();
        kel_err_clear(st.st);
        return k;
    }
    // The keyring's entries in order: "FKN" and whether it holds a key.
    std::vector<std::string> ringEntries()
    {
        // For example, an entry "004711" with a key gives "004711"; with a missing or empty
        // DATA_KEY it gives "004711 (no key)"; a missing FKN shows as "?".
        std::vector<std::string> out;
        if (auto k = keyring())
            for (const auto &e : k->FIRMA_LIST)
                out.push_back(e->FKN.value_or("?") + (e->DATA_KEY && !e->DATA_KEY->empty() ? "" : " (no key)"));
        return out;
    }
    // The DATA_KEY of the keyring entry with this FKN text; empty when none.
    std::string ringKey(const std::string &fkn)
    {
        // Returns the first entry whose FKN matches and which has a DATA_KEY; an entry with no FKN
        // never compares equal, and a matching entry without a key is passed over.
        if (auto k = keyring())
            for (const auto &e : k->FIRMA_LIST)
                if (e->FKN == fkn && e->DATA_KEY)
                    return *e->DATA_KEY;
        return {};
    }
    // Lists every entry directly under the path, files included, sorted so that comparisons do not
    // depend on the directory's iteration order; std::filesystem::directory_iterator throws if the
    // path does not exist.
    std::vector<std::string> dirs(const std::string &rel) const
    {
        std::vector<std::string> out;
        for (const auto &e : fs::directory_iterator(file(rel)))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

// Collects the text of each item whose enabled state differs from `enabled`, each followed by a
// space, so "" means every listed item matches. Each id must have an item: item(I::Pause) is null
// outside EW-Modus and must not be passed here.
std::string itemList(kelqOV &w, std::initializer_list<kelqOVItem> ids, bool enabled)
{
    std::string out;
    for (kelqOVItem id : ids)
        if (w.item(id)->isEnabled() != enabled)
            out += w.item(id)->text().toStdString() + " ";
    return out;
}
// Names the items whose state differs from the expectation (empty: all fine).
#define EXPECT_ITEMS(w, on, off)                                                                                       \
    do {                                                                                                               \
        EXPECT_EQ(itemList(w, on, true), "") << "should be enabled";                                                   \
        EXPECT_EQ(itemList(w, off, false), "") << "should be disabled";                                                \
    } while (0)

using I = kelqOVItem;

// Answers the password prompt: wrong tries first (each must be refused with
// "Falsches Kennwort"), then the password; an empty password cancels.
void answerPrompt(Script &script, Boxes &boxes, std::vector<std::string> tries)
{
    // `tries` is copied into the handler because the handler runs later, once the prompt is open
    // and after answerPrompt has returned; `boxes` is held by reference and must outlive the run.
    script.next([&boxes, tries](QDialog &d) {
        EXPECT_EQ(d.windowTitle().toStdString(), "k.e.l. Ovanta - Kennwort");
        // {""} cancels at once; {"falsch", "geheim"} is refused once and then accepted. A try that
        // leaves the dialog open must have raised exactly one "Falsches Kennwort" box; the
        // accepted try closes it, so the check is skipped for it.
        for (const std::string &pw : tries) {
            if (pw.empty()) {
                clickButton(d, "Abbrechen");
                return;
            }
            // Taken before each try so textsSince reports only the boxes this try raised.
            const size_t before = boxes.count();
            typeInto(d, "kennwort", QString::fromStdString(pw));
            clickButton(d, "OK");
            if (d.isVisible()) {
                EXPECT_EQ(boxes.textsSince(before), std::vector<std::string>{"Falsches Kennwort"}) << pw;
            }
        }
    });
}

// Types a period into the period dialog and presses "OK".
void typePeriod(QDialog &d, const char *von, const char *bis, const char *jahr)
{
    // An empty `bis`, as in typePeriod(z, "05", "", "2015"), gives a one-month period; the checks
    // below then expect the folder "20150500" and the caption "05.2015".
    typeInto(d, "von", von);
    typeInto(d, "bis", bis);
    typeInto(d, "jahr", jahr);
    clickButton(d, "OK");
}

// Selects the row of the chooser's list by its first column and presses
// "Wechsel"; the list is filled once the chooser runs.
void chooseRow(QDialog &d, const QString &first)
{
    // ASSERT in a void helper only returns from it; the caller then sees the failure through
    // allRan() or later checks.
    auto *list = ov_test::child<QTreeWidget>(d, "list");
    ASSERT_NE(list, nullptr);
    // Waits up to 5000 ms for the chooser to fill its list; if no row matches `first`, the current
    // row stays as it was and "Wechsel" is pressed anyway.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->topLevelItemCount() > 0; }, 5000));
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0) == first)
            list->setCurrentItem(list->topLevelItem(i));
    clickButton(d, "Wechsel");
}

// Joins the first `columns` texts of each row with single spaces: with 2 columns the cells
// "04-06/2015" and "Bereit" become "04-06/2015 Bereit". Returns an empty list when there is no
// list or it stays empty for 5000 ms, so a comparison fails instead of crashing.
std::vector<std::string> rows(QDialog &d, int columns)
{
    std::vector<std::string> out;
    auto *list = ov_test::child<QTreeWidget>(d, "list");
    if (!list || !QTest::qWaitFor([&] { return list->topLevelItemCount() > 0; }, 5000))
        return out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        std::string r;
        for (int c = 0; c < columns; ++c)
            r += (c ? " " : "") + list->topLevelItem(i)->text(c).toStdString();
        out.push_back(r);
    }
    return out;
}

// An empty secret is skipped because find("") would match at 0 in any text. Each secret is looked
// for as given and in upper case, so a key shown in capitals is caught too.
void expectNoSecrets(const std::string &where, const std::string &text, const std::vector<std::string> &secrets)
{
    for (const std::string &s : secrets) {
        if (s.empty())
            continue;
        std::string upper = s;
        // The cast to unsigned char keeps std::toupper defined for chars with negative values.
        for (char &c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(text.find(s), std::string::npos) << where << " shows " << s;
        EXPECT_EQ(text.find(upper), std::string::npos) << where << " shows " << upper;
    }
}

// Each test gets a fresh Scenario and fresh fakes: boxes records message boxes and hands out
// queued answers, print counts print requests, script queues the handlers for modal dialogs in the
// order they are expected.
struct E2eRun : ::testing::Test {
    Scenario sc;
    ov_test::FakeNeighbours neighbours;
    Boxes boxes;
    ov_test::FakeForms forms;
    ov_test::PrintCancelled print;
    Script script;

    // The data directory exists before the test body, so startArgs() already points at it.
    void SetUp() override { sc.D = sc.box.makeDataDir("D"); }
    // Clears the application's error stack so errors left by one test do not show up in the next.
    void TearDown() override { kel_err_clear(kelqApp->errorStack()); }

    // Every start in the first test uses these same arguments, so each restart opens the same data
    // directory.
    std::vector<std::string> startArgs() const { return {"-o", sc.box.program(), "-O", sc.D}; }
};

TEST_F(E2eRun, CompaniesAndPeriodsFromFirstStartToDeletion)
{
    // Captures standard error into a file under the sandbox root for the whole test; its text is
    // checked for secrets at the end.
    ov_test::StderrCapture err(sc.box.root() + "/stderr.txt");

    // ---- 2. first start: default user, no prompt, the company form by itself ----
    // ---- 3. company 4711 with its first period ----
    std::string keyring0;
    {
        SCOPED_TRACE("first start and company 4711");
        bool formSeen = false;
        script.next([&](QDialog &d) {
            formSeen = true;
            EXPECT_EQ(d.windowTitle().toStdString(), "k.e.l. Ovanta - Firma NEU");
            // What the start did before it offered the form.
            EXPECT_TRUE(fs::is_regular_file(sc.file("etc/user/ov.xml")));
            EXPECT_TRUE(fs::is_regular_file(sc.file("etc/user/keyring.xml")));
            EXPECT_TRUE(fs::is_directory(sc.file("mail")));
            // The first start raises no message box before offering the form.
            EXPECT_EQ(boxes.count(), 0u) << boxes.all();
            // The default user: "xj" opens it, its keyring key the empty keyring.
            auto u = sc.user("xj");
            ASSERT_NE(u, nullptr);
            EXPECT_EQ(u->NAME, "xj");
            // Must be set here, before ringEntries(), because the keyring is decrypted with this
            // key.
            sc.keyringKey = *u->KEYRING_KEY;
            EXPECT_TRUE(sc.ringEntries().empty());

            typeInto(d, "FKN", "4711");
            typeInto(d, "NAME", "Muster GmbH");
            typeInto(d, "EMAIL", "info@muster");
            typeInto(d, "FA_NR", "2115"); // full: the office is looked up
            EXPECT_EQ(ov_test::fieldText(d, "FA_NAME").toStdString(), "Finanzamt Muster");
            auto *info = ov_test::child<QWidget>(d, "famt_info");
            ASSERT_NE(info, nullptr);
            EXPECT_TRUE(info->isEnabled());
            typeInto(d, "FA_STNR", "15/123/45678");

            // Each mark is taken right before a click so textsSince shows only that click's boxes.
            size_t mark = boxes.count();
            // With both the address and the tax number wrong, only the address error is shown; the
            // tax number is reported on the next OK, once the address is fixed.
            clickButton(d, "OK");
            EXPECT_EQ(boxes.textsSince(mark), std::vector<std::string>{"E-Mail-Adresse ist ungültig"});
            typeInto(d, "EMAIL", "info@muster-gmbh.de");
            mark = boxes.count();
            clickButton(d, "OK");
            EXPECT_EQ(boxes.textsSince(mark),
                      std::vector<std::string>{"Steuernummer Format falsch!<br>Format '15 NNN NNNNN' erwartet"});
            typeInto(d, "FA_STNR", "15 123 45678");

            // The chart: choosing it warns that it cannot be changed later.
            auto *kplan = ov_test::child<kelQComboBox>(d, "KPLAN");
            ASSERT_NE(kplan, nullptr);
            kplan->setFocus();
            const int skr03 = kplan->findText("SKR03");
            ASSERT_GE(skr03, 0);
            kplan->setCurrentIndex(skr03);
            mark = boxes.count();
            // The entry chosen from the list, as the box reports a choice.
            emit static_cast<QComboBox *>(kplan)->activated(skr03);
            ASSERT_EQ(boxes.count(), mark + 1);
            // rfind(prefix, 0) can only match at index 0, so comparing it with 0 is a starts-with
            // test; the same idiom is used for the later boxes.
            EXPECT_EQ(boxes.seen[mark].text.rfind("Achtung! Wählen Sie hier bitte unbedingt den für Sie gültigen "
                                                  "Kontenrahmen",
                                                  0),
                      0u);
            ov_test::chooseEntry(d, "GJ", "01-12");

            // The period dialog opens only after OK on the form, so its handler is queued here,
            // before the click below.
            script.next([&](QDialog &z) {
                EXPECT_EQ(z.windowTitle().toStdString(), "k.e.l. Ovanta - Buchungszeitraum");
                const size_t m = boxes.count();
                // The span 01 to 06 is refused with a box and the dialog stays open; 01 to 03 is
                // then accepted.
                typePeriod(z, "01", "06", "2015");
                EXPECT_EQ(boxes.textsSince(m), std::vector<std::string>{"Ungültiger Buchungszeitraum"});
                EXPECT_TRUE(z.isVisible());
                typePeriod(z, "01", "03", "2015");
            });
            mark = boxes.count();
            clickButton(d, "OK");
        });
        // The start runs the queued handlers while its modal dialogs are open; allRan() afterwards
        // checks that every queued handler was used.
        ProgramRun run(startArgs());
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(script.allRan());
        ASSERT_TRUE(formSeen);
        // The temporary directory is emptied once a company is open.
        EXPECT_TRUE(fs::is_directory(sc.file("tmp")));
        EXPECT_TRUE(fs::is_empty(sc.file("tmp")));

        // The key box, then the sheet's print dialog (cancelled).
        ASSERT_GE(boxes.count(), 1u);
        // The last box is the key box, raised after the form and its period dialog were accepted.
        EXPECT_EQ(boxes.seen.back().text.rfind("Für die Verschlüsselung Ihrer Daten wurde ein Zugriffscode erstellt.", 0),
                  0u)
            << boxes.all();
        // One print request, answered by the cancelling print fake.
        EXPECT_EQ(print.asked, 1);

        // Read again because the start wrote the user file after the company was made; the keyring
        // key is taken from this state.
        auto u = sc.user("xj");
        ASSERT_NE(u, nullptr);
        sc.keyringKey = *u->KEYRING_KEY;
        // The typed "4711" is stored padded to six digits; the period as year, first and last
        // month, two digits each: 2015, 01, 03 gives "20150103".
        EXPECT_EQ(u->LAST_FKN, "004711");
        EXPECT_EQ(u->LAST_ZR, "20150103");
        ASSERT_EQ(sc.ringEntries(), std::vector<std::string>{"004711"});
        // Kept in sc.keys so later reads can open this company's files and secrets() covers the
        // key.
        const std::string key = sc.ringKey("004711");
        sc.keys["004711"] = key;

        EXPECT_EQ(sc.dirs("spool"), std::vector<std::string>{"004711"});
        EXPECT_EQ(sc.dirs("spool/004711"), std::vector<std::string>{"20150103"});
        const std::string p = "spool/004711/20150103/";
        // The company files are decrypted with the company's key from the keyring, not with the
        // keyring key.
        auto firma = ov_xml_firma_read(sc.file(p + "firma.xml"), key.c_str(), sc.st.st);
        ASSERT_NE(firma, nullptr) << sc.st.text();
        EXPECT_EQ(firma->FIRMA->FKN, "004711");
        EXPECT_EQ(firma->FIRMA->ADR->NAME, "Muster GmbH");
        EXPECT_EQ(firma->FIRMA->ADR->EMAIL, "info@muster-gmbh.de");
        EXPECT_EQ(firma->FIRMA->FA_NR, "2115");
        EXPECT_EQ(firma->FIRMA->FA_STNR, "15 123 45678");
        EXPECT_EQ(firma->FIRMA->KPLAN, "SKR03");
        EXPECT_EQ(firma->FIRMA->GJ, "01-12");
        auto info = ov_xml_info_read(sc.file(p + "info.xml"), key.c_str(), sc.st.st);
        ASSERT_NE(info, nullptr) << sc.st.text();
        EXPECT_EQ(info->FKN, "004711");
        // Neither a fresh key nor no key opens info.xml; both reads fail on purpose, so the stack
        // is cleared afterwards.
        const std::string otherKey = ov_test::newHexKey();
        EXPECT_EQ(ov_xml_info_read(sc.file(p + "info.xml"), otherKey.c_str(), sc.st.st), nullptr);
        EXPECT_EQ(ov_xml_info_read(sc.file(p + "info.xml"), nullptr, sc.st.st), nullptr);
        kel_err_clear(sc.st.st);
        // SKR03 makes the period's konten.xml a byte-for-byte copy of etc/Konten_SK03.xml; the
        // cost centres are copied the same way.
        EXPECT_EQ(sc.read(p + "konten.xml"), sc.read("etc/Konten_SK03.xml"));
        EXPECT_EQ(sc.read(p + "kostenstellen.xml"), sc.read("etc/Kostenstellen.xml"));

        // The start-up sequence goes on to load the new period's state, which
        // sets the caption with the (empty) check-mode marker.
        EXPECT_EQ(run->windowTitle().toStdString(), "k.e.l. Ovanta - 004711 / Muster GmbH 01-03.2015 ");
        // One company, one open period without bookings.
        EXPECT_ITEMS(*run,
                     (std::initializer_list<I>{I::NeuFirma, I::FKNAendern, I::ZRAendern, I::FirmaLoeschen,
                                               I::DatenImport, I::Beenden, I::Buchungen, I::Firma, I::Konten,
                                               I::Kostenstellen, I::Steuer, I::StdTexte, I::ImportAssistent,
                                               I::ExportDatev, I::Einstellungen, I::Module, I::Notizen, I::Listen,
                                               I::BackupErstellen, I::BackupEinlesen, I::Kennwort, I::Update,
                                               I::Info}),
                     (std::initializer_list<I>{I::NeuZR, I::FirmaWechsel, I::ZRWechsel, I::ZROeffnen, I::Auswerten,
                                               I::ImpDelete}));
        // The tool-bar action for Auswerten is checked apart from the menu item.
        EXPECT_FALSE(run->toolAction(kelqOVTool::Auswerten)->isEnabled());
        // The Pause item does not exist outside EW-Modus.
        EXPECT_EQ(run->item(I::Pause), nullptr);

        // ---- 4. password "geheim", then "B&eenden" ----
        SCOPED_TRACE("password change");
        // The password change must leave keyring.xml byte for byte as it was; only the user file
        // changes.
        keyring0 = sc.read("etc/user/keyring.xml");
        script.next([&](QDialog &d) {
            EXPECT_EQ(d.windowTitle().toStdString(), "k.e.l. Ovanta - Kennwort ändern");
            typeInto(d, "alt", "xj");
            typeInto(d, "neu", "geheim");
            typeInto(d, "bestaetigung", "geheim");
            clickButton(d, "OK");
        });
        ov_test::choose(*run, I::Kennwort);
        ASSERT_TRUE(script.allRan());
        // The new password opens the user file, the old one no longer does.
        EXPECT_NE(sc.user("geheim"), nullptr);
        EXPECT_EQ(sc.user("xj"), nullptr);
        EXPECT_EQ(sc.read("etc/user/keyring.xml"), keyring0);
        // A value the exit must overwrite, so the 0 checked below comes from "B&eenden" and not
        // from an untouched field.
        run.code = 7;
        ov_test::choose(*run, I::Beenden);
        ASSERT_TRUE(run.ended());
        EXPECT_EQ(run.code, 0);
    }
    // The run of 01-03/2015 closed it.
    {
        const std::string path = sc.file("spool/004711/20150103/info.xml");
        auto info = ov_xml_info_read(path, sc.keys["004711"].c_str(), sc.st.st);
        ASSERT_NE(info, nullptr);
        // Marks the period as closed, with a "complete" log entry, written back with the same
        // company key; the chooser later shows this timestamp as "Abgeschlossen (am: ...)".
        info->IS_FINAL = "1";
        auto log = ov_xml_info_log_new();
        log->ACTION = "complete";
        log->TIMESTAMP = "31.03.2015 12:00:00";
        info->LOG_LIST.push_back(std::move(log));
        ASSERT_EQ(ov_xml_info_write(info.get(), path, sc.keys["004711"].c_str(), sc.st.st), 0) << sc.st.text();
    }

    // ---- 5. restart: the prompt; cancelled it ends with 0 and writes nothing ----
    {
        SCOPED_TRACE("restart cancelled");
        // Any file the cancelled start created or changed would make the two trees differ.
        const auto before = E2eSandbox::tree(sc.D);
        answerPrompt(script, boxes, {""});
        ProgramRun run(startArgs());
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(script.allRan());
        ASSERT_TRUE(run.ended());
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(E2eSandbox::tree(sc.D), before);
    }
    // This run lives to the end of the test; all later steps work on the same open window.
    ProgramRun run(startArgs());
    {
        SCOPED_TRACE("restart with the password");
        answerPrompt(script, boxes, {"falsch", "geheim"});
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(script.allRan());
        EXPECT_EQ(run->windowTitle().toStdString(), "k.e.l. Ovanta - 004711 / Muster GmbH 01-03.2015 ");
        // "NeuZR" is enabled now that the only period is marked final; it was disabled while that
        // period was open.
        EXPECT_TRUE(run->item(I::NeuZR)->isEnabled());
        EXPECT_FALSE(run->item(I::ImportAssistent)->isEnabled());
    }

    // ---- 6. the next period, then the period change ----
    {
        SCOPED_TRACE("new period");
        script.next([&](QDialog &d) {
            // The dialog proposes the quarter after 01-03/2015, and OK takes it unchanged.
            EXPECT_EQ(ov_test::fieldText(d, "von").toStdString(), "04");
            EXPECT_EQ(ov_test::fieldText(d, "bis").toStdString(), "06");
            EXPECT_EQ(ov_test::fieldText(d, "jahr").toStdString(), "2015");
            clickButton(d, "OK");
        });
        ov_test::choose(*run, I::NeuZR);
        ASSERT_TRUE(script.allRan());
        EXPECT_EQ(sc.dirs("spool/004711"), (std::vector<std::string>{"20150103", "20150406"}));
        const std::string p = "spool/004711/20150406/";
        // A new period gets an empty bookings file with totals "0.00" and no text.xml.
        EXPECT_FALSE(fs::exists(sc.file(p + "text.xml")));
        auto b = ov_xml_buchungen_read(sc.file(p + "buchungen.xml"), sc.keys["004711"].c_str(), sc.st.st);
        ASSERT_NE(b, nullptr) << sc.st.text();
        EXPECT_TRUE(b->BUCHUNGEN_LIST.empty());
        EXPECT_EQ(b->SOLL_TOTAL, "0.00");
        EXPECT_EQ(b->HABEN_TOTAL, "0.00");
        auto u = sc.user("geheim");
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->LAST_ZR, "20150406");
        // This caption has no trailing space, unlike those after a start or a change; the
        // comparison is exact, so that difference is checked too.
        EXPECT_EQ(run->windowTitle().toStdString(), "k.e.l. Ovanta - 004711 / Muster GmbH 04-06.2015");
        EXPECT_ITEMS(*run, (std::initializer_list<I>{I::ZRWechsel}),
                     (std::initializer_list<I>{I::ZRAendern, I::NeuZR}));
    }
    {
        SCOPED_TRACE("period change");
        script.next([&](QDialog &d) {
            // Newest period first; the closed one shows the timestamp written above.
            EXPECT_EQ(rows(d, 2), (std::vector<std::string>{"04-06/2015 Bereit",
                                                            "01-03/2015 Abgeschlossen (am: 31.03.2015 12:00:00)"}));
            auto *list = ov_test::child<QTreeWidget>(d, "list");
            ASSERT_NE(list, nullptr);
            // Down moves to the second row, 01-03/2015, and Return chooses it without the
            // "Wechsel" button.
            list->setFocus();
            QTest::keyClick(list, Qt::Key_Down);
            QTest::keyClick(list, Qt::Key_Return);
        });
        ov_test::choose(*run, I::ZRWechsel);
        ASSERT_TRUE(script.allRan());
        EXPECT_EQ(run->zrVon(), 1);
        EXPECT_EQ(run->zrBis(), 3);
        EXPECT_EQ(run->windowTitle().toStdString(), "k.e.l. Ovanta - 004711 / Muster GmbH 01-03.2015 ");
        EXPECT_EQ(sc.user("geheim")->LAST_ZR, "20150103");

        // Cancelling the chooser must leave the user file byte for byte unchanged and the open
        // period as it was.
        const std::string ov = sc.read("etc/user/ov.xml");
        script.next([&](QDialog &d) { clickButton(d, "Abbrechen"); });
        ov_test::choose(*run, I::ZRWechsel);
        ASSERT_TRUE(script.allRan());
        EXPECT_EQ(sc.read("etc/user/ov.xml"), ov);
        EXPECT_EQ(run->zrVon(), 1);
    }

    // ---- 7. a second company with its own key; the company change ----
    {
        SCOPED_TRACE("company 815");
        script.next([&](QDialog &d) {
            typeInto(d, "FKN", "815");
            typeInto(d, "NAME", "Zweite KG");
            typeInto(d, "EMAIL", "info@zweite-kg.de");
            ov_test::chooseEntry(d, "KPLAN", "SKR04");
            // Queued before OK, as the period dialog follows the form; 05 with an empty `bis` is a
            // one-month period.
            script.next([&](QDialog &z) { typePeriod(z, "05", "", "2015"); });
            clickButton(d, "OK");
        });
        ov_test::choose(*run, I::NeuFirma);
        ASSERT_TRUE(script.allRan());
        // Folder names are padded to six digits and sorted, while the keyring keeps creation
        // order, as ringEntries() does not sort.
        EXPECT_EQ(sc.dirs("spool"), (std::vector<std::string>{"000815", "004711"}));
        EXPECT_EQ(sc.dirs("spool/000815"), std::vector<std::string>{"20150500"});
        ASSERT_EQ(sc.ringEntries(), (std::vector<std::string>{"004711", "000815"}));
        const std::string key = sc.ringKey("000815");
        sc.keys["000815"] = key;
        // Each company gets a key of its own; the next check shows the 815 key cannot open a file
        // of 4711.
        EXPECT_NE(key, sc.keys["004711"]);
        auto info = ov_xml_info_read(sc.file("spool/000815/20150500/info.xml"), key.c_str(), sc.st.st);
        ASSERT_NE(info, nullptr) << sc.st.text();
        // The one-month period is stored as ZR_VON "5" and ZR_BIS "0", unpadded, while its folder
        // name is "20150500".
        EXPECT_EQ(info->ZR_VON, "5");
        EXPECT_EQ(info->ZR_BIS, "0");
        EXPECT_EQ(ov_xml_info_read(sc.file("spool/004711/20150406/info.xml"), key.c_str(), sc.st.st), nullptr);
        kel_err_clear(sc.st.st);
        EXPECT_EQ(run->windowTitle().toStdString(), "k.e.l. Ovanta - 000815 / Zweite KG 05.2015");
        EXPECT_TRUE(run->item(I::FirmaWechsel)->isEnabled());
    }
    {
        SCOPED_TRACE("company change");
        script.next([&](QDialog &d) {
            // Rows are sorted by number, and the open company is the current row when the chooser
            // opens.
            EXPECT_EQ(rows(d, 1), (std::vector<std::string>{"000815", "004711"}));
            auto *list = ov_test::child<QTreeWidget>(d, "list");
            ASSERT_NE(list, nullptr);
            ASSERT_NE(list->currentItem(), nullptr);
            EXPECT_EQ(list->currentItem()->text(0).toStdString(), "000815");
            chooseRow(d, "004711");
        });
        ov_test::choose(*run, I::FirmaWechsel);
        ASSERT_TRUE(script.allRan());
        // fkn() gives the number as an int: "004711" becomes 4711.
        EXPECT_EQ(run->fkn(), 4711);
        EXPECT_EQ(run->windowTitle().toStdString(), "k.e.l. Ovanta - 004711 / Muster GmbH 04-06.2015 ");
        script.next([&](QDialog &d) { chooseRow(d, "000815"); });
        ov_test::choose(*run, I::FirmaWechsel);
        ASSERT_TRUE(script.allRan());
        EXPECT_EQ(run->fkn(), 815);
        EXPECT_EQ(run->windowTitle().toStdString(), "k.e.l. Ovanta - 000815 / Zweite KG 05.2015 ");
    }

    // ---- 8. the period edit ----
    {
        SCOPED_TRACE("period edit");
        script.next([&](QDialog &d) {
            EXPECT_EQ(d.windowTitle().toStdString(), "k.e.l. Ovanta - Buchungszeitraum ändern");
            // Both refused entries keep the dialog open; the one-month period 06 is then accepted.
            size_t m = boxes.count();
            typePeriod(d, "01", "06", "2015");
            EXPECT_EQ(boxes.textsSince(m), std::vector<std::string>{"Ungültiger Buchungszeitraum"});
            m = boxes.count();
            typePeriod(d, "00", "", "2015");
            EXPECT_EQ(boxes.textsSince(m), std::vector<std::string>{"Ungültiger Buchungszeitraum"});
            EXPECT_TRUE(d.isVisible());
            typePeriod(d, "06", "", "2015");
        });
        ov_test::choose(*run, I::ZRAendern);
        ASSERT_TRUE(script.allRan());
        // The period's folder is renamed: only "20150600" is left and "20150500" is gone.
        EXPECT_EQ(sc.dirs("spool/000815"), std::vector<std::string>{"20150600"});
        EXPECT_EQ(run->windowTitle().toStdString(), "k.e.l. Ovanta - 000815 / Zweite KG 06.2015 ");
    }

    // ---- 9. the customer-number change ----
    {
        SCOPED_TRACE("number change");
        script.next([&](QDialog &d) {
            // The field shows the open company padded; 4711 is refused because it exists, then 816
            // is accepted.
            EXPECT_EQ(ov_test::fieldText(d, "fkn_alt").toStdString(), "000815");
            const size_t m = boxes.count();
            typeInto(d, "fkn_neu", "4711");
            clickButton(d, "OK");
            EXPECT_EQ(boxes.textsSince(m), std::vector<std::string>{"FKN ist bereits vorhanden"});
            EXPECT_TRUE(d.isVisible());
            typeInto(d, "fkn_neu", "816");
            clickButton(d, "OK");
        });
        ov_test::choose(*run, I::FKNAendern);
        ASSERT_TRUE(script.allRan());
        EXPECT_EQ(sc.dirs("spool"), (std::vector<std::string>{"000816", "004711"}));
        EXPECT_EQ(sc.dirs("spool/000816"), std::vector<std::string>{"20150600"});
        const char *key = sc.keys["000815"].c_str();
        // After the change the folder and files carry "000816" but stay encrypted with the key
        // made for 815.
        auto info = ov_xml_info_read(sc.file("spool/000816/20150600/info.xml"), key, sc.st.st);
        ASSERT_NE(info, nullptr) << sc.st.text();
        EXPECT_EQ(info->FKN, "000816");
        auto firma = ov_xml_firma_read(sc.file("spool/000816/20150600/firma.xml"), key, sc.st.st);
        ASSERT_NE(firma, nullptr) << sc.st.text();
        EXPECT_EQ(firma->FIRMA->FKN, "000816");
        // The keyring entry keeps its place and its key under the new number.
        EXPECT_EQ(sc.ringEntries(), (std::vector<std::string>{"004711", "000816"}));
        EXPECT_EQ(sc.ringKey("000816"), sc.keys["000815"]);
        // Copied so later lookups by the new number work; the old entry stays, holding the same
        // value for secrets().
        sc.keys["000816"] = sc.keys["000815"];
        EXPECT_EQ(sc.user("geheim")->LAST_FKN, "000816");
        EXPECT_EQ(run->fkn(), 816);
    }

    // ---- 10. deleting company 816: "&Nein", then "&Ja, Löschen" ----
    {
        SCOPED_TRACE("delete 816");
        const auto before = E2eSandbox::tree(sc.D);
        size_t m = boxes.count();
        // Answers are taken from the front of this queue as boxes appear; "&Nein" must leave the
        // tree unchanged. The question uses the unpadded number 816.
        boxes.answers = {KELQ_ASK_B2}; // "&Nein"
        ov_test::choose(*run, I::FirmaLoeschen);
        EXPECT_EQ(boxes.textsSince(m),
                  std::vector<std::string>{"Firma 816 löschen - alle Daten gehen verloren?"});
        EXPECT_EQ(E2eSandbox::tree(sc.D), before);

        boxes.answers = {KELQ_ASK_B3}; // "&Ja, Löschen"
        // The delete question is followed by the password prompt, so its handler is queued before
        // the choice.
        answerPrompt(script, boxes, {"geheim"});
        ov_test::choose(*run, I::FirmaLoeschen);
        ASSERT_TRUE(script.allRan());
        EXPECT_EQ(sc.dirs("spool"), std::vector<std::string>{"004711"});
        EXPECT_EQ(sc.ringEntries(), std::vector<std::string>{"004711"});
        // With 816 gone, 4711 is open again in its 04-06 period.
        EXPECT_EQ(run->fkn(), 4711);
        EXPECT_EQ(run->zrVon(), 4);
        EXPECT_EQ(run->zrBis(), 6);
        EXPECT_EQ(run->windowTitle().toStdString(), "k.e.l. Ovanta - 004711 / Muster GmbH 04-06.2015 ");
    }

    // ---- 11. a new company under a number in use, given up at every turn ----
    {
        SCOPED_TRACE("new company 4711 given up");
        const auto before = E2eSandbox::tree(sc.D);
        const QString caption = run->windowTitle();
        script.next([&](QDialog &d) {
            auto *fkn = ov_test::child<kelQLineEdit>(d, "FKN");
            ASSERT_NE(fkn, nullptr);
            typeInto(d, "FKN", "4711");
            size_t m = boxes.count();
            // Leaving the field with Return raises the "already there" warning at once, before OK.
            QTest::keyClick(fkn, Qt::Key_Return); // leaving the field
            ASSERT_EQ(boxes.count(), m + 1) << boxes.all();
            EXPECT_EQ(boxes.seen[m].text.rfind("FKN 4711 ist bereits vorhanden. Wenn Sie mit OK fortsetzen", 0), 0u);
            typeInto(d, "NAME", "Muster GmbH");
            typeInto(d, "EMAIL", "info@muster-gmbh.de");
            ov_test::chooseEntry(d, "KPLAN", "SKR03");

            // "Zurück" on the first question keeps the form open.
            boxes.answers = {KELQ_ASK_B1}; // "Zurück"
            m = boxes.count();
            clickButton(d, "OK");
            ASSERT_EQ(boxes.count(), m + 1) << boxes.all();
            EXPECT_EQ(boxes.seen[m].text.rfind("FKN 4711 ist bereits vorhanden. Möchten Sie", 0), 0u);
            EXPECT_TRUE(d.isVisible());

            // "Ersetzen" leads to a second box naming the folder spool/004711, answered with
            // "Abbrechen"; the form still stays open until its own "Abbrechen".
            boxes.answers = {KELQ_ASK_B2, KELQ_ASK_B1}; // "Ersetzen", then "Abbrechen"
            m = boxes.count();
            clickButton(d, "OK");
            ASSERT_EQ(boxes.count(), m + 2) << boxes.all();
            EXPECT_NE(boxes.seen[m + 1].text.find("spool/004711"), std::string::npos) << boxes.seen[m + 1].text;
            EXPECT_TRUE(d.isVisible());
            clickButton(d, "Abbrechen");
        });
        ov_test::choose(*run, I::NeuFirma);
        ASSERT_TRUE(script.allRan());
        // An empty queue shows that both queued answers were used, so exactly that many boxes
        // appeared.
        EXPECT_TRUE(boxes.answers.empty());
        // Nothing under the data directory changed, and the open company, period and caption stay
        // as they were.
        EXPECT_EQ(E2eSandbox::tree(sc.D), before);
        EXPECT_EQ(run->fkn(), 4711);
        EXPECT_EQ(run->zrVon(), 4);
        EXPECT_EQ(run->zrBis(), 6);
        EXPECT_EQ(run->zrJahr(), 2015);
        EXPECT_EQ(run->windowTitle(), caption);
    }

    // ---- 12. deleting the last company: prompt, company form, nothing left ----
    {
        SCOPED_TRACE("delete 4711");
        // "&Ja, Löschen", then the password; with no company left the company form opens by itself
        // and is cancelled.
        boxes.answers = {KELQ_ASK_B3};
        answerPrompt(script, boxes, {"geheim"});
        bool formSeen = false;
        script.next([&](QDialog &d) {
            formSeen = true;
            EXPECT_EQ(d.windowTitle().toStdString(), "k.e.l. Ovanta - Firma NEU");
            clickButton(d, "Abbrechen");
        });
        ov_test::choose(*run, I::FirmaLoeschen);
        ASSERT_TRUE(script.allRan());
        EXPECT_TRUE(formSeen);
        EXPECT_TRUE(sc.dirs("spool").empty());
        // The keyring file stays and opens with the keyring key, but holds no entries.
        EXPECT_NE(sc.keyring(), nullptr);
        EXPECT_TRUE(sc.ringEntries().empty());
        // No item is required to be enabled; every company or period item listed must be disabled.
        EXPECT_ITEMS(*run, {},
                     (std::initializer_list<I>{I::NeuZR, I::FirmaWechsel, I::ZRWechsel, I::ZRAendern, I::FKNAendern,
                                               I::FirmaLoeschen, I::Auswerten, I::ZROeffnen, I::Buchungen, I::Firma,
                                               I::Konten, I::Kostenstellen, I::Steuer, I::StdTexte,
                                               I::ImportAssistent, I::ImpDelete}));
        // Sentinel again; closing the window outside EW-Modus ends the run with code 0.
        run.code = 7;
        run->close();
        ASSERT_TRUE(run.ended());
        EXPECT_EQ(run.code, 0);
    }

    // ---- 14. no secret on standard error or in a report ----
    const std::string errText = err.text();
    // Standard error and the text and stack of every box of the whole run must show none of the
    // secrets collected along the way.
    expectNoSecrets("standard error", errText, sc.secrets());
    for (const auto &s : boxes.seen)
        expectNoSecrets("dialog " + s.caption, s.text + s.stack, sc.secrets());
}

// ---- 13. the EW-Modus on a fresh data directory ----
TEST_F(E2eRun, EwModusCreatesPlainCompanyAndEndsWithPauseOrEvaluation)
{
    // A capture of its own; this test never touches the fixture's D and works on a second data
    // directory, E.
    ov_test::StderrCapture err(sc.box.root() + "/stderr.txt");
    const std::string E = sc.box.makeDataDir("E");
    const std::string out = E + "/out.ov2";
    // For example ewArgs("04-06/2015", true) gives {"-o", program, "-O", E, "-m", "-a", "-F",
    // "4711", "-z", "04-06/2015", "-g", E + "/out.ov2"}; without `reconcile` the "-a" is left out.
    auto ewArgs = [&](const char *period, bool reconcile) {
        std::vector<std::string> a = {"-o", sc.box.program(), "-O", E, "-m"};
        if (reconcile)
            a.push_back("-a");
        for (const char *x : {"-F", "4711", "-z", period, "-g"})
            a.push_back(x);
        a.push_back(out);
        return a;
    };
    // A file counts as plain here when it is not empty and holds no "CRYPTINFO".
    auto plain = [&](const std::string &rel) {
        const std::string text = E2eSandbox::read(E + "/" + rel);
        EXPECT_FALSE(text.empty()) << rel;
        EXPECT_EQ(text.find("CRYPTINFO"), std::string::npos) << rel;
    };
    {
        SCOPED_TRACE("first EW start: new company, then \"&Pause\"");
        // guard.unexpected must stay empty; only this first guard is given the form's title, as
        // the later starts open no dialog.
        ov_test::ModalGuard guard(QStringLiteral("k.e.l. Ovanta - Firma NEU"));
        std::string ov, ring;
        script.next([&](QDialog &d) {
            // Snapshots taken while the form is open, so the checks after the run show that making
            // the company does not rewrite the user or keyring file.
            ov = E2eSandbox::read(E + "/etc/user/ov.xml");
            ring = E2eSandbox::read(E + "/etc/user/keyring.xml");
            auto *fkn = ov_test::child<kelQLineEdit>(d, "FKN");
            ASSERT_NE(fkn, nullptr);
            // The number from the arguments is shown padded and cannot be edited; the focus starts
            // on NAME.
            EXPECT_EQ(fkn->text().toStdString(), "004711");
            EXPECT_TRUE(fkn->isReadOnly());
            ASSERT_NE(d.focusWidget(), nullptr);
            EXPECT_EQ(d.focusWidget()->objectName().toStdString(), "NAME");
            typeInto(d, "NAME", "Muster GmbH");
            ov_test::chooseEntry(d, "KPLAN", "SKR03");
            clickButton(d, "OK"); // no e-mail address, no period asked
            EXPECT_FALSE(d.isVisible()) << boxes.all();
        });
        ProgramRun run(ewArgs("01-03/2015", false));
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(script.allRan());
        // The text after << is only built when the expectation fails, that is when the list is not
        // empty, so front() is not called on an empty list.
        EXPECT_TRUE(guard.unexpected.empty()) << guard.unexpected.front();
        EXPECT_TRUE(boxes.seen.empty()) << boxes.all();
        EXPECT_EQ(print.asked, 0);
        EXPECT_FALSE(ov.empty());
        EXPECT_EQ(E2eSandbox::read(E + "/etc/user/ov.xml"), ov);
        EXPECT_EQ(E2eSandbox::read(E + "/etc/user/keyring.xml"), ring);
        for (const char *f : {"firma.xml", "info.xml", "konten.xml", "kostenstellen.xml"})
            plain(std::string("spool/004711/20150103/") + f);
        EXPECT_EQ(run->windowTitle().toStdString(), "k.e.l. Ovanta - 004711 / Muster GmbH 01-03.2015 ");

        QAction *pause = run->item(I::Pause);
        ASSERT_NE(pause, nullptr);
        EXPECT_EQ(pause->text().toStdString(), "&Pause");
        EXPECT_EQ(pause->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
        EXPECT_ITEMS(*run, (std::initializer_list<I>{I::Pause, I::Beenden}),
                     (std::initializer_list<I>{I::NeuFirma, I::NeuZR, I::FirmaWechsel, I::ZRWechsel, I::FKNAendern,
                                               I::ZRAendern, I::FirmaLoeschen, I::ZROeffnen}));
        // Closing the window alone must not end an EW run: after the deferred deletions run.w is
        // still there.
        run->close();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(run.w.isNull()) << "the window closed without \"&Pause\" or \"B&eenden\"";
        ov_test::choose(*run, I::Pause);
        ASSERT_TRUE(run.ended());
        // "&Pause" ends with code 2, "B&eenden" with 0, and a pause makes no onRunOut call.
        EXPECT_EQ(run.code, 2);
        for (const std::string &c : neighbours.calls)
            EXPECT_EQ(c.rfind("onRunOut", 0), std::string::npos) << c;
    }
    {
        SCOPED_TRACE("a later period: created by the start, then \"B&eenden\"");
        ov_test::ModalGuard guard;
        // Cleared so only this run's calls are checked.
        neighbours.calls.clear();
        // The later period is made by the start itself, with no dialog and no box.
        ProgramRun run(ewArgs("04-06/2015", false));
        ASSERT_TRUE(run.started());
        EXPECT_TRUE(guard.unexpected.empty()) << guard.unexpected.front();
        EXPECT_TRUE(boxes.seen.empty()) << boxes.all();
        EXPECT_EQ(run->zrVon(), 4);
        EXPECT_EQ(run->zrBis(), 6);
        plain("spool/004711/20150406/buchungen.xml");
        plain("spool/004711/20150406/info.xml");
        ov_test::choose(*run, I::Beenden);
        ASSERT_TRUE(run.ended());
        EXPECT_EQ(run.code, 0);
        std::vector<std::string> runOut;
        // Of all recorded calls only "writeFakt" and those starting with "onRunOut" are kept; the
        // end must make exactly these two, the second carrying the output path, kelq_ovEWSender,
        // "NULL" and "E-Mail" joined by "|".
        for (const std::string &c : neighbours.calls)
            if (c == "writeFakt" || c.rfind("onRunOut", 0) == 0)
                runOut.push_back(c);
        EXPECT_EQ(runOut, (std::vector<std::string>{
                              "writeFakt", "onRunOut " + out + "|" + kelq_ovEWSender + "|NULL|E-Mail"}));
    }
    {
        SCOPED_TRACE("reconcile mode: no \"&Pause\"");
        ov_test::ModalGuard guard;
        // The same period with "-a" added: the window then has no Pause item.
        ProgramRun run(ewArgs("04-06/2015", true));
        ASSERT_TRUE(run.started());
        EXPECT_EQ(run->item(I::Pause), nullptr);
        ov_test::choose(*run, I::Beenden);
        ASSERT_TRUE(run.ended());
        EXPECT_EQ(run.code, 0);
    }
    // The keyring key of the user the first start made.
    std::vector<std::string> secrets = {"geheim"};
    {
        int wrong = 0;
        auto u = ov_xml_user_read(E + "/etc/user/ov.xml", "xj", &wrong, sc.st.st);
        ASSERT_NE(u, nullptr) << sc.st.text();
        ASSERT_TRUE(u->KEYRING_KEY);
        secrets.push_back(*u->KEYRING_KEY);
    }
    const std::string errText = err.text();
    expectNoSecrets("standard error", errText, secrets);
    for (const auto &s : boxes.seen)
        expectNoSecrets("dialog " + s.caption, s.text + s.stack, secrets);
}

// ---- 2. (process) the first start holds the lock and the registration ----
TEST(E2eProcess, FirstStartOnTheSkeletonHoldsTheLockAndRefusesASecondStart)
{
    // A separate program process on a sandbox of its own, built from the data directory skeleton.
    ov_test::OvSandbox box;
    E2eSandbox::makeDataDirAt(box.data());
    ov_test::OvProcess first(box, {"-o", box.home(), "-O", box.data()});
    // Waits until the process reports its event loop on standard error; the dialogs it shows are
    // read from the same output.
    ASSERT_TRUE(first.waitForStderr("event loop running")) << first.stderrText();
    // No prompt: the company form is the first dialog (the test program
    // answers it at once).
    EXPECT_EQ(first.dialog(0).rfind("dialog: k.e.l. Ovanta - Firma NEU\n", 0), 0u) << first.stderrText();
    // While the first process runs, the lock is held and the file-type registration exists in the
    // sandbox's data home.
    EXPECT_FALSE(box.lockIsFree());
    EXPECT_TRUE(fs::is_regular_file(box.xdgData() + "/mime/packages/ovanta2.xml"));
    EXPECT_TRUE(fs::is_regular_file(box.xdgData() + "/applications/KEL.Ovanta2File.desktop"));
    for (const char *f : {"/etc/user/ov.xml", "/etc/user/keyring.xml"})
        EXPECT_TRUE(fs::is_regular_file(box.data() + f)) << f;
    EXPECT_TRUE(fs::is_directory(box.data() + "/mail"));

    // Started with the same arguments, the second process exits with 0 after the "already started"
    // message and leaves the first one running.
    ov_test::OvProcess second(box, {"-o", box.home(), "-O", box.data()});
    ASSERT_TRUE(second.waitForExit());
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_NE(second.dialog(0).find("Ovanta ist bereits einmal auf diesem Computer gestartet."), std::string::npos)
        << second.stderrText();
    EXPECT_TRUE(first.running());
    // Once the first process is ended with SIGTERM the lock is free again.
    first.kill(SIGTERM);
    EXPECT_TRUE(box.lockIsFree());

    int wrong = 0;
    ov_test::Stack st;
    auto u = ov_xml_user_read(box.data() + "/etc/user/ov.xml", "xj", &wrong, st.st);
    ASSERT_NE(u, nullptr) << st.text();
    ASSERT_TRUE(u->KEYRING_KEY);
    // The default user's keyring key must not appear on the standard error of either process.
    expectNoSecrets("standard error", first.stderrText() + second.stderrText(), {*u->KEYRING_KEY});
}

} // namespace
