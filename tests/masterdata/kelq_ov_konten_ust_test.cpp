// The account form's tax data and what a save stores: the tax-rate choice
// of the period, an account without a tax code, the VAT line and id read
// back by their blanks, and accounts saved unchanged staying as stored.
#include "masterdata/kelq_ov_konten_form.h"

#include "app/kelq_ov_zr_check.h" // kelq_ovReadInt
#include "base/kel_format.h"
#include "support/record_equal.h"
#include "ui/kelq_combobox.h"
#include "ui/kelq_lined.h"
#include "ui/kelq_msg.h"
#include "ui/kelq_push_button.h"

#include "kelq_ov_konten_testutil.h"

#include <QTest>

#include <random>

namespace {

using ov_test::FormAnswers;

// Builds a rate set in the order given, one entry of STEUER_LIST per tuple of valid-from date,
// code, description and percent; the caller owns the result.
std::unique_ptr<ov_xml_steuer> rates(std::initializer_list<std::tuple<const char *, const char *, const char *, const char *>> list)
{
    auto s = ov_xml_steuer_new();
    for (auto [from, kz, desc, proz] : list) {
        auto r = ov_xml_steuersatz_new();
        r->VALID_FROM = from;
        r->KZ = kz;
        r->DESC = desc;
        r->PROZ = proz;
        s->STEUER_LIST.push_back(std::move(r));
    }
    return s;
}

TEST(KontoTaxChoices, EachCodeOnceWithTheRatesOfThePeriod)
{
    // As the rate file lists them: newest first, codes mixed.
    auto s = rates({{"01.01.2021", "2", "Umsatzsteuer ermäßigt", "7.00"},
                    {"01.07.2020", "2", "Umsatzsteuer ermäßigt", "5.00"},
                    {"01.07.1983", "2", "Umsatzsteuer ermäßigt", "7.00"},
                    {"01.07.1968", "2", "Umsatzsteuer ermäßigt", "5.50"},
                    {"01.01.1968", "2", "Umsatzsteuer ermäßigt", "5.00"},
                    {"01.01.2007", "3", "Umsatzsteuer", "19.00"},
                    {"01.01.2030", "10", "Künftig", "1.00"},
                    {"kein Datum", "3", "Umsatzsteuer", "99.00"},
                    {"01.01.1968", "", "ohne Code", "1.00"}});
    // year plus the first and last month of the period, and the expected choice texts in order.
    struct Case {
        int year, from, to;
        std::vector<std::string> texts;
    } const cases[] = {
        {2015, 1, 3, {"2 (Umsatzsteuer ermäßigt 7.00)", "3 (Umsatzsteuer 19.00)", "10 (Künftig)"}},
        {1968, 1, 3, {"2 (Umsatzsteuer ermäßigt 5.00)", "3 (Umsatzsteuer)", "10 (Künftig)"}},
        {1968, 1, 12, {"2 (Umsatzsteuer ermäßigt 5.00/5.50)", "3 (Umsatzsteuer)", "10 (Künftig)"}},
        {2020, 7, 12, {"2 (Umsatzsteuer ermäßigt 5.00)", "3 (Umsatzsteuer 19.00)", "10 (Künftig)"}},
        {2020, 1, 12, {"2 (Umsatzsteuer ermäßigt 7.00/5.00)", "3 (Umsatzsteuer 19.00)", "10 (Künftig)"}},
        {2020, 6, 6, {"2 (Umsatzsteuer ermäßigt 7.00)", "3 (Umsatzsteuer 19.00)", "10 (Künftig)"}},
        {2030, 1, 1, {"2 (Umsatzsteuer ermäßigt 7.00)", "3 (Umsatzsteuer 19.00)", "10 (Künftig 1.00)"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + "/" + std::to_string(c.from) + "-" + std::to_string(c.to));
        std::vector<std::string> texts, codes;
        // Keeps text and code separately, so a wrong label cannot hide a wrong or repeated code.
        for (const kelqOVTaxChoice &t : kelq_ovTaxChoices(s.get(), c.year, c.from, c.to)) {
            texts.push_back(t.text);
            codes.push_back(t.kz);
        }
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(codes, (std::vector<std::string>{"2", "3", "10"}));
    }
    // Without a rate set there are no choices at all.
    EXPECT_TRUE(kelq_ovTaxChoices(nullptr, 2015, 1, 3).empty());
}

// The code comes before the first blank and the line number between the first and second blank.
// The id is everything after the second blank, so a doubled blank leaves a leading blank in the id
// and a trailing blank gives an empty id.
TEST(KontoUstParts, SplitAtTheFirstTwoBlanks)
{
    struct Case {
        const char *ust, *kz, *zeile, *id;
    } const cases[] = {
        {"", "", "", ""},
        {"2", "2", "", ""},
        {"2 081", "2", "081", ""},
        {"1 000 ", "1", "000", ""},
        {"2 1234 DE123456789", "2", "1234", "DE123456789"},
        {"2 123  DE123456789", "2", "123", " DE123456789"},
        {" 000 DE1", "", "000", "DE1"},
        {"1 000 AB CD", "1", "000", "AB CD"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ust);
        const kelqOVUstParts p = kelq_ovUstParts(c.ust);
        EXPECT_EQ(p.kz, c.kz);
        EXPECT_EQ(p.zeile, c.zeile);
        EXPECT_EQ(p.id, c.id);
    }
    EXPECT_EQ(kelq_ovUstText("", 0, ""), "") << "no tax data, nothing to store";
    EXPECT_EQ(kelq_ovUstText("", 0, "DE1"), " 000 DE1");
}

// d is the chart dialog; change() fetches it on first use and reuses it until a test sets it back
// to null.
struct KontenUst : ov_test::KontenFixture {
    kelqOVKontenDialog *d = nullptr;

    // Finds the first top-level row whose column 0 is the shown account text and whose column 2 is
    // the type; null if there is none.
    QTreeWidgetItem *rowOf(const char *konto, const char *typ) const
    {
        for (int i = 0; i < d->list()->topLevelItemCount(); ++i) {
            QTreeWidgetItem *r = d->list()->topLevelItem(i);
            if (r->text(0) == QLatin1String(konto) && r->text(2) == QLatin1String(typ))
                return r;
        }
        return nullptr;
    }
    // Runs the change form on a row with action; the form's result.
    int change(const char *konto, const char *typ, const std::function<void(kelqOVKontenForm &)> &action)
    {
        // The dialog is created lazily, so a test can change the chart and call build() before the
        // first change().
        if (!d)
            d = keptDialog();
        QTreeWidgetItem *r = rowOf(konto, typ);
        EXPECT_TRUE(r) << konto;
        // A missing row fails the test and returns -1 without opening any form.
        if (!r)
            return -1;
        d->list()->setCurrentItem(r);
        int result = -1;
        // The form is answered from inside: action runs first, then checkValues(), and the result
        // checkValues() leaves is recorded; onChange() must open the form exactly once.
        FormAnswers<kelqOVKontenForm> form([&](kelqOVKontenForm &f) {
            action(f);
            f.checkValues();
            result = f.result();
            return result;
        });
        d->onChange();
        EXPECT_EQ(form.runs, 1);
        return result;
    }
    // The account of the chart by type, number and sub-number.
    const ov_xml_konto *stored(const ov_xml_konten *k, const char *typ, int konto, const char *nz = "00")
    {
        const ov_xml_konto *a = nullptr;
        for (const auto &x : k->KONTEN_LIST)
            if (x->TYPE == typ && x->KONTO && kelq_ovReadInt(*x->KONTO) == konto && x->KONTO_NZ == nz)
                a = x.get();
        EXPECT_TRUE(a) << typ << " " << konto;
        return a;
    }
};

// Only the opening balance is edited, so the saved account must equal the stored one with AB
// replaced. Above all, no tax code may appear.
TEST_F(KontenUst, AnAccountWithoutTaxCodeKeepsNoneWhenOnlyItsOpeningBalanceChanges)
{
    module1 = true;
    build();
    auto before = readChart();
    const int r = change("1200", "Sachkonto", [](kelqOVKontenForm &f) {
        // The form shows the none entry, whose data is an empty string.
        EXPECT_EQ(f.taxBox()->currentText(), kelqOVKontenForm::noTaxCode);
        EXPECT_EQ(f.taxBox()->currentData().toString(), "");
        // One entry per code, with the rate of the period (2015).
        QStringList entries;
        for (int i = 0; i < f.taxBox()->count(); ++i)
            entries << f.taxBox()->itemText(i);
        EXPECT_EQ(entries, (QStringList{"(keiner)", "0 (Ohne Steuer 0.00)", "1 (Umsatzsteuer 19.00)",
                                        "2 (Umsatzsteuer 7.00)"}));
        f.abField()->setText("1500.00");
    });
    ASSERT_EQ(r, 1);
    auto after = readChart();
    const ov_xml_konto *b = stored(before.get(), "Sachkonto", 1200);
    const ov_xml_konto *a = stored(after.get(), "Sachkonto", 1200);
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(a->UST) << *a->UST;
    EXPECT_EQ(a->AB, "1500.00");
    // The expected record is a full copy of the stored account with AB set. An empty diff means no
    // other field, UST included, was touched.
    auto expected = ov_xml_konto_new();
    kel_xml2_el_desc_el_copy(expected.get(), b, ov_xml_konto_desc, 0);
    expected->AB = "1500.00";
    EXPECT_EQ(ov_test::record_diff(expected.get(), a, ov_xml_konto_desc), "");

    // Picking a code stores it; picking none again stores none.
    ASSERT_EQ(change("1200", "Sachkonto", [](kelqOVKontenForm &f) { f.taxBox()->setCurrentIndex(2); }), 1);
    // Index 2 is "1 (Umsatzsteuer 19.00)". It is saved as code 1, line "000", a blank and an empty
    // id, which gives "1 000 ".
    EXPECT_EQ(stored(readChart().get(), "Sachkonto", 1200)->UST, "1 000 ");
    ASSERT_EQ(change("1200", "Sachkonto", [](kelqOVKontenForm &f) {
                  EXPECT_EQ(f.taxBox()->currentText(), "1 (Umsatzsteuer 19.00)");
                  // Index 0 is the none entry again. Choosing it must remove UST rather than store
                  // an empty text.
                  f.taxBox()->setCurrentIndex(0);
              }),
              1);
    EXPECT_FALSE(stored(readChart().get(), "Sachkonto", 1200)->UST);
}

TEST_F(KontenUst, ANewAccountHasNoTaxCodeUntilOneIsPicked)
{
    build();
    // A form opened with mode 1 and preset 40002 and no chart dialog. After a description is given
    // it passes the check, and its values store no UST.
    auto f = std::make_unique<kelqOVKontenForm>(&window(), nullptr, 1, 40002, 0);
    ASSERT_TRUE(f->isOk());
    EXPECT_EQ(f->taxBox()->currentText(), kelqOVKontenForm::noTaxCode);
    f->descField()->setText("Vom Journal");
    f->checkValues();
    ASSERT_EQ(f->result(), 1);
    auto rec = ov_xml_konto_new();
    kelq_ovStoreKonto(*rec, f->values());
    EXPECT_FALSE(rec->UST);
}

// The VAT line takes the three digits the file keeps; the VAT id is read
// back from after the line's blank, whatever the line's length.
TEST_F(KontenUst, TheVatLineTakesThreeDigitsAndIsReadBackByItsBlanks)
{
    chart = ov_test::standardChart();
    chart[7].ust = "2 000 ";
    build();
    ASSERT_EQ(change("0001 00", "Kunde",
                     [](kelqOVKontenForm &f) {
                         // Typing four digits leaves all of them in the field and flags it as too
                         // long. Backspace brings it back to the three digits that are kept.
                         f.ustLineField()->setFocus();
                         QTest::keyClicks(f.ustLineField(), "1234");
                         EXPECT_EQ(f.ustLineField()->text(), "1234") << "kept whole, never cut";
                         EXPECT_TRUE(f.ustLineField()->typedTooLong());
                         QTest::keyClick(f.ustLineField(), Qt::Key_Backspace);
                         EXPECT_EQ(f.ustLineField()->text(), "123");
                         f.ustIdField()->setText("DE123456789");
                     }),
              1);
    // Stored as code, line and id joined by single blanks.
    EXPECT_EQ(stored(readChart().get(), "Kunde", 1)->UST, "2 123 DE123456789");
    const std::string bytes = kontenBytes();
    // Reopening the account reads the line and the id back from the stored text.
    ASSERT_EQ(change("0001 00", "Kunde",
                     [](kelqOVKontenForm &f) {
                         EXPECT_EQ(f.ustLineField()->text(), "123");
                         EXPECT_EQ(f.ustIdField()->text(), "DE123456789");
                     }),
              1);
    EXPECT_EQ(stored(readChart().get(), "Kunde", 1)->UST, "2 123 DE123456789");

    // A Sachkonto: five digits typed are kept whole, for the form to
    // refuse, until the user mends them.
    ASSERT_EQ(change("8400", "Sachkonto",
                     [](kelqOVKontenForm &f) {
                         // The account's old line is cleared first, so the typed digits are the
                         // whole line.
                         f.ustLineField()->clear();
                         f.ustLineField()->setFocus();
                         QTest::keyClicks(f.ustLineField(), "12345");
                         EXPECT_EQ(f.ustLineField()->text(), "12345");
                         EXPECT_TRUE(f.ustLineField()->typedTooLong());
                         QTest::keyClick(f.ustLineField(), Qt::Key_Backspace);
                         QTest::keyClick(f.ustLineField(), Qt::Key_Backspace);
                         EXPECT_EQ(f.ustLineField()->text(), "123");
                     }),
              1);
    // The Sachkonto keeps its code 1 and has no id, so the stored text ends in the blank after
    // "123".
    EXPECT_EQ(stored(readChart().get(), "Sachkonto", 8400)->UST, "1 123 ");
}

TEST_F(KontenUst, AFourDigitLineStoredEarlierIsShownWholeAndKept)
{
    chart = ov_test::standardChart();
    chart[7].ust = "2 1234 DE123456789";
    build();
    // The four digits stored earlier are shown whole, and saving without a change writes the same
    // text back.
    ASSERT_EQ(change("0001 00", "Kunde",
                     [](kelqOVKontenForm &f) {
                         EXPECT_EQ(f.ustLineField()->text(), "1234");
                         EXPECT_EQ(f.ustIdField()->text(), "DE123456789");
                     }),
              1);
    EXPECT_EQ(stored(readChart().get(), "Kunde", 1)->UST, "2 1234 DE123456789");
}

// Accounts as files may hold them, each opened in the form and saved
// without a change: every account of the file stays as it was.
TEST_F(KontenUst, AccountsSavedUnchangedStayAsStored)
{
    // Random accounts built from the value lists below are written, saved unchanged one by one
    // through the form, and read back; each must compare equal to the record read before the
    // saves.
    const char *const types[] = {"Sachkonto", "Kunde", "Lieferant"};
    const std::vector<std::optional<std::string>> usts = {
        std::nullopt, "", "1 000 ", "2 081 DE123456789", "2 1234 DE123456789", "9 000 ", " 000 DE1", "2",
        "2 81", "7 000 ", "2 123  DE123456789", "1 000 ABCDEFGHIJKLMNOPQRS", "0 000  "};
    const std::vector<std::optional<std::string>> abs = {std::nullopt, "", "0", "0.00", "-250.5", "12345678901.23",
                                                         "-0.00"};
    const std::vector<std::optional<std::string>> attrs = {std::nullopt, "", "0", "1", "3", "7"};
    const std::vector<std::optional<std::string>> props = {std::nullopt, "S A T", "E P N", "S A", ""};
    const std::vector<std::optional<std::string>> aufts = {std::nullopt, " 001/100", " 1/50 012/50", " 001/060"};
    // The fixed seed makes every round draw the same accounts on every run.
    std::mt19937 random(66);
    auto pick = [&random](const auto &from) {
        return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(random)];
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Round 0 has both modules on, round 1 turns module1 off and round 2 turns module2 off.
        module1 = round != 1;
        module2 = round != 2;
        chart.clear();
        build();
        auto file = ov_xml_konten_new();
        for (int i = 0; i < 12; ++i) {
            auto k = ov_xml_konto_new();
            // Types cycle Sachkonto, Kunde, Lieferant. Account 3 gets the short number "12".
            // Accounts 1, 5 and 9 get sub-number "05".
            const char *typ = types[i % 3];
            k->TYPE = typ;
            k->KONTO = i == 3 ? std::string("12") : kel_format("%04d", 1000 + i);
            k->KONTO_NZ = i % 4 == 1 ? "05" : "00";
            k->DESC = kel_format("Konto %d Müller & Co", i);
            k->UST = pick(usts);
            k->AB = pick(abs);
            k->PROP = pick(props);
            k->AUFT = pick(aufts);
            k->ATTR = pick(attrs);
            // A split in force adds up to 100.
            if (k->AUFT && *k->AUFT == " 1/50 012/50")
                k->ATTR = "65";
            // About half of the customers and suppliers get an address and bank data, sometimes
            // without a name or IBAN.
            if (*k->TYPE != "Sachkonto" && random() % 2) {
                k->ADR = kel_xml2_cel_adr_new();
                k->ADR->ANREDE = "Herr";
                if (random() % 3)
                    k->ADR->NAME = "Müller";
                k->ADR->ORT = "Musterstadt";
                k->ADR->LKZ = "D";
                k->BIC = "GENODEF1XXX";
                if (random() % 2)
                    k->IBAN = "DE02120300000000202051";
                k->I_DML_HINT = "upd";
            }
            file->KONTEN_LIST.push_back(std::move(k));
        }
        // Writing must return 0; otherwise the status text is shown.
        ASSERT_EQ(ov_xml_konten_write(file.get(), kontenPath(), key().c_str(), st.st), 0) << st.text();
        // As the file holds them (an empty element reads as none).
        file = readChart();
        ASSERT_TRUE(file);
        // The dialog is fetched again so that it shows the chart just written.
        d = nullptr;
        for (const auto &k : file->KONTEN_LIST) {
            SCOPED_TRACE(*k->TYPE + " " + *k->KONTO + " UST " + (k->UST ? "'" + *k->UST + "'" : "absent"));
            QString shown = QString::fromStdString(*k->KONTO);
            // A customer row shows the number with four digits, plus the sub-number when module2
            // is on. For example, account 1, with sub-number "05", is shown as "1001 05". Other
            // rows show the number as stored.
            if (*k->TYPE == "Kunde")
                shown = module2 ? QString::asprintf("%04d %s", kelq_ovReadInt(*k->KONTO), k->KONTO_NZ->c_str())
                                : QString::asprintf("%04d", kelq_ovReadInt(*k->KONTO));
            // An empty action saves the form unchanged.
            ASSERT_EQ(change(shown.toUtf8().constData(), k->TYPE->c_str(), [](kelqOVKontenForm &) {}), 1);
        }
        auto after = readChart();
        ASSERT_TRUE(after);
        // The saves must neither add nor drop accounts.
        ASSERT_EQ(after->KONTEN_LIST.size(), file->KONTEN_LIST.size());
        for (const auto &k : file->KONTEN_LIST) {
            const ov_xml_konto *a = nullptr;
            // Matched by type, number and sub-number as stored strings, so a changed number would
            // show up as a missing account.
            for (const auto &x : after->KONTEN_LIST)
                if (x->TYPE == k->TYPE && x->KONTO == k->KONTO && x->KONTO_NZ == k->KONTO_NZ)
                    a = x.get();
            ASSERT_TRUE(a) << *k->TYPE << " " << *k->KONTO;
            EXPECT_EQ(ov_test::record_diff(k.get(), a, ov_xml_konto_desc), "") << *k->TYPE << " " << *k->KONTO;
        }
        EXPECT_TRUE(rec.seen.empty()) << rec.seen.front().text;
    }
}

} // namespace
