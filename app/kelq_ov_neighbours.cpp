// The table of functions by which the main window reaches the parts built
// above it, and the interim defaults that stand in until a part registers.
#include "app/kelq_ov_neighbours.h"

#include "ui/kelq_msg.h"

#include "base/kel_err.h"

#include <utility>

kelqOVNeighbours kelq_ovInterimNeighbours()
{
    kelqOVNeighbours n;
    n.ovUpdateCleanup = [](kelqOV &) { return 0; };
    n.docCheck = [](kelqOV &) {};
    n.docDownload = [](kelqOV &, bool) {};
    n.docCheckComplete = [](kelqOV &, bool) {};
    n.ovUpdate = [](kelqOV &, bool) {};
    n.on_ov_update = [](kelqOV &) {};
    n.on_ov_update_found_updates = [](kelqOV &) {};
    n.on_ov_update_error = [](kelqOV &) {};
    // Without the evaluation archive a received package cannot be filed and
    // no package can be written: saying so beats pretending it worked.
    n.filesSave = [](kelqOV &, const std::string &pack, const std::string &, const std::string &) {
        kelq_errPush("%s: '%s': Auswertungen können in dieser Version nicht abgelegt werden",
                     KEL_LOC_FN("filesSave"),
                     pack.c_str());
        return -1;
    };
    n.listen = [](kelqOV &, int, const char *, int) { return 0; };
    n.writeFakt = [](kelqOV &) { return 0; };
    n.onRunOut = [](kelqOV &, const std::string &out, const std::string &, const char *, const std::string &) {
        kelq_errPush("%s: '%s': Auswertungsdateien können in dieser Version nicht geschrieben werden",
                     KEL_LOC_FN("onRunOut"),
                     out.c_str());
        return 1;
    };
    n.onRun = [](kelqOV &) {};
    n.onRerun = [](kelqOV &) {};
    n.loadExports = [](kelqOV &) { return 0; };
    n.onDatenImportI = [](kelqOV &, const char *) { return 0; };
    n.onImpDelete = [](kelqOV &) {};
    n.onExportDatev = [](kelqOV &) {};
    return n;
}

kelqOVNeighbours &kelq_ovNeighbours()
{
    static kelqOVNeighbours table = kelq_ovInterimNeighbours();
    return table;
}

kelqOVNeighbours kelq_ovSetNeighbours(kelqOVNeighbours table)
{
    return std::exchange(kelq_ovNeighbours(), std::move(table));
}
