// The cost centres: "kostenstellen.xml" of a period (with the company's data
// key) and the template "Kostenstellen.xml" in the "etc" folder (plain).
// Schema, reader, writer and lookup.
// Not the cost-centre form.
#pragma once

#include "base/kel_datadir.h"
#include "base/kel_err.h"
#include "xml/kel_xml2_cel.h"
#include "xml/kel_xml2_el.h"

#include <memory>
#include <string>
#include <string_view>

inline constexpr const char *OV_KOSTENSTELLEN_FILE = KEL_DD_KOSTENSTELLEN;
inline constexpr const char *OV_KOSTENSTELLEN_TEMPLATE = KEL_DD_KST_TEMPLATE;

// One cost centre (element KOSTENSTELLE).
struct ov_xml_kostenstelle {
    kel_xml2_str KST;        // "%03d", 000 to 999; the key
    kel_xml2_str DESC;       // name
    kel_xml2_str I_DML_HINT; // change hint of the record diff (attribute)
};
extern const kel_xml2_el_desc ov_xml_kostenstelle_desc[];

// The cost-centre file.
struct ov_xml_kostenstellen {
    kel_xml2_list<ov_xml_kostenstelle> KOSTENSTELLE_LIST;
    kel_xml2_ptr<kel_xml2_cel_main> KEL_XML2_MAIN;
};
extern const kel_xml2_el_desc ov_xml_kostenstellen_desc[];

// Empty records, owned by the caller; the destructors free the fields and
// the record (NULL is ignored).
std::unique_ptr<ov_xml_kostenstellen> ov_xml_kostenstellen_new();
void ov_xml_kostenstellen_free(ov_xml_kostenstellen *rec);
std::unique_ptr<ov_xml_kostenstelle> ov_xml_kostenstelle_new();
void ov_xml_kostenstelle_free(ov_xml_kostenstelle *rec);

// Reads the cost centres at path with key (32 hexadecimal digits; NULL or
// empty: plain), in file order. NULL after pushing
// "%s: kel_xml2_parse() fails" on top of the reasons.
std::unique_ptr<ov_xml_kostenstellen> ov_xml_kostenstellen_read(const std::string &path, const char *key,
                                                                kel_el_estack *st);

// Writes rec to path, fully encrypted with key, plain without one. 0, or 1
// after pushing "%s: kel_xm2_wr() fails"; the old file stays on failure.
int ov_xml_kostenstellen_write(const ov_xml_kostenstellen *rec, const std::string &path, const char *key,
                               kel_el_estack *st);

// The last cost centre whose KST equals kst ignoring case (kel_strcasecmp),
// or NULL. Borrowed from rec.
ov_xml_kostenstelle *ov_xml_kostenstelle_find(const ov_xml_kostenstellen *rec, std::string_view kst);
