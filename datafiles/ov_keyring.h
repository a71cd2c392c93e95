// The keyring "etc/user/keyring.xml" (and the import's
// "etc/user/keyring_imp.xml" of the same form): each company's number,
// name and DATA_KEY, the key of that company's files. Encrypted as a whole
// with KEYRING_KEY from the user file. Not the key generation.
#pragma once

#include "base/kel_atomic_file.h"
#include "base/kel_err.h"
#include "xml/kel_xml2_cel.h"
#include "xml/kel_xml2_el.h"

#include <memory>
#include <string>

// FKN and DATA_KEY (32 hexadecimal digits) are mandatory in the file; an
// entry without DATA_KEY exists only in memory and means plain files.
struct ov_xml_key_firma {
    kel_xml2_str FKN, DATA_KEY, NAME;
};
extern const kel_xml2_el_desc ov_xml_key_firma_desc[];

struct ov_xml_keyring {
    kel_xml2_list<ov_xml_key_firma> FIRMA_LIST;
    kel_xml2_ptr<kel_xml2_cel_main> KEL_XML2_MAIN;
};
extern const kel_xml2_el_desc ov_xml_keyring_desc[];

std::unique_ptr<ov_xml_keyring> ov_xml_keyring_new();
void ov_xml_keyring_free(ov_xml_keyring *rec);
std::unique_ptr<ov_xml_key_firma> ov_xml_key_firma_new();
void ov_xml_key_firma_free(ov_xml_key_firma *rec);

// Reads a keyring with its key (32 hexadecimal digits; required: NULL or
// empty fails with "%s: kel_crypt_stream_keygen_ascii2key() fails"). The
// entries stay in file order. A new record, or NULL after pushing messages
// (a wrong key: code 78), topped by "%s: kel_xml2_parse_crypt() fails".
std::unique_ptr<ov_xml_keyring> ov_xml_keyring_read(const std::string &path, const char *key, kel_el_estack *st);

// Writes the keyring encrypted as a whole with its key (required; mode
// 0600). 0, or 1 after pushing "%s: kel_xml2_wr_crypt() fails" (or the key's
// failure); the old file stays as it was.
int ov_xml_keyring_write(const ov_xml_keyring *rec, const std::string &path, const char *key, kel_el_estack *st,
                         const kel_atomic_before_rename &before = nullptr);

// The first entry whose FKN, read as an integer, equals fkn ("123" and
// "000123" both match 123), or NULL. Borrowed from rec. Every entry must
// carry an FKN (asserted; the file's entries always do).
ov_xml_key_firma *ov_xml_keyring_find(const ov_xml_keyring *rec, int fkn);
