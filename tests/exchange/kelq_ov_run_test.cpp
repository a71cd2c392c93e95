// The evaluation run from the main window: the balance, the run dialog and
// its checks, the period marked complete before the pack, the ways of
// sending that need no network, and the reopening of a period.
#include "exchange/kelq_ov_exchange_testutil.h"

#include "app/kelq_ov_forms_testutil.h"
#include "datafiles/ov_config.h"
#include "datafiles/ov_pack.h"
#include "exchange/kelq_ov_exchange_timing.h"
#include "exchange/kelq_ov_run.h"
#include "exchange/kelq_ov_run_slots.h"
#include "exchange/kelq_ov_shell.h"
#include "support/kelq_geometry_walk.h"
#include "support/kelq_gui_harness.h"
#include "support/scoped_env.h"
#include "ui/kelq_combobox.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_push_button.h"
#include "ui/kelq_std_dialog.h"
#include "ui/kelq_text_browser.h"
#include "ui/kelq_text_edit.h"

#include <QApplication>
#include <QProcess>
#include <QTest>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

using ov_test::RecordDialogs;
using ov_test::testBooking;

// Fixture for the run tests; key keeps the company key returned by company(), needed to read the
// company and pack files of the period.
class Run : public ov_test::ExchangeTest {
protected:
    std::string key;

    // Company 1234, January to March 2015, balanced bookings.
    void openBalanced(int fkn = 1234, int von = 1, int bis = 3)
    {
        // One booking of 119.00 on each side, so ov_runSaldo is 0 and the run passes its balance
        // check.
        key = company(fkn, 2015, von, bis);
        kel_xml2_list<ov_xml_buchung> list;
        list.push_back(testBooking("Umbuchungen", "S", "119.00"));
        list.push_back(testBooking("01200", "H", "119.00"));
        writeBookings(fkn, 2015, von, bis, std::move(list));
        // The company number is padded to six digits, as the main window names companies.
        open(kel_format("%06d", fkn), ov_test::periodName(2015, von, bis));
    }

    // The period's info.xml holds the final mark and the action log that the run and its reopening
    // change.
    std::string infoFile() { return periodDir(1234, 2015, 1, 3) + "/info.xml"; }
    // Files made for the mail way are proposed under the mail directory of the data root.
    std::string mail(const std::string &name) { return tmp.path() + "/mail/" + name; }
};

// Fills the run dialog and presses "Auswerten" (or "Abbrechen").
struct RunAnswer {
    // Index into the way box: 0 is the mail way, whose file field can be edited, and 1 the browser
    // way.
    int way = 0;
    // Index into the kind box: 0 the preliminary evaluation, 1 the final one that marks the
    // period.
    int kind = 0;
    std::string email = "fibu@example.org";
    std::string message;
    // Unset keeps the file name the dialog proposes for the period.
    std::optional<std::string> file;
    bool cancel = false;
};

// The returned handler answers each modal showing of the run dialog and counts the showings in
// runs, so a test can tell whether the dialog was reached at all.
ov_test::FormAnswers<kelqOVRun> answerRun(RunAnswer a)
{
    return ov_test::FormAnswers<kelqOVRun>([a](kelqOVRun &f) {
        // A cancelled answer leaves every field as it was and only rejects.
        if (a.cancel)
            return static_cast<int>(QDialog::Rejected);
        f.kindBox()->setCurrentIndex(a.kind);
        f.wayBox()->setCurrentIndex(a.way);
        // Called directly so that the file field is enabled or disabled for the chosen way before
        // the fields are filled and checked.
        f.onVersArtChanged(a.way);
        f.emailField()->setFieldVal(a.email.c_str());
        f.messageField()->setPlainText(QString::fromStdString(a.message));
        if (a.file)
            f.fileField()->setFieldVal(a.file->c_str());
        // runAccepted runs the dialog's own checks, and result() then tells whether they let the
        // run go ahead.
        f.runAccepted();
        return f.result();
    });
}

