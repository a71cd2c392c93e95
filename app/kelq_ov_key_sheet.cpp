// The page of the printed access-key sheet as data.
#include "app/kelq_ov_key_sheet.h"

#include "base/kel_amount.h"
#include "base/kel_md5.h"

#include <algorithm>

std::string kelq_ovKeyCheckValue(std::string_view key)
{
    // An empty key yields an empty check value rather than the MD5 of the empty text.
    return key.empty() ? std::string() : kel_md5_hex_str(key);
}

std::vector<std::string> kelq_ovKeySheetLabels()
{
    // These are the same nine label texts the layout places, in the same order, so the widest of
    // them can be measured for labelWidth.
    return {"FKN:",     "Name:",        "Strasse:",
            "PLZ/Ort:", "Telefon:",     "Fax:",
            "Kontenrahmen:", "Absetzbare Vorsteuer %:", "Schlüssel:"};
}

std::vector<kelqOVKeySheetText> kelq_ovKeySheetLayout(const kelqOVKeySheetData &d, std::string_view portalUrl,
                                                      int labelWidth)
{
    constexpr int labelX = 20;
    // Values start 10 points after the labels unless that would lie left of x 100. A labelWidth of
    // 0 gives 100; one of 150 gives 20 + 150 + 10 = 180.
    const int v = std::max(100, labelX + labelWidth + 10);
    return {
        {20, 50, "Ovanta Zugriffsschlüssel"},
        {20, 90, "Senden Sie uns bitte den Zugriffsschlüssel über unser Portal"},
        {20, 110, "für Dokumentenversand unter " + std::string(portalUrl)},
        {20, 130, "NICHT PER EMAIL SENDEN!"},
        {labelX, 160, "FKN:"},
        {v, 160, d.fkn},
        {labelX, 175, "Name:"},
        {v, 175, d.name},
        {v, 185, d.name2},
        {labelX, 200, "Strasse:"},
        {v, 200, d.str},
        {labelX, 215, "PLZ/Ort:"},
        {v, 215, d.plz},
        {v + 50, 215, d.ort},
        {labelX, 230, "Telefon:"},
        {v, 230, d.tel},
        {labelX, 245, "Fax:"},
        {v, 245, d.fax},
        {labelX, 260, "Kontenrahmen:"},
        {v, 260, d.kplan},
        {labelX, 275, "Absetzbare Vorsteuer %:"},
        {v, 275, d.vst},
        {labelX, 290, "Schlüssel:"},
        {v, 290, d.key},
        {v, 305, kelq_ovKeyCheckValue(d.key)},
    };
}

double kelq_ovKeySheetScale(int pageHeightPixels)
{
    // A page of 3508 device pixels gives 3508 / 842 ≈ 4.16627 pixels per point.
    return kel_amount_trunc(6, static_cast<double>(pageHeightPixels) / kelq_ovKeySheetPageHeight);
}
