// The journal entries of the neighbour table.
#include "journal/ov_journal_register.h"

#include "app/kelq_ov_neighbours.h"
#include "journal/kelq_ov_buchungen.h"

void ov_journalRegister()
{
    kelqOVNeighbours &n = kelq_ovNeighbours();
    // A journal whose isOk reports failure is deleted here and the caller gets nullptr; otherwise
    // the new window goes to the caller.
    n.newBuchungen = [](kelqOV &ov, int fkn, int von, int bis, int jahr, int mode) -> kelQDialog * {
        auto *j = new kelqOVBuchungen(&ov, fkn, von, bis, jahr, mode);
        if (!j->isOk()) {
            delete j;
            return nullptr;
        }
        return j;
    };
    // A dialog that is not a journal window, or whose journal text is null, gives nullopt; an
    // empty but non-null text still gives an empty string.
    n.journalAccount = [](kelQDialog &journal) -> std::optional<std::string> {
        auto *j = qobject_cast<kelqOVBuchungen *>(&journal);
        if (!j || j->journalText().isNull())
            return std::nullopt;
        return j->journalText().toStdString();
    };
}
