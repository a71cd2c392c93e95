// Counter-booking pairs and the bookings tied together by their ids, without
// widgets: the partner test, the counter-booking made for a stored booking,
// the set a deletion takes along, and the deletion's emptiness test of a
// row. Ids match only when both are present (ov_journalIdEqual).
// Not the mirror a save makes of a row (ov_journal_document.h).
#pragma once

#include "datafiles/ov_buchungen.h"
#include "journal/ov_journal_rows.h"

#include <memory>
#include <vector>

// p is q's partner: p's GID is q's BID, or q's GID is p's BID.
bool ov_journalIsPartner(const ov_xml_buchung &p, const ov_xml_buchung &q);

// The counter-booking of the stored booking s, whose GID already holds the
// new pair id: BID = s's GID, GID = s's BID, SEQ "%s/%08d" of s's JID and
// seq, the accounts with their sub-numbers exchanged, SH reversed ("S" for
// "H", else "H"), STKZ2/STAT2 from stkz and kst (-1: absent), PRF "1", no
// cash discount (SK_BETRAG, SK_STKZ absent, so that it never becomes a
// discount source itself); every other field as in s.
std::unique_ptr<ov_xml_buchung> ov_journalCounterOf(const ov_xml_buchung &s, int seq, int stkz, int kst);

// Whether a deletion of cur takes b along: b is cur itself or another copy
// of it (same BID), its partner, or the automatic cash-discount booking of
// cur or of its partner (SID equal to cur's BID or GID).
bool ov_journalTiedTo(const ov_xml_buchung &b, const ov_xml_buchung &cur);

// F2 on the booking rec: the side (SH: "S" becomes "H", anything else "S")
// of rec, its counter-booking and the automatic cash-discount bookings of
// both turned in doc. The bookings of doc it turned.
std::vector<const ov_xml_buchung *> ov_journalTurnSides(ov_xml_buchungen &doc, const ov_xml_buchung &rec);

// A row the deletion removes without asking: columns 0 to 12 empty except
// column 3 in an account's journal, which holds the journal's account.
bool ov_journalRowEmptyForDelete(const ovJournalRow &row, bool accountJournal);
