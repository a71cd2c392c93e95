// Check mode's F7 without widgets: which columns a field accepted without
// comparison confirms, which amount column of the row it empties and where
// the focus goes. Not the counting itself (the list's rows keep it).
#pragma once

#include "journal/ov_journal_entry.h"

#include <vector>

struct ovJournalAccept {
    std::vector<int> confirm; // list columns, one confirmation each
    int emptyColumn = -1;     // the row's amount column to empty, -1: none
    int next = -1;            // field that gets the focus, -1: none
};

// F7 in entry field `field` with the entry line's texts. kontoJournal: the
// account's journal (its Konto fields are preset, so Monat goes on to Soll);
// kontoNzHidden, gkontoNzHidden: the suffix fields are hidden. An amount
// accepted on one side confirms both amount columns; the other column is
// emptied only when the accepted field itself holds the amount, so an
// amount typed on the other side is kept. Fields F7 does not serve give
// nothing to confirm and no focus change.
ovJournalAccept ov_journalAccept(int field, const ovJournalFields &f, bool kontoJournal, bool kontoNzHidden,
                                 bool gkontoNzHidden);
