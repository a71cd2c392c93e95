// The journal's list rows and booking records without a widget: what kind of
// journal a chooser text names and its key (JID), the 15 texts of a row made
// from a booking, which bookings a journal lists, a booking filled back from
// its row, the order of the "Alle" views, running numbers and the identity
// tests of booking links. Not the list view itself (ui/kelq_ov_listview.h).
#pragma once

#include "base/kel_heap.h"
#include "datafiles/ov_buchungen.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Columns of a journal row.
enum ovJournalColumn : int {
    OVJ_COL_DATUM = 0,
    OVJ_COL_SKONTO = 1,
    OVJ_COL_SKONTO_U = 2,
    OVJ_COL_KONTO = 3,
    OVJ_COL_KONTO_U = 4,
    OVJ_COL_KONTO_KST = 5,
    OVJ_COL_SOLL = 6,
    OVJ_COL_HABEN = 7,
    OVJ_COL_GKONTO = 8,
    OVJ_COL_STKZ = 9,
    OVJ_COL_KST = 10,
    OVJ_COL_BELEG = 11,
    OVJ_COL_TEXT = 12,
    OVJ_COL_SALDO = 13,
    OVJ_COL_KEY = 14,
    OVJ_COLUMNS = 15,
};
using ovJournalRow = std::array<QString, OVJ_COLUMNS>;

// Key of the entry row at the end of an editable journal.
inline constexpr char OVJ_ENTRY_KEY[] = "Z/99999999";
// Chooser texts of the named journals and views.
inline constexpr char OVJ_ALLE_MONAT[] = "Alle Buchungen (Monat)";
inline constexpr char OVJ_ALLE_JAHR[] = "Alle Buchungen (Jahr)";
inline constexpr char OVJ_KUNDEN[] = "Kunden";
inline constexpr char OVJ_LIEFERANTEN[] = "Lieferanten";
inline constexpr char OVJ_UMBUCHUNGEN[] = "Umbuchungen";
inline constexpr char OVJ_KORREKTUREN[] = "Korrekturen";
// The account of the bookings listed in "Korrekturen".
inline constexpr char OVJ_DIV[] = " DIV.";
// The Konto column of every row in "Korrekturen".
inline constexpr char OVJ_KORREKTUREN_KONTO[] = "0   DIV.     ";

// ---- Journal kinds (texts of the chooser)

// A general-ledger account journal: the text begins with "0".
bool ov_journalIsKonto(const QString &journal);
// "Kunden", "Lieferanten", or a text beginning with the customer or
// supplier type digit; for the journal shown (shown true) the sixth
// character must also be "/".
bool ov_journalIsPersonen(const QString &journal, bool shown, char vzKunde, char vzLieferant);
bool ov_journalIsUmbuchungen(const QString &journal);
// "Kunden", "Lieferanten" or "Umbuchungen".
bool ov_journalIsNamedJid(std::string_view jid);
// The JID of the bookings of a journal: the first five characters when
// they are five digits of a non-zero number (an account's journal), else
// the whole text.
QString ov_journalKey(const QString &journal);
// Column 14 of a row begins with a five-digit number other than 0: a
// booking entered in an account's journal.
bool ov_journalHasSeq(const QString &key);

// A journal as the entry line and its check need it: the chooser text and
// what follows from it.
struct ovJournalKind {
    QString text;             // the chooser's text ("01200/Bank", "Kunden", ...)
    QString key;              // the JID of its bookings (ov_journalKey)
    bool konto = false;       // a general-ledger account's journal
    bool personen = false;    // "Kunden", "Lieferanten" or a customer's or supplier's account
    bool korrekturen = false; // "Korrekturen"

    static ovJournalKind of(const QString &chooserText, char vzKunde, char vzLieferant);
    // Where a new booking's counter-booking is filed: in the journal of its
    // own account (account journals, and a customer's or supplier's), else
    // in this journal.
    bool mirrorsIntoAccount() const;
};

