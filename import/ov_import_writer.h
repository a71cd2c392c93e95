// The import writer that every importer of the assistant uses: it opens the
// current period's "buchungen.xml", asks the journal's check of every
// booking read from a file, gives each new booking its sequence number and
// identifier, links counter-booking pairs, keeps the journal sums and the
// grand totals, and writes the file back whole under the company's key.
// The importers only build the bookings.
// Not the building of bookings from a foreign file (import/core/).
#pragma once

#include "base/kel_err.h"
#include "datafiles/ov_buchungen.h"
#include "import/core/ov_import_csv.h"
#include "import/core/ov_import_old.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ovJournalLookups;

// A booking read from a file that the journal's check refused: where the
// file holds it, the check's message, and the entry field it blames (of
// the booking or, counter, of its counter-booking). Nothing of its row was
// added.
struct ovImportRefused {
    std::string place; // "Zeile 7", "Datensatz 3"; empty where no file gave it
    int row = 0;       // the mapping table's row (from 1); 0 for other files
    bool counter = false;
    int field = -1;
    std::string message;
    // "Zeile 7: Ungültiges Steuerkennzeichen", as the importers name a line
    // they cannot read.
    std::string text() const { return place.empty() ? message : place + ": " + message; }
};

class ovImportWriter {
public:
    // Every booking read from a file is checked as the journal's entry line
    // checks it, in the journal it is filed in, with lookups (the period's
    // chart, the company's type digits and tax rates; borrowed, it outlives
    // the writer) and module2 (accounts with sub-numbers).
    ovImportWriter(const ovJournalLookups &lookups, bool module2);
    ovImportWriter(const ovImportWriter &) = delete;
    ovImportWriter &operator=(const ovImportWriter &) = delete;

    // Reads the bookings file at path with key (hexadecimal; NULL or empty:
    // plain). A missing file starts an empty document; a file that exists
    // but does not read (another key, damaged, cut, empty) is never taken
    // as empty: 1 after pushing "%s: ov_xml_buchungen_read() fails" with
    // location onto st, on top of the reader's reasons. 0 on success. The
    // sequence counter starts at the highest running number of the file
    // (over all journals), the totals at the file's SOLL_TOTAL and
    // HABEN_TOTAL.
    int open(const std::string &path, const char *key, const char *location, kel_el_estack *st);

    // Adds a booking read from a file and its counter-booking (when the
    // pair has one; GID links the two both ways), once the journal's check
    // passes both, each in the journal its JID names. True when added; false
    // when the check refused one of them: then neither is added and the
    // refusal is kept (refused()), so that an importer shows every row it
    // did not book. Each added booking is made storable
    // (kel_utf8_to_storable) and gets SEQ "<JID>/%08d" with the next running
    // number and a new BID, and its amount is added to its journal's SUMME
    // (made when missing) and to the totals, on the side its SH begins with.
    bool add(ovImportPair pair);
    // The same for an older file's booking, with the cash-discount bookings
    // made of it (SID: the booking's BID), which are checked as the
    // journal's discount run checks its pairs (ov_journalCheckMade).
    bool add(ovImportOldBooking one);

    // Bookings copied whole from a bookings file this program wrote: they
    // keep every field (JID, BID, GID, SID, DEL, PRF) and are not checked,
    // since the program holds them already as they are and a pair must stay
    // whole. A copy whose BID the file being built already holds (a period's
    // own bookings imported back into it, or a file imported twice) gets a
    // new BID, and the GID and SID of the other copies that named it follow,
    // so that a pair stays a pair of copies and never pairs a copy with an
    // original. Copies without such a collision keep BID, GID and SID.
    void addCopies(std::vector<std::unique_ptr<ov_xml_buchung>> copies);

    // What the journal's check refused, in the order the bookings came.
    const std::vector<ovImportRefused> &refused() const { return refused_; }

    // Sets the totals and writes the file to the same path with the same
    // key. 0 on success; 1 after pushing "%s: ov_xml_buchungen_write() fails"
    // with location, the old file left as it was. A file of which the check
    // refused a booking is never written half: 1 after pushing "%s: the
    // journal's check refused %zu bookings".
    int write(const char *location, kel_el_estack *st);

    // Bookings added so far.
    int count() const { return count_; }
    // The document being built (for what an importer reads of the file).
    ov_xml_buchungen &document() { return *doc_; }

private:
    // The check of a booking (made storable first: what is checked is what
    // is stored) in the journal its JID names; with source, a fault the
    // source has as well passes. False after keeping the refusal.
    bool passes(ov_xml_buchung &b, const ov_xml_buchung *source, const std::string &place, int row,
                bool counter);
    ov_xml_buchung *put(std::unique_ptr<ov_xml_buchung> rec, bool keepBid = false);
    ov_xml_buchung *putCounter(ov_xml_buchung &main, std::unique_ptr<ov_xml_buchung> counter);

    const ovJournalLookups &lookups_;
    bool module2_;
    std::vector<ovImportRefused> refused_;
    std::unique_ptr<ov_xml_buchungen> doc_;
    std::string path_;
    std::string key_;
    int seq_ = 0;
    int64_t soll_ = 0; // cents
    int64_t haben_ = 0;
    int count_ = 0;
};

// A new booking identifier: a random UUID in braces, lower case.
std::string ov_import_new_bid();
