// Which main-window menu items are usable, computed from plain facts about
// the current company and period, so that the rules can be checked without a
// window. Also the names of the items, tool buttons and menus by which the
// window and its helpers address them, and which item each tool button
// stands for. Not the window: kelqOV gathers the facts and applies the result.
#pragma once

#include <array>
#include <cstddef>

// The 30 menu items, menu by menu in their order (separators are not items).
enum class kelqOVItem : int {
    // "&Datei"
    NeuFirma,
    NeuZR,
    FirmaWechsel,
    ZRWechsel,
    FKNAendern,
    ZRAendern,
    FirmaLoeschen,
    ZROeffnen,
    DatenImport,
    Auswerten,
    Pause,
    Beenden,
    // "&Bearbeiten"
    Buchungen,
    Firma,
    Konten,
    Kostenstellen,
    Steuer,
    StdTexte,
    ImportAssistent,
    ImpDelete,
    ExportDatev,
    // "&Extras"
    Einstellungen,
    Module,
    Notizen,
    Listen,
    BackupErstellen,
    BackupEinlesen,
    Kennwort,
    Update,
    // "&?"
    Info,
};
inline constexpr size_t kelqOVItemCount = static_cast<size_t>(kelqOVItem::Info) + 1;

// The seven tool buttons, left to right.
enum class kelqOVTool : int { Buchungen, Firma, Konten, Kostenstellen, Steuer, StdTexte, Auswerten };
inline constexpr size_t kelqOVToolCount = static_cast<size_t>(kelqOVTool::Auswerten) + 1;

// The four popup menus, left to right.
enum class kelqOVMenu : int { Datei, Bearbeiten, Extras, Frage };
inline constexpr size_t kelqOVMenuCount = static_cast<size_t>(kelqOVMenu::Frage) + 1;

// The menu an item belongs to.
kelqOVMenu kelq_ovItemMenu(kelqOVItem id);

// The menu item a tool button does the work of ("Auswerten": the Datei
// menu's "&Auswerten"). The button is usable exactly when that item is.
kelqOVItem kelq_ovToolItem(kelqOVTool id);

// Whether the item's command may write into the data directory: every one
// but the company and period switches, "&Pause", "B&eenden" and "&Info".
// A data directory open for reading only refuses the writing ones.
bool kelq_ovItemWrites(kelqOVItem id);
// Whether a writing item may write into the open company's folders (its
// directory, periods and archive). Not "Neu &Firma", the settings, tax
// rates, notes and modules, the DATEV export (a file the user names), the
// backup and the restore (of companies not there), the pack import (which
// asks about the pack's company itself), "&Kennwort ändern" and "&Programm
// aktualisieren". A company whose folders cannot be written refuses these
// and only these: the rest of the program works as usual.
bool kelq_ovItemWritesCompany(kelqOVItem id);

// What the menu rules ask about the current company and period.
struct kelqOVMenuFacts {
    bool readyForNewZR = true;   // the current period is final, imported or absent
    bool imported = false;       // the current period came from the data centre
    int firmaCount = 0;          // company directories
    int zrCount = 0;             // period directories of the current company
    bool hasBuchungen = false;   // the period holds bookings
    bool hasImportedBuchungen = false;
    bool ew = false;             // EW-Modus
    bool errorsPending = false;  // entries on the application's error stack
};

struct kelqOVMenuState {
    std::array<bool, kelqOVItemCount> item{};

    bool operator[](kelqOVItem id) const { return item[static_cast<size_t>(id)]; }
    bool &operator[](kelqOVItem id) { return item[static_cast<size_t>(id)]; }
};

// The enabled state of every item (and so of every tool button). Pending
// errors leave only "Neu &Firma", "B&eenden" and, outside the EW-Modus,
// "Firma &Wechsel" with more than one company and "Datensicherung &einlesen"
// usable.
kelqOVMenuState kelq_ovMenuState(const kelqOVMenuFacts &f);
