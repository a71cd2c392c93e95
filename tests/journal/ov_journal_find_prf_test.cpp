// The find bar's case-blind matching and the route of check mode's F7,
// both without a window.
#include "journal/ov_journal_find.h"
#include "journal/ov_journal_prf.h"

#include "base/kel_string.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(JournalFind, FindsEveryOccurrenceIgnoringCaseWithoutOverlaps)
{
    struct Case {
        const char *text, *needle;
        std::vector<int> hits;
    } const cases[] = {
        {"Miete Büro Miete", "mie", {0, 11}},
        {"MIETE", "mie", {0}},
        {"ÄRGER ärger", "är", {0, 6}},
        {"aaaa", "aa", {0, 2}},
        {"Straße", "STRASSE", {}},
        {"Miete", "", {}},
        {"", "x", {}},
        {"xyz", "Miete", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ov_journalFindAll(QString::fromUtf8(c.text), QString::fromUtf8(c.needle)), c.hits);
    }
}

// The bar folds as the program's other look-ups do (kel_str_tolower_de):
// every Latin-1 character finds itself through its folded form and the
// other way round.
TEST(JournalFind, FoldsEveryStorableCharacterAsTheBaseLibrary)
{
    for (char16_t u = 0x20; u <= 0xFF; ++u) {
        const QString c(QChar{u});
        const QString lower = QString::fromStdString(kel_str_tolower_de(c.toStdString()));
        SCOPED_TRACE(c.toStdString());
        EXPECT_EQ(ov_journalFindAll(QStringLiteral("\t") + c, lower), std::vector<int>{1});
        EXPECT_EQ(ov_journalFindAll(QStringLiteral("\t") + lower, c), std::vector<int>{1});
    }
    EXPECT_EQ(ov_journalFindAll(QString::fromUtf8("ÖL Übel öl"), QString::fromUtf8("öL")), (std::vector<int>{0, 8}));
}

// A list of rows of cells for the step-wise search; every seventh row is a
// heading.
struct FindTable {
    std::vector<std::vector<QString>> cells;
    mutable int reads = 0;

    ovJournalFindRows rows() const
    {
        return {[](int row) { return row % 7 != 3; },
                [this](int row, int column) {
                    ++reads;
                    return cells[static_cast<size_t>(row)][static_cast<size_t>(column)];
                }};
    }
    // The hits of every row, each cell searched on its own.
    std::vector<ovJournalFindHit> all(const QString &text) const
    {
        std::vector<ovJournalFindHit> out;
        for (size_t r = 0; r < cells.size(); ++r)
            for (size_t c = 0; r % 7 != 3 && c < cells[r].size(); ++c)
                for (int at : ov_journalFindAll(cells[r][c], text))
                    out.push_back({static_cast<int>(r), static_cast<int>(c), at});
        return out;
    }
};

// Runs a search to its end in steps of budget rows.
std::vector<ovJournalFindHit> runFind(ovJournalFind &find, const FindTable &t, const QString &text,
                                      unsigned generation, int budget)
{
    find.begin(text, static_cast<int>(t.cells.size()), generation);
    while (!find.step(t.rows(), budget)) {
    }
    return find.hits();
}

