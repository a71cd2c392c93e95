// The bookings document as the journal writes it, without widgets: the
// counter-booking of a row, the rebuilt document with its sums per journal,
// totals and field settings, the completeness of a booking, the field
// settings records and the source of new booking ids.
// Not the file format (datafiles/ov_buchungen.h) and not the window's save.
#pragma once

#include "datafiles/ov_buchungen.h"
#include "journal/ov_journal_rows.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// A new booking id: "{...}" with 32 lower-case hexadecimal digits.
std::string ov_journalNewBid();
// Test seam: replaces the id source (an empty function restores the
// system's UUIDs). Returns the source it replaces.
using ovJournalBidSource = std::function<std::string()>;
ovJournalBidSource ov_journalSetBidSource(ovJournalBidSource source);

// Gives every booking without a (non-empty) BID a new one; the number of
// ids given.
int ov_journalAssignMissingBids(ov_xml_buchungen &doc);

// The counter-booking of a record: a copy with PRF "1", no cash discount,
// the accounts exchanged with their sub-numbers (KONTO from GKONTO, GKONTO
// from KONTO) and SH reversed. A record of an account's journal (JID
// beginning with "0") loses STKZ and STKZ2; outside account journals
// (accountJournal false) STKZ2 and STAT2 take the counter-booking dialog's
// values (-1: absent).
std::unique_ptr<ov_xml_buchung> ov_journalMirror(const ov_xml_buchung &rec, bool accountJournal, int gegenStKz,
                                                 int gegenKST);

// The JID of a mirror: its own GKONTO when the journal shown is an account's
// journal other than "Kunden" and "Lieferanten" (ownJournal true), else the
// record's JID.
kel_xml2_str ov_journalMirrorJid(const ov_xml_buchung &mirror, const ov_xml_buchung &rec, bool ownJournal);

// Takes the partner's place for the mirror of an edited booking: its BID,
// GID, SEQ (moved to the mirror's JID when it begins otherwise), STAT1,
// STAT2, BELEG and TEXT, and, unless the partner's GKONTO begins with "0",
// its STKZ2 with STKZ absent.
void ov_journalMirrorOntoPartner(ov_xml_buchung &mirror, const ov_xml_buchung &partner);

// SUMMEN_LIST (one SUMME per JID in order of first occurrence, SOLL and
// HABEN of SH "S..." resp. "H..." bookings with a BETRAG), SOLL_TOTAL and
// HABEN_TOTAL of the document's bookings, added in cents as kel_cents.h
// reads amounts.
void ov_journalComputeSums(ov_xml_buchungen &doc);

// Completeness of a booking for closing: -1 when DATUM, GKONTO, KONTO, SH
// and BETRAG are present and both accounts name one; else the entry field
// to blame (Tag, Konto, GKonto, Soll).
int ov_journalIncompleteField(const ov_xml_buchung &b);

// Bookings with PRF absent or "0", those marked deleted left out.
int ov_journalUncheckedCount(const ov_xml_buchungen &doc);
// Bookings not marked deleted.
int ov_journalBookingCount(const ov_xml_buchungen &doc);
// Takes the bookings marked deleted out of a document read from a file:
// they come with period packs and earlier files, and the journal neither
// shows nor keeps them (its next save writes the file without them). The
// number taken out.
int ov_journalDropDeleted(ov_xml_buchungen &doc);

// The window's 17 field settings, EID "1" to "17" with EVL "0".
kel_xml2_list<ov_xml_einstellung> ov_journalDefaultSettings();
// The setting whose EID reads as eid; NULL when none does.
ov_xml_einstellung *ov_journalSetting(kel_xml2_list<ov_xml_einstellung> &list, int eid);
// Copies the EVL of every stored setting onto the window's setting with the
// same EID (an EID the window lacks is ignored).
void ov_journalTakeSettings(kel_xml2_list<ov_xml_einstellung> &window,
                            const kel_xml2_list<ov_xml_einstellung> &stored);