TEST_F(Run, BalanceRoundsToTheCentBeforeItIsTested)
{
    // The 100.004 debit less the 100.00 credit leaves 0.004; the two 1.00 bookings, one with no
    // side and one marked "Soll", leave the sum at that value.
    EXPECT_NEAR(ov_runSaldo(*[] {
        auto b = ov_xml_buchungen_new();
        b->BUCHUNGEN_LIST.push_back(testBooking("X", "S", "100.004"));
        b->BUCHUNGEN_LIST.push_back(testBooking("X", "H", "100.00"));
        b->BUCHUNGEN_LIST.push_back(testBooking("X", nullptr, "1.00"));
        b->BUCHUNGEN_LIST.push_back(testBooking("X", "Soll", "1.00"));
        return b;
    }()),
                0.004, 1e-9);
    // Balanced means zero after rounding to the cent: 0.004 and -0.004 round to 0.00, while 0.006
    // rounds to 0.01 and is not balanced.
    EXPECT_TRUE(ov_runBalanced(0.004));
    EXPECT_TRUE(ov_runBalanced(-0.004));
    EXPECT_FALSE(ov_runBalanced(0.006));

    key = company(1234, 2015, 1, 3);
    kel_xml2_list<ov_xml_buchung> list;
    // 100.006 against 100.00 leaves 0.006, so onRun stops with a box before the dialog and before
    // anything is written.
    list.push_back(testBooking("01200", "S", "100.006"));
    list.push_back(testBooking("01200", "H", "100.00"));
    writeBookings(1234, 2015, 1, 3, std::move(list));
    open("001234", "20150103");
    const std::string before = ov_test::slurp(infoFile());
    RecordDialogs boxes;
    auto run = answerRun({});
    kelq_ovNeighbours().onRun(ov());
    EXPECT_EQ(run.runs, 0);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, "Saldo vorhanden!<br>Auswerten nicht möglich");
    // Comparing the whole info file shows that the refused run did not mark the period.
    EXPECT_EQ(ov_test::slurp(infoFile()), before);
}

TEST_F(Run, UnreadableBookingsStopTheRun)
{
    key = company(1234, 2015, 1, 3);
    open("001234", "20150103");
    // A malformed bookings file makes the balance itself fail, so the run stops before the dialog.
    std::ofstream(periodDir(1234, 2015, 1, 3) + "/buchungen.xml") << "<broken";
    RecordDialogs boxes;
    auto run = answerRun({});
    kelq_ovNeighbours().onRun(ov());
    EXPECT_EQ(run.runs, 0);
    ASSERT_EQ(boxes.seen.size(), 1u);
    // The box's stack carries both the balance frame and the reader's failure beneath it.
    EXPECT_NE(boxes.seen[0].stack.find("saldo() fails"), std::string::npos) << boxes.seen[0].stack;
    EXPECT_NE(boxes.seen[0].stack.find("ov_xml_buchungen_read() fails"), std::string::npos);
}

TEST_F(Run, DialogOffersKindsWaysAndFileNamesOfThePeriod)
{
    openBalanced();
    kelqOVRun dlg(&ov());
    ASSERT_TRUE(dlg.isOk());
    EXPECT_EQ(dlg.windowTitle(), "k.e.l. Ovanta - Auswertung erstellen");
    EXPECT_EQ(dlg.kindBox()->count(), 2);
    EXPECT_EQ(dlg.wayBox()->currentText(), "Direktübertragung");
    // The proposed name joins the company, the year and the month range "01-03" under the mail
    // directory.
    EXPECT_EQ(dlg.fileField()->fieldVal().toStdString(), mail("001234_2015_01-03.ov2"));
    // The default way, direct transfer, needs no file, so its field and browse button start
    // disabled.
    EXPECT_FALSE(dlg.fileField()->isEnabled());
    EXPECT_FALSE(dlg.fileButton()->isEnabled());
    dlg.onVersArtChanged(0);
    EXPECT_TRUE(dlg.fileField()->isEnabled());
    EXPECT_TRUE(dlg.fileButton()->isEnabled());
    dlg.onVersArtChanged(1);
    EXPECT_FALSE(dlg.fileField()->isEnabled());
    // With 0 as the last month, the name carries the single month "03" instead of a range.
    EXPECT_EQ(kelq_ovRunFileName("/d", 1234, 2015, 3, 0).toStdString(), "/d/mail/001234_2015_03.ov2");
}

