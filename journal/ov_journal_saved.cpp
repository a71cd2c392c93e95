// The bookings file as the journal last read or wrote it: a save of the
// same document into the same file writes nothing.
#include "journal/ov_journal_saved.h"

#include <sys/stat.h>

namespace {

// From how many bookings the second half of the list is digested on a
// thread of its own.
constexpr size_t savedDigestAside = 20000;

} // namespace

std::optional<ovJournalFileId> ov_journalFileId(const std::string &path)
{
    struct stat sb;
    if (::stat(path.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode))
        return std::nullopt;
    ovJournalFileId id;
    id.dev = sb.st_dev;
    id.ino = sb.st_ino;
    id.size = sb.st_size;
    id.mtime = sb.st_mtim;
    return id;
}

bool ov_journalReadInWrittenForm(const ov_xml_buchungen &doc, const char *key)
{
    const bool keyed = key && *key;
    const bool enciphered = doc.KEL_XML2_MAIN && doc.KEL_XML2_MAIN->CRYPTINFO;
    return keyed == enciphered;
}

std::optional<kel_xml2_digest> ov_journalDigest(const ov_xml_buchungen &doc)
{
    return kel_xml2_el_digest(&doc, ov_xml_buchungen_desc, savedDigestAside);
}

void ovJournalSavedFile::note(const ov_xml_buchungen &doc, const std::optional<ovJournalFileId> &id)
{
    note(id ? ov_journalDigest(doc) : std::nullopt, id);
}

void ovJournalSavedFile::note(const std::optional<kel_xml2_digest> &digest, const std::optional<ovJournalFileId> &id)
{
    digest_ = digest;
    id_ = digest ? id : std::nullopt;
}

void ovJournalSavedFile::forget()
{
    digest_.reset();
    id_.reset();
}

bool ovJournalSavedFile::holds(const std::string &path, const ov_xml_buchungen &doc,
                               std::optional<kel_xml2_digest> *digest) const
{
    if (digest)
        digest->reset();
    if (!digest_ || !id_) {
        if (digest)
            *digest = ov_journalDigest(doc);
        return false;
    }
    const std::optional<ovJournalFileId> now = ov_journalFileId(path);
    const std::optional<kel_xml2_digest> mine = ov_journalDigest(doc);
    if (digest)
        *digest = mine;
    return now && *now == *id_ && mine && *mine == *digest_;
}
