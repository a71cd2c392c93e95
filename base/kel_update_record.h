// The record of one update install. Before an install makes or changes
// anything below a home (the program directory or the data directory) it
// writes, synced, "<home>/.ov_update.record": every directory it will make,
// every target with the name its previous file is kept under and the
// names of its downloads (kel_dd_update_name), and whether the install
// stands or falls as a whole. The next install or program start finishes
// or undoes exactly what a record names, and nothing else, then removes it:
// what an update leaves is found through its record, never by its name.
// Plain C++ on the base. Not the download or the check of an update.
#pragma once

#include "base/kel_datadir.h"
#include "base/kel_err.h"
#include "base/kel_owned.h"

#include <map>
#include <string>
#include <vector>

// The home a record lies in. Below the program's directory an install may
// name any file; in the data directory only what the data directory's
// table lets the update write (kel_dd_update_may_write), so that a record
// there never names a company's files, the keyring or another run's record.
enum class ovUpdateHome : unsigned char { program, data };

struct ovUpdateRecord {
    enum class Op {
        Add,     // the target did not exist: the install places it
        Replace, // the target existed: its file is kept under backup first
        Remove,  // the target goes: it is moved to backup
    };
    struct File {
        Op op = Op::Add;
        std::string target;                 // absolute, below the home
        std::string backup;                 // Replace and Remove: where the previous file is kept
        std::vector<std::string> downloads; // what the download makes beside target
    };
    // The install stands or falls as a whole (the updater); else each file
    // stands on its own (the update dialog, whose files do not depend on
    // each other).
    bool whole = false;
    // Every file is in place: what stays to do is dropping the backups.
    bool installed = false;
    std::vector<std::string> dirs; // made by the install, each after its parent
    std::vector<File> files;       // in the order they are installed
    // What the install made or kept, by path, recorded once it was there:
    // a directory or download by its identity, a new file (at its target)
    // and a kept previous file (at its backup) with their bytes too. A name
    // without one is pending: the install had not made it yet, or ended
    // between making and recording it.
    std::map<std::string, kel_owned_id> proofs;
};

// Adds one file to the record: Replace or Add by what is at target now (a
// Remove of a missing target adds nothing and returns NULL), the missing
// directories between home and target, and names beside target that
// nothing holds now (kel_dd_update_name): KEL_DD_UPDATE_KEPT for the
// backup, KEL_DD_UPDATE_DOWNLOAD (and, for a compressed download,
// KEL_DD_UPDATE_DOWNLOAD_GZ) for the download. A name that something the
// install did not make holds is left alone, and the next free numbered one
// is taken instead. target must lie below home, and in the data directory
// be one the update may write. The added file, or NULL after pushing when
// target may not be installed there, no free name is found or a path
// cannot be examined.
const ovUpdateRecord::File *ov_updateRecordPlan(ovUpdateRecord &r, const std::string &home, ovUpdateHome side,
                                                const std::string &target, bool compressed, bool remove,
                                                kel_el_estack *st);

// Writes the record to "<home>/.ov_update.record" (0600, synced, through
// the safe-write path). 0, or 1 after pushing "%s: %s; %s" (location, a path
// that cannot be recorded or the failing call).
int ov_updateRecordWrite(const std::string &home, const ovUpdateRecord &r, kel_el_estack *st);

// The record found in home: 0 with *r filled, 2 when there is none, 1 after
// pushing when it cannot be read or names anything outside home, a
// staging name that is not beside its target, a directory without its
// state, a proof of a name it does not hold, or (in the data directory) a
// file or folder the update may not write there.
int ov_updateRecordRead(const std::string &home, ovUpdateHome side, ovUpdateRecord *r, kel_el_estack *st);

// What recovers settled of installs whose files stand on their own (the
// update dialog's) and that had not recorded themselves complete: the files
// those records name, and of them how many are as the update brings them
// and how many are as they were before it, judged by the proofs the install
// recorded before it changed a file (without them it never did). A file
// that is neither (something else holds its name) counts in files only.
// Recovers that share one add up (both homes of one start).
struct ovUpdateSettled {
    int files = 0;
    int fresh = 0;
    int untouched = 0;
};

// What a start tells of settled, in plain German: "" when no such install
// was settled or every file of it is in place.
std::string ov_updateSettledText(const ovUpdateSettled &settled);

// Finishes or undoes what home's record names, through kel_owned.h, then
// removes the record:
// - a whole install not yet installed is undone: each kept file is renamed
//   back over its target while the target is the install's new file (or
//   still the kept file itself, or gone), each added target removed while
//   it is the install's new file, the downloads removed, the directories
//   it made removed when empty and still the ones it made;
// - any other (installed, or files standing on their own) is finished: the
//   targets stay as they are, the backups and downloads are removed.
// A name is touched only as far as its recorded proof holds; a pending
// one, even an empty folder or file, is never touched (the install's names
// are plain names a user may have taken) and is reported (pending) when
// it is there. The temporaries of writing those names
// (".<name>.tmpXXXXXX" beside them, and those of the record itself) go too.
// A name that is already gone is no fault. What stays unproved goes into
// report; with a report, such a record, or one that does not read, is set
// aside (kel_owned_set_aside) and the call succeeds; without one it stays
// for the start that tells the user, and the call fails. A step that fails
// keeps the record, so that the next run tries again. A record an updater
// holds (ovUpdateRecordHold) is left as it is, and so is anything but a
// file at the record's name (a folder of the user's), which goes into
// report (blocking). 0 (also without a record, a held one, or no file at
// its name), or 1 after pushing. A record of files standing on their own
// that was not installed and is settled here (removed, or set aside with
// what it left) is added to settled; one that stays is not.
int ov_updateRecover(const std::string &home, ovUpdateHome side, kel_el_estack *st,
                     kel_owned_report *report = nullptr, ovUpdateSettled *settled = nullptr);

// The updater holds its committed record while it watches the program it
// started, so that the program's own start does not finish the install
// (drop the backups) while a start that fails can still be rolled back.
// The hold is a shared flock on the record's file: the kernel frees it
// however the updater ends, and a record written anew (the roll-back marks
// it not installed) is a new file that nothing holds.
class ovUpdateRecordHold {
public:
    ovUpdateRecordHold() = default;
    ~ovUpdateRecordHold() { release(); }
    ovUpdateRecordHold(const ovUpdateRecordHold &) = delete;
    ovUpdateRecordHold &operator=(const ovUpdateRecordHold &) = delete;

    // Holds home's record; true when there is one and it is held now.
    bool hold(const std::string &home);
    void release();

private:
    int fd_ = -1;
};

// Another process holds home's record (ovUpdateRecordHold).
bool ov_updateRecordHeld(const std::string &home);
