// The period state "info.xml" of a period directory: creation and
// completion times, the final and import marks, the return address, a
// message and the period's history. With the company's data key its content
// stays readable text; only the key check CRYPTINFO is added, so the file
// opens only with that key. Not the run or the reopening that change it.
#pragma once

#include "base/kel_atomic_file.h"
#include "base/kel_err.h"
#include "xml/kel_xml2_cel.h"
#include "xml/kel_xml2_el.h"

#include <memory>
#include <string>

// One history entry: ACTION "create", "complete" or "reopen", TIMESTAMP
// "%d.%m.%Y %H:%M:%S".
struct ov_xml_info_log {
    kel_xml2_str ACTION, TIMESTAMP;
};
extern const kel_xml2_el_desc ov_xml_info_log_desc[];

// CREATE and COMPLETE are times "%d.%m.%Y %H:%M:%S"; IS_FINAL is "1" while
// the period is final (read-only in every editor).
struct ov_xml_info {
    kel_xml2_str FKN, ZR_JAHR, ZR_VON, ZR_BIS, COMPLETE, CREATE, OV_IMPORT, IS_FINAL, FL_RETURN_MAIL, RETURN_MAIL,
        KEL_MSG;
    kel_xml2_list<ov_xml_info_log> LOG_LIST;
    kel_xml2_ptr<kel_xml2_cel_main> KEL_XML2_MAIN;
};
extern const kel_xml2_el_desc ov_xml_info_desc[];

std::unique_ptr<ov_xml_info> ov_xml_info_new();
void ov_xml_info_free(ov_xml_info *rec);
std::unique_ptr<ov_xml_info_log> ov_xml_info_log_new();
void ov_xml_info_log_free(ov_xml_info_log *rec);

// Reads the period state with the data key (32 hexadecimal digits; NULL or
// empty: none). A file with CRYPTINFO needs the key: without one the read
// fails ("%s: file contains CRYPTINFO attr but no crypt_stream handle
// passed"), a wrong one pushes code 78. A new record, or NULL after pushing
// messages topped by "%s: kel_xml2_parse_crypt() fails".
std::unique_ptr<ov_xml_info> ov_xml_info_read(const std::string &path, const char *key, kel_el_estack *st);

// Writes the period state: with a key plain content plus CRYPTINFO (mode
// 0600), without one plain. 0, or 1 after pushing
// "%s: kel_xml2_wr_crypt() fails"; the old file stays as it was.
int ov_xml_info_write(const ov_xml_info *rec, const std::string &path, const char *key, kel_el_estack *st,
                      const kel_atomic_before_rename &before = nullptr);
