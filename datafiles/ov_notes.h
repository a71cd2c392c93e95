// The notes ("notes.xml" in the data directory's "etc" folder, plain):
// schema, reader and writer. Notes keep their order.
// Not the notes window.
#pragma once

#include "base/kel_atomic_file.h"
#include "base/kel_datadir.h"
#include "base/kel_err.h"
#include "xml/kel_xml2_cel.h"
#include "xml/kel_xml2_el.h"

#include <memory>
#include <string>

inline constexpr const char *OV_NOTES_FILE = KEL_DD_NOTES;

// One note (element NOTE).
struct ov_xml_note {
    kel_xml2_str FKN;  // company number
    kel_xml2_str BJ;   // year of the period
    kel_xml2_str BM;   // month of the period
    kel_xml2_str TEXT; // the note
    kel_xml2_str DONE; // marks a note as done
};
extern const kel_xml2_el_desc ov_xml_note_desc[];

// The notes file.
struct ov_xml_notes {
    kel_xml2_list<ov_xml_note> NOTE_LIST;
    kel_xml2_ptr<kel_xml2_cel_main> KEL_XML2_MAIN;
};
extern const kel_xml2_el_desc ov_xml_notes_desc[];

// Empty records, owned by the caller; the destructors free the fields and
// the record (NULL is ignored).
std::unique_ptr<ov_xml_notes> ov_xml_notes_new();
void ov_xml_notes_free(ov_xml_notes *rec);
std::unique_ptr<ov_xml_note> ov_xml_note_new();
void ov_xml_note_free(ov_xml_note *rec);

// Reads the plain notes file at path, in file order. NULL after pushing
// "%s: kel_xml2_parse() fails" on top of the parser's reasons.
std::unique_ptr<ov_xml_notes> ov_xml_notes_read(const std::string &path, kel_el_estack *st);

// Writes rec as a plain file (old file kept on failure). 0, or 1 after
// pushing "%s: kel_xm2_wr() fails".
int ov_xml_notes_write(const ov_xml_notes *rec, const std::string &path, kel_el_estack *st,
                       const kel_atomic_before_rename &before = nullptr);
