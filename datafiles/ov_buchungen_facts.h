// What the program asks of a period's bookings without wanting them: how
// many there are, how many were imported, how many are not yet checked.
// Every read and every write of a bookings file through ov_buchungen.h
// notes these facts under the identity of the file's content, so that the
// menus of the main window (at start and after every close of the journal)
// have their answer without reading and deciphering a large file again.
// The notes are one process-wide memo, which the program may keep in a
// store file between its runs. Not the bookings themselves (ov_buchungen.h).
#pragma once

#include "base/kel_err.h"
#include "datafiles/ov_buchungen.h"

#include <cstdint>
#include <optional>
#include <string>

struct ov_buchungen_facts {
    int64_t bookings = 0;  // every booking of the file, also one marked deleted
    int64_t imported = 0;  // of them with a non-empty IMP
    int64_t unchecked = 0; // of them with PRF absent or "0"

    bool operator==(const ov_buchungen_facts &) const = default;
};

// The facts of a bookings document as a read of it from its file gives
// them (an empty text reads back as absent).
ov_buchungen_facts ov_buchungen_facts_of(const ov_xml_buchungen &doc);

// The identity of the content of the file at path as it stands now (64
// hexadecimal digits): a digest of its size, modification and change times
// (nanoseconds), inode and device, and its first 4 KiB. Every write of a
// data file puts fresh random IVs into that head (CRYPTINFO and the
// section's IV), and the safe write makes a new inode, so a rewritten file
// never keeps its identity even within one tick of the file system's clock.
// nullopt when the file cannot be opened or read.
std::optional<std::string> ov_buchungen_file_id(const std::string &path);

// Keeps a copy of the bookings file at path (kel_keep_copy: a clone, a
// second name of the file, or a byte copy). A second name changes nothing
// in the file but the time of its last change, which its identity holds:
// the facts noted for it stay noted for it, so that the next look at them
// does not read the whole file again. 0, or 1 as kel_keep_copy.
int ov_buchungen_keep_copy(const std::string &path, const std::string &copy, kel_el_estack *st);

// The facts noted for a file identity, if any.
std::optional<ov_buchungen_facts> ov_buchungen_facts_known(const std::string &id);
// Notes the facts of the content with that identity. The memo keeps the
// latest OV_BUCHUNGEN_FACTS_KEPT identities.
void ov_buchungen_facts_note(const std::string &id, const ov_buchungen_facts &facts);
inline constexpr size_t OV_BUCHUNGEN_FACTS_KEPT = 64;
// Forgets everything noted (for tests).
void ov_buchungen_facts_forget();

// The facts of the bookings file at path: from the memo while the file is
// what was noted, else from reading it with key (which notes them). 0; or 1
// after pushing "%s: ov_xml_buchungen_read() fails" on top of the reader's
// messages.
int ov_buchungen_facts_read(const std::string &path, const char *key, ov_buchungen_facts *out, kel_el_estack *st);

// The store between runs: a small text file, one identity and its facts a
// line. Load adds what a store holds to the memo (a missing, damaged or
// foreign store adds nothing: it is only a cache). Save writes the memo
// when it holds notes the store does not have yet: 0, or 1 after pushing
// the write's message (the old store stays).
void ov_buchungen_facts_load(const std::string &store);
int ov_buchungen_facts_save(const std::string &store, kel_el_estack *st);
