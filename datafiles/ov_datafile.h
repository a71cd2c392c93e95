// The common steps of every keyed data-file reader and writer: the company,
// keyring or user key as 32 hexadecimal digits (or none) becomes an AES
// cipher stream, and the record is parsed or written through it. Each
// data file's own reader and writer add their message on failure.
// Not a data file of its own, and not for plain-only files (they call the
// XML binding directly).
#pragma once

#include "base/kel_err.h"
#include "xml/kel_xml2_el.h"

#include <string>

// True when key names a key: not NULL and not empty.
inline bool ov_datafile_has_key(const char *key)
{
    return key && *key;
}

// Reads path into rec (described by table, freshly constructed) with the
// parse flags. key NULL or empty: no cipher, so a document with CRYPTINFO
// fails; otherwise 32 hexadecimal digits: a document with CRYPTINFO must
// match the key (code 78 otherwise), a plain one reads as it is. 0, or 1
// after pushing the reasons (the caller adds its own line and frees rec).
int ov_datafile_read(const std::string &path, const char *key, void *rec, const kel_xml2_el_desc *table,
                     unsigned flags, kel_el_estack *st);

// Writes rec to path: with a key (32 hexadecimal digits) the document gets
// CRYPTINFO and is written with keyed_flags (KEL_XML2_WR_FL_ENCRYPT_ALL for
// fully encrypted files, 0 for CRYPTINFO only); with key NULL or empty it is
// plain with flags 0. A failed write leaves the old file untouched. 0, or 1
// after pushing the reasons (the caller adds its own line).
int ov_datafile_write(const void *rec, const std::string &path, const char *key, const kel_xml2_el_desc *table,
                      unsigned keyed_flags, kel_el_estack *st);
