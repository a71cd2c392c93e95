// The older XML booking files read into bookings: the invoicing program's
// records, the earlier version's groups with counter-bookings, cash-discount
// pairs, skipped records and account names, and the refused dates.
#include "datafiles/ov_buchungen_old.h"
#include "import/core/ov_import_old.h"
#include "support/estack.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using Fields = std::map<std::string, std::string>;

// The old file of these records, read by the real reader (date order).
std::unique_ptr<ov_xml_buchungen_old> oldFile(const std::vector<Fields> &records)
{
    // Each field becomes an element F_BUCHUNG_<name> inside one F_BUCHUNG_LIST_EL. A field left
    // out of the map is absent from the record, not empty.
    std::string body;
    for (const Fields &r : records) {
        body += "<F_BUCHUNG_LIST_EL>";
        for (const auto &[name, value] : r)
            body += "<F_BUCHUNG_" + name + ">" + value + "</F_BUCHUNG_" + name + ">";
        body += "</F_BUCHUNG_LIST_EL>\n";
    }
    ov_test::TempDir tmp;
    // The temporary file only has to live until it is read; the returned document holds the
    // records.
    tmp.write("old.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<KEL_XML2_MAIN>\n<F_BUCHUNG_LIST>\n" + body +
                             "</F_BUCHUNG_LIST>\n</KEL_XML2_MAIN>\n");
    ov_test::Stack s;
    auto doc = ov_xml_buchungen_old_read(tmp.file("old.xml"), s.st);
    // A failed read is reported with the stack's text.
    EXPECT_TRUE(doc) << s.text();
    return doc;
}

// Absent fields show as "<absent>", so a test can tell a missing field from an empty one.
std::string oldFieldText(const kel_xml2_str &s) { return s ? *s : "<absent>"; }

// An SKR03-like company: customers 4, suppliers 6, discount accounts 8730
// and 3730 (one more from July to December 2020).
ovImportOldAccounts accounts()
{
    // Customer accounts begin with 4. Months are compared as two-digit text, so a customer booking
    // of 07.08.2020 passes "08" >= "07" and gets 8735, while one of 07.03.2015 gets 8730.
    ovImportOldAccounts a;
    a.vzKunde = "4";
    a.skonto = [](bool kunde, const std::string &date) {
        const bool reduced = date.size() == 10 && date.substr(6) == "2020" && date.substr(3, 2) >= "07";
        return (kunde ? 8730 : 3730) + (reduced ? 5 : 0);
    };
    // Only the first digit picks a type name; any digit other than 4 or 6, 0 among them, gives
    // Sachkonto.
    a.typName = [](int digit) { return digit == 4 ? "Kunde" : digit == 6 ? "Lieferant" : "Sachkonto"; };
    return a;
}

// One run of the importer: its return code, what it produced, and the error stack's text.
struct Old {
    int rc = 0;
    ovImportOldResult out;
    std::string errors;
};

Old dizo(const std::vector<Fields> &records, const ovImportOldAccounts &a = accounts())
{
    auto doc = oldFile(records);
    ov_test::Stack s;
    Old r;
    // "ImportDizoOld()" is the prefix the errors carry, which the date test looks for.
    r.rc = ov_import_dizo_old_bookings(*doc, a, r.out, "ImportDizoOld()", s.st);
    r.errors = s.text();
    return r;
}

Fields oldGroup0(Fields extra = {})
{
    // A group 0 bank record. SOLL 12345 is in cents, so the amount is 123.45; extra fields replace
    // or add to these.
    Fields f{{"KREIS", "0"},  {"GKONTO", "01200"}, {"KONTO", "41234"}, {"DD", "07"},      {"MM", "03"},
             {"YY", "2015"}, {"SOLL", "12345"},   {"STKZ", "3"},      {"STAT2", "100"},  {"BELNR", "RE1"},
             {"TEXT", "Miete"}};
    for (const auto &[k, val] : extra)
        f[k] = val;
    return f;
}

