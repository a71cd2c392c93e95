// Filing an evaluation-list pack in the archive below the data directory:
// "archiv/<company>/<period>/<%04d sequence>/" with each PDF list wrapped
// again under the company key and titled, and "info.md5" (MD5 of the
// pack's ZIP, final flag). A pack filed before (same MD5) replaces its
// earlier copy. Plain file-system code, no widgets.
// Not the download of packs and not the lists browser that reads the archive.
#pragma once

#include "base/kel_err.h"

#include <string>

// The title of a list by its file name: the list code at the name's start
// (case-sensitive), "Lieferschein Dizo" for a name ending in ".ls.pdf"
// (any case), else "PDF Dokument".
const char *ov_archiveListTitle(const std::string &name);

// The file is an encrypted container whose cipher is AES: its key check
// says so. The lists filed in the archive are all AES.
bool ov_archiveIsAesContainer(const std::string &path);

// The file is an encrypted container whose key check names AES or RC4, the
// two ciphers a list pack may come in; "none" and a document without key
// check prove no key.
bool ov_archiveIsKeyedContainer(const std::string &path);

// The filing refused the pack for what it holds: it opens with the key but
// names no company or period the archive can take, or its ZIP cannot be
// filed (an entry it may not hold, damage, no list in it).
inline constexpr int OV_ARCHIVE_REFUSED = -3;

// What a filing tells its caller besides its result.
struct ovArchiveFiling {
    std::string md5;     // of the decrypted pack (32 lower-case hexadecimal
                         // digits), as soon as it has been read
    std::string refusal; // OV_ARCHIVE_REFUSED: why, in the user's words
};

// Files the pack under home with the company key (32 hexadecimal digits).
//   n >= 1: the new sequence number;
//   -2: the pack does not open with the key, or is no AES or RC4
//       container; nothing created and nothing left on the stack;
//   OV_ARCHIVE_REFUSED: the pack itself cannot be filed, found before any
//       archive directory is made; the reason pushed (location
//       "kelqOV::filesSave") and in out->refusal, one of:
//       "Der in der Datei genannte Zeitraum '%s' kann nicht verwendet werden"
//       (an unusable period, kelq_ov_listpackPeriodFault), "Die Datei ist
//       keine OV2 Datei" (any other USERDATA that is no list pack's), "Die
//       Datei enthält einen unzulässigen oder unbekannten Eintrag" (a name
//       that climbs, a link, an unknown method, ...), "Die Datei enthält
//       einen Eintrag, dessen Name zu lang ist" (a name this file system
//       cannot take, in the unpacking or in the archive), "Die Datei ist
//       beschädigt" (a ZIP that does not hold together, or unpacks to more
//       than its size can hold), "Zum Entpacken der Datei ist nicht genug
//       Speicherplatz frei", "Die Datei enthält keine Listen" (no PDF file
//       in its "tmp" folder);
//   -1: any other failure (this computer's: a folder or file that cannot be
//       made or written), the reason pushed (location "kelqOV::filesSave").
// out (when given) is emptied first. The work file and the unpack
// directory, below home's "tmp" with unique names (0600, 0700), are removed
// on every path.
int ov_archiveFilesSave(const std::string &pack, const std::string &home, const std::string &key,
                        ovArchiveFiling *out, kel_el_estack *st);
