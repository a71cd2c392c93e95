// The tax-office chooser and details: rows sorted by name, the search by name
// part or number in any letter case, what "Übernehmen" allows, accepting a
// row, and the details of an office with and without bank data.
#include "app/kelq_ov_famt.h"

#include "datafiles/ov_famt.h"
#include "support/kelq_gui_harness.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_listview.h"
#include "ui/kelq_push_button.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Builds one tax-office record with its number, an address whose name is given and whose place is
// always "Ort". A bank record with the IBAN and a fixed bank name is attached only when iban is
// passed, so an office added without one has no BANK at all.
void addOffice(ov_xml_famt &famt, const char *nr, const char *name, const char *iban = nullptr)
{
    auto f = ov_xml_finanzamt_new();
    f->NR = nr;
    f->ADR = std::make_unique<kel_xml2_cel_adr>();
    f->ADR->NAME = name;
    f->ADR->ORT = "Ort";
    if (iban) {
        f->BANK = std::make_unique<kel_xml2_cel_bank>();
        f->BANK->IBAN = iban;
        f->BANK->BANK = "Landeszentralbank";
    }
    famt.F_LIST.push_back(std::move(f));
}

// The three offices are appended in an order that is not by name: München, Köln, then Aachen. The
// sorted rows the tests expect therefore show that the dialog sorts them itself. Aachen is the one
// office without bank data.
class FamtTest : public ::testing::Test {
protected:
    FamtTest()
    {
        addOffice(*famt, "9143", "Finanzamt München I", "DE01");
        addOffice(*famt, "5214", "Finanzamt Köln-Altstadt", "DE02");
        addOffice(*famt, "5201", "Finanzamt Aachen-Stadt");
        // Both dialogs are expected 30 px right of and below this position, which the tests check
        // as (230, 180).
        form.move(200, 150);
    }
    // Reads column 0 of every row that is not hidden, in list order. The search hides rows instead
    // of removing them, so skipping the hidden ones gives what the user sees.
    std::vector<std::string> shownNames(const kelqOVFamt &c) const
    {
        std::vector<std::string> names;
        for (int i = 0; i < c.list()->topLevelItemCount(); ++i)
            if (!c.list()->topLevelItem(i)->isHidden())
                names.push_back(c.list()->topLevelItem(i)->text(0).toStdString());
        return names;
    }
    // The fixture owns the list and hands the dialogs only a raw pointer or a reference, so the
    // list outlives each dialog built in a test.
    std::unique_ptr<ov_xml_famt> famt = ov_xml_famt_new();
    QWidget form; // stands in for the company form
};

TEST_F(FamtTest, ListsTheOfficesByNameWithTheFirstCurrent)
{
    kelqOVFamt c(&form, famt.get());
    ASSERT_TRUE(c.isOk());
    EXPECT_EQ(c.windowTitle(), "k.e.l. Ovanta - Finanzämter");
    EXPECT_EQ(c.parent(), &form);
    EXPECT_EQ(c.pos(), QPoint(230, 180));
    EXPECT_EQ(shownNames(c),
              (std::vector<std::string>{"Finanzamt Aachen-Stadt", "Finanzamt Köln-Altstadt", "Finanzamt München I"}));
    // After sorting, Aachen (5201) is the first row and must already be current, which is why
    // "Übernehmen" is enabled without a click.
    ASSERT_NE(c.list()->currentItem(), nullptr);
    EXPECT_EQ(c.list()->currentItem()->text(1), "5201");
    EXPECT_TRUE(c.takeButton()->isEnabled());
}

TEST_F(FamtTest, SearchFiltersByNamePartOrNumberInAnyCase)
{
    kelqOVFamt c(&form, famt.get());
    struct Case {
        const char *typed;
        std::vector<std::string> shown;
        const char *current; // number of the current row; NULL: button disabled
    } const cases[] = {
        {"köln", {"Finanzamt Köln-Altstadt"}, "5214"},
        {"MÜNCHEN", {"Finanzamt München I"}, "9143"},
        {"52", {"Finanzamt Aachen-Stadt", "Finanzamt Köln-Altstadt"}, "5201"},
        {"xyz", {}, nullptr},
        {"", {"Finanzamt Aachen-Stadt", "Finanzamt Köln-Altstadt", "Finanzamt München I"}, "5201"},
        {"914", {"Finanzamt München I"}, "9143"},
    };
    for (const Case &cs : cases) {
        SCOPED_TRACE(cs.typed);
        // All cases type into the same dialog in order, so each filter starts from the one before
        // it. "" brings back all three rows, with the first one current again.
        c.searchField()->setText(QString::fromUtf8(cs.typed));
        EXPECT_EQ(shownNames(c), cs.shown);
        EXPECT_EQ(c.takeButton()->isEnabled(), cs.current != nullptr);
        if (cs.current) {
            ASSERT_NE(c.list()->currentItem(), nullptr);
            EXPECT_EQ(c.list()->currentItem()->text(1), cs.current);
            EXPECT_TRUE(c.list()->currentItem()->isSelected());
        }
    }
}