TEST(ImportFaktura, OneBookingPerRecord)
{
    // A sale on customer 41234 against DIV., a lower-case "h" record between two non-customer
    // accounts, and a record without SH.
    auto doc = oldFile({{{"GEBUCHT", "07032015"},
                         {"BETRAG", "1999"},
                         {"SH", "S"},
                         {"KONTO", "41234"},
                         {"GKONTO", "DIV."},
                         {"BELNR", "R7"},
                         {"TEXT", "Rechnung"}},
                        {{"GEBUCHT", "08032015"}, {"BETRAG", "5"}, {"SH", "h"}, {"KONTO", "01200"}, {"GKONTO", "08400"}},
                        {{"GEBUCHT", "09032015"}, {"BETRAG", "7"}, {"KONTO", "01200"}, {"GKONTO", "08400"}}});
    ov_test::Stack s;
    std::vector<ovImportOldBooking> out;
    std::vector<int> passed;
    ASSERT_EQ(ov_import_faktura_bookings(*doc, 4, out, "Importfaktura()", s.st, nullptr, &passed), 0) << s.text();
    // A record without SH says no side: it books nothing and is named.
    ASSERT_EQ(out.size(), 2u);
    // Passed-over records are numbered from 1, so the third record is 3.
    EXPECT_EQ(passed, std::vector<int>{3});
    // The customer account files the booking in Kunden. BETRAG 1999 cents becomes 19.99, and DIV.
    // as counter account books on 09980, with the record's KONTO as GKONTO.
    const ov_xml_buchung &b = *out[0].main;
    EXPECT_EQ(oldFieldText(b.JID), "Kunden");
    EXPECT_EQ(oldFieldText(b.DATUM), "07.03.2015");
    EXPECT_EQ(oldFieldText(b.SH), "H");
    EXPECT_EQ(oldFieldText(b.BETRAG), "19.99");
    EXPECT_EQ(oldFieldText(b.KONTO), "09980");
    EXPECT_EQ(oldFieldText(b.GKONTO), "41234");
    EXPECT_EQ(oldFieldText(b.BELEG), "R7");
    EXPECT_EQ(oldFieldText(b.TEXT), "Rechnung");
    EXPECT_EQ(oldFieldText(b.IMP), "1");
    EXPECT_FALSE(b.PRF);
    EXPECT_FALSE(out[0].counter);
    // Haben of the record's account, in either case.
    const ov_xml_buchung &c = *out[1].main;
    // Without a customer account the booking goes to Umbuchungen and books on the record's GKONTO;
    // 5 cents read as 0.05.
    EXPECT_EQ(oldFieldText(c.JID), "Umbuchungen");
    EXPECT_EQ(oldFieldText(c.SH), "S");
    EXPECT_EQ(oldFieldText(c.BETRAG), "0.05");
    EXPECT_EQ(oldFieldText(c.KONTO), "08400");
}

TEST(ImportFaktura, RefusesDatesThatAreNoDays)
{
    // Seven digits, 31 February, an empty field and a dotted short date are each refused.
    for (const char *gebucht : {"0703201", "31022015", "", "07.03.15"}) {
        // The first record is good, yet the one bad date makes the call return 1 with no bookings
        // at all.
        auto doc = oldFile({{{"GEBUCHT", "01032015"}, {"BETRAG", "1"}},
                            {{"GEBUCHT", gebucht}, {"BETRAG", "1"}, {"KONTO", "41234"}}});
        ov_test::Stack s;
        std::vector<ovImportOldBooking> out;
        EXPECT_EQ(ov_import_faktura_bookings(*doc, 4, out, "Importfaktura()", s.st), 1) << gebucht;
        EXPECT_TRUE(out.empty());
        // The reader sorts by DD/MM/YY, which these records lack: file order.
        EXPECT_NE(s.text().find("Importfaktura(): Datensatz 2: Ungültiges Datum"), std::string::npos) << s.text();
    }
}

