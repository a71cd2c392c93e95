// Tax-rate file: table, reader, writer, and the date-correct rate lookup.
// Not the form that edits the rates.
#include "datafiles/ov_steuer.h"

#include "base/kel_string.h"
#include "base/kel_time.h"
#include "datafiles/ov_record.h"
#include "xml/kel_xml2_parse.h"
#include "xml/kel_xml2_wr.h"

#define S(f, fl) kel_xml2_d_el<&ov_xml_steuersatz::f>(#f, fl)
const kel_xml2_el_desc ov_xml_steuersatz_desc[] = {
    S(VALID_FROM, KEL_XML2_EL_FL_SORT_NUM_ALWAYS),
    S(KZ, KEL_XML2_EL_FL_SORT_NUM_ALWAYS),
    S(DESC, 0),
    S(PROZ, 0),
    kel_xml2_d_end(),
};
#undef S

const kel_xml2_el_desc ov_xml_steuer_desc[] = {
    kel_xml2_d_list<&ov_xml_steuer::STEUER_LIST>("STEUER_LIST:STEUERSATZ", ov_xml_steuersatz_desc,
                                                 KEL_XML2_EL_FL_LIST_SORT),
    kel_xml2_d_struct<&ov_xml_steuer::KEL_XML2_MAIN>("KEL_XML2_MAIN", kel_xml2_cel_main_desc),
    kel_xml2_d_end(),
};

OV_XML_RECORD_NEW_FREE(ov_xml_steuer, ov_xml_steuer)
OV_XML_RECORD_NEW_FREE(ov_xml_steuersatz, ov_xml_steuersatz)

std::unique_ptr<ov_xml_steuer> ov_xml_steuer_read(const std::string &path, kel_el_estack *st)
{
    auto rec = ov_xml_steuer_new();
    if (kel_xml2_parse(path.c_str(), rec.get(), ov_xml_steuer_desc, 0, 0, st)) {
        kel_err_push(st, -1, "%s: kel_xml2_parse() fails", KEL_LOC);
        return nullptr;
    }
    return rec;
}

int ov_xml_steuer_write(const ov_xml_steuer *rec, const std::string &path, kel_el_estack *st)
{
    if (kel_xml2_wr(path.c_str(), rec, ov_xml_steuer_desc, 0, st)) {
        kel_err_push(st, -1, "%s: kel_xm2_wr() fails", KEL_LOC);
        return 1;
    }
    return 0;
}

namespace {

// The day a "%d.%m.%Y" text names, as local midnight.
int read_date(std::string_view text, kel_time_t *out, kel_el_estack *st)
{
    std::string message;
    if (kel_str2time(text, "%d.%m.%Y", nullptr, &message, out)) {
        kel_err_push(st, -1, "%s: kel_str2time() fails: '%s'", KEL_LOC, message.c_str());
        return 1;
    }
    return 0;
}

} // namespace

const ov_xml_steuersatz *ov_xml_steuersatz_lookup(const ov_xml_steuer *rates, int kz, std::string_view date,
                                                  kel_el_estack *st)
{
    kel_time_t day = 0;
    if (read_date(date, &day, st))
        return nullptr;
    const ov_xml_steuersatz *best = nullptr;
    kel_time_t best_from = 0;
    size_t n = 0;
    for (const auto &rate : rates->STEUER_LIST) {
        ++n;
        // The file is edited by hand as well: a broken entry is reported,
        // never guessed around.
        if (!rate->KZ || !rate->VALID_FROM) {
            kel_err_push(st, -1, "%s: tax rate #%zu without %s", KEL_LOC, n, rate->KZ ? "VALID_FROM" : "KZ");
            return nullptr;
        }
        kel_time_t from = 0;
        if (read_date(*rate->VALID_FROM, &from, st))
            return nullptr;
        if (kel_atoll(*rate->KZ) != kz || from > day)
            continue;
        // The latest start wins, whatever the file order; ties go to the later entry.
        if (!best || from >= best_from) {
            best = rate.get();
            best_from = from;
        }
    }
    return best;
}
