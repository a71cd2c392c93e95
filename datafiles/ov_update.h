// The update index (".index.xml", downloaded into the data directory's
// "tmp" folder, plain, read only): schema and reader.
// Not the program update that acts on it.
#pragma once

#include "base/kel_err.h"
#include "xml/kel_xml2_el.h"

#include <memory>
#include <string>

// One listed file (element FILE_LIST_EL).
struct ov_xml_update_file {
    kel_xml2_str FNAME;  // path below the update directory, "/" separated
    kel_xml2_str SIZE;   // decimal byte count
    kel_xml2_str MD5;    // 32 lower-case hexadecimal digits
    kel_xml2_str FL_DEL; // present: the file is to be removed
    kel_xml2_str FL_EXE; // executable flag
    // Working fields of the program update, not bound to the file.
    kel_xml2_str mark;       // "1" when the entry needs work
    kel_xml2_str local_path; // where the file lives here
};
extern const kel_xml2_el_desc ov_xml_update_file_desc[];

// The update index. The document element's attributes are not kept.
struct ov_xml_update {
    kel_xml2_str VERSION; // version of the index
    kel_xml2_list<ov_xml_update_file> FILE_LIST;
};
extern const kel_xml2_el_desc ov_xml_update_desc[];

// Empty records, owned by the caller; the destructors free the fields and
// the record (NULL is ignored).
std::unique_ptr<ov_xml_update> ov_xml_update_new();
void ov_xml_update_free(ov_xml_update *rec);
std::unique_ptr<ov_xml_update_file> ov_xml_update_file_new();
void ov_xml_update_file_free(ov_xml_update_file *rec);

// Reads the plain index at path, in file order. NULL after pushing
// "%s: kel_xml2_parse_crypt() fails" on top of the parser's reasons.
std::unique_ptr<ov_xml_update> ov_xml_update_read(const std::string &path, kel_el_estack *st);
