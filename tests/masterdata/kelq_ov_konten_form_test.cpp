// The account form: how it opens for the chart dialog and the journal, its
// checks, the automatic VAT property, the cash-discount rule, the Return
// walk, a final period, the template values and its failures.
#include "masterdata/kelq_ov_konten_form.h"

#include "masterdata/kelq_ov_konten_adresse_form.h"
#include "support/kelq_gui_harness.h"
#include "ui/kelq_combobox.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_push_button.h"

#include "kelq_ov_konten_testutil.h"

#include <QApplication>
#include <QTest>

#include <filesystem>
#include <functional>

namespace {

using ov_test::RedFields;

// Fixture for the account-form tests; each test sets the fixture's chart, chart name and module
// flags before build(), then opens forms either as the journal does or from the chart dialog.
struct KontenForm : ov_test::KontenFixture {
    // The chart dialog from the latest chartForm() call, or the one a test fetches itself; it
    // stays null for forms built only by journalForm().
    kelqOVKontenDialog *d = nullptr;

    // The journal's form for a missing account.
    std::unique_ptr<kelqOVKontenForm> journalForm(int preset)
    {
        // No dialog is passed, and the preset is the missing account's number; for example, 40001
        // opens as customer "4"/"0001" in the first test.
        return std::make_unique<kelqOVKontenForm>(&window(), nullptr, 1, preset, 0);
    }
    // The chart dialog's form; mode 2 for the row of that account.
    std::unique_ptr<kelqOVKontenForm> chartForm(int mode, const char *konto = nullptr, const char *typ = "Sachkonto")
    {
        // Each call fetches the dialog again and overwrites d, so earlier forms keep whatever
        // dialog they were given.
        d = keptDialog();
        // The row is picked by its number in column 0 and its type in column 2; if nothing
        // matches, the dialog's selection is left as it was. If several rows match, the last one
        // stays selected.
        if (konto)
            for (int i = 0; i < d->list()->topLevelItemCount(); ++i) {
                QTreeWidgetItem *r = d->list()->topLevelItem(i);
                if (r->text(0) == QLatin1String(konto) && r->text(2) == QLatin1String(typ))
                    d->list()->setCurrentItem(r);
            }
        // The selection is made before the form is built, so a mode-2 form finds that row; a
        // mode-1 form must ignore it, as ANewAccountStartsEmpty checks.
        return std::make_unique<kelqOVKontenForm>(&window(), d, mode, 0, 0);
    }
    // Lists the text of every message recorded since rec.seen was last cleared, in order, so a
    // test can compare the whole sequence at once.
    std::vector<std::string> messages() const
    {
        std::vector<std::string> out;
        for (const auto &s : rec.seen)
            out.push_back(s.text);
        return out;
    }
};

TEST_F(KontenForm, OpensForAPresetNumberByItsTypeDigit)
{
    build();
    // A five-digit preset splits into its leading type digit and four digits: 40001 gives Kunde,
    // "4", "0001". 70001 keeps "0001" and falls back to Sachkonto with digit "0", and the
    // four-digit 8400 stays whole. Only the customer gets an enabled sub-number.
    struct Case {
        int preset;
        const char *typ, *digit, *number;
        bool subNumber, adresse;
    } cases[] = {
        {40001, "Kunde", "4", "0001", true, true},
        {60012, "Lieferant", "6", "0012", false, true},
        {70001, "Sachkonto", "0", "0001", false, false},
        {8400, "Sachkonto", "0", "8400", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.preset);
        auto f = journalForm(c.preset);
        ASSERT_TRUE(f->isOk());
        EXPECT_EQ(f->windowTitle(), "k.e.l. Ovanta - Konto Neu");
        EXPECT_EQ(f->typeBox()->currentText(), c.typ);
        EXPECT_EQ(f->digitField()->text(), c.digit);
        EXPECT_EQ(f->numberField()->text(), c.number);
        EXPECT_EQ(f->subNumberField()->isEnabled(), c.subNumber);
        // isVisibleTo() asks whether the button would show with the form, without the form ever
        // being shown.
        EXPECT_EQ(f->adresseButton()->isVisibleTo(f.get()), c.adresse);
        EXPECT_FALSE(f->ustIdField()->isEnabled()) << "no owner: until the type is chosen";
        EXPECT_TRUE(f->typeBox()->isEnabled());
        EXPECT_FALSE(f->standardButton()->isVisibleTo(f.get()));
        EXPECT_FALSE(f->splitList()->isEnabled());
    }
}

TEST_F(KontenForm, ChangeModeShowsTheCurrentRowAndLocksTheType)
{
    chart = ov_test::standardChart();
    // The stored tax field is tax code 1, line "000" and a blank id; the balance is negative with
    // one decimal.
    chart[2].ust = "1 000 ";
    chart[2].ab = "-250.5";
    chart[2].prop = "E P N";
    build();
    auto f = chartForm(2, "1200");
    ASSERT_TRUE(f->isOk());
    EXPECT_EQ(f->windowTitle(), "k.e.l. Ovanta - Konto ändern");
    EXPECT_FALSE(f->typeBox()->isEnabled());
    EXPECT_EQ(f->numberField()->text(), "1200");
    EXPECT_EQ(f->descField()->text(), "Bank");
    // The minus sign moves into the sign box as "Ausgang", and the amount shows without a sign and
    // with two decimals.
    EXPECT_EQ(f->abField()->text(), "250.50");
    EXPECT_EQ(f->signBox()->currentText(), "Ausgang");
    EXPECT_EQ(f->taxBox()->currentText(), "1 (Umsatzsteuer 19.00)") << "the first rate of code 1";
    EXPECT_EQ(f->ustLineField()->text(), "") << "line 000";
    EXPECT_EQ(f->spalteBox()->currentIndex(), 1);
    EXPECT_EQ(f->bilanzBox()->currentIndex(), 1);
    EXPECT_EQ(f->auflistenBox()->currentIndex(), 1);
    EXPECT_TRUE(f->isActive(f->propertyRow(1)));
    EXPECT_FALSE(f->isActive(f->propertyRow(2)));
    EXPECT_FALSE(f->standardButton()->isVisibleTo(f.get())) << "1200 is not in the template";

    // f is still alive while g and s are built from newly fetched dialogs; 8400 is in the
    // template, so its standard button shows, and its VAT line reads 81.
    auto g = chartForm(2, "8400");
    EXPECT_EQ(g->ustLineField()->text(), "81");
    EXPECT_TRUE(g->standardButton()->isVisibleTo(g.get()));
    // Column 2 tells the supplier 0001 apart from other rows numbered 0001; the supplier's stored
    // address fills the address form and allows its deletion.
    auto s = chartForm(2, "0001", "Lieferant");
    EXPECT_TRUE(s->ustIdField()->isEnabled());
    EXPECT_EQ(s->adresseForm()->field(kelqOVKontenAdresseForm::Ort)->text(), "Musterstadt");
    EXPECT_TRUE(s->adresseForm()->deleteButton()->isEnabled());
}

TEST_F(KontenForm, AStoredOpeningBalanceShowsEveryDigit)
{
    // The field takes what the journal books typed; what the chart holds
    // is shown and given back whole, however long.
    struct Case {
        // ab is the stored text, shown is the expected field text, and value is what values() must
        // return.
        const char *ab, *shown;
        double value;
    } const cases[] = {
        {"-12345678901.23", "12345678901.23", -12345678901.23},
        {"1234567890123", "1234567890123.00", 1234567890123.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ab);
        chart = ov_test::standardChart();
        chart[2].ab = c.ab;
        build();
        auto f = chartForm(2, "1200");
        ASSERT_TRUE(f->isOk());
        EXPECT_EQ(f->abField()->text().toStdString(), c.shown);
        // The field drops the sign, but values().ab still carries it: -12345678901.23 comes back
        // negative.
        EXPECT_DOUBLE_EQ(f->values().ab, c.value);
    }
}

TEST_F(KontenForm, ANewAccountStartsEmptyWhateverAccountIsSelected)
{
    // The supplier carries everything an account can: address, bank, VAT
    // id and line, opening balance, properties and a split.
    module1 = true;
    chart = ov_test::standardChart();
    chart[9].ust = "2 081 DE123456789";
    chart[9].ab = "-100.00";
    // Attribute 65 is bits 64 and 1; with the split in auft, the supplier row sets every kind of
    // value the form can load.
    chart[9].attr = "65";
    chart[9].auft = " 001/100";
    chart[9].prop = "E P N";
    build();
    struct Case {
        const char *what;
        std::function<std::unique_ptr<kelqOVKontenForm>()> open;
        const char *typ;
    } cases[] = {
        {"chart, supplier selected", [&] { return chartForm(1, "0001", "Lieferant"); }, "Sachkonto"},
        {"chart, customer selected", [&] { return chartForm(1, "0001 05", "Kunde"); }, "Sachkonto"},
        {"journal, new supplier", [&] { return journalForm(60002); }, "Lieferant"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<kelqOVKontenForm> f = c.open();
        ASSERT_TRUE(f->isOk());
        kelqOVKontenAdresseForm *a = f->adresseForm();
        EXPECT_EQ(a->anrede()->currentText(), "Firma");
        for (int i = 0; i < kelqOVKontenAdresseForm::FieldCount; ++i)
            EXPECT_EQ(a->field(kelqOVKontenAdresseForm::Field(i))->text(), "") << "field " << i;
        EXPECT_FALSE(a->deleteButton()->isEnabled());
        EXPECT_EQ(f->typeBox()->currentText(), c.typ);
        EXPECT_EQ(f->descField()->text(), "");
        EXPECT_EQ(f->abField()->text(), "");
        EXPECT_EQ(f->signBox()->currentIndex(), 0);
        EXPECT_EQ(f->taxBox()->currentText(), kelqOVKontenForm::noTaxCode);
        EXPECT_EQ(f->ustLineField()->text(), "");
        EXPECT_EQ(f->ustIdField()->text(), "");
        EXPECT_FALSE(f->ustIdField()->isEnabled()) << "a new account's VAT id waits for its own type";
        EXPECT_EQ(f->spalteBox()->currentIndex(), 0);
        EXPECT_EQ(f->bilanzBox()->currentIndex(), 0);
        EXPECT_EQ(f->auflistenBox()->currentIndex(), 0);
        EXPECT_EQ(f->splitList()->topLevelItemCount(), 0);
        // The seven property rows are bits 1, 2, 4 … 64.
        for (int bit = 1; bit <= 64; bit *= 2)
            EXPECT_FALSE(f->isActive(f->propertyRow(bit))) << "bit " << bit;

        // Saved as it opened, the account has no address and no bank.
        f->numberField()->setText("4980");
        f->descField()->setText("Neu");
        f->checkValues();
        ASSERT_EQ(f->result(), 1);
        // Storing the unchanged values into a fresh record must leave its optional parts unset and
        // write the empty balance as "0.00".
        auto rec = ov_xml_konto_new();
        kelq_ovStoreKonto(*rec, f->values());
        EXPECT_FALSE(rec->ADR);
        EXPECT_FALSE(rec->BIC);
        EXPECT_FALSE(rec->IBAN);
        EXPECT_FALSE(rec->UST) << "no tax code, no line, no id";
        EXPECT_FALSE(rec->AUFT);
        EXPECT_EQ(rec->AB, "0.00");
    }
}

TEST_F(KontenForm, ModulesDecideSubNumberAndOpeningBalance)
{
    struct Case {
        const char *what;
        std::string kplan;
        bool module1, module2;
    } cases[] = {
        {"module 2 on", "SKR03", false, true},
        {"module 2 off", "SKR03", false, false},
        {"module 2 off, own chart", "Eigenen", false, false},
        {"module 2 on, own chart", "Eigenen", false, true},
        {"module 1 on", "SKR03", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The flags are read by build(), so they are set before it for each case.
        kplan = c.kplan;
        module1 = c.module1;
        module2 = c.module2;
        build();
        auto f = journalForm(40001);
        // The sub-number follows module 2 alone, whatever the chart; the opening balance follows
        // module 1, both in visibility and in the Return focus chain.
        EXPECT_EQ(f->subNumberField()->isVisibleTo(f.get()), c.module2);
        EXPECT_EQ(f->abField()->isVisibleTo(f.get()), c.module1);
        const auto &chain = f->focusChain();
        EXPECT_EQ(std::count(chain.begin(), chain.end(), f->abField()), c.module1 ? 1 : 0);
        // The form is destroyed before the next case rebuilds the fixture.
        f.reset();
    }
}

TEST_F(KontenForm, SaveChecksNumberDescriptionExistenceAndSplitSum)
{
    build();
    struct Case {
        const char *what;
        bool owner;
        const char *number, *desc;
        // Percent values of the split rows; a non-empty list also switches on property 64 first.
        std::vector<int> split; // percents; "Aufteilung" on when not empty
        const char *message;    // NULL: accepted
        const char *field;      // object name of the field marked red
    } cases[] = {
        {"empty number", true, "", "X", {}, "Ungültiges Konto", "konto"},
        {"number 0000", true, "0000", "X", {}, "Ungültiges Konto", "konto"},
        {"empty description", true, "4711", "", {}, "Das Feld darf nicht leer sein", "desc"},
        {"existing, chart dialog", true, "1000", "X", {}, "Konto existiert bereits", "konto"},
        {"existing, journal", false, "1000", "X", {}, "Konto existiert bereits", "konto"},
        {"split of 99", true, "4711", "X", {60, 39}, "Kontenaufteilung ist aktiv. Die Prozentsumme muss 100 sein.",
         "aufteilung"},
        {"split of 100", true, "4711", "X", {60, 40}, nullptr, nullptr},
        {"new number", false, "4711", "X", {}, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Owner cases open a new form in the chart dialog with nothing selected; the others open
        // the journal's form without a preset.
        auto f = c.owner ? chartForm(1) : journalForm(0);
        f->numberField()->setText(c.number);
        f->descField()->setText(c.desc);
        if (!c.split.empty()) {
            // Toggles the split property on, then adds rows straight into the list. For example,
            // 60 + 39 = 99 is refused and 60 + 40 = 100 passes.
            f->onChangeLbx(f->propertyRow(64));
            for (int p : c.split)
                new kelQOVListViewItem(f->splitList(), QStringLiteral("001"), QStringLiteral("Verwaltung"),
                                       QString::number(p), QString());
        }
        // Cleared so that only messages from checkValues() are counted; RedFields records each
        // field the check marks red.
        rec.seen.clear();
        RedFields red(f.get());
        f->checkValues();
        if (c.message) {
            // A refusal shows exactly one message and marks exactly one field, named by its object
            // name.
            EXPECT_EQ(messages(), std::vector<std::string>{c.message});
            ASSERT_EQ(red.marked.size(), 1u);
            ASSERT_NE(red.marked[0], nullptr);
            EXPECT_EQ(red.marked[0]->objectName(), c.field);
            EXPECT_NE(f->result(), 1);
        } else {
            // gtest evaluates the streamed text only on failure, when rec.seen is not empty, so
            // messages()[0] is only read then.
            EXPECT_TRUE(rec.seen.empty()) << messages()[0];
            EXPECT_EQ(f->result(), 1);
        }
    }
}

TEST_F(KontenForm, NumberIsPaddedAndTheVatPropertyFollowsTheChart)
{
    struct Case {
        const char *kplan;
        const char *number;
        // byHand switches the VAT property on and off before the number is typed. ust is whether
        // the property must be active after focus leaves the number field.
        bool byHand;
        bool ust;
    } cases[] = {
        {"Einzelfirmen", "8400", false, true},   {"Einzelfirmen", "4400", false, false},
        {"Kapitalgesellschaften", "4400", false, true}, {"Kapitalgesellschaften", "8400", false, false},
        {"SKR03", "8400", false, false},         {"SKR04", "4400", false, false},
        {"Einzelfirmen", "8400", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.kplan) + " " + c.number + (c.byHand ? " by hand" : ""));
        kplan = c.kplan;
        build();
        auto f = journalForm(0);
        QTreeWidgetItem *ust = f->propertyRow(2);
        if (c.byHand) {
            f->onChangeLbx(ust); // on
            f->onChangeLbx(ust); // and off again
        }
        f->numberField()->setText(c.number);
        // Leaving the number field applies both the zero padding and the VAT rule.
        f->onFocusOut();
        EXPECT_EQ(f->isActive(ust), c.ust);
        f.reset();
    }
    kplan = "Einzelfirmen";
    build();
    auto f = journalForm(0);
    f->numberField()->setText("12");
    f->onFocusOut();
    EXPECT_EQ(f->numberField()->text(), "0012");
    // Changing an account never sets it.
    auto g = chartForm(2, "1000");
    g->numberField()->setText("8000");
    g->onFocusOut();
    EXPECT_FALSE(g->isActive(g->propertyRow(2)));
}

TEST_F(KontenForm, CashDiscountPropertiesBelongToOneGeneralLedgerAccount)
{
    build();
    auto f = journalForm(0);
    QTreeWidgetItem *kunden = f->propertyRow(8);
    // Another account holds it: refused with its number.
    f->numberField()->setText("1850");
    f->onChangeLbx(kunden);
    EXPECT_FALSE(f->isActive(kunden));
    EXPECT_EQ(messages(), std::vector<std::string>{"Das Konto 01800 ist schon als Kundenskonti definiert"});
    // Not on a customer; a type change takes both marks away.
    rec.seen.clear();
    // The slot is called by hand after each index change, so the type change takes effect before
    // the property is toggled.
    f->typeBox()->setCurrentIndex(1);
    f->onSelectionChanged(1);
    f->onChangeLbx(kunden);
    EXPECT_FALSE(f->isActive(kunden));
    f->typeBox()->setCurrentIndex(0);
    f->onSelectionChanged(0);
    QTreeWidgetItem *lief = f->propertyRow(16);
    f->onChangeLbx(lief);
    EXPECT_TRUE(f->isActive(lief));
    // A supplier type drops the property set under index 0, and none of these steps shows a
    // message.
    f->typeBox()->setCurrentIndex(2);
    f->onSelectionChanged(2);
    EXPECT_FALSE(f->isActive(lief));
    EXPECT_TRUE(rec.seen.empty());

    // The account that holds it may keep it.
    auto g = chartForm(2, "1800");
    QTreeWidgetItem *own = g->propertyRow(8);
    ASSERT_TRUE(g->isActive(own));
    // The holder can switch its own property off and on again without being refused.
    g->onChangeLbx(own);
    g->onChangeLbx(own);
    EXPECT_TRUE(g->isActive(own));
    EXPECT_TRUE(rec.seen.empty());
}

TEST_F(KontenForm, ReturnWalksTheVisibleEnabledFieldsAndWraps)
{
    // With module 2 off, the sub-number is hidden, so the walk must skip it.
    module2 = false;
    build();
    auto f = journalForm(40001);
    // Focus only moves in a shown, active window.
    ASSERT_TRUE(kelq_test::showActive(*f));
    f->typeBox()->setFocus();
    QApplication::processEvents();
    std::vector<std::string> walked;
    // Eleven presses cover the ten reachable fields plus the wrap back to "typ"; hidden or
    // disabled fields never receive focus.
    for (int i = 0; i < 11; ++i) {
        QWidget *at = QApplication::focusWidget();
        walked.push_back(at ? at->objectName().toStdString() : "none");
        f->onReturnPressed();
        QApplication::processEvents();
    }
    EXPECT_EQ(walked, (std::vector<std::string>{"typ", "vz", "konto", "desc", "spalte", "bilanz", "auflisten",
                                                "steuer", "ust_zeile", "save", "typ"}));
    // Digits typed after the number go to the description, never to the
    // hidden sub-number.
    f->numberField()->clear();
    f->numberField()->setFocus();
    // The fourth digit completes the number and moves focus to the description, so the rest of
    // what is typed lands there.
    QTest::keyClicks(f->numberField(), "0002");
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), f->descField());
    EXPECT_EQ(f->subNumberField()->text(), "");
    f->hide();
}

TEST_F(KontenForm, AFinalPeriodLocksTheFormButKeepsAddressAndTemplate)
{
    // final marks the period as closed before build(); combos and buttons are disabled, and text
    // fields turn read-only instead.
    final = true;
    build();
    auto f = chartForm(2, "8400");
    for (QWidget *w : std::initializer_list<QWidget *>{f->typeBox(), f->spalteBox(), f->bilanzBox(),
                                                        f->auflistenBox(), f->signBox(), f->taxBox(),
                                                        f->saveButton(), f->splitNewButton()})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    for (kelQLineEdit *e : {f->digitField(), f->numberField(), f->descField(), f->abField(), f->ustLineField()})
        EXPECT_TRUE(e->isReadOnly()) << e->objectName().toStdString();
    EXPECT_TRUE(f->standardButton()->isVisibleTo(f.get()));
    QTreeWidgetItem *first = f->propertyRow(1);
    const bool was = f->isActive(first);
    // Activating a property row is the same path a double click takes; in a final period it must
    // leave the row as it was.
    emit f->propertyList()->itemActivated(first, 0);
    EXPECT_EQ(f->isActive(first), was);
}

TEST_F(KontenForm, TemplateValuesReplaceWhatTheTemplateHolds)
{
    chart = ov_test::standardChart();
    // The template row gets a split, property 64 and a balance, so that restoring visibly takes
    // them away.
    chart[1].auft = " 001/100";
    chart[1].attr = "64";
    chart[1].ab = "-5";
    build();
    auto f = chartForm(2, "8400");
    ASSERT_EQ(f->splitList()->topLevelItemCount(), 1);
    f->ustLineField()->setText("99");
    f->spalteBox()->setCurrentIndex(1);
    // KELQ_ASK_B2 declines the question; only KELQ_ASK_B3 ("&Ja") applies the template.
    rec.answers = {KELQ_ASK_B2};
    f->onStandard();
    EXPECT_EQ(f->descField()->text(), "Erlöse 19%") << "nothing without \"&Ja\"";
    ASSERT_EQ(rec.seen.size(), 1u);
    EXPECT_EQ(rec.seen[0].text, "Alles auf Standardwerte wiederherstellen?");

    rec.answers = {KELQ_ASK_B3};
    f->onStandard();
    EXPECT_EQ(f->descField()->text(), "Erlöse 19% USt");
    for (int bit : {1, 2, 64})
        EXPECT_TRUE(f->isActive(f->propertyRow(bit))) << bit;
    EXPECT_FALSE(f->isActive(f->propertyRow(4)));
    EXPECT_EQ(f->splitList()->topLevelItemCount(), 0);
    EXPECT_FALSE(f->splitList()->isEnabled());
    EXPECT_FALSE(f->splitNewButton()->isEnabled());
    EXPECT_EQ(f->spalteBox()->currentIndex(), 0);
    EXPECT_EQ(f->taxBox()->currentIndex(), 0);
    EXPECT_EQ(f->ustLineField()->text(), "");
    EXPECT_EQ(f->abField()->text(), "");
    // The balance is cleared but the sign box keeps its value, and the number and type are never
    // touched.
    EXPECT_EQ(f->signBox()->currentText(), "Ausgang") << "the sign stays";
    EXPECT_EQ(f->numberField()->text(), "8400");
    EXPECT_EQ(f->typeBox()->currentText(), "Sachkonto");

    // An unreadable template is reported and changes nothing.
    writeFile(file("etc/Konten_SK03.xml"), "<kaputt");
    f->descField()->setText("Eigene");
    rec.seen.clear();
    rec.answers = {KELQ_ASK_B3};
    f->onStandard();
    ASSERT_EQ(rec.seen.size(), 2u);
    EXPECT_NE(rec.seen[1].stack.find("ov_xml_konten_read() fails"), std::string::npos);
    EXPECT_EQ(f->descField()->text(), "Eigene");
}

TEST_F(KontenForm, WithoutTaxRatesOrReadableCostCentresThereIsNoForm)
{
    struct Case {
        const char *what;
        std::function<void()> spoil;
        const char *reason;
        // missing tells a removed file, which is explained to the user, apart from one that exists
        // but cannot be parsed, which counts as an internal error.
        bool missing;
    } cases[] = {
        {"no steuer.xml", [this] { std::filesystem::remove(file("etc/steuer.xml")); },
         "ov_xml_steuer_read() fails", true},
        {"unreadable kostenstellen.xml",
         [this] { writeFile(periodDir() + "/kostenstellen.xml", "<x"); },
         "ov_xml_kostenstellen_read() fails", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The file is spoiled after build(), so the fixture's own setup succeeds and only the
        // form's construction in onNew() fails.
        build();
        c.spoil();
        d = keptDialog();
        d->onNew();
        ASSERT_EQ(rec.seen.size(), 1u);
        // A file that is missing is no fault of the program's: it is told
        // with its cause; one that does not read is.
        const ov_test::ToldBox told = ov_test::toldBox(rec.seen[0].text);
        if (c.missing) {
            EXPECT_NE(told.sentence.find("weil eine Datei oder ein Ordner fehlt"), std::string::npos)
                << told.sentence;
            EXPECT_NE(told.details.find(c.reason), std::string::npos) << told.details;
            rec.seen.clear();
            continue;
        }
        // rfind(..., 0) == 0 tests that the text starts with the internal-error heading of
        // onNew().
        EXPECT_EQ(rec.seen[0].text.rfind("Ooops! Interner Fehler bei:\nkelqOVKontenDialog::onNew()", 0), 0u);
        EXPECT_NE(rec.seen[0].stack.find("new kelqOVKontenForm() fails"), std::string::npos);
        EXPECT_NE(rec.seen[0].stack.find(c.reason), std::string::npos) << rec.seen[0].stack;
        rec.seen.clear();
    }
}

} // namespace
