// The entries of the journal chooser without a widget: the two views, the
// account journals of the chart and of the bookings, the named journals,
// and the look-up while the user types a journal's name or number.
// Not the chooser box itself.
#pragma once

#include "datafiles/ov_buchungen.h"

#include <QString>
#include <QStringList>

class ovJournalLookups;

// The chooser texts in order. checkMode: 1 check mode (accounts of the
// unchecked and check-mode bookings by JID, no views), -1 check mode with
// nothing left to check (no views), 0 normal entry. doc may be NULL.
QStringList ov_journalChooserEntries(const ov_xml_buchungen *doc, int checkMode, const ovJournalLookups &lookups);

// The first entry that begins with text or holds it ignoring case; -1 when
// none does. An empty text matches the first entry.
int ov_journalFindEntry(const QStringList &entries, const QString &text);
