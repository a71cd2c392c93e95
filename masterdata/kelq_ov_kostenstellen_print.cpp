// Page layout of the cost-centre list.
#include "masterdata/kelq_ov_kostenstellen_print.h"

#include "base/kel_amount.h"
#include "base/kel_format.h"

#include <Qt>

namespace {

constexpr int centred = Qt::AlignHCenter | Qt::AlignVCenter;
constexpr int topLeft = Qt::AlignLeft | Qt::AlignTop;
// Rows stand 16 points apart from y 50 and start at y 800 at the latest, so a page holds 47 rows
// (50 + 46 × 16 = 786); the 48th row would start at 802.
constexpr int firstRowY = 50;
constexpr int rowStep = 16;
constexpr int textHeight = 22; // room for the font; texts stand at the top
constexpr int lastRowY = 800; // a row starting below this begins a new page

// Title and column headings fill y 10 to 52, so the first row at y 50 sits just under the
// headings.
kelqOVKstPrintPage newPage(int fkn)
{
    return {
        {20, 10, 530, 22, centred, kel_format("Kostenstellen %06d", fkn)},
        {20, 30, 80, 22, topLeft, "KST"},
        {100, 30, 530, 22, topLeft, "Bezeichnung"},
    };
}

} // namespace

std::vector<kelqOVKstPrintPage> kelq_ovKostenstellenPages(const std::vector<std::pair<std::string, std::string>> &rows,
                                                          int fkn)
{
    std::vector<kelqOVKstPrintPage> pages;
    int y = firstRowY;
    for (const auto &[kst, desc] : rows) {
        // An empty page list opens the first page for the first row only, so no rows give no
        // pages. After 47 rows y is 802, and the 48th row opens the next page at y 50.
        if (pages.empty() || y > lastRowY) {
            pages.push_back(newPage(fkn));
            y = firstRowY;
        }
        pages.back().push_back({20, y, 80, textHeight, topLeft, kst});
        pages.back().push_back({100, y, 530, textHeight, topLeft, desc});
        y += rowStep;
    }
    return pages;
}

double kelq_ovKstPrintScale(int pageHeightPixels)
{
    // For example, a page 3508 pixels high gives 3508 / 842 = 4.1662708…, which is kept as
    // 4.166270.
    return kel_amount_trunc(6, static_cast<double>(pageHeightPixels) / kelq_ovKstPageHeight);
}
