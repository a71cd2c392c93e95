// The one pattern every keyed data file is read and written by: the key as
// 32 hexadecimal digits (NULL or empty: plain) becomes an AES cipher stream,
// the record goes through the XML parser or writer. Also the stream of a
// password text. Not any file's schema: those are the ov_* files.
#pragma once

#include "base/kel_crypt_stream.h"
#include "base/kel_err.h"
#include "xml/kel_xml2_el.h"
#include "xml/kel_xml2_parse.h"

#include <memory>
#include <string>
#include <string_view>

// The AES stream (with entropy pool) of a key of 32 hexadecimal digits.
// NULL after pushing "%s: kel_crypt_stream_keygen_ascii2key() fails" (also
// for an empty key), "%s: kel_crypt_stream_new() fails" or
// "%s: kel_crypt_stream_init() fails".
kel_crypt_stream_ptr ov_xml_hexkey_stream(std::string_view key, kel_el_estack *st);

// As ov_xml_hexkey_stream, but a NULL or empty key means a plain file: *cs
// stays empty and the result is 0. 1 after pushing messages.
int ov_xml_key_stream(const char *key, kel_crypt_stream_ptr *cs, kel_el_estack *st);

// The AES stream (with entropy pool) of a password text (UTF-8, NULL as the
// empty text). The text is turned into ISO-8859-1 first, so that a password
// with umlauts gives the same key on every system; shorter than 16 bytes it
// becomes its MD5 digest. NULL after pushing a message (a character outside
// ISO-8859-1, or the stream's failure).
kel_crypt_stream_ptr ov_xml_password_stream(const char *password, kel_el_estack *st);

// Reads a record of type R from path with the stream cs (NULL: plain) and
// the parse flags. A document without CRYPTINFO reads also with a stream;
// one with CRYPTINFO needs it (a wrong key pushes code 78). A new record, or
// NULL after pushing the parser's messages and
// "%s: kel_xml2_parse_crypt() fails".
template <class R>
std::unique_ptr<R> ov_xml_read_with(const std::string &path, kel_crypt_stream *cs, const kel_xml2_el_desc *table,
                                    unsigned flags, kel_el_estack *st)
{
    auto rec = std::make_unique<R>();
    if (kel_xml2_parse_crypt(path.c_str(), rec.get(), table, flags, cs, 0, st)) {
        kel_err_push(st, -1, "%s: kel_xml2_parse_crypt() fails", KEL_LOC);
        return nullptr;
    }
    return rec;
}

// ov_xml_read_with the stream of a data key (see ov_xml_key_stream).
template <class R>
std::unique_ptr<R> ov_xml_read_keyed(const std::string &path, const char *key, const kel_xml2_el_desc *table,
                                     unsigned flags, kel_el_estack *st)
{
    kel_crypt_stream_ptr cs;
    if (ov_xml_key_stream(key, &cs, st))
        return nullptr;
    return ov_xml_read_with<R>(path, cs.get(), table, flags, st);
}

// Writes rec (described by table) to path through the safe-write helper,
// with the stream cs and the write flags, or plain with flags 0 when cs is
// NULL. Files written with a stream get mode 0600. 0, or 1 after pushing
// the writer's messages and "%s: kel_xml2_wr_crypt() fails"; the old file
// then stays as it was.
int ov_xml_write_with(const void *rec, const std::string &path, kel_crypt_stream *cs, const kel_xml2_el_desc *table,
                      unsigned flags, kel_el_estack *st);

// ov_xml_write_with the stream of a data key (see ov_xml_key_stream).
int ov_xml_write_keyed(const void *rec, const std::string &path, const char *key, const kel_xml2_el_desc *table,
                       unsigned flags, kel_el_estack *st);
