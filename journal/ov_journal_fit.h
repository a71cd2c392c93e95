// How the journal window shares its width among the list's columns, without
// a widget: widths in, widths out. Every column shows what it holds whole;
// the booking text takes what they leave, and the window grows for it as
// far as the screen lets it. Where the screen is too narrow, the text gives
// way first, then the Beleg, each down to a least; a figure never does.
// Not the measuring of the texts.
#pragma once

#include <vector>

struct ovJournalFitIn {
    // Each column's width to show its widest text whole (0: hidden). The
    // text column's entry is not read.
    std::vector<int> need;
    // The column that takes the rest; its least (a few characters and the
    // mark), the width it would like, and the least it may fall to where
    // nothing else gives way any more (the mark alone).
    int text = -1;
    int textLeast = 0;
    int textWant = 0;
    int textFloor = 0;
    // The column that gives way after the text, down to its least.
    int giveWay = -1;
    int giveWayLeast = 0;
    // The window's width beyond the list's columns (frames, margins, the
    // vertical scroll bar).
    int chrome = 0;
    // The window's width now (it never narrows), the least its other rows
    // need, and the screen's room.
    int window = 0;
    int least = 0;
    int room = 0;
};

struct ovJournalFitOut {
    int window = 0;
    // The widths to give; the text column's is what the others leave.
    std::vector<int> widths;
    // False where even the least widths do not fit: the list then scrolls
    // sideways instead of cutting a figure.
    bool fits = true;
};

ovJournalFitOut ov_journalFitColumns(const ovJournalFitIn &in);
