// The records every data file shares: the document element's attributes
// (kel_xml2_cel_main), the address and the bank connection, and the record
// of the encrypted file containers; plus reading a file's document
// attributes without its content. Not the data files' own schemas.
#pragma once

#include "base/kel_err.h"
#include "xml/kel_xml2_el.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

// Attributes of the document element KEL_XML2_MAIN. Every data-file record
// holds one as its sub-record "KEL_XML2_MAIN".
struct kel_xml2_cel_main {
    kel_xml2_str AFN, FKN, FKN_MARK, MODULE, MODULE_LINK, RELEASE, OS, VERSION, CREATOR, TYPE, EWPS_LISTID,
        EWPS_SLOT, EWPS_SUFFIX, KEL_XML_RELEASE, CREATED, USERDATA, LIST_SORT, CRYPTINFO, DATA, EXTERNAL_DTD_URI;
};
extern const kel_xml2_el_desc kel_xml2_cel_main_desc[];

// Address (ADR of company, account and tax office).
struct kel_xml2_cel_adr {
    kel_xml2_str ANREDE, NAME, NAME2, STR, LKZ, LKZ_LANG, PLZ, ORT, TEL, FAX, EMAIL;
    kel_xml2_str i_dml_hint;
};
extern const kel_xml2_el_desc kel_xml2_cel_adr_desc[];

// Bank connection (BANK of the tax office).
struct kel_xml2_cel_bank {
    kel_xml2_str KONTO, BLZ, IBAN, BIC, BANK, EMPF, VZWECK, BERECHNMTD, IBANRULE, FL_SEPA_WARN;
    kel_xml2_str i_dml_hint;
};
extern const kel_xml2_el_desc kel_xml2_cel_bank_desc[];

// An encrypted file container: the document attributes and the wrapped
// file as Base64 chunks.
struct kel_xml2_crypt_data {
    kel_xml2_ptr<kel_xml2_cel_main> KEL_XML2_MAIN;
    kel_xml2_strlist D;
};
extern const kel_xml2_el_desc kel_xml2_crypt_data_desc[];

// Constructors (empty records, owned by the caller) and destructors.
std::unique_ptr<kel_xml2_cel_main> kel_xml2_cel_main_new();
void kel_xml2_cel_main_free(kel_xml2_cel_main *rec);
std::unique_ptr<kel_xml2_cel_adr> kel_xml2_cel_adr_new();
void kel_xml2_cel_adr_free(kel_xml2_cel_adr *rec);
std::unique_ptr<kel_xml2_cel_bank> kel_xml2_cel_bank_new();
void kel_xml2_cel_bank_free(kel_xml2_cel_bank *rec);
std::unique_ptr<kel_xml2_crypt_data> kel_xml2_crypt_data_new();
void kel_xml2_crypt_data_free(kel_xml2_crypt_data *rec);

// Reads the document attributes of an open file, skipping everything else
// (encrypted content is not touched, no key is needed). type and userdata
// (either may be NULL) receive TYPE and USERDATA, empty when absent.
// 0, or 1 with "%s: kel_xml2_parse_f() fails" pushed.
int kel_xml2_cel_main_get_info_f(FILE *fp, int debug, std::string *type, std::string *userdata, kel_el_estack *st);

// TYPE of the document in an open file; nullopt with
// "%s: kel_xml2_cel_main_get_info_f() fails" pushed.
std::optional<std::string> kel_xml2_cel_main_get_type_f(FILE *fp, int debug, kel_el_estack *st);

// TYPE of the document at path; nullopt after pushing messages.
std::optional<std::string> kel_xml2_cel_main_get_type(const char *path, int debug, kel_el_estack *st);
