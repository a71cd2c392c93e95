// The entry line's rules without a window: normalising a field, the column a
// field writes, the texts a row gives the fields, every field check in its
// order, and the check mode's comparison and route.
#include "journal/ov_journal_entry.h"
#include "journal/ov_journal_line.h"

#include "ov_journal_rules_testutil.h"

#include <gtest/gtest.h>

namespace {

// The journal a check is told: an account's journal or "Kunden".
ovJournalKind journalOf(bool konto)
{
    // Both journals get the same two trailing characters, so a case's kontoJournal flag changes
    // only the journal name the check is given.
    return ovJournalKind::of(konto ? QStringLiteral("01200/Bank") : QStringLiteral("Kunden"), '4', '6');
}

// Builds a line that every check in the ordered test passes in an account journal. The fields left
// unset, such as Haben, the suffixes and Skonto, stay empty.
ovJournalFields line()
{
    ovJournalFields f;
    f[OVJ_TAG] = "15";
    f[OVJ_MONAT] = "05";
    f[OVJ_JAHR] = "2015";
    f[OVJ_KONTO_VZ] = "0";
    f[OVJ_KONTO] = "1200";
    // Amounts are held as typed, in cents without a separator: 11900 is shown as 119.00 in the
    // list's column.
    f[OVJ_SOLL] = "11900";
    f[OVJ_GKONTO_VZ] = "4";
    f[OVJ_GKONTO] = "0001";
    f[OVJ_STKZ] = "1";
    f[OVJ_BELEG] = "R4711";
    f[OVJ_TEXT] = "Zahlung";
    return f;
}

TEST(JournalEntry, FieldsAreNormalisedWhenLeft)
{
    // Years of two digits become 20xx up to 69 and 19xx from 70, and a three-digit year is padded
    // to four. Account numbers are zero-padded to four, *EB is padded with spaces to five, and day
    // and suffix are padded to two. A zero amount such as 000 becomes empty. A 0 day, a 0000
    // account and a Beleg come back unchanged.
    struct Case {
        int field;
        const char *text;
        std::optional<const char *> shown; // nullopt: unchanged
    } cases[] = {
        {OVJ_JAHR, "15", "2015"},     {OVJ_JAHR, "85", "1985"},     {OVJ_JAHR, "123", "0123"},
        {OVJ_JAHR, "2015", {}},       {OVJ_JAHR, "", {}},           {OVJ_JAHR, "69", "2069"},
        {OVJ_JAHR, "70", "1970"},     {OVJ_KONTO, "12", "0012"},    {OVJ_GKONTO, "1", "0001"},
        {OVJ_KONTO, "0000", {}},      {OVJ_KONTO, "*EB", "*EB  "},  {OVJ_KONTO, "*EB ", "*EB  "},
        {OVJ_KONTO_NZ, "3", "03"},    {OVJ_GKONTO_NZ, "0", {}},     {OVJ_TAG, "5", "05"},
        {OVJ_MONAT, "05", {}},        {OVJ_TAG, "0", {}},           {OVJ_SOLL, "000", ""},
        {OVJ_HABEN, "0", ""},         {OVJ_SKONTO, "300", {}},      {OVJ_SOLL, "2147483648", {}},
        {OVJ_BELEG, "7", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.field) + " " + c.text);
        // The formatter returns nullopt when the text is left as typed, so the presence of a
        // result is compared before its text.
        const std::optional<QString> r = ov_journalFormatField(c.field, QString::fromLatin1(c.text));
        ASSERT_EQ(r.has_value(), c.shown.has_value());
        if (r) {
            EXPECT_EQ(r->toStdString(), *c.shown);
        }
    }
}

