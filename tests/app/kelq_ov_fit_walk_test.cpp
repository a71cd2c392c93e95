// The geometry walk over every window the main window and its forms show, at
// each font size the settings offer: no text cut, no widgets on top of each
// other, nothing outside its window. Forms of later parts add themselves in
// their own suites with kelq_test::expectFitsAtEverySize.
#include "app/kelq_ov.h"
#include "app/kelq_ov_config.h"
#include "app/kelq_ov_famt.h"
#include "app/kelq_ov_firma.h"
#include "app/kelq_ov_firma_change.h"
#include "app/kelq_ov_fkn_edit.h"
#include "app/kelq_ov_info.h"
#include "app/kelq_ov_module.h"
#include "app/kelq_ov_notes.h"
#include "app/kelq_ov_password.h"
#include "app/kelq_ov_zr.h"
#include "app/kelq_ov_zr_change.h"
#include "app/kelq_ov_zr_edit.h"
#include "base/kel_err.h"
#include "datafiles/ov_config.h"
#include "datafiles/ov_famt.h"
#include "datafiles/ov_notes.h"
#include "kelq_ov_fakes.h"
#include "kelq_ov_firma_testutil.h"
#include "support/estack.h"
#include "support/kelq_geometry_walk.h"
#include "ui/kelq_ask_dialog.h"
#include "ui/kelq_failure_dialog.h"
#include "ui/kelq_ov_listview.h"
#include "ui/kelq_std_dialog.h"

#include <QTreeWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

using kelq_test::expectFitsAtEverySize;

// Company 4711 with its period, a tax-office list, notes and a module that
// is on for it: every window has its usual content.
struct Walk : ::testing::Test {
    ov_test::FirmaWorld world;
    ov_test::RecordDialogs boxes;
    // Owned by the fixture: the chooser borrows the raw pointer and the info form a reference to
    // the first entry, so the list must outlive every window the walk builds.
    std::unique_ptr<ov_xml_famt> famt = ov_xml_famt_new();
    std::unique_ptr<ov_xml_config> config = ov_xml_config_new();

    // Dereferences the window held by world twice, so it is only usable after openCompany() has
    // run in SetUp.
    kelqOV &ov() { return **world.w; }

    // Fills every window's data before the walks, so each form is measured with content rather
    // than empty fields.
    void SetUp() override
    {
        world.openCompany();
        // The long name with umlauts and an ampersand tests whether labels and fields keep their
        // text at the larger font sizes.
        world.data.company(815, "Bäckerei Müller & Söhne Kommanditgesellschaft");
        world.data.period(815, ov_test::testPeriod(2014, 1, 12));
        // Two offices give the chooser more than one row; every address and bank field holds a
        // long value, so the info form is measured at full width.
        for (const char *nr : {"2115", "9143"}) {
            auto f = ov_xml_finanzamt_new();
            f->NR = nr;
            f->ADR = kel_xml2_cel_adr_new();
            f->ADR->NAME = "Finanzamt Hamburg-Barmbek-Uhlenhorst";
            f->ADR->STR = "Lübecker Tordamm 1";
            f->ADR->PLZ = "20099";
            f->ADR->ORT = "Hamburg";
            f->ADR->TEL = "040 42843-0";
            f->ADR->FAX = "040 42843-1";
            f->ADR->EMAIL = "poststelle@fa-barmbek.hamburg.de";
            f->BANK = std::make_unique<kel_xml2_cel_bank>();
            f->BANK->KONTO = "1234567890";
            f->BANK->BLZ = "20050000";
            f->BANK->IBAN = "DE12200500001234567890";
            f->BANK->BIC = "HSHNDEHHXXX";
            f->BANK->BANK = "Landeszentralbank Hamburg";
            famt->F_LIST.push_back(std::move(f));
        }
        auto notes = ov_xml_notes_new();
        // One open and one done note: the empty string fails the *done test and leaves DONE unset,
        // while "X" sets it.
        for (const char *done : {"", "X"}) {
            auto n = ov_xml_note_new();
            n->FKN = "004711";
            n->BJ = "2015";
            n->BM = "04";
            n->TEXT = "Umsatzsteuer-Voranmeldung prüfen";
            if (*done)
                n->DONE = done;
            notes->NOTE_LIST.push_back(std::move(n));
        }
        ov_test::Stack st;
        // The notes are written into the temporary data directory rather than kept in memory; a
        // failed write aborts SetUp and prints the error stack.
        ASSERT_EQ(ov_xml_notes_write(notes.get(), world.tmp.file("etc/notes.xml"), st.st), 0) << st.text();
        auto m = ov_xml_modul_new();
        m->ID = "4";
        m->FKNS = "004711";
        config->MODULE.push_back(std::move(m));
        // With this set to "1", the done note is listed too, so the notes list shows both rows.
        config->NOTE_SHOW_DONE = "1";
    }

    // The context borrows config by pointer, so the notes window must not outlive the fixture.
    kelqOVNotesContext notesContext() const { return {world.tmp.path(), {4711, 1, 12, 2015}, config.get()}; }
};

TEST_F(Walk, MainWindowAndPasswordForms)
{
    expectFitsAtEverySize("main window", [] {
        // Built on its own with a data path that does not exist and null or zero arguments,
        // independent of world's window.
        auto *w = new kelqOV("/opt/ovanta2", "/nonexistent/data", nullptr, nullptr, 0, 0, 0, nullptr, 0, 0, 0, 0);
        // Stops the start-up timer, found by its object name, so start-up never runs against the
        // missing data while the window is measured; if no such timer exists, nothing is stopped.
        if (QTimer *t = w->findChild<QTimer *>(QStringLiteral("kelqOV init")))
            t->stop();
        return w;
    });
    expectFitsAtEverySize("password prompt", [&] { return new kelqOVPassword(&ov()); });
    expectFitsAtEverySize("password change", [&] { return new kelqOVChangePswd(&ov()); });
    expectFitsAtEverySize("about box", [&] { return new kelqOVInfo(&ov()); });
}

