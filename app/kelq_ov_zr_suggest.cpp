// The period proposed after the current one.
#include "app/kelq_ov_zr_suggest.h"

kelqOVZRSuggestion kelq_ovSuggestZR(int von, int bis, int jahr)
{
    if (bis == 0)
        return von <= 11 ? kelqOVZRSuggestion{von + 1, 0, jahr} : kelqOVZRSuggestion{1, 0, jahr + 1};
    struct Row {
        int von, bis, nextVon, nextBis, addYear;
    };
    static constexpr Row rows[] = {
        {1, 12, 1, 12, 1}, {1, 6, 7, 12, 0}, {7, 12, 1, 6, 1}, {1, 3, 4, 6, 0},
        {4, 6, 7, 9, 0},   {7, 9, 10, 12, 0}, {10, 12, 1, 3, 1},
    };
    for (const Row &r : rows)
        if (r.von == von && r.bis == bis)
            return {r.nextVon, r.nextBis, jahr + r.addYear};
    // Another multi-month range: the dialog leaves the last month to the user.
    if (bis >= 12)
        return {1, 0, jahr + 1};
    return {bis + 1, 0, jahr};
}
