// The main window's menu rules as a pure function of the facts about the
// current company and period; kelqOV applies the result to its items.
#include "app/kelq_ov_menu_state.h"

kelqOVMenu kelq_ovItemMenu(kelqOVItem id)
{
    // This relies on the enum's order: each menu's items lie between the previous menu's last item
    // and its own last item. A new item must therefore be added inside its menu's block.
    if (id <= kelqOVItem::Beenden)
        return kelqOVMenu::Datei;
    if (id <= kelqOVItem::ExportDatev)
        return kelqOVMenu::Bearbeiten;
    if (id <= kelqOVItem::Update)
        return kelqOVMenu::Extras;
    return kelqOVMenu::Frage;
}

bool kelq_ovItemWrites(kelqOVItem id)
{
    switch (id) {
    case kelqOVItem::FirmaWechsel:
    case kelqOVItem::ZRWechsel:
    case kelqOVItem::Pause:
    case kelqOVItem::Beenden:
    case kelqOVItem::Info:
        return false;
    default:
        // Every item not listed counts as writing, including any new item.
        return true;
    }
}

bool kelq_ovItemWritesCompany(kelqOVItem id)
{
    switch (id) {
    case kelqOVItem::NeuFirma:
    case kelqOVItem::DatenImport:
    case kelqOVItem::Steuer:
    case kelqOVItem::ExportDatev:
    case kelqOVItem::Einstellungen:
    case kelqOVItem::Module:
    case kelqOVItem::Notizen:
    case kelqOVItem::BackupErstellen:
    case kelqOVItem::BackupEinlesen:
    case kelqOVItem::Kennwort:
    case kelqOVItem::Update:
        return false;
    default:
        // The non-writing items fall through to kelq_ovItemWrites and so are also false here.
        return kelq_ovItemWrites(id);
    }
}

kelqOVItem kelq_ovToolItem(kelqOVTool id)
{
    switch (id) {
    case kelqOVTool::Buchungen:
        return kelqOVItem::Buchungen;
    case kelqOVTool::Firma:
        return kelqOVItem::Firma;
    case kelqOVTool::Konten:
        return kelqOVItem::Konten;
    case kelqOVTool::Kostenstellen:
        return kelqOVItem::Kostenstellen;
    case kelqOVTool::Steuer:
        return kelqOVItem::Steuer;
    case kelqOVTool::StdTexte:
        return kelqOVItem::StdTexte;
    case kelqOVTool::Auswerten:
        // Breaking out instead of returning gives every path, including a value outside the enum,
        // the Auswerten item.
        break;
    }
    return kelqOVItem::Auswerten;
}

kelqOVMenuState kelq_ovMenuState(const kelqOVMenuFacts &f)
{
    using I = kelqOVItem;
    kelqOVMenuState s;
    // Every item starts usable. The rules below only switch items off or on, and later rules
    // override earlier ones.
    s.item.fill(true);

    const bool r = f.readyForNewZR;
    s[I::NeuZR] = r;
    // A period that is ready for a new one can be opened or followed by a new one, but not
    // evaluated or imported into. An open period is the other way round.
    s[I::Auswerten] = !r;
    s[I::ZROeffnen] = r;
    s[I::ImportAssistent] = !r;
    s[I::FirmaWechsel] = f.firmaCount > 1;
    s[I::ZRWechsel] = f.zrCount > 1;
    // Changing the period is offered only when there is at most one period; switching is offered
    // only when there is more than one.
    s[I::ZRAendern] = f.zrCount <= 1;
    s[I::ImpDelete] = f.hasImportedBuchungen;
    if (f.imported) {
        s[I::ZROeffnen] = false;
        s[I::ZRAendern] = false;
        s[I::ImportAssistent] = false;
    }
    // Without bookings there is nothing to evaluate, even for an open period.
    if (!f.hasBuchungen)
        s[I::Auswerten] = false;
    if (f.ew) {
        for (I id : {I::NeuFirma, I::NeuZR, I::FirmaWechsel, I::ZRWechsel, I::FKNAendern, I::ZRAendern,
                     I::FirmaLoeschen, I::Auswerten, I::ZROeffnen, I::DatenImport, I::Kennwort, I::Update,
                     I::BackupErstellen, I::BackupEinlesen, I::Notizen, I::Listen})
            s[id] = false;
    }
    // This rule is checked last, so it overrides every rule above. Beenden and NeuFirma keep what
    // earlier rules gave them, so in the EW-Modus NeuFirma stays off.
    if (f.errorsPending) {
        for (size_t i = 0; i < kelqOVItemCount; ++i) {
            const I id = static_cast<I>(i);
            if (id != I::Beenden && id != I::NeuFirma)
                s.item[i] = false;
        }
        // The EW-Modus never changes the company, errors or not. Outside it
        // a company whose files do not read can be restored from a backup.
        s[I::FirmaWechsel] = !f.ew && f.firmaCount > 1;
        s[I::BackupEinlesen] = !f.ew;
    }
    return s;
}
