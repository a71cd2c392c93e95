// The cell rules. Each converts the cell to the file's ISO-8859-1 bytes
// first, so that lengths and offsets count characters as the file has them.
#include "import/core/ov_import_rules.h"

#include "base/kel_format.h"
#include "base/kel_latin1.h"
#include "base/kel_string.h"
#include "import/core/ov_import_date.h"
#include "import/core/ov_import_number.h"

#include <algorithm>
#include <optional>
#include <string>

namespace {

// The cell as ISO-8859-1 bytes; a text outside it (no table cell is) stays
// as it is.
std::string latin1(std::string_view cell)
{
    std::string out;
    // When the cell has a character outside ISO-8859-1, the UTF-8 text is returned as it came, so
    // the lengths below then count its bytes.
    if (!kel_utf8_to_latin1(cell, out))
        return std::string(cell);
    return out;
}

// The 6-character account form: '/' at offset 1 and an integer of at
// least 1 at offsets 2-5.
bool slashForm(const std::string &s)
{
    // For "1/0042": six characters, '/' second, and "0042" reads as 42, so it passes; "1/0000"
    // fails.
    return s.size() == 6 && s[1] == '/' && ov_import_atoi(s.substr(2, 4)) >= 1;
}

} // namespace

std::string ov_import_check_date(std::string_view cell, ovImportType type)
{
    const std::string s = latin1(cell);
    // Only a cell that the format's date reader refuses goes on to ov_import_date_read, whose text
    // becomes the message.
    return ov_import_format_cell_date(type, s) ? std::string() : ov_import_date_read(s, OV_IMPORT_DATE_ALL);
}

std::optional<int64_t> ov_import_cell_amount(std::string_view cell, ovImportMark mark, bool threeDecimals,
                                             ovImportType type)
{
    return ov_import_format_amount(type, latin1(cell), mark, threeDecimals);
}

ovImportMark ov_import_cell_mark(std::string_view cell)
{
    return ov_import_cell_read(cell).shows;
}

ovImportAmountRead ov_import_cell_read(std::string_view cell)
{
    return ov_import_amount_read(latin1(cell), ovImportAmountIn::Cell);
}

bool ov_import_cell_two_ways(std::string_view cell, ovImportMark mark, bool threeDecimals)
{
    return ov_import_amount_read(latin1(cell), ovImportAmountIn::Cell, mark, threeDecimals).twoWays;
}

double ov_import_amount(std::string_view cell)
{
    // An unreadable cell counts as 0 cents; 123456 cents gives 1234.56 euros.
    return static_cast<double>(ov_import_cell_amount(cell).value_or(0)) / 100;
}

std::string ov_import_check_amount(std::string_view cell, ovImportMark mark, bool threeDecimals, ovImportType type)
{
    // The two-way test comes first so that such a cell names both of its readings instead of only
    // "Ungültiger Betrag"; without readings it falls through to the plain check.
    if (ov_import_cell_two_ways(cell, mark, threeDecimals))
        if (const auto two = ov_import_amount_readings(latin1(cell)))
            return kel_format("Betrag nicht eindeutig: %s oder %s", two->thousands.c_str(), two->decimal.c_str());
    const std::optional<int64_t> cents = ov_import_cell_amount(cell, mark, threeDecimals, type);
    // A cell that reads as zero, such as "0,00", fails like one that does not read at all.
    return cents && *cents != 0 ? std::string() : "Ungültiger Betrag";
}

std::string ov_import_check_sh(std::string_view cell)
{
    return ov_import_sh_mark(cell) ? std::string() : "Ungültiger Wert für S/H";
}

std::string ov_import_check_gkonto(std::string_view cell)
{
    const std::string s = latin1(cell);
    // The integer must be at least 1, so "0" fails here though the Konto rule below takes it.
    const bool ok = (s.size() <= 5 && ov_import_atoi(s) >= 1) || slashForm(s);
    return ok ? std::string() : "Ungültiges Gegenkonto";
}

std::string ov_import_check_konto(std::string_view cell)
{
    const std::string s = latin1(cell);
    const bool ok = (s.size() <= 5 && kel_str_isdigit(std::string_view(s))) || slashForm(s);
    return ok ? std::string() : "Ungültiges Konto";
}

std::string ov_import_datum(std::string_view cell, ovImportType type)
{
    // value_or gives the empty text for a cell that the format's reader refuses.
    return ov_import_format_cell_date(type, latin1(cell)).value_or(std::string());
}

std::string ov_import_konto5(std::string_view cell)
{
    // "1/0042" loses its '/' and reads as 10042; "42" becomes "00042".
    return kel_format("%05d", ov_import_atoi(kel_strrep(latin1(cell), "/", "")));
}
