// The DATEV booking batch as this program writes it: the file name offered,
// the header, the title line and one line per posting (a counter-booking
// pair and the two halves of a discount posting are one line each), as
// bytes ready for the file.
// Not the dialogs, the clock or the writing of the file (the main window's
// export), nor the reading of such files (the importer).
#pragma once

#include "datafiles/ov_buchungen.h"

#include <string>
#include <string_view>

// What the header needs of the company and the period.
struct ovDatevExportHead {
    std::string stamp;   // local time of writing, "%Y%m%d%H%M%S"
    std::string name;    // the company's keyring name, UTF-8 ("" for none)
    std::string gj;      // the company's GJ: its first two characters are the fiscal year's first month
    int year = 0;        // the period's year
    int monthFrom = 0;   // the period's first month
    int monthTo = 0;     // its last month, 0 for a single month
};

// "%s/export_%06d_%04d_%02d-%02d.csv", or without "-%02d" for a single month.
std::string ov_datev_export_name(std::string_view datHome, int firma, int year, int monthFrom, int monthTo);

// The fiscal year's first day "%04d%02d01" for the header: month g from GJ
// (1 when GJ does not begin with a month 1-12), the period year, or the year
// before when the period's last month lies before g.
std::string ov_datev_fiscal_start(std::string_view gj, int year, int monthFrom, int monthTo);

// The last day of month (1-12) in year, Gregorian.
int ov_datev_last_day(int year, int month);

// A text as the contents of a quoted field, in ISO-8859-1: an inner '"'
// doubled, the rest as the data files store it (kel_utf8_to_storable: DEL,
// C1 controls and characters beyond ISO-8859-1 as '?'), C0 control
// characters as blanks. With letterMap the seven German letters take the
// bytes of the booking text's letter table (ö as 0x80). Without the
// surrounding quotes.
std::string ov_datev_quote_inner(std::string_view utf8, bool letterMap);

// The whole file: header, titles, one line per booking written, each ending
// CR LF. Bookings marked deleted are left out as if they were not there.
// lines (when given) is the number of booking lines. The bookings are not
// changed: the partners that are passed over are marked on the side.
std::string ov_datev_export_text(const ovDatevExportHead &head, const kel_xml2_list<ov_xml_buchung> &bookings,
                                 int *lines);