// Typing key by key, searches cut short by the next key, the rows' texts
// made ahead or not, a list changed meanwhile, characters outside
// ISO-8859-1 in cells and keys: every search finds what a search of every
// cell finds.
TEST(JournalFind, TypingKeyByKeyFindsWhatASearchOfEveryRowFinds)
{
    std::mt19937 rnd(4711);
    const QString letters = QString::fromUtf8("aAeE-47 1ÄäüÜßRrx€");
    auto pick = [&](int n) {
        QString s;
        for (int i = 0; i < n; ++i)
            s += letters[static_cast<qsizetype>(rnd() % static_cast<unsigned>(letters.size()))];
        return s;
    };
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        FindTable t;
        t.cells.resize(1 + rnd() % 60);
        for (auto &row : t.cells) {
            row.resize(3);
            for (QString &c : row)
                c = pick(static_cast<int>(rnd() % 12));
        }
        ovJournalFind find(2);
        unsigned generation = 1;
        // Keys typed, deleted and a text replaced, as the field reports them.
        QString typed;
        for (int key = 0; key < 12; ++key) {
            // The list changes now and then (a commit while the bar is
            // open); the rows' texts are made ahead now and then.
            if (rnd() % 5 == 0) {
                for (auto &row : t.cells)
                    if (rnd() % 3 == 0)
                        row[rnd() % 3] = pick(static_cast<int>(rnd() % 12));
                ++generation;
            }
            if (rnd() % 3 == 0)
                find.prepare(t.rows(), static_cast<int>(t.cells.size()), generation, static_cast<int>(rnd() % 20));
            const unsigned what = rnd() % 6;
            if (what == 0 && !typed.isEmpty())
                typed.chop(1);
            else if (what == 1)
                typed = pick(1 + static_cast<int>(rnd() % 3));
            else
                typed += pick(1);
            if (typed.isEmpty())
                continue;
            SCOPED_TRACE(typed.toStdString());
            const int budget = 1 + static_cast<int>(rnd() % 8);
            // Often the next key comes before the search's end.
            if (rnd() % 2) {
                find.begin(typed, static_cast<int>(t.cells.size()), generation);
                for (unsigned steps = rnd() % 4; steps > 0 && !find.step(t.rows(), budget); --steps) {
                }
                continue;
            }
            EXPECT_EQ(runFind(find, t, typed, generation, budget), t.all(typed));
        }
        // A last key after searches cut short.
        typed += pick(1);
        EXPECT_EQ(runFind(find, t, typed, generation, 3), t.all(typed));
    }
}

