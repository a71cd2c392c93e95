// The page of the printed access-key sheet as data: which text stands where,
// in points of an A4 page, the check value of the key and the scale to a
// printer's page. Not the printing itself (the company form's print()).
#pragma once

#include <string>
#include <string_view>
#include <vector>

// What the sheet shows: the company form's current field texts (UTF-8), the
// Kontenplan box's text and the company key (DATA_KEY, may be empty).
struct kelqOVKeySheetData {
    std::string fkn, name, name2, str, plz, ort, tel, fax, kplan, vst, key;
};

// One text of the sheet at (x, y) in points from the page's top left corner.
struct kelqOVKeySheetText {
    int x;
    int y;
    std::string text;
};

// Height of the page the positions are given for, in points.
inline constexpr int kelq_ovKeySheetPageHeight = 842;

// The MD5 of the key text as 32 lower-case hexadecimal digits; empty for an
// empty key.
std::string kelq_ovKeyCheckValue(std::string_view key);

// The labels in front of the values ("FKN:" ... "Schlüssel:").
std::vector<std::string> kelq_ovKeySheetLabels();

// The sheet's texts from top to bottom, left to right (25 texts on 15
// lines); portalUrl ends the third line. The values stand at x 100, or 10
// points after the widest label when labelWidth (in points, as printed)
// reaches further; the town 50 points after the values, the key's check
// value below the key.
std::vector<kelqOVKeySheetText> kelq_ovKeySheetLayout(const kelqOVKeySheetData &data, std::string_view portalUrl,
                                                      int labelWidth = 0);

// Device pixels per point for a page of that height in device pixels,
// truncated to 6 decimals.
double kelq_ovKeySheetScale(int pageHeightPixels);
