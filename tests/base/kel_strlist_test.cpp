// String lists, line splitting and word wrap.
#include "base/kel_strlist.h"

#include <gtest/gtest.h>

namespace {

// Entries are joined with "\n", but empty entries before the first non-empty one are dropped: {"",
// "", "a", ""} gives "a\n". Empty entries in the middle or at the end stay.
TEST(StrList, JoinSkipsLeadingEmptyEntriesOnly)
{
    EXPECT_EQ(kel_strlist_join({"a", "", "b"}), "a\n\nb");
    EXPECT_EQ(kel_strlist_join({"", "", "a", ""}), "a\n");
    EXPECT_EQ(kel_strlist_join({}), "");

    kel_strlist l;
    kel_strlist_add(l, "x");
    kel_strlist_add(l, "y");
    kel_strlist copy = kel_strlist_dup(l);
    EXPECT_EQ(kel_strlist_count(copy), 2u);
    // Equal lists compare as 0, and the copy with one extra entry, even an empty one, makes the
    // result 1.
    EXPECT_EQ(kel_strlist_cmp(l, copy), 0);
    kel_strlist_add(copy, "");
    EXPECT_EQ(kel_strlist_cmp(l, copy), 1);
}

// Lines split at '\n' only, so "\r" stays in the line. A final newline adds no empty line, yet
// "\n" alone gives one empty line.
TEST(StrList, SplitLines)
{
    struct Case {
        const char *text;
        kel_strlist lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\n\nb", {"a", "", "b"}},
        {"\n", {""}},
        {"a\r\nb", {"a\r", "b"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(kel_str_split_lines(c.text), c.lines);
    }
}

// A line breaks at its last blank if the part before it is at least width minus tolerance
// characters long; otherwise it is cut hard at width. For "aaa bbb" at width 5, the break after
// "aaa" is 2 short, so tolerance 2 takes it and tolerance 1 cuts "aaa b". Width counts characters,
// and blanks around lines are trimmed unless KEL_WRAP_NO_TRIM is set.
TEST(StrList, WrapHonoursWidthAndTolerance)
{
    struct Case {
        const char *text;
        int width, tolerance, flags;
        kel_strlist lines;
    } cases[] = {
        {"aaa bbb", 5, 5, 0, {"aaa", "bbb"}},
        {"aaa bbb", 5, 0, 0, {"aaa b", "bb"}},
        {"aaa bbb", 5, 2, 0, {"aaa", "bbb"}},              // 5 - 3 = 2 is within
        {"aaa bbb", 5, 1, 0, {"aaa b", "bb"}},
        {" aaaabbb", 5, 9, 0, {"aaaa", "bbb"}},             // a blank at 0 does not count
        {"aaaaa", 5, 5, 0, {"aaaaa"}},                      // full at the end: no empty line
        {"aaaaabbbbbc", 5, 5, 0, {"aaaaa", "bbbbb", "c"}},
        {"", 5, 5, 0, {""}},
        {"ab\ncd", 5, 5, 0, {"ab", "cd"}},
        {"ab\ncd", 5, 5, KEL_WRAP_NEWLINE_IS_BLANK, {"ab cd"}},
        {"ab\n", 5, 5, 0, {"ab"}},
        {"  ab  ", 10, 0, 0, {"ab"}},
        {"  ab  ", 10, 0, KEL_WRAP_NO_TRIM, {"  ab  "}},
        {"ääää öö", 5, 5, 0, {"ääää", "öö"}},              // characters, not bytes
        {"Bitte prüfen Sie die Eingabe", 12, 6, 0, {"Bitte prüfen", "Sie die", "Eingabe"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        kel_strlist got = kel_str_wrap(c.text, c.width, c.tolerance, c.flags);
        EXPECT_EQ(got, c.lines);
        // The counted lines must match the list that kel_str_wrap returned.
        EXPECT_EQ(kel_str_wrap_count(got), c.lines.size());
    }
}

} // namespace