TEST_F(Run, WayIsPresetFromTheSettings)
{
    // TRANSART in the settings selects the way that the dialog shows first.
    data.config([](ov_xml_config &c) { c.TRANSART = "WebBrowser"; });
    openBalanced();
    kelqOVRun dlg(&ov());
    EXPECT_EQ(dlg.wayBox()->currentText(), "WebBrowser");
}

TEST_F(Run, TestCompanyGetsOneKindAndNoOwnAddress)
{
    key = company(299998, 2015, 3, 3);
    {
        // An e-mail address is written into the company record so that the empty field below shows
        // it is not offered for this company.
        kel_el_estack *st = kel_err_new();
        auto rec = ov_xml_firma_read(periodDir(299998, 2015, 3, 3) + "/firma.xml", key.c_str(), st);
        rec->FIRMA->ADR->EMAIL = "test@rechenzentrum.example";
        ov_xml_firma_write(rec.get(), periodDir(299998, 2015, 3, 3) + "/firma.xml", key.c_str(), st);
        kel_err_free(st);
    }
    open("299998", "20150300");
    kelqOVRun dlg(&ov());
    // Company 299998 gets only the preliminary kind and no preset address, unlike company 1234
    // above.
    EXPECT_EQ(dlg.kindBox()->count(), 1);
    EXPECT_EQ(dlg.kindBox()->currentText(), "Vorläufige Auswertung");
    EXPECT_TRUE(dlg.emailField()->fieldVal().isEmpty());
    EXPECT_EQ(dlg.fileField()->fieldVal().toStdString(), mail("299998_2015_03.ov2"));
}

TEST_F(Run, ReturnWalksKindWayMailAndFileOrButton)
{
    openBalanced();
    kelqOVRun dlg(&ov());
    // The dialog must be shown and active for key presses to move the focus.
    ASSERT_TRUE(kelq_test::showActive(dlg));
    dlg.kindBox()->setFocus();
    struct Step {
        QWidget *from, *to;
    };
    const Step steps[] = {
        {dlg.kindBox(), dlg.wayBox()},
        {dlg.wayBox(), dlg.emailField()},
        {dlg.emailField(), dlg.runButton()},
    };
    // Return in each field moves the focus to the next input, ending on the run button.
    for (const Step &s : steps) {
        s.from->setFocus();
        QTest::keyClick(s.from, Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), s.to) << s.from->objectName().toStdString();
    }
    // On the mail way the file field is inserted after the e-mail field, so Return leads there
    // instead of to the button.
    dlg.onVersArtChanged(0);
    dlg.emailField()->setFocus();
    QTest::keyClick(dlg.emailField(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), dlg.fileField());
    dlg.reject();
}

