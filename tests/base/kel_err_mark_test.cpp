// Taking back what one attempt pushed: entries older than the mark stay,
// and codes are looked for only among the newer ones.
#include "base/kel_err.h"

#include "support/estack.h"

#include <gtest/gtest.h>

namespace {

TEST(ErrMark, CodesAreSoughtAndDroppedOnlyAboveTheMark)
{
    ov_test::Stack st;
    kel_err_push(st.st, 78, "older wrong key");
    kel_err_push(st.st, -1, "older entry");
    int mark = st.size();
    EXPECT_EQ(kel_err_has_code_since(st.st, mark, 78), 0);

    kel_err_push(st.st, -1, "attempt 1");
    kel_err_push(st.st, 77, "attempt 2");
    EXPECT_EQ(kel_err_has_code_since(st.st, mark, 77), 1);
    EXPECT_EQ(kel_err_has_code_since(st.st, mark, 78), 0);

    kel_err_pop_to(st.st, mark);
    EXPECT_EQ(st.size(), 2);
    EXPECT_EQ(st.text(), "older entry\nolder wrong key [78]\n");
    kel_err_pop_to(st.st, mark + 5); // nothing newer: nothing happens
    EXPECT_EQ(st.size(), 2);
}

} // namespace
