// The share of the journal list's width among its columns.
#include "journal/ov_journal_fit.h"

#include <algorithm>
#include <cstddef>

ovJournalFitOut ov_journalFitColumns(const ovJournalFitIn &in)
{
    ovJournalFitOut out;
    out.widths = in.need;
    const auto at = [&out](int column) -> int & { return out.widths[static_cast<size_t>(column)]; };
    const bool hasText = in.text >= 0 && static_cast<size_t>(in.text) < in.need.size();
    const bool hasGiveWay = in.giveWay >= 0 && static_cast<size_t>(in.giveWay) < in.need.size() && in.giveWay != in.text;
    int others = 0;
    for (size_t c = 0; c < in.need.size(); ++c)
        if (static_cast<int>(c) != in.text)
            others += std::max(0, in.need[c]);
    // As wide as the text would like, within the screen; never narrower
    // than now nor than the other rows need.
    const int want = others + std::max(in.textWant, in.textLeast) + in.chrome;
    out.window = std::max({in.window, in.least, std::min(in.room, want)});
    int rest = out.window - in.chrome - others;
    if (hasGiveWay && rest < in.textLeast) {
        const int room = std::max(0, at(in.giveWay) - std::max(0, in.giveWayLeast));
        const int give = std::min(room, in.textLeast - rest);
        at(in.giveWay) -= give;
        rest += give;
    }
    if (hasText)
        at(in.text) = std::max(rest, in.textFloor);
    out.fits = rest >= in.textFloor;
    return out;
}
