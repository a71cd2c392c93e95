// One install of update files below the program and the data directory,
// as the update dialog and the updater make it, after what earlier installs
// left is finished or undone (ov_update_cleanup.h): every file is planned and recorded
// (base/kel_update_record.h) before anything is made; the directories
// are made, the downloads land under the recorded names, and each file
// goes in the way every file is written. Files of the data directory get
// its modes (0600, folders 0700). Plain C++. Not the download or the check.
#pragma once

#include "base/kel_err.h"
#include "base/kel_update_record.h"

#include <map>
#include <string>

struct ov_xml_update_file;

class ovUpdateInstall {
public:
    // whole: the install stands or falls as a whole (the updater).
    ovUpdateInstall(std::string programHome, std::string dataHome, bool whole);

    // Adds a marked entry whose local path ov_updateMark stored. 0 (a
    // removal of a missing file adds nothing), or 1 after pushing.
    int plan(const ov_xml_update_file &entry, kel_el_estack *st);
    // Writes the record of each home that gets files (a record an earlier
    // install left is never written over: finish it first), then makes the
    // recorded directories (0700 in the data directory, 0755 in the
    // program's) and each download's file, empty, and records what it made
    // by identity, so that a start removes those and nothing that only has
    // their names. 0, or 1 after pushing.
    int begin(kel_el_estack *st);
    // The planned file of an entry; NULL for one that was not planned.
    const ovUpdateRecord::File *fileOf(const ov_xml_update_file &entry) const;

    // Makes the recorded directories on the way to the entry's target that
    // are missing (begin() made them). 0, or 1 after pushing.
    int makeDirs(const ov_xml_update_file &entry, kel_el_estack *st);
    // Unpacks the entry's compressed download into its last download file,
    // in place (the file begin() made keeps its identity), then drops the
    // compressed one. 0, or 1 after pushing "%s: %s; %s".
    int unpack(const ov_xml_update_file &entry, kel_el_estack *st);
    // Removes the entry's downloads that are still the files begin() made
    // (a failed or cancelled download, one that failed its check). 0, or 1
    // after pushing.
    int dropDownloads(const ov_xml_update_file &entry, kel_el_estack *st);
    // Puts the checked download fresh (the entry's last download name) in
    // the target's place: the mode (ov_updateInstallMode, 0600 in the data
    // directory), the previous file kept under the backup name first, then
    // one synced rename. 0, or 1 after pushing; the target stays as it was.
    int install(const ov_xml_update_file &entry, kel_el_estack *st);
    // Moves a removed entry's file to its backup name. 0 (nothing planned),
    // or 1 after pushing.
    int remove(const ov_xml_update_file &entry, kel_el_estack *st);

    // Every file is in place: the records say so, so that what is left to
    // do is dropping the backups. 0, or 1 after pushing.
    int commit(kel_el_estack *st);
    // Undoes the whole install through its records: every file back as it
    // was, the downloads and the directories made gone. 0, or 1 after
    // pushing (a record that is gone meanwhile cannot be undone).
    int rollBack(kel_el_estack *st);

private:
    struct Home {
        std::string path;
        ovUpdateHome side = ovUpdateHome::program;
        ovUpdateRecord record;
        bool written = false;
    };
    Home &homeOf(const ov_xml_update_file &entry);
    // Makes the recorded directory dir unless it is there: 1 made, 0 there
    // already, -1 after pushing (also when something else holds its name).
    int makeDir(const Home &h, const std::string &dir, kel_el_estack *st);
    // The recorded directories and download files made, and recorded by
    // identity. 0, or 1 after pushing.
    int makeRecorded(kel_el_estack *st);
    // What is at `at` now (with its bytes when content), recorded as the
    // proof of the name it is to hold.
    struct Proof {
        std::string name;
        std::string at;
        bool content;
    };
    // Records each proof in h and writes h's record. 0, or 1 after pushing.
    int prove(Home &h, const std::vector<Proof> &proofs, kel_el_estack *st);
    // The same into the record in memory only.
    int identify(Home &h, const std::vector<Proof> &proofs, kel_el_estack *st);
    bool isData(const Home &h) const { return &h == &data_; }

    Home program_, data_;
    std::map<const ov_xml_update_file *, std::pair<Home *, size_t>> planned_;
};
