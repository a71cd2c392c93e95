// The journal's rows and bookings without a window: journal kinds and keys,
// row texts, the filter of a journal, the order of the "Alle" views,
// running numbers and exact amounts.
#include "base/kel_cents.h"
#include "base/kel_format.h"
#include "base/kel_string.h"
#include "journal/ov_journal_amount.h"
#include "journal/ov_journal_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>
#include <string>

namespace {

std::unique_ptr<ov_xml_buchung> rec(const char *jid, const char *gkonto, const char *sh = "H")
{
    auto b = ov_xml_buchung_new();
    b->JID = jid;
    b->GKONTO = gkonto;
    b->SH = sh;
    return b;
}

TEST(JournalKinds, TellAccountPersonalAndTransferJournalsApart)
{
    struct Case {
        const char *text;
        bool shown;
        bool konto, personen, umbuchungen;
        const char *key;
    } cases[] = {
        {"01200/Bank", true, true, false, false, "01200"},
        {"40001/Meier", true, false, true, false, "40001"},
        {"40001", false, false, true, false, "40001"},
        {"40001", true, false, false, false, "40001"},
        {"60003/Lieferant X", true, false, true, false, "60003"},
        {"70010/Fremd", true, false, false, false, "70010"},
        {"Kunden", true, false, true, false, "Kunden"},
        {"Lieferanten", false, false, true, false, "Lieferanten"},
        {"Umbuchungen", true, false, false, true, "Umbuchungen"},
        {"Korrekturen", true, false, false, false, "Korrekturen"},
        {"Alle Buchungen (Monat)", true, false, false, false, "Alle Buchungen (Monat)"},
        {"", true, false, false, false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const QString t = QString::fromUtf8(c.text);
        EXPECT_EQ(ov_journalIsKonto(t), c.konto);
        EXPECT_EQ(ov_journalIsPersonen(t, c.shown, '4', '6'), c.personen);
        EXPECT_EQ(ov_journalIsUmbuchungen(t), c.umbuchungen);
        EXPECT_EQ(ov_journalKey(t).toStdString(), c.key);
    }
    EXPECT_TRUE(ov_journalHasSeq(QStringLiteral("01200/00000003")));
    EXPECT_FALSE(ov_journalHasSeq(QStringLiteral("Kunden/00000003")));
    EXPECT_FALSE(ov_journalHasSeq(QString::fromLatin1(OVJ_ENTRY_KEY)));
}

TEST(JournalRows, ShowABookingWithSidesSwappedAndAccountsSpaced)
{
    auto b = rec("01200", "01200");
    b->SEQ = "01200/00000001";
    b->DATUM = "15.05.2015";
    b->BETRAG = "119.00";
    b->KONTO = "40001";
    b->KONTO_NZ = "03";
    b->STKZ2 = "1";
    b->BELEG = "R4711";
    b->TEXT = "Zahlung";
    b->SK_BETRAG = "3.00";
    const kel_xml2_str partnerKey = std::string("9");
    ovJournalRow r = ov_journalRowTexts(*b, &partnerKey, false, false);
    const std::vector<std::string> expected = {"15.05.2015", "3.00", "",      "0   1200", "9",       "",
                                               "119.00",     "",     "4   0001", "1",       "",        "R4711",
                                               "Zahlung",    "",     "01200/00000001"};
    for (int c = 0; c < OVJ_COLUMNS; ++c)
        EXPECT_EQ(r[c].toStdString(), expected[static_cast<size_t>(c)]) << "column " << c;

    // Module 2 adds the sub-number (three blanks even without one).
    r = ov_journalRowTexts(*b, nullptr, false, true);
    EXPECT_EQ(r[OVJ_COL_KONTO].toStdString(), "0   1200   ");
    EXPECT_EQ(r[OVJ_COL_GKONTO].toStdString(), "4   0001   03");
    EXPECT_TRUE(r[OVJ_COL_KONTO_U].isEmpty());

    // SH "S" shows under Haben, an absent SH under Soll.
    b->SH = "S";
    EXPECT_EQ(ov_journalRowTexts(*b, nullptr, false, false)[OVJ_COL_HABEN].toStdString(), "119.00");
    b->SH.reset();
    EXPECT_EQ(ov_journalRowTexts(*b, nullptr, false, false)[OVJ_COL_SOLL].toStdString(), "119.00");

    // "Korrekturen" shows its own Konto text; " DIV." reads four blanks, DIV.
    b->GKONTO = " DIV.";
    EXPECT_EQ(ov_journalRowTexts(*b, nullptr, true, false)[OVJ_COL_KONTO].toStdString(), "0   DIV.     ");
    EXPECT_EQ(ov_journalRowTexts(*b, nullptr, false, false)[OVJ_COL_KONTO].toStdString(), "    DIV.");
}

TEST(JournalRows, PiecesOfAColumnPutTogetherAreItsText)
{
    // Bookings whose fields are absent, empty, shorter than an account's
    // parts, or hold characters outside ASCII.
    struct Case {
        const char *what;
        void (*fill)(ov_xml_buchung &);
    } cases[] = {
        {"full",
         [](ov_xml_buchung &b) {
             b.SEQ = "01200/00000001";
             b.DATUM = "15.05.2015";
             b.BETRAG = "119.00";
             b.KONTO = "40001";
             b.KONTO_NZ = "03";
             b.GKONTO_NZ = "1";
             b.STKZ2 = "1";
             b.STAT1 = "K1";
             b.STAT2 = "K2";
             b.SK_STKZ = "2";
             b.BELEG = "R4711";
             b.TEXT = "Zahlung";
             b.SK_BETRAG = "3.00";
         }},
        {"Soll side, absent fields", [](ov_xml_buchung &b) { b.SH = "S"; }},
        {"empty fields",
         [](ov_xml_buchung &b) {
             b.SH.reset();
             b.KONTO = "";
             b.GKONTO = "";
             b.BELEG = "";
             b.BETRAG = "";
         }},
        {"short accounts",
         [](ov_xml_buchung &b) {
             b.KONTO = "4";
             b.GKONTO = "012";
             b.KONTO_NZ = "";
         }},
        {"account beyond five characters", [](ov_xml_buchung &b) { b.KONTO = "4000123"; }},
        {"umlauts",
         [](ov_xml_buchung &b) {
             b.KONTO = "4\xc3\xa4" "0001";
             b.GKONTO = "0120\xc3\xb6";
             b.TEXT = "M\xc3\xb6" "bel";
             b.BELEG = "R\xe2\x82\xac" "1";
             b.BETRAG = "1.00";
         }},
    };
    for (const Case &c : cases) {
        auto b = rec("01200", "01200");
        c.fill(*b);
        for (const bool korrekturen : {false, true})
            for (const bool module2 : {false, true})
                for (int column = -1; column <= OVJ_COLUMNS; ++column) {
                    SCOPED_TRACE(std::string(c.what) + ", column " + std::to_string(column) +
                                 (korrekturen ? ", Korrekturen" : "") + (module2 ? ", module 2" : ""));
                    const QString text = ov_journalRowText(*b, column, nullptr, korrekturen, module2);
                    const auto p = ov_journalRowPieces(*b, column, korrekturen, module2);
                    if (column < 0 || column >= OVJ_COLUMNS || column == OVJ_COL_KONTO_U) {
                        EXPECT_FALSE(p);
                        continue;
                    }
                    const bool ascii = std::all_of(text.begin(), text.end(), [](QChar ch) { return ch.unicode() < 0x80; });
                    if (!p) {
                        // Only a text outside ASCII is left to be made.
                        EXPECT_FALSE(ascii);
                        continue;
                    }
                    std::string joined;
                    for (size_t i = 0; i < p->count; ++i)
                        joined += p->pieces[i];
                    EXPECT_EQ(joined, text.toStdString());
                    EXPECT_TRUE(ascii);
                }
    }
}

TEST(JournalRows, AJournalListsItsOwnAndTheNamedJournalsBookingsOnItsAccount)
{
    struct Case {
        const char *jid, *gkonto, *journal;
        bool listed;
    } cases[] = {
        {"01200", "01200", "01200", true},              // rule 1
        {"01200", "40001", "01200", true},              // rule 1 whatever the accounts
        {"Kunden", "01200", "01200", true},             // rule 3
        {"Lieferanten", "01200", "01200", true},        // rule 3
        {"Umbuchungen", "01200", "01200", true},        // rule 3
        {"Kunden", "01000", "01200", false},
        {"01000", "01200", "01200", false},
        {"01200", "01200", "Kunden", false},            // rule 5
        {"Kunden", "40001", "Kunden", true},
        {"Lieferanten", "01200", "Kunden", false},      // rule 5
        {"Umbuchungen", " DIV.", "Korrekturen", true},  // rule 2
        {"Umbuchungen", " DIV.", "Umbuchungen", false}, // rule 4
        {"Umbuchungen", " DIV.", " DIV.", false},       // rule 4 beats rule 3
        {"Korrekturen", "01200", "Korrekturen", true},
        {"Umbuchungen", "08800", "Umbuchungen", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.jid) + " " + c.gkonto + " in " + c.journal);
        EXPECT_EQ(ov_journalListed(*rec(c.jid, c.gkonto), c.journal), c.listed);
    }
}

TEST(JournalRows, AlleViewsOrderByJournalThenDate)
{
    auto a = rec("Kunden", "40001");
    a->DATUM = "05.03.2024";
    auto b = rec("Kunden", "40001");
    b->DATUM = "20.02.2024";
    auto c = rec("40001", "40001");
    c->DATUM = "01.01.2024";
    auto d = rec("01200", "01200");
    d->DATUM = "31.12.2024";
    EXPECT_GT(ov_journalCompareBuchung(*a, *b), 0);
    EXPECT_LT(ov_journalCompareBuchung(*d, *c), 0);
    EXPECT_EQ(ov_journalCompareBuchung(*a, *a), 0);
    // A short or missing date gives empty key parts and sorts first.
    auto e = rec("Kunden", "40001");
    e->DATUM = "1.3.24";
    EXPECT_LT(ov_journalCompareBuchung(*e, *b), 0);
    e->DATUM.reset();
    EXPECT_LT(ov_journalCompareBuchung(*e, *b), 0);

    a->SEQ = "Kunden/00000012";
    EXPECT_EQ(ov_journalYearKey(*a).toStdString(), "Kunden/20240305/00000012");
}

// The year view's sort key made from the fields is its column's text in
// upper case, whatever form the fields have; fields beyond ASCII leave the
// text to be made.
TEST(JournalRows, TheYearSortKeyIsTheYearKeyInUpperCase)
{
    struct Case {
        std::optional<std::string> jid, datum, seq;
        bool plain;
    };
    const Case cases[] = {
        {"Kunden", "05.03.2024", "Kunden/00000012", true},
        {"01200", "31.12.2015", "01200/00000001", true},
        {"Umbuchungen", "1.3.24", "7", true},
        {"Lieferanten", "05.03", "Lieferanten/123456789", true},
        {std::nullopt, std::nullopt, std::nullopt, true},
        {"", "", "", true},
        {"abc", "05.03.2024xyz", "x/0000000000000001", true},
        {"K\xc3\xa4se", "05.03.2024", "1", false},
        {"Kunden", "05.03.2024", "Kunden/0000001\xc3\xa4", false},
        {"Kunden", "05.\xc3\xa4.2024", "1", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.jid.value_or("(none)") + " " + c.datum.value_or("(none)") + " " + c.seq.value_or("(none)"));
        auto b = ov_xml_buchung_new();
        b->JID = c.jid;
        b->DATUM = c.datum;
        b->SEQ = c.seq;
        std::string key = "left over";
        ASSERT_EQ(ov_journalYearSortKey(*b, key), c.plain);
        if (c.plain) {
            EXPECT_EQ(key, kel_str_toupper_de(ov_journalYearKey(*b).toStdString()));
        }
    }
}

TEST(JournalRows, RunningNumbersGoOnAcrossJournals)
{
    auto doc = ov_xml_buchungen_new();
    EXPECT_EQ(ov_journalNextSeq(*doc), 1);
    for (const char *seq : {"01200/00000003", "Kunden/00000007", "Umbuchungen/0000000x", "short"}) {
        auto b = ov_xml_buchung_new();
        b->SEQ = seq;
        doc->BUCHUNGEN_LIST.push_back(std::move(b));
    }
    doc->BUCHUNGEN_LIST.push_back(ov_xml_buchung_new());
    EXPECT_EQ(ov_journalNextSeq(*doc), 8);
}

// The next running number as a commit takes it, kept through every change
// the journal makes to its document, equals a search of the document after
// each: bookings appended (a new row, a counter-booking, discount pairs), a
// document built from the last one as a save builds it (bookings marked
// deleted left out, the highest number among them, edited bookings and
// counter-bookings replaced, new ones appended), a save that fails and
// keeps the old document, a booking moved into another journal with its
// number, two numbers exchanged. Numbers repeat, and some SEQs are no
// numbers at all.
TEST(JournalRows, TheKeptRunningNumberEqualsASearchAfterEveryChange)
{
    for (const unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        const auto pick = [&rng](unsigned n) { return static_cast<unsigned>(rng() % n); };
        const auto seqText = [&](int n) -> kel_xml2_str {
            switch (pick(12)) {
            case 0: return std::nullopt;
            case 1: return std::string("short");
            case 2: return kel_format("Kunden/%07dx", n);
            case 3: return kel_format("01200/%08d", n + 90000000); // far above the rest
            default: return kel_format("%s/%08d", pick(2) ? "01200" : "Umbuchungen", n);
            }
        };
        const auto booking = [&](kel_xml2_str seq) {
            auto b = ov_xml_buchung_new();
            b->SEQ = std::move(seq);
            return b;
        };
        auto doc = ov_xml_buchungen_new();
        for (unsigned i = pick(20); i > 0; --i)
            doc->BUCHUNGEN_LIST.push_back(booking(seqText(static_cast<int>(pick(15)))));
        ovJournalSeqKeep kept;
        kept.reset(doc.get());
        for (int step = 0; step < 300; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            auto &list = doc->BUCHUNGEN_LIST;
            const unsigned what = pick(6);
            if (what == 0) {
                // Appended outside a save.
                for (unsigned i = pick(3) + 1; i > 0; --i)
                    list.push_back(booking(kel_format("Umbuchungen/%08d", kept.next(*doc))));
            } else if (what <= 2) {
                // A save: a copy of the keeper follows the new document and
                // takes the old one's place only when the write goes through.
                const int next = kept.next(*doc);
                ovJournalSeqKeep building = kept;
                auto built = ov_xml_buchungen_new();
                for (auto &b : list) {
                    const unsigned fate = pick(8);
                    if (fate == 0) {
                        building.gone(b->SEQ);
                    } else if (fate == 1) {
                        auto copy = std::make_unique<ov_xml_buchung>(*b);
                        copy->SEQ = pick(2) ? b->SEQ : seqText(static_cast<int>(pick(15)));
                        building.gone(b->SEQ);
                        building.seen(copy->SEQ);
                        built->BUCHUNGEN_LIST.push_back(std::move(copy));
                    } else {
                        built->BUCHUNGEN_LIST.push_back(std::make_unique<ov_xml_buchung>(*b));
                    }
                }
                const size_t from = built->BUCHUNGEN_LIST.size();
                for (unsigned i = pick(3); i > 0; --i)
                    built->BUCHUNGEN_LIST.push_back(booking(kel_format("01200/%08d", next + static_cast<int>(i))));
                building.moveTo(*built, from);
                if (pick(5) != 0) {
                    doc = std::move(built);
                    kept = building;
                }
            } else if (what == 3 && !list.empty()) {
                // Another journal, the same last eight characters.
                kel_xml2_str &seq = list[pick(static_cast<unsigned>(list.size()))]->SEQ;
                const std::string was = seq.value_or("");
                seq = "40001/" + (was.size() >= 8 ? was.substr(was.size() - 8) : was);
            } else if (what == 4 && list.size() >= 2) {
                std::swap(list[pick(static_cast<unsigned>(list.size()))]->SEQ,
                          list[pick(static_cast<unsigned>(list.size()))]->SEQ);
            } else if (what == 5 && pick(10) == 0) {
                // Read again, as a journal opened anew.
                kept.reset(doc.get());
            }
            ASSERT_EQ(kept.next(*doc), ov_journalNextSeq(*doc));
        }
    }
}

TEST(JournalRows, IdsMatchOnlyWhenBothArePresent)
{
    EXPECT_TRUE(ov_journalIdEqual(std::string("{a}"), std::string("{a}")));
    EXPECT_FALSE(ov_journalIdEqual(std::nullopt, std::nullopt));
    EXPECT_FALSE(ov_journalIdEqual(std::string(""), std::string("")));
    EXPECT_FALSE(ov_journalIdEqual(std::string("{a}"), std::nullopt));

    kel_xml2_list<ov_xml_buchung> list;
    list.push_back(rec("01200", "01200"));
    list.push_back(rec("01200", "01200"));
    list[1]->BID = "{b}";
    list.push_back(rec("01200", "01200"));
    list[2]->BID = "{b}";
    const ovJournalBidIndex index(list);
    EXPECT_EQ(index.find(std::string("{b}")), list[1].get());
    EXPECT_EQ(index.find(std::nullopt), nullptr);
    EXPECT_EQ(index.find(std::string("")), nullptr);

    EXPECT_EQ(ov_journalStripBlanks(QStringLiteral(" 4 \t 0001\u00a0 03 ")).toStdString(), "4000103");
}

// A period's worth of ids, many told apart only late in the text, some
// given twice or to no booking: each finds the first booking that has it.
TEST(JournalRows, TheIdIndexFindsTheFirstBookingOfEachId)
{
    for (const size_t count : {0, 1, 7, 5000}) {
        SCOPED_TRACE(count);
        kel_xml2_list<ov_xml_buchung> list;
        std::map<std::string, const ov_xml_buchung *> first;
        for (size_t i = 0; i < count; ++i) {
            list.push_back(rec("01200", "01200"));
            if (i % 11 == 3)
                continue; // no id
            const std::string id = kel_format("{b0000000-0000-0000-0000-%012zu}", i % 13 == 5 ? i / 2 : i);
            list.back()->BID = id;
            first.emplace(id, list.back().get());
        }
        const ovJournalBidIndex index(list);
        for (const auto &[id, b] : first)
            ASSERT_EQ(index.find(id), b) << id;
        EXPECT_EQ(index.find(std::string("{b0000000-0000-0000-0000-999999999999}")), nullptr);
        EXPECT_EQ(index.find(std::string("")), nullptr);

        // Looked up many at a time, each booking's partner by its GID: the
        // same bookings, in the order asked, absent and unknown ids too.
        kel_xml2_list<ov_xml_buchung> asking;
        std::vector<const ov_xml_buchung *> questions, expected;
        for (size_t i = 0; i < count + 3; ++i) {
            asking.push_back(ov_xml_buchung_new());
            if (i % 7 != 2)
                asking.back()->GID = kel_format("{b0000000-0000-0000-0000-%012zu}", (i * 7919) % (count + 2));
            questions.push_back(asking.back().get());
            expected.push_back(index.find(asking.back()->GID));
        }
        EXPECT_EQ(index.partners(questions), expected);
        EXPECT_TRUE(index.partners({}).empty());
    }
}

// An account journal's order made from the bookings: by date as a date,
// then by the key's text, the file's order among equals; nothing where the
// file is in order already or where a date or key is not plain.
TEST(JournalRows, AnAccountsBookingsOrderByDateThenKey)
{
    struct Case {
        const char *name;
        std::vector<std::pair<const char *, const char *>> bookings; // DATUM, SEQ
        std::vector<uint32_t> order;
    } cases[] = {
        {"in order already", {{"01.05.2015", "01200/1"}, {"01.05.2015", "01200/2"}, {"02.05.2015", "01200/0"}}, {}},
        {"two journals one after the other",
         {{"01.05.2015", "01200/1"}, {"03.05.2015", "01200/2"}, {"02.05.2015", "Kunden/3"}, {"03.05.2015", "Kunden/4"}},
         {0, 2, 1, 3}},
        {"the year before the month",
         {{"01.01.2015", "01200/1"}, {"31.12.2014", "01200/2"}, {"15.06.2014", "01200/3"}},
         {2, 1, 0}},
        {"equal keys keep the file's order",
         {{"02.05.2015", "X"}, {"01.05.2015", "X"}, {"02.05.2015", "X"}, {"01.05.2015", "X"}},
         {1, 3, 0, 2}},
        {"a key a beginning of another, no key",
         {{"01.05.2015", "Kunden/00000001"}, {"01.05.2015", "Kunden/"}, {"01.05.2015", nullptr}},
         {2, 1, 0}},
        {"keys alike in their first 24 bytes",
         {{"01.05.2015", "Umbuchungen/000000000000002"},
          {"01.05.2015", "Umbuchungen/000000000000001"},
          {"01.05.2015", "Umbuchungen/0000000000000"}},
         {2, 1, 0}},
        {"bytes beyond ASCII in a key", {{"02.05.2015", "K\xc3\xbcnden/1"}, {"01.05.2015", "A"}}, {}},
        {"a date not dd.mm.yyyy", {{"02.05.2015", "01200/1"}, {"1.5.2015", "01200/2"}}, {}},
        {"a date that is not one", {{"02.05.2015", "01200/1"}, {"0x.05.2015", "01200/2"}}, {}},
        {"no date", {{"02.05.2015", "01200/1"}, {nullptr, "01200/2"}}, {}},
        {"one booking", {{"02.05.2015", "01200/1"}}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<ov_xml_buchung>> owned;
        std::vector<const ov_xml_buchung *> bookings;
        for (const auto &[datum, seq] : c.bookings) {
            owned.push_back(rec("01200", "01200"));
            if (datum)
                owned.back()->DATUM = datum;
            if (seq)
                owned.back()->SEQ = seq;
            bookings.push_back(owned.back().get());
        }
        for (size_t twoFrom : {size_t(20000), size_t(2)})
            EXPECT_EQ(ov_journalDateOrder(bookings, false, false, twoFrom), c.order) << twoFrom;
    }

    // Many bookings, on two threads or one: the order of a stable sort by
    // the date's number and the key's bytes.
    std::mt19937 random(7);
    std::vector<std::unique_ptr<ov_xml_buchung>> owned;
    std::vector<const ov_xml_buchung *> bookings;
    for (int i = 0; i < 3000; ++i) {
        owned.push_back(rec("01200", "01200"));
        const auto pick = [&random](unsigned n) { return static_cast<unsigned>(random() % n); };
        owned.back()->DATUM = kel_format("%02u.%02u.%04u", 1 + pick(28), 1 + pick(12), 2014 + pick(2));
        const char *journals[] = {"01200/", "Kunden/", "Umbuchungen/00000000000000"};
        owned.back()->SEQ = kel_format("%s%u", journals[pick(3)], pick(40));
        bookings.push_back(owned.back().get());
    }
    std::vector<uint32_t> expected(bookings.size());
    std::iota(expected.begin(), expected.end(), 0u);
    const auto dateNumber = [&](uint32_t i) {
        const std::string &d = *bookings[i]->DATUM;
        return d.substr(6, 4) + d.substr(3, 2) + d.substr(0, 2);
    };
    std::stable_sort(expected.begin(), expected.end(), [&](uint32_t a, uint32_t b) {
        return std::pair(dateNumber(a), *bookings[a]->SEQ) < std::pair(dateNumber(b), *bookings[b]->SEQ);
    });
    for (size_t twoFrom : {size_t(20000), size_t(2)})
        EXPECT_EQ(ov_journalDateOrder(bookings, false, false, twoFrom), expected) << twoFrom;
}

TEST(JournalAmounts, FieldsTakeCentsAsDigits)
{
    EXPECT_EQ(ov_journalTypedAmount("1250"), "12.50");
    EXPECT_EQ(ov_journalTypedAmount("2147483648"), "21474836.48");
    EXPECT_EQ(ov_journalTypedAmount("9999999999999"), "99999999999.99");
    EXPECT_EQ(ov_journalTypedAmount("5"), "0.05");
    EXPECT_EQ(ov_journalTypedAmount(""), "");
    EXPECT_FALSE(ov_journalTypedAmount("12a"));

    // A stored amount goes back into its field as the cents it stands for,
    // whatever form the text has: typed again it is the same amount.
    struct Case {
        const char *stored, *field;
    } cases[] = {{"119.00", "11900"}, {"20", "2000"}, {"20.5", "2050"}, {"12,50", "1250"}, {"0.05", "005"},
                 {"1.005", "101"},    {"", ""},       {"abc", "abc"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        const QString digits = ov_journalAmountDigits(c.stored);
        EXPECT_EQ(digits, QString::fromLatin1(c.field));
        if (*c.stored && std::string(c.stored) != "abc") {
            EXPECT_EQ(ov_journalTypedAmount(digits.toStdString()), kel_cents_text(*kel_cents_read(c.stored)));
        }
    }
}

} // namespace
