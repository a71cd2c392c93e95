// Reading a file of the import corpus as a user imports it: the type the
// assistant recognises, its preview, for a semicolon file or statement the
// columns given the meanings a user chooses (found by their header text)
// with the lines before the header that the preview ticked named, and the
// lines before the header and the header itself unticked, a row
// that fails the checks unticked as the user would after the box, and the
// bookings the importer then makes, as one text that a stored expectation
// can be compared with.
#pragma once

#include "datafiles/ov_buchungen.h"

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ov_test {

// What a user sets for one file in the assistant.
struct CorpusSettings {
    int year = 2015; // the period the file is imported into
    int monthFrom = 1;
    int monthTo = 12;
    // Meaning chosen for a column, in the order given: the column is the
    // one whose header cell reads exactly so, or "#n" for table column n.
    std::vector<std::pair<std::string, std::string>> columns;
    std::string gkonto; // the default Gegenkonto field
    std::string konto;  // the default Konto field
    bool counterBookings = true; // "Gegenbuchungen generieren"
};

// The settings of every file from the manifest's text: sections
// "[path]" (relative to tests/), then lines "Zeitraum: 2015 1 12",
// "Standard-Gegenkonto: 1200", "Standard-Konto: 8400", "Gegenbuchungen:
// nein", or "<meaning>: <header text or #n>". '#' begins a comment line.
std::map<std::string, CorpusSettings> corpusManifest(const std::string &text, std::string *error);

// The reading of the file at path, one line per fact: the type, the
// preview's summary or refusal, the lines passed over, what was unticked
// and why, and every booking with its counter-booking.
std::string corpusReading(const std::string &path, const CorpusSettings &settings);

// Called with every booking a reading names (main, counter, discount and
// copied bookings), while set; an empty function ends it.
void corpusSetBookingSink(std::function<void(const ov_xml_buchung &)> sink);

} // namespace ov_test
