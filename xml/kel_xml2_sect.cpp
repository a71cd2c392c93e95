// placeholder until the cipher streams land
#include "xml/kel_xml2_sect.h"
struct kel_xml2_sect_writer::impl {};
struct kel_xml2_sect_reader::impl {};
kel_xml2_sect_writer::kel_xml2_sect_writer() = default;
kel_xml2_sect_writer::~kel_xml2_sect_writer() = default;
int kel_xml2_sect_writer::begin(kel_crypt_stream *, const char *, std::string &, kel_el_estack *st) { kel_err_push(st, -1, "%s: no crypto yet", KEL_LOC); return 1; }
int kel_xml2_sect_writer::section_begin(std::string_view, std::string &, kel_el_estack *) { return 1; }
int kel_xml2_sect_writer::section_put(std::string_view, std::string &, kel_el_estack *) { return 1; }
int kel_xml2_sect_writer::section_end(std::string &, kel_el_estack *) { return 1; }
int kel_xml2_sect_writer::mac_begin(kel_crypt_stream *, kel_el_estack *) { return 1; }
bool kel_xml2_sect_writer::mac_active() const { return false; }
int kel_xml2_sect_writer::mac_update(std::string_view, std::string_view, kel_el_estack *) { return 1; }
int kel_xml2_sect_writer::mac_element(std::string &, kel_el_estack *) { return 1; }
kel_xml2_sect_reader::kel_xml2_sect_reader() = default;
kel_xml2_sect_reader::~kel_xml2_sect_reader() = default;
int kel_xml2_sect_reader::cryptinfo(kel_crypt_stream *, const std::string &, int, kel_el_estack *st) { kel_err_push(st, -1, "%s: no crypto yet", KEL_LOC); return 1; }
bool kel_xml2_sect_reader::has_content_stream() const { return false; }
int kel_xml2_sect_reader::section_iv(const std::optional<std::string> &, const char *, kel_el_estack *) { return 1; }
int kel_xml2_sect_reader::section_begin(kel_el_estack *) { return 1; }
int kel_xml2_sect_reader::section_put(std::string_view, std::string &, kel_el_estack *) { return 1; }
int kel_xml2_sect_reader::section_end(std::string &, kel_el_estack *) { return 1; }
int kel_xml2_sect_reader::mac_begin(kel_crypt_stream *, kel_el_estack *) { return 1; }
bool kel_xml2_sect_reader::mac_active() const { return false; }
int kel_xml2_sect_reader::mac_update(std::string_view, std::string_view, kel_el_estack *) { return 1; }
void kel_xml2_sect_reader::mac_set_iv(std::string) {}
void kel_xml2_sect_reader::mac_set_text(std::string) {}
int kel_xml2_sect_reader::mac_verify(bool, kel_el_estack *) { return 1; }
