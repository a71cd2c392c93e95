// The period the new-period dialog proposes after the current one: the next
// month, the next quarter, the other half-year or the next business year.
// Pure arithmetic without a window. Not the checks of what the user then
// types (kelq_ov_zr_check.h).
#pragma once

// A proposed period; 0 in a field means the dialog leaves it empty.
struct kelqOVZRSuggestion {
    int von = 0;
    int bis = 0;
    int jahr = 0;
};

// From the current period (first month von, last month bis with 0 for a
// one-month period, year jahr), the first matching rule:
//   one month, von <= 11         -> von + 1, empty, jahr
//   one month, von >= 12         -> 1, empty, jahr + 1
//   1-12 -> 1-12/+1   1-6 -> 7-12   7-12 -> 1-6/+1
//   1-3 -> 4-6   4-6 -> 7-9   7-9 -> 10-12   10-12 -> 1-3/+1
//   any other range, bis >= 12   -> 1, empty, jahr + 1
//   any other range, bis < 12    -> bis + 1, empty, jahr
// A last month equal to the first is such an "other range".
kelqOVZRSuggestion kelq_ovSuggestZR(int von, int bis, int jahr);
