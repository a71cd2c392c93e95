// The page of the printed access-key sheet as data.
#include "app/kelq_ov_key_sheet.h"

#include "base/kel_amount.h"
#include "base/kel_md5.h"

std::string kelq_ovKeyCheckValue(std::string_view key)
{
    return key.empty() ? std::string() : kel_md5_hex_str(key);
}

std::vector<kelqOVKeySheetText> kelq_ovKeySheetLayout(const kelqOVKeySheetData &d, std::string_view portalUrl)
{
    return {
        {20, 50, "Ovanta Zugriffsschlüssel"},
        {20, 90, "Senden Sie uns bitte den Zugriffsschlüssel über unser Portal"},
        {20, 110, "für Dokumentenversand unter " + std::string(portalUrl)},
        {20, 130, "NICHT PER EMAIL SENDEN!"},
        {20, 160, "FKN:"},
        {100, 160, d.fkn},
        {20, 175, "Name:"},
        {100, 175, d.name},
        {100, 185, d.name2},
        {20, 200, "Strasse:"},
        {100, 200, d.str},
        {20, 215, "PLZ/Ort:"},
        {100, 215, d.plz},
        {150, 215, d.ort},
        {20, 230, "Telefon:"},
        {100, 230, d.tel},
        {20, 245, "Fax:"},
        {100, 245, d.fax},
        {20, 260, "Kontenrahmen:"},
        {100, 260, d.kplan},
        {20, 275, "Absetzbare Vorsteuer %:"},
        {100, 275, d.vst},
        {20, 290, "Schlüssel:"},
        {100, 290, d.key},
        {100, 305, kelq_ovKeyCheckValue(d.key)},
    };
}

double kelq_ovKeySheetScale(int pageHeightPixels)
{
    return kel_amount_trunc(6, static_cast<double>(pageHeightPixels) / kelq_ovKeySheetPageHeight);
}