TEST(JournalEntry, AFieldWritesItsColumnInTheListsForm)
{
    ovJournalFields f = line();
    struct Case {
        int field;
        bool module2;
        std::optional<const char *> column;
    } cases[] = {
        {OVJ_TAG, false, "15.05.2015"}, {OVJ_SOLL, false, "119.00"},   {OVJ_HABEN, false, ""},
        {OVJ_KONTO, false, "0   1200"}, {OVJ_KONTO_NZ, true, "0   1200   "}, {OVJ_GKONTO, false, "4   0001"},
        {OVJ_BELEG, false, "R4711"},    {OVJ_TEXT, false, "Zahlung"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        // With module2 the account column gains the suffix part: an empty suffix still adds three
        // spaces and a blank, giving "0   1200   ". Without module2 the suffix is left out.
        const std::optional<QString> r = ov_journalColumnText(c.field, f, c.module2);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->toStdString(), *c.column);
    }
    f[OVJ_SOLL] = "1250";
    EXPECT_EQ(ov_journalColumnText(OVJ_SOLL, f, false)->toStdString(), "12.50");
    f[OVJ_SOLL] = "2147483648";
    // The column is not limited to 32-bit amounts: 2147483648 cents shows as 21474836.48, and
    // thirteen nines still get their two decimals.
    EXPECT_EQ(ov_journalColumnText(OVJ_SOLL, f, false)->toStdString(), "21474836.48");
    f[OVJ_SOLL] = "9999999999999";
    EXPECT_EQ(ov_journalColumnText(OVJ_SOLL, f, false)->toStdString(), "99999999999.99");
    f[OVJ_TAG] = "5";
    // Any of the three date fields writes the whole date column, and a one-digit day is
    // zero-padded to 05.
    EXPECT_EQ(ov_journalColumnText(OVJ_JAHR, f, false)->toStdString(), "05.05.2015");
    // A date waits for all three parts.
    f[OVJ_MONAT].clear();
    EXPECT_FALSE(ov_journalColumnText(OVJ_TAG, f, false));
    // An account side left empty stays empty; a number is padded.
    f[OVJ_GKONTO_VZ].clear();
    f[OVJ_GKONTO].clear();
    // With both the prefix and the number empty, the column is empty even in the module2 form, so
    // no padding is added.
    EXPECT_EQ(ov_journalColumnText(OVJ_GKONTO, f, true)->toStdString(), "");
    f[OVJ_GKONTO_VZ] = "4";
    f[OVJ_GKONTO] = "12";
    f[OVJ_GKONTO_NZ] = "3";
    // The number 12 is padded to 0012 and the suffix 3 to 03. The prefix field writes the same
    // column as the number field.
    EXPECT_EQ(ov_journalColumnText(OVJ_GKONTO_VZ, f, true)->toStdString(), "4   0012   03");
    EXPECT_EQ(ov_journalColumnText(OVJ_GKONTO_VZ, f, false)->toStdString(), "4   0012");
}

TEST(JournalEntry, ARowFillsTheFieldsAsTyped)
{
    auto b = ov_xml_buchung_new();
    b->DATUM = "15.05.2015";
    b->SK_BETRAG = "3.00";
    b->GKONTO = "01200";
    b->GKONTO_NZ = "01";
    b->SH = "S";
    b->BETRAG = "119.00";
    b->KONTO = "40001";
    b->TEXT = "Zahlung";
    // The stored five-digit accounts split into a one-digit prefix and a four-digit number, so
    // 01200 gives 0 and 1200 and 40001 gives 4 and 0001. Stored amounts lose their point, so
    // 119.00 becomes 11900 and 3.00 becomes 300. Fields the booking does not hold stay empty.
    const ovJournalFields f = ov_journalFieldsOf(*b, false, true);
    const std::vector<std::string> expected = {"15", "05", "2015", "300", "",     "0", "1200", "01", "", "",
                                               "",   "11900", "4",  "0001", "",   "",  "",     "",   "Zahlung"};
    for (int i = 0; i < OVJ_FIELDS; ++i)
        EXPECT_EQ(f[i].toStdString(), expected[static_cast<size_t>(i)]) << "field " << i;
}

