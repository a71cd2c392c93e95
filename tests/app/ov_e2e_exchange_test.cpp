// One scripted run of the evaluation exchange through the main window with
// every real part registered: a company made through the company form, its
// bookings typed into the journal window, the balanced period sent as a
// final run by direct upload to the fake data centre, its lists found by
// the document check, downloaded, filed and shown in the lists browser, the
// period reopened, and a changed chart template installed by the update. The
// fake runs on its own threads with short waiting times; the program's files
// are checked by decrypting them with the company key.
#include "ov_e2e_testutil.h"

#include "kelq_ov_forms_testutil.h"
#include "journal/kelq_ov_gegenbuchung.h"
#include "journal/ov_journal_fixture.h"
#include "masterdata/kelq_ov_konten_form.h"

#include "app/kelq_ov_menu_state.h"
#include "datafiles/ov_buchungen.h"
#include "datafiles/ov_info.h"
#include "datafiles/ov_keyring.h"
#include "datafiles/ov_pack.h"
#include "datafiles/ov_user.h"
#include "exchange/kelq_ov_exchange_timing.h"
#include "exchange/kelq_ov_launch.h"
#include "exchange/kelq_ov_listen.h"
#include "exchange/kelq_ov_run.h"
#include "exchange/kelq_ov_shell.h"
#include "exchange/kelq_ov_update.h"
#include "exchange/kelq_ov_update_start.h"
#include "support/estack.h"
#include "support/fake_datacentre.h"
#include "ui/kelq_check_box.h"
#include "ui/kelq_file_dialog.h"
#include "ui/kelq_label.h"
#include "ui/kelq_ov_listview.h"
#include "ui/kelq_push_button.h"
#include "ui/kelq_text_edit.h"

#include <QSignalSpy>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

using ov_test::Boxes;
using ov_test::E2eSandbox;
using ov_test::FakeDataCentre;
using ov_test::ProgramRun;
using ov_test::Script;
using ov_test::typeInto;
using kelq_test::clickButton;
using I = kelqOVItem;

// The document check's recheck interval for this test. Step 6 waits two and a half of these (1000
// ms), so at least two rechecks fall due, and any request they made would raise the fake's count.
constexpr int kIntervalMs = 400;

std::string current(QTreeWidget *list)
{
    return list && list->currentItem() ? list->currentItem()->text(0).toStdString() : std::string("<none>");
}

// Gives the first-column texts of the top-level items in list order; a null list gives an empty
// vector.
std::vector<std::string> texts(QTreeWidget *list)
{
    std::vector<std::string> out;
    for (int i = 0; list && i < list->topLevelItemCount(); ++i)
        out.push_back(list->topLevelItem(i)->text(0).toStdString());
    return out;
}

