// What the period's bookings file holds, as far as the journal knows it:
// the digest of the document the window last read from the file or wrote
// into it, and the file's identity then. A save that would write the very
// same document into the very same file need not write it: the file holds
// every booking already, and a rewrite would change nothing in it but the
// time of the write and the cipher's vectors.
// Not the writing itself (kelq_ov_buchungen_save.cpp).
#pragma once

#include "datafiles/ov_buchungen.h"

#include <ctime>
#include <optional>
#include <string>
#include <sys/types.h>

// Which file a path names and how it was last written: its device and
// inode, size and modification time. A file replaced, touched or written
// since has another.
struct ovJournalFileId {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    bool operator==(const ovJournalFileId &o) const
    {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec;
    }
};
// None when nothing (or no regular file) has that name.
std::optional<ovJournalFileId> ov_journalFileId(const std::string &path);

// Whether a document read with key (empty: none) came from a file in the
// form the writer gives it with that key: enciphered with one, plain
// without. A file of the other form would be written anew in this one.
bool ov_journalReadInWrittenForm(const ov_xml_buchungen &doc, const char *key);

class ovJournalSavedFile {
public:
    // doc is what the file whose identity is id holds: read from it (id
    // taken before the read, so that a write in between makes it stale,
    // never wrong) or written into it (id taken after the write). No id:
    // nothing is known.
    void note(const ov_xml_buchungen &doc, const std::optional<ovJournalFileId> &id);
    // The same with doc's digest made already (holds()).
    void note(const std::optional<kel_xml2_digest> &digest, const std::optional<ovJournalFileId> &id);
    // Nothing is known of the file.
    void forget();
    // Whether the file at path is still the one noted and holds doc.
    // digest, when given, receives doc's digest (for note() after a write).
    bool holds(const std::string &path, const ov_xml_buchungen &doc,
               std::optional<kel_xml2_digest> *digest = nullptr) const;

private:
    std::optional<kel_xml2_digest> digest_;
    std::optional<ovJournalFileId> id_;
};

// The digest of everything the writer writes of a bookings document
// (kel_xml2_el_digest), a long list's second half digested on a thread of
// its own.
std::optional<kel_xml2_digest> ov_journalDigest(const ov_xml_buchungen &doc);
