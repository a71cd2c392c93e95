// What a run may remove of what it left, decided in one place. A thing
// goes only when a record synced before the thing existed names it and it
// is still that very thing: a directory by device, inode and birth time, a
// file by those and by the size and SHA-256 the run wrote; a directory only
// when everything in it went as the run's own. A temporary goes only when
// its name is the exact temporary of a file the program writes in that
// folder. Whatever a record names that cannot be proved the run's stays,
// and is collected in a report that the start-up tells the user in German.
// Every removal walks with descriptors and never follows a symbolic link.
// The records themselves (kel_run_record.h, the update's record) and the
// start-up's walk (kel_leftovers.h) call it; nothing else removes what a
// run left.
#pragma once

#include "base/kel_err.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Proof that a thing is the one a run made.
struct kel_owned_id {
    char kind = 0; // 'd' a directory, 'f' a regular file
    unsigned long long dev = 0, ino = 0;
    std::string btime = "-"; // seconds.nanoseconds, "-" where the file system keeps none
    // Files: the size and SHA-256 (hex) of the bytes the run wrote; -1 and
    // "-" for a file whose bytes the run had not fixed yet (a download being
    // written into the file the run made).
    long long size = -1;
    std::string sha256 = "-";

    // "<kind> <dev> <ino> <btime> <size> <sha256>", tab-separated: how
    // records keep it.
    std::string text() const;
    // The fields text() gives (six of them) back; nullopt when they do not
    // read as one.
    static std::optional<kel_owned_id> parse(const std::vector<std::string> &fields, size_t at);
};

// The identity of rel below root (rel "." is root itself), reached without
// following a link below root; with content, a regular file's size and
// SHA-256 too. nullopt (errno set: ENOENT when nothing is there) when it is
// neither a directory nor a regular file, or cannot be looked at.
std::optional<kel_owned_id> kel_owned_identify(const std::string &root, const std::string &rel, bool content);

// now is still the thing recorded: same kind, device, inode and (where both
// are known) birth time; for a file with fixed bytes, the same size and
// SHA-256.
bool kel_owned_same(const kel_owned_id &recorded, const kel_owned_id &now);

// Everything below a tree's root, by path relative to the root, as the run
// left it complete ("a/b" -> identity with content).
using kel_owned_manifest = std::map<std::string, kel_owned_id>;

// Takes the manifest of the tree rel below root. 0, or 1 after pushing
// "%s: %s; %s" (path, errno text) when an entry cannot be read or is
// neither a directory nor a regular file.
int kel_owned_take_manifest(const std::string &root, const std::string &rel, kel_owned_manifest *m,
                            kel_el_estack *st);

// What a clean-up left because it could not prove it the run's: each
// entry is a path (absolute as the root was given) that a record named,
// and why it stays.
struct kel_owned_report {
    struct entry {
        enum class why {
            foreign,  // a tree of the run's that now holds what the run did not make
            unproved, // a thing the run recorded by its identity that is no longer that thing
            pending,  // a name the record gave without the identity of what the run made there: the
                      // run cannot prove that what is there now is its own
            record,   // a record that cannot be read or names what is not there as it was: set aside here
            blocking, // something other than a record's file holds the record's name: left in place
        };
        std::string path;
        why reason;
        // The run that left it, as the user reads it ("die abgebrochene
        // Änderung der FKN 4711 in 815"); empty until labelled.
        std::string run;
    };
    std::vector<entry> entries;

    bool empty() const { return entries.empty(); }
    void add(std::string path, entry::why reason) { entries.push_back({std::move(path), reason, std::string()}); }
    // Names the run of the entries from the index from on that name none yet.
    void label(size_t from, const std::string &run)
    {
        for (size_t i = from; i < entries.size(); ++i)
            if (entries[i].run.empty())
                entries[i].run = run;
    }
    void append(const kel_owned_report &other)
    {
        entries.insert(entries.end(), other.entries.begin(), other.entries.end());
    }
};

// The report in German for the user: which runs left what could not be
// finished (their entries' words), and where its files are; "" for an
// empty report.
std::string kel_owned_report_text(const kel_owned_report &report);

// The file at rel below root goes when it is still the recorded file (id
// with its bytes fixed, or a file the run made and was writing into); a
// missing one is no fault, anything else stays and is reported
// (unproved). 0, or 1 after pushing "%s: %s; %s" (step "remove").
int kel_owned_remove_file(const std::string &root, const std::string &rel, const kel_owned_id &id,
                          kel_owned_report *report, kel_el_estack *st);

