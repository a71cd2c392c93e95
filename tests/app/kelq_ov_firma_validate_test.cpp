// The company form's OK button: the order of the field checks and where each
// fault is shown, the tax number against the chosen office, the e-mail rule
// outside the EW-Modus, and for a new company the existing-number questions
// and the first period, which becomes current (and is given back when the
// form is rejected).
#include "app/kelq_ov_firma.h"

#include "app/kelq_ov_zr.h"

#include "kelq_ov_firma_testutil.h"
#include "kelq_ov_form_testutil.h"
#include "kelq_ov_forms_testutil.h"
#include "ui/kelq_ask_dialog.h"
#include "ui/kelq_combobox.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_push_button.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace {

using ov_test::FirmaWorld;
using ov_test::FormAnswers;
using ov_test::FormBoxes;

// This is the empty-field text. Every message is prefixed with the object name of the field it is
// reported at.
const std::string empty = "Das Feld darf nicht leer sein";

TEST(FirmaValidate, ChecksTheFieldsInOrderAndReportsAtTheField)
{
    const std::string want15 = "FA_STNR: Steuernummer Format falsch!<br>Format '15 NNN NNNNN' erwartet";
    struct Case {
        const char *what;
        // The keys are object names of line edits. They are set with setText, which does not
        // trigger the lookups that Return triggers.
        std::map<std::string, std::string> typed; // field object name -> text
        // Index 0 of the chart box is its empty choice, as the "no chart" row shows.
        int kplan;                                // -1 leaves the box
        std::vector<std::string> shown;
    } const cases[] = {
        {"as stored", {}, -1, {}},
        {"no FKN", {{"FKN", ""}, {"NAME", ""}}, -1, {"FKN: " + empty}},
        {"no name", {{"NAME", ""}, {"EMAIL", ""}}, -1, {"NAME: " + empty}},
        {"no e-mail", {{"EMAIL", ""}}, 0, {"EMAIL: Für Rücksendung der Auswertung benötigen wir eine gültige E-Mail-"
                                           "Adresse!"}},
        {"bad e-mail", {{"EMAIL", "x@y.d"}}, 0, {"EMAIL: E-Mail-Adresse ist ungültig"}},
        {"code 1", {{"FA_STNR", "15 123 45678"}}, -1, {}},
        {"code 1, slashes", {{"FA_STNR", "15/123/45678"}}, 0, {want15}},
        {"code 1, other office digits", {{"FA_STNR", "16 123 45678"}}, -1, {want15}},
        {"code 1, no separator", {{"FA_STNR", "15-123-45678"}}, -1, {want15}},
        {"code 8, office ending 12", {{"FA_NR", "5212"}, {"FA_NAME", "K"}, {"FA_STNR", "12345/67890"}}, -1, {}},
        {"code 8, office ending 13",
         {{"FA_NR", "5213"}, {"FA_NAME", "K"}, {"FA_STNR", "12345/67890"}},
         -1,
         {"FA_STNR: Steuernummer Format falsch!<br>Format '13NNN/NNNNN' erwartet"}},
        {"no code", {{"FA_NR", "3000"}, {"FA_NAME", "M"}, {"FA_STNR", "1/2"}}, -1, {}},
        {"code 17", {{"FA_NR", "3001"}, {"FA_NAME", "A"}, {"FA_STNR", "1 2"}}, -1, {}},
        {"no tax number, unknown office", {{"FA_NR", "9999"}, {"FA_NAME", ""}, {"FA_STNR", ""}}, -1, {}},
        {"no office", {{"FA_NR", ""}}, -1, {"FA_NR: " + empty}},
        {"no office name", {{"FA_NAME", ""}}, -1, {"FA_NR: " + empty}},
        {"unknown office", {{"FA_NR", "9999"}}, -1, {"FA_NR: Finanzamtnummer ist ungültig"}},
        {"no chart", {}, 0, {"KPLAN: " + empty}},
        {"input tax 100", {{"KEL_VST", "100"}}, -1, {"KEL_VST: Ungültige Eingabe!"}},
        {"input tax 99,9", {{"KEL_VST", "99,9"}}, -1, {}},
        {"no input tax", {{"KEL_VST", ""}}, -1, {}},
    };
    // One world serves all rows, and each row gets a fresh edit form.
    FirmaWorld world;
    kelqOV &ov = world.openCompany();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        kelqOVFirma form(&ov, 2);
        for (const auto &[name, value] : c.typed) {
            auto *f = form.findChild<kelQLineEdit *>(QString::fromStdString(name));
            ASSERT_NE(f, nullptr) << name;
            f->setText(QString::fromStdString(value));
        }
        if (c.kplan >= 0)
            form.kplanBox()->setCurrentIndex(c.kplan);
        FormBoxes boxes(&form);
        form.okButton()->click();
        EXPECT_EQ(boxes.texts, c.shown);
        // The form is accepted exactly when no message was shown.
        EXPECT_EQ(form.result() == QDialog::Accepted, c.shown.empty());
        // An edit changes neither the window's company number nor its period.
        EXPECT_EQ(ov.fkn(), 4711); // an edit changes nothing outside the form
        EXPECT_EQ(ov.zrBis(), 12);
    }
}

