// German ordering: umlauts with their base letters, ß as ss, case as a tie
// breaker, and equality that stays byte-exact. No installed locale involved.
#include "base/kel_collate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <random>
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
    rests.insert(rests.end(), {"", "a", "A", "ss", "ß", "\xBC" "ber", "/", "0"});
    for (const std::string &p : beginnings)
        for (const std::string &x : rests)
            for (const std::string &y : rests) {
                SCOPED_TRACE(p + x + " / " + p + y);
                ASSERT_EQ(kel_strcmp(p + x, p + y), kel_strcmp(x, y));
            }
}

TEST(Collate, ShortPlainTextsOrderAsTheirKeys)
{
    // Random texts over letters of both cases, digits and signs, from empty
    // to the longest that has a key; many share their beginnings.
    const std::string alphabet = "aAbBmMzZ09/ .-_~\x01";
    std::mt19937 random(33);
    std::vector<std::string> texts = {"", "a", "A", "01200", "0120", "Kunden", "kunden", "KUNDEN",
                                      "Lieferanten20150501", "Lieferanten20150502", std::string(32, 'z')};
    for (int i = 0; i < 300; ++i) {
        std::string t = texts[random() % texts.size()].substr(0, random() % 33);
        while (t.size() < 32 && random() % 4 != 0)
            t += alphabet[random() % alphabet.size()];
        texts.push_back(t);
    }
    std::vector<kel_str_key> keys(texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        ASSERT_TRUE(kel_str_key_make(texts[i], keys[i])) << texts[i];
    for (size_t i = 0; i < texts.size(); ++i)
        for (size_t j = 0; j < texts.size(); ++j) {
            SCOPED_TRACE(texts[i] + " / " + texts[j]);
            ASSERT_EQ(kel_str_key_cmp(keys[i], keys[j]), kel_strcmp(texts[i], texts[j]));
        }

    struct Case {
        std::string text;
        bool made;
    } cases[] = {
        {std::string(32, 'a'), true},
        {std::string(33, 'a'), false},
        {"Bär", false},
        {std::string("a\0b", 3), false},
        {"\x7f", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        kel_str_key k{{1, 2, 3, 4}, 4};
        EXPECT_EQ(kel_str_key_make(c.text, k), c.made);
        if (!c.made) {
            EXPECT_EQ(k.upper, 4u) << "the key is left as it was";
        }
    }
}

} // namespace
