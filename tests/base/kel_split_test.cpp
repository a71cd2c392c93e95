// The splitter: quoting, escapes, trim modes and the piece limit.
#include "base/kel_split.h"

#include "support/estack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Pieces = std::vector<std::string>;

// Each row feeds kel_split2 a source, its separator characters, a piece limit, a trim mode and a
// quote character. The result must be the number of pieces, and the list must hold exactly the
// expected pieces.
TEST(Split, Table)
{
    struct Case {
        const char *source;
        const char *seps;
        // The most pieces allowed. A source with exactly that many, such as "x:y:z" with 3, still
        // succeeds.
        int max;
        // As the rows show, 1 strips leading blanks, 2 strips trailing ones and 3 strips both,
        // while 7 leaves "  a  " as it was.
        int trim;
        // With 0, quoting is off, so "'a'" keeps its quote marks as plain text.
        char quote;
        Pieces expected;
    } cases[] = {
        {"a, 'b,c' ,d", ",", 5, 3, '\'', {"a", " b,c ", "d"}}, // quoted piece keeps its blanks
        {"x:y:z", ":", 3, 0, '\'', {"x", "y", "z"}},
        {"a\\:b", ":", 5, 0, '\'', {"a:b"}},
        {"a\\\\:b\\", ":", 5, 0, '\'', {"a\\", "b"}},            // escaped backslash; lone one at the end
        {"'ab''cd'", ":", 5, 0, '\'', {"abcd"}},                  // doubled quotes are dropped
        {"'a\\'b':c", ":", 5, 0, '\'', {"a'b", "c"}},             // escape inside quotes
        {"pre'x:y'post:z", ":", 5, 0, '\'', {"prex:ypost", "z"}},
        {"'a':b", ":", 5, 0, 0, {"'a'", "b"}},                    // no quote character
        {"\"a:b\"", ":", 5, 0, '"', {"a:b"}},
        {"", ":", 1, 0, '\'', {""}},
        {"a:", ":", 2, 0, '\'', {"a", ""}},
        {"a;b,c", ",;", 5, 0, '\'', {"a", "b", "c"}},
        {"  a  :  b  ", ":", 5, 1, '\'', {"a  ", "b  "}},
        {"  a  :  b  ", ":", 5, 2, '\'', {"  a", "  b"}},
        {"  a  :  b  ", ":", 5, 3, '\'', {"a", "b"}},
        {"  a  :  b  ", ":", 5, 7, '\'', {"  a  ", "  b  "}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source);
        // The stale entry proves kel_split2 empties the output list before it fills it.
        Pieces got{"stale"};
        EXPECT_EQ(kel_split2(c.source, got, c.seps, c.max, c.trim, c.quote, nullptr),
                  static_cast<int>(c.expected.size()));
        EXPECT_EQ(got, c.expected);
    }
}

// kel_split here always splits on ":" with trim 0. Too many pieces, or a quote still open at the
// end of the source, gives -1, an empty list and one stack entry with code KEL_ERR_SPLIT. In
// "'ab\\'" the escaped quote does not close the string, and in "'ab''" the doubled quote is a
// literal, so both run to the end.
TEST(Split, FailuresPushCode104)
{
    struct Case {
        const char *source;
        int max;
        const char *message;
    } cases[] = {
        {"x:y:z", 2, "too many pieces (max: 2)"},
        {"a:b", 1, "too many pieces (max: 1)"},
        {"a", 0, "too many pieces (max: 0)"},
        {"a:'bc", 5, "EOL while scan string"},
        {"'ab\\'", 5, "EOL while scan string"},
        {"'ab''", 5, "EOL while scan string"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source);
        ov_test::Stack s;
        Pieces got{"stale"};
        EXPECT_EQ(kel_split(c.source, got, ":", c.max, 0, s.st), -1);
        EXPECT_TRUE(got.empty());
        EXPECT_EQ(s.size(), 1);
        EXPECT_TRUE(kel_err_has_code(s.st, KEL_ERR_SPLIT));
        // The entry starts with "kel_split2()[", so failures from kel_split are reported under
        // kel_split2's name.
        EXPECT_EQ(s.top().rfind("kel_split2()[", 0), 0u) << s.top();
        EXPECT_EQ(s.top_message(), c.message);
        // Without a stack the failure is reported by the result alone.
        EXPECT_EQ(kel_split(c.source, got, ":", c.max, 0, nullptr), -1);
    }
}

} // namespace