TEST(FirmaValidate, WithoutTaxOfficeListNoTaxNumberPasses)
{
    FirmaWorld world;
    std::filesystem::remove(world.tmp.file("etc/famt.xml"));
    kelqOV &ov = world.openCompany();
    ov_test::RecordDialogs dialogs; // the unreadable list
    kelqOVFirma form(&ov, 2);
    // Even with a name typed, the stored number 2115 cannot be checked without the list. It fails
    // while a tax number is set and passes once that number is cleared.
    form.faNameField()->setText("Kiel-Nord");
    FormBoxes boxes(&form);
    form.okButton()->click();
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"FA_NR: Finanzamtnummer ist ungültig"});
    form.stnrField()->clear();
    boxes.texts.clear();
    form.okButton()->click();
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

// A new company's form with valid entries for the number.
void fillNew(kelqOVFirma &form, const char *fkn, const char *vst = "")
{
    // These are the least entries a new company needs. Chart index 3 is one of the non-empty
    // choices.
    form.fknField()->setText(fkn);
    form.nameField()->setText("Neu GmbH");
    form.emailField()->setText("info@neu.de");
    form.kplanBox()->setCurrentIndex(3);
    form.vstField()->setText(vst);
}

// Answers the period dialog with the period typed (empty von: cancelled),
// through its own check.
struct PeriodAnswer : FormAnswers<kelqOVZR> {
    // The lambda records whether the dialog opened with all three fields empty. An empty `von`
    // answers 0, meaning cancel. Otherwise it types the period and runs the dialog's own
    // checkValues(), returning 1 only when the dialog accepted itself.
    explicit PeriodAnswer(const char *von, const char *bis = "03", const char *jahr = "2015")
        : FormAnswers<kelqOVZR>([=, this](kelqOVZR &z) {
              fieldsStartedEmpty = z.vonField()->fieldVal().isEmpty() && z.bisField()->fieldVal().isEmpty() &&
                                   z.jahrField()->fieldVal().isEmpty();
              if (!*von)
                  return 0;
              z.vonField()->setText(von);
              z.bisField()->setText(bis);
              z.jahrField()->setText(jahr);
              z.checkValues();
              return z.result() == QDialog::Accepted ? 1 : 0;
          })
    {
    }
    bool fieldsStartedEmpty = false;
};

// This is a snapshot of the window's company number and current period, compared member by member
// through the defaulted ==.
struct Numbers {
    int fkn, von, bis, jahr;
    bool operator==(const Numbers &) const = default;
};
Numbers numbers(const kelqOV &ov)
{
    return {ov.fkn(), ov.zrVon(), ov.zrBis(), ov.zrJahr()};
}

TEST(FirmaValidate, NewCompanyAsksForItsFirstPeriodAndMakesItCurrent)
{
    FirmaWorld world;
    kelqOV &ov = world.openCompany();
    kelqOVFirma form(&ov, 1);
    fillNew(form, "815");
    FormBoxes boxes(&form);
    PeriodAnswer period("01"); // after the boxes: it hands them on
    form.okButton()->click();
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_EQ(period.runs, 1);
    EXPECT_TRUE(period.fieldsStartedEmpty);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // After acceptance the window switches to company 815 and the typed period, 01-03/2015.
    EXPECT_EQ(numbers(ov), (Numbers{815, 1, 3, 2015}));
}

TEST(FirmaValidate, RefusedInputTaxAsksForThePeriodAgainAndCancelGivesTheNumbersBack)
{
    FirmaWorld world;
    kelqOV &ov = world.openCompany();
    kelqOVFirma form(&ov, 1);
    fillNew(form, "815", "100");
    FormBoxes boxes(&form);
    {
        PeriodAnswer period("04", "06");
        // Each OK asks for the period again and only then refuses input tax 100, so both clicks
        // run the dialog and show the message.
        form.okButton()->click();
        form.okButton()->click();
        EXPECT_EQ(period.runs, 2);
    }
    EXPECT_EQ(boxes.texts, (std::vector<std::string>{"KEL_VST: Ungültige Eingabe!", "KEL_VST: Ungültige Eingabe!"}));
    // The window already carries the new number and period while the form is still open.
    EXPECT_EQ(numbers(ov), (Numbers{815, 4, 6, 2015}));
    form.cancelButton()->click();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    // Cancelling the form restores the numbers it had replaced.
    EXPECT_EQ(numbers(ov), (Numbers{4711, 1, 12, 2015}));

    // A cancelled period dialog leaves the numbers and the form as they were.
    kelqOVFirma again(&ov, 1);
    fillNew(again, "815", "100");
    FormBoxes quiet(&again);
    PeriodAnswer cancelled("");
    again.okButton()->click();
    EXPECT_EQ(cancelled.runs, 1);
    // A cancelled period dialog stops the check before the input tax, so no message appears.
    EXPECT_TRUE(quiet.texts.empty());
    EXPECT_NE(again.result(), QDialog::Accepted);
    EXPECT_EQ(numbers(ov), (Numbers{4711, 1, 12, 2015}));
}