TEST_F(Run, DialogRefusesEmptyFieldsAndMissingDirectories)
{
    openBalanced();
    {
        RecordDialogs boxes;
        kelqOVRun dlg(&ov());
        // An empty e-mail field is refused with one box, and the dialog stays open.
        dlg.emailField()->setFieldVal("");
        dlg.runAccepted();
        EXPECT_NE(dlg.result(), QDialog::Accepted);
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].text, "Das Feld darf nicht leer sein");
    }
    {
        RecordDialogs boxes;
        kelqOVRun dlg(&ov());
        dlg.onVersArtChanged(0);
        dlg.wayBox()->setCurrentIndex(0);
        // On the mail way an empty file name is refused with the same text.
        dlg.fileField()->setFieldVal("");
        dlg.emailField()->setFieldVal("fibu@example.org");
        dlg.runAccepted();
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].text, "Das Feld darf nicht leer sein");
    }
    {
        // The name stands on a line of its own in the box, as typed.
        fs::remove_all(tmp.path() + "/mail");
        // The mail directory has just been removed, so the proposed name points into a missing
        // directory; the second name has HTML special characters and must appear as typed.
        const std::string names[] = {mail("001234_2015_01-03.ov2"), tmp.path() + "/A&B <neu>/x.ov2"};
        for (const std::string &name : names) {
            SCOPED_TRACE(name);
            RecordDialogs boxes;
            kelqOVRun dlg(&ov());
            dlg.emailField()->setFieldVal("fibu@example.org");
            if (name != names[0]) {
                dlg.onVersArtChanged(0);
                dlg.wayBox()->setCurrentIndex(0);
                dlg.fileField()->setFieldVal(name.c_str());
            }
            dlg.runAccepted();
            EXPECT_NE(dlg.result(), QDialog::Accepted);
            ASSERT_EQ(boxes.seen.size(), 1u);
            // The box's text is rendered the way the box shows it, so the plain-text comparison
            // checks that the name is not read as markup.
            kelqStdDialog shown(3, boxes.seen[0].text.c_str());
            EXPECT_EQ(shown.browser()->toPlainText().toStdString(), "Ungültiger Dateiname:\n" + name);
        }
        // The mail directory is restored for the blocks and tests that follow.
        fs::create_directories(tmp.path() + "/mail");
    }
    {
        RecordDialogs boxes;
        // The save-file dialog answers with a path in a directory that does not exist; the choice
        // is refused with a box and the field is emptied.
        kelq_test::SaveFileAnswer chosen(QString::fromStdString(tmp.path() + "/nirgends/x.ov2"));
        kelqOVRun dlg(&ov());
        dlg.onVersArtChanged(0);
        dlg.onFname();
        EXPECT_EQ(chosen.asked, 1);
        // The browser is asked with the ov2 filter and the period's proposed name as a starting
        // point.
        EXPECT_EQ(chosen.lastFilter, "*.ov2");
        EXPECT_EQ(chosen.lastProposed.toStdString(), mail("001234_2015_01-03.ov2"));
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_NE(boxes.seen[0].stack.find("Ungültiger Dateiname (" + tmp.path() + "/nirgends/x.ov2)"),
                  std::string::npos)
            << boxes.seen[0].stack;
        EXPECT_TRUE(dlg.fileField()->fieldVal().isEmpty());
    }
    {
        // A path in an existing directory is taken into the field as chosen.
        kelq_test::SaveFileAnswer chosen(QString::fromStdString(tmp.path() + "/x.ov2"));
        kelqOVRun dlg(&ov());
        dlg.onFname();
        EXPECT_EQ(dlg.fileField()->fieldVal().toStdString(), tmp.path() + "/x.ov2");
    }
}

TEST_F(Run, FinalRunByMailMarksThePeriodAndWritesThePack)
{
    openBalanced();
    RecordDialogs boxes;
    RunAnswer a;
    // Kind 1 is the final evaluation, which marks the period complete before the pack is written.
    a.kind = 1;
    a.message = "Bitte bis Freitag";
    auto run = answerRun(a);
    kelq_ovNeighbours().onRun(ov());
    EXPECT_EQ(run.runs, 1);
    ASSERT_EQ(boxes.seen.size(), 1u);
    const std::string file = mail("001234_2015_01-03.ov2");
    // On the mail way the user sends the file, so the box names both the file and the address it
    // goes to.
    EXPECT_EQ(boxes.seen[0].text, "Die erstellte Datei (" + file +
                                      ") senden Sie bitte mit Ihrem E-Mail-Programm als Dateianhang an "
                                      "daten@rechenzentrum.example");
    auto info = readInfo(1234, 2015, 1, 3);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->IS_FINAL, "1");
    ASSERT_FALSE(info->LOG_LIST.empty());
    EXPECT_EQ(info->LOG_LIST.back()->ACTION, "complete");
    // The log entry carries the run's time in day.month.year form.
    EXPECT_EQ(info->LOG_LIST.back()->TIMESTAMP, "12.03.2015 10:20:30");

    kel_el_estack *st = kel_err_new();
    auto pack = ov_xml_pack_read(file, key.c_str(), st);
    kel_err_free(st);
    ASSERT_TRUE(pack);
    EXPECT_EQ(pack->INFO->IS_FINAL, "1");
    EXPECT_EQ(pack->INFO->KEL_MSG, "Bitte bis Freitag");
    EXPECT_EQ(pack->INFO->RETURN_MAIL, "fibu@example.org");
    // USERDATA joins the six-digit company, the year, both months and the name of the way with
    // semicolons.
    EXPECT_EQ(pack->KEL_XML2_MAIN->USERDATA, "001234;2015;01;03;E-Mail");

    // Reopening appends to the history and lifts the final mark.
    kelq_ovNeighbours().onRerun(ov());
    info = readInfo(1234, 2015, 1, 3);
    EXPECT_FALSE(info->IS_FINAL);
    EXPECT_EQ(info->LOG_LIST.back()->ACTION, "reopen");
    EXPECT_EQ(info->LOG_LIST[info->LOG_LIST.size() - 2]->ACTION, "complete");
}

