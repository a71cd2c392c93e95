// What the import assistant shows of a file before anything is imported:
// which of the eight formats it is in, and either a summary (kind, number of
// records, Soll and Haben totals) or, for a semicolon file and an MT940
// statement, the cells of the mapping table with the meanings a column may
// be given. Reads the file; writes nothing.
// Not the checks of the mapping or the bookings made from it
// (ov_import_csv.h).
#pragma once

#include "base/kel_err.h"
#include "import/core/ov_import_formats.h"
#include "import/core/ov_import_lines.h"
#include "import/core/ov_import_number.h"

#include <cstdint>
#include <string>
#include <vector>

// Summary figures; the Soll and Haben totals in cents, added up and read
// as base/kel_cents.h reads amounts.
struct ovImportSummary {
    std::string typeName; // shown after "Datentyp:"
    int count = 0;
    int64_t soll = 0;
    int64_t haben = 0;
    // Lines of a text format the import passes over (from 1, header lines
    // counted), or with byRecord the records of an XML file (from 1).
    std::vector<int> passedOver;
    // Those of the lines passed over whose fields cannot be read for sure.
    std::vector<int> unreadable;
    bool byRecord = false;
};

// "<table><tr><td>Datentyp:</td><td>NAME</td></tr><tr><td>Anzahl der
// Datensätze:</td><td>COUNT</td></tr><tr><td>Soll / Haben:</td><td>SOLL /
// HABEN</td></tr></table>" (without line breaks; amounts "%.2f"), every
// label cell ending in two no-break spaces so that no value touches its
// label. With lines passed over, a row "Nicht importiert:" names them
// ("Zeile 4", "Zeilen 4, 7", or "Datensatz 4", "Datensätze 4, 7"; after ten
// of them "und N weitere"), and a last row "Davon nicht sicher lesbar:" those
// of them that are unreadable.
std::string ov_import_summary_html(const ovImportSummary &s);
// The rows of ov_import_summary_html that name the lines passed over
// ("Nicht importiert:") in a table of their own, for the preview of a
// semicolon file, which has no summary; empty when none is.
std::string ov_import_passed_over_html(const ovImportSummary &s);
// The figures a DATEV or Erweiterter Buchungsbeleg summary shows: with
// counter-bookings every record counts twice and Soll and Haben both show
// the sum of the two totals.
ovImportSummary ov_import_summary_shown(const ovImportSummary &s, bool counterBookings);

// The most characters of a cell of the mapping table and of a booking text
// made from it; the rest of a longer field is dropped.
inline constexpr size_t OV_IMPORT_TEXT_MAX = 2013;

// One data row of the mapping table: its tick and one cell per column
// (storable UTF-8). A broken row (a quoted field that never closed, a line
// too long to hold, a semicolon record with another number of fields than
// its table, or whose quoted field took a record's worth of ';' on the
// lines it ran on to) fails its amount check, so nothing of it is booked.
struct ovImportRow {
    bool ticked = true;
    std::vector<std::string> cells;
    bool broken = false;
    // Why a broken row cannot be read, for the user: "Falsche Anzahl
    // Felder", "Anführungszeichen nicht geschlossen".
    std::string why{};
    // The lines of the file a semicolon file's row was read from (from 1,
    // lines before the header counted); 0 where no file gave the row.
    int line = 0;
    int lineCount = 1;
};

// The mapping table without its widgets. Table column c (from 1) is
// columns[c - 1] and rows[r].cells[c - 1]; data row r (from 1) is rows[r - 1].
struct ovImportTable {
    // The format whose table it is: its row of the format table says how
    // the cells read.
    ovImportType type = OV_IMPORT_CSV;
    std::vector<std::string> meanings; // entries of every meaning box, the empty entry first
    std::vector<std::string> columns;  // the meaning chosen for each column ("" for none)
    std::vector<ovImportRow> rows;
    // The decimal mark of a format that has its own (an MT940 amount's ',');
    // None where the file's "Betrag" cells decide it (ov_import_table_mark).
    ovImportMark mark = ovImportMark::None;
};

