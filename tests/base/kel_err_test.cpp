// Error stack: order, codes, formatting, copy and the location text.
#include "base/kel_err.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

// Frees the stack on leaving the scope, so a failed ASSERT does not leak it.
struct ErrStackOwner {
    kel_el_estack *st = kel_err_new();
    ~ErrStackOwner() { kel_err_free(st); }
};

TEST(ErrStack, FormatsTopFirstWithCodes)
{
    ErrStackOwner s;
    kel_err_push(s.st, -1, "A");
    kel_err_push(s.st, 78, "B");
    EXPECT_EQ(s.st->n, 2);
    // Entries are written newest first, each followed by the separator; a code shows in brackets,
    // and -1 shows none.
    EXPECT_EQ(kel_err_format(s.st, "\n").value(), "B [78]\nA\n");
    EXPECT_TRUE(kel_err_has_code(s.st, 78));
    EXPECT_FALSE(kel_err_has_code(s.st, 77));
}

TEST(ErrStack, EmptyStackFormatsAsNothingAndPrintsNothing)
{
    ErrStackOwner s;
    // An empty stack formats as no value rather than as an empty string.
    EXPECT_FALSE(kel_err_format(s.st, "\n").has_value());
    EXPECT_EQ(kel_err_has_code(s.st, -1), 0);
    FILE *f = tmpfile();
    kel_err_print(s.st, f);
    EXPECT_EQ(ftell(f), 0);
    fclose(f);
}

TEST(ErrStack, NullTextFormatsAsEmpty)
{
    ErrStackOwner s;
    // A null text pushes an entry with empty text, so only the separator comes out.
    kel_err_push_text(s.st, -1, nullptr);
    EXPECT_EQ(kel_err_format(s.st, "|").value(), "|");
}

TEST(ErrStack, PopCopiesAtMostSizeMinusOneAndReturnsCode)
{
    ErrStackOwner s;
    kel_err_push(s.st, -1, "below");
    kel_err_push(s.st, 104, "abcdef");
    char buf[4];
    int code = 0;
    // The copy takes at most size - 1 characters, here "abc" out of "abcdef"; pop returns 1 while
    // there was an entry, and accepts a null buffer and a null code.
    EXPECT_EQ(kel_err_pop(s.st, buf, sizeof buf, &code), 1);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(code, 104);
    EXPECT_EQ(s.st->n, 1);
    EXPECT_EQ(kel_err_pop(s.st, nullptr, 0, nullptr), 1);
    EXPECT_EQ(kel_err_pop(s.st, buf, sizeof buf, &code), 0);
    EXPECT_EQ(s.st->n, 0);
}

TEST(ErrStack, CopySurvivesClearingTheSource)
{
    ErrStackOwner s;
    kel_err_set_text(s.st, "title");
    kel_err_push(s.st, -1, "one");
    kel_err_push(s.st, 77, "two");
    // The copy keeps the entries and the title; clearing the source removes its entries but keeps
    // its title.
    kel_el_estack *copy = kel_err_copy(s.st);
    kel_err_clear(s.st);
    EXPECT_EQ(s.st->n, 0);
    EXPECT_EQ(s.st->text.value(), "title");
    EXPECT_EQ(copy->n, 2);
    EXPECT_EQ(copy->text.value(), "title");
    EXPECT_EQ(kel_err_format(copy, "\n").value(), "two [77]\none\n");
    kel_err_free(copy);
}

TEST(ErrStack, PrintWritesAndClears)
{
    ErrStackOwner s;
    kel_err_push(s.st, -1, "x");
    FILE *f = tmpfile();
    // Printing writes "x\n" and empties the stack.
    kel_err_print(s.st, f);
    rewind(f);
    char buf[16] = {};
    EXPECT_EQ(fread(buf, 1, sizeof buf - 1, f), 2u);
    EXPECT_STREQ(buf, "x\n");
    fclose(f);
    EXPECT_EQ(s.st->n, 0);
}

TEST(ErrStack, LongMessagesAreKeptWhole)
{
    ErrStackOwner s;
    std::string big(100000, 'x');
    kel_err_push(s.st, -1, "%s: %s", "f()[a.cpp#1]", big.c_str());
    std::string text;
    ASSERT_EQ(kel_err_pop(s.st, &text, nullptr), 1);
    // The size adds 14: the 12 characters of "f()[a.cpp#1]" and ": ".
    EXPECT_EQ(text.size(), big.size() + 14);
}

