// The chart-of-accounts dialog over a real company: loading and grouping,
// filters and search, header sorting, new, changed and deleted accounts
// written through the account form, failures, the opener, and the printout.
#include "masterdata/kelq_ov_konten_dialog.h"

#include "app/kelq_ov_firma.h"
#include "app/kelq_ov_menu_state.h"
#include "app/kelq_ov_neighbours.h"
#include "datafiles/ov_keyring.h"
#include "masterdata/kelq_ov_konten_adresse_form.h"
#include "masterdata/kelq_ov_konten_aufteilung_form.h"
#include "masterdata/ov_masterdata_register.h"
#include "support/io_fault.h"
#include "support/kelq_gui_harness.h"
#include "support/py_decrypt.h"
#include "support/shell.h"
#include "support/xml_children.h"
#include "ui/kelq_check_box.h"
#include "ui/kelq_combobox.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_push_button.h"
#include "ui/kelq_text_browser.h"

#include "kelq_ov_konten_testutil.h"

#include <QAction>
#include <QHeaderView>
#include <QPrinter>
#include <QSignalSpy>
#include <QTest>

#include <filesystem>

namespace {

using ov_test::FormAnswers;
using ov_test::shownRows;

// Column 0 of the rows that are shown, in display order.
std::vector<std::string> visible(const kelqOVKontenDialog &d)
{
    // shownRows puts a hidden row in brackets, as "[1590]" in the first test, and those rows are
    // skipped here.
    std::vector<std::string> out;
    for (const std::string &r : shownRows(d))
        if (r.front() != '[')
            out.push_back(r);
    return out;
}

std::string current(const kelqOVKontenDialog &d)
{
    // The text is "number description" of the current row, or empty when no row is current.
    const QTreeWidgetItem *r = d.list()->currentItem();
    return r ? r->text(0).toStdString() + " " + r->text(1).toStdString() : std::string();
}

// Only top-level rows are searched. The type in column 2 is needed because "0001" is the number of
// a customer and of a supplier alike. The result is NULL when no row matches.
QTreeWidgetItem *rowOf(const kelqOVKontenDialog &d, const char *konto, const char *typ)
{
    for (int i = 0; i < d.list()->topLevelItemCount(); ++i) {
        QTreeWidgetItem *r = d.list()->topLevelItem(i);
        if (r->text(0) == QLatin1String(konto) && r->text(2) == QLatin1String(typ))
            return r;
    }
    return nullptr;
}

void chooseFilter(kelqOVKontenDialog &d, const char *text)
{
    // Picks the combo entry by its shown text and then calls setFilter(0), so the list is filtered
    // before the caller checks the rows.
    d.typeFilter()->setCurrentIndex(d.typeFilter()->findText(QString::fromUtf8(text)));
    d.setFilter(0);
}

struct KontenDialog : ov_test::KontenFixture {
    // The accounts of the chart file as the independent decryption reads
    // them: each KONTO element's text, in file order.
    std::vector<std::string> decryptedAccounts()
    {
        // Starts at -1, so a decryption that never sets the status fails the check below.
        int status = -1;
        // On failure the check prints the decryption's output.
        const std::string xml = ov_test::py_decrypt(kontenPath(), key(), &status);
        EXPECT_EQ(status, 0) << xml;
        return ov_test::child_texts(xml, "KONTEN_LIST");
    }
};

// The page count pdfinfo reads from a PDF file (-1 when it cannot).
int pdfPages(const std::string &pdf)
{
    const std::string info = ov_test::shell_out("pdfinfo " + ov_test::shell_quote(pdf));
    const size_t at = info.find("Pages:");
    // atoi skips the blanks that follow "Pages:"; the 6 is that label's length.
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

TEST_F(KontenDialog, ShowsTheChartGroupedByTypeInAccountOrder)
{
    build();
    auto d = dialog();
    EXPECT_EQ(d->windowTitle(), "k.e.l. Ovanta - Konten");
    // Each type has a group row followed by its accounts in number order. The non-standard 1590 is
    // hidden by the standard filter, and the supplier shows no sub-number.
    EXPECT_EQ(shownRows(*d), (std::vector<std::string>{"Sachkonten", "1000", "1200", "1300", "1360", "[1590]",
                                                       "1800", "8400", "Kunden", "0001 00", "0001 05",
                                                       "Lieferanten", "0001"}));
    EXPECT_EQ(current(*d), "1000 Kasse");
    EXPECT_TRUE(d->propertyView()->toPlainText().contains("Anzeige in Journal"));
    EXPECT_TRUE(d->changeButton()->isEnabled());
    // No message was shown while the dialog loaded.
    EXPECT_TRUE(rec.seen.empty());

    // The non-standard account appears when the box is cleared.
    d->standardFilter()->setChecked(false);
    // Index 5 now holds 1590 without brackets, the same place it had while hidden.
    EXPECT_EQ(shownRows(*d)[5], "1590");

    // The unknown type is gone after the next write; the file follows the
    // list, the hidden account included.
    QSignalSpy changed(d.get(), &kelqOVKontenDialog::kontenChanged);
    d->complete();
    // complete() writes the chart, ends the dialog with result 1 and emits kontenChanged exactly
    // once.
    EXPECT_EQ(d->result(), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(fileAccounts(), (std::vector<std::string>{
                                  "Sachkonto 1000/00 Kasse", "Sachkonto 1200/00 Bank", "Sachkonto 1300/00 Umbuchung",
                                  "Sachkonto 1360/00 Überweisungen", "Sachkonto 1590/00 Durchlaufende Posten",
                                  "Sachkonto 1800/00 Gewährte Skonti", "Sachkonto 8400/00 Erlöse 19%",
                                  "Kunde 0001/00 Meier", "Kunde 0001/05 Meier Filiale",
                                  "Lieferant 0001/05 Schulz Lieferungen"}));
}

TEST_F(KontenDialog, CustomersShowTheirSubNumberOnlyWithModuleTwo)
{
    // Without module 2, both customers show as a plain "0001".
    module2 = false;
    build();
    auto d = dialog();
    EXPECT_EQ(visible(*d), (std::vector<std::string>{"Sachkonten", "1000", "1200", "1300", "1360", "1800", "8400",
                                                     "Kunden", "0001", "0001", "Lieferanten", "0001"}));
    // Both customers keep their sub-numbers when the chart is written.
    d->complete();
    const auto k = readChart();
    // Index 8 is the second customer, "Meier Filiale", whose sub-number "05" survives although it
    // was never shown.
    EXPECT_EQ(k->KONTEN_LIST[8]->KONTO_NZ, "05");
}

TEST_F(KontenDialog, FilterAndSearchShowAndHideRows)
{
    build();
    // In each step the filter is set before the search text.
    struct Step {
        const char *filter; // NULL: leave it
        const char *search; // NULL: leave it
        std::vector<std::string> visible;
        std::string current;
    };
    struct Case {
        const char *what;
        std::vector<Step> steps;
    } cases[] = {
        {"customers", {{"Kunden", nullptr, {"Kunden", "0001 00", "0001 05"}, "0001 00 Meier"}}},
        {"all and a name in capitals",
         {{"Alle", "KASSE", {"Sachkonten", "1000", "Kunden", "Lieferanten"}, "1000 Kasse"}}},
        {"a longer text under a type filter only hides further",
         {{"Sachkonten", "ba", {"Sachkonten", "1200"}, "1200 Bank"},
          {nullptr, "b", {"Sachkonten", "1200"}, "1200 Bank"},
          {nullptr, "", {"Sachkonten", "1000", "1200", "1300", "1360", "1800", "8400"}, "1000 Kasse"}}},
        {"all reaches what the standard filter hid",
         {{"Alle", "durchlauf", {"Sachkonten", "1590", "Kunden", "Lieferanten"}, "1590 Durchlaufende Posten"}}},
        {"the number matches too", {{"Alle", "0001 0", {"Sachkonten", "Kunden", "0001 00", "0001 05", "Lieferanten"},
                                     "0001 05 Meier Filiale"}}},
    };
    // A fresh dialog for each case, so filter and search text do not carry over from the case
    // before.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto d = dialog();
        for (const Step &s : c.steps) {
            if (s.filter)
                chooseFilter(*d, s.filter);
            if (s.search)
                d->searchField()->setText(QString::fromUtf8(s.search));
            // Group rows of other types stay visible under "Alle" even when none of their accounts
            // match. Shortening "ba" to "b" keeps Umbuchung and Überweisungen hidden although both
            // contain a b, and only the empty text brings the type's rows back.
            EXPECT_EQ(visible(*d), s.visible);
            EXPECT_EQ(current(*d), s.current);
        }
    }
}

TEST_F(KontenDialog, ATypeWithoutAccountsKeepsItsGroupRow)
{
    chart = {{"Sachkonto", "1000", "00", "Kasse"}, {"Lieferant", "0001", "00", "Schulz"}};
    build();
    // This chart has no customer, so "Kunden" is a group row with no accounts.
    auto d = dialog();
    chooseFilter(*d, "Kunden");
    EXPECT_EQ(visible(*d), (std::vector<std::string>{"Kunden"}));
    EXPECT_EQ(d->currentTyp(), "Kunden");
    // Group rows count as account 0000 of their type.
    EXPECT_TRUE(d->exists("Kunde", 0, 0, 1));
    // Kunde 1 does not exist in this chart, while Lieferant 1 does.
    EXPECT_FALSE(d->exists("Kunde", 1, 0, 1));
    EXPECT_TRUE(d->exists("Lieferant", 1, 0, 1));
}

TEST_F(KontenDialog, HeaderClicksSortAndKeepGroupRowsInFront)
{
    build();
    auto d = dialog();
    QHeaderView *header = d->list()->header();
    // The list starts ascending by number, so the first click on column 0 reverses both the types
    // and the accounts within each type, while each group row stays at the head of its accounts.
    emit header->sectionClicked(0);
    EXPECT_EQ(shownRows(*d), (std::vector<std::string>{"Lieferanten", "0001", "Kunden", "0001 00", "0001 05",
                                                       "Sachkonten", "8400", "1800", "[1590]", "1360", "1300", "1200",
                                                       "1000"}));
    emit header->sectionClicked(0);
    EXPECT_EQ(shownRows(*d), (std::vector<std::string>{"Sachkonten", "1000", "1200", "1300", "1360", "[1590]",
                                                       "1800", "8400", "Kunden", "0001 00", "0001 05",
                                                       "Lieferanten", "0001"}));
    emit header->sectionClicked(1); // descending
    emit header->sectionClicked(1); // ascending
    // Ascending by description puts Überweisungen (1360) before Umbuchung (1300). Customers and
    // the supplier keep their own order under their group rows.
    EXPECT_EQ(shownRows(*d), (std::vector<std::string>{"Sachkonten", "1200", "[1590]", "8400", "1800", "1000",
                                                       "1360", "1300", "Kunden", "0001 00", "0001 05",
                                                       "Lieferanten", "0001"}));
    // The next write keeps the order shown.
    d->complete();
    const auto k = readChart();
    std::vector<std::string> numbers;
    for (const auto &a : k->KONTEN_LIST)
        numbers.push_back(*a->KONTO);
    // The file takes the sorted order, the hidden 1590 at its place in it. Each of the three
    // "0001" entries keeps its type's position.
    EXPECT_EQ(numbers, (std::vector<std::string>{"1200", "1590", "8400", "1800", "1000", "1360", "1300", "0001",
                                                 "0001", "0001"}));
}

// The last account of the chart with that description, or NULL.
const ov_xml_konto *byDesc(const ov_xml_konten &k, const char *desc)
{
    // The loop does not stop at the first match, so a duplicate description yields the last
    // account.
    const ov_xml_konto *found = nullptr;
    for (const auto &a : k.KONTEN_LIST)
        if (a->DESC == desc)
            found = a.get();
    return found;
}

// Fills a new customer account through the form and its sub-forms.
int fillNewCustomer(kelqOVKontenForm &f)
{
    // Calls the slots that the user's choice and the field's focus loss would reach, in that
    // order. The number "2" is stored as "0002".
    f.typeBox()->setCurrentIndex(1);
    f.onSelectionChanged(1);
    f.numberField()->setText("2");
    f.onFocusOut();
    f.subNumberField()->setText("3");
    f.descField()->setText("Neukunde");
    // With signBox at index 1, the 12.50 is stored as AB "-12.50".
    f.abField()->setText("12.50");
    f.signBox()->setCurrentIndex(1);
    f.taxBox()->setCurrentIndex(3);
    f.ustLineField()->setText("81");
    f.ustIdField()->setText("DE999");
    // Toggles property rows 1 and 64, which the test reads back as ATTR 1 + 64 = 65.
    f.onChangeLbx(f.propertyRow(1));
    f.onChangeLbx(f.propertyRow(64));
    {
        // While split is in scope, the split form that newKst opens is filled with centre 1 at 100
        // percent and accepted through checkValues.
        FormAnswers<kelqOVKontenAufteilungForm> split([](kelqOVKontenAufteilungForm &s) {
            s.centreBox()->setCurrentIndex(1);
            s.percentField()->setText("100");
            s.checkValues();
            return s.result();
        });
        f.newKst();
    }
    // The address form is reached through the account form and filled directly, without being
    // opened.
    kelqOVKontenAdresseForm *a = f.adresseForm();
    a->anrede()->setCurrentIndex(1);
    a->field(kelqOVKontenAdresseForm::Name)->setText("Hans Neu");
    a->field(kelqOVKontenAdresseForm::Str)->setText("Weg 2");
    a->field(kelqOVKontenAdresseForm::Plz)->setText("54321");
    a->field(kelqOVKontenAdresseForm::Ort)->setText("Dorf");
    a->field(kelqOVKontenAdresseForm::Bic)->setText("BICBICBI");
    a->field(kelqOVKontenAdresseForm::Iban)->setText("DE001");
    f.checkValues();
    // The form's result is the answer given to the form opened by the dialog.
    return f.result();
}

TEST_F(KontenDialog, NewAccountIsWrittenWithEveryFieldAndReachesTheMainWindow)
{
    module1 = true;
    build();
    // The main window must exist, because the dialog is reached through its Konten menu item and
    // it reloads accounts afterwards.
    window();
    // Installs fresh neighbours and keeps the old ones, which are put back after the run.
    const auto old = kelq_ovSetNeighbours(kelq_ovNeighbours());
    ov_masterdataRegister();
    int changes = -1;
    {
        FormAnswers<kelqOVKontenForm> form(fillNewCustomer);
        FormAnswers<kelqOVKontenDialog> run([&](kelqOVKontenDialog &d) {
            QSignalSpy spy(&d, &kelqOVKontenDialog::kontenChanged);
            d.onNew();
            changes = spy.count();
            EXPECT_EQ(current(d), "0002 03 Neukunde");
            return 0; // the close button: nothing more is written
        });
        (*w)->item(kelqOVItem::Konten)->setEnabled(true);
        (*w)->item(kelqOVItem::Konten)->trigger();
        EXPECT_EQ(run.runs, 1);
    }
    kelq_ovSetNeighbours(old);
    EXPECT_EQ(changes, 1);
    // The streamed message is evaluated only on failure, so rec.seen[0] is read only when a
    // message exists.
    EXPECT_TRUE(rec.seen.empty()) << rec.seen[0].text << rec.seen[0].stack;

    const auto k = readChart();
    const ov_xml_konto *n = byDesc(*k, "Neukunde");
    ASSERT_TRUE(n);
    EXPECT_EQ(n->TYPE, "Kunde");
    EXPECT_EQ(n->KONTO, "0002");
    EXPECT_EQ(n->KONTO_NZ, "03");
    EXPECT_EQ(n->ATTR, "65");
    EXPECT_EQ(n->AB, "-12.50");
    EXPECT_EQ(n->UST, "2 081 DE999");
    EXPECT_EQ(n->PROP, "S A T");
    EXPECT_EQ(n->AUFT, " 012/100");
    ASSERT_TRUE(n->ADR);
    EXPECT_EQ(n->ADR->ANREDE, "Herr");
    EXPECT_EQ(n->ADR->NAME, "Hans Neu");
    EXPECT_EQ(n->BIC, "BICBICBI");
    EXPECT_EQ(n->IBAN, "DE001");
    // The main window reloaded its accounts.
    EXPECT_EQ((*w)->konten()->kontoName("Kunde", 2), "Neukunde");
}

// Bank identifiers typed as they are printed, blanks and all: each field
// takes its whole identifier, a full IBAN keeps the focus, so that the
// blank typed next presses no "Schliessen", and the account stores them
// whole and without their blanks, the VAT ID too.
TEST_F(KontenDialog, IdentifiersTypedAsPrintedAreStoredWhole)
{
    using A = kelqOVKontenAdresseForm;
    build();
    window();
    const auto old = kelq_ovSetNeighbours(kelq_ovNeighbours());
    ov_masterdataRegister();
    // Through the real event queue, to whatever has the focus.
    auto type = [](const char *keys) {
        for (const char *k = keys; *k; ++k) {
            QWidget *to = QApplication::focusWidget();
            if (!to) {
                // Stops typing at the first key that has nowhere to go.
                ADD_FAILURE() << "nothing has the focus for '" << *k << "' of " << keys;
                return;
            }
            QTest::keyClick(to, *k);
        }
    };
    bool typed = false;
    {
        // The address form is opened by openAdresse in the account form's answer below, and
        // address fills it.
        FormAnswers<A> address([&](A &a) {
            EXPECT_TRUE(kelq_test::showActive(a));
            a.field(A::Name)->setText("Hans Neu");
            a.field(A::Str)->setText("Weg 2");
            a.field(A::Plz)->setText("54321");
            a.field(A::Ort)->setText("Dorf");
            a.field(A::Bic)->setFocus();
            type("COBA DE FF XXX");
            EXPECT_EQ(a.focusWidget(), a.field(A::Iban)) << "a full BIC moves on to the IBAN";
            type("DE89 3704 0044 0532 0130 00");
            EXPECT_EQ(a.focusWidget(), a.field(A::Iban)) << "a full IBAN keeps the focus";
            // The blank after a full IBAN must not reach a button, so the form is still shown and
            // not accepted.
            type(" ");
            EXPECT_TRUE(a.isVisible()) << "the blank typed on closed the form";
            EXPECT_NE(a.result(), 1);
            typed = true;
            // Closed through its own button, and typed records that this answer ran to its end.
            a.closeButton()->click();
            return a.result();
        });
        FormAnswers<kelqOVKontenForm> form([&](kelqOVKontenForm &f) {
            f.typeBox()->setCurrentIndex(1);
            f.onSelectionChanged(1);
            f.numberField()->setText("2");
            f.onFocusOut();
            f.descField()->setText("Neukunde");
            // The VAT ID is typed with blanks and must be stored without them.
            QTest::keyClicks(f.ustIdField(), "DE 123 456 789");
            f.openAdresse();
            f.checkValues();
            return f.result();
        });
        FormAnswers<kelqOVKontenDialog> run([&](kelqOVKontenDialog &d) {
            d.onNew();
            return 0;
        });
        (*w)->item(kelqOVItem::Konten)->setEnabled(true);
        (*w)->item(kelqOVItem::Konten)->trigger();
        EXPECT_EQ(run.runs, 1);
    }
    kelq_ovSetNeighbours(old);
    EXPECT_TRUE(typed);
    EXPECT_TRUE(rec.seen.empty()) << rec.seen[0].text;

    const auto k = readChart();
    const ov_xml_konto *n = byDesc(*k, "Neukunde");
    ASSERT_TRUE(n);
    EXPECT_EQ(n->IBAN, "DE89370400440532013000");
    EXPECT_EQ(n->BIC, "COBADEFFXXX");
    ASSERT_TRUE(n->UST);
    // Only the end of the UST text is checked, the ID without its blanks.
    EXPECT_TRUE(n->UST->ends_with(" DE123456789")) << *n->UST;
}

TEST_F(KontenDialog, ANewAccountTakesNothingFromTheSelectedOne)
{
    struct Case {
        const char *typ;
        int typIndex;
        const char *number;
    } cases[] = {{"Sachkonto", 0, "4980"}, {"Lieferant", 2, "0002"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typ);
        build();
        auto d = dialog();
        // Writing once first means both snapshots come from the dialog's own writer, so they
        // differ only by the new account.
        ASSERT_EQ(d->syncXMLData(nullptr), 0);
        const std::vector<std::string> before = decryptedAccounts();
        // The supplier with address and bank is the current row.
        d->list()->setCurrentItem(rowOf(*d, "0001", "Lieferant"));
        FormAnswers<kelqOVKontenForm> form([&c](kelqOVKontenForm &f) {
            f.typeBox()->setCurrentIndex(c.typIndex);
            f.onSelectionChanged(c.typIndex);
            f.numberField()->setText(c.number);
            f.descField()->setText("Neu");
            f.checkValues();
            return f.result();
        });
        d->onNew();
        EXPECT_EQ(form.runs, 1);
        EXPECT_TRUE(rec.seen.empty());

        // Every account that was there is unchanged; the new one has no
        // address and no bank of its own.
        const std::vector<std::string> after = decryptedAccounts();
        std::vector<std::string> added;
        // A set difference by text: every account of after that is not found in before.
        for (const std::string &a : after)
            if (std::find(before.begin(), before.end(), a) == before.end())
                added.push_back(a);
        ASSERT_EQ(added.size(), 1u);
        EXPECT_EQ(after.size(), before.size() + 1);
        // The account's text element holds "Neu" exactly.
        EXPECT_NE(added[0].find(">Neu<"), std::string::npos) << added[0];
        for (const char *element : {"<ADR", "<BIC", "<IBAN"})
            EXPECT_EQ(added[0].find(element), std::string::npos) << element << " in " << added[0];
    }
}

// "TYPE KONTO" of the account rows in display order, and of the file's
// accounts in file order.
std::vector<std::string> listAccounts(const kelqOVKontenDialog &d)
{
    // Group rows are skipped, and only the first four characters of column 0 are used, so the
    // sub-number is dropped.
    std::vector<std::string> out;
    for (int i = 0; i < d.list()->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *r = d.list()->topLevelItem(i);
        if (!kelqOVKontenDialog::isGroupRow(r))
            out.push_back((r->text(2) + " " + r->text(0).left(4)).toStdString());
    }
    return out;
}

TEST_F(KontenDialog, TheFileKeepsTheOrderTheListShows)
{
    build();
    auto d = dialog();
    ASSERT_EQ(d->syncXMLData(nullptr), 0);
    const std::vector<std::string> before = decryptedAccounts();
    auto fileAccountsNow = [this] {
        std::vector<std::string> out;
        const auto chart = readChart();
        for (const auto &a : chart->KONTEN_LIST)
            out.push_back(a->TYPE.value_or("") + " " + a->KONTO.value_or(""));
        return out;
    };
    EXPECT_EQ(fileAccountsNow(), listAccounts(*d));
    // Builds a form answer that sets only number and description, leaving the type as the form
    // opens it, which is Sachkonto here.
    auto answer = [](const char *number, const char *desc) {
        return [=](kelqOVKontenForm &f) {
            f.numberField()->setText(number);
            f.descField()->setText(desc);
            f.checkValues();
            return f.result();
        };
    };

    // A new account lands between 1800 and 8400 in the list and in the
    // file; nothing else in the file changes.
    {
        FormAnswers<kelqOVKontenForm> form(answer("4980", "Sonstige Aufwendungen"));
        d->onNew();
    }
    std::vector<std::string> after = decryptedAccounts();
    // The new account is expected at the index 8400 had before, that is, just ahead of 8400.
    const auto at = std::find_if(before.begin(), before.end(),
                                 [](const std::string &a) { return a.find(">8400<") != std::string::npos; });
    ASSERT_NE(at, before.end());
    ASSERT_EQ(after.size(), before.size() + 1);
    const auto added = after.begin() + (at - before.begin());
    EXPECT_NE(added->find(">4980<"), std::string::npos) << *added;
    // With the new account removed, every other decrypted account must match its text from before.
    after.erase(added);
    EXPECT_EQ(after, before);
    EXPECT_EQ(fileAccountsNow(), listAccounts(*d));

    // A changed number moves the account in both alike.
    d->list()->setCurrentItem(rowOf(*d, "1000", "Sachkonto"));
    {
        FormAnswers<kelqOVKontenForm> form(answer("9000", "Kasse"));
        d->onChange();
    }
    const std::vector<std::string> shown = listAccounts(*d);
    EXPECT_EQ(fileAccountsNow(), shown);
    // The eight general-ledger accounts are now 1200, 1300, 1360, 1590, 1800, 4980, 8400 and 9000,
    // so 9000 is at index 7.
    EXPECT_EQ(shown[7], "Sachkonto 9000") << "the last general-ledger account";
}

TEST_F(KontenDialog, ChangingAnAccountKeepsWhatTheFormDoesNotEdit)
{
    build();
    auto d = dialog();
    d->list()->setCurrentItem(rowOf(*d, "0001", "Lieferant"));
    FormAnswers<kelqOVKontenForm> form([](kelqOVKontenForm &f) {
        EXPECT_EQ(f.windowTitle(), "k.e.l. Ovanta - Konto ändern");
        EXPECT_EQ(f.descField()->text(), "Schulz Lieferungen");
        f.descField()->setText("Schulz & Söhne");
        f.checkValues();
        return f.result();
    });
    QSignalSpy changed(d.get(), &kelqOVKontenDialog::kontenChanged);
    d->onChange();
    EXPECT_EQ(form.runs, 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(current(*d), "0001 Schulz & Söhne");
    const auto k = readChart();
    const ov_xml_konto *s = ov_xml_konto_find(k.get(), "Lieferant", 1);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->DESC, "Schulz & Söhne");
    EXPECT_EQ(s->KONTO_NZ, "05");
    // A changed account carries the hint "upd" in the file.
    EXPECT_EQ(s->I_DML_HINT, "upd");
    ASSERT_TRUE(s->ADR);
    EXPECT_EQ(s->ADR->LKZ, "D");
    EXPECT_EQ(s->ADR->LKZ_LANG, "Deutschland");
    EXPECT_EQ(s->ADR->STR, "Hauptstr. 1");
    EXPECT_EQ(s->IBAN, "DE02120300000000202051");
    // The supplier had no AUFT, and the change does not add one.
    EXPECT_FALSE(s->AUFT);

    // A cancelled form changes nothing.
    const std::string before = kontenBytes();
    // Returning 0 answers the form as cancelled.
    FormAnswers<kelqOVKontenForm> cancel([](kelqOVKontenForm &) { return 0; });
    d->onChange();
    EXPECT_EQ(kontenBytes(), before);
}

TEST_F(KontenDialog, APresetAccountOpensTheFormAtOnceAndClosesAfterIt)
{
    build();
    FormAnswers<kelqOVKontenForm> form([](kelqOVKontenForm &f) {
        EXPECT_EQ(f.typeBox()->currentText(), "Kunde");
        EXPECT_EQ(f.numberField()->text(), "0002");
        f.descField()->setText("Vom Journal");
        f.checkValues();
        return f.result();
    });
    // A preset account opens the form at once, with type Kunde and number 0002 filled in. exec
    // then returns 1 after that single form.
    auto d = dialog(40002);
    EXPECT_EQ(d->exec(), 1);
    EXPECT_EQ(form.runs, 1);
    EXPECT_NE(ov_xml_konto_find(readChart().get(), "Kunde", 2), nullptr);
}

TEST_F(KontenDialog, DoubleClickAndReturnOpenTheFormOnceEach)
{
    build();
    auto d = dialog();
    // The dialog must be shown and active for the mouse and key events to reach the list.
    ASSERT_TRUE(kelq_test::showActive(*d));
    FormAnswers<kelqOVKontenForm> form([](kelqOVKontenForm &) { return 0; });
    QTreeWidgetItem *bank = rowOf(*d, "1200", "Sachkonto");
    const QPoint at = d->list()->visualItemRect(bank).center();
    // A double click as the window system delivers it: a click, then the
    // second press as a double click.
    QTest::mouseClick(d->list()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(d->list()->viewport(), Qt::LeftButton, {}, at);
    // The click before the double click opens nothing, so the form ran once.
    EXPECT_EQ(form.runs, 1);
    EXPECT_EQ(current(*d), "1200 Bank");
    // Return on the current row opens the form a second time.
    QTest::keyClick(d->list(), Qt::Key_Return);
    EXPECT_EQ(form.runs, 2);
    d->hide();
}

TEST_F(KontenDialog, DeleteAsksAndKeepsTheGroupRow)
{
    build();
    auto d = dialog();
    d->list()->setCurrentItem(rowOf(*d, "0001", "Lieferant"));
    const std::string before = kontenBytes();
    // The first answer, KELQ_ASK_B2, leaves the file byte for byte as it was. KELQ_ASK_B3 then
    // deletes the account.
    rec.answers = {KELQ_ASK_B2};
    d->onDelete();
    ASSERT_EQ(rec.seen.size(), 1u);
    EXPECT_NE(rec.seen[0].text.find("Konto 0001 löschen?"), std::string::npos) << rec.seen[0].text;
    EXPECT_EQ(kontenBytes(), before);
    rec.answers = {KELQ_ASK_B3};
    d->onDelete();
    // The only supplier is gone, but its group row "Lieferanten" stays at the end of the list.
    EXPECT_EQ(shownRows(*d).back(), "Lieferanten");
    EXPECT_EQ(ov_xml_konto_find(readChart().get(), "Lieferant", 1), nullptr);
}

TEST_F(KontenDialog, AFinalPeriodOffersNoNewAndNoDelete)
{
    final = true;
    build();
    auto d = dialog();
    // In a final period, New and Delete are off while Change stays on.
    EXPECT_FALSE(d->newButton()->isEnabled());
    EXPECT_FALSE(d->deleteButton()->isEnabled());
    EXPECT_TRUE(d->changeButton()->isEnabled());
    d->list()->setCurrentItem(rowOf(*d, "1200", "Sachkonto"));
    // Selecting an account does not enable Delete either.
    EXPECT_FALSE(d->deleteButton()->isEnabled());
}

TEST_F(KontenDialog, AnUnreadableChartClosesTheDialogBeforeItShows)
{
    build();
    window();
    writeFile(kontenPath(), "<kaputt");
    auto d = dialog();
    ASSERT_EQ(rec.seen.size(), 1u);
    // The comparison rfind(..., 0) == 0 checks that the message starts with the init() error text.
    EXPECT_EQ(rec.seen[0].text.rfind("Ooops! Interner Fehler bei:\nkelqOVKontenDialog::init()", 0), 0u);
    EXPECT_NE(rec.seen[0].stack.find("ov_xml_konten_read() fails"), std::string::npos);
    FormAnswers<kelqOVKontenDialog> never([](kelqOVKontenDialog &) { return 1; });
    // exec returns 0 at once, and no dialog answer runs.
    EXPECT_EQ(d->exec(), 0);
    EXPECT_EQ(never.runs, 0);
    // The broken file is left exactly as it was.
    EXPECT_EQ(kontenBytes(), "<kaputt");
}

TEST_F(KontenDialog, WithoutAChartTheFirstAccountCreatesAnEncryptedOne)
{
    build();
    window();
    std::filesystem::remove(kontenPath());
    auto d = dialog();
    // Without a chart the list is empty and Change is off.
    EXPECT_TRUE(shownRows(*d).empty());
    EXPECT_FALSE(d->changeButton()->isEnabled());
    FormAnswers<kelqOVKontenForm> form([](kelqOVKontenForm &f) {
        f.numberField()->setText("4400");
        f.descField()->setText("Erlöse");
        f.checkValues();
        return f.result();
    });
    d->onNew();
    EXPECT_EQ(visible(*d), (std::vector<std::string>{"4400"}));
    EXPECT_EQ(fileAccounts(), (std::vector<std::string>{"Sachkonto 4400/00 Erlöse"}));
    // Reading with a null key fails, so the file was written encrypted with the company's key.
    EXPECT_EQ(ov_xml_konten_read(kontenPath(), nullptr, st.st), nullptr) << "only the company key opens it";
}

TEST_F(KontenDialog, WithoutAKeyringEntryNothingIsWritten)
{
    build();
    window();
    // The company's entry goes missing from the loaded keyring.
    (*w)->keyEntry()->FKN = "999999";
    const std::string before = kontenBytes();
    auto d = dialog();
    EXPECT_TRUE(shownRows(*d).empty());
    d->complete();
    ASSERT_EQ(rec.seen.size(), 1u);
    EXPECT_NE(rec.seen[0].stack.find("Kein OV Schlüssel für FKN 004711 gefunden"), std::string::npos)
        << rec.seen[0].stack;
    EXPECT_NE(rec.seen[0].stack.find("syncXMLData() fails"), std::string::npos);
    // The failed write keeps the dialog open.
    EXPECT_NE(d->result(), 1) << "Beenden stays";
    EXPECT_EQ(kontenBytes(), before);
}

TEST_F(KontenDialog, AFailedWriteLeavesTheOldFile)
{
    build();
    auto d = dialog();
    const std::string before = kontenBytes();
    d->list()->setCurrentItem(rowOf(*d, "1200", "Sachkonto"));
    // KELQ_ASK_B3 confirms the delete question.
    rec.answers = {KELQ_ASK_B3};
    {
        // The fault lasts only for this scope and makes the rename in the write fail.
        ov_test::IoFault fault("rename");
        d->onDelete();
    }
    // Two messages: the delete question and the failure report.
    ASSERT_EQ(rec.seen.size(), 2u);
    ov_test::expectTold(rec.seen[1],
                        std::string("Das Löschen des Kontos wurde nicht gespeichert, weil ") + ov_test::kToldEio +
                            "; die gespeicherten Konten sind unverändert; Ihre Änderung steht weiter in der Liste und "
                            "wird beim Beenden noch einmal gespeichert.",
                        "ov_xml_konten_write() fails");
    EXPECT_EQ(kontenBytes(), before);
    EXPECT_EQ(rowOf(*d, "1200", "Sachkonto"), nullptr) << "the list keeps what the user did";
}

TEST_F(KontenDialog, AnEntryWithoutDataKeyWritesPlainXml)
{
    build();
    window();
    (*w)->keyEntry()->DATA_KEY.reset();
    std::filesystem::remove(kontenPath());
    writeKostenstellen({{"001", "Verwaltung"}}, "");
    auto d = dialog();
    FormAnswers<kelqOVKontenForm> form([](kelqOVKontenForm &f) {
        f.numberField()->setText("1000");
        f.descField()->setText("Kasse");
        f.checkValues();
        return f.result();
    });
    d->onNew();
    int status = -1;
    // xmllint checks that the new file is well-formed XML. On failure, the first message's stack
    // is printed.
    ov_test::shell_out("xmllint --noout " + ov_test::shell_quote(kontenPath()) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << (rec.seen.empty() ? "" : rec.seen[0].stack);
    EXPECT_NE(kontenBytes().find("<DESC>Kasse</DESC>"), std::string::npos);
}

TEST_F(KontenDialog, PrintsTheShownRowsThroughThePrintDialog)
{
    build();
    auto d = dialog();
    const std::string pdf = tmp.file("konten.pdf");
    int asked = 0;
    // The hook stands in for the print dialog: it sends the printout to a PDF file and accepts.
    // Only this first hook counts its calls.
    const auto old = kelq_ovSetPrintHook([&](QPrinter &p, QWidget *) {
        ++asked;
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(QString::fromStdString(pdf));
        return true;
    });
    d->onPrint();
    chooseFilter(*d, "Kunden");
    const std::string customers = tmp.file("kunden.pdf");
    kelq_ovSetPrintHook([&](QPrinter &p, QWidget *) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(QString::fromStdString(customers));
        return true;
    });
    d->onPrint();
    // A hook that returns false cancels, and no file is written.
    kelq_ovSetPrintHook([](QPrinter &, QWidget *) { return false; });
    d->onPrint(); // cancelled: nothing happens
    kelq_ovSetPrintHook(old);
    EXPECT_EQ(asked, 1);

    using ov_test::shell_out;
    using ov_test::shell_quote;
    // All shown rows of the three types fill three pages, with the page number printed in the
    // footer.
    EXPECT_EQ(pdfPages(pdf), 3);
    const std::string all = shell_out("pdftotext -layout " + shell_quote(pdf) + " -");
    for (const char *t : {"FKN 004711", "Muster GmbH", "Kontenrahmen SKR03", "Sachkonten", "Kunden", "Lieferanten",
                          "FINANZ- UND PRIVATKONTEN", "0/1000", "Kasse", "4/0001 05", "6/0001", "- Seite 3 -"})
        EXPECT_NE(all.find(t), std::string::npos) << t << "\n" << all;
    // The account hidden by the standard filter is not printed.
    EXPECT_EQ(all.find("Durchlaufende"), std::string::npos) << "hidden by the standard filter";
    // Under the Kunden filter only the customers are printed, on a single page.
    EXPECT_EQ(pdfPages(customers), 1);
    const std::string only = shell_out("pdftotext -layout " + shell_quote(customers) + " -");
    EXPECT_NE(only.find("Meier Filiale"), std::string::npos);
    EXPECT_NE(only.find("- Seite 1 -"), std::string::npos);
    EXPECT_EQ(only.find("Kasse"), std::string::npos);
}

} // namespace