TEST(JournalEntry, ChecksRunInOrderAndNameTheFieldAndText)
{
    ov_test::TableLookups t;
    // Only tax code 1 gets a rate entry, dated the base line's own day. Code 2 therefore fails
    // whatever the date, and moving the year to 2006 makes code 1 fail as not yet valid, while
    // code 0 needs no rate.
    t.rates.insert({1, "15.05.2015"});
    struct Case {
        const char *what;
        std::function<void(ovJournalFields &)> change;
        int field; // -1: the whole line
        bool kontoJournal;
        int faultField; // -1: passes
        const char *message;
    } cases[] = {
        {"line passes", [](ovJournalFields &) {}, -1, true, -1, ""},
        {"day empty", [](ovJournalFields &f) { f[OVJ_TAG].clear(); }, -1, false, OVJ_TAG, "Ungültiger Wert"},
        {"day 32", [](ovJournalFields &f) { f[OVJ_TAG] = "32"; }, OVJ_TAG, false, OVJ_TAG, "Ungültiger Wert"},
        {"day 0 passes check 1, fails the date",
         [](ovJournalFields &f) { f[OVJ_TAG] = "00"; }, OVJ_TAG, false, OVJ_TAG, "Ungültiges Datum"},
        {"month 13", [](ovJournalFields &f) { f[OVJ_MONAT] = "13"; }, -1, false, OVJ_MONAT, "Ungültiger Wert"},
        {"year empty", [](ovJournalFields &f) { f[OVJ_JAHR].clear(); }, OVJ_JAHR, false, OVJ_JAHR,
         "Ungültiger Wert"},
        {"31 February, whole line blames Tag",
         [](ovJournalFields &f) { f[OVJ_TAG] = "31", f[OVJ_MONAT] = "02"; }, -1, false, OVJ_TAG, "Ungültiges Datum"},
        {"31 February in Monat blames Monat",
         [](ovJournalFields &f) { f[OVJ_TAG] = "31", f[OVJ_MONAT] = "02"; }, OVJ_MONAT, false, OVJ_MONAT,
         "Ungültiges Datum"},
        {"29 February 2016 is a date",
         [](ovJournalFields &f) { f[OVJ_TAG] = "29", f[OVJ_MONAT] = "02", f[OVJ_JAHR] = "2016"; }, OVJ_JAHR, false,
         -1, ""},
        {"date parts wait for each other", [](ovJournalFields &f) { f[OVJ_TAG] = "31", f[OVJ_MONAT].clear(); },
         OVJ_TAG, false, -1, ""},
        {"Konto-VZ empty", [](ovJournalFields &f) { f[OVJ_KONTO_VZ].clear(); }, -1, false, OVJ_KONTO_VZ,
         "Ungültiger Wert"},
        {"Konto empty", [](ovJournalFields &f) { f[OVJ_KONTO].clear(); }, OVJ_KONTO, false, OVJ_KONTO,
         "Ungültiger Wert"},
        {"Konto 0000", [](ovJournalFields &f) { f[OVJ_KONTO] = "0000"; }, OVJ_KONTO, false, OVJ_KONTO,
         "Ungültiger Wert"},
        {"Konto *EB typed short", [](ovJournalFields &f) { f[OVJ_KONTO] = "*EB"; }, OVJ_KONTO, false, -1, ""},
        {"Konto *EB  ", [](ovJournalFields &f) { f[OVJ_KONTO] = "*EB  "; }, OVJ_KONTO, false, -1, ""},
        {"Konto  DIV.", [](ovJournalFields &f) { f[OVJ_KONTO] = " DIV."; }, OVJ_KONTO, false, -1, ""},
        {"Konto 9DIV.", [](ovJournalFields &f) { f[OVJ_KONTO] = "9DIV."; }, OVJ_KONTO, false, -1, ""},
        {"Konto DIV. of a Korrekturen row", [](ovJournalFields &f) { f[OVJ_KONTO] = "DIV."; }, OVJ_KONTO, false,
         OVJ_KONTO, "Ungültiger Wert"},
        {"Soll and Haben empty, in Haben",
         [](ovJournalFields &f) { f[OVJ_SOLL].clear(); }, OVJ_HABEN, false, OVJ_HABEN,
         "Bitte Soll oder Haben eingeben"},
        {"Soll and Haben empty, not checked in Soll", [](ovJournalFields &f) { f[OVJ_SOLL].clear(); }, OVJ_SOLL,
         false, -1, ""},
        {"GKonto-VZ empty", [](ovJournalFields &f) { f[OVJ_GKONTO_VZ].clear(); }, -1, false, OVJ_GKONTO_VZ,
         "Ungültiger Wert"},
        {"GKonto 0000", [](ovJournalFields &f) { f[OVJ_GKONTO] = "0000"; }, OVJ_GKONTO, false, OVJ_GKONTO,
         "Ungültiger Wert"},
        {"GKonto special", [](ovJournalFields &f) { f[OVJ_GKONTO] = "*EB"; }, -1, false, OVJ_GKONTO,
         "Ungültiger Wert"},
        {"tax code without rate",
         [](ovJournalFields &f) { f[OVJ_STKZ] = "2"; }, OVJ_STKZ, false, OVJ_STKZ, "Ungültiges Steuerkennzeichen"},
        {"tax code not yet valid",
         [](ovJournalFields &f) { f[OVJ_JAHR] = "2006"; }, -1, false, OVJ_STKZ, "Ungültiges Steuerkennzeichen"},
        {"tax code 0", [](ovJournalFields &f) { f[OVJ_STKZ] = "0", f[OVJ_JAHR] = "2006"; }, -1, false, -1, ""},
        {"same accounts in an account journal",
         [](ovJournalFields &f) { f[OVJ_GKONTO_VZ] = "0", f[OVJ_GKONTO] = "1200"; }, -1, true, OVJ_GKONTO,
         "Konto und Gegenkonto sind identisch"},
        {"same accounts in Kunden",
         [](ovJournalFields &f) { f[OVJ_GKONTO_VZ] = "0", f[OVJ_GKONTO] = "1200"; }, -1, false, -1, ""},
        {"Skonto against a general-ledger account",
         [](ovJournalFields &f) { f[OVJ_SKONTO] = "300", f[OVJ_GKONTO_VZ] = "0", f[OVJ_GKONTO] = "1000"; }, -1,
         true, OVJ_GKONTO_VZ, "Skonto nur bei Kunden oder Lieferanten Gegenkonto erlaubt"},
        {"Skonto against a customer", [](ovJournalFields &f) { f[OVJ_SKONTO] = "300"; }, -1, true, -1, ""},
        {"the first fault wins",
         [](ovJournalFields &f) { f[OVJ_MONAT].clear(), f[OVJ_GKONTO].clear(); }, -1, false, OVJ_MONAT,
         "Ungültiger Wert"},
    };
    // Cases checked with a single field show that only that field's checks run: an empty Soll is
    // blamed when leaving Haben but not when leaving Soll. A date fault is blamed on the field
    // being left, or on Tag for the whole line. A date is judged only once all three parts are
    // typed.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ovJournalFields f = line();
        c.change(f);
        ovJournalAccountQuestion q;
        // The check is given the field being left, or -1 for the whole line, and returns the first
        // fault found in its fixed order, naming the field to blame and the message. An empty
        // month therefore wins over an empty GKonto.
        const std::optional<ovJournalFault> fault = ov_journalCheck(f, c.field, journalOf(c.kontoJournal), t, q);
        if (c.faultField < 0) {
            // The message is streamed only when the expectation fails, that is when a fault is
            // present, so it is never read from an empty optional.
            EXPECT_FALSE(fault) << fault->message;
            continue;
        }
        ASSERT_TRUE(fault);
        EXPECT_EQ(fault->field, c.faultField);
        EXPECT_EQ(fault->message, c.message);
    }
}

