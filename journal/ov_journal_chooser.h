// The entries of the journal chooser without a widget: the two views, the
// account journals of the chart and of the bookings, the named journals,
// and the look-up while the user types a journal's name or number.
// Not the chooser box itself.
#pragma once

#include "datafiles/ov_buchungen.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <unordered_map>
#include <vector>

class ovJournalLookups;

// What one booking brings to the chooser: an account journal (0: none) and
// whether it is a correction (its counter account " DIV.").
struct ovJournalChooserMark {
    int account = 0;
    bool div = false;
    bool operator==(const ovJournalChooserMark &) const = default;
};

// The chooser's bookings part, counted over a document: what each booking
// brings, each account the bookings bring with how many bring it and the
// first of them in the file's order, and how many corrections there are.
// Kept beside the document so that a write brings it up to date from the
// bookings it wrote instead of reading every booking again.
struct ovJournalChooserTally {
    struct Account {
        size_t count = 0;
        size_t first = 0;
    };
    std::unordered_map<int, Account> accounts;
    std::vector<ovJournalChooserMark> marks;
    size_t div = 0;
    int checkMode = 0;
    // The document counted (its bookings as many as marks).
    const ov_xml_buchungen *doc = nullptr;
};

// What booking b brings to the chooser in this check mode (see below).
ovJournalChooserMark ov_journalChooserMark(const ov_xml_buchung &b, int checkMode);

// Counts every booking of doc (NULL: none).
ovJournalChooserTally ov_journalChooserTally(const ov_xml_buchungen *doc, int checkMode);

// Brings t, counted over the document `from` (NULL: none), up to date for
// the document `to` that a write made of it: the bookings of `from` in
// their order and none left out, the ones at the places `written` as the
// write left them, and the bookings after those of `from` added. False
// where that alone cannot tell the result (t not counted over `from`, a
// first booking of an account that no longer brings it): t is then to be
// counted again.
bool ov_journalChooserApply(ovJournalChooserTally &t, const ov_xml_buchungen *from, const ov_xml_buchungen &to,
                            const std::vector<size_t> &written);

// The chooser texts in order. checkMode: 1 check mode (accounts of the
// unchecked and check-mode bookings by JID, no views), -1 check mode with
// nothing left to check (no views), 0 normal entry. doc may be NULL.
QStringList ov_journalChooserEntries(const ov_xml_buchungen *doc, int checkMode, const ovJournalLookups &lookups);
// The same from a tally of the bookings.
QStringList ov_journalChooserEntries(const ovJournalChooserTally &t, const ovJournalLookups &lookups);

// The first entry that begins with text or holds it ignoring case; -1 when
// none does. An empty text matches the first entry.
int ov_journalFindEntry(const QStringList &entries, const QString &text);