// Runs pdfinfo and reads the number after "Pages:" (six characters); atoi skips the spaces before
// it. A missing field or a failed run gives -1, so the export check in step 5 fails even when both
// files give -1, because -1 is not 2 * -1.
int pages(const std::string &pdf)
{
    const std::string info = ov_test::shell_out("pdfinfo " + ov_test::shell_quote(pdf) + " 2>/dev/null");
    const size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

// True only when `qpdf --check` exits with status 0; all of its output is thrown away.
bool qpdfClean(const std::string &pdf)
{
    int status = -1;
    ov_test::shell_out("qpdf --check " + ov_test::shell_quote(pdf) + " >/dev/null 2>&1", &status);
    return status == 0;
}

// Holds one sandbox, one fake data centre and the company key for the whole scripted run. The
// hooks installed in SetUp capture `this`, so documents the program opens land in `shown`, and
// save dialogs return `exportTarget` without showing anything.
struct ExchangeRun : ::testing::Test {
    E2eSandbox box;
    std::string D;
    FakeDataCentre fake;
    Boxes boxes;
    ov_test::PrintCancelled print;
    Script script;
    ov_test::Stack st;
    std::string key; // the company's DATA_KEY
    std::vector<std::string> shown; // documents handed to the desktop
    // The hooks that were in place before SetUp; TearDown puts them back so later tests get the
    // normal behaviour.
    kelqOVShellOpenFn oldShell;
    kelqSaveFileNameFn oldSave;
    // Returned by the save-file hook whatever the dialog's title or filter; it stays empty until
    // step 5 sets it.
    std::string exportTarget;

    // Everything here must happen before the first ProgramRun. The config makes the program send
    // by direct transfer to the fake's script URL, and the shortened timings let the document
    // check recheck every kIntervalMs and give up on a request after 5 s instead of the usual
    // waits.
    void SetUp() override
    {
        ASSERT_TRUE(fake.ok()) << fake.error();
        D = box.makeDataDir("D");
        auto c = ov_xml_config_new();
        c->TRANSART = "Direktübertragung";
        c->USRV = fake.scriptUrl();
        ASSERT_EQ(ov_xml_config_write(c.get(), D + "/etc/config.xml", st.st), 0) << st.text();
        kelq_ovExchangeTiming().requestTimeoutMs = 5000;
        kelq_ovExchangeTiming().docRecheckMs = kIntervalMs;
        // Returning 0 reports success to the program while nothing is opened on the desktop.
        oldShell = kelq_ovSetShellOpenHook([this](const std::string &p) {
            shown.push_back(p);
            return 0;
        });
        oldSave = kelq_setSaveFileNameHook(
            [this](QWidget *, const QString &, const QString &) { return QString::fromStdString(exportTarget); });
    }
    // Puts back the hooks and default-constructed timings and clears the application's error
    // stack, so a later test in the same process starts from defaults.
    void TearDown() override
    {
        kelq_ovSetShellOpenHook(std::move(oldShell));
        kelq_setSaveFileNameHook(std::move(oldSave));
        kelq_ovExchangeTiming() = kelqOVExchangeTiming();
        // Back to no update directory, as the real parts leave it.
        kelq_ovSetUpdateBase(std::string());
        kel_err_clear(kelqApp->errorStack());
    }

    // Publishes a changed chart template in the fake's update directory the
    // way the data centre does (gzip -n, SIZE and MD5 of the plain file);
    // returns the new chart.
    std::string publishChart(const std::string &old)
    {
        // Changes the first "01.01.2024" (10 characters) to "02.01.2024", so the installed chart
        // can be told from the old one by content. A missing date fails the test but still
        // publishes the unchanged text.
        std::string changed = old;
        const size_t at = changed.find("01.01.2024");
        EXPECT_NE(at, std::string::npos);
        if (at != std::string::npos)
            changed.replace(at, 10, "02.01.2024");
        const std::string site = box.root() + "/site", plain = box.root() + "/chart.xml";
        E2eSandbox::write(plain, changed);
        fs::create_directories(site + "/data/etc");
        // `-n` leaves the name and timestamp out of the gzip header, so the packed file depends
        // only on the chart text.
        ov_test::shell_out("gzip -n -c " + ov_test::shell_quote(plain) + " > " +
                           ov_test::shell_quote(site + "/data/etc/Konten_SK03.xml.gz"));
        // md5sum prints the digest, two spaces and the name; cut keeps the 32 hex digits, and the
        // erase below strips the newline the shell output ends with.
        std::string md5 = ov_test::shell_out("md5sum " + ov_test::shell_quote(plain) + " | cut -c1-32");
        md5.erase(md5.find_last_not_of('\n') + 1);
        // The index lists the one file with the size and MD5 of the unpacked chart, not of the
        // .gz. The updater compares these with what it unpacks.
        E2eSandbox::write(site + "/.index.xml",
                          "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<KEL_XML2_MAIN>\n<VERSION>2.0.88</VERSION>"
                          "<FILE_LIST><FILE_LIST_EL><FNAME>data/etc/Konten_SK03.xml.gz</FNAME><SIZE>" +
                              std::to_string(changed.size()) + "</SIZE><MD5>" + md5 +
                              "</MD5></FILE_LIST_EL></FILE_LIST></KEL_XML2_MAIN>\n");
        // The update base is set only here, so the updater finds nothing to fetch before step 7.
        fake.serveUpdates(site);
        kelq_ovSetUpdateBase(fake.updateUrl());
        return changed;
    }

    std::vector<std::string> startArgs() const { return {"-o", box.program(), "-O", D}; }
    // The spool directory for company 4711, padded to six digits as in the uploads' "004711", and
    // the period 01-03/2015 typed into the company form.
    std::string period() const { return D + "/spool/004711/20150103"; }

    // Reads info.xml with the company key, so it works only after step 1 has set `key`. A failed
    // read is reported and gives null. The stack is cleared either way, so later `st.text()`
    // output shows only new errors.
    std::unique_ptr<ov_xml_info> info()
    {
        auto i = ov_xml_info_read(period() + "/info.xml", key.c_str(), st.st);
        EXPECT_TRUE(i) << st.text();
        kel_err_clear(st.st);
        return i;
    }

    size_t requestsOf(const std::string &type) const
    {
        size_t n = 0;
        for (const auto &r : fake.requests())
            if (r.type() == type)
                ++n;
        return n;
    }

    // The company form of the first start: 4711 "Muster GmbH", SKR03, the
    // return address, and the period 01-03/2015.
    void answerCompanyForm()
    {
        // The period dialog is queued inside the company form's answer, before its OK is clicked,
        // because that click opens the period dialog modally and a later queue would be too late.
        script.next([this](QDialog &d) {
            EXPECT_EQ(d.windowTitle().toStdString(), "k.e.l. Ovanta - Firma NEU");
            typeInto(d, "FKN", "4711");
            typeInto(d, "NAME", "Muster GmbH");
            typeInto(d, "EMAIL", "fibu@example.org");
            typeInto(d, "FA_NR", "2115");
            typeInto(d, "FA_STNR", "15 123 45678");
            auto *kplan = ov_test::child<kelQComboBox>(d, "KPLAN");
            ASSERT_NE(kplan, nullptr);
            const int skr03 = kplan->findText("SKR03");
            ASSERT_GE(skr03, 0);
            kplan->setCurrentIndex(skr03);
            // setCurrentIndex does not emit `activated`, which a user's choice does; the cast
            // picks QComboBox's signal.
            emit static_cast<QComboBox *>(kplan)->activated(skr03);
            ov_test::chooseEntry(d, "GJ", "01-12");
            script.next([](QDialog &z) {
                EXPECT_EQ(z.windowTitle().toStdString(), "k.e.l. Ovanta - Buchungszeitraum");
                typeInto(z, "von", "01");
                typeInto(z, "bis", "03");
                typeInto(z, "jahr", "2015");
                clickButton(z, "OK");
            });
            clickButton(d, "OK");
        });
    }

    // The action for the lists browser, once it shows; the transfer's
    // progress dialogs before it are left to run.
    void onBrowser(std::function<void(kelqOVListen *)> action)
    {
        // Counts the browser as one queued answer, so `script.allRan()` stays false until it has
        // shown.
        ++script.queued;
        armBrowser(std::move(action));
    }
    // Re-arms itself for every modal dialog that is not the lists browser, such as the transfer's
    // progress dialogs, so those run untouched. Only the browser counts as ran. It is rejected
    // afterwards if the action left it open, which ends its modal loop.
    void armBrowser(std::function<void(kelqOVListen *)> action)
    {
        kelq_test::onNextModal([this, action](QDialog &d) {
            auto *b = qobject_cast<kelqOVListen *>(&d);
            if (!b) {
                armBrowser(action);
                return;
            }
            ++script.ran;
            action(b);
            if (b->isVisible())
                b->reject();
        });
    }

    // Keys to the focus widget of the active window, as the user types them.
    static void keys(const QString &text) { ov_test::JournalFixture::keys(text); }
    static void press(Qt::Key k) { ov_test::JournalFixture::press(k); }

    // Chooses a journal in the journal window as the user does.
    void chooseJournal(kelqOVBuchungen &j, const QString &text)
    {
        // Chooses the journal as a user does: it sets the index and then emits `activated`, which
        // setCurrentIndex alone does not emit.
        const int at = j.journalBox()->findText(text);
        ASSERT_GE(at, 0) << text.toStdString();
        j.journalBox()->setCurrentIndex(at);
        emit j.journalBox()->QComboBox::activated(at);
    }

    // The period's bookings typed into the journal window: the customer's
    // payment to the bank (the customer made on the spot, its counter-booking
    // made by the journal) and the customer's invoice in "Kunden" with its
    // counter-booking through the dialog; then "Beenden".
    void bookInTheJournal(ProgramRun &run)
    {
        // qWait(0) and processEvents let the journal window show and become active before keys are
        // sent to the focus widget.
        ov_test::choose(*run, I::Buchungen);
        QPointer<kelqOVBuchungen> j = qobject_cast<kelqOVBuchungen *>(run->journal());
        ASSERT_TRUE(j);
        QTest::qWait(0);
        QCoreApplication::processEvents();
        ASSERT_TRUE(kelq_test::showActive(*j));
        const size_t before = boxes.count();

        chooseJournal(*j, QStringLiteral("01200/Bank"));
        j->entryField(OVJ_TAG)->setFocus();
        {
            // The first button answers the "Konto nicht vorhanden" question, which leads to the
            // account form answered below with a description.
            boxes.answers = {KELQ_ASK_B1};
            ov_test::FormAnswers<kelqOVKontenForm> form([](kelqOVKontenForm &f) {
                EXPECT_EQ(f.windowTitle(), "k.e.l. Ovanta - Konto Neu");
                f.descField()->setText("Kunde A");
                f.checkValues();
                return f.result();
            });
            // Day, month and year, two skipped fields, the amount 11900 (the Gegenbuchung dialog
            // later shows this as 119.00), and then 4 and 0001 for account 40001. That account is
            // missing from the chart, which raises the question.
            keys("05");
            keys("03");
            keys("2015");
            press(Qt::Key_Return);
            press(Qt::Key_Return);
            keys("11900");
            press(Qt::Key_Return);
            keys("4");
            keys("0001");
            EXPECT_EQ(form.runs, 1);
            EXPECT_EQ(boxes.textsSince(before),
                      std::vector<std::string>{"Konto nicht vorhanden!\nNeues Konto anlegen?"});
        }
        // The new account form took the focus, so it is brought back into the journal; the cursor
        // must then be on the tax key field.
        ov_test::clickBackInto(*j);
        EXPECT_EQ(j->fieldIndex(QApplication::focusWidget()), OVJ_STKZ);
        // The last Return after the text stores the booking; the journal adds its counter-booking,
        // so the document holds two.
        press(Qt::Key_Return);
        keys("RE1");
        press(Qt::Key_Return);
        keys("Zahlung RE 1");
        press(Qt::Key_Return);
        ASSERT_TRUE(j->document());
        EXPECT_EQ(j->document()->BUCHUNGEN_LIST.size(), 2u);

        // Account 40001 with 11900, then 0 and 8400, shown as 08400. The dialog is expected to
        // offer 119.00 on 08400 against 40001, and saving it brings the document to four bookings.
        chooseJournal(*j, QStringLiteral("Kunden"));
        j->entryField(OVJ_TAG)->setFocus();
        keys("05");
        keys("03");
        keys("2015");
        keys("4");
        keys("0001");
        keys("11900");
        press(Qt::Key_Return);
        keys("0");
        keys("8400");
        press(Qt::Key_Return);
        keys("RE1");
        press(Qt::Key_Return);
        keys("RE 1");
        {
            ov_test::FormAnswers<kelqOVGegenbuchung> gegen([&](kelqOVGegenbuchung &d) {
                EXPECT_EQ(d.kontoField()->fieldVal(), "08400");
                EXPECT_EQ(d.habenField()->fieldVal(), "119.00");
                EXPECT_EQ(d.gkontoField()->fieldVal(), "40001");
                d.saveButton()->click();
                d.hide();
                return d.result();
            });
            kelq_test::clickButton(*j, QStringLiteral("Gegenbuchung"));
            EXPECT_EQ(gegen.runs, 1);
        }
        EXPECT_EQ(j->document()->BUCHUNGEN_LIST.size(), 4u);
        // Only the one question from the bank booking has been shown.
        EXPECT_EQ(boxes.textsSince(before).size(), 1u) << boxes.all();

        // The spy is made before the action is triggered so the `closed` signal cannot be missed.
        // The second wait makes sure the main window has let go of the journal before the caller
        // reads the file.
        QSignalSpy closed(j.data(), &kelQDialog::closed);
        QAction *end = ov_test::journalMenuAction(*j, "Beenden");
        ASSERT_TRUE(end);
        end->trigger();
        EXPECT_TRUE(QTest::qWaitFor([&] { return closed.size() == 1; }, 5000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return run->journal() == nullptr; }, 5000));
    }
};

