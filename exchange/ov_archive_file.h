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
// says so. RC4 and "none" containers are not what the data centre sends.
bool ov_archiveIsAesContainer(const std::string &path);

// Files the pack under home with the company key (32 hexadecimal digits).
//   n >= 1: the new sequence number;
//   -2: the pack does not open with the key, or is not an AES container;
//       nothing created and nothing left on the stack;
//   -1: any other failure, the reason pushed (location "kelqOV::filesSave"),
//       among them "%s: Die Datei ist keine OV2 Datei" for a USERDATA that
//       is not a valid list pack (checked before any directory is made).
// *md5 (when given) receives the MD5 of the decrypted pack (32 lower-case
// hexadecimal digits) as soon as it has been read, and is emptied first.
// The work file and the unpack directory, below home's "tmp" with unique
// names (0600, 0700), are removed on every path.
int ov_archiveFilesSave(const std::string &pack, const std::string &home, const std::string &key, std::string *md5,
                        kel_el_estack *st);