// Reads the file in binary, so the comparison below catches any change, line endings included.
std::string runFileText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The period is marked before its pack is made; a run that made no pack
// takes the mark back, in the file and in the window.
TEST_F(Run, APeriodWhosePackWasNotMadeIsAsItWas)
{
    openBalanced();
    // The replaced pack step fails with a message but no system error, which makes it a failure of
    // the program itself.
    kelq_ovNeighbours().onRunOut = [](kelqOV &, const std::string &, const std::string &, const char *,
                                      const std::string &) {
        kelq_errPush("injected");
        return 1;
    };
    const std::string before = runFileText(infoFile());
    RecordDialogs boxes;
    RunAnswer a;
    a.kind = 1;
    auto run = answerRun(a);
    kelq_ovNeighbours().onRun(ov());
    // A failure that names no system error is the program's own: reported.
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_NE(boxes.seen[0].stack.find("onRunOut() fails"), std::string::npos);
    // The final mark set before the pack was taken back: the info file is byte for byte as before,
    // and the window's info is not final and has no trailing "complete" entry.
    EXPECT_EQ(runFileText(infoFile()), before);
    EXPECT_FALSE(ov().info()->IS_FINAL);
    EXPECT_NE(ov().info()->LOG_LIST.empty() ? std::string() : ov().info()->LOG_LIST.back()->ACTION.value_or(""),
              "complete");
}

TEST_F(Run, CancelledDialogWritesNothing)
{
    openBalanced();
    const std::string before = ov_test::slurp(infoFile());
    RecordDialogs boxes;
    RunAnswer a;
    a.cancel = true;
    auto run = answerRun(a);
    kelq_ovNeighbours().onRun(ov());
    // The dialog was shown once and rejected; no box follows, and neither the info file nor a pack
    // is written.
    EXPECT_EQ(run.runs, 1);
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_EQ(ov_test::slurp(infoFile()), before);
    EXPECT_FALSE(fs::exists(mail("001234_2015_01-03.ov2")));
}

TEST_F(Run, BrowserWayWritesThePageAndHandsItToTheShell)
{
    openBalanced();
    std::vector<std::string> opened;
    int answer = 0;
    // The hook records each path handed to the shell and returns answer, 0 for success or a system
    // error number.
    kelqOVShellOpenFn old = kelq_ovSetShellOpenHook([&](const std::string &path) {
        opened.push_back(path);
        return answer;
    });
    RecordDialogs boxes;
    RunAnswer a;
    a.way = 1;
    auto run = answerRun(a);
    kelq_ovNeighbours().onRun(ov());
    ASSERT_EQ(opened.size(), 1u);
    // The browser page is written into the tmp directory under a name made from the run's time.
    EXPECT_EQ(opened[0], tmp.path() + "/tmp/1426152030.html");
    const std::string page = ov_test::slurp(opened[0]);
    // The page's return address points at the page file itself.
    EXPECT_NE(page.find("<INPUT TYPE=HIDDEN NAME=back_url VALUE=\"file://" + opened[0] + "\">"), std::string::npos);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, "Die Datei für die Vorläufige Auswertung im Rechenzentrum wurde erstellt und "
                                  "übertragen.<br>Sobald die Datei verarbeitet ist, erhalten Sie eine E-Mail mit den "
                                  "Auswertungen");

    // Nothing opens the page: said so, with the system's reason.
    answer = ENOENT;
    // The period is reopened before the second run.
    kelq_ovNeighbours().onRerun(ov());
    boxes.seen.clear();
    kelq_ovNeighbours().onRun(ov());
    ASSERT_EQ(boxes.seen.size(), 1u);
    // The box says the file was made but not sent, with the shell program and the system's reason
    // in brackets.
    EXPECT_EQ(boxes.seen[0].text, ov_test::toldText("Der WebBrowser konnte nicht geöffnet werden; die Datei für die "
                                                    "Vorläufige Auswertung wurde erstellt, aber nicht übertragen.",
                                                    "xdg-open (2; No such file or directory)") +
                                      "</small></p></qt>");
    kelq_ovSetShellOpenHook(std::move(old));
}