TEST_F(ExchangeRun, TheEvaluationExchangeFromCompanyToReopenedPeriod)
{
    // RealParts registers the program's real parts for this scope. StderrCapture collects standard
    // error, so the end of the test can check that the company key never appears there.
    ov_test::RealParts real;
    ov_test::StderrCapture err(box.root() + "/stderr.txt");

    // ---- 1. company 4711 through the company form; the data centre learns its key ----
    {
        SCOPED_TRACE("company");
        // Queued before the start because the first start opens the company form during start-up.
        answerCompanyForm();
        ProgramRun run(startArgs());
        QSignalSpy checked(run.w.data(), &kelqOV::docsChecked);
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(script.allRan());
        // The start-up's document check ends before the program does.
        EXPECT_TRUE(QTest::qWaitFor([&] { return checked.size() >= 1; }, 10000));
        kel_err_clear(st.st);
        int wrong = 0;
        // The user file yields KEYRING_KEY, which decrypts the keyring. Its one company entry
        // holds the 32-character DATA_KEY that every later read of the program's files uses.
        auto u = ov_xml_user_read(D + "/etc/user/ov.xml", "xj", &wrong, st.st);
        ASSERT_TRUE(u && u->KEYRING_KEY) << st.text();
        auto ring = ov_xml_keyring_read(D + "/etc/user/keyring.xml", u->KEYRING_KEY->c_str(), st.st);
        ASSERT_TRUE(ring && ring->FIRMA_LIST.size() == 1u) << st.text();
        key = ring->FIRMA_LIST[0]->DATA_KEY.value_or("");
        ASSERT_EQ(key.size(), 32u);
        // From here on the fake data centre holds the company's key, so it can read the upload of
        // step 3.
        fake.setCompanyKey(4711, key);
        ov_test::choose(*run, I::Beenden);
        ASSERT_TRUE(run.ended());
    }

    // A fresh start with the company in place. The spy waits for the start-up document check so
    // its requests are done before the journal opens.
    ProgramRun run(startArgs());
    QSignalSpy checked(run.w.data(), &kelqOV::docsChecked);
    ASSERT_TRUE(run.started());
    EXPECT_TRUE(QTest::qWaitFor([&] { return checked.size() >= 1; }, 10000));

    // ---- 2. the period's bookings, typed into the journal window ----
    {
        SCOPED_TRACE("journal");
        bookInTheJournal(run);
        auto doc = ov_xml_buchungen_read(period() + "/buchungen.xml", key.c_str(), st.st);
        ASSERT_TRUE(doc) << st.text();
        EXPECT_EQ(doc->BUCHUNGEN_LIST.size(), 4u);
        EXPECT_EQ(doc->SOLL_TOTAL, doc->HABEN_TOTAL);
    }
    // The closed journal gives back the menus as they were when it opened,
    // before the period had bookings; the tool button counts them again.
    QAction *auswerten = run->toolAction(kelqOVTool::Auswerten);
    ASSERT_TRUE(auswerten && auswerten->isEnabled()) << boxes.all();

    // ---- 3. the final run by direct upload ----
    {
        SCOPED_TRACE("run");
        // The run dialog's email is prefilled from the company form. runAccepted takes the place
        // of the dialog's accept, and two messages follow: the success message and a notice that
        // the user will be informed.
        script.next([](QDialog &d) {
            auto *r = qobject_cast<kelqOVRun *>(&d);
            ASSERT_NE(r, nullptr);
            r->kindBox()->setCurrentIndex(r->kindBox()->findText("Endgültige Auswertung"));
            r->wayBox()->setCurrentIndex(r->wayBox()->findText("Direktübertragung"));
            EXPECT_EQ(r->emailField()->text().toStdString(), "fibu@example.org");
            r->messageField()->setText(QStringLiteral("Bitte bis Freitag"));
            r->runAccepted();
        });
        const size_t mark = boxes.count();
        auswerten->trigger();
        ASSERT_TRUE(script.allRan());
        const std::vector<std::string> said = boxes.textsSince(mark);
        ASSERT_EQ(said.size(), 2u) << boxes.all();
        EXPECT_EQ(said[0], "Datenübertragung erfolgreich abgeschlossen!");
        EXPECT_NE(said[1].find("werden Sie informiert"), std::string::npos) << said[1];
        auto i = info();
        ASSERT_TRUE(i);
        EXPECT_EQ(i->IS_FINAL, "1");

        // Exactly one upload of type abr_raw for 004711 reached the fake. It is written to disk
        // because the pack reader takes a path, and then decrypted with the company key to check
        // the message, the USERDATA fields (company;year;from;to;way) and the four bookings.
        const auto uploads = fake.uploads();
        ASSERT_EQ(uploads.size(), 1u);
        EXPECT_EQ(uploads[0].type, "abr_raw");
        EXPECT_EQ(uploads[0].fkn, "004711");
        size_t withFkn = 0;
        for (const auto &r : fake.requests())
            if (r.type() == "abr_raw" && r.queryValue("fkn") == "004711")
                ++withFkn;
        EXPECT_EQ(withFkn, 1u);
        E2eSandbox::write(box.root() + "/upload.ov2", uploads[0].pack);
        auto pack = ov_xml_pack_read(box.root() + "/upload.ov2", key.c_str(), st.st);
        ASSERT_TRUE(pack) << st.text();
        EXPECT_EQ(pack->INFO->KEL_MSG, "Bitte bis Freitag");
        EXPECT_EQ(pack->KEL_XML2_MAIN->USERDATA, "004711;2015;01;03;Direktübertragung");
        EXPECT_EQ(pack->BUCHUNGEN_LIST.size(), 4u);
        ASSERT_EQ(fake.queue(4711).size(), 1u);
    }
    // Taken now because the queue entry is gone once the download's cleanup has run, and the
    // archived info.md5 and the cleanup request must both carry this value.
    const std::string zipMd5 = fake.queue(4711).at(0).zipMd5;

    // ---- 4. after the interval the check finds the lists; "&Ja" downloads ----
    // ---- 5. the browser opens on them: open one, export both ----
    std::string opened;
    {
        SCOPED_TRACE("download and browser");
        // Set before the browser opens so the export's save dialog, answered by the hook, writes
        // here.
        exportTarget = box.root() + "/export.pdf";
        onBrowser([&](kelqOVListen *b) {
            EXPECT_EQ(current(b->firmaList()), "004711");
            EXPECT_EQ(current(b->zrList()), "01-03/2015");
            EXPECT_EQ(b->seqList()->topLevelItemCount(), 1);
            EXPECT_NE(current(b->seqList()), "<none>");
            EXPECT_EQ(texts(b->docList()),
                      (std::vector<std::string>{"Gewinn- und Verlustrechnung", "Summen- und Saldenliste"}));
            // Opening the first document goes through the shell hook. Its contents are read at
            // once, inside the browser action, and the checks after the browser closes use this
            // copy.
            b->docList()->setCurrentItem(b->docList()->topLevelItem(0));
            b->openButton()->click();
            if (!shown.empty())
                opened = E2eSandbox::read(shown.back());
            // With every document checked, the export writes one PDF of all of them to
            // exportTarget, with no shell open.
            for (int r = 0; r < b->docList()->topLevelItemCount(); ++r)
                b->docList()->topLevelItem(r)->setCheckState(0, Qt::Checked);
            b->exportButton()->click();
            b->closeButton()->click();
        });
        const size_t mark = boxes.count();
        ASSERT_TRUE(script.allRan());
        const std::vector<std::string> said = boxes.textsSince(mark);
        ASSERT_EQ(said.size(), 2u) << boxes.all();
        // `rfind(prefix, 0) == 0` tests that the first message starts with the download notice.
        EXPECT_EQ(said[0].rfind("Ihre Auswertungen stehen auf unserem Server zum Download bereit.", 0), 0u);
        EXPECT_EQ(said[1], "<qt><p>Folgende Auswertungen wurden heruntergeladen:<br>\n1. FKN: 004711; "
                           "Zeitraum: 01-03/2015 - abgelegt: Gewinn- und Verlustrechnung, Summen- und "
                           "Saldenliste<br>\n</p></qt>");

        // The lists are filed under archiv/company/period/0001 as encrypted .pdf.ov2 files.
        // info.md5 holds the zip's MD5 and then 1.
        const std::string imp = D + "/archiv/004711/20150103/0001";
        EXPECT_TRUE(fs::exists(imp + "/XGUV0112.pdf.ov2"));
        EXPECT_TRUE(fs::exists(imp + "/XSLD0112.pdf.ov2"));
        EXPECT_EQ(E2eSandbox::read(imp + "/info.md5"), zipMd5 + "\n1\n");
        // Exactly one cleanup request, naming the company and the same zip MD5, tells the fake the
        // download is done.
        size_t cleanups = 0;
        for (const auto &r : fake.requests())
            if (r.type() == "cleanup") {
                ++cleanups;
                EXPECT_EQ(r.queryValue("fkn"), "004711");
                EXPECT_EQ(r.queryValue("md5"), zipMd5);
            }
        EXPECT_EQ(cleanups, 1u);

        // Only the one document opened went to the desktop, so the export did not open anything.
        ASSERT_EQ(shown.size(), 1u);
        const std::string copy = box.root() + "/opened.pdf";
        E2eSandbox::write(copy, opened);
        EXPECT_TRUE(qpdfClean(copy));
        EXPECT_EQ(opened.rfind("%PDF", 0), 0u);
        EXPECT_TRUE(qpdfClean(exportTarget));
        // The export holds both documents, and each is as long as the fake's fixture PDF.
        EXPECT_EQ(pages(exportTarget), 2 * pages(ov_test::fakeFixturePdfPath()));
    }

    // ---- 6. nothing more to fetch ----
    {
        SCOPED_TRACE("quiet afterwards");
        // Over 1000 ms the recheck timer fires at least twice. No new requests, an empty queue and
        // no .zip left under tmp show that nothing is left to fetch.
        const size_t before = fake.requestCount();
        QTest::qWait(2 * kIntervalMs + kIntervalMs / 2);
        EXPECT_EQ(fake.requestCount(), before);
        EXPECT_TRUE(fake.queue(4711).empty());
        for (const auto &e : fs::recursive_directory_iterator(D + "/tmp"))
            EXPECT_NE(e.path().extension(), ".zip") << e.path();
    }

    // ---- 7. the period reopened; the program updated ----
    {
        SCOPED_TRACE("reopen");
        // Reopening removes IS_FINAL from info.xml and logs "reopen" as the last action.
        ov_test::choose(*run, I::ZROeffnen);
        auto i = info();
        ASSERT_TRUE(i);
        EXPECT_FALSE(i->IS_FINAL);
        ASSERT_FALSE(i->LOG_LIST.empty());
        EXPECT_EQ(i->LOG_LIST.back()->ACTION, "reopen");
    }
    const std::string chart = D + "/etc/Konten_SK03.xml";
    const std::string oldChart = E2eSandbox::read(chart);
    const std::string newChart = publishChart(oldChart);
    {
        SCOPED_TRACE("update");
        // The update dialog searches as soon as it opens. The answer waits up to 30 s for that
        // search, starts the install with on_complete, waits again and accepts.
        ov_test::FormAnswers<kelqOVUpdate> update([](kelqOVUpdate &u) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !u.busy(); }, 30000));
            EXPECT_EQ(u.status(), kelqOVUpdate::StatusUpdatesFound) << u.resultLabel()->text().toStdString();
            u.on_complete();
            EXPECT_TRUE(QTest::qWaitFor([&] { return !u.busy(); }, 30000));
            EXPECT_EQ(u.resultLabel()->text().toStdString(), "Die Aktualisierung wurde erfolgreich durchgeführt.");
            return int(QDialog::Accepted);
        });
        ov_test::choose(*run, I::Update);
        EXPECT_EQ(update.runs, 1) << boxes.all();
        // The new chart is installed, and .dlbk holds the old one until the next start settles the
        // install.
        EXPECT_TRUE(E2eSandbox::read(chart) == newChart);
        EXPECT_TRUE(E2eSandbox::read(chart + ".dlbk") == oldChart);
    }
    ov_test::choose(*run, I::Beenden);
    ASSERT_TRUE(run.ended());
    EXPECT_EQ(run.code, 0);
    {
        SCOPED_TRACE("next start");
        // As the program's start does before its window: the install's
        // record is settled there, once.
        ov_cleanUpKilledRuns(box.program(), D)();
        // The next start removes .dlbk and .dlgz and keeps the new chart.
        ProgramRun next(startArgs());
        QSignalSpy again(next.w.data(), &kelqOV::docsChecked);
        ASSERT_TRUE(next.started());
        EXPECT_TRUE(QTest::qWaitFor([&] { return again.size() >= 1; }, 10000));
        EXPECT_FALSE(fs::exists(chart + ".dlbk"));
        EXPECT_FALSE(fs::exists(chart + ".dlgz"));
        EXPECT_TRUE(E2eSandbox::read(chart) == newChart);
        ov_test::choose(*next, I::Beenden);
        ASSERT_TRUE(next.ended());
    }

    const std::string errText = err.text();
    // Standard error of the whole run must not contain the key.
    EXPECT_EQ(errText.find(key), std::string::npos) << "the company key reached standard error";
}

} // namespace
