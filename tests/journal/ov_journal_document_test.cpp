// The bookings document as the journal writes it, without a window: the
// counter-booking of a row, sums and totals, completeness for closing, the
// field settings, missing ids, the chooser's entries and look-up, and what
// the file holds as the window last read or wrote it.
#include "base/kel_atomic_file.h"
#include "journal/ov_journal_chooser.h"
#include "journal/ov_journal_document.h"
#include "journal/ov_journal_entry.h"
#include "journal/ov_journal_saved.h"

#include "ov_journal_rules_testutil.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>

namespace {

// Exercises the journal's document functions without a window. Each test builds bookings in memory
// through the helper here, which sets only JID and, when given, SH and BETRAG, and then checks
// what one function returns. The mirror functions turn a row into its counter-booking. The sum,
// completeness, settings and id functions each work on a whole document or on one booking. The
// saved-file note is checked against file identity and document content, and the chooser tests
// compare a tally, kept current write by write, against a full count of the same document.
std::unique_ptr<ov_xml_buchung> make(const char *jid, const char *sh, const char *betrag)
{
    auto b = ov_xml_buchung_new();
    b->JID = jid;
    if (sh)
        b->SH = sh;
    if (betrag)
        b->BETRAG = betrag;
    return b;
}

TEST(JournalDocument, TheCounterBookingExchangesAccountsAndSide)
{
    auto rec = make("01200", "H", "119.00");
    rec->BID = "{r}";
    rec->GKONTO = "01200";
    rec->KONTO = "40001";
    rec->STKZ = "5";
    rec->STKZ2 = "1";
    rec->SK_BETRAG = "3.00";
    rec->SK_STKZ = "1";
    rec->STAT2 = "100";
    rec->KONTO_NZ = "02";
    // A credit row of journal 01200 is mirrored with the flag true. Its side turns from H to S and
    // KONTO and GKONTO trade places, with KONTO_NZ moving to GKONTO_NZ. Both discount fields and
    // both tax keys are dropped, PRF becomes 1, and STAT2 keeps 100 even though 7 was passed.
    auto m = ov_journalMirror(*rec, true, 3, 7);
    EXPECT_EQ(m->PRF, "1");
    EXPECT_EQ(m->SH, "S");
    EXPECT_EQ(m->KONTO, "01200");
    EXPECT_FALSE(m->KONTO_NZ);
    EXPECT_EQ(m->GKONTO, "40001");
    EXPECT_EQ(m->GKONTO_NZ, "02");
    EXPECT_FALSE(m->SK_BETRAG);
    EXPECT_FALSE(m->SK_STKZ);
    EXPECT_FALSE(m->STKZ) << "a booking of an account's journal";
    EXPECT_FALSE(m->STKZ2);
    EXPECT_EQ(m->STAT2, "100") << "the dialog's values only outside account journals";
    // With true the mirror's journal is 40001, the original KONTO; with false it is the original
    // JID 01200.
    EXPECT_EQ(ov_journalMirrorJid(*m, *rec, true), "40001");
    EXPECT_EQ(ov_journalMirrorJid(*m, *rec, false), "01200");

    // In the Kunden journal with the flag false, STKZ 5 is kept and the passed 3 becomes STKZ2.
    // The -1 leaves STAT2 absent, and S turns to H.
    rec->JID = "Kunden";
    rec->SH = "S";
    m = ov_journalMirror(*rec, false, 3, -1);
    EXPECT_EQ(m->SH, "H");
    EXPECT_EQ(m->STKZ, "5");
    EXPECT_EQ(m->STKZ2, "3");
    EXPECT_FALSE(m->STAT2);
}

TEST(JournalDocument, AnEditedBookingsMirrorTakesThePartnersPlace)
{
    auto partner = make("40001", "S", "50.00");
    partner->BID = "{p}";
    partner->GID = "{r}";
    partner->SEQ = "40001/00000002";
    partner->GKONTO = "40001";
    partner->BELEG = "own";
    partner->TEXT = "own text";
    partner->STAT1 = "1";
    partner->STAT2 = "2";
    partner->STKZ2 = "9";
    ov_xml_buchung m;
    m.JID = "40002";
    m.BELEG = "new";
    m.STKZ = "4";
    // The mirror takes the partner's BID, GID, BELEG, TEXT, status values and STKZ2, and loses its
    // own STKZ. SEQ keeps the number after the slash but gets the mirror's JID in front, so
    // 40001/00000002 becomes 40002/00000002.
    ov_journalMirrorOntoPartner(m, *partner);
    EXPECT_EQ(m.BID, "{p}");
    EXPECT_EQ(m.GID, "{r}");
    EXPECT_EQ(m.SEQ, "40002/00000002") << "moved into the new journal, keeping its number";
    EXPECT_EQ(m.BELEG, "own");
    EXPECT_EQ(m.TEXT, "own text");
    EXPECT_EQ(m.STAT1, "1");
    EXPECT_EQ(m.STAT2, "2");
    EXPECT_EQ(m.STKZ2, "9");
    EXPECT_FALSE(m.STKZ);

    ov_xml_buchung same;
    same.JID = "40001";
    partner->GKONTO = "01200";
    same.STKZ2 = "1";
    // With the same JID the SEQ stays 40001/00000002. With the partner's GKONTO 01200, the
    // mirror's STKZ2 of 1 wins over the partner's 9.
    ov_journalMirrorOntoPartner(same, *partner);
    EXPECT_EQ(same.SEQ, "40001/00000002");
    EXPECT_EQ(same.STKZ2, "1") << "a general-ledger partner keeps the mirror's own";
}

TEST(JournalDocument, SumsPerJournalAndTotalsAreExact)
{
    auto doc = ov_xml_buchungen_new();
    doc->BUCHUNGEN_LIST.push_back(make("01200", "H", "119.00"));
    doc->BUCHUNGEN_LIST.push_back(make("40001", "S", "119.00"));
    doc->BUCHUNGEN_LIST.push_back(make("01200", "S", "0.10"));
    doc->BUCHUNGEN_LIST.push_back(make("01200", "S", "0.20"));
    doc->BUCHUNGEN_LIST.push_back(make("Kunden", nullptr, "5.00"));  // no side: not counted
    doc->BUCHUNGEN_LIST.push_back(make("Kunden", "H", nullptr));     // no amount
    doc->BUCHUNGEN_LIST.push_back(make("Kunden", "Haben", "99999999999.99"));
    // Only rows with both a side and an amount count. For 01200 the debits 0.10 and 0.20 add to
    // exactly 0.30 against a credit of 119.00. The side written as Haben counts as credit, so
    // Kunden shows 0.00 debit and 99999999999.99 credit.
    ov_journalComputeSums(*doc);
    ASSERT_EQ(doc->SUMMEN_LIST.size(), 3u);
    const char *expected[3][3] = {{"01200", "0.30", "119.00"}, {"40001", "119.00", "0.00"},
                                  {"Kunden", "0.00", "99999999999.99"}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(doc->SUMMEN_LIST[i]->KONTO, expected[i][0]);
        EXPECT_EQ(doc->SUMMEN_LIST[i]->SOLL, expected[i][1]);
        EXPECT_EQ(doc->SUMMEN_LIST[i]->HABEN, expected[i][2]);
    }
    // The totals add the per-journal sums: debit 0.30 + 119.00 + 0.00 = 119.30, and credit 119.00
    // + 0.00 + 99999999999.99 = 100000000118.99, with every cent kept.
    EXPECT_EQ(doc->SOLL_TOTAL, "119.30");
    EXPECT_EQ(doc->HABEN_TOTAL, "100000000118.99");
}

TEST(JournalDocument, ABookingIsCompleteWithDateAccountsSideAndAmount)
{
    // Each case changes one field of an otherwise complete booking and names the field
    // ov_journalIncompleteField must report, where -1 means complete.
    struct Case {
        const char *what;
        std::function<void(ov_xml_buchung &)> change;
        int field;
    } cases[] = {
        {"complete", [](ov_xml_buchung &) {}, -1},
        {"no date", [](ov_xml_buchung &b) { b.DATUM.reset(); }, OVJ_TAG},
        {"empty date", [](ov_xml_buchung &b) { b.DATUM = ""; }, OVJ_TAG},
        {"no GKONTO", [](ov_xml_buchung &b) { b.GKONTO.reset(); }, OVJ_KONTO},
        {"GKONTO 00000", [](ov_xml_buchung &b) { b.GKONTO = "00000"; }, OVJ_KONTO},
        {"GKONTO *EB  ", [](ov_xml_buchung &b) { b.GKONTO = "*EB  "; }, -1},
        {"GKONTO  DIV.", [](ov_xml_buchung &b) { b.GKONTO = " DIV."; }, -1},
        {"no KONTO", [](ov_xml_buchung &b) { b.KONTO.reset(); }, OVJ_GKONTO},
        {"no SH", [](ov_xml_buchung &b) { b.SH.reset(); }, OVJ_SOLL},
        {"no BETRAG", [](ov_xml_buchung &b) { b.BETRAG.reset(); }, OVJ_SOLL},
        {"date and account missing", [](ov_xml_buchung &b) { b.DATUM.reset(), b.KONTO.reset(); }, OVJ_TAG},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto b = make("01200", "H", "1.00");
        b->DATUM = "15.05.2015";
        b->GKONTO = "01200";
        b->KONTO = "40001";
        // The last case lacks both date and KONTO yet expects OVJ_TAG, so the date is checked
        // first. A missing GKONTO reports OVJ_KONTO and a missing KONTO reports OVJ_GKONTO. The
        // counter accounts *EB and DIV. pass, while 00000 does not.
        c.change(*b);
        EXPECT_EQ(ov_journalIncompleteField(*b), c.field);
    }
}

TEST(JournalDocument, SettingsAreSeventeenAndTakeOverOnlyKnownIds)
{
    kel_xml2_list<ov_xml_einstellung> window = ov_journalDefaultSettings();
    // The defaults carry EIDs 1 to 17 in order, so setting n sits at index n-1.
    ASSERT_EQ(window.size(), 17u);
    EXPECT_EQ(window[0]->EID, "1");
    EXPECT_EQ(window[16]->EID, "17");
    kel_xml2_list<ov_xml_einstellung> stored;
    for (auto [eid, evl] : {std::pair{"3", "2"}, std::pair{"17", "3"}, std::pair{"18", "1"}, std::pair{"01", "1"}}) {
        auto e = ov_xml_einstellung_new();
        e->EID = eid;
        e->EVL = evl;
        stored.push_back(std::move(e));
    }
    // Stored values for 3 and 17 are taken over into indices 2 and 16. EID 18 has no default to
    // land on.
    ov_journalTakeSettings(window, stored);
    EXPECT_EQ(window[0]->EVL, "1");
    EXPECT_EQ(window[2]->EVL, "2");
    EXPECT_EQ(window[16]->EVL, "3") << "18 matches nothing and is ignored";
    // A look-up of an id past the 17 defaults gives nullptr.
    EXPECT_EQ(ov_journalSetting(window, 18), nullptr);
}

TEST(JournalDocument, BookingsWithoutIdGetOne)
{
    auto doc = ov_xml_buchungen_new();
    doc->BUCHUNGEN_LIST.push_back(make("01200", "H", "1.00"));
    doc->BUCHUNGEN_LIST.push_back(make("01200", "H", "1.00"));
    doc->BUCHUNGEN_LIST[1]->BID = "{keep}";
    doc->BUCHUNGEN_LIST.push_back(make("01200", "H", "1.00"));
    doc->BUCHUNGEN_LIST[2]->BID = "";
    // Both the booking without BID and the one with an empty BID count as missing, which gives 2.
    // The present id is left alone.
    EXPECT_EQ(ov_journalAssignMissingBids(*doc), 2);
    EXPECT_EQ(doc->BUCHUNGEN_LIST[1]->BID, "{keep}");
    const std::string &id = *doc->BUCHUNGEN_LIST[0]->BID;
    // A new id is 36 characters inside braces, 38 in all, in lower case. Two ids made in one call
    // differ.
    EXPECT_EQ(id.size(), 38u);
    EXPECT_EQ(id.front(), '{');
    EXPECT_EQ(id.back(), '}');
    EXPECT_EQ(QString::fromStdString(id).toLower().toStdString(), id);
    EXPECT_NE(doc->BUCHUNGEN_LIST[0]->BID, doc->BUCHUNGEN_LIST[2]->BID);
}

// A document of n bookings in three journals, with its sums, the settings
// and the journal key, as the journal writes it.
std::unique_ptr<ov_xml_buchungen> savedDocument(int n)
{
    auto doc = ov_xml_buchungen_new();
    for (int i = 0; i < n; ++i) {
        // Index i picks the journal by i % 3 and the side by parity, with the amount 100+i
        // followed by .50. So i = 0 gives 01200, H and 100.50, and i = 11 gives Umbuchungen, S and
        // 111.50.
        auto b = make(i % 3 == 0 ? "01200" : i % 3 == 1 ? "Kunden" : "Umbuchungen", i % 2 ? "S" : "H",
                      std::to_string(100 + i).append(".50").c_str());
        // SEQ joins the JID and 10000000+i, for example 01200/10000000 for i = 0.
        b->SEQ = std::string(*b->JID).append("/").append(std::to_string(10000000 + i));
        b->BID = "{bid-" + std::to_string(i) + "}";
        b->DATUM = "15.05.2015";
        b->GKONTO = "01200";
        b->KONTO = "40001";
        // Every index divisible by 5, from 0 on, is left without TEXT. Index 6 has one for the
        // cases below to remove.
        if (i % 5)
            b->TEXT = "Zahlung";
        doc->BUCHUNGEN_LIST.push_back(std::move(b));
    }
    // Sums are computed only after all rows are in, so they match the bookings the document
    // carries.
    ov_journalComputeSums(*doc);
    doc->EINSTELLUNGEN_LIST = ov_journalDefaultSettings();
    doc->JID = "01200";
    return doc;
}

// A save of nothing new writes nothing: the file holds the document only
// while it is the file noted and every field the writer writes is as it
// was. Any change a save would write, and only that, makes the difference.
TEST(JournalSaved, TheFileHoldsADocumentUntilAnythingItWouldWriteChanges)
{
    ov_test::TempDir dir;
    const std::string path = dir.file("buchungen.xml");
    const char *key = "000102030405060708090a0b0c0d0e0f";
    kel_el_estack *st = kel_err_new();
    auto written = savedDocument(12);
    ASSERT_EQ(ov_xml_buchungen_write(written.get(), path, key, st), 0);
    // The file id is taken right after the write, before anything else touches the file.
    const auto id = ov_journalFileId(path);
    auto read = ov_xml_buchungen_read(path, key, st);
    ASSERT_TRUE(read && id);
    EXPECT_TRUE(ov_journalReadInWrittenForm(*read, key));
    ovJournalSavedFile saved;
    // note records the document together with the file id. holds then needs the same file and a
    // document that would be written the same.
    saved.note(*read, id);
    EXPECT_TRUE(saved.holds(path, *read));
    // The written document never had its writer-filled fields set, yet it still counts as held. So
    // those fields take no part in the comparison, as the last case below also shows.
    EXPECT_TRUE(saved.holds(path, *written)) << "what was written is what was read";

    using Change = std::function<void(ov_xml_buchungen &)>;
    const struct {
        const char *what;
        Change change;
        bool holds;
    } cases[] = {
        {"a text absent", [](ov_xml_buchungen &d) { d.BUCHUNGEN_LIST[6]->TEXT.reset(); }, false},
        {"an absent text empty", [](ov_xml_buchungen &d) { d.BUCHUNGEN_LIST[1]->BELEG = ""; }, false},
        {"one character",
         [](ov_xml_buchungen &d) {
             // Index 11 holds 111.50, which becomes 211.50 through a single changed character.
             std::string betrag = *d.BUCHUNGEN_LIST[11]->BETRAG;
             betrag[0] = '2';
             d.BUCHUNGEN_LIST[11]->BETRAG = betrag;
         },
         false},
        {"a text moved to the next field",
         [](ov_xml_buchungen &d) {
             // Index 2's GKONTO 01200 moves under GKONTO_NZ, so the same text sits in another
             // field.
             d.BUCHUNGEN_LIST[2]->GKONTO_NZ = d.BUCHUNGEN_LIST[2]->GKONTO;
             d.BUCHUNGEN_LIST[2]->GKONTO.reset();
         },
         false},
        {"two bookings in each other's place",
         [](ov_xml_buchungen &d) { std::swap(d.BUCHUNGEN_LIST[3], d.BUCHUNGEN_LIST[4]); }, false},
        {"a booking marked deleted", [](ov_xml_buchungen &d) { d.BUCHUNGEN_LIST[0]->DEL = "1"; }, false},
        {"a booking more", [](ov_xml_buchungen &d) { d.BUCHUNGEN_LIST.push_back(make("01200", "S", "1.00")); }, false},
        {"a setting", [](ov_xml_buchungen &d) { d.EINSTELLUNGEN_LIST[16]->EVL = "1"; }, false},
        {"another journal shown", [](ov_xml_buchungen &d) { d.JID = "Kunden"; }, false},
        {"a total", [](ov_xml_buchungen &d) { d.SOLL_TOTAL = "0.00"; }, false},
        {"a journal's sum", [](ov_xml_buchungen &d) { d.SUMMEN_LIST[1]->HABEN = "0.01"; }, false},
        {"what the writer fills in itself (its time, the key check)",
         [](ov_xml_buchungen &d) {
             // CREATED and CRYPTINFO are filled by the writer itself, so changing or dropping them
             // leaves the file held.
             d.KEL_XML2_MAIN->CREATED = "01.01.2000 00:00:00";
             d.KEL_XML2_MAIN->CRYPTINFO.reset();
         },
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh read, so no change carries into the next case.
        auto changed = ov_xml_buchungen_read(path, key, st);
        ASSERT_TRUE(changed);
        c.change(*changed);
        EXPECT_EQ(saved.holds(path, *changed), c.holds);
    }

    // The file: the same bytes anew, touched, gone.
    const std::string bytes = [&] {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    // Rewriting the same bytes atomically makes a new file, so holds fails on file identity alone.
    ASSERT_EQ(kel_write_file_atomic(path, bytes, st), 0);
    EXPECT_FALSE(saved.holds(path, *read)) << "another file with the same bytes";
    saved.note(*read, ov_journalFileId(path));
    EXPECT_TRUE(saved.holds(path, *read));
    // Setting both access and modification time to a fixed past instant makes the file id differ
    // from the one noted.
    const timeval later[2] = {{1500000000, 0}, {1500000000, 0}};
    ASSERT_EQ(::utimes(path.c_str(), later), 0);
    EXPECT_FALSE(saved.holds(path, *read)) << "touched";
    saved.note(*read, ov_journalFileId(path));
    ASSERT_TRUE(saved.holds(path, *read));
    std::filesystem::remove(path);
    // With the file removed, holds fails even though the noted document still fits.
    EXPECT_FALSE(saved.holds(path, *read)) << "gone";
    // A note without a file id never holds.
    saved.note(*read, std::nullopt);
    EXPECT_FALSE(saved.holds(path, *read)) << "nothing known";

    // A file read in the other form than the writer gives it.
    ASSERT_EQ(ov_xml_buchungen_write(written.get(), path, "", st), 0);
    auto plain = ov_xml_buchungen_read(path, key, st);
    ASSERT_TRUE(plain);
    // An empty key writes a plain file. Reading it under the key still succeeds, but the result is
    // not in the form a keyed write gives. An empty or null key matches it.
    EXPECT_FALSE(ov_journalReadInWrittenForm(*plain, key)) << "plain under a key";
    EXPECT_TRUE(ov_journalReadInWrittenForm(*plain, ""));
    EXPECT_TRUE(ov_journalReadInWrittenForm(*plain, nullptr));
    kel_err_free(st);
}

// A long list is digested in two halves, on one thread or two: the same
// digest, which a change anywhere in it changes.
TEST(JournalSaved, ALongListsDigestIsTheSameOnOneThreadOrTwo)
{
    auto doc = savedDocument(9000);
    const auto one = kel_xml2_el_digest(doc.get(), ov_xml_buchungen_desc, 0);
    // The last argument, 0 or 1, must not change the digest, and ov_journalDigest must give the
    // same value.
    const auto two = kel_xml2_el_digest(doc.get(), ov_xml_buchungen_desc, 1);
    ASSERT_TRUE(one && two);
    EXPECT_EQ(*one, *two);
    EXPECT_EQ(ov_journalDigest(*doc), one);
    // Indices 0 and 4499 are the ends of the first half of 9000, and 4500 and 8999 the ends of the
    // second. A change at any of these edges must show in both modes.
    for (const size_t at : {size_t{0}, size_t{4499}, size_t{4500}, size_t{8999}}) {
        SCOPED_TRACE(at);
        doc->BUCHUNGEN_LIST[at]->STAT1 = "7";
        EXPECT_NE(kel_xml2_el_digest(doc.get(), ov_xml_buchungen_desc, 1), one);
        EXPECT_NE(kel_xml2_el_digest(doc.get(), ov_xml_buchungen_desc, 0), one);
        // Resetting STAT1 restores the digest, as the check after the loop confirms. So each index
        // is tested against an otherwise unchanged list.
        doc->BUCHUNGEN_LIST[at]->STAT1.reset();
    }
    EXPECT_EQ(kel_xml2_el_digest(doc.get(), ov_xml_buchungen_desc, 1), one);
}

TEST(JournalChooser, ListsViewsChartAccountsBookedAccountsAndNamedJournals)
{
    ov_test::TableLookups t;
    // Chart accounts added with a final 1 are listed even when never booked. Erlöse at 4000 lacks
    // it and appears nowhere.
    t.add("Sachkonto", 1200, "Bank", 1);
    t.add("Sachkonto", 1000, "Kasse", 1);
    t.add("Kunde", 1000, "Kunde A");
    t.add("Sachkonto", 4000, "Erlöse");
    auto doc = ov_xml_buchungen_new();
    // 01000 is booked twice, and 41000 and 05000 once each. *EB, 1DIV. and 00000 never become
    // account entries.
    for (const char *g : {"01000", "41000", "01000", "05000", "*EB  ", "1DIV.", "00000"}) {
        auto b = make("01200", "H", "1.00");
        b->GKONTO = g;
        doc->BUCHUNGEN_LIST.push_back(std::move(b));
    }
    // Mode 0 gives the two Alle Buchungen views and then the marked chart accounts as five digits
    // with their names. Next come the other booked counter accounts: 01000 once, 41000 named after
    // customer 1000, and 05000 without a name. The three named journals close the list.
    EXPECT_EQ(ov_journalChooserEntries(doc.get(), 0, t),
              (QStringList{"Alle Buchungen (Monat)", "Alle Buchungen (Jahr)", "01200/Bank", "01000/Kasse",
                           "41000/Kunde A", "05000", "Kunden", "Lieferanten", "Umbuchungen"}));
    // A counter account of DIV. with a leading space adds Korrekturen at the end, which 1DIV. did
    // not. Mode -1 drops both views.
    auto div = make("Umbuchungen", "H", "1.00");
    div->GKONTO = " DIV.";
    doc->BUCHUNGEN_LIST.push_back(std::move(div));
    EXPECT_EQ(ov_journalChooserEntries(doc.get(), -1, t),
              (QStringList{"01200/Bank", "01000/Kasse", "41000/Kunde A", "05000", "Kunden", "Lieferanten",
                           "Umbuchungen", "Korrekturen"}));
    // Without a document only the views, the marked chart accounts and the named journals remain.
    EXPECT_EQ(ov_journalChooserEntries(nullptr, 0, t),
              (QStringList{"Alle Buchungen (Monat)", "Alle Buchungen (Jahr)", "01200/Bank", "01000/Kasse", "Kunden",
                           "Lieferanten", "Umbuchungen"}));
}

TEST(JournalChooser, CheckModeListsTheJournalsOfBookingsToCheck)
{
    ov_test::TableLookups t;
    t.add("Sachkonto", 1200, "Bank", 1);
    // Customer 1 names 40001, as customer 1000 named 41000 above.
    t.add("Kunde", 1, "Kunde A");
    auto doc = ov_xml_buchungen_new();
    struct B {
        const char *jid, *prf;
    } list[] = {{"40001", nullptr}, {"04000", "1"}, {"Kunden", nullptr}, {"06000", "2"}, {"07000", "0"}};
    for (const B &x : list) {
        auto b = make(x.jid, "H", "1.00");
        b->GKONTO = "09999";
        if (x.prf)
            b->PRF = x.prf;
        doc->BUCHUNGEN_LIST.push_back(std::move(b));
    }
    EXPECT_EQ(ov_journalChooserEntries(doc.get(), 1, t),
              (QStringList{"01200/Bank", "40001/Kunde A", "06000", "07000", "Kunden", "Lieferanten", "Umbuchungen"}));
}

// Random writes as the journal makes them: rows added at the end (with or
// without a counter-booking), bookings changed in place (counter account,
// journal, check mark, a correction), now and then one left out as
// deleted. After each the tally brought up to date from the bookings the
// write changed gives the entries a full count gives; where it cannot tell,
// it says so and is counted again, as the window does.
TEST(JournalChooser, KeptUpToDateByEachWriteAsAFullCountGivesIt)
{
    ov_test::TableLookups t;
    t.add("Sachkonto", 1200, "Bank", 1);
    t.add("Sachkonto", 1000, "Kasse", 1);
    t.add("Kunde", 1, "Kunde A");
    t.add("Sachkonto", 4000, "Erlöse");
    // The fixed seed draws the same bookings and writes on every run, so a trace names one
    // repeatable sequence.
    std::mt19937 rnd(4711);
    const auto pick = [&rnd](int n) { return static_cast<int>(rnd() % static_cast<unsigned>(n)); };
    const char *gkonten[] = {"01000", "01200", "04000", "40001", "40002", "60001", "08400", " DIV.", "*EB  ", "00000"};
    const char *jids[] = {"01200", "01000", "40001", "60001", "Kunden", "Umbuchungen"};
    const char *prfs[] = {nullptr, "0", "1", "2"};
    // A generated booking gets a random JID and counter account, and a PRF three times in four.
    const auto generated = [&] {
        auto b = make(jids[pick(6)], "S", "1.00");
        b->GKONTO = gkonten[pick(10)];
        if (const char *p = prfs[pick(4)])
            b->PRF = p;
        return b;
    };
    int kept = 0, counted = 0;
    for (int checkMode : {0, 1, -1}) {
        for (int run = 0; run < 40; ++run) {
            auto doc = ov_xml_buchungen_new();
            for (int i = pick(6); i > 0; --i)
                doc->BUCHUNGEN_LIST.push_back(generated());
            // The tally starts from a full count of 0 to 5 random bookings.
            ovJournalChooserTally tally = ov_journalChooserTally(doc.get(), checkMode);
            for (int write = 0; write < 30; ++write) {
                SCOPED_TRACE("check mode " + std::to_string(checkMode) + ", run " + std::to_string(run) + ", write " +
                             std::to_string(write));
                // The write: the old document's bookings taken over in
                // order, some changed, one maybe left out, some added.
                auto next = ov_xml_buchungen_new();
                std::vector<size_t> written;
                bool leftOut = false;
                // Kind 0 only appends. Kind 1 changes one booking, and kind 2 changes two, which
                // may be the same index. Kind 3 leaves one out one time in three and otherwise
                // changes it as kind 1 does.
                const int kind = pick(4);
                const size_t n = doc->BUCHUNGEN_LIST.size();
                const size_t change = n ? static_cast<size_t>(pick(static_cast<int>(n))) : 0;
                const size_t partner = n ? static_cast<size_t>(pick(static_cast<int>(n))) : 0;
                for (size_t i = 0; i < n; ++i) {
                    // Each booking is copied, so the old document stays as it was for Apply to
                    // compare against.
                    auto b = std::make_unique<ov_xml_buchung>(*doc->BUCHUNGEN_LIST[i]);
                    if (kind == 3 && i == change && pick(3) == 0) {
                        leftOut = true;
                        continue;
                    }
                    if (kind >= 1 && (i == change || (kind == 2 && i == partner))) {
                        switch (pick(4)) {
                        case 0: b->GKONTO = gkonten[pick(10)]; break;
                        case 1: b->JID = jids[pick(6)]; break;
                        // The PRF drawn here is never absent: it comes from prfs[1] to prfs[3].
                        case 2: b->PRF = prfs[pick(3) + 1]; break;
                        default: break; // written unchanged
                        }
                        // written holds positions in next and also records a change that drew no
                        // change at all.
                        written.push_back(next->BUCHUNGEN_LIST.size());
                    }
                    next->BUCHUNGEN_LIST.push_back(std::move(b));
                }
                // Kind 0 always appends one or two rows; the other kinds do so one time in three.
                if (kind == 0 || pick(3) == 0)
                    for (int k = pick(2) + 1; k > 0; --k)
                        next->BUCHUNGEN_LIST.push_back(generated());
                // A left-out booking skips Apply and forces a full count. Otherwise Apply may
                // refuse, and the tally is then rebuilt from next.
                const bool ok = !leftOut && ov_journalChooserApply(tally, doc.get(), *next, written);
                // Rows only added never need the full count.
                EXPECT_TRUE(ok || kind != 0);
                if (!ok)
                    tally = ov_journalChooserTally(next.get(), checkMode);
                ++(ok ? kept : counted);
                doc = std::move(next);
                // However the tally was reached, its entries must equal a full count of the new
                // document in the same mode.
                ASSERT_EQ(ov_journalChooserEntries(tally, t), ov_journalChooserEntries(doc.get(), checkMode, t));
            }
        }
    }
    // Most writes kept the tally; the few left are the changes that could
    // not tell (a first booking changed, a booking left out).
    EXPECT_GT(kept, 4 * counted) << kept << " kept, " << counted << " counted again";
}

// Adding bookings, the journal's commit of a new row, never needs the
// whole document read again; nor does a change of a booking that is not
// the first of its account.
TEST(JournalChooser, AddedRowsAndLaterBookingsAreKeptWithoutACount)
{
    ov_test::TableLookups t;
    t.add("Sachkonto", 1200, "Bank", 1);
    auto doc = ov_xml_buchungen_new();
    for (const char *g : {"01000", "04000", "01000"}) {
        doc->BUCHUNGEN_LIST.push_back(make("01200", "H", "1.00"));
        doc->BUCHUNGEN_LIST.back()->GKONTO = g;
    }
    // The tally has 01000 first at index 0 and again at index 2, and 04000 at index 1.
    ovJournalChooserTally tally = ov_journalChooserTally(doc.get(), 0);
    const auto copy = [](const ov_xml_buchungen &d) {
        auto c = ov_xml_buchungen_new();
        for (const auto &b : d.BUCHUNGEN_LIST)
            c->BUCHUNGEN_LIST.push_back(std::make_unique<ov_xml_buchung>(*b));
        return c;
    };
    // A new row and its counter-booking: a new account, then a correction.
    auto next = copy(*doc);
    next->BUCHUNGEN_LIST.push_back(make("01200", "H", "1.00"));
    next->BUCHUNGEN_LIST.back()->GKONTO = "05000";
    next->BUCHUNGEN_LIST.push_back(make("Umbuchungen", "H", "1.00"));
    next->BUCHUNGEN_LIST.back()->GKONTO = " DIV.";
    // With an empty written list, only appended rows are new, and Apply takes them in. 05000 joins
    // the accounts and DIV. adds Korrekturen.
    ASSERT_TRUE(ov_journalChooserApply(tally, doc.get(), *next, {}));
    EXPECT_EQ(ov_journalChooserEntries(tally, t),
              (QStringList{"Alle Buchungen (Monat)", "Alle Buchungen (Jahr)", "01200/Bank", "01000", "04000", "05000",
                           "Kunden", "Lieferanten", "Umbuchungen", "Korrekturen"}));
    // The second 01000 booked on 04000: nothing moves.
    doc = std::move(next);
    next = copy(*doc);
    // Index 2 is the second 01000, so index 0 still brings 01000, and 04000 is already listed.
    next->BUCHUNGEN_LIST[2]->GKONTO = "04000";
    ASSERT_TRUE(ov_journalChooserApply(tally, doc.get(), *next, {2}));
    EXPECT_EQ(ov_journalChooserEntries(tally, t), ov_journalChooserEntries(next.get(), 0, t));
    // The first 04000 changed while another still brings it: its place is
    // not known without reading; the tally says so.
    doc = std::move(next);
    next = copy(*doc);
    // Index 1 is the first 04000 and index 2 still books it, so Apply returns false instead of
    // placing the entry.
    next->BUCHUNGEN_LIST[1]->GKONTO = "01000";
    EXPECT_FALSE(ov_journalChooserApply(tally, doc.get(), *next, {1}));
    // A tally of another document is never brought forward.
    ovJournalChooserTally other = ov_journalChooserTally(next.get(), 0);
    EXPECT_FALSE(ov_journalChooserApply(other, doc.get(), *next, {}));
}

TEST(JournalChooser, FindsByBeginningOrByTextIgnoringCase)
{
    const QStringList e{"Alle Buchungen (Monat)", "Alle Buchungen (Jahr)", "01200/Bank", "01000/Kasse",
                        "41000/Kunde Ärmel", "Kunden"};
    // kas matches the text of Kasse at index 3, ignoring case.
    EXPECT_EQ(ov_journalFindEntry(e, "kas"), 3);
    EXPECT_EQ(ov_journalFindEntry(e, "0"), 2);
    EXPECT_EQ(ov_journalFindEntry(e, "41"), 4);
    // Case is ignored for Ä as well, so ärm finds Ärmel.
    EXPECT_EQ(ov_journalFindEntry(e, "ärm"), 4);
    // The first entry that begins with or contains the text wins. Bank at index 2 comes before
    // Kunden at index 5, which begins with K.
    EXPECT_EQ(ov_journalFindEntry(e, "K"), 2) << "Bank holds a k";
    // An empty text gives the first entry, and no match gives -1.
    EXPECT_EQ(ov_journalFindEntry(e, ""), 0);
    EXPECT_EQ(ov_journalFindEntry(e, "xyz"), -1);
}

} // namespace
