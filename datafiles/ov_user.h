// The user file "etc/user/ov.xml": the user's name, the last company,
// period and journal, and KEYRING_KEY, the key of the keyring. It is
// encrypted as a whole under the program password, the first link of the
// key chain. Not the password prompt or the key chain's set-up.
#pragma once

#include "base/kel_atomic_file.h"
#include "base/kel_err.h"
#include "xml/kel_xml2_cel.h"
#include "xml/kel_xml2_el.h"

#include <memory>
#include <string>

// NAME is mandatory in the file; KEYRING_KEY is 32 hexadecimal digits.
struct ov_xml_user {
    kel_xml2_str NAME, KEYRING_KEY, INPUT_MODE, LAST_FKN, LAST_ZR, LAST_JKONTO;
    kel_xml2_ptr<kel_xml2_cel_main> KEL_XML2_MAIN;
};
extern const kel_xml2_el_desc ov_xml_user_desc[];

std::unique_ptr<ov_xml_user> ov_xml_user_new();
void ov_xml_user_free(ov_xml_user *rec);

// Reads the user file with the password text (UTF-8; converted to
// ISO-8859-1, then MD5 when shorter than 16 bytes). A new record, or NULL:
//   - the password does not open the file (the key check fails with code
//     78): *wrong_pw (when given) is set to 1 and everything this read
//     pushed is taken off the stack again; older entries stay. The flag is
//     never cleared: the caller starts it at 0;
//   - any other failure (no file, damaged content, a password character
//     outside ISO-8859-1): the messages stay, topped by
//     "%s: kel_xml2_parse_crypt() fails" for a failed parse.
std::unique_ptr<ov_xml_user> ov_xml_user_read(const std::string &path, const char *password, int *wrong_pw,
                                              kel_el_estack *st);

// Writes the user file encrypted as a whole under the password (mode 0600).
// 0, or 1 after pushing "%s: kel_xml2_wr_crypt() fails" (or the stream's
// failure); the old file stays as it was.
int ov_xml_user_write(const ov_xml_user *rec, const std::string &path, const char *password, kel_el_estack *st,
                      const kel_atomic_before_rename &before = nullptr);
