// The table of the import formats.
#include "import/core/ov_import_formats.h"

#include "base/kel_format.h"
#include "base/kel_time.h"
#include "import/core/ov_datev_export.h"
#include "import/core/ov_import_bb.h"
#include "import/core/ov_import_date.h"
#include "import/core/ov_import_rules.h"

#include <algorithm>
#include <array>

namespace {

using M = ovImportMeaning;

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

const std::vector<ovImportFormat> &formats()
{
    using S = ovImportSplitRule;
    using A = ovImportAmountRule;
    using D = ovImportDateRule;
    using H = ovImportSideRule;
    static const std::vector<ovImportFormat> table = {
        {OV_IMPORT_NONE, "", S::Xml, 0, false, A::Stored, ovImportMark::None, D::Stored, H::Mark},
        {OV_IMPORT_FAKTURA, "k.e.l. Faktura", S::Xml, 0, false, A::WholeCents, ovImportMark::None, D::Digits,
         H::Mark},
        {OV_IMPORT_OV_OLD, "Ovanta Alte Version", S::Xml, 0, false, A::WholeCents, ovImportMark::None, D::Parts,
         H::Filled},
        {OV_IMPORT_BB, "k.e.l. Buchungsbeleg", S::Apostrophe, 7, true, A::Field, ovImportMark::None, D::PeriodEnd,
         H::Column},
        // A bank's amounts: the file's cells decide the mark.
        {OV_IMPORT_CSV, "", S::Quotes, 99, false, A::Cell, ovImportMark::None, D::Cell, H::Sign,
         {M::None, M::Datum, M::Konto, M::Betrag, M::SH, M::GKonto, M::SteuerKz, M::Kst, M::Beleg, M::Text}},
        // A statement's amount has its ',' (the cell keeps no zero beyond
        // the cents, so it never reads two ways).
        {OV_IMPORT_MT940, "", S::Statement, 99, true, A::Cell, ovImportMark::Comma, D::Statement, H::Sign,
         {M::None, M::Datum, M::Konto, M::Betrag, M::GKonto, M::SteuerKz, M::Kst, M::Beleg, M::Text}},
        {OV_IMPORT_DATEV, "DATEV Schnittstelle", S::Quotes, 199, true, A::Field, ovImportMark::None, D::DayMonth,
         H::Mark},
        {OV_IMPORT_EBB, "k.e.l. Erweiterter Buchungsbeleg", S::Apostrophe, 10, false, A::Field, ovImportMark::None,
         D::Full, H::Column},
        {OV_IMPORT_OV2, "Ovanta 2", S::Xml, 0, false, A::Stored, ovImportMark::None, D::Stored, H::Mark},
    };
    return table;
}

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

} // namespace

const char *ov_import_meaning_text(ovImportMeaning meaning)
{
    for (const auto &[m, text] : kMeanings)
        if (m == meaning)
            return text;
    return "";
}

ovImportMeaning ov_import_meaning_of(std::string_view text)
{
    for (const auto &[m, t] : kMeanings)
        if (text == t)
            return m;
    return ovImportMeaning::None;
}

const ovImportFormat &ov_import_format(int type)
{
    const auto &table = formats();
    return type >= 0 && type < static_cast<int>(table.size()) ? table[static_cast<size_t>(type)] : table.front();
}

std::optional<int64_t> ov_import_format_amount(int type, std::string_view text, ovImportMark fileMark)
{
    const ovImportFormat &f = ov_import_format(type);
    const ovImportMark mark = f.decimal != ovImportMark::None ? f.decimal : fileMark;
    switch (f.amount) {
    case ovImportAmountRule::Field: return ov_import_amount_value(text, ovImportAmountIn::Field);
    case ovImportAmountRule::Cell: return ov_import_amount_value(text, ovImportAmountIn::Cell, nullptr, mark);
    default: return std::nullopt;
    }
}

std::optional<std::string> ov_import_format_date(int type, std::string_view text, ovImportDateIn in)
{
    std::string datum;
    bool ok = false;
    switch (ov_import_format(type).date) {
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
    case ovImportDateRule::PeriodEnd:
        return kel_format("%02d.%02d.%04d", ov_datev_last_day(in.year, in.month), in.month, in.year);
    case ovImportDateRule::Cell: ok = ov_import_date_read(text, OV_IMPORT_DATE_ALL, &datum).empty(); break;
    case ovImportDateRule::Statement:
        // YYMMDD, all digits.
        ok = text.size() == 6 &&
             std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
             ov_import_date_parts(text.substr(4, 2), text.substr(2, 2), text.substr(0, 2), true, &datum);
        break;
    case ovImportDateRule::DayMonth: return dayMonth(text, in.year);
    case ovImportDateRule::Full:
    case ovImportDateRule::Stored: ok = ov_import_date_read(text, OV_IMPORT_DATE_DMY, &datum).empty(); break;
    }
    return ok ? std::optional<std::string>(std::move(datum)) : std::nullopt;
}

std::optional<ovImportSide> ov_import_format_side(int type, const ovImportSideText &text)
{
    switch (ov_import_format(type).side) {
    case ovImportSideRule::Mark:
        if (const std::optional<char> mark = ov_import_sh_mark(text.mark))
            return ovImportSide{*mark, 0, false};
        return std::nullopt;
    case ovImportSideRule::Column: {
        const std::optional<int64_t> sollRead = ov_import_bb_amount(text.soll),
                                     habenRead = ov_import_bb_amount(text.haben);
        if (!sollRead || !habenRead)
            return std::nullopt;
        int64_t soll = *sollRead, haben = *habenRead;
        if (soll < 0) {
            haben = -soll;
            soll = 0;
        }
        if (haben < 0) {
            soll = -haben;
            haben = 0;
        }
        return soll > 0 ? ovImportSide{'S', soll, true} : ovImportSide{'H', haben, false};
    }
    case ovImportSideRule::Filled:
        return !text.soll.empty() ? ovImportSide{'S', 0, true} : ovImportSide{'H', 0, false};
    case ovImportSideRule::Sign:
        if (text.markColumn) {
            if (const std::optional<char> mark = ov_import_sh_mark(text.mark))
                return ovImportSide{*mark, text.amount, false};
            return std::nullopt;
        }
        return text.amount < 0 ? ovImportSide{'S', -text.amount, false} : ovImportSide{'H', text.amount, false};
    }
    return std::nullopt;
}
