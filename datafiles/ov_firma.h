// The company file "firma.xml" of a period directory: the company's master
// data (number, chart of accounts, fiscal year, account prefixes, tax
// office, deductible input tax, address). With the company's data key the
// whole FIRMA element is one encrypted section. Not the company form.
#pragma once

#include "base/kel_atomic_file.h"
#include "base/kel_err.h"
#include "xml/kel_xml2_cel.h"
#include "xml/kel_xml2_el.h"

#include <memory>
#include <string>

// FKN ("%06d") is mandatory and the primary key; KPLAN names the chart
// ("Einzelfirmen", "Kapitalgesellschaften", "SKR03", "SKR04", "Eigenen");
// GJ the fiscal year as first and last month ("01-12" ... "12-11");
// VZ_KUNDE and VZ_LIEFERANT the leading digits of customer and supplier
// accounts; KEL_VST the deductible share of input tax in percent;
// I_DML_HINT the change hint of the record diff.
struct f_xml_firma {
    kel_xml2_str FKN, KPLAN, GJ, VZ_KUNDE, VZ_LIEFERANT;
    kel_xml2_ptr<kel_xml2_cel_adr> ADR;
    kel_xml2_str FA_NR, FA_STNR, KEL_VST, I_DML_HINT;
};
extern const kel_xml2_el_desc f_xml_firma_desc[];

struct ov_xml_firma {
    kel_xml2_ptr<f_xml_firma> FIRMA;
    kel_xml2_ptr<kel_xml2_cel_main> KEL_XML2_MAIN;
};
extern const kel_xml2_el_desc ov_xml_firma_desc[];

std::unique_ptr<ov_xml_firma> ov_xml_firma_new();
void ov_xml_firma_free(ov_xml_firma *rec);
std::unique_ptr<f_xml_firma> f_xml_firma_new();
void f_xml_firma_free(f_xml_firma *rec);

// Reads the company file with the data key (32 hexadecimal digits; NULL or
// empty: none; a file written without key reads with one too). A new
// record, or NULL after pushing messages (a wrong key: code 78; a FIRMA
// without FKN: the missing-mandatory message) topped by
// "%s: kel_xml2_parse_crypt() fails".
std::unique_ptr<ov_xml_firma> ov_xml_firma_read(const std::string &path, const char *key, kel_el_estack *st);

// Writes the company file: with a key its content as one encrypted section
// (mode 0600), without one plain. 0, or 1 after pushing
// "%s: kel_xml2_wr_crypt() fails"; the old file stays as it was.
int ov_xml_firma_write(const ov_xml_firma *rec, const std::string &path, const char *key, kel_el_estack *st,
                       const kel_atomic_before_rename &before = nullptr);
