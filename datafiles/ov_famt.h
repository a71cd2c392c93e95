// The list of tax offices ("famt.xml" in the data directory's "etc" folder,
// plain, read only) and the lookup of one office by its number.
// Not the tax-office chooser or details forms.
#pragma once

#include "base/kel_datadir.h"
#include "base/kel_err.h"
#include "xml/kel_xml2_cel.h"
#include "xml/kel_xml2_el.h"

#include <memory>
#include <string>

inline constexpr const char *OV_FAMT_FILE = KEL_DD_FAMT;

// One tax office (element F).
struct ov_xml_finanzamt {
    kel_xml2_str NR;   // number of the office; the key
    kel_xml2_str LAND; // federal state
    kel_xml2_ptr<kel_xml2_cel_adr> ADR;
    kel_xml2_ptr<kel_xml2_cel_bank> BANK;
};
extern const kel_xml2_el_desc ov_xml_finanzamt_desc[];

// The tax-office list.
struct ov_xml_famt {
    kel_xml2_str VERSION; // version of the list
    kel_xml2_list<ov_xml_finanzamt> F_LIST;
    kel_xml2_ptr<kel_xml2_cel_main> KEL_XML2_MAIN;
};
extern const kel_xml2_el_desc ov_xml_famt_desc[];

// Empty records, owned by the caller; the destructors free the fields and
// the record (NULL is ignored).
std::unique_ptr<ov_xml_famt> ov_xml_famt_new();
void ov_xml_famt_free(ov_xml_famt *rec);
std::unique_ptr<ov_xml_finanzamt> ov_xml_finanzamt_new();
void ov_xml_finanzamt_free(ov_xml_finanzamt *rec);

// Reads the plain tax-office list at path, in file order. NULL after
// pushing "%s: kel_xml2_parse() fails" on top of the parser's reasons.
std::unique_ptr<ov_xml_famt> ov_xml_famt_read(const std::string &path, kel_el_estack *st);

// The first office whose NR read as an integer equals nr (so 2345 finds
// "02345"), or NULL. Borrowed from famt.
ov_xml_finanzamt *ov_xml_finanzamt_find(const ov_xml_famt *famt, int nr);
