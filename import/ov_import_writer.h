// The import writer that every importer of the assistant uses: it opens the
// current period's "buchungen.xml", gives each new booking its sequence
// number and identifier, links counter-booking pairs, keeps the journal sums
// and the grand totals, and writes the file back whole under the company's
// key. The importers only build the bookings.
// Not the building of bookings from a foreign file (import/core/).
#pragma once

#include "base/kel_err.h"
#include "datafiles/ov_buchungen.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ovImportWriter {
public:
    ovImportWriter() = default;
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

    // Appends a booking whose fields are set, each made storable
    // (kel_utf8_to_storable): SEQ "<JID>/%08d" with the next
    // running number, a new BID (unless keepBid and the booking has one),
    // and its amount added to its journal's SUMME (made when missing) and to
    // the totals, on the side its SH begins with. Returns the booking, which
    // stays valid while the writer lives.
    ov_xml_buchung *add(std::unique_ptr<ov_xml_buchung> rec, bool keepBid = false);

    // add() with keepBid for bookings copied whole from a bookings file. A
    // copy whose BID the file being built already holds (a period's own
    // bookings imported back into it, or a file imported twice) gets a new
    // BID, and the GID and SID of the other copies that named it follow, so
    // that a pair stays a pair of copies and never pairs a copy with an
    // original. Copies without such a collision keep BID, GID and SID.
    void addCopies(std::vector<std::unique_ptr<ov_xml_buchung>> copies);

    // add() for the counter-booking of main (begun with
    // ov_import_counter_booking); GID links the two both ways.
    ov_xml_buchung *addCounter(ov_xml_buchung &main, std::unique_ptr<ov_xml_buchung> counter);

    // Sets the totals and writes the file to the same path with the same
    // key. 0 on success; 1 after pushing "%s: ov_xml_buchungen_write() fails"
    // with location, the old file left as it was.
    int write(const char *location, kel_el_estack *st);

    // Bookings added so far.
    int count() const { return count_; }
    // The document being built (for what an importer reads of the file).
    ov_xml_buchungen &document() { return *doc_; }

private:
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
