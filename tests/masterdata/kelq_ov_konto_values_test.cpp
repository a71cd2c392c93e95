// The stored texts of the account form's values: the cost-centre split read
// from and written to AUFT, and the account record built for the caller.
#include "masterdata/kelq_ov_konto_values.h"

#include "datafiles/ov_konten.h"
#include "datafiles/ov_kostenstellen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::unique_ptr<ov_xml_kostenstellen> centres(std::initializer_list<std::pair<const char *, const char *>> list)
{
    auto k = ov_xml_kostenstellen_new();
    for (auto [kst, desc] : list) {
        auto c = ov_xml_kostenstelle_new();
        c->KST = kst;
        c->DESC = desc;
        k->KOSTENSTELLE_LIST.push_back(std::move(c));
    }
    return k;
}

TEST(AuftText, SplitLinesReadBackWithTheirCentresNames)
{
    const auto kst = centres({{"001", "Verwaltung"}, {"012", "Vertrieb"}});
    using Rows = std::vector<kelqOVAuftRow>;
    // Each AUFT text against its rows: a number with no stored centre keeps an empty name, a pair
    // without a share gives no row, extra blanks between pairs are skipped, a share that is no
    // number reads as 0, and shares lose leading zeros, so "060" reads "60".
    struct Case {
        const char *auft;
        Rows rows;
    } cases[] = {
        {" 001/060 012/040", {{"001", "Verwaltung", "60"}, {"012", "Vertrieb", "40"}}},
        {" 001/060 009/040", {{"001", "Verwaltung", "60"}, {"009", "", "40"}}},
        {" 001", {}},
        {" 001/050  012/050", {{"001", "Verwaltung", "50"}, {"012", "Vertrieb", "50"}}},
        // the last pair is looked up by its text, the others by number
        {" 1/100", {{"1", "", "100"}}},
        {" 1/100 ", {{"1", "Verwaltung", "100"}}},
        {"", {}},
        {" 001/", {}},
        {" 012/abc", {{"012", "Vertrieb", "0"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.auft);
        EXPECT_EQ(kelq_ovAuftRows(c.auft, kst.get()), c.rows);
    }
    // Without a centre list every row still comes back, only with an empty name.
    EXPECT_EQ(kelq_ovAuftRows(" 001/060", nullptr), (Rows{{"001", "", "60"}})) << "no centres at all";
}

TEST(AuftText, WrittenAsPaddedPairsAndReadBackUnchanged)
{
    // Number and share are each padded to three digits and the name is not written, so
    // {"1","","60"} becomes " 001/060"; no rows give the empty text.
    EXPECT_EQ(kelq_ovAuftText({{"1", "", "60"}, {"12", "x", "040"}}), " 001/060 012/040");
    EXPECT_EQ(kelq_ovAuftText({}), "");
    const auto kst = centres({{"001", "Verwaltung"}, {"012", "Vertrieb"}});
    const std::string text = " 001/060 012/040";
    // Padded pairs survive reading and writing unchanged.
    EXPECT_EQ(kelq_ovAuftText(kelq_ovAuftRows(text, kst.get())), text);
}

kelqOVKontoValues someValues()
{
    kelqOVKontoValues v;
    v.typ = "Lieferant";
    v.konto = 1;
    v.kontoNZ = 5;
    v.desc = "Neu";
    v.attr = 65;
    v.ab = -12.5;
    v.ustKZ = "1";
    v.ustZeile = 81;
    v.ustId = "DE123";
    v.spalte = "E";
    v.bilanz = "P";
    v.auflisten = "N";
    v.auft = {{"1", "", "100"}};
    return v;
}

TEST(StoreKonto, WritesWhatTheFormEditsAndKeepsTheRest)
{
    auto rec = ov_xml_konto_new();
    rec->KONTO_NZ = "05";
    rec->I_DML_HINT = "upd";
    rec->ADR = kel_xml2_cel_adr_new();
    rec->ADR->NAME = "Alt";
    rec->ADR->LKZ = "D";
    rec->ADR->LKZ_LANG = "Deutschland";
    rec->BIC = "OLDBIC";
    kelqOVKontoValues v = someValues();
    v.adresse.anrede = "Herr";
    v.adresse.name = "Meier";
    v.adresse.str = "Weg 1";
    v.adresse.plz = "12345";
    v.adresse.ort = "Ort";
    v.adresse.iban = "DE00";
    kelq_ovStoreKonto(*rec, v);
    EXPECT_EQ(rec->TYPE, "Lieferant");
    // The account number is padded to four digits: 1 becomes "0001".
    EXPECT_EQ(rec->KONTO, "0001");
    EXPECT_EQ(rec->KONTO_NZ, "05");
    EXPECT_EQ(rec->DESC, "Neu");
    EXPECT_EQ(rec->ATTR, "65");
    // The opening balance is written with two decimals: -12.5 gives "-12.50".
    EXPECT_EQ(rec->AB, "-12.50");
    // Mark, line padded to three digits and id are joined by blanks: "1", 81 and "DE123" give "1
    // 081 DE123".
    EXPECT_EQ(rec->UST, "1 081 DE123");
    EXPECT_EQ(rec->PROP, "E P N");
    EXPECT_EQ(rec->AUFT, " 001/100");
    EXPECT_EQ(rec->I_DML_HINT, "upd");
    ASSERT_TRUE(rec->ADR);
    EXPECT_EQ(rec->ADR->ANREDE, "Herr");
    EXPECT_EQ(rec->ADR->NAME, "Meier");
    EXPECT_EQ(rec->ADR->LKZ, "D");
    EXPECT_EQ(rec->ADR->LKZ_LANG, "Deutschland");
    EXPECT_FALSE(rec->ADR->NAME2) << "empty fields stay out";
    // BIC was set before, but the form gives none, so it is removed rather than kept.
    EXPECT_FALSE(rec->BIC);
    EXPECT_EQ(rec->IBAN, "DE00");

    // Without a name the account has no address and no bank connection.
    v.adresse = {};
    // Only an IBAN and no name: ADR and IBAN are both removed, and the empty split removes AUFT.
    v.adresse.iban = "DE00";
    v.auft.clear();
    // Negative zero is written without a sign.
    v.ab = -0.0;
    kelq_ovStoreKonto(*rec, v);
    EXPECT_FALSE(rec->ADR);
    EXPECT_FALSE(rec->IBAN);
    EXPECT_FALSE(rec->AUFT);
    EXPECT_EQ(rec->AB, "0.00");
}

TEST(StoreKonto, TheEmptyVatIdKeepsItsBlank)
{
    // The blank after the padded line stays even with no id, giving "1 000 ".
    EXPECT_EQ(kelq_ovUstText("1", 0, ""), "1 000 ");
}

} // namespace
