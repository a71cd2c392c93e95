// The table of the import formats and the value rules that switch on it.
#include "import/core/ov_import_formats.h"

#include "base/kel_cents.h"
#include "base/kel_format.h"
#include "base/kel_time.h"
#include "import/core/ov_import_date.h"

#include <algorithm>
#include <array>

namespace {

using M = ovImportMeaning;

// Both lookups scan this table. None pairs with "", so an empty text reads as None.
constexpr std::array<std::pair<M, const char *>, 10> kMeanings = {{
    {M::None, ""},
    {M::Datum, "Datum"},
    {M::Konto, "Konto"},
    {M::Betrag, "Betrag"},
    {M::SH, "S/H"},
    {M::GKonto, "GKonto"},
    {M::SteuerKz, "Steuer-KZ"},
    {M::Kst, "KST"},
    {M::Beleg, "Beleg"},
    {M::Text, "Text"},
}};

// One row per format. The first lines that identify the fixed-header
// formats are ISO-8859-1.
std::vector<ovImportFormat> formatRows()
{
    using R = ovImportRecognise;
    using Rd = ovImportReader;
    using Sh = ovImportShown;
    using S = ovImportSplitRule;
    using A = ovImportAmountRule;
    using D = ovImportDateRule;
    using H = ovImportSideRule;
    // Unnamed fields keep their defaults. The empty first row is what ov_import_format returns for
    // a type that no row has.
    return {
        {},
        {.type = OV_IMPORT_FAKTURA, .label = "k.e.l. Faktura", .recognise = R::OldXml, .rank = 1,
         .reader = Rd::Faktura, .importer = "importFaktura()", .shown = Sh::Summary, .amount = A::WholeCents,
         .emptyIsZero = true, .date = D::Digits, .side = H::Mark},
        {.type = OV_IMPORT_OV_OLD, .label = "Ovanta Alte Version", .recognise = R::OldXml, .rank = 1,
         .reader = Rd::DizoOld, .importer = "importDizoOld()", .shown = Sh::Summary, .amount = A::WholeCents,
         .emptyIsZero = true, .date = D::Parts, .side = H::Filled},
        {.type = OV_IMPORT_BB, .label = "k.e.l. Buchungsbeleg", .recognise = R::FirstLine, .rank = 3,
         .firstLine = "LA;Anzahl;Soll;Haben;Konto;Gegenkonto;Text", .reader = Rd::Bb, .importer = "importBB()",
         .shown = Sh::Summary, .split = S::Apostrophe, .fields = 7, .apostrophesBlank = true, .amount = A::Field,
         .emptyIsZero = true, .date = D::PeriodEnd, .side = H::Column},
        // A bank's amounts: the file's cells decide the mark.
        {.type = OV_IMPORT_CSV, .recognise = R::Separators, .rank = 6, .separators = 4, .preambleLines = 30,
         .reader = Rd::Table, .importer = "importCSV()", .shown = Sh::Table, .split = S::Records, .fields = 99,
         .amount = A::Cell, .date = D::Cell, .cellDate = D::Cell, .side = H::Sign,
         .meanings = {M::None, M::Datum, M::Konto, M::Betrag, M::SH, M::GKonto, M::SteuerKz, M::Kst, M::Beleg,
                      M::Text}},
        // A statement's value date is YYMMDD, its table's cell the day as a
        // cell writes it; its amount has its ',' (the cell keeps no zero
        // beyond the cents, so it never reads two ways). Its ":86:" blocks
        // split at '?'.
        {.type = OV_IMPORT_MT940, .recognise = R::Statement, .rank = 7, .reader = Rd::Table,
         .importer = "importCSV()", .shown = Sh::Table, .split = S::Apostrophe, .separator = '?', .fields = 99,
         .apostrophesBlank = true, .amount = A::Cell, .decimal = ovImportMark::Comma, .date = D::Statement,
         .cellDate = D::Cell, .side = H::Sign,
         .meanings = {M::None, M::Datum, M::Konto, M::Betrag, M::GKonto, M::SteuerKz, M::Kst, M::Beleg, M::Text},
         .preset = {M::Datum, M::Betrag, M::Beleg, M::None, M::None}},
        {.type = OV_IMPORT_DATEV, .label = "DATEV Schnittstelle", .recognise = R::BeginsWith, .rank = 4,
         .firstLine = "\"EXTF\"", .firstLineOr = "Umsatz (ohne Soll/Haben-Kz);Soll/Haben-Kennzeichen",
         .reader = Rd::Datev, .importer = "importDatev()", .shown = Sh::SummaryWithCounters, .split = S::Batch,
         .fields = 199, .apostrophesBlank = true, .amount = A::Field, .date = D::DayMonth, .side = H::Mark},
        {.type = OV_IMPORT_EBB, .label = "k.e.l. Erweiterter Buchungsbeleg", .recognise = R::FirstLine, .rank = 5,
         .firstLine = "Datum;Zeitraum;Soll;Haben;Konto;Gegenkonto;Kostenstelle;Schl\xFC"
                      "ssel;Text",
         .reader = Rd::Ebb, .importer = "importEBB()", .shown = Sh::SummaryWithCounters, .split = S::Apostrophe,
         .fields = 10, .amount = A::Field, .emptyIsZero = true, .date = D::Full, .side = H::Column},
        {.type = OV_IMPORT_OV2, .label = "Ovanta 2", .recognise = R::OwnXml, .rank = 2, .reader = Rd::Ov2,
         .importer = "importOV2()", .shown = Sh::Summary, .amount = A::Stored, .date = D::Stored, .side = H::Mark},
    };
}

// Cuts the given blanks from both ends, and gives an empty view when nothing else is left: "  12 "
// gives "12".
std::string_view formatTrim(std::string_view s, std::string_view blanks)
{
    const size_t from = s.find_first_not_of(blanks);
    if (from == std::string_view::npos)
        return {};
    return s.substr(from, s.find_last_not_of(blanks) + 1 - from);
}

// A Belegdatum TTMM or TMM of the year given.
std::optional<std::string> dayMonth(std::string_view text, int year)
{
    // Three digits get a leading zero: "311" in 2024 becomes "0311", then "03.11.2024". A sign, a
    // dot or a fifth digit refuses the text, and "3102" fails the validity check as 31.02.
    std::string s(formatTrim(text, " \t\r\n"));
    if (s.size() == 3)
        s.insert(0, "0");
    if (s.size() != 4 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::string datum = kel_format("%02d.%02d.%04d", ov_import_atoi(s.substr(0, 2)), ov_import_atoi(s.substr(2, 2)), year);
    if (!kel_date_text_valid(datum))
        return std::nullopt;
    return datum;
}

// Each reading rule fills datum and sets ok only on success. PeriodEnd and DayMonth return
// directly, and None never gives a date.
std::optional<std::string> readDate(ovImportDateRule rule, std::string_view text, ovImportDateIn in)
{
    std::string datum;
    bool ok = false;
    switch (rule) {
    case ovImportDateRule::None: return std::nullopt;
    // Exactly eight characters after blanks and tabs are cut, split as DD, MM and YYYY: "31122023"
    // is read as "31", "12", "2023".
    case ovImportDateRule::Digits: {
        const std::string_view s = formatTrim(text, " \t");
        ok = s.size() == 8 && ov_import_date_parts(s.substr(0, 2), s.substr(2, 2), s.substr(4), false, &datum);
        break;
    }
    case ovImportDateRule::Parts: {
        const size_t a = text.find('.'), b = a == std::string_view::npos ? a : text.find('.', a + 1);
        ok = b != std::string_view::npos && text.find('.', b + 1) == std::string_view::npos &&
             ov_import_date_parts(text.substr(0, a), text.substr(a + 1, b - a - 1), text.substr(b + 1), true, &datum);
        break;
    }
    // The text is ignored and the last day of the period's month is used: year 2024 and month 2
    // give "29.02.2024".
    case ovImportDateRule::PeriodEnd:
        return kel_format("%02d.%02d.%04d", ov_import_last_day(in.year, in.month), in.month, in.year);
    // An empty result from ov_import_date_read counts as success.
    case ovImportDateRule::Cell: ok = ov_import_date_read(text, OV_IMPORT_DATE_ALL, &datum).empty(); break;
    // The parts are handed over as day, month, year: "240315" passes "15", "03", "24".
    case ovImportDateRule::Statement:
        // YYMMDD, all digits.
        ok = text.size() == 6 &&
             std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
             ov_import_date_parts(text.substr(4, 2), text.substr(2, 2), text.substr(0, 2), true, &datum);
        break;
    case ovImportDateRule::DayMonth: return dayMonth(text, in.year);
    // Full and Stored both read the text as day, month, year.
    case ovImportDateRule::Full:
    case ovImportDateRule::Stored: ok = ov_import_date_read(text, OV_IMPORT_DATE_DMY, &datum).empty(); break;
    }
    return ok ? std::optional<std::string>(std::move(datum)) : std::nullopt;
}

} // namespace

// A meaning absent from kMeanings yields "".
const char *ov_import_meaning_text(ovImportMeaning meaning)
{
    for (const auto &[m, text] : kMeanings)
        if (m == meaning)
            return text;
    return "";
}

// The match is exact and case-sensitive. An unknown label gives None.
ovImportMeaning ov_import_meaning_of(std::string_view text)
{
    for (const auto &[m, t] : kMeanings)
        if (text == t)
            return m;
    return ovImportMeaning::None;
}

const std::vector<ovImportFormat> &ov_import_formats()
{
    // The table is built once, on the first call, and the references handed out stay valid for the
    // program's run.
    static const std::vector<ovImportFormat> table = formatRows();
    return table;
}

const ovImportFormat &ov_import_format(ovImportType type)
{
    const auto &table = ov_import_formats();
    for (const ovImportFormat &f : table)
        if (f.type == type)
            return f;
    // This falls back to the empty first row, so callers always get a row.
    return table.front();
}

// A number becomes a type only if some row carries that type; every other number gives
// OV_IMPORT_NONE.
ovImportType ov_import_type(int number)
{
    for (const ovImportFormat &f : ov_import_formats())
        if (static_cast<int>(f.type) == number)
            return f.type;
    return OV_IMPORT_NONE;
}

std::optional<char> ov_import_sh_mark(std::string_view mark)
{
    // Quotes and blanks around the letter are how files write it, not part
    // of it ("S", " S ", ""S"" as a stray quote leaves it).
    std::string letter;
    // Quotes, spaces and tabs are removed anywhere in the text, not only at its ends: "\" s \""
    // gives 'S'. "SH" and an empty text give nullopt.
    for (const char c : mark)
        if (c != '"' && c != ' ' && c != '\t')
            letter.push_back(c);
    if (letter == "S" || letter == "s")
        return 'S';
    if (letter == "H" || letter == "h")
        return 'H';
    return std::nullopt;
}

// Tries 31, 30 and 29 against the calendar, then falls to 28: April gives 30, and February 2023
// gives 28.
int ov_import_last_day(int year, int month)
{
    for (int day : {31, 30, 29})
        if (kel_date_valid(year, month, day))
            return day;
    return 28;
}

std::optional<int64_t> ov_import_format_amount(ovImportType type, std::string_view text, ovImportMark fileMark,
                                               bool threeDecimals)
{
    const ovImportFormat &f = ov_import_format(type);
    // A format's own decimal mark wins over the mark detected in the file. Only the Cell rule
    // passes it on.
    const ovImportMark mark = f.decimal != ovImportMark::None ? f.decimal : fileMark;
    switch (f.amount) {
    // "-1234" gives -1234 cents. A lone sign, more than thirteen digits or any non-digit gives
    // nullopt.
    case ovImportAmountRule::WholeCents: {
        // An optional sign and at most the journal's thirteen digits of
        // cents, blanks at its ends aside.
        std::string_view s = formatTrim(text, " \t\r\n");
        if (s.empty())
            return f.emptyIsZero ? std::optional<int64_t>(0) : std::nullopt;
        const bool negative = s.front() == '-';
        if (s.front() == '-' || s.front() == '+')
            s.remove_prefix(1);
        if (s.empty() || s.size() > 13 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        int64_t cents = 0;
        for (const char d : s)
            cents = cents * 10 + (d - '0');
        return negative ? -cents : cents;
    }
    case ovImportAmountRule::Field:
    case ovImportAmountRule::Cell:
        // A field's blanks are the no-break one too.
        if (f.emptyIsZero && text.find_first_not_of(" \t\r\n\xA0") == std::string_view::npos)
            return 0;
        return f.amount == ovImportAmountRule::Field
                   ? ov_import_amount_value(text, ovImportAmountIn::Field)
                   : ov_import_amount_value(text, ovImportAmountIn::Cell, nullptr, mark, threeDecimals);
    case ovImportAmountRule::Stored: return kel_cents_read(text);
    }
    // This is reached only for an amount rule outside the listed cases.
    return std::nullopt;
}

std::optional<std::string> ov_import_format_date(ovImportType type, std::string_view text, ovImportDateIn in)
{
    return readDate(ov_import_format(type).date, text, in);
}

std::optional<std::string> ov_import_format_cell_date(ovImportType type, std::string_view cell)
{
    // Cell dates get a default ovImportDateIn, so they carry no period.
    return readDate(ov_import_format(type).cellDate, cell, {});
}

std::optional<ovImportSide> ov_import_format_side(ovImportType type, const ovImportSideText &text)
{
    switch (ov_import_format(type).side) {
    case ovImportSideRule::Mark:
        // Only the letter decides the side; the amount stays 0.
        if (const std::optional<char> mark = ov_import_sh_mark(text.mark))
            return ovImportSide{*mark, 0, false};
        return std::nullopt;
    case ovImportSideRule::Column: {
        // Both columns go through the format's amount rule, so with emptyIsZero an empty column is
        // 0. If either column is unreadable, no side is given.
        const std::optional<int64_t> sollRead = ov_import_format_amount(type, text.soll),
                                     habenRead = ov_import_format_amount(type, text.haben);
        if (!sollRead || !habenRead)
            return std::nullopt;
        int64_t soll = *sollRead, haben = *habenRead;
        // A negative column's size moves to the other side: soll "-5,00" with an empty haben
        // becomes haben 500, which gives H 500.
        if (soll < 0) {
            haben = -soll;
            soll = 0;
        }
        if (haben < 0) {
            soll = -haben;
            haben = 0;
        }
        // A positive soll decides the result even if haben is also set. When both are 0 the result
        // is H with 0.
        return soll > 0 ? ovImportSide{'S', soll, true} : ovImportSide{'H', haben, false};
    }
    case ovImportSideRule::Filled:
        // Only emptiness counts here, so a soll of "0" still means S.
        return !text.soll.empty() ? ovImportSide{'S', 0, true} : ovImportSide{'H', 0, false};
    case ovImportSideRule::Sign:
        // With a mark column the letter sets the side and the amount is kept as read. Without one,
        // -1250 gives S 1250, and 0 or above gives H.
        if (text.markColumn) {
            if (const std::optional<char> mark = ov_import_sh_mark(text.mark))
                return ovImportSide{*mark, text.amount, false};
            return std::nullopt;
        }
        return text.amount < 0 ? ovImportSide{'S', -text.amount, false} : ovImportSide{'H', text.amount, false};
    }
    // This is reached only for a side rule outside the listed cases.
    return std::nullopt;
}
