// The period queries of the main window and the EW-Modus count file, all
// answered from the one read of the period's bookings.
#include "exchange/kelq_ov_exchange_testutil.h"

#include "exchange/ov_fakt.h"
#include "ui/kelq_msg.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

using ov_test::testBooking;

// Fixture whose bookings differ only in the check mark PRF and the import mark IMP, so each test
// can tell which of those two fields its expectations depend on.
class Queries : public ov_test::ExchangeTest {
protected:
    // Each call builds a fresh booking on account 01200 for 119.00 with receipt R1; an empty
    // optional leaves PRF or IMP unset, which the tests treat differently from the mark "0".
    std::unique_ptr<ov_xml_buchung> booking(std::optional<std::string> prf, std::optional<std::string> imp = {})
    {
        auto b = testBooking("01200", "S", "119.00", "01200", "08400");
        b->STKZ2 = "3";
        b->BELEG = "R1";
        b->PRF = std::move(prf);
        b->IMP = std::move(imp);
        return b;
    }
    // Count file path of company 1234 in 2015 for months von to bis, built by ov_faktPath under
    // the fixture's temp directory, so the tests follow its naming instead of repeating it.
    std::string countFile(int von, int bis) { return ov_faktPath(tmp.path(), 1234, 2015, von, bis); }
};

TEST_F(Queries, CountFileHoldsTheTypedCharactersOfTheCountedBookings)
{
    company(1234, 2015, 3, 3);
    kel_xml2_list<ov_xml_buchung> list;
    list.push_back(booking(std::nullopt));
    writeBookings(1234, 2015, 3, 3, std::move(list));
    open("001234", "20150300");
    // writeFakt returns 0 on success; its one read of the bookings file is what the count below is
    // made from.
    EXPECT_EQ(kelq_ovNeighbours().writeFakt(ov()), 0);
    // The path is spelled out here to pin the name: the six-digit company 001234 followed by the
    // period name 20150300 given to open, with ".cnt" added.
    EXPECT_EQ(ov_test::slurp(tmp.path() + "/tmp/00123420150300.cnt"), "29\n");
}

TEST_F(Queries, CheckModeCountsOnlyWhatItMarked)
{
    company(1234, 2015, 1, 3);
    kel_xml2_list<ov_xml_buchung> list;
    for (std::optional<std::string> prf : {std::optional<std::string>("0"), std::optional<std::string>("1"),
                                           std::optional<std::string>("2"), std::optional<std::string>()})
        list.push_back(booking(prf));
    writeBookings(1234, 2015, 1, 3, std::move(list));
    // The extra argument opens the period in check mode, which decides below which marks count and
    // which are unchecked.
    open("001234", "20150103", 1);
    EXPECT_EQ(kelq_ovNeighbours().writeFakt(ov()), 0);
    // "2" and absent count, 23 each.
    EXPECT_EQ(ov_test::slurp(countFile(1, 3)), "46\n");
    // Unchecked are the bookings without a mark or with "0".
    EXPECT_EQ(ov().countUncheckedBuchungen(), 2);
}

TEST_F(Queries, PeriodWithoutBookingsHasNoneAndWritesNoCountFile)
{
    company(1234, 2015, 1, 3);
    open("001234", "20150103");
    // With no bookings file the three queries answer false, false and 0 rather than failing.
    EXPECT_FALSE(ov().hasBuchungen());
    EXPECT_FALSE(ov().hasImportedBuchungen());
    EXPECT_EQ(ov().countUncheckedBuchungen(), 0);
    // Success with nothing to count writes no file, so an earlier count file is not overwritten
    // with zero.
    EXPECT_EQ(kelq_ovNeighbours().writeFakt(ov()), 0);
    EXPECT_FALSE(fs::exists(countFile(1, 3)));

    // An empty bookings list is treated like a missing file: still no count file.
    writeBookings(1234, 2015, 1, 3, {});
    EXPECT_EQ(kelq_ovNeighbours().writeFakt(ov()), 0);
    EXPECT_FALSE(fs::exists(countFile(1, 3)));

    kel_xml2_list<ov_xml_buchung> list;
    // A booking marked checked ("1") and imported ("1") answers all three queries without
    // reopening the period, so the queries read the file each time they are asked.
    list.push_back(booking("1", "1"));
    writeBookings(1234, 2015, 1, 3, std::move(list));
    EXPECT_TRUE(ov().hasBuchungen());
    EXPECT_TRUE(ov().hasImportedBuchungen());
    EXPECT_EQ(ov().countUncheckedBuchungen(), 0);
}

TEST_F(Queries, UnreadableBookingsFailTheCountFileAndLeaveOlderMessages)
{
    company(1234, 2015, 1, 3);
    open("001234", "20150103");
    // A truncated XML document makes the read fail, unlike the missing file above.
    std::ofstream(periodDir(1234, 2015, 1, 3) + "/buchungen.xml") << "<KEL_XML2_MAIN><broken";
    kel_err_clear(kelqApp->errorStack());
    // A message pushed first lets the test show that the failures below are added to the stack and
    // do not clear it.
    kelq_errPush("older");
    EXPECT_FALSE(ov().hasBuchungen());
    EXPECT_FALSE(ov().hasImportedBuchungen());
    EXPECT_EQ(ov().countUncheckedBuchungen(), 0);
    // The three queries answer as for an empty period and push nothing: only the older message is
    // pending.
    EXPECT_EQ(kelq_errPending(), 1);

    // writeFakt reports the read failure with 1 and adds its own frame and the reader's message
    // above the older one.
    EXPECT_EQ(kelq_ovNeighbours().writeFakt(ov()), 1);
    EXPECT_FALSE(fs::exists(countFile(1, 3)));
    const std::string stack = kel_err_format(kelqApp->errorStack(), "\n").value_or("");
    EXPECT_NE(stack.find("kelqOV::writeFakt()"), std::string::npos) << stack;
    EXPECT_NE(stack.find("ov_xml_buchungen_read() fails"), std::string::npos) << stack;
    EXPECT_NE(stack.find("older"), std::string::npos);
}

TEST_F(Queries, CountFileThatCannotBeWrittenIsReported)
{
    company(1234, 2015, 1, 3);
    kel_xml2_list<ov_xml_buchung> list;
    list.push_back(booking(std::nullopt));
    writeBookings(1234, 2015, 1, 3, std::move(list));
    open("001234", "20150103");
    // Removing the tmp directory makes opening the count file fail, and the message names the path
    // and fopen().
    fs::remove_all(tmp.path() + "/tmp");
    EXPECT_EQ(kelq_ovNeighbours().writeFakt(ov()), 1);
    const std::string stack = kel_err_format(kelqApp->errorStack(), "\n").value_or("");
    EXPECT_NE(stack.find(countFile(1, 3) + ", fopen()"), std::string::npos) << stack;
}

} // namespace
