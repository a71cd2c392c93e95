// The XML writer: turns a record bound by a descriptor table into an
// ISO-8859-1 document with the document element KEL_XML2_MAIN, optionally
// with encrypted sections, the key check and a MAC. Files are always
// replaced through the safe-write helper (temporary file, fsync, rename).
// Not the parser (kel_xml2_parse.h) and not the section cipher itself
// (kel_xml2_sect.h).
#pragma once

#include "base/kel_atomic_file.h"
#include "base/kel_err.h"
#include "xml/kel_xml2_el.h"

#include <cstdio>
#include <ctime>

struct kel_crypt_stream;

// Write flags.
enum : unsigned {
    KEL_XML2_WR_FL_EMPTY = 0x1,          // empty texts as empty elements (fragments only)
    KEL_XML2_WR_FL_ENCRYPT_ALL = 0x2,    // the whole content is one encrypted section
    KEL_XML2_WR_FL_COMPACT = 0x4,        // no indentation, no line break after start tags and texts
    KEL_XML2_WR_FL_NS = 0x8,             // names prefixed with their record type's name
    KEL_XML2_WR_FL_DTD = 0x10,           // with NS: standalone declaration and internal DTD
    KEL_XML2_WR_FL_NS_DESC = 0x20,       // with NS: the table must have a type-name entry
    KEL_XML2_WR_FL_EXTERNAL_DTD = 0x40,  // with NS, without DTD: DOCTYPE naming EXTERNAL_DTD_URI
    KEL_XML2_WR_FL_IN_CRYPT = 0x100,     // internal: output goes through the section cipher
    KEL_XML2_WR_FL_CRYPT = 0x200,        // internal: this level opens an encrypted section
    KEL_XML2_WR_FL_MAC = 0x800,          // MAC over the content of encrypted sections (AES only)
    KEL_XML2_WR_FL_MAC_ALL = 0x1000,     // MAC over the whole content (AES only)
    KEL_XML2_WR_FL_TMP_RENAME = 0x2000,  // kept for callers; every file write is write-then-rename
    KEL_XML2_WR_FL_NO_DML_HINT = 0x4000, // DML-hint attributes are not written
};

// Writes rec (described by table) as a document to path (NULL or "-":
// standard output, left open), without a cipher (ENCRYPT_ALL is cleared).
// 0 on success; 1 after pushing messages, ending with
// "%s: kel_xml2_wr_crypt() fails". A failed write leaves an existing file
// at path byte-identical.
int kel_xml2_wr(const char *path, const void *rec, const kel_xml2_el_desc *table, unsigned flags,
                kel_el_estack *st, const kel_atomic_before_rename &before = nullptr);

// As kel_xml2_wr, with a cipher stream (NULL: plain). With a stream the
// document carries CRYPTINFO, and ENCRYPT_ALL or KEL_XML2_EL_FL_ENCRYPT
// entries are written as encrypted sections. Files written with a stream
// are created with mode 0600.
int kel_xml2_wr_crypt(const char *path, const void *rec, const kel_xml2_el_desc *table, unsigned flags,
                      kel_crypt_stream *cs, kel_el_estack *st, const kel_atomic_before_rename &before = nullptr);

// As kel_xml2_wr_crypt; rsa_pub_file (PEM public key, or NULL) adds the DATA
// attribute: the section key sealed for that key's owner.
int kel_xml2_wr_crypt2(const char *path, const char *rsa_pub_file, const void *rec, const kel_xml2_el_desc *table,
                       unsigned flags, kel_crypt_stream *cs, kel_el_estack *st, const kel_atomic_before_rename &before = nullptr);

// Writes to an open stream (not closed). depth 0 writes a whole document;
// depth 1 or more writes rec's fields as a fragment at that indentation.
// 0 or 1 with messages pushed.
int kel_xml2_wr_crypt_f(FILE *fp, const void *rec, const kel_xml2_el_desc *table, int depth, unsigned flags,
                        kel_crypt_stream *cs, kel_el_estack *st);

// kel_xml2_wr_crypt_f without a cipher; failure adds
// "%s: kel_xml2_wr_crypt_f() fails".
int kel_xml2_wr_f(FILE *fp, const void *rec, const kel_xml2_el_desc *table, int depth, unsigned flags,
                  kel_el_estack *st);

// Writes the DTD of table to path (NULL or "-": standard output) for the
// element el_name (NULL: the document element KEL_XML2_MAIN); ns non-zero
// gives namespace-prefixed names. 0 or 1 with messages pushed.
int kel_xml2_wr_dtd(const char *path, const char *el_name, const kel_xml2_el_desc *table, int ns,
                    kel_el_estack *st);

// Test seam: the clock that fills CREATED (NULL restores the real clock).
void kel_xml2_wr_set_clock(std::time_t (*now)());
// Test seam: false sends the items of lists of texts alone (a period's
// bookings), which the writer makes in one piece each, through its general
// path, so that a test can compare both. Production code never sets it.
void kel_xml2_wr_set_flat_items(bool on);