TEST(JournalEntry, TheNewAccountQuestionIsAskedOncePerSideUntilAnswered)
{
    ov_test::TableLookups t;
    // The question's side is passed to ask as 0 for Konto and 1 for GKonto.
    t.rateFrom = 9;
    std::vector<int> asked;
    // The question object carries the asked flags from one check to the next, so reusing it is
    // what keeps each side from being asked twice.
    ovJournalAccountQuestion q;
    q.ask = [&](int side) {
        asked.push_back(side);
        // Even a declined answer lets the check return no fault.
        return 1; // declined
    };
    const ovJournalFields f = line();
    EXPECT_FALSE(ov_journalCheck(f, -1, journalOf(false), t, q));
    EXPECT_EQ(asked, (std::vector<int>{0, 1}));
    EXPECT_TRUE(q.kontoAsked && q.gkontoAsked);
    // Both flags are already set, so the same question object asks nothing this time.
    EXPECT_FALSE(ov_journalCheck(f, -1, journalOf(false), t, q));
    EXPECT_EQ(asked.size(), 2u) << "not asked again before the next save";

    ovJournalAccountQuestion ok;
    ok.ask = [&](int side) {
        asked.push_back(side);
        return 0;
    };
    EXPECT_FALSE(ov_journalCheck(f, OVJ_GKONTO, journalOf(false), t, ok));
    // An answer of 0 leaves gkontoAsked clear, unlike the declined answers above.
    EXPECT_FALSE(ok.gkontoAsked);
}

