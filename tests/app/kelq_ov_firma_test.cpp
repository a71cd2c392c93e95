// The company form: what each mode and period state shows and locks, the
// Return walk with its chart warning and skips, the existing-number warning
// and the tax-office lookups by number, chooser and details.
#include "app/kelq_ov_firma.h"

#include "app/kelq_ov_famt.h"
#include "kelq_ov_firma_testutil.h"
#include "kelq_ov_form_testutil.h"
#include "kelq_ov_forms_testutil.h"
#include "ui/kelq_combobox.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_listview.h"
#include "ui/kelq_push_button.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

using ov_test::FirmaSetup;
using ov_test::FirmaWorld;
using ov_test::FormAnswers;
using ov_test::FormBoxes;
using ov_test::RecordDialogs;

std::string focusName()
{
    QWidget *f = QApplication::focusWidget();
    return f ? f->objectName().toStdString() : std::string("<none>");
}

// Compares field contents through fieldVal() as std::string, so EXPECT_EQ against a C string
// compares text rather than pointers.
std::string text(const kelQLineEdit *f)
{
    return f->fieldVal().toStdString();
}

TEST(FirmaForm, ShowsAndLocksWhatModeAndPeriodAllow)
{
    // Each row builds its own world. Mode 1 rows open a window with no company, and mode 2 rows
    // open company 4711 with the row's setup. In the "unknown values" row, the stored chart
    // "Fremd" shows as "", customer "x" shows as "1", and supplier "8" stays "8".
    struct Case {
        const char *what;
        int mode;
        int ew;
        bool company;
        FirmaSetup setup;
        const char *fkn;
        const char *focus;
        bool help, print, info;
        const char *kplan, *vzKunde, *vzLieferant;
        bool boxes, ok, readOnly;
    } const cases[] = {
        {"new", 1, 0, false, {}, "", "FKN", true, false, false, "", "4", "6", true, true, false},
        {"new EW", 1, 1, false, {}, "004711", "NAME", true, false, false, "", "4", "6", true, true, false},
        {"edit, one empty period", 2, 0, true, {}, "004711", "NAME", false, true, true, "SKR03", "3", "6", true, true,
         false},
        {"edit, bookings", 2, 0, true, {.bookings = true}, "004711", "NAME", false, true, true, "SKR03", "3", "6",
         false, true, false},
        {"edit, two periods", 2, 0, true, {.twoPeriods = true}, "004711", "NAME", false, true, true, "SKR03", "3",
         "6", false, true, false},
        {"edit EW, no key, bookings", 2, 1, true, {.bookings = true, .ew = true}, "004711", "NAME", false, true,
         true, "SKR03", "3", "6", true, true, false},
        {"edit, final with bookings", 2, 0, true, {.final = true, .bookings = true}, "004711", "NAME", false, true,
         true, "SKR03", "3", "6", false, false, true},
        {"edit, imported, unused", 2, 0, true, {.imported = true}, "004711", "NAME", false, true, true, "SKR03",
         "3", "6", true, false, true},
        {"edit, unknown values", 2, 0, true, {.kplan = "Fremd", .vzKunde = "x", .vzLieferant = "8"}, "004711",
         "NAME", false, true, true, "", "1", "8", true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FirmaWorld world;
        // The empty window receives 4711 and 01-12/2015 as its EW-Modus numbers. The "new EW" row
        // therefore shows "004711" in FKN, which is the number padded to six digits, while the
        // plain "new" row shows "".
        kelqOV &ov = c.company ? world.openCompany(c.setup) : world.openEmpty(c.ew, 4711, 1, 12, 2015);
        kelqOVFirma form(&ov, c.mode);
        ASSERT_TRUE(form.isOk());
        EXPECT_EQ(form.parent(), &ov);
        // The form is shown and made active before the checks, because QApplication::focusWidget()
        // only reports focus inside the active window.
        ASSERT_TRUE(kelq_test::showActive(form));
        EXPECT_EQ(text(form.fknField()), c.fkn);
        // FKN can be typed only in mode 1 outside the EW-Modus; every other row expects it
        // read-only.
        EXPECT_EQ(form.fknField()->isReadOnly(), c.mode == 2 || c.ew);
        EXPECT_EQ(focusName(), c.focus);
        // The help button may not exist, so a null button counts as not visible.
        EXPECT_EQ(form.helpButton() != nullptr && form.helpButton()->isVisible(), c.help);
        EXPECT_EQ(form.printButton()->isVisible(), c.print);
        EXPECT_EQ(form.faInfoButton()->isEnabled(), c.info);
        EXPECT_EQ(form.kplanBox()->currentText(), c.kplan);
        EXPECT_EQ(form.vzKundeBox()->currentText(), c.vzKunde);
        EXPECT_EQ(form.vzLieferantBox()->currentText(), c.vzLieferant);
        // The four boxes share one enabled state per row. Bookings or a second period lock them,
        // unless the window is in the EW-Modus. None of them is ever editable, so the user can
        // only choose from the list.
        for (kelQComboBox *b : {form.kplanBox(), form.gjBox(), form.vzKundeBox(), form.vzLieferantBox()}) {
            EXPECT_EQ(b->isEnabled(), c.boxes) << b->objectName().toStdString();
            EXPECT_FALSE(b->isEditable());
        }
        EXPECT_EQ(form.okButton()->isEnabled(), c.ok);
        EXPECT_EQ(form.selectFaButton()->isEnabled(), !c.readOnly);
        // All eleven line edits share the row's read-only state, and the office chooser button is
        // enabled exactly when they are writable.
        for (kelQLineEdit *f : {form.nameField(), form.name2Field(), form.strField(), form.plzField(),
                                form.ortField(), form.telField(), form.faxField(), form.emailField(),
                                form.faNrField(), form.stnrField(), form.vstField()})
            EXPECT_EQ(f->isReadOnly(), c.readOnly) << f->objectName().toStdString();
        EXPECT_TRUE(form.cancelButton()->isEnabled());
        EXPECT_TRUE(form.keyField()->isReadOnly());
        form.hide();
    }
}

TEST(FirmaForm, EditShowsTheRecordTheOfficeAndTheKey)
{
    FirmaWorld world;
    kelqOVFirma form(&world.openCompany(), 2);
    // The title joins the padded number and the company name.
    EXPECT_EQ(form.windowTitle(), "k.e.l. Ovanta - Firma 004711 / Muster GmbH");
    // Every value here is one that FirmaWorld::writeRecord stores, except FA_NAME. The record
    // holds no office name, so "Kiel-Nord" can only come from looking up FA_NR 2115 in
    // etc/famt.xml.
    const std::pair<kelQLineEdit *, const char *> shown[] = {
        {form.nameField(), "Muster GmbH"}, {form.name2Field(), "Zweigstelle"}, {form.strField(), "Hauptstraße 1"},
        {form.plzField(), "24103"},       {form.ortField(), "Kiel"},          {form.telField(), "0431 123"},
        {form.faxField(), "0431 124"},    {form.emailField(), "info@muster.de"}, {form.faNrField(), "2115"},
        {form.faNameField(), "Kiel-Nord"}, {form.stnrField(), "15 123 45678"}, {form.vstField(), "50"},
    };
    for (const auto &[field, value] : shown)
        EXPECT_EQ(text(field), value) << field->objectName().toStdString();
    EXPECT_EQ(form.gjBox()->currentText(), "04-03");
    EXPECT_EQ(text(form.keyField()), world.key());
    EXPECT_EQ(world.key().size(), 32u);

    FirmaWorld fresh;
    kelqOVFirma created(&fresh.openEmpty(), 1);
    EXPECT_EQ(created.windowTitle(), "k.e.l. Ovanta - Firma NEU");
    EXPECT_EQ(text(created.keyField()), "");
    // The new form offers 12 business years, and the last one is "12-11", in the same shape as the
    // stored "04-03".
    EXPECT_EQ(created.gjBox()->count(), 12);
    EXPECT_EQ(created.gjBox()->itemText(11), "12-11");
    EXPECT_EQ(created.kplanBox()->count(), 6);
    EXPECT_EQ(created.stnrField()->maxLength(), 20);
    EXPECT_EQ(created.emailField()->maxLength(), 40);
    EXPECT_EQ(created.vstField()->fieldType(), KELQ_FT_UDEC);
}

// Presses Return in the focused widget until the walk has visited `steps`
// entries; the names of the widgets that had the focus, from the first on.
std::vector<std::string> walk(int steps)
{
    // The starting focus is recorded first, so `steps` presses give steps + 1 names. Each Return
    // goes to whatever has focus at that moment.
    std::vector<std::string> seen{focusName()};
    for (int i = 0; i < steps; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        seen.push_back(focusName());
    }
    return seen;
}

TEST(FirmaForm, ReturnWalksTheFieldsToOkWarningAtTheChart)
{
    FirmaWorld world;
    kelqOVFirma form(&world.openEmpty(), 1);
    ASSERT_TRUE(kelq_test::showActive(form));
    // FormBoxes is created after the form so that it records the message boxes the form shows.
    FormBoxes boxes(&form);
    const std::vector<std::string> expected = {"FKN",     "NAME",  "NAME2",    "STR",          "PLZ",
                                               "ORT",     "TEL",   "FAX",      "EMAIL",        "FA_NR",
                                               "FA_STNR", "KPLAN", "GJ",       "VZ_KUNDE",     "VZ_LIEFERANT",
                                               "KEL_VST", "ok"};
    // Sixteen presses visit all 17 widgets in order. The chart warning appears exactly once, as
    // the walk leaves KPLAN on a new company.
    EXPECT_EQ(walk(16), expected);
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"Achtung! Wählen Sie hier bitte unbedingt den für Sie gültigen "
                                                    "Kontenrahmen korrekt aus. Eine nachträgliche Änderung ist "
                                                    "nicht mehr möglich."});
    form.hide();
}

