// The journal's entry line without widgets: what its 19 fields hold and
// whether the user typed it or the program put it there, the values the
// line gives the row it shows (dates, amounts as 64-bit cents, accounts),
// the journal it belongs to, its one check, the carry of an edit into a
// stored booking, and the booking record a commit stores with its
// counter-booking. The window binds its widgets to it, asks it and shows
// what it says; a row's texts in the list are only ever shown, never read
// back.
//
// The way of an amount: the digits typed into Soll are the cents
// (cents()), the row takes them as a value (take()), and the commit writes
// them into BETRAG as the program writes amounts (booking()); the list
// shows a text made from the same cents.
#pragma once

#include "journal/ov_journal_entry.h"
#include "journal/ov_journal_rows.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

class ovJournalLookups;

// The fields a booking shows in the entry line: the date's parts, amounts
// as the digits of their cents, each account's type digit, number and
// (with module 2) sub-number; in "Korrekturen" the Konto side is "0" and
// "DIV.", as its rows show it.
ovJournalFields ov_journalFieldsOf(const ov_xml_buchung &b, bool korrekturen, bool module2);

// The journal's check of a booking the program makes itself, as the entry
// line would show it in journal: the whole line's checks over its fields,
// its texts counted as stored (nobody typed them, so the length checks of
// typing pass them), no new-account question. The first fault, or none.
std::optional<ovJournalFault> ov_journalCheckBooking(const ov_xml_buchung &b, const ovJournalKind &journal,
                                                     bool module2, const ovJournalLookups &lookups);
// The same for a booking made from another one (a cash-discount pair from
// its source), each in its own journal: a fault the source has as well (the
// same message) is what the journal holds already, not the making's, and
// passes, so that a booking read from elsewhere keeps its pair as before.
std::optional<ovJournalFault> ov_journalCheckMade(const ov_xml_buchung &made, const ov_xml_buchung &source,
                                                  bool module2, const ovJournalLookups &lookups);

// A value the line gave a column of a row: the text the list shows for it
// and what the booking stores (an account's five characters in value and
// its sub-number in nz; the other columns' field in value).
struct ovJournalCell {
    QString shown;
    kel_xml2_str value;
    kel_xml2_str nz;
    bool operator==(const ovJournalCell &) const = default;
};
using ovJournalCells = std::array<std::optional<ovJournalCell>, OVJ_COLUMNS>;

// What a commit stores: the booking and, where one is made or kept up to
// date, its counter-booking.
struct ovJournalCommit {
    std::unique_ptr<ov_xml_buchung> booking;
    std::unique_ptr<ov_xml_buchung> mirror;
};

class ovJournalLine {
public:
    // ---- The journal the line belongs to

    // The journal shown; the rows' values go with the rows of the last one.
    void setJournal(const ovJournalKind &journal, bool module2, int checkMode);
    const ovJournalKind &journal() const { return journal_; }
    bool module2() const { return module2_; }

    // ---- The fields

    const ovJournalFields &fields() const { return fields_; }
    const QString &field(int i) const { return fields_[static_cast<size_t>(i)]; }
    // The field's text as it now stands: typed, pasted, or put there.
    void setField(int i, const QString &text);
    // What the fields hold now is the program's: the row's values, the
    // journal's own account, fields duplicated from the row above.
    void noteShown();
    void noteShown(int i);
    // The field holds something the program did not put there.
    bool typed(int i) const;
    // Whether any field the user can type into (typeable) was typed.
    using ovFieldMask = std::array<bool, OVJ_FIELDS>;
    bool anyTyped(const ovFieldMask &typeable) const;
    // An amount field's digits as cents; none for an empty field or one
    // that holds anything but 1 to 18 digits.
    std::optional<int64_t> cents(int field) const;

    // ---- The rows

    // The row of record becomes the one the line shows (NULL: the row of a
    // new booking); the fields it shows, its values where the line gave it
    // some, else its booking's.
    ovJournalFields enter(const ov_xml_buchung *record);
    const ov_xml_buchung *record() const { return record_; }
    // The fields a row shows: the line's values for it over its booking's.
    ovJournalFields fieldsOf(const ov_xml_buchung *record) const;
    // The fields the booking itself shows, without the line's values.
    ovJournalFields storedFields(const ov_xml_buchung &record) const;
    // Check mode stores a booking typed again as its row stands: the fields
    // shown (shown: not hidden) the checker left empty take the row's values
    // first, so that the line's checks see the booking, not the gaps; an
    // amount typed on one side keeps the side the checker chose. The fields
    // then, for the window to show.
    ovJournalFields withRowInEmptyFields(const ovFieldMask &shown) const;

    // The value of field i into the row shown: the text the row shows for
    // the field's column now, when it changed; none while the column keeps
    // what it shows (a date part while another is empty, the same value).
    std::optional<QString> take(int i);
    // The journal's own account into the Konto column, as the fields hold
    // it (an account's journal presets and locks them); the column's text.
    QString takeOwnAccount();
    // An amount column of the row shown emptied (F7 on the other side);
    // whether it held anything.
    bool emptyColumn(int column);
    // Field i takes the value of the row of source (its part of that row's
    // column), and the row shown takes the column's value with it: a field
    // marked "Duplizieren", F3. The text the row shows for the column, none
    // where it keeps its own (a date part while another is empty).
    std::optional<QString> duplicate(int i, const ov_xml_buchung *source);
    // The row's column as the line holds it (its value, else the booking's).
    ovJournalCell cellOf(const ov_xml_buchung *record, int column) const;
    // The value the line gave the row's column; NULL where it gave none.
    const ovJournalCell *took(const ov_xml_buchung *record, int column) const;
    // The texts the row of record shows for its columns, as the line holds
    // them (column 4, the counter-booking's tax key, is not the line's).
    ovJournalRow shownOf(const ov_xml_buchung *record) const;
    // The two amount columns of a row exchanged (F2 on its counter-booking).
    void swapAmounts(const ov_xml_buchung *record);
    // The line forgets its values for the row: it went, or shows its
    // booking as stored again.
    void forget(const ov_xml_buchung *record);
    void forgetAll();
    // The new booking's row was stored as record: the values it took are
    // that row's, and the line shows it. (A stored row goes on showing the
    // values it took, as its booking now holds them.)
    void stored(const ov_xml_buchung *record);