TEST(JournalEntry, CheckModeComparesTypedAndStoredValues)
{
    // The stored booking has its accounts and sides reversed against the typed fields. Its GKONTO
    // 01200 compares with the typed Konto 1200, its KONTO 40001 with GKonto 0001, and its H amount
    // with the typed Soll.
    auto b = ov_xml_buchung_new();
    b->DATUM = "15.05.2015";
    b->GKONTO = "01200";
    b->GKONTO_NZ = "01";
    b->SH = "H";
    b->BETRAG = "119.00";
    b->KONTO = "40001";
    b->STKZ2 = "1";
    b->BELEG = "R4711";
    struct Case {
        int field;
        const char *typed;
        std::optional<const char *> mismatch;
        std::vector<int> confirm;
    } cases[] = {
        {OVJ_TAG, "15", {}, {0}},
        {OVJ_TAG, "16", "Tag= 15", {}},
        {OVJ_MONAT, "04", "Monat= 05", {}},
        {OVJ_KONTO_VZ, "0", {}, {3}},
        {OVJ_KONTO, "1201", "Konto= 1200", {}},
        {OVJ_KONTO_NZ, "1", {}, {3}},
        {OVJ_KONTO_NZ, "2", "Konto-NZ= 01", {}},
        {OVJ_SOLL, "11900", {}, {6, 7}},
        {OVJ_SOLL, "1999", "Soll= 11900", {}},
        {OVJ_HABEN, "11900", "Haben= 0.00", {}},
        {OVJ_GKONTO_VZ, "4", {}, {8}},
        {OVJ_GKONTO, "0002", "GKonto= 0001", {}},
        {OVJ_GKONTO_NZ, "", {}, {8}},
        {OVJ_STKZ, "1", {}, {9}},
        {OVJ_STKZ, "", "Steuerkennzeichen= 1", {}},
        {OVJ_BELEG, "R4711", {}, {11}},
        {OVJ_BELEG, "r4711", "Beleg= R4711", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.field) + " " + c.typed);
        ovJournalFields f;
        f[c.field] = QString::fromLatin1(c.typed);
        // A match yields the columns to confirm: 0 for the date, 3 for Konto, 6 and 7 for an
        // amount, 8 for GKonto, 9 for the tax code and 11 for the Beleg. A mismatch confirms
        // nothing and names the stored value.
        const ovJournalComparison r = ov_journalCompare(c.field, f, *b);
        EXPECT_TRUE(r.compared);
        EXPECT_EQ(r.mismatch.has_value(), c.mismatch.has_value());
        if (r.mismatch && c.mismatch) {
            EXPECT_EQ(*r.mismatch, *c.mismatch);
        }
        EXPECT_EQ(r.confirm, c.confirm);
    }
    // Fields off the table take no part.
    ovJournalFields f;
    f[OVJ_JAHR] = "2015";
    EXPECT_FALSE(ov_journalCompare(OVJ_JAHR, f, *b).compared);
    // Haben empty beside a Soll booking confirms Haben alone.
    f[OVJ_SOLL] = "11900";
    EXPECT_EQ(ov_journalCompare(OVJ_HABEN, f, *b).confirm, (std::vector<int>{7}));
    // A booking on the other side: empty Soll goes on to Haben unchecked.
    b->SH = "S";
    f = ovJournalFields();
    const ovJournalComparison toHaben = ov_journalCompare(OVJ_SOLL, f, *b);
    EXPECT_TRUE(toHaben.toHaben);
    EXPECT_FALSE(toHaben.compared);
    f[OVJ_HABEN] = "11900";
    EXPECT_EQ(ov_journalCompare(OVJ_HABEN, f, *b).confirm, (std::vector<int>{7, 6}));
    f[OVJ_SOLL] = "11900";
    EXPECT_EQ(*ov_journalCompare(OVJ_SOLL, f, *b).mismatch, "Soll= 0.00");
}

