// The tax rates ("steuer.xml" in the data directory's "etc" folder, plain,
// one file for all companies): schema, reader, writer and the lookup of the
// rate that applies to a booking date.
// Not the tax-rate form, and not the tax data of single accounts (UST of
// the chart of accounts).
#pragma once

#include "base/kel_datadir.h"
#include "base/kel_err.h"
#include "xml/kel_xml2_cel.h"
#include "xml/kel_xml2_el.h"

#include <memory>
#include <string>
#include <string_view>

inline constexpr const char *OV_STEUER_FILE = KEL_DD_STEUER;

// One rate (element STEUERSATZ).
struct ov_xml_steuersatz {
    kel_xml2_str VALID_FROM; // first day the rate applies, "%d.%m.%Y"
    kel_xml2_str KZ;         // tax code, 1 to 9
    kel_xml2_str DESC;       // description
    kel_xml2_str PROZ;       // percentage, "%.2f"
};
extern const kel_xml2_el_desc ov_xml_steuersatz_desc[];

// The tax-rate file.
struct ov_xml_steuer {
    kel_xml2_list<ov_xml_steuersatz> STEUER_LIST;
    kel_xml2_ptr<kel_xml2_cel_main> KEL_XML2_MAIN;
};
extern const kel_xml2_el_desc ov_xml_steuer_desc[];

// Empty records, owned by the caller; the destructors free the fields and
// the record (NULL is ignored).
std::unique_ptr<ov_xml_steuer> ov_xml_steuer_new();
void ov_xml_steuer_free(ov_xml_steuer *rec);
std::unique_ptr<ov_xml_steuersatz> ov_xml_steuersatz_new();
void ov_xml_steuersatz_free(ov_xml_steuersatz *rec);

// Reads the plain tax-rate file at path; the list stays in file order.
// NULL after pushing "%s: kel_xml2_parse() fails" on top of the parser's
// reasons.
std::unique_ptr<ov_xml_steuer> ov_xml_steuer_read(const std::string &path, kel_el_estack *st);

// Writes rec as a plain file (old file kept on failure). 0, or 1 after
// pushing "%s: kel_xm2_wr() fails".
int ov_xml_steuer_write(const ov_xml_steuer *rec, const std::string &path, kel_el_estack *st);

// The rate of tax code kz that applies on the booking date (day.month.year
// as "%d.%m.%Y" reads it): among the entries with that KZ whose VALID_FROM
// is not after the date, the one with the latest VALID_FROM; of several
// with the same VALID_FROM the last in file order. NULL when none applies
// (nothing pushed). NULL with a message pushed when the date or an entry's
// VALID_FROM cannot be read ("%s: kel_str2time() fails: '%s'"), or when an
// entry has no KZ or no VALID_FROM ("%s: tax rate #%zu without %s"). The
// result is borrowed from rates.
const ov_xml_steuersatz *ov_xml_steuersatz_lookup(const ov_xml_steuer *rates, int kz, std::string_view date,
                                                  kel_el_estack *st);
