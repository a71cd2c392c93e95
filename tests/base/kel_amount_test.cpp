// Money arithmetic: rounding, truncation and comparison through the decimal
// text, identical under a German LC_NUMERIC and for any finite double.
#include "base/kel_amount.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cmath>
#include <limits>
#include <string>

namespace {

// Runs the money checks once under "C" and once with a German decimal comma.
class Amount : public ::testing::TestWithParam<const char *> {
protected:
    // The current LC_NUMERIC name is saved so TearDown can restore it, with "C" when the query
    // gives null. The test fails if the requested locale cannot be set. For the non-C locale,
    // snprintf must really print 1.5 as "1,5".
    void SetUp() override
    {
        const char *old = std::setlocale(LC_NUMERIC, nullptr);
        saved_ = old ? old : "C";
        // tools/deps generates the German locale; without it this proves nothing.
        ASSERT_TRUE(std::setlocale(LC_NUMERIC, GetParam())) << GetParam() << " not installed";
        if (std::string(GetParam()) != "C") {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%.1f", 1.5);
            ASSERT_STREQ(buf, "1,5"); // the process really formats with a comma now
        }
    }
    void TearDown() override { std::setlocale(LC_NUMERIC, saved_.c_str()); }

private:
    // A copy is held because the string setlocale returns may be overwritten by a later setlocale
    // call.
    std::string saved_;
};

TEST_P(Amount, RoundsHalfAwayFromZeroOnTheText)
{
    struct Case {
        int decimals;
        double value, expected;
    } cases[] = {
        {2, 1.005, 1.01},     {2, -1.005, -1.01},   {0, 2.5, 3.0},       {0, -2.5, -3.0},
        {2, 2.675, 2.68},     {2, -2.675, -2.68},   {2, 0.004999999, 0.01}, {2, 0.0, 0.0},
        {2, 0.0049, 0.0},     {2, 1234567.895, 1234567.9}, {7, 0.123456785, 0.1234568},
        {2, 19.994999, 19.99},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "round(" << c.decimals << ", " << c.value << ")");
        EXPECT_DOUBLE_EQ(kel_amount_round(c.decimals, c.value), c.expected);
    }
    // A negative input that rounds to zero gives +0.0, never -0.0.
    EXPECT_FALSE(std::signbit(kel_amount_round(2, -0.001)));
    EXPECT_FALSE(std::signbit(kel_amount_round(2, -0.0)));
}

TEST_P(Amount, TruncatesTowardZeroThroughSixDecimals)
{
    struct Case {
        int decimals;
        double value, expected;
    } cases[] = {
        {2, 19.999, 19.99}, {2, -19.999, -19.99}, {2, 0.57, 0.57}, {2, -0.57, -0.57},
        {0, 2.9, 2.0},      {0, -2.9, -2.0},      {2, 0.0099, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "trunc(" << c.decimals << ", " << c.value << ")");
        EXPECT_DOUBLE_EQ(kel_amount_trunc(c.decimals, c.value), c.expected);
    }
    EXPECT_FALSE(std::signbit(kel_amount_trunc(2, -0.0099)));
}

TEST_P(Amount, ComparesOnEightDecimals)
{
    // Values count as equal when they agree to eight decimals. 0.00000001 differs in the eighth
    // decimal and is unequal to 0. -0.000000004 shows as zero there and is equal to 0.
    EXPECT_EQ(kel_amount_equal(0.1 + 0.2, 0.3), 1);
    EXPECT_EQ(kel_amount_equal(-0.000000004, 0), 1);
    EXPECT_EQ(kel_amount_equal(-0.0, 0.0), 1);
    EXPECT_EQ(kel_amount_equal(0.00000001, 0), 0);
    EXPECT_EQ(kel_amount_equal(-0.00000002, 0), 0);
    EXPECT_EQ(kel_amount_equal(1234.5, 1234.50000000001), 1);
    EXPECT_EQ(kel_amount_equal(1234.5, 1234.51), 0);
}

TEST_P(Amount, HugeAndOddValuesDoNotAbort)
{
    EXPECT_DOUBLE_EQ(kel_amount_round(2, 1e30), 1e30);
    EXPECT_DOUBLE_EQ(kel_amount_trunc(2, -1e30), -1e30);
    EXPECT_EQ(kel_amount_equal(1e30, 1e30), 1);
    EXPECT_EQ(kel_amount_equal(1e30, 1.0000001e30), 0);
    double max = std::numeric_limits<double>::max();
    EXPECT_EQ(kel_amount_equal(max, max), 1);
    EXPECT_TRUE(std::isfinite(kel_amount_round(0, max)));
    EXPECT_TRUE(std::isinf(kel_amount_trunc(2, max))); // max * 100 overflows
    // Results beyond the int32 range are clamped to its maximum or minimum.
    EXPECT_EQ(kel_amount_round_int(1e30), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(kel_amount_to_long(-1e30), std::numeric_limits<int32_t>::min());
    // NaN and infinity only have to return without aborting; their results are not checked.
    kel_amount_round(2, std::numeric_limits<double>::quiet_NaN());
    kel_amount_round_int(std::numeric_limits<double>::infinity());
}

TEST_P(Amount, IntegerResults)
{
    EXPECT_EQ(kel_amount_round_int(2.5), 3);
    EXPECT_EQ(kel_amount_round_int(-2.5), -3);
    EXPECT_EQ(kel_amount_round_int(2.4999999), 2);
    EXPECT_EQ(kel_amount_round_int(2.499999999), 3); // eight decimals: 2.50000000
    EXPECT_EQ(kel_amount_round_int(-0.5), -1);
    EXPECT_EQ(kel_amount_to_long(19.99), 19);
    EXPECT_EQ(kel_amount_to_long(-19.99), -19);
    EXPECT_EQ(kel_amount_near(1.0, 1.04, -0.05), 1);
    EXPECT_EQ(kel_amount_near(1.0, 1.06, 0.05), 0);
}

// Every TEST_P of Amount runs twice, once under "C" and once under the German locale.
INSTANTIATE_TEST_SUITE_P(Locales, Amount, ::testing::Values("C", "de_DE.UTF-8"));

} // namespace