TEST(FirmaForm, ReturnSkipsTheLockedChartBoxes)
{
    FirmaWorld world;
    kelqOVFirma form(&world.openCompany({.bookings = true}), 2);
    ASSERT_TRUE(kelq_test::showActive(form));
    FormBoxes boxes(&form);
    form.stnrField()->setFocus();
    // With bookings the four boxes are disabled, so two presses take FA_STNR straight to KEL_VST
    // and then to ok. Because the chart is never visited, there is no warning.
    EXPECT_EQ(walk(2), (std::vector<std::string>{"FA_STNR", "KEL_VST", "ok"}));
    EXPECT_TRUE(boxes.texts.empty());
    form.hide();
}

TEST(FirmaForm, OnlyAChartChoiceMovesOnAndOnlyANewCompanyIsWarned)
{
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        FirmaWorld world;
        kelqOVFirma form(mode == 1 ? &world.openEmpty() : &world.openCompany(), mode);
        ASSERT_TRUE(kelq_test::showActive(form));
        FormBoxes boxes(&form);
        // The base class signal is emitted directly, as a user choice would emit it, without
        // changing the current index. Choosing in GJ or either VZ box leaves focus where it was.
        for (kelQComboBox *b : {form.gjBox(), form.vzKundeBox(), form.vzLieferantBox()}) {
            b->setFocus();
            emit b->QComboBox::activated(2);
            EXPECT_EQ(QApplication::focusWidget(), b);
        }
        form.kplanBox()->setFocus();
        emit form.kplanBox()->QComboBox::activated(3);
        EXPECT_EQ(focusName(), "GJ");
        // Only choosing a chart moves focus on, to GJ. The warning appears in mode 1 only.
        EXPECT_EQ(boxes.texts.size(), mode == 1 ? 1u : 0u);
        form.hide();
    }
}

