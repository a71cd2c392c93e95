// The table of the import formats.
#include "import/core/ov_import_formats.h"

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
        {OV_IMPORT_FAKTURA, "k.e.l. Faktura", S::Xml, 0, false, A::WholeCents, ovImportMark::None, D::Record,
         H::Mark},
        {OV_IMPORT_OV_OLD, "Ovanta Alte Version", S::Xml, 0, false, A::WholeCents, ovImportMark::None, D::Record,
         H::Mark},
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