TEST(FirmaValidate, ExistingNumberIsReplacedOnlyAfterItsDirectoryIsGone)
{
    auto replace = [](const std::string &typed) {
        return "? FKN " + typed + " ist bereits vorhanden. Möchten Sie die bereits existierende Firma ersetzen? "
                                  "Achtung! Die existierenden Dateien werden nicht mehr verfügbar sein!";
    };
    auto removeDir = [](const std::string &typed) {
        return "? FKN " + typed + " ist bereits vorhanden und wird ersetzt. Um die Firma zu ersetzen und einen neuen "
                                  "Buchungszeitraum zu erstellen, löschen Sie bitte das ganze Verzeichnis:\n\n"
                                  "spool/004711";
    };
    struct Case {
        const char *what;
        std::string typed;
        // KELQ_ASK_B1 means back and KELQ_ASK_B2 means go on. Past the end of the list, the hook
        // answers B1.
        std::vector<int> answers; // to the questions in turn
        bool removeBeforeThird;   // the user removes the directory before the third answer
        int replaceAsked, removeAsked, periodRuns;
    } const cases[] = {
        {"Zurück", "4711", {KELQ_ASK_B1}, false, 1, 0, 0},
        {"closed", "4711", {KELQ_ASK_CLOSED}, false, 1, 0, 0},
        {"Ersetzen, Abbrechen", "4711", {KELQ_ASK_B2, KELQ_ASK_B1}, false, 1, 1, 0},
        {"Ersetzen, Fertig twice", "004711", {KELQ_ASK_B2, KELQ_ASK_B2, KELQ_ASK_B2}, true, 1, 2, 1},
        {"keyring only", "815", {KELQ_ASK_B2}, false, 1, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FirmaWorld world;
        world.data.keyringEntry("815"); // a company known only to the keyring
        kelqOV &ov = world.openCompany();
        kelqOVFirma form(&ov, 1);
        fillNew(form, c.typed.c_str());
        std::vector<std::string> asked;
        // Dialogs other than questions get nullopt, so the period dialog still reaches
        // PeriodAnswer.
        kelq_test::ModalHook questions([&](kelQDialog &d) -> std::optional<int> {
            auto *a = qobject_cast<kelqAskDialog *>(&d);
            if (!a)
                return std::nullopt;
            asked.push_back("? " + a->text().toStdString());
            // The directory is removed inside the third answer, so the check that follows that
            // answer finds it gone and asks for the period.
            if (c.removeBeforeThird && asked.size() == 3)
                std::filesystem::remove_all(world.data.companyDir(4711));
            return asked.size() <= c.answers.size() ? c.answers[asked.size() - 1] : KELQ_ASK_B1;
        });
        PeriodAnswer period("01");
        form.okButton()->click();
        // The questions quote the number exactly as typed, and the directory question always names
        // spool/004711.
        std::vector<std::string> expected(c.replaceAsked, replace(c.typed));
        expected.insert(expected.end(), c.removeAsked, removeDir(c.typed));
        EXPECT_EQ(asked, expected);
        EXPECT_EQ(period.runs, c.periodRuns);
        EXPECT_EQ(form.result() == QDialog::Accepted, c.periodRuns == 1);
        // Whatever the answers, the typed number stays in the field.
        EXPECT_EQ(form.fknField()->fieldVal().toStdString(), c.typed);
    }
}

TEST(FirmaValidate, EWModusTakesTheCommandLinePeriodWithoutEMail)
{
    FirmaWorld world;
    kelqOV &ov = world.openEmpty(1, 4711, 1, 12, 2015);
    kelqOVFirma form(&ov, 1);
    form.nameField()->setText("Neu GmbH");
    form.kplanBox()->setCurrentIndex(1);
    FormBoxes boxes(&form);
    PeriodAnswer period("01"); // after the boxes: it hands them on
    form.okButton()->click();
    EXPECT_TRUE(boxes.texts.empty());
    // In the EW-Modus the command-line period is used, so no period dialog opens and the window
    // keeps its numbers. No e-mail address is required.
    EXPECT_EQ(period.runs, 0);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(numbers(ov), (Numbers{4711, 1, 12, 2015}));
}

} // namespace
