// The EW-Modus count of typed characters over a period's bookings.
#include "exchange/ov_fakt.h"

#include <gtest/gtest.h>

namespace {

// Builds one booking with every field filled and only PRF, the check mark, varying, so that each
// test's expected count (29 normal, 23 check) comes from the same field values.
std::unique_ptr<ov_xml_buchung> booking(std::optional<std::string> prf)
{
    auto b = ov_xml_buchung_new();
    b->DATUM = "05.03.2015";
    b->GKONTO = "01200";
    b->BETRAG = "119.00";
    b->KONTO = "08400";
    b->STKZ2 = "3";
    b->BELEG = "R1";
    b->TEXT = "RE 1";
    b->PRF = std::move(prf);
    return b;
}

TEST(Fakt, CountsTypedCharactersOfTheBookingsThatCount)
{
    auto one = ov_xml_buchungen_new();
    one->BUCHUNGEN_LIST.push_back(booking(std::nullopt));
    EXPECT_EQ(ov_faktCount(*one, false), 29);
    EXPECT_EQ(ov_faktCount(*one, true), 23);

    // An 8-character date adds 4; characters, not bytes.
    one->BUCHUNGEN_LIST[0]->DATUM = "05.03.15";
    // "Bücher" is six characters against the four of "RE 1", so it adds 2, where its seven UTF-8
    // bytes would add 3.
    one->BUCHUNGEN_LIST[0]->TEXT = "Bücher";
    EXPECT_EQ(ov_faktCount(*one, false), 27 + 2);
}

TEST(Fakt, CheckMarkDecidesWhatCounts)
{
    // normal and check say whether the booking counts in each count: "1" counts in neither, "2"
    // and an absent mark in both, and an empty mark counts as "0" does.
    struct Case {
        std::optional<std::string> prf;
        bool normal, check;
    } cases[] = {
        {"0", true, false}, {"1", false, false}, {"2", true, true}, {"", true, false}, {std::nullopt, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.prf.value_or("(absent)"));
        auto b = ov_xml_buchungen_new();
        b->BUCHUNGEN_LIST.push_back(booking(c.prf));
        EXPECT_EQ(ov_faktCount(*b, false), c.normal ? 29 : 0);
        EXPECT_EQ(ov_faktCount(*b, true), c.check ? 23 : 0);
    }
}

TEST(Fakt, CountFileNamesTheLastMonth00ForOneMonth)
{
    // The company is padded to six digits (1234 to 001234); a last month of 0 or equal to the
    // first both name "00", so 3 to 3 gives 20150300.
    EXPECT_EQ(ov_faktPath("/d", 1234, 2015, 3, 0), "/d/tmp/00123420150300.cnt");
    EXPECT_EQ(ov_faktPath("/d", 1234, 2015, 3, 3), "/d/tmp/00123420150300.cnt");
    EXPECT_EQ(ov_faktPath("/d", 1234, 2015, 1, 12), "/d/tmp/00123420150112.cnt");
}

} // namespace