// ---- Row texts

// Type digit, three blanks, the four digits, and with module 2 three more
// blanks and the sub-number: "0   1200" ("0   1200   01"). Empty when the
// account is absent.
QString ov_journalAccountText(const kel_xml2_str &konto, const kel_xml2_str &nz, bool module2);

// The row of a booking: columns 0 to 14 by the record (the list's Konto
// column shows GKONTO, Soll shows BETRAG unless SH is "S"). partnerStkz2:
// STKZ2 of the counter-booking for column 4 (NULL: none); korrekturen: the
// row stands in "Korrekturen".
ovJournalRow ov_journalRowTexts(const ov_xml_buchung &b, const kel_xml2_str *partnerStkz2, bool korrekturen,
                                bool module2);
// One column of that row (a null text for a column outside the row).
QString ov_journalRowText(const ov_xml_buchung &b, int column, const kel_xml2_str *partnerStkz2, bool korrekturen,
                          bool module2);

// One column of that row as the pieces of the record's fields it is put
// together from, where every character is ASCII and so one byte: a list
// may measure a text without making it. The pieces point into the record.
// None for Konto-U (not the record's), for a column outside the row and
// for an account with another character.
struct ovJournalTextPieces {
    std::array<std::string_view, 5> pieces;
    size_t count = 0;
};
std::optional<ovJournalTextPieces> ov_journalRowPieces(const ov_xml_buchung &b, int column, bool korrekturen,
                                                       bool module2);

// Whether the journal with key jid lists the booking; never a booking
// marked deleted.
bool ov_journalListed(const ov_xml_buchung &b, std::string_view jid);
// Asks for the whole record ahead of its use: in a period of many bookings
// the next ones lie anywhere in memory, and a wait for each would add up.
inline void ov_journalPrefetch(const ov_xml_buchung *b)
{
    if (const auto *at = reinterpret_cast<const char *>(b))
        for (size_t off = 0; off < sizeof(ov_xml_buchung); off += 64)
            __builtin_prefetch(at + off);
}

// Column 14 of a booking in the year view: JID, "/", yyyymmdd of DATUM,
// "/" and the running number.
QString ov_journalYearKey(const ov_xml_buchung &b);
// The same text in upper case (the view's sort key), written into out, for
// a booking whose JID, DATUM and SEQ are plain ASCII; false (out undefined)
// for any other. A year view sorts its hundred thousand rows by it.
bool ov_journalYearSortKey(const ov_xml_buchung &b, std::string &out);

// The order an account journal's list sorts its bookings in: by DATUM as
// a date, then by the text of column 14, the given order where both are
// alike. order[k] is the place in bookings of the k-th. Empty where the
// bookings stand in that order already, and where a date or a key is not
// plain ASCII ("dd.mm.yyyy", one piece): the list's own sort, which runs
// after it in any case, orders those.
std::vector<uint32_t> ov_journalDateOrder(const std::vector<const ov_xml_buchung *> &bookings, bool korrekturen,
                                          bool module2, size_t twoFrom = 20000);
// Order of the "Alle" views: by JID, then year, month and day of DATUM
// (negative, 0 or positive). A DATUM under 10 characters gives empty date
// parts.
int ov_journalCompareBuchung(const ov_xml_buchung &a, const ov_xml_buchung &b);
// The text ov_journalCompareBuchung compares (kel_strcmp) for a booking.
std::string ov_journalCompareKey(const ov_xml_buchung &b);
// The same text written into key (its room kept from one booking to the
// next).
void ov_journalCompareKeyInto(const ov_xml_buchung &b, std::string &key);

// The running number of a SEQ: its last eight characters as a number; 0
// when it is absent, shorter, or they are not all digits.
int ov_journalSeqNumber(const kel_xml2_str &seq);
// 1 + the highest running number of the document's bookings: a search of
// every booking.
int ov_journalNextSeq(const ov_xml_buchungen &doc);

