// The import writer on real bookings files: numbering, links, sums and
// totals, and a file that is never lost.
#include "base/kel_format.h"
#include "import/core/ov_datev_export.h"
#include "import/core/ov_import_csv.h"
#include "import/core/ov_import_ov2.h"
#include "import/ov_import_writer.h"
#include "journal/ov_journal_rules_testutil.h"
#include "support/bytes.h"
#include "support/estack.h"
#include "support/io_fault.h"
#include "support/ov_data_dir_builder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>

using namespace ov_test;

namespace {

// Key under which writeExisting encrypts the file and each test opens and reads it back; the
// "another key" case of the refusal test differs from it in every digit.
const char *const kKey = "00112233445566778899aabbccddeeff";

// A bookings file whose highest running number, 41, is in "Kunden".
void writeExisting(const std::string &path)
{
    // The stored sums and totals are written as given rather than computed from the two bookings,
    // so the tests can tell whether the writer continues from the stored figures.
    auto doc = ov_xml_buchungen_new();
    const struct {
        const char *jid, *seq, *sh, *betrag;
    } old[] = {{"01200", "01200/00000007", "S", "10.00"}, {"Kunden", "Kunden/00000041", "H", "2.50"}};
    for (const auto &o : old) {
        auto b = ov_xml_buchung_new();
        b->JID = o.jid;
        b->SEQ = o.seq;
        b->SH = o.sh;
        b->BETRAG = o.betrag;
        doc->BUCHUNGEN_LIST.push_back(std::move(b));
    }
    // Only 01200 gets a sum entry, although "Kunden" holds a booking too; its 2.50 appears in
    // HABEN_TOTAL alone.
    auto s = ov_xml_summe_new();
    s->KONTO = "01200";
    s->SOLL = "10.00";
    s->HABEN = "0.00";
    doc->SUMMEN_LIST.push_back(std::move(s));
    doc->SOLL_TOTAL = "10.00";
    doc->HABEN_TOTAL = "2.50";
    Stack st;
    ASSERT_EQ(ov_xml_buchungen_write(doc.get(), path, kKey, st.st), 0) << st.text();
}

// No SEQ, BID or GID is set, so every identifier the tests check comes from the writer.
std::unique_ptr<ov_xml_buchung> booking(const char *jid, const char *sh, const char *betrag, const char *konto,
                                        const char *gkonto)
{
    auto b = ov_xml_buchung_new();
    b->JID = jid;
    b->SH = sh;
    b->BETRAG = betrag;
    b->KONTO = konto;
    b->GKONTO = gkonto;
    b->DATUM = "07.03.2015";
    return b;
}

// The journal's look-ups of a period whose tax keys 1 to 9 apply on every
// date.
const TableLookups &writerLookups()
{
    // Built once on first call and shared by every test through the returned reference.
    static const TableLookups lookups = [] {
        TableLookups l;
        l.rateFrom = 9;
        return l;
    }();
    return lookups;
}

// A booking read from no file.
ovImportPair single(std::unique_ptr<ov_xml_buchung> b)
{
    // A null counter marks a booking that adds one record only, with no partner to link.
    return ovImportPair{std::move(b), nullptr};
}

void addPair(ovImportWriter &w, const char *jid, const char *sh, const char *betrag, const char *konto,
             const char *gkonto, const char *counterJid)
{
    // The counter is derived from the main booking, then moved to its own journal. As the first
    // test shows, the derived counter has the opposite side and Konto and GKonto swapped.
    ovImportPair pair{booking(jid, sh, betrag, konto, gkonto), nullptr};
    pair.counter = ov_import_counter_booking(*pair.main);
    pair.counter->JID = counterJid;
    // add returns true only when the journal's check passes both bookings.
    EXPECT_TRUE(w.add(std::move(pair)));
}

std::string summe(const ov_xml_buchungen &doc, const char *jid)
{
    const ov_xml_summe *s = ov_xml_summe_find(doc.SUMMEN_LIST, jid);
    // "none" tells a journal without a sum entry apart from one whose sums are zero.
    return s ? *s->SOLL + "/" + *s->HABEN : "none";
}

TEST(ImportWriter, NumbersLinksAndSumsContinueTheFile)
{
    TempDir dir;
    const std::string path = dir.file("buchungen.xml");
    writeExisting(path);
    Stack st;
    ovImportWriter w(writerLookups(), false);
    ASSERT_EQ(w.open(path, kKey, "here()", st.st), 0) << st.text();
    addPair(w, "08400", "S", "3.00", "01200", "08400", "01200");
    addPair(w, "Kunden", "H", "1234.56", "01200", "40001", "Kunden");
    // count covers only bookings added since open, two per pair, not the two already in the file.
    EXPECT_EQ(w.count(), 4);
    ASSERT_EQ(w.write("here()", st.st), 0) << st.text();

    auto doc = ov_xml_buchungen_read(path, kKey, st.st);
    ASSERT_TRUE(doc) << st.text();
    // The two old bookings stay first, and the four added ones follow in add order.
    ASSERT_EQ(doc->BUCHUNGEN_LIST.size(), 6u);
    const std::regex bid(R"(\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\})");
    // One counter runs across journals: 08400 gets 42 and the counter in 01200 gets 43, after the
    // highest stored 41.
    const char *seqs[] = {"08400/00000042", "01200/00000043", "Kunden/00000044", "Kunden/00000045"};
    for (int i = 0; i < 4; ++i) {
        const ov_xml_buchung &b = *doc->BUCHUNGEN_LIST[2 + i];
        EXPECT_EQ(*b.SEQ, seqs[i]);
        EXPECT_TRUE(std::regex_match(b.BID->str(), bid)) << *b.BID;
        // i ^ 1 pairs 0 with 1 and 2 with 3, so each booking's GID must be its partner's BID.
        const ov_xml_buchung &partner = *doc->BUCHUNGEN_LIST[2 + (i ^ 1)];
        EXPECT_EQ(*b.GID, *partner.BID);
    }
    // The counter booking written for the 08400 debit carries the opposite side, and its accounts
    // are the main booking's swapped.
    EXPECT_EQ(*doc->BUCHUNGEN_LIST[3]->SH, "H");
    EXPECT_EQ(*doc->BUCHUNGEN_LIST[3]->KONTO, "08400");
    EXPECT_EQ(*doc->BUCHUNGEN_LIST[3]->GKONTO, "01200");
    // Sums continue from the stored entries. 01200 keeps its 10.00 debit and gains the 3.00 credit
    // of the counter. Kunden had no entry, so its old 2.50 is not re-added: 1234.56 on both sides.
    EXPECT_EQ(summe(*doc, "08400"), "3.00/0.00");
    EXPECT_EQ(summe(*doc, "01200"), "10.00/3.00");
    EXPECT_EQ(summe(*doc, "Kunden"), "1234.56/1234.56");
    // Totals also continue. Debit 10.00 + 3.00 + 1234.56 = 1247.56, and credit 2.50 + 3.00 +
    // 1234.56 = 1240.06.
    EXPECT_EQ(*doc->SOLL_TOTAL, "1247.56");
    EXPECT_EQ(*doc->HABEN_TOTAL, "1240.06");
}

TEST(ImportWriter, MissingFileIsCreatedEmptyOneRewritten)
{
    TempDir dir;
    const std::string path = dir.file("buchungen.xml");
    Stack st;
    {
        ovImportWriter w(writerLookups(), false);
        // Opening a path with no file succeeds and starts an empty document.
        ASSERT_EQ(w.open(path, kKey, "here()", st.st), 0) << st.text();
        w.add(single(booking("Umbuchungen", "S", "1.00", "01200", "08400")));
        ASSERT_EQ(w.write("here()", st.st), 0) << st.text();
    }
    // A second writer that adds nothing and writes must leave the single booking, its number and
    // its totals as they were.
    ovImportWriter again(writerLookups(), false);
    ASSERT_EQ(again.open(path, kKey, "here()", st.st), 0) << st.text();
    ASSERT_EQ(again.write("here()", st.st), 0);
    auto doc = ov_xml_buchungen_read(path, kKey, st.st);
    ASSERT_TRUE(doc) << st.text();
    ASSERT_EQ(doc->BUCHUNGEN_LIST.size(), 1u);
    // With no earlier bookings, numbering starts at 1.
    EXPECT_EQ(*doc->BUCHUNGEN_LIST[0]->SEQ, "Umbuchungen/00000001");
    EXPECT_EQ(*doc->SOLL_TOTAL, "1.00");
    // The single booking has no counter, so the credit total stays at zero.
    EXPECT_EQ(*doc->HABEN_TOTAL, "0.00");
}

TEST(ImportWriter, UnreadableFileIsRefusedAndKept)
{
    TempDir dir;
    const std::string path = dir.file("buchungen.xml");
    writeExisting(path);
    const std::string whole = dir.read("buchungen.xml");
    const struct {
        const char *name;
        std::string content;
        const char *key;
    } cases[] = {
        {"another key", whole, "ffeeddccbbaa99887766554433221100"},
        {"cut in half", whole.substr(0, whole.size() / 2), kKey},
        {"empty", "", kKey},
        {"random", binary(4000), kKey},
        {"plain key for an encrypted file", whole, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case replaces the whole file, so no case depends on what the one before left.
        dir.write("buchungen.xml", c.content);
        Stack st;
        ovImportWriter w(writerLookups(), false);
        // open returns 1, and the label passed to it prefixes the message pushed on the stack.
        EXPECT_EQ(w.open(path, c.key, "ImportCSV()[f#1]", st.st), 1);
        EXPECT_EQ(st.top(), "ImportCSV()[f#1]: ov_xml_buchungen_read() fails");
        // The refused file must keep its exact bytes, even when they are empty or cut.
        EXPECT_EQ(dir.read("buchungen.xml"), c.content);
    }
}

TEST(ImportWriter, FailedWriteLeavesTheOldFile)
{
    TempDir dir;
    const std::string path = dir.file("buchungen.xml");
    writeExisting(path);
    const std::string before = dir.read("buchungen.xml");
    Stack st;
    ovImportWriter w(writerLookups(), false);
    ASSERT_EQ(w.open(path, kKey, "here()", st.st), 0);
    w.add(single(booking("Umbuchungen", "S", "1.00", "01200", "08400")));
    // The injected fault makes the rename step fail while the fault object lives, so write fails
    // after the booking was accepted.
    IoFault fault("rename");
    EXPECT_EQ(w.write("ImportCSV()[f#2]", st.st), 1);
    EXPECT_EQ(st.top(), "ImportCSV()[f#2]: ov_xml_buchungen_write() fails");
    // A failed write must leave the earlier file unchanged byte for byte.
    EXPECT_EQ(dir.read("buchungen.xml"), before);
}

TEST(ImportWriter, KeptIdentifiersAndBookingsWithoutSide)
{
    TempDir dir;
    Stack st;
    ovImportWriter w(writerLookups(), false);
    // A null key opens the file plain; the file does not exist yet, so the period holds no BID.
    ASSERT_EQ(w.open(dir.file("b.xml"), nullptr, "here()", st.st), 0);
    std::vector<std::unique_ptr<ov_xml_buchung>> copies;
    copies.push_back(booking("Kunden", "S", "5.00", "01200", "40001"));
    copies.back()->BID = "{kept}";
    // A copy whose BID the period does not hold keeps it.
    w.addCopies(std::move(copies));
    EXPECT_EQ(*w.document().BUCHUNGEN_LIST.back()->BID, "{kept}");
    auto fresh = booking("Kunden", "S", "5.00", "01200", "40001");
    fresh->BID = "{old}";
    ASSERT_TRUE(w.add(single(std::move(fresh))));
    // add gives every booking a fresh BID, whatever it came with.
    EXPECT_NE(*w.document().BUCHUNGEN_LIST.back()->BID, "{old}");
    // no side: counted, summed nowhere
    ASSERT_TRUE(w.add(single(booking("Kunden", "X", "7.00", "01200", "40001"))));
    // The copy, the fresh booking and the side-X booking all count: 3.
    EXPECT_EQ(w.count(), 3);
    // Two 5.00 debits make 10.00; the side X adds to neither column.
    EXPECT_EQ(summe(w.document(), "Kunden"), "10.00/0.00");
}

// A period's bookings file: a counter-booking pair, a single booking, a
// cash-discount booking of the pair's main booking, a deleted one.
std::unique_ptr<ov_xml_buchungen> ownPeriod()
{
    auto doc = ov_xml_buchungen_new();
    const struct {
        const char *bid, *gid, *sid, *sh, *betrag, *del;
    } rows[] = {{"{a}", "{b}", nullptr, "S", "100.00", nullptr}, {"{b}", "{a}", nullptr, "H", "100.00", nullptr},
                {"{c}", nullptr, nullptr, "S", "7.00", nullptr},  {"{d}", nullptr, "{a}", "H", "2.00", nullptr},
                {"{e}", "{c}", nullptr, "H", "9.00", "1"}};
    // Numbers run 1 to 5 in row order, so SEQ tells the rows apart in failure messages.
    int seq = 0;
    for (const auto &r : rows) {
        auto b = booking("Umbuchungen", r.sh, r.betrag, "01200", "08400");
        // Links only point inside the file: {a} and {b} name each other, {d} names {a} through
        // SID, and the deleted {e} names {c}.
        b->SEQ = kel_format("Umbuchungen/%08d", ++seq);
        b->BID = r.bid;
        if (r.gid)
            b->GID = r.gid;
        if (r.sid)
            b->SID = r.sid;
        if (r.del)
            b->DEL = r.del;
        doc->BUCHUNGEN_LIST.push_back(std::move(b));
    }
    return doc;
}

// A period's own bookings imported back into it: every copy whose BID the
// period holds gets a new one and the links of the other copies follow, so
// that the export still writes each posting once (before, a copy kept its
// BID, the export paired it with the original and wrote the copied pair from
// both sides).
TEST(ImportWriter, CopiesIntoTheirOwnPeriodKeepTheirPairsApart)
{
    TempDir dir;
    Stack st;
    const std::string period = dir.file("buchungen.xml");
    ASSERT_EQ(ov_xml_buchungen_write(ownPeriod().get(), period, kKey, st.st), 0) << st.text();
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ovImportWriter w(writerLookups(), false);
        // Round 2 reopens the file written in round 1, so the copies then collide with both the
        // originals and the first round's copies.
        ASSERT_EQ(w.open(period, kKey, "here()", st.st), 0) << st.text();
        // ov_import_ov2_bookings leaves out the deleted row, which is why each import adds four
        // bookings.
        w.addCopies(ov_import_ov2_bookings(*ownPeriod()));
        ASSERT_EQ(w.write("here()", st.st), 0) << st.text();
        auto doc = ov_xml_buchungen_read(period, kKey, st.st);
        ASSERT_TRUE(doc) << st.text();
        // The deleted booking, then four of the five per import.
        ASSERT_EQ(doc->BUCHUNGEN_LIST.size(), 5u + 4u * round);

        std::map<std::string, const ov_xml_buchung *> byBid;
        for (const auto &b : doc->BUCHUNGEN_LIST)
            EXPECT_TRUE(byBid.emplace(*b->BID, b.get()).second) << "BID twice: " << *b->BID;
        for (size_t i = 0; i < doc->BUCHUNGEN_LIST.size(); ++i) {
            const ov_xml_buchung &b = *doc->BUCHUNGEN_LIST[i];
            // A block of copies stands together; its links stay inside it.
            const size_t block = i < 5 ? 0 : (i - 5) / 4 + 1;
            for (const kel_xml2_str *link : {&b.GID, &b.SID}) {
                // Absent or empty links are skipped, and so is every link of a deleted booking,
                // whose GID still names {c}.
                if (!*link || (*link)->empty() || b.DEL)
                    continue;
                ASSERT_TRUE(byBid.count(**link)) << **link;
                const ov_xml_buchung *partner = byBid[**link];
                size_t at = 0;
                while (doc->BUCHUNGEN_LIST[at].get() != partner)
                    ++at;
                EXPECT_EQ(at < 5 ? 0 : (at - 5) / 4 + 1, block) << *b.SEQ;
                if (link == &b.GID) {
                    // GID must be symmetric: the partner's GID names this booking's BID. SID is
                    // one-way, so it is only checked to stay in the block.
                    EXPECT_EQ(partner->GID, b.BID) << *b.SEQ;
                }
            }
        }

        int written = 0;
        ovDatevExportHead head;
        head.year = 2015;
        head.monthFrom = 3;
        // written counts the postings the export wrote. Three per block over round + 1 blocks
        // gives 6 after round 1 and 9 after round 2.
        const std::string batch = ov_datev_export_text(head, doc->BUCHUNGEN_LIST, &written);
        // Each block: the pair as one line, the single booking, the discount.
        EXPECT_EQ(written, 3 * (round + 1)) << batch;
    }
}

// Copies whose BIDs the period does not hold keep every identifier.
TEST(ImportWriter, CopiesWithoutCollisionKeepTheirIdentifiers)
{
    TempDir dir;
    Stack st;
    ovImportWriter w(writerLookups(), false);
    ASSERT_EQ(w.open(dir.file("b.xml"), nullptr, "here()", st.st), 0);
    w.addCopies(ov_import_ov2_bookings(*ownPeriod()));
    const auto &list = w.document().BUCHUNGEN_LIST;
    // Only the four live rows arrive; the deleted one is not copied.
    ASSERT_EQ(list.size(), 4u);
    const char *bids[] = {"{a}", "{b}", "{c}", "{d}"};
    for (size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(list[i]->BID, bids[i]);
    // With no collision, the links stay as in the source, not rewritten.
    EXPECT_EQ(list[0]->GID, "{b}");
    EXPECT_EQ(list[1]->GID, "{a}");
    EXPECT_EQ(list[3]->SID, "{a}");
}

// A period that holds only one of a pair's BIDs: that copy gets a new BID,
// its partner keeps its own, and the two still name each other; the
// discount that named the renamed copy follows it.
TEST(ImportWriter, CopiesOfWhichOneCollidesStayAPair)
{
    TempDir dir;
    Stack st;
    auto period = ownPeriod();
    // Erasing from the end until one row is left keeps {a} alone in the period.
    while (period->BUCHUNGEN_LIST.size() > 1) // {a} alone
        period->BUCHUNGEN_LIST.erase(period->BUCHUNGEN_LIST.end() - 1);
    ASSERT_EQ(ov_xml_buchungen_write(period.get(), dir.file("b.xml"), kKey, st.st), 0) << st.text();
    ovImportWriter w(writerLookups(), false);
    ASSERT_EQ(w.open(dir.file("b.xml"), kKey, "here()", st.st), 0) << st.text();
    w.addCopies(ov_import_ov2_bookings(*ownPeriod()));
    const auto &list = w.document().BUCHUNGEN_LIST;
    // The period's own {a} comes first, followed by the four copies in source order.
    ASSERT_EQ(list.size(), 5u);
    const ov_xml_buchung &a = *list[1], &b = *list[2], &c = *list[3], &d = *list[4];
    EXPECT_EQ(list[0]->BID, "{a}");
    ASSERT_TRUE(a.BID);
    EXPECT_NE(*a.BID, "{a}");
    EXPECT_EQ(b.BID, "{b}");
    EXPECT_EQ(c.BID, "{c}");
    EXPECT_EQ(d.BID, "{d}");
    EXPECT_EQ(a.GID, "{b}");
    // The partner kept {b}, but its GID now names the renamed copy, so the pair still points both
    // ways.
    EXPECT_EQ(b.GID, a.BID);
    // The discount's SID follows the renamed booking too.
    EXPECT_EQ(d.SID, a.BID);
}

TEST(ImportWriter, EveryTextIsStoredAsTheDataFilesKeepIt)
{
    // Whole records copied from older files may bring C1 controls, DEL, a
    // euro sign or characters beyond ISO-8859-1 in any field.
    TempDir dir;
    Stack st;
    ovImportWriter w(writerLookups(), false);
    ASSERT_EQ(w.open(dir.file("b.xml"), nullptr, "here()", st.st), 0);
    auto b = booking("Kunden", "S", "5.00", "01200", "40001");
    b->TEXT = "a\xC2\x80" "b \xE2\x82\xAC \xE2\x80\x9Eq\xE2\x80\x9C M\xC3\xBCller \xF0\x9F\x98\x80";
    b->BELEG = "\xC2\x9C" "1\x7F";
    b->STAT2 = "\xFC"; // no UTF-8 at all
    ASSERT_TRUE(w.add(single(std::move(b))));
    const ov_xml_buchung *added = w.document().BUCHUNGEN_LIST.back().get();
    // The expectations show what add stores. The C1 control, the character beyond the stored set
    // and the lone invalid byte each become "?". The euro sign becomes "EUR", typographic quotes
    // become plain ones, and ü is kept.
    EXPECT_EQ(*added->TEXT, "a?b EUR \"q\" Müller ?");
    EXPECT_EQ(*added->BELEG, "?1?");
    EXPECT_EQ(*added->STAT2, "?");
    ASSERT_EQ(w.write("here()", st.st), 0) << st.text();
    // The file was opened with a null key, so it reads back plain. The stored text is what add
    // already converted.
    auto doc = ov_xml_buchungen_read(dir.file("b.xml"), nullptr, st.st);
    ASSERT_TRUE(doc) << st.text();
    EXPECT_EQ(*doc->BUCHUNGEN_LIST[0]->TEXT, "a?b EUR \"q\" Müller ?");
}

// A row the journal's check refuses adds nothing, neither its booking nor
// its counter-booking, and is kept with its place and the check's message;
// the file is then not written at all, so that no importer stores half of
// a file.
TEST(ImportWriter, ARowTheJournalsCheckRefusesAddsNothingAndNoHalfFileIsWritten)
{
    TempDir dir;
    const std::string path = dir.file("buchungen.xml");
    writeExisting(path);
    const std::string before = dir.read("buchungen.xml");
    Stack st;
    ovImportWriter w(writerLookups(), false);
    ASSERT_EQ(w.open(path, kKey, "here()", st.st), 0) << st.text();
    struct Case {
        const char *name;
        const char *konto, *gkonto, *stkz, *counterStkz;
        const char *refused; // "" for a row added
    };
    const Case cases[] = {
        {"both pass", "01200", "08400", "9", "", ""},
        {"the booking refused", "01200", "00000", "", "", "Zeile 3: Ungültiger Wert"},
        {"the counter-booking refused", "01200", "08400", "", "77", "Zeile 4: Ungültiges Steuerkennzeichen"},
        {"Konto and GKonto alike in an account's journal", "08400", "08400", "", "",
         "Zeile 5: Konto und Gegenkonto sind identisch"},
    };
    // Starts at 1 so that the pre-increment labels the cases "Zeile 2" to "Zeile 5". The refused
    // messages carry those labels.
    int line = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The third member is the row's place, which refused() reports in front of the check's
        // message.
        ovImportPair pair{booking(c.gkonto, "S", "3.00", c.konto, c.gkonto), nullptr, kel_format("Zeile %d", ++line)};
        pair.main->STKZ2 = c.stkz;
        pair.counter = ov_import_counter_booking(*pair.main);
        pair.counter->JID = c.konto;
        pair.counter->STKZ2 = c.counterStkz;
        const size_t count = w.document().BUCHUNGEN_LIST.size();
        // The first case passes, with tax key 9, and adds both of its bookings, so write below
        // still fails only because of the refusals.
        EXPECT_EQ(w.add(std::move(pair)), !*c.refused);
        // Either both bookings are added or neither; a pair never adds one alone.
        EXPECT_EQ(w.document().BUCHUNGEN_LIST.size(), count + (*c.refused ? 0 : 2));
        if (*c.refused) {
            ASSERT_FALSE(w.refused().empty());
            EXPECT_EQ(w.refused().back().text(), c.refused);
        }
    }
    EXPECT_EQ(w.refused().size(), 3u);
    // The second refusal, "Zeile 4", failed on its counter-booking, and the entry records that.
    EXPECT_TRUE(w.refused()[1].counter);
    EXPECT_EQ(w.write("here()", st.st), 1);
    // write refuses as long as any row was refused, naming their count, and leaves the file as
    // read.
    EXPECT_EQ(st.top(), "here(): the journal's check refused 3 bookings");
    EXPECT_EQ(dir.read("buchungen.xml"), before);
}

} // namespace