TEST(ImportDizoOld, Group0WithCounterBookingAndDiscountPair)
{
    // SKONTO 250 is a 2.50 discount and SKU 2 is its tax mark.
    Old r = dizo({oldGroup0({{"SKONTO", "250"}, {"SKU", "2"}})});
    ASSERT_EQ(r.rc, 0) << r.errors;
    ASSERT_EQ(r.out.bookings.size(), 1u);
    const ovImportOldBooking &one = r.out.bookings[0];
    const ov_xml_buchung &m = *one.main;
    // In group 0 the journal is the bank account GKONTO, and SOLL on the record gives H on the
    // main booking.
    EXPECT_EQ(oldFieldText(m.JID), "01200");
    EXPECT_EQ(oldFieldText(m.GKONTO), "01200");
    EXPECT_EQ(oldFieldText(m.KONTO), "41234");
    EXPECT_EQ(oldFieldText(m.SH), "H");
    EXPECT_EQ(oldFieldText(m.BETRAG), "123.45");
    EXPECT_EQ(oldFieldText(m.SK_BETRAG), "2.50");
    EXPECT_EQ(oldFieldText(m.SK_STKZ), "2");
    EXPECT_EQ(oldFieldText(m.STKZ2), "3");
    EXPECT_EQ(oldFieldText(m.PRF), "1");
    ASSERT_TRUE(one.counter);
    // The counter-booking mirrors the main one: journal and GKONTO become the partner 41234, KONTO
    // the bank, and the side S. Amount and text stay the same, and the discount and tax fields
    // stay on the main booking.
    const ov_xml_buchung &c = *one.counter;
    EXPECT_EQ(oldFieldText(c.JID), "41234");
    EXPECT_EQ(oldFieldText(c.GKONTO), "41234");
    EXPECT_EQ(oldFieldText(c.KONTO), "01200");
    EXPECT_EQ(oldFieldText(c.SH), "S");
    EXPECT_EQ(oldFieldText(c.BETRAG), "123.45");
    EXPECT_EQ(oldFieldText(c.TEXT), "Miete");
    EXPECT_FALSE(c.SK_BETRAG);
    EXPECT_FALSE(c.STKZ2);
    ASSERT_TRUE(one.skonto[0] && one.skonto[1]);
    // The pair books 2.50 between the partner and the account from skonto(), padded to five digits
    // as 08730. The first booking carries the Beleg and "Skonto/" before the text; the second
    // carries SKU as tax mark, with no Beleg or STAT2.
    const ov_xml_buchung &s1 = *one.skonto[0], &s2 = *one.skonto[1];
    EXPECT_EQ(oldFieldText(s1.JID), "Umbuchungen");
    EXPECT_EQ(oldFieldText(s1.GKONTO), "08730");
    EXPECT_EQ(oldFieldText(s1.KONTO), "41234");
    EXPECT_EQ(oldFieldText(s1.SH), "H");
    EXPECT_EQ(oldFieldText(s1.BETRAG), "2.50");
    EXPECT_EQ(oldFieldText(s1.TEXT), "Skonto/Miete");
    EXPECT_EQ(oldFieldText(s1.BELEG), "RE1");
    EXPECT_FALSE(s1.STKZ2);
    EXPECT_EQ(oldFieldText(s2.GKONTO), "41234");
    EXPECT_EQ(oldFieldText(s2.KONTO), "08730");
    EXPECT_EQ(oldFieldText(s2.SH), "S");
    EXPECT_EQ(oldFieldText(s2.STKZ2), "2");
    EXPECT_FALSE(s2.BELEG);
    EXPECT_FALSE(s2.STAT2);
    EXPECT_FALSE(r.out.noSkontoAccount);
}

TEST(ImportDizoOld, DiscountAccountByPartnerAndDate)
{
    // account is the expected GKONTO of the first discount booking.
    struct Case {
        Fields extra;
        const char *account; // "" for no pair
    } cases[] = {
        {{{"SKONTO", "250"}, {"MM", "08"}, {"YY", "2020"}}, "08735"},
        {{{"SKONTO", "250"}, {"KONTO", "61234"}}, "03730"},
        {{{"SKONTO", "250"}, {"KONTO", "08400"}}, ""}, // no partner account
        {{}, ""},                                     // no discount
    };
    // August 2020 on a customer gives 8735 and supplier 61234 gives 3730. Account 08400 is neither
    // customer nor supplier, so it gets no pair, and neither does a record without SKONTO.
    for (const Case &c : cases) {
        Old r = dizo({oldGroup0(c.extra)});
        ASSERT_EQ(r.rc, 0) << r.errors;
        const ovImportOldBooking &one = r.out.bookings.at(0);
        EXPECT_EQ(one.skonto[0] ? oldFieldText(one.skonto[0]->GKONTO) : "", c.account);
    }
}

TEST(ImportDizoOld, ChartWithoutDiscountAccountMakesNoPair)
{
    ovImportOldAccounts a = accounts();
    // A skonto() that returns 0 means no discount account. Each record keeps its counter-booking,
    // no pair is made, and noSkontoAccount tells the caller.
    a.skonto = [](bool, const std::string &) { return 0; };
    Old r = dizo({oldGroup0({{"SKONTO", "250"}}), oldGroup0({{"SKONTO", "100"}, {"DD", "08"}})}, a);
    ASSERT_EQ(r.rc, 0) << r.errors;
    ASSERT_EQ(r.out.bookings.size(), 2u);
    for (const auto &one : r.out.bookings) {
        EXPECT_TRUE(one.counter);
        EXPECT_FALSE(one.skonto[0]);
    }
    EXPECT_TRUE(r.out.noSkontoAccount);
}

