// The mapping table of a semicolon file or an MT940 statement, checked and
// turned into bookings: the order of the checks behind "Importieren" and,
// for each ticked row, a booking with its counter-booking.
// Not the table's widgets (kelqOVImportAssistent) and not the writing of the
// bookings file (import/ov_import_writer.h).
#pragma once

#include "datafiles/ov_buchungen.h"
#include "import/core/ov_import_preview.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// The texts of the default Gegenkonto and Konto fields.
struct ovImportDefaults {
    std::string gkonto;
    std::string konto;
};

// The first check that failed and where it is shown.
struct ovImportCheckFailure {
    enum Where {
        Box,           // an error box
        Cell,          // an error box, then the cell becomes current
        GkontoField,   // the default Gegenkonto field's error
        KontoField,    // the default Konto field's error
    };
    Where where = Box;
    std::string message;
    int row = 0; // table row (from 1) and column (from 1) of a Cell failure
    int col = 0;
    // The line of the file the failing row begins on (the table row where
    // no file line is known): the box names it, "Zeile 7: ...".
    int line = 0;
};

// The decimal mark the amounts of a table are read with: the table's own
// (MT940), else the one that every "Betrag" cell of a ticked row proves by
// itself (ov_import_cell_mark); None when none proves one, or when they
// disagree (disagree set). A cell that reads two ways takes it where its
// separator is the other one; where it is the mark, only when the cells
// that prove the mark write three decimals after it (threeDecimals).
struct ovImportTableMark {
    ovImportMark mark = ovImportMark::None;
    bool disagree = false;
    bool amounts = false; // the table has a "Betrag" column
    bool threeDecimals = false;
};
ovImportTableMark ov_import_table_mark(const ovImportTable &t);
// The row of the preview's summary that says which mark the amounts are
// read with ("Dezimalzeichen:" "Komma", "Punkt", "uneinheitlich" or "nicht
// erkennbar") as a table of its own; empty for a table without a "Betrag"
// column or with a mark of its format.
std::string ov_import_table_mark_html(const ovImportTable &t);

// The lines of the file (the table rows where no line is known) whose row
// is not imported because its "Betrag" cell is not read exactly under the
// table's mark (ov_import_cell_two_ways), ticked or not.
std::vector<int> ov_import_table_unread_lines(const ovImportTable &t);

// What the summary of a mapping table says: the decimal mark
// (ov_import_table_mark_html), and in a row "Nicht importiert:" the lines
// of the broken rows the preview named (preview.passedOver) and those of
// ov_import_table_unread_lines; empty when there is neither.
std::string ov_import_table_summary_html(const ovImportTable &t, const ovImportSummary &preview);
// The longest text ov_import_table_summary_html may say, for the room a
// window keeps for it.
std::string ov_import_table_summary_longest_html();

// The checks of a mapping table, in order: a "Datum" column, a "Betrag"
// column, the default fields' values, every ticked row's cells column by
// column (a ticked broken row fails at its first checked cell with its
// why), then default fields that must not be empty. None when all pass.
std::optional<ovImportCheckFailure> ov_import_check_table(const ovImportTable &t, const ovImportDefaults &d);

// A booking and its counter-booking, without SEQ, BID and GID (the import
// writer gives them).
struct ovImportPair {
    std::unique_ptr<ov_xml_buchung> main;
    std::unique_ptr<ov_xml_buchung> counter;
    // Where the file holds it, as the user is told of it: "Zeile 7" (the
    // line it begins on, from 1), empty where no file gave it.
    std::string place{};
    // The mapping table's row it was made of (from 1); 0 for other files.
    int row = 0;
};

// The counter-booking of a booking as every importer begins it: KONTO and
// GKONTO exchanged, SH the other side ("H" for "S", else "S"), DATUM and
// BETRAG copied; everything else absent.
std::unique_ptr<ov_xml_buchung> ov_import_counter_booking(const ov_xml_buchung &main);

// The bookings of every ticked row that is not broken and whose date,
// amount and (with an "S/H" column) mark read (ov_import_datum,
// ov_import_cell_amount with the table's mark, ov_import_sh_mark), in row
// order; the
// joined text holds at most OV_IMPORT_TEXT_MAX characters. kunde and
// lieferant are the class digits of customer and supplier accounts; a pair
// whose account starts with one of them goes to "Kunden" or "Lieferanten",
// any other to the journals of its two accounts.
std::vector<ovImportPair> ov_import_csv_bookings(const ovImportTable &t, const ovImportDefaults &d, int kunde,
                                                 int lieferant);
