// Evaluation-list packages: the one reading of their USERDATA
// ("listpack;<company>;<period>;<final flag>") that the filing, the document
// download and the start-up share, and the recognition of such a package
// named on the command line by its second line. Anything else named there
// is handed to the import of data-centre packages.
// Not the filing of the package (the evaluation exchange does that).
#pragma once

#include <optional>
#include <string>
#include <string_view>

// What a list package's USERDATA says.
struct kelqOVListpack {
    std::string fkn;     // the company: exactly six digits
    std::string zrLabel; // the period as shown: "MM/20YY", "MM-MM/20YY" (four-digit years as written)
    std::string zrDir;   // the archive's period directory: year, first month, last month or "00"
    std::string final;   // the final flag as written ("0": preliminary)
};

// Reads USERDATA: split at ";" into exactly four fields, each trimmed:
// "listpack"; six digits; a period "MM" or "MM-MM" (months 01 to 12), "/"
// and a year of two or four digits; the final flag (no control characters).
// nullopt for anything else.
std::optional<kelqOVListpack> kelq_ov_parseListpack(std::string_view userdata);

// Why kelq_ov_parseListpack refuses USERDATA (UTF-8), in the user's words,
// when the reason is the period: a list pack ("listpack", six digits, a
// final flag) whose period names no period ("../../..", "13/15"): "Der in
// der Datei genannte Zeitraum '<period>' kann nicht verwendet werden",
// the period as written, control characters shown as "?", at most 40
// characters. nullopt for anything else (accepted, or refused for another
// field: the callers' "keine OV2 Datei").
std::optional<std::string> kelq_ov_listpackPeriodFault(std::string_view userdata);

// Reads the first two lines of the file (of any length). 0: the second line
// carries USERDATA="listpack;..." whose value kelq_ov_parseListpack accepts,
// out filled; 2: it carries one whose value is unusable (a list pack that
// cannot be filed, to be reported as such), out->fkn, zrLabel and final
// holding its fields as written (empty when missing); 1: anything else;
// -1: the file cannot be opened (errno kept).
int kelq_ov_readListpack(const std::string &path, kelqOVListpack *out);
