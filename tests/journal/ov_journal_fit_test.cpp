// The share of the journal list's width among its columns, without a
// window: widths in, widths out.
#include "journal/ov_journal_fit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Five columns: a date, a figure, the Beleg (2), the text (3), a balance.
ovJournalFitIn fitColumns(int room, int window, int beleg)
{
    // The figures 80, 120 and 130 sum to 330 and always keep their widths. The Beleg, column 2,
    // may shrink to giveWayLeast. The text, column 3, grows towards textWant and may fall to
    // textFloor.
    ovJournalFitIn in;
    // The text column's need is 0; its width comes from the room left over, capped at textWant
    // above and kept at textFloor below.
    in.need = {80, 120, beleg, 0, 130};
    in.text = 3;
    in.textLeast = 60;
    in.textWant = 300;
    in.textFloor = 15;
    in.giveWay = 2;
    in.giveWayLeast = 50;
    in.chrome = 20;
    in.window = window;
    in.least = 400;
    in.room = room;
    return in;
}

// For a room of 2000, the window is 330 + 100 + 300 + 20 = 750. For a room of 480, the text keeps
// 60 and the Beleg gets 480 − 20 − 330 − 60 = 70. For a room of 400, the text would get 0, so it
// is held at 15 and the 415 wanted overflows.
TEST(JournalFit, TheTextTakesTheRestThenTheBelegGivesWayNeverAFigure)
{
    struct Case {
        const char *what;
        int room, window, beleg;
        int wantWindow, wantBeleg, wantText;
        bool fits;
    };
    // The others need 80 + 120 + 130 = 330 beside the Beleg, the chrome 20.
    const Case cases[] = {
        {"room for the wanted text: the window grows to it", 2000, 500, 100, 750, 100, 300, true},
        {"a window wider already keeps its width, the text takes it", 2000, 900, 100, 900, 100, 450, true},
        {"the screen's width, the text the rest", 600, 500, 100, 600, 100, 150, true},
        {"the text at its least, the Beleg whole", 510, 400, 100, 510, 100, 60, true},
        {"the Beleg gives what the text lacks", 480, 400, 100, 480, 70, 60, true},
        {"the Beleg down to its least, the text below its own", 440, 400, 100, 440, 50, 40, true},
        {"the text down to the mark", 415, 400, 100, 415, 50, 15, true},
        {"nothing left to give: the list scrolls", 400, 400, 100, 400, 50, 15, false},
        {"a Beleg narrower than its least keeps its width", 470, 400, 40, 470, 40, 80, true},
        {"the other rows' least wider than the screen: the window keeps it", 380, 300, 100, 400, 50, 15, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ovJournalFitOut out = ov_journalFitColumns(fitColumns(c.room, c.window, c.beleg));
        EXPECT_EQ(out.window, c.wantWindow);
        ASSERT_EQ(out.widths.size(), 5u);
        EXPECT_EQ(out.widths[0], 80);
        EXPECT_EQ(out.widths[1], 120);
        EXPECT_EQ(out.widths[2], c.wantBeleg);
        EXPECT_EQ(out.widths[3], c.wantText);
        EXPECT_EQ(out.widths[4], 130);
        EXPECT_EQ(out.fits, c.fits);
        if (c.fits) {
            // When the columns fit, they plus the chrome fill the window exactly.
            EXPECT_EQ(out.widths[0] + out.widths[1] + out.widths[2] + out.widths[3] + out.widths[4] + 20, out.window);
        }
    }
}

// Over generated widths: the figures keep their widths, the window stays
// within the screen where the least fits it, never narrows, and the columns
// fill it whenever they fit.
TEST(JournalFit, FiguresKeepTheirWidthsOverGeneratedWidths)
{
    unsigned seed = 7;
    const auto next = [&seed](int n) {
        // A fixed seed with a linear congruential step makes the 2000 generated cases the same on
        // every run.
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<unsigned>(n));
    };
    for (int i = 0; i < 2000; ++i) {
        ovJournalFitIn in = fitColumns(800 + next(1200), 600 + next(600), next(400));
        in.need[0] = next(200);
        in.need[1] = next(300);
        in.need[4] = next(300);
        in.least = 400 + next(500);
        const ovJournalFitOut out = ov_journalFitColumns(in);
        SCOPED_TRACE(std::to_string(i));
        EXPECT_EQ(out.widths[0], in.need[0]);
        EXPECT_EQ(out.widths[1], in.need[1]);
        EXPECT_EQ(out.widths[4], in.need[4]);
        EXPECT_GE(out.window, in.window);
        EXPECT_GE(out.window, in.least);
        // The window passes the screen only when the given window or least is already wider than
        // it.
        if (in.window <= in.room && in.least <= in.room) {
            EXPECT_LE(out.window, in.room);
        }
        EXPECT_LE(out.widths[2], in.need[2]);
        EXPECT_GE(out.widths[2], std::min(in.need[2], in.giveWayLeast));
        EXPECT_GE(out.widths[3], in.textFloor);
        // The Beleg shrinks only once the text is at or below its least.
        if (out.widths[2] < in.need[2]) {
            EXPECT_LE(out.widths[3], in.textLeast) << "the Beleg gave way before the text reached its least";
        }
        const int sum = out.widths[0] + out.widths[1] + out.widths[2] + out.widths[3] + out.widths[4] + in.chrome;
        if (out.fits) {
            EXPECT_EQ(sum, out.window);
        } else {
            // A list that does not fit has columns wider than the window, and it scrolls.
            EXPECT_GT(sum, out.window);
        }
    }
}

} // namespace
