// A missing account created from the journal's entry line: the question,
// the account form preset with the typed number, the chart written before
// the lookup object is reloaded, and every way in which it is not.
#include "ov_journal_fixture.h"

#include "app/kelq_ov_forms_testutil.h"
#include "datafiles/ov_kostenstellen.h"
#include "masterdata/kelq_ov_konten.h"
#include "masterdata/kelq_ov_konten_adresse_form.h"
#include "masterdata/kelq_ov_konten_form.h"
#include "support/io_fault.h"
#include "ui/kelq_application.h"
#include "ui/kelq_ask_dialog.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_push_button.h"
#include "ui/kelq_box_guard.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

#include <deque>

namespace {

using ov_test::JournalFixture;

using FormAnswer = ov_test::FormAnswers<kelqOVKontenForm>;

// Form callback that returns 0 without touching the form; each test that passes it checks
// afterwards that form.runs stayed 0, so the form never opened.
int cancel(kelqOVKontenForm &)
{
    return 0;
}

// The fixture adds cost centres and empty chart templates to the period, reads konten.xml back
// from disk, and counts the accounts the main window's lookup object holds, so each test can
// compare the file with what is loaded.
struct JournalKontoNew : JournalFixture {
    // The period with its cost centres, which the account form reads.
    void buildWithCentres()
    {
        build();
        // The cost-centre file is written with the period key, as the chart is, so the account
        // form can read it from the period directory.
        auto c = ov_xml_kostenstellen_new();
        ASSERT_EQ(ov_xml_kostenstellen_write(c.get(), dir + "/" + OV_KOSTENSTELLEN_FILE, key.c_str(), stack.st), 0)
            << stack.text();
        // The form looks the number up in the company's chart template.
        auto empty = ov_xml_konten_new();
        // Each template file under etc/ gets an empty chart written without a key, so the form
        // finds a readable file for every template.
        for (const ov_konten_template &t : ov_konten_templates)
            ASSERT_EQ(ov_xml_konten_write(empty.get(), data.path(std::string("etc/") + t.file), nullptr, stack.st), 0)
                << stack.text();
    }
    std::string kontenFile() const { return dir + "/konten.xml"; }
    std::unique_ptr<ov_xml_konten> readChart()
    {
        // A missing or unreadable file gives null, which callers assert on; the error stack is
        // cleared so a failed read leaves no messages for later checks.
        auto k = ov_xml_konten_read(kontenFile(), key.c_str(), stack.st);
        kel_err_clear(stack.st);
        return k;
    }
    size_t loadedAccounts() const
    {
        const kelqOVKonten *k = (*window)->konten();
        // Returns 0 both when the window holds no lookup object and when that object holds no
        // chart, as after a reload without konten.xml.
        return k && k->konten() ? k->konten()->KONTEN_LIST.size() : 0;
    }
    // Types an account into the Konto (side 0) or GKonto pair over what the
    // pair holds; the full number field runs the check.
    void typeAccount(int side, const QString &digit, const QString &number)
    {
        journal->entryField(side == 0 ? OVJ_KONTO_VZ : OVJ_GKONTO_VZ)->setFocus();
        // Selecting the pair first makes the digit replace what the field held instead of being
        // inserted beside it.
        journal->lineField(side == 0 ? OVJ_KONTO_VZ : OVJ_GKONTO_VZ)->selectAll();
        keys(digit);
        // The number goes in after the digit; its last key completes the field, and that is when
        // the check runs.
        keys(number);
    }
};

// The dialog's text has no trailing newline; seenTexts adds one per shown box, so two questions
// compare equal to question twice.
const char question[] = "Konto nicht vorhanden!\nNeues Konto anlegen?\n";

TEST_F(JournalKontoNew, NeinLetsTheLinePassAndIsNotAskedAgainBeforeASave)
{
    buildWithCentres();
    ASSERT_TRUE(open());
    FormAnswer form(cancel);
    typeBooking("16", "100", "0002", "Neu", false);
    // No answer is queued, so the question is answered Nein and the form never runs.
    EXPECT_EQ(seenTexts(), question);
    EXPECT_EQ(focusIndex(), OVJ_TEXT);
    press(Qt::Key_Return);
    EXPECT_EQ(seenTexts(), question) << "no second question for the row";
    auto doc = readBookings();
    ASSERT_TRUE(doc);
    // The booking is stored on 40002 although the chart holds no such account.
    EXPECT_EQ(doc->BUCHUNGEN_LIST[0]->KONTO, "40002");
    // After the save the next row asks again.
    typeAccount(1, "4", "0002");
    // After the save a second row typing the same missing number gets the question again, so the
    // "already asked" state lasts only until the row is saved.
    EXPECT_EQ(seenTexts(), std::string(question) + question);
    EXPECT_EQ(form.runs, 0);
}

TEST_F(JournalKontoNew, JaCreatesTheAccountFromTheFormAndWritesTheChart)
{
    buildWithCentres();
    ASSERT_TRUE(open());
    // The fixture's chart holds three accounts; after Ja the file and the lookup object must both
    // hold four.
    ASSERT_EQ(loadedAccounts(), 3u);
    dialogs->answers = {KELQ_ASK_B1};
    FormAnswer form([](kelqOVKontenForm &f) {
        EXPECT_EQ(f.windowTitle(), "k.e.l. Ovanta - Konto Neu");
        // The form is preset from the line: digit 4 selects the customer type and the four-digit
        // number is copied over.
        EXPECT_EQ(f.typeBox()->currentText(), "Kunde");
        EXPECT_EQ(f.digitField()->fieldVal(), "4");
        EXPECT_EQ(f.numberField()->fieldVal(), "0002");
        f.descField()->setText("Kunde B");
        // Choosing property row 1 opens the address sub-form; without it the written account would
        // have no ADR.
        f.onChangeLbx(f.propertyRow(1));
        kelqOVKontenAdresseForm *a = f.adresseForm();
        a->field(kelqOVKontenAdresseForm::Name)->setText("Hans B");
        a->field(kelqOVKontenAdresseForm::Ort)->setText("Dorf");
        a->field(kelqOVKontenAdresseForm::Bic)->setText("BICBICBI");
        a->field(kelqOVKontenAdresseForm::Iban)->setText("DE001");
        f.checkValues();
        return f.result();
    });
    journal->entryField(OVJ_SOLL)->setFocus();
    keys("100");
    typeAccount(1, "4", "0002");
    EXPECT_EQ(form.runs, 1);
    EXPECT_EQ(seenTexts(), question);
    // After the form is accepted, focus moves to STKZ, the field after the account.
    EXPECT_EQ(focusIndex(), OVJ_STKZ);
    auto chart = readChart();
    ASSERT_TRUE(chart);
    ASSERT_EQ(chart->KONTEN_LIST.size(), 4u);
    // The new account is appended last, and the Bank account stays first.
    const ov_xml_konto &k = *chart->KONTEN_LIST.back();
    EXPECT_EQ(k.TYPE, "Kunde");
    EXPECT_EQ(k.KONTO, "0002");
    // KONTO_NZ "00", ATTR "1" and AB "0.00" are never typed in the form callback above; these are
    // the values a new account gets.
    EXPECT_EQ(k.KONTO_NZ, "00");
    EXPECT_EQ(k.DESC, "Kunde B");
    EXPECT_EQ(k.ATTR, "1");
    EXPECT_EQ(k.AB, "0.00");
    ASSERT_TRUE(k.ADR);
    EXPECT_EQ(k.ADR->NAME, "Hans B");
    EXPECT_EQ(k.BIC, "BICBICBI");
    EXPECT_EQ(k.IBAN, "DE001");
    EXPECT_EQ(chart->KONTEN_LIST[0]->DESC, "Bank");
    // The lookup object holds it, and the chooser lists the new journal.
    EXPECT_EQ(loadedAccounts(), 4u);
    const std::vector<std::string> entries = chooserEntries();
    // The chooser entry joins digit and number, then the description: 4 + 0002 + "/Kunde B".
    EXPECT_NE(std::find(entries.begin(), entries.end(), "40002/Kunde B"), entries.end());
}

TEST_F(JournalKontoNew, TheTypeFollowsTheDigitAndKorrekturenIsNotAsked)
{
    // The added general-ledger 1000 brings the chart to 3 + 1 = 4 accounts, which is the count
    // checked after the cancel.
    chart.push_back({"Sachkonto", "1000", "Kasse", "", ""});
    buildWithCentres();
    ASSERT_TRUE(open());
    std::vector<std::string> types;
    FormAnswer form([&](kelqOVKontenForm &f) {
        types.push_back(f.typeBox()->currentText().toStdString() + " " + f.digitField()->fieldVal().toStdString() +
                        f.numberField()->fieldVal().toStdString());
        return 0;
    });
    // A customer 1000 is missing although the general-ledger 1000 exists.
    dialogs->answers = {KELQ_ASK_B1};
    typeAccount(1, "4", "1000");
    // Only the digit separates 41000 from the existing 01000, so the question comes up and the
    // preset type is Kunde.
    EXPECT_EQ(types, std::vector<std::string>{"Kunde 41000"});
    // Cancelled: nothing written, the focus back on the number, which the
    // next keys type over.
    EXPECT_EQ(focusIndex(), OVJ_GKONTO);
    EXPECT_EQ(journal->lineField(OVJ_GKONTO)->selectedText(), "1000");
    EXPECT_EQ(readChart()->KONTEN_LIST.size(), 4u);
    // Existing accounts pass without a question.
    dialogs->seen.clear();
    // The selected 1000 is typed over, giving 0001.
    keys("0001");
    EXPECT_EQ(journal->lineField(OVJ_GKONTO)->fieldVal(), "0001");
    // 01000 exists, so neither this entry nor 0001 above raises the question.
    typeAccount(1, "0", "1000");
    EXPECT_EQ(journal->lineField(OVJ_GKONTO_VZ)->fieldVal(), "0");
    EXPECT_EQ(journal->lineField(OVJ_GKONTO)->fieldVal(), "1000");
    EXPECT_EQ(seenTexts(), "");
    // 8400 in "Umbuchungen" is a general-ledger account.
    choose("Umbuchungen");
    dialogs->answers = {KELQ_ASK_B1};
    // On the Konto side of Umbuchungen, 08400 is missing and the form is preset as Sachkonto;
    // exactly two form runs in total.
    typeAccount(0, "0", "8400");
    EXPECT_EQ(types, (std::vector<std::string>{"Kunde 41000", "Sachkonto 08400"}));
    EXPECT_EQ(types.size(), 2u);
}

TEST_F(JournalKontoNew, KorrekturenAsksNothing)
{
    // A final period, whose "Korrekturen" takes Konto only.
    final = true;
    buildWithCentres();
    std::vector<std::unique_ptr<ov_xml_buchung>> list;
    list.push_back(ov_test::booking("Korrekturen", 1, "15.05.2015", "01200", "H", "10.00", "40001"));
    list.push_back(ov_test::booking("Umbuchungen", 2, "15.05.2015", " DIV.", "H", "20.00", "40001"));
    writeBookings(std::move(list));
    ASSERT_TRUE(open());
    choose("Korrekturen");
    FormAnswer form(cancel);
    // Selects the first stored booking, so the edit is to an existing row rather than a new line.
    journal->list()->selectItem(journal->list()->topLevelItem(0));
    journal->entryField(OVJ_KONTO)->setFocus();
    journal->lineField(OVJ_KONTO)->selectAll();
    // 8400 is missing from the chart (the Umbuchungen case asks for it), yet in Korrekturen it is
    // accepted without the question.
    keys("8400");
    EXPECT_EQ(seenTexts(), "");
    EXPECT_EQ(form.runs, 0);
    // The list's Konto field is stored as the booking's GKONTO, with the digit 0 in front.
    EXPECT_EQ(readBookings()->BUCHUNGEN_LIST[0]->GKONTO, "08400");
}

TEST_F(JournalKontoNew, AnExistingNumberInTheFormIsRefusedAndNothingAppended)
{
    buildWithCentres();
    ASSERT_TRUE(open());
    // The file's bytes are kept so the refusal can be shown to leave the chart untouched.
    const std::string before = ov_test::fileBytes(kontenFile());
    dialogs->answers = {KELQ_ASK_B1};
    FormAnswer form([](kelqOVKontenForm &f) {
        // 0001 is already in the chart, so checkValues must not accept the form.
        f.numberField()->setText("0001");
        f.descField()->setText("Doppelt");
        f.checkValues();
        EXPECT_FALSE(f.result() == 1);
        return 0;
    });
    typeAccount(1, "4", "0002");
    EXPECT_NE(seenTexts().find("Konto existiert bereits"), std::string::npos) << seenTexts();
    EXPECT_EQ(ov_test::fileBytes(kontenFile()), before);
    EXPECT_EQ(loadedAccounts(), 3u);
    // After the refusal, focus returns to the account number on the journal line.
    EXPECT_EQ(focusIndex(), OVJ_GKONTO);
}

TEST_F(JournalKontoNew, AFailedWriteReportsAndLeavesTheLoadedChart)
{
    buildWithCentres();
    ASSERT_TRUE(open());
    const std::string before = ov_test::fileBytes(kontenFile());
    dialogs->answers = {KELQ_ASK_B1};
    FormAnswer form([](kelqOVKontenForm &f) {
        f.descField()->setText("Kunde B");
        f.checkValues();
        return f.result();
    });
    {
        // The rename fault holds only inside this scope, so the chart write fails only while the
        // account is being created.
        ov_test::IoFault fault("rename");
        typeAccount(1, "4", "0002");
    }
    EXPECT_EQ(form.runs, 1);
    // Two boxes were shown: the question, then the report of the failed write.
    ASSERT_EQ(dialogs->seen.size(), 2u) << seenTexts();
    // A disk's failure is no fault of the program's: one sentence with it.
    const ov_test::ToldBox told = ov_test::toldBox(dialogs->seen[1].text);
    EXPECT_NE(told.sentence.find("weil der Datenträger einen Lese- oder Schreibfehler gemeldet hat"), std::string::npos)
        << told.sentence;
    EXPECT_NE(told.details.find("ov_xml_konten_write() fails"), std::string::npos) << told.details;
    EXPECT_EQ(ov_test::fileBytes(kontenFile()), before);
    // Neither the file nor the lookup object gains the account.
    EXPECT_EQ(loadedAccounts(), 3u);
}

TEST_F(JournalKontoNew, AFormThatCannotBeBuiltIsReportedAndTheAccountStaysMissing)
{
    buildWithCentres();
    ASSERT_TRUE(open());
    {
        // A template the form reads is replaced with text that is not XML, so building the form
        // fails before the callback can run.
        std::ofstream out(data.path("etc/steuer.xml"), std::ios::trunc);
        out << "kein xml";
    }
    dialogs->answers = {KELQ_ASK_B1};
    FormAnswer form(cancel);
    typeAccount(1, "4", "0002");
    EXPECT_EQ(form.runs, 0);
    ASSERT_EQ(dialogs->seen.size(), 2u) << seenTexts();
    // The failure is reported on the second box's stack, after the question.
    EXPECT_NE(dialogs->seen[1].stack.find("new kelqOVKontenForm() fails"), std::string::npos)
        << dialogs->seen[1].stack;
}

TEST_F(JournalKontoNew, WithoutAChartTheFirstAccountCreatesIt)
{
    buildWithCentres();
    ASSERT_TRUE(open());
    // The period's chart is gone and the main window holds none.
    std::filesystem::remove(kontenFile());
    (*window)->reloadKonten();
    ASSERT_EQ(loadedAccounts(), 0u);
    // The failed reload's messages are not this test's.
    kel_err_clear(kelqApp->errorStack());
    dialogs->seen.clear();
    dialogs->answers = {KELQ_ASK_B1};
    FormAnswer form([](kelqOVKontenForm &f) {
        f.descField()->setText("Kunde B");
        f.checkValues();
        return f.result();
    });
    typeAccount(1, "4", "0002");
    EXPECT_EQ(form.runs, 1);
    auto chart = readChart();
    ASSERT_TRUE(chart) << "konten.xml created";
    // The created file holds only the new account.
    ASSERT_EQ(chart->KONTEN_LIST.size(), 1u);
    EXPECT_EQ(chart->KONTEN_LIST[0]->KONTO, "0002");
    EXPECT_EQ(loadedAccounts(), 1u);
}

// Every journal that takes new bookings, each side of the line, each type
// of account: typed as a bookkeeper types it, the missing account is asked
// for as soon as its number is whole; "Nein" books it as typed, "Ja" books
// it on the account the form made.
TEST_F(JournalKontoNew, AMissingAccountIsAskedForWhereItIsTypedInEveryJournal)
{
    buildWithCentres();
    ASSERT_TRUE(open());
    struct Kind {
        QString digit;
        const char *type;
    };
    const Kind kinds[] = {{"0", "Sachkonto"}, {"4", "Kunde"}, {"6", "Lieferant"}};
    // The Bank journal names its own account and has only the GKonto side to type; the other three
    // journals take both sides.
    const char *journals[] = {"01200/Bank", "Kunden", "Lieferanten", "Umbuchungen"};
    int next = 100;
    size_t asked = 0;
    for (const char *name : journals) {
        choose(name);
        const bool accountJournal = name[0] == '0';
        // Side 0 is Konto and side 1 is GKonto; the Bank journal starts at 1.
        for (int side = accountJournal ? 1 : 0; side < 2; ++side) {
            for (const Kind &kind : kinds) {
                for (const bool ja : {false, true}) {
                    // Each case takes a fresh number starting at 0101: 1×3×2 + 3×2×3×2 = 42 cases,
                    // ending at 0142, so no case meets an account an earlier Ja created.
                    const QString number = QString::asprintf("%04d", ++next);
                    const std::string full = kind.digit.toStdString() + number.toStdString();
                    SCOPED_TRACE(std::string(name) + (side == 0 ? " Konto " : " GKonto ") + full +
                                 (ja ? " Ja" : " Nein"));
                    // B1 answers Ja and B2 answers Nein.
                    dialogs->answers = {ja ? KELQ_ASK_B1 : KELQ_ASK_B2};
                    std::string preset;
                    FormAnswer form([&](kelqOVKontenForm &f) {
                        preset = f.typeBox()->currentText().toStdString() + " " +
                                 f.digitField()->fieldVal().toStdString() + f.numberField()->fieldVal().toStdString();
                        f.descField()->setText("Neu " + QString::fromStdString(full));
                        f.checkValues();
                        return f.result();
                    });
                    journal->entryField(OVJ_TAG)->setFocus();
                    keys("16");
                    keys("05");
                    keys("2015");
                    // The other side names an account the chart holds.
                    if (side == 0) {
                        typeAccount(0, kind.digit, number);
                    } else if (!accountJournal) {
                        // When GKonto is tested outside the Bank journal, Konto holds the existing
                        // 08800.
                        typeAccount(0, "0", "8800");
                    }
                    if (side == 1) {
                        journal->entryField(OVJ_SOLL)->setFocus();
                        keys("500");
                        typeAccount(1, kind.digit, number);
                    }
                    // The question must already be up once the number is complete, before any
                    // other field is typed.
                    ASSERT_EQ(dialogs->seen.size(), asked + 1) << "asked when the number is whole\n" << seenTexts();
                    EXPECT_EQ(dialogs->seen.back().text + "\n", question);
                    asked = dialogs->seen.size();
                    if (side == 0) {
                        journal->entryField(OVJ_SOLL)->setFocus();
                        keys("500");
                        // When Konto is tested, GKonto gets the existing 01200.
                        typeAccount(1, "0", "1200");
                    }
                    journal->textBox()->setFocus();
                    keys("T");
                    press(Qt::Key_Return);
                    // Saving the row raises no further question.
                    EXPECT_EQ(dialogs->seen.size(), asked) << "asked once\n" << seenTexts();
                    asked = dialogs->seen.size();
                    EXPECT_EQ(form.runs, ja ? 1 : 0);
                    if (ja) {
                        EXPECT_EQ(preset, std::string(kind.type) + " " + full);
                    }
                    auto doc = readBookings();
                    ASSERT_TRUE(doc);
                    // The list's Konto is the booking's GKONTO, its GKonto the KONTO.
                    const ov_xml_buchung *stored = nullptr;
                    for (const auto &b : doc->BUCHUNGEN_LIST)
                        if ((side == 0 ? b->GKONTO : b->KONTO) == full && b->TEXT == "T")
                            stored = b.get();
                    EXPECT_TRUE(stored) << "the booking is stored on " << full;
                    auto chart = readChart();
                    ASSERT_TRUE(chart);
                    bool inChart = false;
                    for (const auto &k : chart->KONTEN_LIST)
                        inChart = inChart || (k->TYPE == kind.type && k->KONTO == number.toStdString());
                    EXPECT_EQ(inChart, ja);
                }
            }
        }
    }
}

// A fast typist's keys go on into the next fields while the question comes
// up: those already under way must not answer it, nor reach a field once it
// is answered (where they were meant to go is lost with the question); the
// line holds what was typed before it. The real box runs; the answer comes
// after a pause.
TEST_F(JournalKontoNew, KeysTypedOnBeforeTheQuestionShowedDoNotAnswerIt)
{
    buildWithCentres();
    ASSERT_TRUE(open());
    struct Case {
        const char *what;
        // Each typed-on key is either a character or a Qt::Key code.
        std::vector<int> typedOn; // keys of the run after the account (a char, or a Qt::Key)
        bool ja;                  // the answer given after the pause
    } cases[] = {
        {"Return in U, Beleg and Return typed on, then Return", {Qt::Key_Return, 'R', '4', Qt::Key_Return}, false},
        {"Return in U and Beleg typed on, then Space on Ja", {Qt::Key_Return, 'B', '7'}, true},
        {"Return alone typed on, then Space on Ja", {Qt::Key_Return}, true},
    };
    int next = 200;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString number = QString::asprintf("%04d", ++next);
        FormAnswer form([](kelqOVKontenForm &f) {
            f.descField()->setText("Lieferant");
            f.checkValues();
            return f.result();
        });
        // The run types the supplier digit 6, then the four digits of the number, then the keys
        // typed on.
        std::vector<int> run = {'6'};
        for (QChar d : number)
            run.push_back(d.toLatin1());
        run.insert(run.end(), c.typedOn.begin(), c.typedOn.end());
        kelq_test::QueuedTypist typist;
        typist.keys(run);
        bool openAfterTheRun = false;
        int shown = 0;
        kelqModalHook before;
        // The hook sees every modal dialog; other dialogs go to the hook it replaces, and the real
        // question box is left to run.
        before = kelq_setModalHook([&](kelQDialog &d) -> std::optional<int> {
            auto *ask = qobject_cast<kelqAskDialog *>(&d);
            if (!ask)
                return before ? before(d) : std::nullopt;
            ++shown;
            QPointer<kelqAskDialog> box(ask);
            // The timer is parented to the box so it goes away with the box; the QPointer catches
            // a box already closed.
            auto *answer = new QTimer(ask);
            QObject::connect(answer, &QTimer::timeout, answer, [box, answer, &typist, &openAfterTheRun, &c] {
                // Polls every 10 ms until the box is visible and the whole run has been typed.
                if (!box || !box->isVisible() || !typist.done())
                    return;
                // The typist reads the question well after the run.
                if (!openAfterTheRun) {
                    openAfterTheRun = true;
                    // The first time both hold, it waits a further second, so any late keys from
                    // the run arrive while the box is open.
                    answer->start(1000);
                    return;
                }
                answer->stop();
                // Ja is a click; Nein is given with the Return key.
                kelq_test::GuardedAnswer::answer(*box, c.ja ? kelq_test::Answer::Click : kelq_test::Answer::ReturnKey, 1);
            });
            answer->start(10);
            return std::nullopt;
        });
        journal->entryField(OVJ_TAG)->setFocus();
        keys("16");
        keys("05");
        keys("2015");
        journal->entryField(OVJ_SOLL)->setFocus();
        keys("500");
        journal->entryField(OVJ_GKONTO_VZ)->setFocus();
        typist.start();
        QElapsedTimer clock;
        clock.start();
        // Waits at most 20 s while the run is still typing, the question has not shown, or a modal
        // widget is open.
        while (clock.elapsed() < 20000 && (!typist.done() || shown == 0 || QApplication::activeModalWidget()))
            QTest::qWait(20);
        QTest::qWait(100);
        // Restores the previous hook for the next case and the later tests.
        kelq_setModalHook(std::move(before));
        EXPECT_EQ(shown, 1);
        // If this is false, the box closed before the run was typed out, meaning the typed-on keys
        // answered it.
        EXPECT_TRUE(openAfterTheRun) << "the keys typed on answered the question";
        EXPECT_EQ(form.runs, c.ja ? 1 : 0);
        ov_test::clickBackInto(*journal);
        EXPECT_EQ(journal->lineField(OVJ_STKZ)->fieldVal(), "") << "nothing typed into U";
        EXPECT_EQ(journal->lineField(OVJ_BELEG)->fieldVal(), "") << "the keys typed on were dropped";
        EXPECT_EQ(focusIndex(), OVJ_STKZ) << "where the answer left it: the field after the account";
        journal->textBox()->setFocus();
        keys("T");
        press(Qt::Key_Return);
        auto doc = readBookings();
        ASSERT_TRUE(doc);
        bool booked = false;
        for (const auto &b : doc->BUCHUNGEN_LIST)
            booked = booked || (b->JID == "01200" && b->KONTO == "6" + number.toStdString() && b->TEXT == "T" &&
                                (!b->BELEG || b->BELEG->empty()));
        EXPECT_TRUE(booked);
        auto chart = readChart();
        ASSERT_TRUE(chart);
        bool inChart = false;
        for (const auto &k : chart->KONTEN_LIST)
            inChart = inChart || (k->TYPE == "Lieferant" && k->KONTO == number.toStdString());
        EXPECT_EQ(inChart, c.ja);
    }
}

} // namespace
