// The import entries of the neighbour table.
#include "import/ov_import_register.h"

#include "app/kelq_ov_neighbours.h"
#include "import/kelq_ov_backup.h"
#include "import/kelq_ov_import_assistent.h"
#include "import/kelq_ov_daten_import.h"
#include "import/kelq_ov_datev_export.h"
#include "import/kelq_ov_imp_delete.h"
#include "import/kelq_ov_restore.h"

namespace {

// A form built with the main window, or NULL (deleted) when its
// construction failed.
template <class Form> kelQDialog *made(Form *form)
{
    if (form->isOk())
        return form;
    delete form;
    return nullptr;
}

} // namespace

void ov_importRegister()
{
    kelqOVNeighbours &n = kelq_ovNeighbours();
    n.newImportAssistent = [](kelqOV &ov) { return made(new kelqOVImportAssistent(&ov)); };
    n.onDatenImportI = [](kelqOV &ov, const char *path) { return kelq_ovDatenImportI(ov, path); };
    n.loadExports = [](kelqOV &ov) { return kelq_ovLoadExports(ov); };
    n.newBackup = [](kelqOV &ov) { return made(new kelqOVBackup(&ov)); };
    n.newRestore = [](kelqOV &ov) { return made(new kelqOVRestore(&ov)); };
    n.onExportDatev = [](kelqOV &ov) { kelq_ovExportDatev(ov); };
    n.onImpDelete = [](kelqOV &ov) { kelq_ovImpDelete(ov); };
}
