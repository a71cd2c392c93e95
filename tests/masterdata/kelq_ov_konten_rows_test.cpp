// Rules of the chart list without a window: where the group rows go after a
// header sort, and the description's sort key.
#include "masterdata/kelq_ov_konten_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Turns the index order that kelq_ovGroupRowsInFront returns back into keys, so each case can be
// checked as a list of keys. Every returned index must therefore be a valid position in keys.
std::vector<std::string> reordered(const std::vector<std::string> &keys)
{
    std::vector<std::string> out;
    for (int i : kelq_ovGroupRowsInFront(keys))
        out.push_back(keys[static_cast<size_t>(i)]);
    return out;
}

TEST(KontenRows, GroupRowsGoBackInFrontOfTheirTypes)
{
    using Keys = std::vector<std::string>;
    // Each case pairs the order after a header sort with the order after the group rows have moved
    // back. In "descending by number", 60000 moves ahead of 60001 and 00000 moves ahead of 08400
    // and 01000, while 40005 and 40001 keep their sorted order behind 40000.
    struct Case {
        const char *what;
        Keys sorted, expected;
    } cases[] = {
        {"descending by number",
         {"60001", "60000", "40005", "40001", "40000", "08400", "01000", "00000"},
         {"60000", "60001", "40000", "40005", "40001", "00000", "08400", "01000"}},
        {"already in place", {"00000", "01000", "40000", "40001"}, {"00000", "01000", "40000", "40001"}},
        {"a type without accounts keeps its group row",
         {"60000", "40001", "40000", "00000", "01000"},
         {"60000", "40000", "40001", "00000", "01000"}},
        {"written-back keys are longer", {"0840000", "00000", "0100005"}, {"00000", "0840000", "0100005"}},
        {"empty", {}, {}},
    };
    for (const Case &c : cases) {
        // Names the case in any failure message, because all cases share one test.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(reordered(c.sorted), c.expected);
    }
}

TEST(KontenRows, DescriptionKeyFoldsUmlautsSoTheySortWithTheirBaseLetter)
{
    // The key is the digit, one space, then the description with ä, ö and ü folded to a, o and u
    // in either case and ß turned to s. For example, "Größe" becomes "Grose".
    EXPECT_EQ(kelq_ovDescSortKey(0, "Überweisungen"), "0 Uberweisungen");
    EXPECT_EQ(kelq_ovDescSortKey(4, "Größe äÄöÖü"), "4 Grose aAoOu");
    // An empty description still gives the digit and its space.
    EXPECT_EQ(kelq_ovDescSortKey(6, ""), "6 ");
}

} // namespace