TEST_F(Walk, CompanyFormsAndTaxOffices)
{
    expectFitsAtEverySize("company form, edited", [&] { return new kelqOVFirma(&ov(), kelqOVFirma::EditFirma); });
    expectFitsAtEverySize("company form, new", [&] { return new kelqOVFirma(&ov(), kelqOVFirma::NewFirma); });
    expectFitsAtEverySize("tax-office chooser", [&] { return new kelqOVFamt(&ov(), famt.get()); });
    // Uses the first office from SetUp, whose fields are all filled.
    expectFitsAtEverySize("tax-office info", [&] { return new kelqOVFamtInfo(&ov(), *famt->F_LIST.front()); });
    expectFitsAtEverySize("customer-number form", [&] { return new kelqOVFKNEdit(&ov(), 4711); });
}

TEST_F(Walk, PeriodFormsAndChoosers)
{
    expectFitsAtEverySize("new period", [&] { return new kelqOVZR(&ov(), 4711, 2016, 1, 12); });
    expectFitsAtEverySize("edited period", [&] { return new kelqOVZREdit(&ov(), 4711, 2015, 1, 12); });
    expectFitsAtEverySize("company chooser", [&] { return new kelqOVFirmaChange(&ov()); });
    expectFitsAtEverySize("period chooser", [&] { return new kelqOVZRChange(&ov(), 4711); });
}

TEST_F(Walk, SettingsModulesAndNotes)
{
    expectFitsAtEverySize("settings", [&] { return new kelqOVConfig(&ov(), 4711); });
    expectFitsAtEverySize("module list", [&] { return new kelqOVModule(&ov(), world.tmp.path(), config.get()); });
    expectFitsAtEverySize("module form", [&]() -> QWidget * {
        // The company choice belongs to a row of the list, which outlives it.
        auto *list = new kelqOVModule(&ov(), world.tmp.path(), config.get());
        // The form is built on row 0 of the list's tree, so the list must exist first and stay
        // alive while the form does.
        auto *form = new kelqOVModulEdit(list, world.tmp.path(), list->list()->topLevelItem(0));
        // Deleting the list when the form is destroyed keeps it alive exactly as long as the walk
        // holds the form, with no leak afterwards.
        QObject::connect(form, &QObject::destroyed, list, &QObject::deleteLater);
        return form;
    });
    expectFitsAtEverySize("notes list", [&] { return new kelqOVNotes(&ov(), notesContext()); });
    expectFitsAtEverySize("note form, new", [&] { return new kelqOVNotesForm(&ov(), 1); });
    expectFitsAtEverySize("note form, edited", [&] {
        auto *f = new kelqOVNotesForm(&ov(), 2);
        // Filling month, done flag and text makes this walk differ from the empty form above.
        f->setValues(QStringLiteral("04.2015"), true, QStringLiteral("Umsatzsteuer-Voranmeldung prüfen"));
        return f;
    });
}

TEST_F(Walk, MessageQuestionAndErrorBoxes)
{
    // A long sentence with an unbreakable link stretches the box's wrapping at every size.
    const char *created =
        "Für die Verschlüsselung Ihrer Daten wurde ein Zugriffscode erstellt. Senden Sie uns bitte den "
        "Zugriffsschlüssel über unser Portal für Dokumentenversand unter https://www.kel-rz.de/portal. Der Druck "
        "kann über den Knopf 'Drucken' im Firmenstamm wiederholt werden.";
    // All three box types are measured with the same long text, each under its own label.
    for (int type : {1, 2, 3})
        expectFitsAtEverySize("message box " + std::to_string(type),
                              [&] { return new kelqStdDialog(type, created); });
    // A two-word text checks the box at its narrowest.
    expectFitsAtEverySize("short message box", [] { return new kelqStdDialog(2, "Falsches Kennwort"); });
    expectFitsAtEverySize("question box", [] {
        // With no third label the box has two buttons; the long question must wrap beside them.
        return new kelqAskDialog("Zurück", "Ersetzen", nullptr, 1,
                                 "FKN 004711 ist bereits vorhanden. Möchten Sie die bereits existierende Firma "
                                 "ersetzen? Achtung! Die existierenden Dateien werden nicht mehr verfügbar sein!");
    });
    expectFitsAtEverySize("three-button question", [] {
        return new kelqAskDialog("Abbrechen", "&Nein", "&Ja, Löschen", 1, "Firma 4711 löschen - alle Daten gehen verloren?");
    });
    // The stack is filled before the dialog is built and captured by reference, so it must stay
    // alive until the walk ends.
    ov_test::Stack st;
    kel_err_push(st.st, 17, "%s: %s; %s", "ov_xml_notes_write()[ov_notes.cpp#120]", "/home/user/data/etc/notes.xml",
                 "No space left on device");
    // The second entry nests the first, so the dialog shows two levels of long lines with paths.
    kel_err_push(st.st, -1, "%s: ov_xml_notes_write() fails", "kelqOVNotes::syncXMLData()[kelq_ov_notes.cpp#300]");
    expectFitsAtEverySize("error dialog",
                          [&] { return new FailureDialog("Ooops! Interner Fehler bei:\nkelqOVNotes::reportSyncFailure()", st.st); });
}

} // namespace
