// The company form's checks without a window: tax-number formats per office
// and federal state, the e-mail expression and the input-tax percentage.
#include "app/kelq_ov_firma_check.h"

#include "datafiles/ov_famt.h"

#include <QString>
#include <gtest/gtest.h>

namespace {

// The offices cover each path of the check. 3012 and 3013 share state 8 but expect different
// formats. 4000 has no state, and 4001 has state 17, for which kelq_ovStnrTemplate gives null;
// both accept any text.
std::unique_ptr<ov_xml_famt> offices()
{
    auto famt = ov_xml_famt_new();
    auto add = [&](const char *nr, const char *land) {
        auto f = ov_xml_finanzamt_new();
        f->NR = nr;
        if (land)
            f->LAND = land;
        famt->F_LIST.push_back(std::move(f));
    };
    add("2115", "1");
    add("3012", "8");
    add("3013", "8");
    add("9143", "9");
    add("4000", nullptr);
    add("4001", "17");
    return famt;
}

// Reduces the check's result to one string: "ok", or the faulting field's prefix followed by its
// message. This lets every case compare with a single EXPECT_EQ.
std::string verdict(std::string_view stnr, std::string_view nr, const ov_xml_famt *famt, std::string_view name = "FA")
{
    auto fault = kelq_ovCheckSteuer(stnr, nr, name, famt);
    if (!fault)
        return "ok";
    return (fault->field == kelqOVFirmaField::famtNr ? "famtNr: " : "stnr: ") + fault->message;
}

TEST(FirmaCheck, TaxNumberMustFollowTheOfficesFormat)
{
    const auto famt = offices();
    // The expected format for office 2115 has its leading F positions filled from the office
    // number. Slashes, dashes or another leading pair all fail it with the same message.
    const std::string want15 = "stnr: Steuernummer Format falsch!<br>Format '15 NNN NNNNN' erwartet";
    struct Case {
        const char *stnr, *nr, *name;
        std::string expected;
    } const cases[] = {
        {"15 123 45678", "2115", "FA", "ok"},
        {"15/123/45678", "2115", "FA", want15},
        {"16 123 45678", "2115", "FA", want15},
        {"15-123-45678", "2115", "FA", want15},
        {"12345/67890", "3012", "FA", "ok"},
        {"12345/67890", "3013", "FA", "stnr: Steuernummer Format falsch!<br>Format '13NNN/NNNNN' erwartet"},
        {"143/123/45678", "9143", "FA", "ok"},
        {"beliebig", "4000", "FA", "ok"},
        {"beliebig", "4001", "FA", "ok"},
        {"15 123 45678", "02115", "FA", "ok"}, // the office found by value, leading digits ignored
        {"", "", "", "ok"},
        {"", "9999", "FA", "ok"},
        {"15 123 45678", "", "FA", "famtNr: Das Feld darf nicht leer sein"},
        {"15 123 45678", "2115", "", "famtNr: Das Feld darf nicht leer sein"},
        {"15 123 45678", "9999", "FA", "famtNr: Finanzamtnummer ist ungültig"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.stnr) + " / " + c.nr);
        EXPECT_EQ(verdict(c.stnr, c.nr, famt.get(), c.name), c.expected);
    }
    // With no office list, every office number is reported invalid, even one that would match.
    EXPECT_EQ(verdict("15 123 45678", "2115", nullptr), "famtNr: Finanzamtnummer ist ungültig");
}

TEST(FirmaCheck, TemplateFillingAndMasking)
{
    // The office number fills the F positions from the right: "7" fills only the last F. "12345"
    // puts its last two digits, "45", into the two F positions.
    EXPECT_EQ(kelq_ovStnrExpected("FFF/NNN/NNNNN", "7"), "FF7/NNN/NNNNN");
    EXPECT_EQ(kelq_ovStnrExpected("FF NNN NNNNN", "12345"), "45 NNN NNNNN");
    // The masking cases fix the behaviour by example. Group separators are kept. An input too
    // short for the requested count, like "1" with 8, comes back unchanged.
    EXPECT_EQ(kelq_ovStnrMasked("12 34/56 78", 1), "12 34/NN NN");
    EXPECT_EQ(kelq_ovStnrMasked("12 34 56", 2), "12 NN NN");
    EXPECT_EQ(kelq_ovStnrMasked("1234567", 1), "1234567");
    EXPECT_EQ(kelq_ovStnrMasked("1234567", 8), "12NNNNN");
    EXPECT_EQ(kelq_ovStnrMasked("1", 8), "1");
    // 0 and 17 lie outside the template table and give null; state 7 has its own slash-separated
    // form.
    EXPECT_EQ(kelq_ovStnrTemplate(0), nullptr);
    EXPECT_EQ(kelq_ovStnrTemplate(17), nullptr);
    EXPECT_STREQ(kelq_ovStnrTemplate(7), "FF/NNN/NNNN/N");
}

// Valid addresses need non-empty ASCII parts around one '@', no leading, trailing or doubled dots,
// and a top-level part of at least two letters in either case. Blanks, digits in the top level and
// non-ASCII letters are refused.
TEST(FirmaCheck, EmailExpression)
{
    struct Case {
        const char *address;
        bool valid;
    } const cases[] = {
        {"info@kel.de", true},
        {"max.muster-mann+ov@mail.example.info", true},
        {"a_b@c-d.museum", true},
        {"x@firma.de", true},     // one character before '@'
        {"a@b.de", true},
        {"info@kanzlei.versicherung", true}, // a long top-level part
        {"ab@c.abcdefg", true},
        {"ab@c.d", false},        // top-level part of one letter
        {"ab@c.d3", false},
        {"abfirma.de", false},    // no '@'
        {"@firma.de", false},     // empty parts
        {"ab@", false},
        {"ab@.de", false},
        {"a@b.", false},
        {"ab@c.de ", false},      // a blank
        {"a b@c.de", false},
        {"a..@c.de", false},
        {"ab@c.DE", true},
        {"ab@c.de1", false},
        {".ab@c.de", false},
        {"ab.@c.de", false},
        {"ab@c..de", false},
        {"ab@cde", false},
        {"ab c@d.de", false},
        {"äb@c.de", false},
        {"ab@c.de\n", false},
        {" ab@c.de", false},
        {"", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(kelq_ovEmailValid(QString::fromUtf8(c.address)), c.valid);
    }
}

// Only a number above 99.9 is refused; comma and point both act as the decimal separator. Empty or
// non-numeric text passes here, so this check alone does not demand a number.
TEST(FirmaCheck, VorsteuerAtMost99Point9)
{
    struct Case {
        const char *text;
        bool valid;
    } const cases[] = {
        {"", true}, {"99,9", true}, {"99.9", true}, {"0", true}, {"abc", true},
        {"100", false}, {"99,91", false}, {"150,5", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(kelq_ovVorsteuerValid(c.text), c.valid);
    }
}

} // namespace
