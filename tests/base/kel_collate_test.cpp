// German ordering: umlauts with their base letters, ß as ss, case as a tie
// breaker, and equality that stays byte-exact. No installed locale involved.
#include "base/kel_collate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <string>
#include <vector>

namespace {

const std::vector<std::string> german_order = {
    "1200",   "Apfel", "arg",     "Arg",     "Ärger", "Ast",   "Bär",  "Bären", "Baum",
    "Mueller", "Muller", "Müller", "Strasse", "Straße", "Strasser", "über", "Zebra",
};

TEST(Collate, SortsGermanDictionaryOrder)
{
    std::vector<std::string> v = german_order;
    std::reverse(v.begin(), v.end());
    std::sort(v.begin(), v.end(), kel_str_less());
    EXPECT_EQ(v, german_order);
}

TEST(Collate, OrderIsTheSameUnderAnyProcessLocale)
{
    const char *old = std::setlocale(LC_ALL, nullptr);
    std::string saved = old ? old : "C";
    ASSERT_TRUE(std::setlocale(LC_ALL, "C"));
    std::vector<std::string> v(german_order.rbegin(), german_order.rend());
    std::sort(v.begin(), v.end(), kel_str_less());
    if (std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        std::vector<std::string> w(german_order.rbegin(), german_order.rend());
        std::sort(w.begin(), w.end(), kel_str_less());
        EXPECT_EQ(w, v);
    }
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(v, german_order);
}

TEST(Collate, ZeroOnlyForByteEqualTexts)
{
    struct Case {
        const char *a, *b;
        int expected;
    } cases[] = {
        {"Ärger", "Ärger", 0},
        {"Arger", "Ärger", -1},  // unaccented first
        {"ärger", "Ärger", -1},  // lower case first
        {"Strasse", "Straße", -1},
        {"Straße", "Strasse", 1},
        {"\xE4rger", "ärger", 1}, // a stray ISO-8859-1 byte still differs
        {"Þa", "Ùa", -1},         // th before u, though the second bytes order the other way
        {"", "a", -1},
        {nullptr, "", -1},
        {"", nullptr, 1},
        {nullptr, nullptr, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.a ? c.a : "NULL") + " / " + (c.b ? c.b : "NULL"));
        EXPECT_EQ(kel_strcmp(c.a, c.b), c.expected);
        EXPECT_EQ(kel_str_equal(c.a, c.b), c.expected == 0);
    }
}

TEST(Collate, CommonBeginningLeavesTheOrderToTheRest)
{
    // Keys of long lists share their beginnings; whatever comes before the
    // first difference, also characters of several bytes, must not change
    // the result, at any level.
    const std::vector<std::string> beginnings = {"", "01200/2015", "Kunden/", "Bär ", "Straß", "ä"};
    std::vector<std::string> rests = german_order;
    rests.insert(rests.end(), {"", "a", "A", "ss", "ß", "\xBCber", "/", "0"});
    for (const std::string &p : beginnings)
        for (const std::string &x : rests)
            for (const std::string &y : rests) {
                SCOPED_TRACE(p + x + " / " + p + y);
                ASSERT_EQ(kel_strcmp(p + x, p + y), kel_strcmp(x, y));
            }
}

} // namespace
