// What the user reads as the cause of a failure that began with a system
// error (a full disk, a full quota, a read-only disk, no permission, a read
// or write error, a missing file, a name taken): one table, so that every
// sentence that names a cause names it alike and none lacks a cause another
// knows. Two forms: the end of "..., weil <cause>" and a statement about a
// place (a folder, the data directory). Not the sentences around them.
#pragma once

#include <string>

// A place as the statements name it, in the three cases they need:
// "der Ordner X", "den Ordner X", "des Ordners X".
struct kel_errno_place {
    std::string nominative, accusative, genitive;
};
kel_errno_place kel_errno_folder(const std::string &folder);
kel_errno_place kel_errno_data_dir(const std::string &dir);

// The cause as the end of a sentence "..., weil <cause>": "der Datenträger
// voll ist"; an error the table does not name gives "ein Systemfehler
// aufgetreten ist (<errno>: <message>)".
std::string kel_errno_cause(int err);

// The cause as a statement about the place, lower-case first as inside a
// sentence: "der Datenträger des Ordners X ist voll"; an error the table
// does not say of a place gives "der Ordner X kann nicht beschrieben
// werden".
std::string kel_errno_cause_at(int err, const kel_errno_place &place);

// The same as a sentence of its own: upper-case first, ending in '.'.
std::string kel_errno_sentence_at(int err, const kel_errno_place &place);