TEST(ImportDizoOld, AmountRuleAndGroups)
{
    // Eight records: group 0 with no amount and with HABEN only, groups 1 and 2, two of group 3,
    // one without KREIS and one of group 5. The last two book nothing, leaving six.
    Old r = dizo({oldGroup0({{"SOLL", ""}}),
                  oldGroup0({{"SOLL", ""}, {"HABEN", "700"}, {"DD", "08"}}),
                  {{"KREIS", "1"}, {"GKONTO", "08400"}, {"KONTO", "41234"}, {"DD", "09"}, {"MM", "03"}, {"YY", "2015"},
                   {"HABEN", "100"}, {"STKZ", "3"}},
                  {{"KREIS", "2"}, {"GKONTO", "03400"}, {"KONTO", "61234"}, {"DD", "9"}, {"MM", "3"}, {"YY", "2015"}},
                  {{"KREIS", "3"}, {"GKONTO", " DIV."}, {"KONTO", "04120"}, {"DD", "10"}, {"MM", "03"}, {"YY", "2015"},
                   {"SOLL", "5000"}, {"TEXT", "Lohn"}},
                  {{"KREIS", "3"}, {"GKONTO", "01000"}, {"KONTO", "01200"}, {"DD", "11"}, {"MM", "03"}, {"YY", "2015"}},
                  {{"GKONTO", "01000"}, {"KONTO", "01200"}, {"DD", "11"}, {"MM", "03"}, {"YY", "2015"}},
                  {{"KREIS", "5"}, {"GKONTO", "01000"}, {"KONTO", "01200"}, {"DD", "11"}, {"MM", "03"}, {"YY", "2015"}}});
    ASSERT_EQ(r.rc, 0) << r.errors;
    ASSERT_EQ(r.out.bookings.size(), 6u);
    const auto &b = r.out.bookings;
    // With no SOLL amount the record is read as HABEN. An empty HABEN is 0.00 and 700 is 7.00,
    // both on S for the main booking and H on its counter.
    EXPECT_EQ(oldFieldText(b[0].main->SH) + oldFieldText(b[0].main->BETRAG) + oldFieldText(b[0].counter->SH), "S0.00H");
    EXPECT_EQ(oldFieldText(b[1].main->SH) + oldFieldText(b[1].main->BETRAG) + oldFieldText(b[1].counter->SH), "S7.00H");
    // Group 1 books once in Kunden, with GKONTO and KONTO swapped and no counter. Group 2 goes to
    // Lieferanten, and its one-digit day and month are padded to 09.03.2015.
    EXPECT_EQ(oldFieldText(b[2].main->JID), "Kunden");
    EXPECT_EQ(oldFieldText(b[2].main->DATUM), "09.03.2015");
    EXPECT_EQ(oldFieldText(b[2].main->GKONTO), "41234");
    EXPECT_EQ(oldFieldText(b[2].main->KONTO), "08400");
    EXPECT_EQ(oldFieldText(b[2].main->STKZ2), "3");
    EXPECT_FALSE(b[2].counter);
    EXPECT_EQ(oldFieldText(b[3].main->JID), "Lieferanten");
    EXPECT_EQ(oldFieldText(b[3].main->DATUM), "09.03.2015");
    // Group 3 with " DIV." books on 01755 and turns SOLL 5000 into H 50.00. A plain group 3 record
    // books on its GKONTO 01000.
    EXPECT_EQ(oldFieldText(b[4].main->JID), "Umbuchungen");
    EXPECT_EQ(oldFieldText(b[4].main->KONTO), "01755");
    EXPECT_EQ(oldFieldText(b[4].main->SH) + oldFieldText(b[4].main->BETRAG), "H50.00");
    EXPECT_EQ(oldFieldText(b[5].main->KONTO), "01000");
    // Every booking of this reader carries IMP and PRF as 1.
    for (const auto &one : b)
        EXPECT_EQ(oldFieldText(one.main->IMP) + oldFieldText(one.main->PRF), "11");
}

