// DTD output for descriptor tables (kel_xml2_wr_dtd and the internal DTD of
// namespace mode). Not used by any data file.
#include "xml/kel_xml2_wr.h"
#include "xml/kel_xml2_wr_int.h"

int kel_xml2_wr_dtd_text(std::string &, const char *, const kel_xml2_el_desc *, bool, kel_el_estack *st)
{
    kel_err_push(st, -1, "%s: not yet", KEL_LOC);
    return 1;
}

int kel_xml2_wr_dtd(const char *, const char *, const kel_xml2_el_desc *, int, kel_el_estack *st)
{
    kel_err_push(st, -1, "%s: not yet", KEL_LOC);
    return 1;
}
