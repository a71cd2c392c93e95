// The master-data entries of the neighbour table.
#include "masterdata/ov_masterdata_register.h"

#include "app/kelq_ov_neighbours.h"
#include "masterdata/kelq_ov_konten_dialog.h"

namespace {

// The form when it was built, else NULL (and it is gone).
template <class Form> kelQDialog *built(Form *form)
{
    if (form->isOk())
        return form;
    delete form;
    return nullptr;
}

} // namespace

void ov_masterdataRegister()
{
    kelqOVNeighbours &n = kelq_ovNeighbours();
    n.newKontenDialog = [](kelqOV &ov, int fkn, int von, int bis, int jahr, int konto) {
        return built(new kelqOVKontenDialog(&ov, fkn, von, bis, jahr, konto));
    };
}