// The next running number of a document, kept as bookings come and go: a
// new booking takes it without reading the running number of every
// booking of the period, as a commit did at each new row. next() gives what
// ov_journalNextSeq() gives at every moment, as long as
// - bookings come into the document only at its end (next() takes up those
//   appended since it last looked),
// - a booking changed in place keeps its running number (a new journal
//   keeps the last eight characters of SEQ),
// - a document built from another one is told: gone() for each booking
//   left out or replaced, seen() for each replacing one, then moveTo().
// A document it does not know is searched.
class ovJournalSeqKeep {
public:
    // Searches doc (NULL: none) once.
    void reset(const ov_xml_buchungen *doc);
    int next(const ov_xml_buchungen &doc);
    // A booking with this SEQ left the document being built, or came.
    void gone(const kel_xml2_str &seq);
    void seen(const kel_xml2_str &seq) { take(ov_journalSeqNumber(seq)); }
    // The document built stands in for the old one; its bookings from
    // place fresh on are taken up by the next next(). Where the last
    // booking with the highest number left (a delete), doc is searched
    // here, in the save that rewrites every booking anyway.
    void moveTo(const ov_xml_buchungen &doc, size_t fresh);

private:
    void take(int n);

    const ov_xml_buchungen *doc_ = nullptr;
    size_t counted_ = 0; // the document's first bookings taken
    int highest_ = 0;
    int holders_ = 0;    // bookings that have it
    bool stale_ = false; // the last of them left: highest_ is only a bound
};

// ---- Identity

// Both ids present, not empty and equal.
bool ov_journalIdEqual(const kel_xml2_str &a, const kel_xml2_str &b);

// The text without its white-space characters.
QString ov_journalStripBlanks(const QString &text);

// A booking not yet checked: PRF absent or "0".
bool ov_journalUnchecked(const ov_xml_buchung &b);

// A booking marked deleted: DEL present and not empty. Such a booking is
// gone for the journal (not listed, counted, added up or checked) and
// leaves the file with the next save.
bool ov_journalDeleted(const ov_xml_buchung &b);

// The first booking of a list for each present, non-empty BID. The list
// must outlive the index and keep its bookings in place.
class ovJournalBidIndex {
public:
    explicit ovJournalBidIndex(const kel_xml2_list<ov_xml_buchung> &list);
    // NULL for an absent or empty id.
    const ov_xml_buchung *find(const kel_xml2_str &bid) const;
    // find(b->GID) for each of the bookings, in their order.
    std::vector<const ov_xml_buchung *> partners(const std::vector<const ov_xml_buchung *> &bookings) const;

private:
    // Open addressing over the ids' hashes in one array of small slots: a
    // period may hold 300,000 ids, and each insert or look-up is a jump to
    // an unforeseeable place in it. Slots are looked at some places ahead
    // of their use (prefetched), so that these jumps overlap.
    struct Slot {
        uint32_t tag; // the hash's high half
        uint32_t at;  // the booking's place in the list + 1; 0: free
    };
    size_t place(size_t hash) const { return hash & mask_; }
    static uint32_t tag(size_t hash) { return static_cast<uint32_t>(static_cast<uint64_t>(hash) >> 32); }
    const ov_xml_buchung *lookUp(std::string_view id, size_t hash) const;

    const kel_xml2_list<ov_xml_buchung> &list_;
    kel_huge_vector<Slot> slots_;
    size_t mask_ = 0;
};

// QString of a text field; a null QString when absent.
inline QString ov_journalQ(const kel_xml2_str &s)
{
    return s ? QString::fromStdString(*s) : QString();
}
// A text field from a QString; absent when empty.
inline kel_xml2_str ov_journalS(const QString &s)
{
    return s.isEmpty() ? kel_xml2_str() : kel_xml2_str(s.toStdString());
}
