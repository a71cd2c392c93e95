// Tables and helpers of the shared records: document attributes, address,
// bank connection, container record. Not any data file's schema.
#include "xml/kel_xml2_cel.h"

#include "xml/kel_xml2_parse.h"

#include <cstring>

// M declares an attribute of the document element: the stringified member name becomes the XML
// name, and d is its description. MN does the same but also sets KEL_XML2_EL_FL_NO_WRITE, which
// here marks CREATED, KEL_XML_RELEASE, CRYPTINFO, DATA and EXTERNAL_DTD_URI.
#define M(f, d) kel_xml2_d_attr<&kel_xml2_cel_main::f>(#f, 0, nullptr, d)
#define MN(f, d) kel_xml2_d_attr<&kel_xml2_cel_main::f>(#f, KEL_XML2_EL_FL_NO_WRITE, nullptr, d)
// Each entry binds an attribute name to a member pointer of kel_xml2_cel_main. The table ends with
// the kel_xml2_d_end() sentinel, so a new member needs its own entry before it. EXTERNAL_DTD_URI
// is the only entry given no description (nullptr).
const kel_xml2_el_desc kel_xml2_cel_main_desc[] = {
    M(AFN, "auftragsnummer"),
    M(FKN, "firmenkennummer"),
    M(FKN_MARK, "formated fkn"),
    M(MODULE, "created by module"),
    M(MODULE_LINK, "module link date"),
    M(RELEASE, "release"),
    M(OS, "os"),
    M(VERSION, "version"),
    MN(CREATED, "creation date"),
    M(CREATOR, "created by"),
    M(TYPE, "type"),
    M(EWPS_LISTID, "print system listid"),
    M(EWPS_SLOT, "print system slot"),
    M(EWPS_SUFFIX, "print system suffix"),
    MN(KEL_XML_RELEASE, "xml lib release"),
    M(USERDATA, "application depended userdata"),
    M(LIST_SORT, "sort type"),
    MN(CRYPTINFO, "crypt info"),
    MN(DATA, "data"),
    MN(EXTERNAL_DTD_URI, nullptr),
    kel_xml2_d_end(),
};
#undef M
#undef MN

// A declares a child element, not an attribute. Its third argument is the German label of the
// field.
#define A(f, l) kel_xml2_d_el<&kel_xml2_cel_adr::f>(#f, 0, l)
// The leading typeinfo entry names the record type and its schema label. The address fields are
// elements, while i_dml_hint is an attribute flagged KEL_XML2_EL_FL_DML_HINT.
const kel_xml2_el_desc kel_xml2_cel_adr_desc[] = {
    kel_xml2_d_typeinfo<kel_xml2_cel_adr>("kel_xml2_cel_adr", "", "common adress structure 1.0"),
    A(ANREDE, "Andrede"),
    A(NAME, "Name"),
    A(NAME2, "Name (2ter Teil)"),
    A(STR, "Strasse"),
    A(LKZ, "Länderkennzeichen"),
    A(LKZ_LANG, "Länderkennzeichen Text"),
    A(PLZ, "Postleitzahl"),
    A(ORT, "Ort"),
    A(TEL, "Telefonnummer"),
    A(FAX, "Faxnummer"),
    A(EMAIL, "Email Adresse"),
    kel_xml2_d_attr<&kel_xml2_cel_adr::i_dml_hint>("i_dml_hint", KEL_XML2_EL_FL_DML_HINT),
    kel_xml2_d_end(),
};
#undef A

// B takes element flags as its second argument. Only BLZ and IBANRULE set KEL_XML2_EL_FL_SORT_NUM;
// every other bank field passes 0.
#define B(f, fl, l) kel_xml2_d_el<&kel_xml2_cel_bank::f>(#f, fl, l)
const kel_xml2_el_desc kel_xml2_cel_bank_desc[] = {
    kel_xml2_d_typeinfo<kel_xml2_cel_bank>("kel_xml2_cel_bank", "", "common bank structure 1.0"),
    B(KONTO, 0, "Kontonummer"),
    B(BLZ, KEL_XML2_EL_FL_SORT_NUM, "Bankleitzahl"),
    B(IBAN, 0, "IBAN"),
    B(BIC, 0, "BIC"),
    B(BANK, 0, "Bankname"),
    B(EMPF, 0, "Empfänger"),
    B(VZWECK, 0, "Verwendungszweck"),
    B(BERECHNMTD, 0, "Berechnungsmethode"),
    B(IBANRULE, KEL_XML2_EL_FL_SORT_NUM, "IBAN-Regel"),
    B(FL_SEPA_WARN, 0, "SEPA Warnung"),
    kel_xml2_d_attr<&kel_xml2_cel_bank::i_dml_hint>("i_dml_hint", KEL_XML2_EL_FL_DML_HINT),
    kel_xml2_d_end(),
};
#undef B

