// Amount texts in integer cents: the one reading (half away from zero on the
// decimal digits, '.' or ',' as the point), the strict stored form, the
// written form and the held sum.
#include "base/kel_cents.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace {

constexpr int64_t maxCents = std::numeric_limits<int64_t>::max();
constexpr int64_t minCents = std::numeric_limits<int64_t>::min();

TEST(Cents, ReadsTheLeadingAmountRoundedHalfAwayFromZero)
{
    struct Case {
        const char *text;
        std::optional<int64_t> cents;
    } cases[] = {
        {"0.005", 1},
        {"1.005", 101},
        {"2.675", 268},
        {"-0.005", -1},
        {"-2.675", -268},
        {"0.004999", 0},
        {"-0.004", 0},
        {"12,50", 1250},
        {"99999999999.99", 9999999999999},
        {"119.00", 11900},
        {"20", 2000},
        {"20.5", 2050},
        {".5", 50},
        {"-.5", -50},
        {"+3", 300},
        {"  \t7.10 EUR", 710},
        {"1.234,56", 123},
        {"12.", 1200},
        {"1e3", 100},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"-", std::nullopt},
        {".", std::nullopt},
        {",50", 50},
        {"92233720368547758.07", maxCents},
        {"-92233720368547758.07", -maxCents},
        {"92233720368547758.08", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"92233720368547758.065", maxCents},
        {"92233720368547758.075", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(kel_cents_read(c.text), c.cents);
    }
}

TEST(Cents, TheReadingIgnoresTheProcessLocale)
{
    const std::string old = std::setlocale(LC_NUMERIC, nullptr);
    // tools/deps generates the German locale; without it this proves nothing.
    ASSERT_TRUE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"));
    EXPECT_EQ(kel_cents_read("2.675"), 268);
    EXPECT_EQ(kel_cents_read("2,675"), 268);
    EXPECT_EQ(kel_cents_text(-268), "-2.68");
    std::setlocale(LC_NUMERIC, old.c_str());
}

TEST(Cents, OtherPlacesScaleTheSameWay)
{
    EXPECT_EQ(kel_fixed_read("12345", 0), 12345);
    EXPECT_EQ(kel_fixed_read("12345.5", 0), 12346);
    EXPECT_EQ(kel_fixed_read("-12345.5", 0), -12346);
    EXPECT_EQ(kel_fixed_read("12345.495", 0), 12345);
    EXPECT_EQ(kel_fixed_read("0.0000000015", 9), 2);
    EXPECT_EQ(kel_fixed_read("1.5", 3), 1500);
}

TEST(Cents, TheStoredFormIsAWholeTextWithAPoint)
{
    struct Case {
        const char *text;
        std::optional<int64_t> cents;
    } cases[] = {
        {"20", 2000},      {"20.5", 2050},         {"20.50", 2050},       {"1.005", 101},
        {"-3.00", -300},   {"0.00", 0},            {"20,50", std::nullopt}, {" 20", std::nullopt},
        {"20 ", std::nullopt}, {"20 EUR", std::nullopt}, {"", std::nullopt}, {".", std::nullopt},
        {".5", std::nullopt}, {"20.", std::nullopt}, {"+20", std::nullopt}, {"-", std::nullopt},
        {"abc", std::nullopt}, {"1.2.3", std::nullopt}, {"99999999999999999999", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(kel_cents_stored(c.text), c.cents);
    }
}

TEST(Cents, WritesTwoDecimalsAndNeverANegativeZero)
{
    struct Case {
        int64_t cents;
        const char *text;
    } cases[] = {
        {0, "0.00"},         {5, "0.05"},        {-5, "-0.05"},      {1250, "12.50"},
        {-1250, "-12.50"},   {9999999999999, "99999999999.99"},      {maxCents, "92233720368547758.07"},
        {minCents, "-92233720368547758.08"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(kel_cents_text(c.cents), c.text);
        if (c.cents != minCents) {
            EXPECT_EQ(kel_cents_read(c.text), c.cents);
        }
    }
}

TEST(Cents, SumsAreHeldAtTheEndsOfTheRange)
{
    EXPECT_EQ(kel_cents_add(1, 2), 3);
    EXPECT_EQ(kel_cents_add(maxCents, 1), maxCents);
    EXPECT_EQ(kel_cents_add(minCents, -1), minCents);
    EXPECT_EQ(kel_cents_add(maxCents, minCents), -1);
}

} // namespace
