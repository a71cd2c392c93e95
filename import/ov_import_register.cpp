// The import entries of the neighbour table.
#include "import/ov_import_register.h"

#include "app/kelq_ov_neighbours.h"
#include "import/kelq_ov_import_assistent.h"

void ov_importRegister()
{
    kelqOVNeighbours &n = kelq_ovNeighbours();
    n.newImportAssistent = [](kelqOV &ov) -> kelQDialog * {
        auto *form = new kelqOVImportAssistent(&ov);
        if (!form->isOk()) {
            delete form;
            return nullptr;
        }
        return form;
    };
}
