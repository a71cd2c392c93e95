// The program's own ZIP writer and extractor: backups of a company directory
// and received evaluation packs. Single-disk PKZIP archives with stored and
// raw-deflate entries (zlib), no Zip64, no encryption, no links (written
// or read).
// Not a general archiver: names are kept as bytes, attributes are not kept.
#pragma once

#include "base/kel_err.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include <sys/types.h>

// Writes an archive of root (a directory tree or one file) to archive
// through the safe-write helper: a failure leaves any old archive untouched
// and no partial file behind.
// Names: root as passed, then "/" and each name below it; a directory gets
// its own entry ending in "/". The backup passes "." and gets "./",
// "./file", "./dir/". Pass a relative root without ".." so that the
// extractor accepts the names. Directory entries and empty files are
// stored with sizes 0; a file is deflated when that makes it smaller, else
// stored. Symbolic links below the root are skipped; other special files
// fail with "%s: can not handle stat mode: %d: %s". More than 65535 entries
// or any size or offset above 4 GiB fails instead of wrapping.
// The stack is required. Returns 0, or 1 after pushing.
int kel_zip_create(const std::string &archive, const std::string &root, kel_el_estack *st);

// kel_zip_create with root taken relative to dir instead of the working
// directory: the names begin with root as passed, the files are read below
// dir. For threads that must not change the process's working directory.
// mode: the permissions of the new archive (0600 when it holds keys).
int kel_zip_create_in(const std::string &archive, const std::string &dir, const std::string &root,
                      kel_el_estack *st, mode_t mode = 0644);

// What an archive would take unpacked, and why kel_zip_extract refused it:
// for its size, or for what it holds.
struct kel_zip_extent {
    enum class refusal { none, ratio, space };
    // What the archive holds, when that refused it: an entry it may not
    // hold or this reader does not know (an unsafe name, a link or special
    // file, an unknown method, a file and a folder of one name), or damage
    // (an end record, directory, header, size, stream or CRC that does not
    // hold together). none after success and after a failure that is not
    // the archive's (reading or writing files, its size). name: an entry
    // whose name the target's file system cannot take (too long), found
    // before anything is written.
    enum class content { none, entry, damaged, name };
    uint64_t packed = 0;    // bytes of the archive file
    uint64_t unpacked = 0;  // declared sizes of the files to extract, summed
    uint64_t available = 0; // free bytes on the target's file system
    refusal refused = refusal::none;
    content faulty = content::none;
};

// Unpacked files may declare at most this many times the archive's size
// (and always KEL_ZIP_RATIO_FLOOR): deflate reaches about 1000 on zeros,
// the program's own archives, of enciphered data and PDF lists, stay near 1.
inline constexpr uint64_t KEL_ZIP_MAX_RATIO = 100;
inline constexpr uint64_t KEL_ZIP_RATIO_FLOOR = 1u << 20;

// Which entries to extract: gets the checked components of the entry's
// name below the target and whether it names a directory; false passes the
// entry over (it is neither written nor counted).
using kel_zip_filter = std::function<bool(const std::vector<std::string> &parts, bool dir)>;

// Extracts the entries of archive (those take accepts; all without take)
// below target, which is created when it does not exist (its parent must).
// Method, sizes and CRC come from the central directory, so archives
// written with data descriptors work; an entry is a directory only when its
// name ends in "/".
// Before anything is written: names are checked (absolute names, drive
// letters, ".." components, NUL bytes and backslashes are refused with "%s:
// dir record('%li'): unsafe entry name '%s'", control bytes shown as
// "\xNN"); an entry whose attributes make it a link, a device, a pipe, a
// socket or a Windows reparse point refuses the archive ("%s: dir
// record('%li'): '%s' is a link or special file"), also when take would
// pass it over; so do two file entries that name one file once "." and
// empty components are dropped (a folder may be named twice): "%s: dir
// record('%li'): '%s' names the same file as dir record('%li')"; every
// local header is read
// and no two entries may share bytes of the archive ("%s: %s: entry data
// overlap those of %s"); the declared sizes of the files taken, summed, may
// not exceed KEL_ZIP_MAX_RATIO times the archive's size ("%s: %s; %llu
// bytes unpacked from %llu bytes is more than %llu times") nor the free
// space of the target's file system ("%s: %s; %llu bytes unpacked, %llu
// bytes free"); extent, when given, gets the figures and which limit
// refused. Nothing is written through an existing symbolic link below
// target. Each file is inflated in bounded chunks, never beyond its declared
// size, into a temporary file that replaces the target only when size and
// CRC-32 match; a file the file system takes for one this call wrote (names
// it folds alike) refuses the archive ("%s: %s; names the same file as an
// entry before it") ("uncompressed data crc32 does not match given crc32(%s: %u
// != %u)"). Files are made 0600, directories 0700. A failure removes every
// file and directory this call made, so an archive is unpacked whole or
// not at all; extent, when given, then tells whether the archive's content
// was at fault (faulty).
// The stack is required. Returns 0, or 1 after pushing.
int kel_zip_extract(const std::string &archive, const std::string &target, kel_el_estack *st,
                    const kel_zip_filter &take = {}, kel_zip_extent *extent = nullptr);

// CRC-32 of the ZIP format (reflected polynomial 0xEDB88320).
uint32_t kel_zip_crc32(const void *bytes, size_t len);
