// The account form's two sub-forms: the split line form with the split list
// it edits, and the address form with its completeness rules.
#include "masterdata/kelq_ov_konten_adresse_form.h"
#include "masterdata/kelq_ov_konten_aufteilung_form.h"

#include "support/kelq_gui_harness.h"
#include "ui/kelq_combobox.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_push_button.h"

#include "kelq_ov_konten_testutil.h"

#include <QCloseEvent>
#include <QLabel>
#include <QTest>
#include <QTextDocument>

#include <filesystem>

namespace {

using ov_test::FormAnswers;
using ov_test::RedFields;
using A = kelqOVKontenAdresseForm;

// Each helper here calls build(), which closes the window and the kept dialogs. Any form made on
// them has to be gone before the next call.
struct SubForms : ov_test::KontenFixture {
    // The account form of account 8400 with the split text given.
    std::unique_ptr<kelqOVKontenForm> splitAccount(const char *auft)
    {
        chart = ov_test::standardChart();
        // Gives account 8400 (index 1 of the standard chart) the attribute 64 and the split text
        // under test.
        chart[1].attr = "64";
        chart[1].auft = auft;
        build();
        kelqOVKontenDialog *d = keptDialog();
        // Makes 8400 the dialog's current row, so the form built on this dialog opens that
        // account.
        for (int i = 0; i < d->list()->topLevelItemCount(); ++i)
            if (d->list()->topLevelItem(i)->text(0) == QLatin1String("8400"))
                d->list()->setCurrentItem(d->list()->topLevelItem(i));
        return std::make_unique<kelqOVKontenForm>(&window(), d, 2, 0, 0);
    }
    // Flattens each split line to "centre|name|percent", so that a whole list compares in one
    // line.
    static std::vector<std::string> rows(const kelqOVKontenForm &f)
    {
        std::vector<std::string> out;
        for (const kelqOVAuftRow &r : f.splitRows())
            out.push_back(r.kst + "|" + r.name + "|" + r.prozent);
        return out;
    }
};

TEST_F(SubForms, SplitLinesComeFromTheStoredTextAndGoBackToIt)
{
    // Two lines of the form " centre/percent". The percent is shown without its leading zero, so
    // 060 reads as 60, and each name comes from the cost-centre file.
    auto f = splitAccount(" 001/060 012/040");
    EXPECT_EQ(rows(*f), (std::vector<std::string>{"001|Verwaltung|60", "012|Vertrieb|40"}));
    EXPECT_TRUE(f->splitList()->isEnabled());
    EXPECT_TRUE(f->splitChangeButton()->isEnabled());
    EXPECT_EQ(f->currentKst(), "012") << "the last line read is current";
    // Destroys the form before splitAccount rebuilds the data directory under it.
    f.reset();

    auto g = splitAccount(" 001/060 009/040");
    // Centre 009 is not in the cost-centre file, which holds only 001 and 012. Its line is still
    // read, with an empty name.
    EXPECT_EQ(rows(*g), (std::vector<std::string>{"001|Verwaltung|60", "009||40"}));
}

TEST_F(SubForms, SplitFormTakesACentreAndAPercentFromOneToHundred)
{
    auto f = splitAccount(" 012/100");
    // Mode 1 gives the "new line" title checked below.
    auto s = std::make_unique<kelqOVKontenAufteilungForm>(&window(), f.get(), 1);
    ASSERT_TRUE(s->isOk());
    EXPECT_EQ(s->windowTitle(), "k.e.l. Ovanta - Neue Kostenstellenaufteilung");
    // The box lists the file's two centres, 001 and 012, in file order.
    ASSERT_EQ(s->centreBox()->count(), 2);
    EXPECT_EQ(s->centreBox()->itemText(1), "012 Vertrieb");
    // A new line takes nothing from the current one (012, 100 percent).
    EXPECT_EQ(s->centreBox()->currentIndex(), 0);
    EXPECT_EQ(s->percentField()->text(), "");
    // 0, an empty field and 101 all lie outside 1 to 100. Each one gets the same single message
    // box, only the percent field is painted red, and the result never becomes 1.
    for (const char *bad : {"0", "", "101"}) {
        SCOPED_TRACE(bad);
        // Cleared for each value, so the size check counts only this value's box.
        rec.seen.clear();
        // Built inside the loop so that its hook is put back before the next value.
        RedFields red(s.get());
        s->percentField()->setText(bad);
        s->checkValues();
        ASSERT_EQ(rec.seen.size(), 1u);
        EXPECT_EQ(rec.seen[0].text, "Bitte einen Wert von 1 bis 100 eingeben");
        EXPECT_EQ(red.marked, std::vector<QWidget *>{s->percentField()});
        EXPECT_NE(s->result(), 1);
    }
    // 100 is the top of the range and is accepted.
    s->percentField()->setText("100");
    s->checkValues();
    EXPECT_EQ(s->result(), 1);
}

TEST_F(SubForms, ChangingALinePreselectsItsCentre)
{
    // The trailing space is part of the stored text that is read.
    auto f = splitAccount(" 012/030 009/070 ");
    struct Case {
        int line;
        const char *centre, *percent;
    } cases[] = {{0, "012 Vertrieb", "30"}, {1, "001 Verwaltung", "70"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        f->splitList()->setCurrentItem(f->splitList()->topLevelItem(c.line));
        // Mode 2 opens the line that is current in the split list and uses the "change" title.
        kelqOVKontenAufteilungForm s(&window(), f.get(), 2);
        EXPECT_EQ(s.windowTitle(), "k.e.l. Ovanta - Kostenstellenaufteilung ändern");
        EXPECT_EQ(s.centreBox()->currentText(), c.centre);
        EXPECT_EQ(s.percentField()->text(), c.percent);
    }
}

TEST_F(SubForms, NewAndChangedLinesShowWhatWasTyped)
{
    auto f = splitAccount(" 001/100");
    {
        // Answers every line form shown while this object lives. It picks 012 Vertrieb, types 050
        // and accepts through the same check the OK path uses.
        FormAnswers<kelqOVKontenAufteilungForm> answer([](kelqOVKontenAufteilungForm &s) {
            s.centreBox()->setCurrentIndex(1);
            s.percentField()->setText("050");
            s.checkValues();
            return s.result();
        });
        f->newKst();
        f->splitList()->setCurrentItem(f->splitList()->topLevelItem(0));
        // A double-click on a line opens the change form for that line, which is the second run
        // counted below.
        emit f->splitList()->itemDoubleClicked(f->splitList()->topLevelItem(0), 0);
        EXPECT_EQ(answer.runs, 2);
    }
    EXPECT_EQ(rows(*f), (std::vector<std::string>{"012|Vertrieb|050", "012|Vertrieb|050"}));
    // The text written back puts a space before each "centre/percent" pair.
    EXPECT_EQ(kelq_ovAuftText(f->splitRows()), " 012/050 012/050");
    // A cancelled line form changes nothing.
    FormAnswers<kelqOVKontenAufteilungForm> cancel([](kelqOVKontenAufteilungForm &) { return 0; });
    f->changeKst();
    f->newKst();
    EXPECT_EQ(f->splitRows().size(), 2u);
}

TEST_F(SubForms, SplitFormWithoutOrWithAnUnreadableCentreFile)
{
    // A missing cost-centre file is no error; the form opens with an empty box.
    auto f = splitAccount(" 001/100");
    std::filesystem::remove(periodDir() + "/kostenstellen.xml");
    kelqOVKontenAufteilungForm none(&window(), f.get(), 1);
    EXPECT_TRUE(none.isOk());
    EXPECT_EQ(none.centreBox()->count(), 0);

    // A file that cannot be read, in contrast, stops the form in init().
    writeFile(periodDir() + "/kostenstellen.xml", "<kaputt");
    FormAnswers<kelqOVKontenAufteilungForm> never([](kelqOVKontenAufteilungForm &) { return 1; });
    f->changeKst();
    EXPECT_EQ(never.runs, 0) << "rejected before it was shown";
    ASSERT_EQ(rec.seen.size(), 1u);
    // rfind at position 0 tests that the text begins with this prefix.
    EXPECT_EQ(rec.seen[0].text.rfind("Ooops! Interner Fehler bei:\nkelqOVKontenAufteilungForm::init()", 0), 0u);
    EXPECT_NE(rec.seen[0].stack.find("ov_xml_kostenstellen_read() fails"), std::string::npos);
    // The failed change leaves the split lines as they were.
    EXPECT_EQ(rows(*f), (std::vector<std::string>{"001|Verwaltung|100"}));
}

TEST_F(SubForms, DeletingALineAsksWithTheNameAsPlainText)
{
    auto f = splitAccount(" 001/100");
    // Puts markup into the shown name to check that the question escapes it.
    f->splitList()->topLevelItem(0)->setText(1, "<b>x</b>");
    f->deleteKst(); // the default button is "&Nein"
    ASSERT_EQ(rec.seen.size(), 1u);
    QTextDocument shown;
    // Parsing the question as HTML still gives back the literal tags, so the name was inserted as
    // plain text.
    shown.setHtml(QString::fromStdString(rec.seen[0].text));
    EXPECT_EQ(shown.toPlainText(), "Zeile \"001 <b>x</b>\" löschen?");
    EXPECT_EQ(f->splitRows().size(), 1u);
    // B3 agrees to the deletion, and the only line goes away.
    rec.answers = {KELQ_ASK_B3};
    f->deleteKst();
    EXPECT_TRUE(f->splitRows().empty());
    rec.seen.clear();
    f->deleteKst();
    EXPECT_TRUE(rec.seen.empty()) << "no line, no question";
}

TEST_F(SubForms, AddressIsEitherEmptyOrComplete)
{
    build();
    struct Case {
        const char *what;
        // Each case lists the fields to fill. marked is the one field expected red, or none when
        // the address must be accepted.
        std::vector<std::pair<A::Field, const char *>> fields;
        const char *anrede;
        std::optional<A::Field> marked; // none: accepted
    } cases[] = {
        {"all empty with a salutation", {}, "Herr", std::nullopt},
        {"only the telephone", {{A::Tel, "0123"}}, "Firma", A::Name},
        {"no IBAN to the BIC",
         {{A::Name, "N"}, {A::Str, "S"}, {A::Plz, "1"}, {A::Ort, "O"}, {A::Bic, "B"}}, "Firma", A::Iban},
        {"no BIC to the IBAN",
         {{A::Name, "N"}, {A::Str, "S"}, {A::Plz, "1"}, {A::Ort, "O"}, {A::Iban, "I"}}, "Firma", A::Bic},
        {"complete", {{A::Name, "N"}, {A::Str, "S"}, {A::Plz, "1"}, {A::Ort, "O"}}, "Frau", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new form for each case, so no field carries over from the case before.
        auto f = std::make_unique<kelqOVKontenForm>(&window(), nullptr, 1, 0, 0);
        A *a = f->adresseForm();
        EXPECT_EQ(a->windowTitle(), "k.e.l. Ovanta - Adresse");
        a->anrede()->setCurrentIndex(a->anrede()->findText(c.anrede));
        // Any filled field makes the name required, and a BIC and an IBAN each require the other.
        // The case with only a telephone therefore marks the name.
        for (auto [field, text] : c.fields)
            a->field(field)->setText(text);
        rec.seen.clear();
        RedFields red(a);
        a->checkValues();
        if (c.marked) {
            EXPECT_EQ(red.marked, std::vector<QWidget *>{a->field(*c.marked)});
            EXPECT_NE(a->result(), 1);
        } else {
            EXPECT_TRUE(rec.seen.empty());
            EXPECT_EQ(a->result(), 1);
        }
    }
    // A salutation alone is no address.
    auto f = std::make_unique<kelqOVKontenForm>(&window(), nullptr, 1, 0, 0);
    // With every field empty, the values hold no address record, whichever salutation is chosen.
    f->adresseForm()->anrede()->setCurrentIndex(1);
    EXPECT_EQ(kelq_ovAdresseRecord(f->values().adresse), nullptr);
    // Its postcode label reads as the company form's does.
    QStringList labels;
    // Looks at every label of the address form and needs one whose text is exactly "PLZ/Ort:".
    for (const QLabel *l : f->adresseForm()->findChildren<QLabel *>())
        labels << l->text();
    EXPECT_TRUE(labels.contains(QStringLiteral("PLZ/Ort:"))) << labels.join(QLatin1Char('|')).toStdString();
}

TEST_F(SubForms, TheCloseButtonKeepsAnIncompleteAddressOpen)
{
    build();
    auto f = std::make_unique<kelqOVKontenForm>(&window(), nullptr, 1, 0, 0);
    A *a = f->adresseForm();
    a->field(A::Name)->setText("Nur Name");
    // Close only runs its check on a window that is shown and active.
    ASSERT_TRUE(kelq_test::showActive(*a));
    {
        RedFields red(a);
        // Closing runs the same check. With only a name, the street is the first field marked, and
        // the window stays open.
        a->close();
        EXPECT_EQ(red.marked, std::vector<QWidget *>{a->field(A::Str)});
    }
    EXPECT_TRUE(a->isVisible());
    for (A::Field fl : {A::Str, A::Plz, A::Ort})
        a->field(fl)->setText("x");
    a->close();
    // Once the address is complete, close hides the form with result 0, not the 1 that an accepted
    // check gives.
    EXPECT_FALSE(a->isVisible());
    EXPECT_EQ(a->result(), 0);
    // What was typed stays for the next run.
    EXPECT_EQ(a->field(A::Name)->text(), "Nur Name");
}

TEST_F(SubForms, DeleteFollowsTheFieldsAndEmptiesTheAddress)
{
    build();
    auto f = std::make_unique<kelqOVKontenForm>(&window(), nullptr, 1, 0, 0);
    A *a = f->adresseForm();
    EXPECT_FALSE(a->deleteButton()->isEnabled());
    a->field(A::Fax)->setText("1");
    // The delete button is only updated on focus out. It is enabled while any field holds text and
    // disabled again once the fields are empty.
    a->onFocusOut();
    EXPECT_TRUE(a->deleteButton()->isEnabled());
    a->field(A::Fax)->clear();
    a->onFocusOut();
    EXPECT_FALSE(a->deleteButton()->isEnabled());

    a->anrede()->setCurrentIndex(2);
    a->field(A::Name)->setText("N");
    a->field(A::Iban)->setText("I");
    // B2 declines the deletion, so the typed fields stay.
    rec.answers = {KELQ_ASK_B2};
    a->deleteForm();
    EXPECT_EQ(a->field(A::Name)->text(), "N");
    // B3 clears every field, resets the salutation to "Firma" and ends the form with result 1.
    rec.answers = {KELQ_ASK_B3};
    a->deleteForm();
    EXPECT_EQ(a->result(), 1);
    EXPECT_EQ(a->anrede()->currentText(), "Firma");
    for (int i = 0; i < A::FieldCount; ++i)
        EXPECT_TRUE(a->field(static_cast<A::Field>(i))->text().isEmpty());
}

// An IBAN longer than 22 characters is refused whole with the reason,
// never cut to another account's number.
TEST_F(SubForms, AnIbanHoldsAtMostTwentyTwoCharacters)
{
    build();
    auto f = std::make_unique<kelqOVKontenForm>(&window(), nullptr, 1, 0, 0);
    kelQLineEdit *iban = f->adresseForm()->field(A::Iban);
    // The typed text is 24 characters with no spaces, two more than the field accepts.
    QTest::keyClicks(iban, "DE0212030000000020205199");
    EXPECT_EQ(iban->fieldVal(), "DE0212030000000020205199") << "kept as typed, for its end to refuse";
    EXPECT_TRUE(rec.seen.empty()) << "no box while typing";
    // The check comes when the entry ends. It returns true, and the single box gives the limit and
    // says that spaces do not count.
    EXPECT_TRUE(iban->refuseIfTypedTooLong());
    ASSERT_EQ(rec.seen.size(), 1u);
    EXPECT_EQ(rec.seen[0].text, "Die Eingabe ist zu lang und wurde nicht übernommen: das Feld nimmt höchstens 22 "
                                "Zeichen auf (Leerzeichen zählen nicht).");
}

} // namespace
