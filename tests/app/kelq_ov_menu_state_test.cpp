// The menu rules of the main window as a table of company and period states:
// which items are usable.
#include "app/kelq_ov_menu_state.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

using I = kelqOVItem;

// One table row holds the facts fed to kelq_ovMenuState and the items expected to be disabled.
// expectItems treats every item not listed as enabled, so a row must name all the disabled items.
struct Row {
    const char *name;
    kelqOVMenuFacts facts;
    std::initializer_list<I> disabled; // every other item is enabled
};

// Positional order is ready, imported, firmen, zr, buchungen, impBuchungen, ew, errors. For
// example, facts(true, false, 2, 2, true, false, false, false) is a final period with two
// companies, two periods, bookings and no pending errors.
kelqOVMenuFacts facts(bool ready, bool imported, int firmen, int zr, bool buchungen, bool impBuchungen, bool ew,
                      bool errors)
{
    kelqOVMenuFacts f;
    f.readyForNewZR = ready;
    f.imported = imported;
    f.firmaCount = firmen;
    f.zrCount = zr;
    f.hasBuchungen = buchungen;
    f.hasImportedBuchungen = impBuchungen;
    f.ew = ew;
    f.errorsPending = errors;
    return f;
}

// Every item named in `listed` has the state `listedOn`, every other one the
// opposite.
void expectItems(const kelqOVMenuState &s, std::initializer_list<I> listed, bool listedOn)
{
    // Visits every id from 0 to kelqOVItemCount-1 through a cast, so the enum must be dense from 0
    // for each item to be checked. A mismatch reports the item's index.
    for (size_t i = 0; i < kelqOVItemCount; ++i) {
        const I id = static_cast<I>(i);
        bool named = false;
        for (I l : listed)
            named = named || l == id;
        // The expected state is named == listedOn. With listedOn false, listed items must be off
        // and all others on; with listedOn true, it is the reverse.
        EXPECT_EQ(s[id], named == listedOn) << "item " << i;
    }
}

} // namespace

// Each row checks every item, not just the listed ones. For example, "open period without
// bookings" differs from "open period with bookings" only in that Auswerten is disabled. In
// EW-Modus many Datei and Extras items are also disabled.
TEST(MenuState, ItemsFollowTheStateOfCompanyAndPeriod)
{
    const Row rows[] = {
        {"open period with bookings", facts(false, false, 1, 1, true, false, false, false),
         {I::NeuZR, I::ZROeffnen, I::FirmaWechsel, I::ZRWechsel, I::ImpDelete}},
        {"open period without bookings", facts(false, false, 1, 1, false, false, false, false),
         {I::NeuZR, I::ZROeffnen, I::FirmaWechsel, I::ZRWechsel, I::ImpDelete, I::Auswerten}},
        {"final period, two companies, two periods", facts(true, false, 2, 2, true, false, false, false),
         {I::Auswerten, I::ImportAssistent, I::ZRAendern, I::ImpDelete}},
        {"imported period with imported bookings", facts(true, true, 1, 1, true, true, false, false),
         {I::Auswerten, I::ImportAssistent, I::ZROeffnen, I::ZRAendern, I::FirmaWechsel, I::ZRWechsel}},
        {"open period of an imported series", facts(false, true, 1, 1, true, false, false, false),
         {I::NeuZR, I::ZROeffnen, I::ZRAendern, I::ImportAssistent, I::FirmaWechsel, I::ZRWechsel, I::ImpDelete}},
        {"EW-Modus, open period with bookings", facts(false, false, 3, 1, true, false, true, false),
         {I::NeuFirma, I::NeuZR, I::FirmaWechsel, I::ZRWechsel, I::FKNAendern, I::ZRAendern, I::FirmaLoeschen,
          I::Auswerten, I::ZROeffnen, I::DatenImport, I::Kennwort, I::Update, I::BackupErstellen,
          I::BackupEinlesen, I::Notizen, I::Listen, I::ImpDelete}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // A fresh state is computed per row, so no row's result depends on an earlier one.
        const kelqOVMenuState s = kelq_ovMenuState(r.facts);
        expectItems(s, r.disabled, false);
    }
}

// Here the listed items are the only ones enabled. Pending errors override every other fact, so a
// final period with three companies still keeps nothing beyond these four items.
TEST(MenuState, PendingErrorsLeaveOnlyNewCompanyEndCompanyChangeAndRestore)
{
    struct Case {
        const char *name;
        kelqOVMenuFacts facts;
        std::initializer_list<I> enabled;
    } cases[] = {
        // A company whose files do not read can come back from a backup.
        {"one company", facts(false, false, 1, 1, true, false, false, true),
         {I::NeuFirma, I::Beenden, I::BackupEinlesen}},
        {"three companies", facts(true, false, 3, 2, false, false, false, true),
         {I::NeuFirma, I::Beenden, I::FirmaWechsel, I::BackupEinlesen}},
        // The EW-Modus never changes the company, not even to get out of an
        // error, and its "Neu &Firma" stays off.
        {"EW-Modus, three companies", facts(false, false, 3, 1, true, false, true, true), {I::Beenden}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const kelqOVMenuState s = kelq_ovMenuState(c.facts);
        // listedOn is true: each named item must be enabled and every other item disabled.
        expectItems(s, c.enabled, true);
    }
}

TEST(MenuState, ItemsBelongToTheirMenus)
{
    // Spot checks that map items to their menu, covering each of the four menus at least once.
    EXPECT_EQ(kelq_ovItemMenu(I::NeuFirma), kelqOVMenu::Datei);
    EXPECT_EQ(kelq_ovItemMenu(I::Beenden), kelqOVMenu::Datei);
    EXPECT_EQ(kelq_ovItemMenu(I::Buchungen), kelqOVMenu::Bearbeiten);
    EXPECT_EQ(kelq_ovItemMenu(I::ExportDatev), kelqOVMenu::Bearbeiten);
    EXPECT_EQ(kelq_ovItemMenu(I::Einstellungen), kelqOVMenu::Extras);
    EXPECT_EQ(kelq_ovItemMenu(I::Update), kelqOVMenu::Extras);
    EXPECT_EQ(kelq_ovItemMenu(I::Info), kelqOVMenu::Frage);
}