// A container holds the document element, described by kel_xml2_cel_main_desc as a sub-structure,
// and the D items as a string list under the name "__KEL_XML2_CRYPT_DATA_LIST:D".
const kel_xml2_el_desc kel_xml2_crypt_data_desc[] = {
    kel_xml2_d_struct<&kel_xml2_crypt_data::KEL_XML2_MAIN>("KEL_XML2_MAIN", kel_xml2_cel_main_desc),
    kel_xml2_d_list<&kel_xml2_crypt_data::D>("__KEL_XML2_CRYPT_DATA_LIST:D"),
    kel_xml2_d_end(),
};

// Each *_new returns an empty record owned by the caller, and each *_free deletes a raw pointer,
// such as one taken with release() from that unique_ptr. Passing nullptr to delete does nothing.
std::unique_ptr<kel_xml2_cel_main> kel_xml2_cel_main_new()
{
    return std::make_unique<kel_xml2_cel_main>();
}
void kel_xml2_cel_main_free(kel_xml2_cel_main *rec)
{
    delete rec;
}
std::unique_ptr<kel_xml2_cel_adr> kel_xml2_cel_adr_new()
{
    return std::make_unique<kel_xml2_cel_adr>();
}
void kel_xml2_cel_adr_free(kel_xml2_cel_adr *rec)
{
    delete rec;
}
std::unique_ptr<kel_xml2_cel_bank> kel_xml2_cel_bank_new()
{
    return std::make_unique<kel_xml2_cel_bank>();
}
void kel_xml2_cel_bank_free(kel_xml2_cel_bank *rec)
{
    delete rec;
}
std::unique_ptr<kel_xml2_crypt_data> kel_xml2_crypt_data_new()
{
    return std::make_unique<kel_xml2_crypt_data>();
}
void kel_xml2_crypt_data_free(kel_xml2_crypt_data *rec)
{
    delete rec;
}

namespace {
// A document seen only through its document element.
struct main_only {
    // The code below treats a null pointer as a document without this element.
    kel_xml2_ptr<kel_xml2_cel_main> KEL_XML2_MAIN;
};
// Only KEL_XML2_MAIN is described, so with KEL_XML2_PARSE_FL_IGN_UNKNOWN the parser skips every
// other element of the document.
const kel_xml2_el_desc main_only_desc[] = {
    kel_xml2_d_struct<&main_only::KEL_XML2_MAIN>("KEL_XML2_MAIN", kel_xml2_cel_main_desc),
    kel_xml2_d_end(),
};
} // namespace

int kel_xml2_cel_main_get_info_f(FILE *fp, int debug, std::string *type, std::string *userdata, kel_el_estack *st)
{
    main_only doc;
    // KEL_XML2_PARSE_FL_NO_CRYPT lets the parse pass encrypted content without a key or a cipher
    // stream.
    if (kel_xml2_parse_f(fp, &doc, main_only_desc, KEL_XML2_PARSE_FL_IGN_UNKNOWN | KEL_XML2_PARSE_FL_NO_CRYPT, debug,
                         st)) {
        kel_err_push(st, -1, "%s: kel_xml2_parse_f() fails", KEL_LOC);
        return 1;
    }
    // The element or either attribute may be missing; in each case the requested output becomes
    // the empty string, not an error.
    const kel_xml2_cel_main *m = doc.KEL_XML2_MAIN.get();
    if (type)
        *type = m && m->TYPE ? *m->TYPE : "";
    if (userdata)
        *userdata = m && m->USERDATA ? *m->USERDATA : "";
    return 0;
}

std::optional<std::string> kel_xml2_cel_main_get_type_f(FILE *fp, int debug, kel_el_estack *st)
{
    std::string type;
    // Only TYPE is wanted, so userdata is passed as nullptr. A failure adds this function's own
    // message on top of the inner one.
    if (kel_xml2_cel_main_get_info_f(fp, debug, &type, nullptr, st)) {
        kel_err_push(st, -1, "%s: kel_xml2_cel_main_get_info_f() fails", KEL_LOC);
        return std::nullopt;
    }
    return type;
}

std::optional<std::string> kel_xml2_cel_main_get_type(const char *path, int debug, kel_el_estack *st)
{
    FILE *fp = std::fopen(path, "r");
    if (!fp) {
        kel_err_push(st, -1, "%s: %s; %s", KEL_LOC, path, kel_errno_text("fopen()").c_str());
        return std::nullopt;
    }
    // The file is closed even when reading the type failed, so a failed read never leaks the
    // handle.
    std::optional<std::string> type = kel_xml2_cel_main_get_type_f(fp, debug, st);
    if (!type)
        kel_err_push(st, -1, "%s: kel_xml2_cel_main_get_type_f() fails", KEL_LOC);
    // A failing fclose turns even a successfully read type into nullopt.
    if (std::fclose(fp) != 0) {
        kel_err_push(st, -1, "%s: %s; %s", KEL_LOC, path, kel_errno_text("fclose()").c_str());
        return std::nullopt;
    }
    return type;
}