TEST(FirmaForm, AnExistingNumberIsWarnedAboutWithoutStopping)
{
    FirmaWorld world;
    // The company directory holds 4711, and "815" exists only in the keyring, so this covers a
    // number known from either source.
    world.data.keyringEntry("815"); // known only to the keyring, unpadded
    kelqOVFirma form(&world.openCompany(), 1);
    ASSERT_TRUE(kelq_test::showActive(form));
    FormBoxes boxes(&form);
    struct Case {
        const char *typed;
        bool warned;
    } const cases[] = {{"4711", true}, {"004711", true}, {"815", true}, {"4712", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // The recorded texts are cleared for each row, so each expectation sees only its own row's
        // messages.
        boxes.texts.clear();
        form.fknField()->setText(c.typed);
        form.fknField()->setFocus();
        QTest::keyClick(form.fknField(), Qt::Key_Return);
        // Even after a warning, Return still moves to NAME.
        EXPECT_EQ(focusName(), "NAME");
        if (c.warned)
            EXPECT_EQ(boxes.texts, std::vector<std::string>{"FKN: FKN " + std::string(c.typed) +
                                                             " ist bereits vorhanden. Wenn Sie mit OK fortsetzen, "
                                                             "können Sie die existierende Firma löschen. Danach "
                                                             "werden Sie nochmals gefragt."});
        else
            EXPECT_TRUE(boxes.texts.empty());
    }
    form.hide();
}

TEST(FirmaForm, TaxOfficeNumberLooksUpTheName)
{
    FirmaWorld world;
    kelqOVFirma form(&world.openEmpty(), 1);
    ASSERT_TRUE(kelq_test::showActive(form));
    FormBoxes boxes(&form);
    struct Case {
        const char *typed;
        bool full; // typed to the field's length instead of Return
        const char *name;
        bool info;
        const char *focus;
        std::vector<std::string> shown;
    } const cases[] = {
        {"2115", true, "Kiel-Nord", true, "FA_STNR", {}},
        {"5213", false, "Köln-Mitte", true, "FA_STNR", {}},
        {"999", false, "", false, "FA_NR", {"FA_NR: Finanzamt Nr. 999 existiert nicht"}},
        {"", false, "", false, "FA_STNR", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        boxes.texts.clear();
        // The name and the info button are preset to the opposite of the expected outcome, so each
        // row proves that the lookup overwrote both.
        form.faNameField()->setText("vorher");
        form.faInfoButton()->setEnabled(!c.info);
        form.faNrField()->clear();
        form.faNrField()->setFocus();
        // "2115" fills the field, and that alone triggers the lookup and moves focus. The other
        // rows need Return.
        QTest::keyClicks(form.faNrField(), c.typed);
        if (!c.full)
            QTest::keyClick(form.faNrField(), Qt::Key_Return);
        EXPECT_EQ(text(form.faNameField()), c.name);
        EXPECT_EQ(form.faInfoButton()->isEnabled(), c.info);
        EXPECT_EQ(focusName(), c.focus);
        EXPECT_EQ(boxes.texts, c.shown);
    }
    form.hide();
}

TEST(FirmaForm, ChooserAndDetailsWorkOnTheFormsList)
{
    FirmaWorld world;
    kelqOVFirma form(&world.openEmpty(), 1);
    {
        // The chooser is answered by the lambda, whose return value is the dialog's result. Its
        // list holds all five offices from etc/famt.xml. Returning 0 means cancel, so FA_NR stays
        // empty.
        FormAnswers<kelqOVFamt> chooser([&](kelqOVFamt &c) {
            EXPECT_EQ(c.parent(), &form);
            EXPECT_EQ(c.list()->topLevelItemCount(), 5);
            c.searchField()->setText("mitte");
            return 0; // cancelled
        });
        form.selectFaButton()->click();
        EXPECT_EQ(chooser.runs, 1);
        EXPECT_EQ(text(form.faNrField()), "");
    }
    {
        // Accepting after searching for "5213" fills the number and the name, and enables the info
        // button.
        FormAnswers<kelqOVFamt> chooser([](kelqOVFamt &c) {
            c.searchField()->setText("5213");
            return 1;
        });
        form.selectFaButton()->click();
        EXPECT_EQ(text(form.faNrField()), "5213");
        EXPECT_EQ(text(form.faNameField()), "Köln-Mitte");
        EXPECT_TRUE(form.faInfoButton()->isEnabled());
    }
    {
        std::string nr;
        // The details dialog receives the form's office number in its NR field.
        FormAnswers<kelqOVFamtInfo> details([&](kelqOVFamtInfo &d) {
            EXPECT_EQ(d.parent(), &form);
            nr = d.findChild<kelQLineEdit *>("NR")->fieldVal().toStdString();
            return 0;
        });
        form.faInfoButton()->click();
        EXPECT_EQ(nr, "5213");
        form.faNameField()->clear();
        // With the office name cleared, clicking info opens no dialog, so the count stays at 1.
        form.faInfoButton()->click(); // no name: nothing
        EXPECT_EQ(details.runs, 1);
    }
}

TEST(FirmaForm, UnreadableTaxOfficeListIsReportedAndTheFormStillOpens)
{
    FirmaWorld world;
    // Removing the office list before the window opens makes the form's list read fail during
    // construction.
    std::filesystem::remove(world.tmp.file("etc/famt.xml"));
    kelqOV &ov = world.openCompany();
    // RecordDialogs is created before the form so that it captures the report shown from the
    // constructor.
    RecordDialogs dialogs;
    kelqOVFirma form(&ov, 2);
    ASSERT_TRUE(form.isOk());
    ASSERT_EQ(dialogs.seen.size(), 1u);
    // A list that is missing is no fault of the program's: one sentence.
    const ov_test::ToldBox told = ov_test::toldBox(dialogs.seen[0].text);
    EXPECT_EQ(told.sentence, "Die Liste der Finanzämter wurde nicht gelesen, weil eine Datei oder ein Ordner fehlt; "
                             "das Formular öffnet sich ohne sie.");
    EXPECT_NE(told.details.find("kelqOVFirma::init()"), std::string::npos) << told.details;
    EXPECT_NE(told.details.find("ov_xml_famt_read() fails"), std::string::npos);
    // With no list, the stored number still shows, but it has no name.
    EXPECT_EQ(form.famt(), nullptr);
    EXPECT_EQ(text(form.faNrField()), "2115");
    EXPECT_EQ(text(form.faNameField()), "");

    // The chooser still opens, with an empty list.
    FormAnswers<kelqOVFamt> chooser([](kelqOVFamt &c) {
        EXPECT_EQ(c.list()->topLevelItemCount(), 0);
        return 0;
    });
    form.selectFaButton()->click();
    EXPECT_EQ(chooser.runs, 1);
}

TEST(FirmaForm, HelpButtonExplainsTheNumber)
{
    FirmaWorld world;
    kelqOVFirma form(&world.openEmpty(), 1);
    FormBoxes boxes(&form);
    form.helpButton()->click();
    // The help button explains what to enter into FKN, and it has an icon.
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"Wenn Sie noch keine Kundennummer (Firmenkennnummer/FKN) von "
                                                    "k.e.l. bekommen haben, tragen Sie bitte hier vorerst eine "
                                                    "'1' ein."});
    EXPECT_FALSE(form.helpButton()->icon().isNull());
}

} // namespace