// Each row's cells are read once per generation of the list; a longer text
// reads only the rows the shorter one found.
TEST(JournalFind, ALongerTextReadsOnlyTheRowsTheShorterOneFound)
{
    FindTable t;
    for (int i = 0; i < 70; ++i)
        t.cells.push_back({QStringLiteral("RE-%1").arg(i), QString(), QStringLiteral("Zahlung")});
    ovJournalFind find(2);
    runFind(find, t, QStringLiteral("re-4"), 1, 5);
    EXPECT_EQ(t.reads, 3 * 60) << "every cell of the 60 rows searched, once";
    t.reads = 0;
    // RE-4 and RE-40 to RE-49, RE-45 a heading.
    EXPECT_EQ(runFind(find, t, QStringLiteral("E-4"), 1, 5).size(), 10u);
    EXPECT_EQ(find.rowsRead(), 70u) << "E-4 does not hold re-4: every row is read";
    EXPECT_EQ(t.reads, 0) << "from the texts made for the first search";
    EXPECT_EQ(runFind(find, t, QStringLiteral("re-47"), 1, 5), t.all(QStringLiteral("re-47")));
    EXPECT_EQ(find.rowsRead(), 10u) << "re-47 holds E-4, case aside: only its rows are read";

    struct Case {
        const char *what;
        unsigned generation;
        bool finished;
        size_t rows;
        int reads;
    } const cases[] = {
        {"the same list", 1, true, 10, 0},
        {"a list changed since", 2, true, 70, 3 * 60},
        // Its rows read and those not read yet: the ten of RE-4 again.
        {"a search left unfinished", 1, false, 10, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        find.reset();
        runFind(find, t, QStringLiteral("re-4"), 1, 5);
        if (!c.finished) {
            find.begin(QStringLiteral("re-4"), static_cast<int>(t.cells.size()), 1);
            find.step(t.rows(), 5);
        }
        t.reads = 0;
        EXPECT_EQ(runFind(find, t, QStringLiteral("RE-4 "), c.generation, 5), t.all(QStringLiteral("RE-4 ")));
        EXPECT_EQ(find.rowsRead(), c.rows);
        EXPECT_EQ(t.reads, c.reads);
    }
    // Made ahead of the first key, the texts leave a search nothing to read.
    ovJournalFind ahead(2);
    t.reads = 0;
    int steps = 0;
    while (!ahead.prepare(t.rows(), static_cast<int>(t.cells.size()), 1, 7))
        ++steps;
    EXPECT_EQ(steps, 60 / 7);
    EXPECT_EQ(t.reads, 3 * 60);
    t.reads = 0;
    EXPECT_EQ(runFind(ahead, t, QStringLiteral("zahl"), 1, 5), t.all(QStringLiteral("zahl")));
    EXPECT_EQ(t.reads, 0);
}

TEST(JournalF7Route, EachFieldConfirmsItsColumnAndMovesOn)
{
    struct Case {
        const char *name;
        int field;
        bool kontoJournal, nzHidden;
        std::vector<int> confirm;
        int next;
    } const cases[] = {
        {"Tag", OVJ_TAG, false, false, {0}, OVJ_MONAT},
        {"Monat in an account's journal", OVJ_MONAT, true, false, {0}, OVJ_SOLL},
        {"Monat in Kunden", OVJ_MONAT, false, false, {0}, OVJ_KONTO_VZ},
        {"Konto-VZ", OVJ_KONTO_VZ, false, false, {3}, OVJ_KONTO},
        {"Konto with suffix", OVJ_KONTO, false, false, {3}, OVJ_KONTO_NZ},
        {"Konto without suffix", OVJ_KONTO, false, true, {3}, OVJ_SOLL},
        {"Konto-NZ", OVJ_KONTO_NZ, false, false, {3}, OVJ_SOLL},
        {"GKonto-VZ", OVJ_GKONTO_VZ, false, false, {8}, OVJ_GKONTO},
        {"GKonto with suffix", OVJ_GKONTO, false, false, {8}, OVJ_GKONTO_NZ},
        {"GKonto without suffix", OVJ_GKONTO, false, true, {8}, OVJ_TEXT},
        {"GKonto-NZ", OVJ_GKONTO_NZ, false, false, {8}, OVJ_STKZ},
        {"Steuerkennzeichen", OVJ_STKZ, false, false, {9}, OVJ_TEXT},
        {"Beleg", OVJ_BELEG, false, false, {11}, OVJ_TEXT},
        {"Jahr is not served", OVJ_JAHR, false, false, {}, -1},
        {"Text is not served", OVJ_TEXT, false, false, {}, -1},
    };
    const ovJournalFields f{};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ovJournalAccept a = ov_journalAccept(c.field, f, c.kontoJournal, c.nzHidden, c.nzHidden);
        EXPECT_EQ(a.confirm, c.confirm);
        EXPECT_EQ(a.next, c.next);
        EXPECT_EQ(a.emptyColumn, -1);
    }
}

TEST(JournalF7Route, AnAmountConfirmsBothSidesAndKeepsWhatTheOtherSideHolds)
{
    struct Case {
        const char *name;
        int field;
        const char *soll, *haben;
        std::vector<int> confirm;
        int emptyColumn, next;
    } const cases[] = {
        {"Soll holding the amount", OVJ_SOLL, "11900", "", {6, 7}, 7, OVJ_GKONTO_VZ},
        {"Haben holding the amount", OVJ_HABEN, "", "11900", {7, 6}, 6, OVJ_GKONTO_VZ},
        {"both empty from Soll", OVJ_SOLL, "", "", {6}, -1, OVJ_HABEN},
        {"both empty from Haben", OVJ_HABEN, "", "", {7}, -1, OVJ_SOLL},
        {"empty Soll, the amount in Haben", OVJ_SOLL, "", "11900", {6, 7}, -1, OVJ_GKONTO_VZ},
        {"empty Haben, the amount in Soll", OVJ_HABEN, "11900", "", {7, 6}, -1, OVJ_GKONTO_VZ},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ovJournalFields f{};
        f[OVJ_SOLL] = QString::fromLatin1(c.soll);
        f[OVJ_HABEN] = QString::fromLatin1(c.haben);
        const ovJournalAccept a = ov_journalAccept(c.field, f, false, false, false);
        EXPECT_EQ(a.confirm, c.confirm);
        EXPECT_EQ(a.emptyColumn, c.emptyColumn);
        EXPECT_EQ(a.next, c.next);
    }
}

} // namespace
