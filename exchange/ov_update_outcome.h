// What became of an update that the updater was started for, and how the
// program's next start tells it, once. The note "<data>/etc/ov_update_note"
// (ISO-8859-1, as every file of the data directory) is written, synced,
// before anything of the update changes: first by the
// program as it starts the updater, then by the updater with every file the
// update brings and the MD5 it has once installed, before the install is
// recorded; it is written again with the reason when the update fails. So
// however the updater ends (a full disk that refuses its later writes, a
// kill at any step), the next start finds a note, and once the start has
// finished or undone the install through its record, the program's files
// themselves say whether the update took. Plain C++, no widgets. Not the
// install or its record (ov_update_install.h, base/kel_update_record.h).
#pragma once

#include "base/kel_err.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

// What the program's files are after an update that did not install, as
// far as the updater knows at its end.
enum class ovUpdateFilesAfter {
    Unchanged, // refused or failed before any file changed
    Restored,  // files had changed and were all put back
    Mixed,     // files had changed and not all could be put back
};

struct ovUpdateNote {
    // The version the update brings (the index's VERSION); "" when not known.
    std::string version;
    // Each file the update changes, by its path below the program
    // directory, with the MD5 it has once the update is installed, "" for a
    // file the update removes. None before the
    // updater has checked the index: then nothing of the update changed.
    std::vector<std::pair<std::string, std::string>> targets;
    // Why the update did not install, as the user reads it (no path, no
    // system call); "" while that is not known.
    std::string reason;
    // What the updater knew of its files at its end, when it said so.
    std::optional<ovUpdateFilesAfter> files;
    // The technical detail (paths, system errors) for the log and the box's
    // details, apart from the sentence.
    std::string detail;
    // What the update dialog had installed of this update before the
    // updater was started (the data files it installs itself), as the user
    // reads each: it stays whatever becomes of the updater's part.
    std::vector<std::string> installedBefore;
};

// Writes the note (0600, synced, through the safe-write path). Line feeds
// and tabs in reason and detail become blanks, characters ISO-8859-1 lacks
// '?'. 0, or 1 after pushing (also for a target path that holds a tab, a
// line feed or a character ISO-8859-1 lacks: the check needs it whole).
int ov_updateNoteWrite(const std::string &dataHome, const ovUpdateNote &note, kel_el_estack *st);

// The note of dataHome; none when there is none. A note that does not read
// as one reads as a note without targets or reason.
std::optional<ovUpdateNote> ov_updateNoteRead(const std::string &dataHome);

// Removes the note; a missing one is no fault. 0, or 1 after pushing.
int ov_updateNoteRemove(const std::string &dataHome, kel_el_estack *st);

// The note's path below dataHome.
std::string ov_updateNotePath(const std::string &dataHome);

// How many of the note's targets below programHome are as the update
// brings them (the MD5 it was promised, or gone for a removal).
size_t ov_updateNoteFresh(const std::string &programHome, const ovUpdateNote &note);

// The variable through which the updater tells the previous program it
// starts again that it took the update back ("restored": every file is
// the previous one again; "mixed": not every one could be put back), when
// it could not write that into the note. It needs no room on the disk.
inline constexpr const char *OV_UPDATE_ROLLED_BACK_VARIABLE = "OV_UPDATE_ROLLED_BACK";

// The sentence that names what an update installed before it failed:
// "Installiert wurde bereits: A." / "Installiert wurden bereits: A, B und
// C."; "" for none.
std::string ov_updateInstalledText(const std::vector<std::string> &names);

// What a start tells of the update its note names.
struct ovUpdateTold {
    bool installed = false; // the update took: information, else an error
    std::string text;       // plain German sentences, no path or system call
    std::string detail;     // the technical detail, "" when there is none
};

// The outcome of the update the note of dataHome names (its targets below
// programHome), taken once: the
// note is removed. Called at the start after the records of both homes were
// carried out (ov_updateCleanupHomes). Without targets nothing changed;
// with them, the program's files decide: every target as the update brings
// it is an installed update (unless programHome still holds a record of an
// install that is to be undone), none of them the previous version, some
// of them an update half in place. Without a note, the roll-back the
// updater passed in OV_UPDATE_ROLLED_BACK_VARIABLE, else none. The variable
// is taken too (removed from the environment), note or not: the note wins.
std::optional<ovUpdateTold> ov_updateTakeOutcome(const std::string &programHome, const std::string &dataHome);
