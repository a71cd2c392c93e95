// Schema, reader and writer of the settings file and the module test.
// Not the settings form.
#include "datafiles/ov_config.h"

#include "datafiles/ov_record.h"
#include "base/kel_atomic_file.h"
#include "base/kel_format.h"
#include "base/kel_string.h"
#include "xml/kel_xml2_parse.h"
#include "xml/kel_xml2_wr.h"

#include <cstring>

// A MODUL item has only ID and FKNS, both optional texts with no flags.
const kel_xml2_el_desc ov_xml_modul_desc[] = {
    kel_xml2_d_el<&ov_xml_modul::ID>("ID"),
    kel_xml2_d_el<&ov_xml_modul::FKNS>("FKNS"),
    kel_xml2_d_end(),
};

// C(f) uses the member name as its element tag, as O does for bookings.
#define C(f) kel_xml2_d_el<&ov_xml_config::f>(#f)
// The MODULE list has no sort flag, so modules keep their file order.
const kel_xml2_el_desc ov_xml_config_desc[] = {
    C(BROWSER),
    C(PDFVIEWER),
    C(TRANSART),
    C(USRV),
    C(USE_PROXY),
    C(PROXY_SERVER),
    C(PROXY_PORT),
    C(PROXY_USER),
    C(PROXY_PASSWORD),
    C(FONT_SIZE),
    C(NOTE_SHOW_DONE),
    C(NOTE_ONLY_CURRENT),
    C(NOTE_AUTO_START),
    C(AUTO_UPDATE),
    kel_xml2_d_list<&ov_xml_config::MODULE>("MODULE:MODUL", ov_xml_modul_desc),
    kel_xml2_d_struct<&ov_xml_config::KEL_XML2_MAIN>("KEL_XML2_MAIN", kel_xml2_cel_main_desc),
    kel_xml2_d_end(),
};
#undef C

// Defines the new and free functions for the settings and for one module.
OV_XML_RECORD_NEW_FREE(ov_xml_config, ov_xml_config)
OV_XML_RECORD_NEW_FREE(ov_xml_modul, ov_xml_modul)

std::unique_ptr<ov_xml_config> ov_xml_config_read(const std::string &path, kel_el_estack *st)
{
    auto rec = ov_xml_config_new();
    if (kel_xml2_parse(path.c_str(), rec.get(), ov_xml_config_desc, 0, 0, st)) {
        kel_err_push(st, -1, "%s: kel_xml2_parse() fails", KEL_LOC);
        return nullptr;
    }
    return rec;
}

int ov_xml_config_write(const ov_xml_config *rec, const std::string &path, kel_el_estack *st,
                        const kel_atomic_before_rename &before)
{
    // The file is created with mode 0600. The before hook is handed to the atomic file before
    // anything is written.
    kel_atomic_file af(path, 0600);
    af.before_rename(before);
    // Open, write and commit run in this order. The || chain stops at the first step that fails,
    // and one message covers all three.
    if (af.open(st) || kel_xml2_wr_f(af.stream(), rec, ov_xml_config_desc, 0, 0, st) || af.commit(st)) {
        kel_err_push(st, -1, "%s: kel_xml2_wr() fails", KEL_LOC);
        return 1;
    }
    return 0;
}

int ov_config_modul_enabled(const ov_xml_config *rec, int modul, int fkn)
{
    if (!rec)
        return 0;
    // For example, fkn 12 gives want "000012".
    std::string want = kel_format("%06d", fkn);
    for (const auto &m : rec->MODULE) {
        // ID is read as an integer, so "0003" matches module 3. A matching item whose FKNS lacks
        // fkn does not end the search: a later item with the same ID may still switch the module
        // on.
        if (kel_atoll(m->ID ? m->ID->c_str() : nullptr) != modul)
            continue;
        if (!m->FKNS || m->FKNS->empty() || m->FKNS->find(want) != std::string::npos)
            return 1;
    }
    return 0;
}
