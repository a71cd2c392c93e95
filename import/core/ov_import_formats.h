// The import formats in one table: for each file type what the assistant
// and its readers do with it, one row each: its label, how the file is
// recognised and in which order, which reader makes its bookings and what
// the preview shows, how its lines split, where its amounts stand (and so
// how they read), how its dates read, which decimal mark its amounts have,
// how a line says its side, and the meanings a column of its mapping table
// may have. Recognition, preview, split, readers, the cell rules and the
// assistant's dispatch take their rules from here, so that two formats
// read one text alike unless the table says they do not.
// Not the readers themselves: this file depends on no reader.
#pragma once

#include "import/core/ov_import_number.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The file types (ImportFileType).
enum ovImportType : int {
    OV_IMPORT_NONE = 0,
    OV_IMPORT_FAKTURA = 1, // old bookings XML of the invoicing program
    OV_IMPORT_OV_OLD = 2,  // old bookings XML of the program's earlier version
    OV_IMPORT_BB = 3,      // Buchungsbeleg
    OV_IMPORT_CSV = 4,     // any other semicolon file
    OV_IMPORT_MT940 = 5,   // MT940 bank statement
    OV_IMPORT_DATEV = 6,   // DATEV booking batch
    OV_IMPORT_EBB = 7,     // Erweiterter Buchungsbeleg
    OV_IMPORT_OV2 = 8,     // plain bookings XML of this program
};

// What a column of the mapping table means.
enum class ovImportMeaning { None, Datum, Konto, Betrag, SH, GKonto, SteuerKz, Kst, Beleg, Text };
// The text of a meaning as its box shows it: "", "Datum", "Konto",
// "Betrag", "S/H", "GKonto", "Steuer-KZ", "KST", "Beleg", "Text".
const char *ov_import_meaning_text(ovImportMeaning meaning);
// The meaning a box's text names; None for any other text.
ovImportMeaning ov_import_meaning_of(std::string_view text);

// How a file of the format is recognised (ov_import_detect).
enum class ovImportRecognise {
    None,
    OldXml,     // the older bookings XML reads; its first record says which of the two
    OwnXml,     // a plain bookings XML of this program reads without a key
    FirstLine,  // the first line, without its line end, is firstLine
    BeginsWith, // the first line begins with firstLine or with firstLineOr
    Separators, // the first line holds at least `separators` ';'
    Statement,  // an MT940 statement (ov_import_mt940_recognised)
};

// Which reader makes a format's bookings, and its preview's figures.
enum class ovImportReader {
    None,
    Faktura, // the invoicing program's records
    DizoOld, // the earlier version's records
    Bb,      // Buchungsbeleg lines
    Table,   // the mapping table's ticked rows
    Datev,   // a DATEV batch's booking lines
    Ebb,     // Erweiterter Buchungsbeleg lines
    Ov2,     // this program's bookings
};

// What the assistant shows of a recognised file.
enum class ovImportShown {
    None,
    Summary,             // kind, records, Soll and Haben
    SummaryWithCounters, // the same, following "Gegenbuchungen generieren"
    Table,               // the mapping table and the default accounts
};

// How a text format's lines are split (ov_import_split).
enum class ovImportSplitRule {
    Xml,        // no lines: an XML document
    Apostrophe, // kel_split at `separator`: trimmed, "'" quotes, "\" escapes
    Records,    // ';' with double quotes, records over line ends, quoted
                // fields trimmed and a quote in a bare one kept as text
                // (a semicolon file)
    Batch,      // the same rule, quoted fields kept as they stand and a
                // quote in a bare one dropped (a DATEV batch)
};

// How an amount is read.
enum class ovImportAmountRule {
    WholeCents, // a sign and digits: cents ("1999")
    Stored,     // the program's own form ("19.99")
    Field,      // ov_import_amount_value in a booking file's field
    Cell,       // ov_import_amount_value in a cell, with the table's mark
};

// How a date is read (ov_import_format_date).
enum class ovImportDateRule {
    None,      // the format brings no date in this place
    Digits,    // DDMMYYYY, eight characters, blanks at its ends aside
    Parts,     // D.M.YY: day, month and year written apart, 20YY
    PeriodEnd, // none in the file: the period's last day
    Cell,      // DD.MM.YY, DD.MM.YYYY or YYYY-MM-DD
    Statement, // YYMMDD, 20YY
    DayMonth,  // DDMM or DMM of the period's year
    Full,      // DD.MM.YYYY
    Stored,    // as the program stores it: DD.MM.YYYY
};

// How a line says on which side it books (ov_import_format_side).
enum class ovImportSideRule {
    Mark,    // a Soll/Haben mark, "S" or "H" (ov_import_sh_mark)
    Column,  // the column the amount stands in (Soll, Haben), its sign
    Filled,  // the column that is not empty, Soll before Haben
    Sign,    // the amount's sign, or an "S/H" column's mark
};

struct ovImportFormat {
    ovImportType type = OV_IMPORT_NONE;
    const char *label = ""; // shown after "Datentyp:"

    // Recognition: the tests run by rank (from 1); formats of one rank
    // share one test. A semicolon file is tried again last, at a line among
    // its first preambleLines that holds `separators` ';' (bank exports put
    // account and balance lines before their table).
    ovImportRecognise recognise = ovImportRecognise::None;
    int rank = 0;
    const char *firstLine = "";
    const char *firstLineOr = "";
    int separators = 0;
    int preambleLines = 0;

