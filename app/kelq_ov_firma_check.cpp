// The field checks of the company form that need no window.
#include "app/kelq_ov_firma_check.h"

#include "app/kelq_ov_zr_check.h"
#include "base/kel_format.h"
#include "datafiles/ov_famt.h"

#include <QRegularExpression>
#include <QString>

#include <charconv>

const char *kelq_ovStnrTemplate(int land)
{
    static constexpr const char *templates[] = {
        "FF NNN NNNNN",  "FF/NNN/NNNNN",  "FF/NNN/NNNNN",  "FF NNN NNNNN",  "FFF/NNNN/NNNN", "FFF NNN NNNNN",
        "FF/NNN/NNNN/N", "FFNNN/NNNNN",   "FFF/NNN/NNNNN", "FFF/NNN/NNNNN", "FF/NNN/NNNNN",  "FFF/NNN/NNNNN",
        "FFF/NNN/NNNNN", "FFF/NNN/NNNNN", "FFF/NNN/NNNNN", "FFF/NNN/NNNNN",
    };
    return land >= 1 && land <= 16 ? templates[land - 1] : nullptr;
}

std::string kelq_ovStnrExpected(std::string_view tmpl, std::string_view famtNr)
{
    std::string out(tmpl);
    size_t digit = famtNr.size();
    // Walks the template from its last character to its first, and the office number from its last
    // digit to its first. For example, "FF/NNN/NNNNN" with "2345" puts '5' at index 1 and '4' at
    // index 0, giving "45/NNN/NNNNN"; the "23" is never read.
    for (size_t i = out.size(); i-- > 0 && digit > 0;) {
        if (out[i] == 'F')
            out[i] = famtNr[--digit];
    }
    return out;
}

std::string kelq_ovStnrMasked(std::string_view stnr, int land)
{
    std::string out(stnr);
    size_t start = std::string::npos;
    // Code 8's template "FFNNN/NNNNN" has no separator after the office digits, so masking must
    // start at a fixed position instead.
    if (land == 8)
        start = 2;
    else if ((start = out.find('/')) == std::string::npos)
        start = out.find(' ');
    // When no separator was found, start is npos, the loop never runs, and the number is returned
    // unchanged.
    for (size_t i = start; i < out.size(); ++i) {
        if (out[i] >= '0' && out[i] <= '9')
            out[i] = 'N';
    }
    return out;
}

std::optional<kelqOVFirmaFault> kelq_ovCheckSteuer(std::string_view stnr, std::string_view famtNr,
                                                   std::string_view famtName, const ov_xml_famt *famt)
{
    if (stnr.empty())
        return std::nullopt;
    if (famtNr.empty() || famtName.empty())
        return kelqOVFirmaFault{kelqOVFirmaField::famtNr, "Das Feld darf nicht leer sein"};
    const ov_xml_finanzamt *office = famt ? ov_xml_finanzamt_find(famt, kelq_ovReadInt(famtNr)) : nullptr;
    if (!office)
        return kelqOVFirmaFault{kelqOVFirmaField::famtNr, "Finanzamtnummer ist ungültig"};
    // An office without LAND reads as code 0, which has no template, so its tax number passes
    // unchecked.
    const int land = office->LAND ? kelq_ovReadInt(*office->LAND) : 0;
    const char *tmpl = kelq_ovStnrTemplate(land);
    if (!tmpl)
        return std::nullopt;
    const std::string expected = kelq_ovStnrExpected(tmpl, famtNr);
    // The comparison includes the separators, so "12 345 67890" fails against an expected
    // "12/345/67890".
    if (kelq_ovStnrMasked(stnr, land) == expected)
        return std::nullopt;
    return kelqOVFirmaFault{kelqOVFirmaField::steuernummer,
                            kel_format("Steuernummer Format falsch!<br>Format '%s' erwartet", expected.c_str())};
}

bool kelq_ovEmailValid(const QString &address)
{
    static const QRegularExpression re(QRegularExpression::anchoredPattern(
        QStringLiteral("^([0-9a-zA-Z]+([0-9a-zA-Z]*[-._+])*)?[0-9a-zA-Z]+@[0-9a-zA-Z]+([-.][0-9a-zA-Z]+)*"
                       "([0-9a-zA-Z]*[.])[a-zA-Z]{2,}$")));
    return re.match(address).hasMatch();
}

bool kelq_ovVorsteuerValid(std::string_view text)
{
    if (text.empty())
        return true;
    std::string number(text);
    for (char &c : number)
        if (c == ',')
            c = '.';
    // Leading blanks are skipped because from_chars does not accept them. Text after the number is
    // ignored, and unreadable text leaves 0. So "abc" passes, "12,5" reads as 12.5, and "100"
    // fails.
    size_t begin = number.find_first_not_of(" \t");
    double value = 0;
    if (begin != std::string::npos) {
        const char *first = number.data() + begin;
        if (std::from_chars(first, number.data() + number.size(), value).ec != std::errc())
            value = 0;
    }
    return value <= 99.9;
}
