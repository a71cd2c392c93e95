// The find bar's case-blind matching and the route of check mode's F7,
// both without a window.
#include "journal/ov_journal_find.h"
#include "journal/ov_journal_prf.h"

#include "base/kel_string.h"

#include <gtest/gtest.h>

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