// The browser way through the desktop's opener, a stand-in for it on PATH:
// when it finds no browser (it says so and ends with status 3) or cannot
// start, the run says that nothing was sent and shows no success, ever,
// also not later. An opener that ends well, or still runs (it stays with
// the browser it started), has handed the page over.
TEST_F(Run, ABrowserThatDoesNotOpenIsToldAndNoSuccess)
{
    openBalanced();
    // Shortened wait after which the opener's state decides the outcome; the last case's script
    // sleeps longer, so it is judged while still running.
    kelq_ovExchangeTiming().openerVerdictMs = 1500;
    const std::string bin = tmp.path() + "/bin";
    fs::create_directories(bin);
    const std::string notSent = "Der WebBrowser konnte nicht geöffnet werden; die Datei für die Vorläufige "
                                "Auswertung wurde erstellt, aber nicht übertragen.";
    const std::string sent = "Die Datei für die Vorläufige Auswertung im Rechenzentrum wurde erstellt und "
                             "übertragen.<br>Sobald die Datei verarbeitet ist, erhalten Sie eine E-Mail mit den "
                             "Auswertungen";
    struct Case {
        const char *what;
        const char *script; // NULL: no opener at all
        std::string text;   // the one box
    } const cases[] = {
        {"no browser", "echo \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n",
         ov_test::toldText(notSent, "xdg-open (3; xdg-open: no method available for opening '")},
        {"no opener", nullptr,
         ov_test::toldText(notSent, "xdg-open (2; No such file or directory)")},
        {"opened", "exit 0\n", sent},
        {"stays with the browser", "/bin/sleep 4\nexit 1\n", sent},
    };
    // With PATH holding only bin, the shell open finds xdg-open only as written here, or not at
    // all.
    ov_test::ScopedEnv path("PATH", bin);
    // An empty hook removes the test's hook, so the run starts xdg-open as a process.
    kelqOVShellOpenFn old = kelq_ovSetShellOpenHook({});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The script of the previous case is removed, so a case without one has no opener.
        fs::remove(bin + "/xdg-open");
        if (c.script) {
            std::ofstream(bin + "/xdg-open") << "#!/bin/sh\n" << c.script;
            // Owner rights include execute, which the script needs to run.
            fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
        }
        // Each case reopens the period so that the run can be made again.
        kelq_ovNeighbours().onRerun(ov());
        RecordDialogs boxes;
        RunAnswer a;
        a.way = 1;
        auto run = answerRun(a);
        kelq_ovNeighbours().onRun(ov());
        // Whatever the opener does later is not heard.
        ASSERT_TRUE(QTest::qWaitFor(
            [] { return QCoreApplication::instance()->findChildren<QProcess *>().isEmpty(); }, 30000));
        QCoreApplication::processEvents();
        ASSERT_EQ(boxes.seen.size(), 1u) << boxes.seen.back().text << boxes.seen.back().stack;
        // Only the start of the text is compared: the no-browser message goes on with the page's
        // path.
        EXPECT_EQ(boxes.seen[0].text.rfind(c.text, 0), 0u) << boxes.seen[0].text;
        // The outcome is told in the box alone; nothing is left on the error stack.
        EXPECT_EQ(kelqApp->errorStack()->n, 0);
    }
    kelq_ovSetShellOpenHook(std::move(old));
    // The default timing is restored for the tests that follow.
    kelq_ovExchangeTiming() = kelqOVExchangeTiming();
}

TEST_F(Run, DialogFitsAtEveryFontSize)
{
    openBalanced();
    kelq_test::expectFitsAtEverySize("kelqOVRun", [this] {
        auto *dlg = new kelqOVRun(&ov());
        // The mail way shows the file field, so the largest form of the dialog is measured.
        dlg->onVersArtChanged(0);
        return dlg;
    });
}

} // namespace
