// Taking in a period pack that the data centre hands back: telling a pack
// from any other file, checking that it is one to import and what period it
// names, and making the new period's files from it (state, company, cost
// centres, the chart merged with the pack's accounts, the bookings with
// their journal sums). Plain C++ without widgets, so that the import
// dialog, the main window's import and the fuzz target share it.
// Not the building of packs (the evaluation run) and not the period's
// directories (kelqOVZRBuild builds them aside and moves them into place).
#pragma once

#include "base/kel_err.h"
#include "datafiles/ov_buchungen.h"
#include "datafiles/ov_konten.h"
#include "datafiles/ov_pack.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

// What the dialog calls a file that is not a pack to import.
inline constexpr char OV_PACK_NOT_IMPORT[] = "Diese Datei ist keine OV2 Import Datei";

// The period a pack names, as checked by ov_pack_check.
struct ov_pack_period {
    int fkn = 0;           // FIRMA's FKN
    int von = 0, bis = 0;  // ZR_VON, ZR_BIS (0 when absent)
    int jahr = 0;          // ZR_JAHR
    bool bisPresent = false;
    std::string fknText;   // FKN as the pack has it
    std::string jahrText;  // ZR_JAHR as the pack has it
    std::string name;      // NAME of FIRMA's ADR, empty without one
};

// The pack's period when it is one to import: INFO with non-empty
// OV_IMPORT, ZR_VON and ZR_JAHR, FIRMA with FKN; FKN of 1-6 digits, ZR_JAHR
// of 4 digits, ZR_VON a month 1-12 (one or two digits), ZR_BIS absent or a
// month 0 or ZR_VON-12. nullopt for anything else: such values would name
// directories outside the company's ("-5") or periods that cannot exist.
std::optional<ov_pack_period> ov_pack_check(const ov_xml_pack &pack);

// "%02d-%02d/%s" (first month, last month, year text) when the period shows
// its last month, else "%02d/%s". The dialog shows the last month whenever
// ZR_BIS is present after opening a file (zeroBis true), and only when it is
// not 0 after a typed key (zeroBis false).
std::string ov_pack_periodText(const ov_pack_period &p, bool zeroBis);

// The period read back from a period text: 8 characters or more give the
// first month from characters 1-2, the last from 4-5 and the year from the
// last 4; a shorter text the first month and the year, last month 0.
struct ov_pack_zr {
    int von = 0, bis = 0, jahr = 0;
};
ov_pack_zr ov_pack_parsePeriodText(std::string_view text);

// A pack file read once: every reading of it below is of these bytes, so
// that what was shown and what is taken can be compared by their digest.
struct ov_pack_file {
    std::string path;
    bool read = false;  // the file could be opened and read whole
    std::string bytes;
    std::string digest; // SHA-256 of bytes, lower-case hexadecimal; empty unless read
};
ov_pack_file ov_pack_file_read(const std::string &path);

// How a file presents itself before any key is tried.
enum class ov_pack_form {
    none,  // no XML declaration and KEL_XML2_MAIN document: not a pack at all
    plain, // a data file without key check
    keyed, // a data file with a key check (CRYPTINFO): needs its company key
};
ov_pack_form ov_pack_form_of(const ov_pack_file &file);
ov_pack_form ov_pack_form_of(const std::string &path);

// The outcome of reading a pack with one key.
enum class ov_pack_try {
    taken,    // read and checked: an import pack
    refused,  // not an import pack: no such period, not readable for a
              // reason other than the key
    wrongKey, // the key check failed (code 78), or the key is not 32
              // hexadecimal digits: another key may fit
};
// Reads the pack with key (NULL or empty: without one) and checks it. On
// taken, *period (and *pack when given) receive what was read. Nothing is
// left on st either way (a scratch stack is used). A file that was not read
// is refused.
ov_pack_try ov_pack_try_read(const ov_pack_file &file, const char *key, ov_pack_period *period,
                             std::unique_ptr<ov_xml_pack> *pack = nullptr);
ov_pack_try ov_pack_try_read(const std::string &path, const char *key, ov_pack_period *period,
                             std::unique_ptr<ov_xml_pack> *pack = nullptr);

// The chart template file of a KPLAN ("Konten_KEL.xml" ... "Konten_Eigene.xml").
const char *ov_pack_chartTemplate(const kel_xml2_str &kplan);

// Merges the pack's accounts into chart (see the account merge rules):
// matching accounts (TYPE, numeric KONTO and KONTO_NZ, missing KONTO_NZ 0)
// take a non-empty DESC, and a non-empty AB when the chart came from a
// template (fromTemplate); others are appended with KONTO_NZ "00", ATTR "0",
// AB "0.00", UST "9 000 ", PROP "S A T" and no change hint.
void ov_pack_mergeKonten(ov_xml_konten &chart, const ov_xml_pack &pack, bool fromTemplate);

// The bookings document of the pack: every booking copied unchanged in pack
// order, one SUMME per JID in order of appearance (each rounded to cents
// after every addition), SOLL_TOTAL and HABEN_TOTAL summed unrounded and
// formatted once; no JID and no entry settings.
std::unique_ptr<ov_xml_buchungen> ov_pack_buchungen(const ov_xml_pack &pack);

// Where the new period's files come from and go to.
struct ov_pack_target {
    std::string dir;      // the (temporary) period directory, existing
    std::string earlier;  // the earlier period's directory, empty for a first period
    std::string etc;      // the data directory's "etc" folder (templates)
    const char *key;      // the company key (NULL or empty: plain files)
};
// Writes info.xml, firma.xml, kostenstellen.xml (the earlier period's when
// it has one, none when it has none; the template for a first period),
// konten.xml (merged) and buchungen.xml of a checked pack into t.dir, in
// that order. 0, or 1 after
// pushing the failing step's message (location "kelqOV::onDatenImport()"):
// "%s: ov_xml_info_write() fails", "%s: ov_xml_firma_write() fails",
// "%s: kel_cp() fails", "%s: ov_xml_konten_read() fails",
// "%s: ov_xml_konten_write() fails", "%s: ov_xml_buchungen_write() fails".
int ov_pack_writePeriod(const ov_xml_pack &pack, const ov_pack_target &t, kel_el_estack *st);