// The meanings of a semicolon file and of an MT940 statement, as their
// boxes show them (ov_import_format's meanings).
const std::vector<std::string> &ov_import_csv_meanings();
const std::vector<std::string> &ov_import_mt940_meanings();

// The type of the file at path, by the recognition of each row of the
// format table in the order of their ranks: old bookings XML (1 or 2 by its
// first record in date order), plain bookings XML (8), Buchungsbeleg (3),
// DATEV (6), Erweiterter Buchungsbeleg (7), a first line with at least four
// ';' (4), an MT940 statement (5, ov_import_mt940_recognised), and last a
// line with at least four ';' after lines before the header (4,
// ov_import_csv_header_line). The text tests pass over a UTF-8 byte-order
// mark. 0 when none fits. The XML readers' messages are taken off st again.
// -1 when the file cannot be opened; *openError (when given) then holds the
// system's text for "fopen()".
int ov_import_detect(const std::string &path, kel_el_estack *st, std::string *openError = nullptr);

// Whether a file is a semicolon file with lines before its table: the index
// (from 0) of the first line with at least four ';' among the first 30 (bank
// exports put account, period and balance lines before their header), -1
// when there is none.
int ov_import_csv_header_line(ovImportLines &lines);

// The current period, which a booking file's reader needs for its dates:
// a DATEV Belegdatum must be a real day of the year. Without one, a leap
// year, so that no day a year may have is refused. With it the chart's
// class digits of customers and suppliers, by which the earlier version's
// reader passes records over before it reads their dates.
struct ovImportPeriod {
    int year = 2000;
    int monthFrom = 1;
    int monthTo = 12;
    int kunde = 4;
    int lieferant = 6;
    // The tax-rate list a DATEV batch's BU keys are booked by (see
    // ov_import_datev_bookings; null: none held).
    const struct ov_xml_steuer *rates = nullptr;
};

// What the assistant shows for a recognised file.
struct ovImportPreview {
    int type = OV_IMPORT_NONE;
    bool hasSummary = false; // types 1, 2, 3, 8; types 6 and 7 with a counted line
    // For type 4 only passedOver is set: the lines of its broken rows.
    ovImportSummary summary;
    ovImportTable table; // types 4 and 5
    // Why the import would refuse the file for one of its lines, for the
    // user ("Zeile 2: Ungültiges Datum '31.02.2024'", "Zeile 2: mehr als 99
    // Felder"); set only with a failed preview.
    std::string refusal;
};

// Builds the preview of a file of the given type (1-8). The summaries of
// types 1, 2, 3, 6, 7 and 8 are made from what their importers read (the same
// reader, given the period), so they count and add up what the import
// books and name the lines or records it passes over. 0 on success. 1 on failure, with
// *failure (when given) the text that follows the caller's location:
// "kel_split() fails" for a line the type's split refuses (its reason
// pushed onto st and, for the user, in out.refusal), "<reader>() fails"
// when a file no longer reads or its reader refuses it (a date or an
// amount: out.refusal then says which line or record), or "<path>;
// <fopen() text>" when a text file no longer opens.
int ov_import_preview(const std::string &path, int type, ovImportPreview &out, kel_el_estack *st,
                      std::string *failure = nullptr, const ovImportPeriod &period = {});

// The preview of a semicolon file or MT940 statement from lines in memory
// (as ov_import_preview reads them from a file). A semicolon table has one
// row per record from the file's first line; the lines before its header
// (the first line among the first 30 with four ';' before its last field
// with text that names the columns of a row after it) are not ticked and
// count neither for its number of fields nor for its columns. Its cells
// hold the records' fields, storable and cut to OV_IMPORT_TEXT_MAX
// characters; a row of another number of fields is broken and says why. -1 for a record or
// ":86:" block the split refuses, with the reason pushed onto st and said
// for the user in *refusal (when given): "Zeile 2: mehr als 99 Felder".
int ov_import_table(ovImportLines &lines, int type, ovImportTable &out, kel_el_estack *st,
                    std::string *refusal = nullptr);
