// The settings file "etc/config.xml": browser, viewer, transfer and proxy
// settings, note and update switches, and the optional modules per company.
// Stored plain (its proxy password too), so the file is created with mode
// 0600. Not the settings form: that lives with the main window.
#pragma once

#include "base/kel_atomic_file.h"
#include "base/kel_err.h"
#include "xml/kel_xml2_cel.h"
#include "xml/kel_xml2_el.h"

#include <memory>
#include <string>

// One optional module: ID is the module number as text (1 opening balance,
// 2 six-digit customer and supplier accounts, 3 tax-code change, 4 cost
// centres); FKNS lists the companies ("%06d" each) it is on for; absent or
// empty means every company.
struct ov_xml_modul {
    kel_xml2_str ID, FKNS;
};
extern const kel_xml2_el_desc ov_xml_modul_desc[];

// Switches hold "1" when on and are absent when off.
struct ov_xml_config {
    kel_xml2_str BROWSER, PDFVIEWER, TRANSART, USRV, USE_PROXY, PROXY_SERVER, PROXY_PORT, PROXY_USER,
        PROXY_PASSWORD, FONT_SIZE, NOTE_SHOW_DONE, NOTE_ONLY_CURRENT, NOTE_AUTO_START, AUTO_UPDATE;
    kel_xml2_list<ov_xml_modul> MODULE;
    kel_xml2_ptr<kel_xml2_cel_main> KEL_XML2_MAIN;
};
extern const kel_xml2_el_desc ov_xml_config_desc[];

// Empty records (every field absent), owned by the caller, and their
// destructors (NULL is ignored).
std::unique_ptr<ov_xml_config> ov_xml_config_new();
void ov_xml_config_free(ov_xml_config *rec);
std::unique_ptr<ov_xml_modul> ov_xml_modul_new();
void ov_xml_modul_free(ov_xml_modul *rec);

// Reads the plain settings file. A new record, or NULL after pushing the
// parser's messages and "%s: kel_xml2_parse() fails".
std::unique_ptr<ov_xml_config> ov_xml_config_read(const std::string &path, kel_el_estack *st);

// Writes the settings plain (mode 0600: the proxy password is in clear).
// 0, or 1 after pushing "%s: kel_xml2_wr() fails"; the old file stays.
int ov_xml_config_write(const ov_xml_config *rec, const std::string &path, kel_el_estack *st,
                        const kel_atomic_before_rename &before = nullptr);

// 1 when module number modul is on for company fkn: a MODUL item whose ID
// reads as that number has no FKNS, an empty one, or one that contains
// fkn as "%06d" anywhere (a plain substring test). 0 otherwise, also
// without settings (rec NULL) or modules.
int ov_config_modul_enabled(const ov_xml_config *rec, int modul, int fkn);