// In an account's journal Monat skips the Konto fields and goes to Soll. Hidden suffixes are
// skipped. A Soll holding an amount jumps past Haben, and Haben goes back to Soll only while Soll
// is empty. Jahr is off the route and returns -1.
TEST(JournalEntry, CheckModeRouteSkipsWhatIsNotTyped)
{
    ovJournalFields f;
    struct Case {
        int from;
        bool konto, nzHidden;
        bool soll;
        int to;
    } cases[] = {
        {OVJ_TAG, false, true, false, OVJ_MONAT},          {OVJ_MONAT, true, true, false, OVJ_SOLL},
        {OVJ_MONAT, false, true, false, OVJ_KONTO_VZ},     {OVJ_KONTO_VZ, false, true, false, OVJ_KONTO},
        {OVJ_KONTO, false, true, false, OVJ_SOLL},         {OVJ_KONTO, false, false, false, OVJ_KONTO_NZ},
        {OVJ_KONTO_NZ, false, false, false, OVJ_SOLL},     {OVJ_SOLL, false, true, false, OVJ_HABEN},
        {OVJ_SOLL, false, true, true, OVJ_GKONTO_VZ},      {OVJ_HABEN, false, true, false, OVJ_SOLL},
        {OVJ_HABEN, false, true, true, OVJ_GKONTO_VZ},     {OVJ_GKONTO_VZ, false, true, false, OVJ_GKONTO},
        {OVJ_GKONTO, false, true, false, OVJ_STKZ},        {OVJ_GKONTO, false, false, false, OVJ_GKONTO_NZ},
        {OVJ_GKONTO_NZ, false, false, false, OVJ_STKZ},    {OVJ_STKZ, false, true, false, OVJ_BELEG},
        {OVJ_BELEG, false, true, false, OVJ_TEXT},         {OVJ_JAHR, false, true, false, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.from);
        // The fields are shared across cases; only Soll is reset each time, and it is the only
        // field the route reads here.
        f[OVJ_SOLL] = c.soll ? "100" : "";
        // The same hidden flag is passed for both account sides.
        EXPECT_EQ(ov_journalCheckRoute(c.from, f, c.konto, c.nzHidden, c.nzHidden), c.to);
    }
}

TEST(JournalEntry, SpecialAccountsNameAnAccountForClosing)
{
    // DIV. with no leading character names an account here, although the check rejects it as a
    // Konto.
    for (const char *k : {"01200", "40001", "*EB  ", "*EB", " DIV.", "DIV.", "1DIV.", "9DIV."})
        EXPECT_TRUE(ov_journalNamesAccount(std::string(k))) << k;
    // A leading 0 before DIV., an all-zero account, text that is not an account and strings
    // shorter than an account name none.
    for (const char *k : {"00000", "", "0DIV.", "abc", "0"})
        EXPECT_FALSE(ov_journalNamesAccount(std::string(k))) << k;
    EXPECT_FALSE(ov_journalNamesAccount(std::nullopt));
}

} // namespace