TEST(ErrStack, DeepStackFreesWithoutRecursion)
{
    kel_el_estack *st = kel_err_new();
    // 200000 entries: a free that recursed once per entry could run out of call stack.
    for (int i = 0; i < 200000; ++i)
        kel_err_push_text(st, -1, "e");
    kel_err_free(st);
}

TEST(ErrLocation, ShowsFunctionFileLine)
{
    EXPECT_EQ(kel_err_location("fn", 42, "file.cpp"), "fn()[file.cpp#42]");
    std::string here = KEL_LOC;
    // KEL_LOC holds the enclosing function, the file's base name and the line; the body of a gtest
    // test is a function named TestBody.
    EXPECT_EQ(here.rfind("TestBody()[kel_err_test.cpp#", 0), 0u) << here;
}

TEST(ErrTexts, ErrnoAndSystemCodes)
{
    errno = ENOENT;
    // The form is "what (number; system text)"; a null what leaves the leading space, and errno 0
    // gives an empty system text.
    EXPECT_EQ(kel_errno_text("open()"), "open() (2; No such file or directory)");
    errno = 0;
    EXPECT_EQ(kel_errno_text(nullptr), " (0; )");
    EXPECT_EQ(kel_win_error_text("x", 0), "x (0; )");
    EXPECT_EQ(kel_win_error_text("x", 2), "x (2; No such file or directory)");
    // A code without a system text repeats its number after the fixed wording.
    EXPECT_EQ(kel_win_error_text("x", 99999), "x (99999; cannot determinat message; 99999)");
}

// The cause a user is told of a failure is the system error it began
// with, not what a later entry (a failed undo, a caller's line) adds.
TEST(ErrTexts, TheFirstSystemErrorOfAFailureIsFoundBelowWhatFollowed)
{
    struct Case {
        const char *what;
        std::vector<std::string> pushed; // oldest first
        std::optional<int> first;
    } const cases[] = {
        {"empty", {}, std::nullopt},
        {"no system error", {"f()[a#1]: Das Verzeichnis /x existiert bereits!", "g()[b#2]: f() fails"}, std::nullopt},
        {"disk full under the callers' lines",
         {"w()[a#1]: /d/.f.tmpAb12Cd; fsync() (28; No space left on device)", "g()[b#2]: write() fails"}, 28},
        {"the first of two", {"w()[a#1]: /d/f; rename() (28; No space left on device)",
                              "u()[a#9]: /d/g; open() (13; Permission denied)"}, 28},
        {"errno 0 is none", {"w()[a#1]: x (0; )"}, std::nullopt},
        {"an unknown number", {"w()[a#1]: x (99999; cannot determinat message; 99999)"}, 99999},
        {"a path with brackets", {"w()[a#1]: /d/a (1; b)/f; open() (2; No such file or directory)"}, 2},
        {"text after the brackets", {"w()[a#1]: open() (2; No such file or directory) again"}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ErrStackOwner o;
        for (const std::string &t : c.pushed)
            kel_err_push_text(o.st, -1, t.c_str());
        // The first errno found counts from the oldest entry up; only a group "(N; text)" that
        // ends the entry counts, so brackets inside a path are skipped, a group followed by more
        // text is not taken, and 0 counts as none.
        EXPECT_EQ(kel_err_first_errno(o.st), c.first);
    }
    // A null stack gives no errno.
    EXPECT_EQ(kel_err_first_errno(nullptr), std::nullopt);
}

TEST(EwHome, ReadsOnceSetAndKeepsIt)
{
    unsetenv("EW_HOME");
    // While EW_HOME is unset the result is null and nothing is kept, so a later setting is still
    // read.
    EXPECT_EQ(ew_home(), nullptr);
    setenv("EW_HOME", "/", 1);
    ASSERT_NE(ew_home(), nullptr);
    EXPECT_STREQ(ew_home(), "/");
    setenv("EW_HOME", "/other", 1);
    // Once read, the value is kept; a later change of the variable is not seen.
    EXPECT_STREQ(ew_home(), "/");
}

TEST(EwAnchor, ProcessWideStackCollectsPushes)
{
    // Each call returns the same process-wide stack; it is cleared before and after, so other
    // tests' entries neither leak into nor come out of this one.
    kel_el_estack *a = ew_estack_anchor_get();
    EXPECT_EQ(a, ew_estack_anchor_get());
    kel_err_clear(a);
    ew_err_push(-1, "%s", "hello");
    EXPECT_EQ(kel_err_format(a, "\n").value(), "hello\n");
    kel_err_clear(a);
}

} // namespace