    // ---- The check

    // ov_journalCheck of field i (-1: the whole line) with the line's fields
    // and journal; stored: the booking of the row shown, whose own texts pass
    // the length checks. ask: the new-account question of a side (0 Konto,
    // 1 GKonto), asked while that side has not been asked since the last
    // write; a non-zero answer counts as asked.
    std::optional<ovJournalFault> check(int i, const ovJournalLookups &lookups, const std::function<int(int)> &ask,
                                        const ov_xml_buchung *stored);
    // A write stored the line's row: the new-account question is asked again.
    void forgetAsked() { asked_ = ovJournalAccountQuestion{}; }
    // The whole line fails a check the stored booking passes (or fails
    // otherwise): an edit that is held back, not carried.
    bool refused(const ovJournalLookups &lookups, const ov_xml_buchung &stored) const;

    // ---- Edits of a stored booking

    // The fields whose edit is held back, and the booking they belong to.
    const std::set<int> &held() const { return held_; }
    const ov_xml_buchung *heldFor() const { return heldFor_; }
    void hold(int i);
    // The edit of field i of the row shown: held back (none) while refused,
    // else the fields to carry now, those held back before with it.
    std::set<int> toCarry(int i, bool refused);
    // Forgets what is held (the row was stored, or is shown as stored).
    void release();
    // Carries field i of the row shown into its stored booking and, where
    // given, the counter-booking: the values a field changes, as the row
    // holds them. Outside account journals the text stays in the row until
    // the commit.
    void carry(int i, ov_xml_buchung &stored, ov_xml_buchung *partner) const;
    // The fields of the counter-booking's mirror (date, amount and side,
    // accounts, KST2, Beleg, text) in which the row shown differs from its
    // stored booking.
    std::vector<int> uncarried(const ov_xml_buchung &stored) const;

    // ---- The commit

    // The U and KST typed into the counter-booking dialog for the
    // counter-booking a commit makes (-1: none); outside account journals it
    // takes them.
    void setCounterKeys(int stkz, int kst)
    {
        counterStkz_ = stkz;
        counterKst_ = kst;
    }
    int counterStkz() const { return counterStkz_; }
    int counterKst() const { return counterKst_; }
    // The check of the U and KST typed into the counter-booking dialog: the
    // line's checks of its Steuerkennzeichen and KST fields over the
    // counter-booking's fields (the line's, accounts and sides exchanged),
    // in the journal it is filed in. The rest of the counter-booking is the
    // line's booking, which passed the line's check before the dialog.
    std::optional<ovJournalFault> checkCounterKeys(const QString &u, const QString &kst,
                                                   const ovJournalLookups &lookups) const;
    // The counter-booking of the stored booking of the row shown, whose GID
    // holds the new pair id (ov_journalCounterOf with the dialog's U and KST).
    std::unique_ptr<ov_xml_buchung> counterOf(const ov_xml_buchung &stored, int seq) const;
    // What a commit of the row of stored stores: its booking (a copy of
    // stored with the row's values, or a new one numbered seq in the
    // journal) and, with counter, its counter-booking: for a new booking a
    // new one numbered seq + 1; for a stored one its partner's place taken,
    // none without a partner.
    ovJournalCommit commit(const ov_xml_buchung *stored, const ov_xml_buchung *partner, int seq, bool counter) const;

private:
    ovJournalCells &cells() { return rows_[record_]; }
    const ovJournalCells *cellsOf(const ov_xml_buchung *record) const;
    // The cell field i gives its column now; none while the column keeps
    // its value (a date part while another is empty).
    std::optional<ovJournalCell> cellFor(int i) const;
    // The booking's own value of a column, as its row shows it.
    ovJournalCell recordCell(const ov_xml_buchung *record, int column) const;
    std::optional<QString> setCell(int column, ovJournalCell cell);
    // The row's values written into b.
    void apply(const ovJournalCells &cells, ov_xml_buchung &b, bool fresh) const;

    ovJournalKind journal_;
    bool module2_ = false;
    int checkMode_ = 0;
    ovJournalFields fields_{};
    ovJournalFields shown_{};
    const ov_xml_buchung *record_ = nullptr;
    // The values the line gave each row, by its booking (NULL: the new
    // booking's row), as long as the row shows them: check mode's confirmed
    // fields, a text outside account journals, edits held back, a new
    // booking typed in part, and what a row stored showed when typed.
    std::unordered_map<const ov_xml_buchung *, ovJournalCells> rows_;
    const ov_xml_buchung *heldFor_ = nullptr;
    std::set<int> held_;
    ovJournalAccountQuestion asked_;
    int counterStkz_ = -1;
    int counterKst_ = -1;
};
