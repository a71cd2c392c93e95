// The counter-booking dialog in the geometry walk: at every font size the
// settings offer, with and without cost centres and six-digit accounts,
// filled with the widest texts it shows.
#include "ov_journal_fixture.h"

#include "journal/kelq_ov_gegenbuchung.h"
#include "support/kelq_geometry_walk.h"

namespace {

using ov_test::JournalFixture;

using GegenbuchungWalk = JournalFixture;

TEST_F(GegenbuchungWalk, FitsAtEverySizeWithAndWithoutModules)
{
    // Two passes, first without modules and then with modules 2 and 4, which brings the cost
    // centre field and the longer account numbers.
    for (const std::vector<int> &mods : {std::vector<int>{}, std::vector<int>{2, 4}}) {
        SCOPED_TRACE(mods.empty() ? "no modules" : "modules 2 and 4");
        modules = mods;
        // Only the first pass builds the data directory; the second rewrites just the config,
        // dropping config.xml and writing one whose MODULE list holds this pass's ids.
        if (dir.empty()) {
            build();
        } else {
            std::filesystem::remove(data.path("etc/config.xml"));
            data.config([&](ov_xml_config &c) {
                for (int m : mods) {
                    auto x = ov_xml_modul_new();
                    x->ID = std::to_string(m);
                    c.MODULE.push_back(std::move(x));
                }
            });
        }
        dialogs.reset();
        // Each pass opens a new journal so it reads the config as it stands now.
        ASSERT_TRUE(open());
        const std::string name = mods.empty() ? "Gegenbuchung" : "Gegenbuchung mit KST";
        kelq_test::expectFitsAtEverySize(name, [&]() -> QWidget * {
            // The factory makes a new dialog for each size, parented to the main window and given
            // the open journal.
            auto *d = new kelqOVGegenbuchung(&**window, journal.data());
            EXPECT_TRUE(d->isOk());
            // The cost centre field is expected to exist exactly when modules are set.
            EXPECT_EQ(d->kstField() != nullptr, !mods.empty());
            d->dayField()->setFieldVal("31");
            d->monthField()->setFieldVal("12");
            d->yearField()->setFieldVal("2015");
            // With modules the account texts run to seven characters ("0120001") instead of five
            // ("01200").
            d->kontoField()->setFieldVal(mods.empty() ? "01200" : "0120001");
            d->sollField()->setFieldVal("99999999.99");
            d->gkontoField()->setFieldVal(mods.empty() ? "40001" : "4000199");
            d->belegField()->setFieldVal("R4711-2015");
            d->textField()->setFieldVal("Zahlung Rechnung 4711 mit Skonto");
            for (kelQOVLineEdit *f : {d->dayField(), d->monthField(), d->yearField(), d->kontoField(),
                                      d->sollField(), d->gkontoField(), d->belegField()}) {
                // A field must be as wide as its text's advance plus 6 pixels; a text measuring 80
                // needs a width of at least 86.
                const int need = f->fontMetrics().horizontalAdvance(f->text()) + 6;
                EXPECT_GE(f->width(), need) << f->objectName().toStdString() << " \"" << f->text().toStdString()
                                            << "\" cut";
            }
            return d;
        });
        // Closing the journal and window here lets the next pass open fresh ones against the
        // rewritten config.
        journal->hide();
        delete journal.data();
        window.reset();
    }
}

// The largest amounts the journal books, eleven digits before the point,
// whole in Soll and Haben at every size: the first digit too, wherever the
// cursor stands.
TEST_F(GegenbuchungWalk, AmountsShowEveryDigit)
{
    build();
    dialogs.reset();
    ASSERT_TRUE(open());
    for (int points : kelq_test::kFitFontSizes) {
        kelq_test::FontSize size(points);
        for (const char *amount : {"12345678901.23", "99999999999.99", "88888888888.88"}) {
            SCOPED_TRACE(std::to_string(points) + " pt, " + amount);
            kelqOVGegenbuchung d(&**window, journal.data());
            d.sollField()->setFieldVal(amount);
            d.habenField()->setFieldVal(amount);
            d.show();
            kelq_test::settle();
            for (kelQOVLineEdit *f : {d.sollField(), d.habenField()}) {
                // With the cursor at the start and then at the end, a digit hidden at either edge
                // by scrolling within the edit is caught.
                for (int at : {0, static_cast<int>(f->text().size())}) {
                    f->setCursorPosition(at);
                    // A value here holds the description of a cut; an empty optional means every
                    // digit shows.
                    if (const std::optional<std::string> cut = kelq_test::textCutInEdit(*f))
                        ADD_FAILURE() << *cut;
                }
            }
            d.hide();
        }
    }
    // The journal and window opened once above are closed after all sizes and amounts.
    journal->hide();
    delete journal.data();
    window.reset();
}

} // namespace
