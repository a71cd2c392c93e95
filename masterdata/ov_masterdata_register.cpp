// The master-data entries of the neighbour table.
#include "masterdata/ov_masterdata_register.h"

#include "app/kelq_ov_neighbours.h"
#include "masterdata/kelq_ov_konten_dialog.h"
#include "masterdata/kelq_ov_kostenstellen.h"
#include "masterdata/kelq_ov_std_text_dialog.h"
#include "masterdata/kelq_ov_steuer.h"

namespace {

// The form when its constructor finished, else NULL after deleting it.
template <class Form> kelQDialog *built(Form *form)
{
    // Hands on a dialog whose constructor finished. Otherwise the dialog is deleted and NULL is
    // returned, so callers never receive a half-built dialog.
    if (form->isOk())
        return form;
    delete form;
    return nullptr;
}

} // namespace

void ov_masterdataRegister()
{
    kelqOVNeighbours &n = kelq_ovNeighbours();
    // Each entry builds a new dialog on every call from the main window and its arguments, checked
    // through built().
    n.newKontenDialog = [](kelqOV &ov, int fkn, int von, int bis, int jahr, int konto) {
        return built(new kelqOVKontenDialog(&ov, fkn, von, bis, jahr, konto));
    };
    n.newKostenstellen = [](kelqOV &ov, int fkn) { return built(new kelqOVKostenstellen(&ov, fkn)); };
    n.newSteuer = [](kelqOV &ov) { return built(new kelqOVSteuer(&ov)); };
    n.newStdTextDialog = [](kelqOV &ov, int fkn, int von, int bis, int jahr) {
        return built(new kelqOVStdTextDialog(&ov, fkn, von, bis, jahr));
    };
}
