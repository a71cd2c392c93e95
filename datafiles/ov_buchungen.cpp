// Bookings file: tables, reader, writer and the lookups of totals and entry
// settings. Not the journal's logic.
#include "datafiles/ov_buchungen.h"

#include "base/kel_collate.h"
#include "base/kel_slab.h"
#include "base/kel_string.h"
#include "datafiles/ov_buchungen_facts.h"
#include "datafiles/ov_record.h"
#include "xml/kel_xml2_file.h"
#include "xml/kel_xml2_wr.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>

#define B(f, fl) kel_xml2_d_el<&ov_xml_buchung::f>(#f, fl)
const kel_xml2_el_desc ov_xml_buchung_desc[] = {
    B(JID, KEL_XML2_EL_FL_SORT_NUM_ALWAYS),
    B(SEQ, 0),
    B(BID, 0),
    B(GID, 0),
    B(SID, 0),
    B(DATUM, 0),
    B(GKONTO, 0),
    B(GKONTO_NZ, 0),
    B(STAT1, 0),
    B(SH, 0),
    B(BETRAG, 0),
    B(KONTO, 0),
    B(KONTO_NZ, 0),
    B(STKZ, 0),
    B(STKZ2, 0),
    B(STAT2, 0),
    B(BELEG, 0),
    B(TEXT, 0),
    B(SK_BETRAG, 0),
    B(SK_STKZ, 0),
    B(IMP, 0),
    B(PRF, 0),
    B(DEL, 0),
    kel_xml2_d_end(),
};
#undef B

const kel_xml2_el_desc ov_xml_summe_desc[] = {
    kel_xml2_d_el<&ov_xml_summe::KONTO>("KONTO"),
    kel_xml2_d_el<&ov_xml_summe::SOLL>("SOLL"),
    kel_xml2_d_el<&ov_xml_summe::HABEN>("HABEN"),
    kel_xml2_d_end(),
};

const kel_xml2_el_desc ov_xml_einstellung_desc[] = {
    kel_xml2_d_el<&ov_xml_einstellung::EID>("EID"),
    kel_xml2_d_el<&ov_xml_einstellung::EVL>("EVL"),
    kel_xml2_d_end(),
};

const kel_xml2_el_desc ov_xml_buchungen_desc[] = {
    kel_xml2_d_list<&ov_xml_buchungen::BUCHUNGEN_LIST>("BUCHUNGEN_LIST:BUCHUNG", ov_xml_buchung_desc,
                                                       KEL_XML2_EL_FL_LIST_SORT),
    kel_xml2_d_list<&ov_xml_buchungen::SUMMEN_LIST>("SUMMEN_LIST:SUMME", ov_xml_summe_desc, KEL_XML2_EL_FL_LIST_SORT),
    kel_xml2_d_list<&ov_xml_buchungen::EINSTELLUNGEN_LIST>("EINSTELLUNGEN_LIST:EINSTELLUNGEN", ov_xml_einstellung_desc,
                                                           KEL_XML2_EL_FL_LIST_SORT),
    kel_xml2_d_el<&ov_xml_buchungen::JID>("JID"),
    kel_xml2_d_el<&ov_xml_buchungen::SOLL_TOTAL>("SOLL_TOTAL"),
    kel_xml2_d_el<&ov_xml_buchungen::HABEN_TOTAL>("HABEN_TOTAL"),
    kel_xml2_d_struct<&ov_xml_buchungen::KEL_XML2_MAIN>("KEL_XML2_MAIN", kel_xml2_cel_main_desc),
    kel_xml2_d_end(),
};

const kel_xml2_el_desc ov_xml_einstellungen_desc[] = {
    kel_xml2_d_list<&ov_xml_buchungen::EINSTELLUNGEN_LIST>("EINSTELLUNGEN_LIST:EINSTELLUNGEN", ov_xml_einstellung_desc,
                                                           KEL_XML2_EL_FL_LIST_SORT),
    kel_xml2_d_end(),
};

