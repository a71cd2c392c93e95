// The period pack: what the evaluation run hands to the data centre for one
// period, built from the period directory's files. The period state with the
// return address and the message, the company, accounts and cost centres as
// changes against the previous period (or the chart template in a company's
// first period), and every booking, the bookings of the partner journals
// turned to the data centre's view and linked in counter-booking pairs.
// Not the sending of the pack and not the run dialog; no widgets here (the
// caller shows the missing-account box).
#pragma once

#include "base/kel_err.h"
#include "datafiles/ov_buchungen.h"
#include "datafiles/ov_info.h"
#include "datafiles/ov_pack.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

// Results of ov_runPackWrite and ov_runPackBuild.
enum : int {
    OV_RUN_PACK_OK = 0,
    OV_RUN_PACK_FAILED = 1,     // reason pushed
    OV_RUN_PACK_NO_ACCOUNT = 2, // a partner-journal booking without KONTO or GKONTO; nothing pushed
};

// The missing-account text the caller shows in its error box.
inline constexpr const char OV_RUN_PACK_NO_ACCOUNT_TEXT[] =
    "Buchung ohne Konto oder Gegenkonto gefunden! Bitte überprüfen Sie Ihre Eingaben";

// What the pack is built from. bis is the last month: 0, or equal to von, for
// a one-month period.
struct ov_runPackInput {
    std::string datHome;
    int fkn = 0, jahr = 0, von = 0, bis = 0;
    std::string key;            // the company's data key; empty: plain files, plain pack
    const ov_xml_info *info = nullptr; // the period state as it stands in memory (may be NULL)
    std::string email;          // the return address
    std::optional<std::string> message; // the user's message; none or empty: no KEL_MSG
    std::string versandart;     // "E-Mail", "WebBrowser" or "Direktübertragung"
    std::string osName;         // OV_OS
    FILE *debug = stderr;       // where unlinked bookings of other journals are noted
};

// The pack's USERDATA: "%06d;%04d;%02d;%02d;%s", the last month 00 when it
// equals the first.
std::string ov_runPackUserdata(int fkn, int jahr, int von, int bis, const std::string &versandart);

// The previous period's directory name: among the company directory's
// entries named by exactly eight digits, the next lower name than the
// current period's "%04d%02d%02d" (last month 00 when it equals the first),
// provided the current period is listed. nullopt when there is none.
std::optional<std::string> ov_runPreviousPeriod(const std::string &datHome, int fkn, int jahr, int von, int bis);

// The four passes over the bookings: links counter-booking pairs of the
// partner journals in source (in place), copies every booking into pack in
// file order (partner journals with KONTO and GKONTO exchanged and SH
// reversed), hands the tax keys and cost centres to the partners and puts
// them into their final fields. OV_RUN_PACK_OK, or OV_RUN_PACK_NO_ACCOUNT
// when a partner-journal booking lacks KONTO or GKONTO (pack then partial).
// A booking of another journal that no booking names as its partner is
// noted on debug (when not NULL) as "DEBUG: %s %s %s\n".
int ov_runPackBookings(kel_xml2_list<ov_xml_buchung> &source, kel_xml2_list<ov_xml_buchung> &pack, FILE *debug);

// Builds the pack record (the files are only read). *rc receives one of the
// results above; the record is NULL unless OV_RUN_PACK_OK. Messages pushed:
// "%s: read %s fails" (file name, or the template's path),
// "%s: kel_xml_diff() fails", "%s: ov_xml_buchungen_read() fails".
std::unique_ptr<ov_xml_pack> ov_runPackBuild(const ov_runPackInput &in, int *rc, kel_el_estack *st);

// Builds the pack and writes it to outFile, encrypted with the key (plain
// without one) through the writer's temporary file. One of the results
// above; nothing is written unless OV_RUN_PACK_OK.
int ov_runPackWrite(const ov_runPackInput &in, const std::string &outFile, kel_el_estack *st);