// Without a list the dialog still builds but has no rows. onSelected with no current row must
// leave the result short of Accepted.
TEST_F(FamtTest, WithoutAListOffersNothing)
{
    kelqOVFamt c(&form, nullptr);
    ASSERT_TRUE(c.isOk());
    EXPECT_EQ(c.list()->topLevelItemCount(), 0);
    EXPECT_FALSE(c.takeButton()->isEnabled());
    c.onSelected();
    EXPECT_NE(c.result(), QDialog::Accepted);
}

// First block: the filter leaves only Köln, and Return in the list accepts that row. Second block:
// after sorting, row 2 is München; the single click makes it current before the double click
// accepts it.
TEST_F(FamtTest, ReturnAndDoubleClickOnARowAccept)
{
    {
        kelqOVFamt c(&form, famt.get());
        c.searchField()->setText("köln");
        ASSERT_TRUE(kelq_test::showActive(c));
        c.list()->setFocus();
        kelq_test::pressKey(Qt::Key_Return);
        EXPECT_EQ(c.result(), QDialog::Accepted);
        EXPECT_EQ(c.list()->currentItem()->text(1), "5214");
    }
    {
        kelqOVFamt c(&form, famt.get());
        ASSERT_TRUE(kelq_test::showActive(c));
        QTreeWidgetItem *row = c.list()->topLevelItem(2);
        const QPoint at = c.list()->visualItemRect(row).center();
        QTest::mouseClick(c.list()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(c.list()->viewport(), Qt::LeftButton, {}, at);
        EXPECT_EQ(c.result(), QDialog::Accepted);
        EXPECT_EQ(c.list()->currentItem()->text(1), "9143");
    }
}

TEST_F(FamtTest, DetailsShowTheRecordAndEmptyBankFieldsWithoutBank)
{
    auto field = [](const kelqOVFamtInfo &d, const char *name) {
        auto *f = d.findChild<kelQLineEdit *>(name);
        EXPECT_NE(f, nullptr) << name;
        return f ? f->fieldVal().toStdString() : std::string("<none>");
    };
    // F_LIST keeps insertion order, not the sorted order, so index 0 is München with bank data.
    kelqOVFamtInfo withBank(&form, *famt->F_LIST[0]);
    ASSERT_TRUE(withBank.isOk());
    EXPECT_EQ(withBank.windowTitle(), "k.e.l. Ovanta - Finanzamt Info");
    EXPECT_EQ(withBank.pos(), QPoint(230, 180));
    EXPECT_EQ(field(withBank, "NR"), "9143");
    EXPECT_EQ(field(withBank, "NAME"), "Finanzamt München I");
    EXPECT_EQ(field(withBank, "ORT"), "Ort");
    EXPECT_EQ(field(withBank, "IBAN"), "DE01");
    EXPECT_EQ(field(withBank, "BANK"), "Landeszentralbank");
    // Every line edit of the details dialog must be read-only, whatever its name.
    for (kelQLineEdit *f : withBank.findChildren<kelQLineEdit *>())
        EXPECT_TRUE(f->isReadOnly()) << f->objectName().toStdString();

    // Index 2 is Aachen, which has no BANK record, so all five bank-related fields must come out
    // empty rather than missing.
    kelqOVFamtInfo noBank(&form, *famt->F_LIST[2]);
    EXPECT_EQ(field(noBank, "NAME"), "Finanzamt Aachen-Stadt");
    for (const char *name : {"KONTO", "BLZ", "IBAN", "BIC", "BANK"})
        EXPECT_EQ(field(noBank, name), "") << name;
    ASSERT_TRUE(kelq_test::showActive(noBank));
    // The close button holds the focus, so the Return that follows closes the dialog with
    // Accepted.
    EXPECT_EQ(QApplication::focusWidget(), kelq_test::buttonByText(noBank, "Schließen"));
    kelq_test::pressKey(Qt::Key_Return);
    EXPECT_EQ(noBank.result(), QDialog::Accepted);
}

} // namespace