// Bookings come from a slab: a large period holds a hundred thousand.
void *ov_xml_buchung::operator new(size_t size)
{
    return kel_slab_new<ov_xml_buchung>(size);
}

void ov_xml_buchung::operator delete(void *rec, size_t size)
{
    kel_slab_delete<ov_xml_buchung>(rec, size);
}

OV_XML_RECORD_NEW_FREE(ov_xml_buchungen, ov_xml_buchungen)
OV_XML_RECORD_NEW_FREE(ov_xml_einstellungen, ov_xml_buchungen)
OV_XML_RECORD_NEW_FREE(ov_xml_buchung, ov_xml_buchung)
OV_XML_RECORD_NEW_FREE(ov_xml_summe, ov_xml_summe)
OV_XML_RECORD_NEW_FREE(ov_xml_einstellung, ov_xml_einstellung)

namespace {

// About the slab blocks the records of a bookings file of that size take.
// A booking takes some 450 to 500 bytes of the file (enciphered, in
// Base64): counted at 512, most files need a few blocks more, and what a
// file of longer bookings leaves over goes back after the read. At most 1
// GiB (over a million bookings): a huge file that is no period, whatever
// it turns out to be, does not have the memory taken for it before its
// parse has even begun.
size_t bookingBlocksFor(const std::string &path)
{
    constexpr size_t most = 512;
    struct stat sb;
    if (::stat(path.c_str(), &sb) != 0 || sb.st_size <= 0)
        return 0;
    return std::min(most, static_cast<size_t>(sb.st_size) / 512 / (kel_slab::BLOCK / sizeof(ov_xml_buchung)));
}

} // namespace

std::unique_ptr<ov_xml_buchungen> ov_xml_buchungen_read(const std::string &path, const char *key, kel_el_estack *st)
{
    const std::optional<std::string> id = ov_buchungen_file_id(path);
    // The reader deciphers the whole file before it parses the bookings,
    // and meanwhile the other core has nothing to do: there the memory of
    // the records is made ready (a period may hold hundreds of megabytes
    // of them).
    std::optional<kel_slab_ahead> ahead;
    if (kel_slab_used && key && *key)
        ahead.emplace(kel_slab_of<ov_xml_buchung>(), bookingBlocksFor(path));
    auto rec = kel_xml2_read_file<ov_xml_buchungen>(path.c_str(), key, ov_xml_buchungen_desc, 0, st);
    ahead.reset();
    if (!rec) {
        kel_err_push(st, -1, "%s: kel_xml2_parse_crypt() fails", KEL_LOC);
        return nullptr;
    }
    // Noted only when the file did not change while it was read.
    if (id && ov_buchungen_file_id(path) == id)
        ov_buchungen_facts_note(*id, ov_buchungen_facts_of(*rec));
    return rec;
}

int ov_xml_buchungen_write(const ov_xml_buchungen *rec, const std::string &path, const char *key, kel_el_estack *st)
{
    if (kel_xml2_write_file(*rec, path.c_str(), key, ov_xml_buchungen_desc, KEL_XML2_WR_FL_KEPT, st)) {
        kel_err_push(st, -1, "%s: kel_xm2_wr_crypt() fails", KEL_LOC);
        return 1;
    }
    if (const std::optional<std::string> id = ov_buchungen_file_id(path))
        ov_buchungen_facts_note(*id, ov_buchungen_facts_of(*rec));
    return 0;
}

ov_xml_summe *ov_xml_summe_find(const kel_xml2_list<ov_xml_summe> &list, std::string_view konto)
{
    for (const auto &s : list)
        if (s->KONTO && kel_strcmp(*s->KONTO, konto) == 0)
            return s.get();
    return nullptr;
}

ov_xml_einstellung *ov_xml_einstellung_find(const kel_xml2_list<ov_xml_einstellung> &list, int eid)
{
    for (const auto &e : list)
        if (kel_atoll(e->EID ? std::string_view(*e->EID) : std::string_view()) == eid)
            return e.get();
    return list.empty() ? nullptr : list.back().get();
}
