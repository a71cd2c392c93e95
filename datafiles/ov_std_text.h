// The standard booking texts of a period ("text.xml" in the period
// directory, fully encrypted with the company's data key) with reader and
// writer, and the in-memory record of the text suggestions built from them.
// Not the building of the suggestions (the main window does that) and not
// the standard-text form.
#pragma once

#include "base/kel_datadir.h"
#include "base/kel_err.h"
#include "xml/kel_xml2_cel.h"
#include "xml/kel_xml2_el.h"

#include <memory>
#include <string>

inline constexpr const char *OV_STD_TEXT_FILE = KEL_DD_TEXT;

// One standard text (element TEXT).
struct ov_xml_text {
    kel_xml2_str JID;        // journal: an account number, "Kunden", "Lieferanten", "Umbuchungen"
    kel_xml2_str TEXT;       // the text
    kel_xml2_str I_DML_HINT; // change hint (attribute)
};
extern const kel_xml2_el_desc ov_xml_text_desc[];

// The standard-text file.
struct ov_xml_std_text {
    kel_xml2_list<ov_xml_text> TEXT_LIST;
    kel_xml2_ptr<kel_xml2_cel_main> KEL_XML2_MAIN;
};
extern const kel_xml2_el_desc ov_xml_std_text_desc[];

// One text suggestion (element TEXT of the in-memory list).
struct ov_xml_tv_text {
    kel_xml2_str JID;  // journal
    kel_xml2_str TEXT; // the text
    kel_xml2_str CNT;  // usage count, decimal text
};
extern const kel_xml2_el_desc ov_xml_tv_text_desc[];

// The text suggestions; exists only in memory.
struct ov_xml_tv {
    kel_xml2_list<ov_xml_tv_text> TV_LIST;
    kel_xml2_ptr<kel_xml2_cel_main> KEL_XML2_MAIN;
};
extern const kel_xml2_el_desc ov_xml_tv_desc[];

// Empty records, owned by the caller; the destructors free the fields and
// the record (NULL is ignored).
std::unique_ptr<ov_xml_std_text> ov_xml_std_text_new();
void ov_xml_std_text_free(ov_xml_std_text *rec);
std::unique_ptr<ov_xml_text> ov_xml_text_new();
void ov_xml_text_free(ov_xml_text *rec);
std::unique_ptr<ov_xml_tv> ov_xml_tv_new();
void ov_xml_tv_free(ov_xml_tv *rec);
std::unique_ptr<ov_xml_tv_text> ov_xml_tv_text_new();
void ov_xml_tv_text_free(ov_xml_tv_text *rec);

// Reads the standard texts at path with key (32 hexadecimal digits; NULL
// or empty: plain). A LIST_SORT attribute of the document element other
// than "alnum" or "num" fails the read. The texts come back sorted by TEXT
// in collation order (kel_strcmp) across journals, whatever the file said.
// NULL after pushing "%s: kel_xml2_parse() fails" on top of the reasons.
std::unique_ptr<ov_xml_std_text> ov_xml_std_text_read(const std::string &path, const char *key, kel_el_estack *st);

// Writes rec to path, fully encrypted with key, plain without one. 0, or 1
// after pushing "%s: kel_xm2_wr() fails"; the old file stays on failure.
int ov_xml_std_text_write(const ov_xml_std_text *rec, const std::string &path, const char *key, kel_el_estack *st);
