// The pattern every data-file reader and writer follows: the key as 32
// hexadecimal digits (NULL or empty: a plain file) becomes an AES cipher
// stream, and the record is read or written through it. The data files'
// own functions add their line naming the parse or write function.
// Not the data files' schemas, and not the parser or writer themselves.
#pragma once

#include "base/kel_crypt_stream.h"
#include "base/kel_err.h"
#include "xml/kel_xml2_el.h"
#include "xml/kel_xml2_parse.h"
#include "xml/kel_xml2_wr.h"

#include <memory>
#include <string_view>

// Makes the cipher stream of a data-file key: AES with entropy pool, keyed
// with the 16 bytes of key_hex. *out stays empty for a NULL or empty key.
// 0, or 1 after pushing the callee's message and one of
// "%s: kel_crypt_stream_keygen_ascii2key() fails",
// "%s: kel_crypt_stream_new() fails", "%s: kel_crypt_stream_init() fails".
int kel_xml2_key_stream(const char *key_hex, kel_crypt_stream_ptr *out, kel_el_estack *st);

// The write flags of a data file the program keeps: its whole content is
// one encrypted section, closed by a MAC over all of it, so that damaged
// cipher text is refused instead of being read as changed data.
inline constexpr unsigned KEL_XML2_WR_FL_KEPT = KEL_XML2_WR_FL_ENCRYPT_ALL | KEL_XML2_WR_FL_MAC_ALL;

// kel_xml2_parse_crypt that also verifies the MAC (KEL_XML2_PARSE_FL_MAC_ALL)
// whenever cs is given and the document carries one. A document without a
// MAC (written before the MAC was kept, or plain) is read as before, and
// quietly. 0, or 1 after pushing kel_xml2_parse_crypt's messages (code 80
// for a MAC that does not match, 78 for a wrong key); rec is then the
// caller's to drop.
int kel_xml2_parse_file(const char *path, void *rec, const kel_xml2_el_desc *table, unsigned flags,
                        kel_crypt_stream *cs, kel_el_estack *st);

// kel_xml2_parse_file over a document held in memory, bytes as a file
// holds them; name is how the messages call it. The bytes are only read.
int kel_xml2_parse_memory(std::string_view bytes, const char *name, void *rec, const kel_xml2_el_desc *table,
                          unsigned flags, kel_crypt_stream *cs, kel_el_estack *st);

// A new R described by table, read by parse(rec, cs) with the cipher stream
// of the key (NULL or empty: no key); the reads below share it.
template <class R, class Parse>
std::unique_ptr<R> kel_xml2_read_with(const char *key_hex, const kel_xml2_el_desc *table, kel_el_estack *st,
                                      Parse parse)
{
    if (!kel_xml2_table_is_for<R>(table)) {
        kel_err_push(st, -1, "%s: table does not describe the record", KEL_LOC);
        return nullptr;
    }
    kel_crypt_stream_ptr cs;
    if (kel_xml2_key_stream(key_hex, &cs, st))
        return nullptr;
    auto rec = std::make_unique<R>();
    if (parse(rec.get(), cs.get()))
        return nullptr;
    return rec;
}

// Reads the data file at path into a new R described by table, with the key
// (NULL or empty: no key; a keyed read still accepts a plain file), through
// kel_xml2_parse_file. Returns the record (the caller's), or NULL after
// pushing the messages of the key set-up or of kel_xml2_parse_crypt.
template <class R>
std::unique_ptr<R> kel_xml2_read_file(const char *path, const char *key_hex, const kel_xml2_el_desc *table,
                                      unsigned parse_flags, kel_el_estack *st)
{
    return kel_xml2_read_with<R>(key_hex, table, st, [&](R *rec, kel_crypt_stream *cs) {
        return kel_xml2_parse_file(path, rec, table, parse_flags, cs, st);
    });
}

// kel_xml2_read_file over a document held in memory (kel_xml2_parse_memory).
template <class R>
std::unique_ptr<R> kel_xml2_read_memory(std::string_view bytes, const char *name, const char *key_hex,
                                        const kel_xml2_el_desc *table, unsigned parse_flags, kel_el_estack *st)
{
    return kel_xml2_read_with<R>(key_hex, table, st, [&](R *rec, kel_crypt_stream *cs) {
        return kel_xml2_parse_memory(bytes, name, rec, table, parse_flags, cs, st);
    });
}

// Writes rec to path through the safe-write helper. With a key the write
// flags are keyed_flags (KEL_XML2_WR_FL_KEPT for the files the program
// keeps, KEL_XML2_WR_FL_ENCRYPT_ALL for what it hands to others); without
// one they are 0. 0, or 1 after pushing messages; the old file then stays
// as it was.
template <class R>
int kel_xml2_write_file(const R &rec, const char *path, const char *key_hex, const kel_xml2_el_desc *table,
                        unsigned keyed_flags, kel_el_estack *st, const kel_atomic_before_rename &before = nullptr)
{
    if (!kel_xml2_table_is_for<R>(table)) {
        kel_err_push(st, -1, "%s: table does not describe the record", KEL_LOC);
        return 1;
    }
    kel_crypt_stream_ptr cs;
    if (kel_xml2_key_stream(key_hex, &cs, st))
        return 1;
    return kel_xml2_wr_crypt(path, &rec, table, cs ? keyed_flags : 0, cs.get(), st, before);
}
