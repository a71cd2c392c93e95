// The company form's OK button: the order of the field checks and where each
// fault is shown, the tax number against the chosen office, the e-mail rule
// outside the EW-Modus, and for a new company the existing-number questions
// and the first period, which becomes current (and is given back when the
// form is rejected).
#include "app/kelq_ov_firma.h"

#include "kelq_ov_firma_testutil.h"
#include "kelq_ov_form_testutil.h"
#include "kelq_ov_forms_testutil.h"
#include "ui/kelq_combobox.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_push_button.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace {

using ov_test::FirmaWorld;
using ov_test::FormBoxes;

const std::string empty = "Das Feld darf nicht leer sein";

TEST(FirmaValidate, ChecksTheFieldsInOrderAndReportsAtTheField)
{
    const std::string want15 = "FA_STNR: Steuenummer Format falsch!<br>Format '15 NNN NNNNN' erwartet";
    struct Case {
        const char *what;
        std::map<std::string, std::string> typed; // field object name -> text
        int kplan;                                // -1 leaves the box
        std::vector<std::string> shown;
    } const cases[] = {
        {"as stored", {}, -1, {}},
        {"no FKN", {{"FKN", ""}, {"NAME", ""}}, -1, {"FKN: " + empty}},
        {"no name", {{"NAME", ""}, {"EMAIL", ""}}, -1, {"NAME: " + empty}},
        {"no e-mail", {{"EMAIL", ""}}, 0, {"EMAIL: Für Rücksendung der Auswertung benötigen wir eine gültige E-Mail "
                                           "adresse!"}},
        {"bad e-mail", {{"EMAIL", "x@y.de"}}, 0, {"EMAIL: E-Mail adresse ist ungültig"}},
        {"code 1", {{"FA_STNR", "15 123 45678"}}, -1, {}},
        {"code 1, slashes", {{"FA_STNR", "15/123/45678"}}, 0, {want15}},
        {"code 1, other office digits", {{"FA_STNR", "16 123 45678"}}, -1, {want15}},
        {"code 1, no separator", {{"FA_STNR", "15-123-45678"}}, -1, {want15}},
        {"code 8, office ending 12", {{"FA_NR", "5212"}, {"FA_NAME", "K"}, {"FA_STNR", "12345/67890"}}, -1, {}},
        {"code 8, office ending 13",
         {{"FA_NR", "5213"}, {"FA_NAME", "K"}, {"FA_STNR", "12345/67890"}},
         -1,
         {"FA_STNR: Steuenummer Format falsch!<br>Format '13NNN/NNNNN' erwartet"}},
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
        EXPECT_EQ(form.result() == QDialog::Accepted, c.shown.empty());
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

} // namespace
