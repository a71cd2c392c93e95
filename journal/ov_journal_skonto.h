// The rules of the journal's automatic cash-discount bookings without
// widgets: which booking carries a discount that needs its pair of bookings
// in "Umbuchungen", and the run that creates, refreshes and marks those
// pairs in a bookings document. Not the window's save or its messages.
#pragma once

#include "datafiles/ov_buchungen.h"

#include <functional>
#include <optional>
#include <string>

// A booking whose cash discount is posted: SK_BETRAG an amount above 0 in
// the stored form (kel_cents_stored: "20.50" yes; "abc", " ", "0.00",
// "20,50" no) and KONTO present and not a general-ledger account (beginning
// with "0"). Deleted bookings count too, so that their pair is kept and
// marked with them. The one test for sources and for pairs that lost theirs.
bool ov_journalIsSkontoSource(const ov_xml_buchung &b);

// What the run asks of the rest of the program.
struct ovJournalSkontoEnv {
    // First character of the company's VZ_LIEFERANT ('\0' without one): a
    // counter account beginning with it is a supplier's.
    char vzLieferant = '\0';
    // The full number of the discount account for "Kunde" or "Lieferant"
    // on a date "dd.mm.yyyy"; 0 when the company has none.
    std::function<int(const char *type, const char *date)> skontoKonto;
    // A new booking id.
    std::function<std::string()> newBid;
    // The journal's check of a pair booking as the run would store it, made
    // from source; the fault's message. Unset: every pair passes.
    std::function<std::optional<std::string>(const ov_xml_buchung &pair, const ov_xml_buchung &source)> check;
};

struct ovJournalSkontoResult {
    // A source got its pair (made or refreshed): the journal is to be
    // saved, unless nothing at all changed.
    bool booked = false;
    // A field of a booking differs from before the run or a booking was
    // added (the pair marks of orphans included).
    bool changed = false;
    // Sources left without a pair for want of a discount account.
    int withoutAccount = 0;
    // Sources whose pair fails the check: neither half is made or
    // refreshed. The first fault's message.
    int refused = 0;
    std::string refusal;
};

// Brings the pairs of doc up to date. A pair whose source is gone or no
// longer a source is marked deleted (DEL "1"); every source with a BID gets
// its first two bookings with SID = its BID refreshed, and what is missing
// of them appended with the running numbers from n on ("Umbuchungen/%08d"),
// unless the source is marked deleted. The pair's BETRAG is the discount
// as the journal writes amounts ("%lld.%02lld"). A source whose pair, as it
// would be stored, fails env.check keeps the pair it has, unchanged, and
// gets none made. BID, SID, PRF and DEL of an
// existing pair stay as they are, and so do JID and SEQ, except that a pair
// filed in an account's journal (a five-digit JID) follows its GKONTO into
// that account's journal, keeping its running number.
ovJournalSkontoResult ov_journalSkontoRun(ov_xml_buchungen &doc, int n, const ovJournalSkontoEnv &env);
// The same, with n asked of firstSeq only when the run appends a booking,
// and then once: finding it reads every booking of the period.
ovJournalSkontoResult ov_journalSkontoRun(ov_xml_buchungen &doc, const std::function<int()> &firstSeq,
                                          const ovJournalSkontoEnv &env);