// The directory at rel below root goes when it is still the recorded
// directory and is empty; one that holds anything stays (quietly: what is
// in it is not the run's). Otherwise as kel_owned_remove_file.
int kel_owned_remove_dir(const std::string &root, const std::string &rel, const kel_owned_id &id,
                         kel_owned_report *report, kel_el_estack *st);

// The folder at rel below root that a record named by a fresh staging name
// before the run made it, and whose identity the run could not record: it
// goes only while it is an empty directory, which no removal of a folder
// can take anything from (the system refuses one that holds anything).
// Anything else there stays and is reported (pending). 0, or 1 after
// pushing "%s: %s; %s" (errno text of "rmdir()").
int kel_owned_remove_empty_staging(const std::string &root, const std::string &rel, kel_owned_report *report,
                                   kel_el_estack *st);

// Removes the tree at rel below root whose root directory must still be
// rootId. With a manifest: each file and directory that is still the one
// recorded goes, with the temporaries of recorded files (".<name>.tmp" +
// six characters beside them); what else is there stays with the folders
// holding it, and the tree is reported (foreign). Without one the tree
// never left the hidden, randomly named place where the run built it and
// its root is the one the run made: it goes whole. A root that is not
// rootId stays (unproved unless nothing is there). 0, or 1 after pushing
// "%s: %s; %s" (step "remove").
int kel_owned_remove_tree(const std::string &root, const std::string &rel, const kel_owned_id &rootId,
                          const kel_owned_manifest *m, kel_owned_report *report, kel_el_estack *st);

// Removes, in the folder rel below root ("." for root; entered without
// following a link below root; a missing folder is no fault), each regular file whose name is the exact
// temporary of a file the program writes there: "." + target + ".tmp" +
// six letters or digits, with writes(target) true. *count (when given) is
// increased per file. 0, or 1 after pushing "%s: %s; %s".
int kel_owned_remove_temporaries(const std::string &root, const std::string &rel, const std::function<bool(std::string_view)> &writes,
                                 int *count, kel_el_estack *st);

// Empties the program's work folder path (a data directory's "tmp", whose
// every entry is a work file of a run of the program): everything in it
// goes, a link as a link, and the folder is made again (0700) when it was
// no folder. 1 only when there is no directory at path afterwards, with
// "%s: %s; %s" pushed.
int kel_owned_renew_work_folder(const std::string &path, kel_el_estack *st);

// Removes the work tree path that the caller made itself this very run
// (a unique "tmp/<...>-XXXXXX" it got from kel_mkdtemp), with everything
// the run put in it. 0, or 1 after pushing "%s: kel_rmdir() fails".
int kel_owned_remove_work_tree(const std::string &path, kel_el_estack *st);

// Renames from to to (paths as given), never over anything at to, and
// syncs to's folder (step "rename-dir"). 0, or 1 after pushing "%s: %s;
// %s; %s" (from, to, errno text of "rename()").
int kel_owned_rename_free(const std::string &from, const std::string &to, kel_el_estack *st);

// The name beside rel below root under which whatever holds rel goes
// aside, where a run must put its own folder back: prefix + its name + "-"
// + UTC time ("YYYYMMDD-HHMMSS"), "-2", "-3", ... added while that is there
// or taken(name) says it is promised already (names relative to root).
// Chosen before anything moves, so that the caller can record it first;
// the move itself is kel_owned_rename_free, never over anything.
std::string kel_owned_found_aside_name(const std::string &root, const std::string &rel, std::string_view prefix,
                                       const std::function<bool(const std::string &)> &taken = {});

// Whether name (a last path part) is one kel_owned_found_aside_name gives
// for what held the name `of` with prefix.
bool kel_owned_is_found_aside_name(std::string_view name, std::string_view of, std::string_view prefix);

// Sets the record at path aside under "<path>-<UTC time>" (a number added
// when that is taken) without reading it, so that the user can look at it
// and no later run acts on it; reported (record) with the new path. 0, or
// 1 after pushing "%s: %s; %s" (errno text of "rename()").
int kel_owned_set_aside(const std::string &path, kel_owned_report *report, kel_el_estack *st);
