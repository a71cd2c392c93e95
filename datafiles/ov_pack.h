// The period package (".ov2"): the period state, company, accounts, cost
// centres and bookings of one period in one document, fully encrypted with
// the company's data key; the run writes it for the data centre and the
// import of data-centre packages reads it back.
// Not the building of a package from a period (the run does that) and not
// its transfer.
#pragma once

#include "base/kel_err.h"
#include "datafiles/ov_buchungen.h"
#include "datafiles/ov_firma.h"
#include "datafiles/ov_info.h"
#include "datafiles/ov_konten.h"
#include "datafiles/ov_kostenstellen.h"
#include "xml/kel_xml2_cel.h"
#include "xml/kel_xml2_el.h"

#include <memory>
#include <string>
#include <string_view>

// The package. The company, account and cost-centre records may be change
// records of the record diff (hint in I_DML_HINT). The container's USERDATA
// is "%06d;%04d;%02d;%02d;%s": company, year, first and last month (0 for a
// one-month period), way of sending.
struct ov_xml_pack {
    kel_xml2_str OV_VERSION; // program version that wrote the package
    kel_xml2_str OV_OS;      // operating system
    kel_xml2_ptr<ov_xml_info> INFO;
    kel_xml2_ptr<f_xml_firma> FIRMA;
    kel_xml2_list<ov_xml_konto> KONTEN_LIST;
    kel_xml2_list<ov_xml_kostenstelle> KOSTENSTELLEN_LIST;
    kel_xml2_list<ov_xml_buchung> BUCHUNGEN_LIST;
    kel_xml2_ptr<kel_xml2_cel_main> KEL_XML2_MAIN;
};
extern const kel_xml2_el_desc ov_xml_pack_desc[];

// An empty package, owned by the caller; the destructor frees the fields
// and the record (NULL is ignored).
std::unique_ptr<ov_xml_pack> ov_xml_pack_new();
void ov_xml_pack_free(ov_xml_pack *rec);

// Writes rec to path, its whole content one encrypted section with key (32
// hexadecimal digits), plain with key NULL or empty. 0, or 1 after pushing
// "%s: kel_xml2_wr_crypt() fails"; the old file stays on failure.
int ov_xml_pack_write(const ov_xml_pack *rec, const std::string &path, const char *key, kel_el_estack *st);

// Writes rec to path as plain XML. 0, or 1 after pushing
// "%s: kel_xml2_wr() fails".
int ov_xml_pack_write_open(const ov_xml_pack *rec, const std::string &path, kel_el_estack *st);

// Reads the package at path with key (NULL or empty: plain), lists in file
// order. NULL after pushing "%s: kel_xml2_parse() fails" on top of the
// reasons (code 78 among them for another company's key).
std::unique_ptr<ov_xml_pack> ov_xml_pack_read(const std::string &path, const char *key, kel_el_estack *st);

// ov_xml_pack_read of a package held in memory, the bytes as its file holds
// them; name is how the messages call it.
std::unique_ptr<ov_xml_pack> ov_xml_pack_read_bytes(std::string_view bytes, const char *name, const char *key,
                                                    kel_el_estack *st);

// Reads a plain package at path. NULL after pushing
// "%s: kel_xml2_parse() fails".
std::unique_ptr<ov_xml_pack> ov_xml_pack_read_open(const std::string &path, kel_el_estack *st);