TEST(ImportDizoOld, Group3SkipRulesAndNames)
{
    // Group 3 records that differ only in GKONTO, KONTO and TEXT.
    auto rec = [](const char *gkonto, const char *konto, const char *text) {
        return Fields{{"KREIS", "3"}, {"GKONTO", gkonto}, {"KONTO", konto}, {"TEXT", text},
                      {"DD", "07"},   {"MM", "03"},       {"YY", "2015"}};
    };
    Old r = dizo({rec(" DIV.", "01200", "EINGANG"), rec(" DIV.", "01200", "AUSGANG"), rec("01000", "41234", "ZahlSKTO"),
                  rec("01000", "61234", "SKTO"), rec("4DIV.", "01200", "Skonto"), rec("6DIV.", "01200", "Skonto"),
                  rec("*TEXT", "41234", "Meier"), rec("*TEXT", "", "Ohne"), rec("*TEXT", "4", "Nur Klasse"),
                  rec("*TEXT", "01200", "Bank")});
    ASSERT_EQ(r.rc, 0) << r.errors;
    // DIV. records, the two discount transfers and "4DIV."/"6DIV." book nothing, and *TEXT records
    // name accounts instead.
    EXPECT_TRUE(r.out.bookings.empty());
    // Every record that is neither booked nor a name is named for the preview.
    EXPECT_EQ(r.out.passedOver, (std::vector<int>{1, 2, 3, 4, 5, 6, 8, 9}));
    ASSERT_EQ(r.out.names.size(), 2u);
    // The first digit picks the type through typName and the rest is the account number: "41234"
    // names customer 1234, "01200" names Sachkonto 1200.
    EXPECT_EQ(r.out.names[0].type, "Kunde");
    EXPECT_EQ(r.out.names[0].konto, "1234");
    EXPECT_EQ(oldFieldText(r.out.names[0].desc), "Meier");
    EXPECT_EQ(r.out.names[1].type, "Sachkonto");
    EXPECT_EQ(r.out.names[1].konto, "1200");

    auto chart = ov_xml_konten_new();
    auto k = ov_xml_konto_new();
    k->TYPE = "Sachkonto";
    k->KONTO = "1200";
    k->KONTO_NZ = "00";
    k->DESC = "Alt";
    chart->KONTEN_LIST.push_back(std::move(k));
    // Applying the names renames the existing Sachkonto 1200 and appends customer 1234 with NZ
    // "00" and ATTR "0". The call returns true here and false with no names.
    EXPECT_TRUE(ov_import_old_apply_names(*chart, r.out.names));
    ASSERT_EQ(chart->KONTEN_LIST.size(), 2u);
    EXPECT_EQ(oldFieldText(chart->KONTEN_LIST[0]->DESC), "Bank");
    const ov_xml_konto &added = *chart->KONTEN_LIST[1];
    EXPECT_EQ(oldFieldText(added.TYPE) + "|" + oldFieldText(added.KONTO) + "|" + oldFieldText(added.KONTO_NZ) + "|" + oldFieldText(added.ATTR) + "|" + oldFieldText(added.DESC),
              "Kunde|1234|00|0|Meier");
    EXPECT_FALSE(ov_import_old_apply_names(*chart, {}));
}

TEST(ImportDizoOld, YearsExpandAndBadDatesStopEverything)
{
    // A two-digit year 15 becomes 2015; a four-digit one stays as it is.
    for (const char *yy : {"15", "2015"}) {
        Old r = dizo({oldGroup0({{"YY", yy}})});
        ASSERT_EQ(r.rc, 0) << r.errors;
        EXPECT_EQ(oldFieldText(r.out.bookings.at(0).main->DATUM), "07.03.2015");
    }
    // shown is the date as the record wrote it, DD, MM and YY joined unchanged.
    struct Case {
        Fields bad;
        const char *shown;
    } cases[] = {
        {{{"DD", "32"}}, "32.03.2015"},
        {{{"MM", "13"}}, "07.13.2015"},
        {{{"YY", "215"}}, "07.03.215"},
        {{{"DD", "x"}}, "x.03.2015"},
    };
    for (const Case &c : cases) {
        // A valid *TEXT name record comes first. The bad date in record 2 makes the call return 1
        // and drop the names too, so nothing of the file is kept.
        Old r = dizo({{{"KREIS", "3"}, {"GKONTO", "*TEXT"}, {"KONTO", "41234"}, {"TEXT", "Meier"}, {"YY", "0"}},
                      oldGroup0(c.bad)});
        EXPECT_EQ(r.rc, 1);
        EXPECT_TRUE(r.out.bookings.empty());
        EXPECT_TRUE(r.out.names.empty());
        EXPECT_NE(r.errors.find(std::string("ImportDizoOld(): Datensatz 2: Ungültiges Datum '") + c.shown + "'"),
                  std::string::npos)
            << r.errors;
    }
}

} // namespace
