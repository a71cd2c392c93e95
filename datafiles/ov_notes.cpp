// Notes file: tables, reader and writer. Not the notes window.
#include "datafiles/ov_notes.h"

#include "datafiles/ov_record.h"
#include "xml/kel_xml2_parse.h"
#include "xml/kel_xml2_wr.h"

// No field is mandatory or part of a key, so a note may lack any of them and readers must check
// each field before use.
const kel_xml2_el_desc ov_xml_note_desc[] = {
    kel_xml2_d_el<&ov_xml_note::FKN>("FKN"),   kel_xml2_d_el<&ov_xml_note::BJ>("BJ"),
    kel_xml2_d_el<&ov_xml_note::BM>("BM"),     kel_xml2_d_el<&ov_xml_note::TEXT>("TEXT"),
    kel_xml2_d_el<&ov_xml_note::DONE>("DONE"), kel_xml2_d_end(),
};

const kel_xml2_el_desc ov_xml_notes_desc[] = {
    kel_xml2_d_list<&ov_xml_notes::NOTE_LIST>("NOTE_LIST:NOTE", ov_xml_note_desc, KEL_XML2_EL_FL_LIST_SORT),
    kel_xml2_d_struct<&ov_xml_notes::KEL_XML2_MAIN>("KEL_XML2_MAIN", kel_xml2_cel_main_desc),
    kel_xml2_d_end(),
};

OV_XML_RECORD_NEW_FREE(ov_xml_notes, ov_xml_notes)
OV_XML_RECORD_NEW_FREE(ov_xml_note, ov_xml_note)

std::unique_ptr<ov_xml_notes> ov_xml_notes_read(const std::string &path, kel_el_estack *st)
{
    // The record is created first because kel_xml2_parse fills one the caller provides. If parsing
    // fails, the half-filled record is freed when rec leaves scope.
    auto rec = ov_xml_notes_new();
    if (kel_xml2_parse(path.c_str(), rec.get(), ov_xml_notes_desc, 0, 0, st)) {
        kel_err_push(st, -1, "%s: kel_xml2_parse() fails", KEL_LOC);
        return nullptr;
    }
    return rec;
}

int ov_xml_notes_write(const ov_xml_notes *rec, const std::string &path, kel_el_estack *st,
                       const kel_atomic_before_rename &before)
{
    // The before callback is passed on unchanged to kel_xml2_wr; no key is given, so notes are
    // always written plain.
    if (kel_xml2_wr(path.c_str(), rec, ov_xml_notes_desc, 0, st, before)) {
        kel_err_push(st, -1, "%s: kel_xm2_wr() fails", KEL_LOC);
        return 1;
    }
    return 0;
}
