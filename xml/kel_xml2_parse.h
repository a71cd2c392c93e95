// The XML parser: reads a document with the document element KEL_XML2_MAIN
// into a record bound by a descriptor table, with expat. Verifies the key
// check and deciphers encrypted sections when given a cipher stream.
// Texts arrive as UTF-8 and must be representable in ISO-8859-1. Never
// loads external entities. Not the writer (kel_xml2_wr.h).
#pragma once

#include "base/kel_err.h"
#include "xml/kel_xml2_el.h"

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>

struct kel_crypt_stream;

// Parse flags.
enum : unsigned {
    KEL_XML2_PARSE_FL_IGN_UNKNOWN = 0x1,       // unknown elements skipped with all they hold
    KEL_XML2_PARSE_FL_NUM_DE = 0x2,            // KEL_XML2_EL_FL_NUM_DE texts in German notation
    KEL_XML2_PARSE_FL_LIST_SORT = 0x4,         // the document's LIST_SORT attribute is honoured
    KEL_XML2_PARSE_FL_NO_CRYPT = 0x8,          // no key check; encrypted sections skipped unread
    KEL_XML2_PARSE_FL_RTRIM = 0x10,            // trailing white space of stored texts removed
    KEL_XML2_PARSE_FL_NO_MANDATORY = 0x20,     // mandatory fields not tested
    KEL_XML2_PARSE_FL_SUB = 0x40,              // internal: the parser of an encrypted section
    KEL_XML2_PARSE_FL_MAC = 0x80,              // MAC over the sections' content verified
    KEL_XML2_PARSE_FL_MAC_ALL = 0x100,         // MAC over the whole content verified
    KEL_XML2_PARSE_FL_IGN_MISSING_MAC = 0x200, // a missing MAC is only reported on stderr
    KEL_XML2_PARSE_FL_CRYPT_TAIL = 0x400,      // internal: the last block of a section
};

// Every function fills rec (described by table) in place; rec stays the
// caller's also after a failure. 0 on success, 1 after pushing messages.
// Codes on the stack: 77 another cipher, 78 wrong key, 79 missing MAC,
// 80 MAC mismatch, else -1. debug > 0 writes progress to stderr (never
// texts or key material).

// Reads path (NULL or "-": standard input) without a cipher; failure adds
// "%s: kel_xml2_parse_crypt() fails".
int kel_xml2_parse(const char *path, void *rec, const kel_xml2_el_desc *table, unsigned flags, int debug,
                   kel_el_estack *st);

// Reads path with a cipher stream (NULL: none). A document without
// CRYPTINFO reads as plain text also with a stream. Without an error stack
// returns 1 at once.
int kel_xml2_parse_crypt(const char *path, void *rec, const kel_xml2_el_desc *table, unsigned flags,
                         kel_crypt_stream *cs, int debug, kel_el_estack *st);

// From an open stream (not closed); failure adds
// "%s: kel_xml2_parse_crypt_f() fails".
int kel_xml2_parse_f(FILE *fp, void *rec, const kel_xml2_el_desc *table, unsigned flags, int debug,
                     kel_el_estack *st);
int kel_xml2_parse_crypt_f(FILE *fp, void *rec, const kel_xml2_el_desc *table, unsigned flags,
                           kel_crypt_stream *cs, int debug, kel_el_estack *st);

// From memory, in one piece, without a cipher.
int kel_xml2_parse_buf(const char *text, size_t len, void *rec, const kel_xml2_el_desc *table, unsigned flags,
                       int debug, kel_el_estack *st);

// The core: from fp when given, else from the buffer; with a stream.
int kel_xml2_parse_f2(FILE *fp, const char *buf, size_t len, void *rec, const kel_xml2_el_desc *table,
                      unsigned flags, kel_crypt_stream *cs, int debug, kel_el_estack *st);

// Documents of at least this many bytes (4 MiB unless set) have each
// encrypted section read whole; in a section of at least a quarter of that
// a record list over its middle is parsed in two halves on two threads,
// with the same records, MAC and messages as in one piece. Returns the
// size set before; for tests.
size_t kel_xml2_parse_split_from(size_t bytes);
// How many sections so far were read in two halves (for tests).
size_t kel_xml2_parse_halves_taken();
// Whether a section read whole has its plain markup read without expat,
// with the same records, MAC and messages (on unless set); returns the
// setting before. How many bytes were read so. For tests.
bool kel_xml2_parse_fast(bool on);
size_t kel_xml2_parse_fast_bytes();

// The value of attribute name in expat's name/value array: names compare
// ignoring ASCII case after a namespace prefix is removed. nullopt when
// absent (*fail false) or when the value has no ISO-8859-1 form (*fail
// true, "%s: I_kel_xml2_utf8_2_iso8859() fails" pushed when st is given).
std::optional<std::string> kel_xml2_attr_get(const char *name, const char **attrs, kel_el_estack *st, bool *fail);

