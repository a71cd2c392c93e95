// The journal's entry line without widgets: the 19 fields in tab order, the
// texts a field normalises to when it is left, the list column it writes,
// the texts the fields take from a row, the field checks of Return and of a
// whole line, and the check mode's comparison with the stored booking and
// its route through the fields. Not the window: it reads and writes the
// widgets and shows the messages these functions name.
#pragma once

#include "journal/ov_journal_rows.h"

#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class ovJournalLookups;

// Entry fields in tab order.
enum ovJournalField : int {
    OVJ_TAG = 0,
    OVJ_MONAT,
    OVJ_JAHR,
    OVJ_SKONTO,
    OVJ_SKONTO_U,
    OVJ_KONTO_VZ,
    OVJ_KONTO,
    OVJ_KONTO_NZ,
    OVJ_KONTO_U,
    OVJ_KONTO_KST,
    OVJ_SOLL,
    OVJ_HABEN,
    OVJ_GKONTO_VZ,
    OVJ_GKONTO,
    OVJ_GKONTO_NZ,
    OVJ_STKZ,
    OVJ_KST,
    OVJ_BELEG,
    OVJ_TEXT,
    OVJ_FIELDS = 19,
};
using ovJournalFields = std::array<QString, OVJ_FIELDS>;

// The list column a field feeds.
int ov_journalFieldColumn(int field);
bool ov_journalIsAmountField(int field);

// The eleven special Konto texts ("*EB  ", " DIV.", "1DIV." to "9DIV.").
bool ov_journalIsSpecialKonto(std::string_view text);
// An account text of a booking (GKONTO, KONTO) names an account: its
// leading digits give a number other than 0, or it is a special text
// (blanks not counted, so "*EB" of a saved row counts as "*EB  ").
bool ov_journalNamesAccount(const kel_xml2_str &konto);

// The text a field shows after it is left; nullopt when it stays.
std::optional<QString> ov_journalFormatField(int field, const QString &text);

// The account column of three field texts: type digit, three blanks, the
// number padded to four digits and, with module 2, three blanks and the
// sub-number padded to two. Empty when all three are empty.
QString ov_journalAccountFromFields(const QString &vz, const QString &nr, const QString &nz, bool module2);

// The text the field writes into its column; nullopt when the column keeps
// its text (a date part while another is empty). Amounts are typed in cents
// and shown "%lld.%02lld".
std::optional<QString> ov_journalColumnText(int field, const ovJournalFields &f, bool module2);

// A failed check: the field to blame and the message.
struct ovJournalFault {
    int field;
    std::string message;
};

// The new-account question of the Konto (side 0) and GKonto (side 1)
// pairs: called while the side's asked flag is clear; a non-zero result
// sets the flag.
struct ovJournalAccountQuestion {
    bool kontoAsked = false;
    bool gkontoAsked = false;
    std::function<int(int side)> ask;
};

// The check of a tax key for a booking on the date of f's Tag, Monat and
// Jahr: empty and "0" (no tax) pass, any other key must name a rate that
// applies on that date. The message when it does not. The entry line's
// Steuerkennzeichen and Skonto-U and the counter-booking's U share it.
std::optional<std::string> ov_journalTaxKeyFault(const QString &key, const ovJournalFields &f,
                                                 const ovJournalLookups &lookups);

// The most characters entry field i (0-18) holds: the fields that move on
// when full are cut there by typing itself; an amount or the text typed
// longer is refused whole by the checks.
int ov_journalFieldMaxLen(int field);

// The checks of one field (field 0-18) or of the whole line (-1), in their
// order; the first fault, or nullopt when all pass. An amount or text longer
// than its field holds fails first, with the field's sentence, unless it is
// the one stored (stored: the fields as the row's booking has them; a
// booking read from elsewhere may hold a longer text, which nobody typed).
// journal: the journal the line belongs to (a general-ledger account's
// journal refuses Konto equal to GKonto). The discount's tax key (Skonto-U)
// is checked against the rates as the booking's own is.
std::optional<ovJournalFault> ov_journalCheck(const ovJournalFields &f, int field, const ovJournalKind &journal,
                                              const ovJournalLookups &lookups, ovJournalAccountQuestion &question,
                                              const ovJournalFields *stored = nullptr);

// A rule run after all of ov_journalCheck's own, with its arguments: the
// program sets none. A test sets one to show that a rule added to the check
// reaches every booking the check guards (the entry line, the
// counter-booking, the cash-discount pairs) without a change to their code.
using ovJournalExtraRule =
    std::function<std::optional<ovJournalFault>(const ovJournalFields &f, int field, const ovJournalKind &journal)>;
void ov_journalSetExtraRule(ovJournalExtraRule rule);

// Check mode: the outcome of comparing the field just confirmed with the
// stored booking.
struct ovJournalComparison {
    bool compared = false;             // the field takes part in the comparison
    bool toHaben = false;              // Soll and its stored part both empty: go to Haben
    std::optional<std::string> mismatch; // the message to show
    std::vector<int> confirm;          // columns confirmed
};
ovJournalComparison ov_journalCompare(int field, const ovJournalFields &f, const ov_xml_buchung &b);

// Check mode: the field Return moves to from field; -1 for a field off the
// route. kontoJournal: the list shows its balance column; the two flags
// tell whether the sub-number fields are hidden.
int ov_journalCheckRoute(int field, const ovJournalFields &f, bool kontoJournal, bool kontoNzHidden,
                         bool gkontoNzHidden);

// The columns that make a booking checked in check mode.
inline constexpr std::array<int, 7> OVJ_CHECK_COLUMNS = {0, 3, 6, 7, 8, 9, 11};