    // The reader of its bookings, its name in the assistant's failure
    // ("%s: importBB() fails"), and what the assistant shows of the file.
    ovImportReader reader = ovImportReader::None;
    const char *importer = "";
    ovImportShown shown = ovImportShown::None;

    // Lines: the split, its separator and most fields, whether every "'" of
    // a line becomes a blank first.
    ovImportSplitRule split = ovImportSplitRule::Xml;
    char separator = ';';
    int fields = 0;
    bool apostrophesBlank = false;

    // Values: how amounts read, whether an empty one is 0 (else none), the
    // decimal mark of the amounts (the format's own, or None where each
    // amount's form or the file decides it), how the file's dates read and
    // how the mapping table's "Datum" cells do, how a line says its side.
    ovImportAmountRule amount = ovImportAmountRule::Stored;
    bool emptyIsZero = false;
    ovImportMark decimal = ovImportMark::None;
    ovImportDateRule date = ovImportDateRule::None;
    ovImportDateRule cellDate = ovImportDateRule::None;
    ovImportSideRule side = ovImportSideRule::Mark;
    // The meanings a column may be given, the empty one first, and those
    // its table's columns start with where the format has its own columns
    // (a statement's).
    std::vector<ovImportMeaning> meanings{};
    std::vector<ovImportMeaning> preset{};
};

// The row of a file type; that of OV_IMPORT_NONE for a type that has none.
const ovImportFormat &ov_import_format(ovImportType type);
// The file type of a number (the assistant's file type, a test's): the
// type whose row has it, else OV_IMPORT_NONE.
ovImportType ov_import_type(int number);
// Every row, OV_IMPORT_NONE's first.
const std::vector<ovImportFormat> &ov_import_formats();

// The side a Soll/Haben mark names, 'S' or 'H': "S" or "s" is Soll, "H" or
// "h" Haben, bare or quoted, its quotes and blanks aside. nullopt for every
// other mark, an empty one too: such a line books nothing.
std::optional<char> ov_import_sh_mark(std::string_view mark);

// The last day of a month of a year (28 to 31).
int ov_import_last_day(int year, int month);

// An amount of a booking file's field or a cell read by the rule of the
// format of type (ovImportAmountRule::Field or Cell; fileMark is the
// decimal mark a semicolon file's cells decided, threeDecimals whether they
// write three decimals, ov_import_amount_read; an empty field of a format
// whose empty amount is 0 reads 0); nullopt for a text that is none, and
// for a format whose amounts are read otherwise.
std::optional<int64_t> ov_import_format_amount(ovImportType type, std::string_view text,
                                               ovImportMark fileMark = ovImportMark::None, bool threeDecimals = false);

// The year and month a date rule may need: the year of a DATEV batch's
// days, the period whose last day a Buchungsbeleg books on.
struct ovImportDateIn {
    int year = 0;
    int month = 0;
};

// A date text read by the rule of the format of type: the day as the
// journal writes it, "DD.MM.YYYY"; nullopt for a text that is no day of
// the rule's form (also for a format that brings no date). A day, month
// and year written apart (ovImportDateRule::Parts) are given joined with
// '.'; ovImportDateRule::PeriodEnd takes no text.
std::optional<std::string> ov_import_format_date(ovImportType type, std::string_view text, ovImportDateIn in = {});
// A "Datum" cell of the format's mapping table read by its cellDate rule;
// nullopt as above, and for a format without a table.
std::optional<std::string> ov_import_format_cell_date(ovImportType type, std::string_view cell);

// What a line of a format says of its side, for the rule of its format:
// mark is the Soll/Haben mark (Mark, and Sign with markColumn: the "S/H"
// cell); soll and haben the two amount fields, ISO-8859-1 (Column,
// Filled); amount the amount read (Sign).
struct ovImportSideText {
    std::string_view mark;
    std::string_view soll, haben;
    int64_t amount = 0;
    bool markColumn = false;

    static ovImportSideText ofMark(std::string_view mark)
    {
        ovImportSideText t;
        t.mark = mark;
        return t;
    }
    static ovImportSideText ofColumns(std::string_view soll, std::string_view haben)
    {
        ovImportSideText t;
        t.soll = soll;
        t.haben = haben;
        return t;
    }
    // A bank's amount, and the "S/H" cell beside it when the table has one.
    static ovImportSideText ofAmount(int64_t amount, const std::string_view *mark)
    {
        ovImportSideText t;
        t.amount = amount;
        t.markColumn = mark != nullptr;
        if (mark)
            t.mark = *mark;
        return t;
    }
};

// The side a line states as its Soll/Haben mark would: 'S' or 'H'; the
// amount booked on it (Column: the column's amount, a negative Soll counting
// as Haben and the other way round; Sign: without an "S/H" column a negative
// amount is 'S' and the amount its size, with one the amount as read; Mark
// and Filled: 0, the amount is read apart); and for Column and Filled
// whether it stood under Soll.
struct ovImportSide {
    char mark = 'S';
    int64_t cents = 0;
    bool fromSoll = false;
};
// nullopt for a mark that is none, or a column that is no amount.
std::optional<ovImportSide> ov_import_format_side(ovImportType type, const ovImportSideText &text);
