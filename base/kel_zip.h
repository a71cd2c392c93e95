// The program's own ZIP writer and extractor: backups of a company directory
// and received evaluation packs. Single-disk PKZIP archives with stored and
// raw-deflate entries (zlib), no Zip64, no encryption, no symlinks.
// Not a general archiver: names are kept as bytes, attributes are not kept.
#pragma once

#include "base/kel_err.h"

#include <cstddef>
#include <cstdint>
#include <string>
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

// Extracts every entry of archive below target, which is created when it
// does not exist (its parent must). Method, sizes and CRC come from the
// central directory, so archives written with data descriptors work; an
// entry is a directory only when its name ends in "/".
// Names are checked before anything is written: "\" counts as "/", and
// absolute names, drive letters and ".." components are refused with
// "%s: dir record('%li'): unsafe entry name '%s'". Nothing is written
// through an existing symbolic link below target. Each file is inflated in
// bounded chunks into a temporary file that replaces the target only when
// size and CRC-32 match ("uncompressed data crc32 does not match given
// crc32(%s: %u != %u)"); entries written before a failure stay.
// What it writes is private whatever the archive says (it unpacks into the
// data directory): files 0600, folders 0700.
// The stack is required. Returns 0, or 1 after pushing.
int kel_zip_extract(const std::string &archive, const std::string &target, kel_el_estack *st);

// CRC-32 of the ZIP format (reflected polynomial 0xEDB88320).
uint32_t kel_zip_crc32(const void *bytes, size_t len);
